#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace fendrel::par2 {

// An MD5 digest as PAR2 stores it: 16 bytes in the order the algorithm gives them.
using Md5Digest = std::array<std::uint8_t, 16>;

// MD5 over bytes given in pieces, by the system's own library (libcrypto; CNG on Windows). PAR2
// names files, slices and packets by it; it is no defence against a forger, only against damage.
class Md5 {
public:
    Md5();
    ~Md5();
    Md5(Md5&&) noexcept;
    Md5& operator=(Md5&&) noexcept;

    void Update(const void* bytes, std::size_t count);

    // The digest of everything given so far; ends the computation.
    Md5Digest Final();

    // The digest of one run of bytes.
    static Md5Digest Of(const void* bytes, std::size_t count);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace fendrel::par2

#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace fendrel {

// A SHA-256 digest computed over bytes given in pieces, by the system's own library (the
// processor's SHA instructions where it has them).
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    void Update(const std::byte* bytes, std::size_t count);

    // The digest of everything given so far, as 64 lower-case hex digits; ends the computation.
    std::string HexDigest();

private:
    // Lower-case hex digits of a digest's bytes.
    static std::string Hex(const unsigned char* bytes, std::size_t count);

    struct State;
    std::unique_ptr<State> state_;
};

} // namespace fendrel

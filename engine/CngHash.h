#pragma once
// A hash computation of Windows' own cryptography (CNG), for the digests the engine takes from
// the system: SHA-256 for checksum files, MD5 for PAR2. Windows only.

#include <windows.h>

#include <bcrypt.h>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace fendrel {

class CngHash {
public:
    // Throws std::runtime_error("<name> is not available") when the system lacks the algorithm.
    CngHash(LPCWSTR algorithm, const char* name) {
        if (BCryptOpenAlgorithmProvider(&algorithm_, algorithm, nullptr, 0) != 0 ||
            BCryptCreateHash(algorithm_, &hash_, nullptr, 0, nullptr, 0, 0) != 0) {
            throw std::runtime_error(std::string(name) + " is not available");
        }
    }
    ~CngHash() {
        if (hash_) {
            BCryptDestroyHash(hash_);
        }
        if (algorithm_) {
            BCryptCloseAlgorithmProvider(algorithm_, 0);
        }
    }
    CngHash(const CngHash&) = delete;
    CngHash& operator=(const CngHash&) = delete;

    void Update(const void* bytes, std::size_t count) {
        // CNG takes at most 4 GiB a call.
        constexpr std::size_t kMostPerCall = std::size_t{1} << 30;
        auto* next = static_cast<PUCHAR>(const_cast<void*>(bytes));
        while (count > 0) {
            const std::size_t step = count < kMostPerCall ? count : kMostPerCall;
            BCryptHashData(hash_, next, static_cast<ULONG>(step), 0);
            next += step;
            count -= step;
        }
    }

    // Writes the digest (`size` bytes) and ends the computation.
    void Finish(unsigned char* digest, std::size_t size) {
        BCryptFinishHash(hash_, digest, static_cast<ULONG>(size), 0);
    }

private:
    BCRYPT_ALG_HANDLE algorithm_ = nullptr;
    BCRYPT_HASH_HANDLE hash_ = nullptr;
};

} // namespace fendrel

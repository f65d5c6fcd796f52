// MD5 from Windows' own cryptography (CNG).
#include "engine/par2/Md5.h"

#include <windows.h>

#include <bcrypt.h>
#include <stdexcept>

namespace fendrel::par2 {

struct Md5::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~State() {
        if (hash) {
            BCryptDestroyHash(hash);
        }
        if (algorithm) {
            BCryptCloseAlgorithmProvider(algorithm, 0);
        }
    }
};

Md5::Md5() : state_(std::make_unique<State>()) {
    if (BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0) != 0 ||
        BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0) != 0) {
        throw std::runtime_error("MD5 is not available");
    }
}

Md5::~Md5() = default;
Md5::Md5(Md5&&) noexcept = default;
Md5& Md5::operator=(Md5&&) noexcept = default;

void Md5::Update(const void* bytes, std::size_t count) {
    // CNG takes at most 4 GiB a call.
    constexpr std::size_t kMostPerCall = 1u << 30;
    auto* next = static_cast<PUCHAR>(const_cast<void*>(bytes));
    while (count > 0) {
        const std::size_t step = count < kMostPerCall ? count : kMostPerCall;
        BCryptHashData(state_->hash, next, static_cast<ULONG>(step), 0);
        next += step;
        count -= step;
    }
}

Md5Digest Md5::Final() {
    Md5Digest digest{};
    BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
    return digest;
}

} // namespace fendrel::par2

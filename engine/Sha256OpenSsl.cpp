// SHA-256 from OpenSSL's libcrypto, which uses the processor's SHA instructions.
#include "Sha256.h"

#include <openssl/evp.h>
#include <stdexcept>

namespace fendrel {

struct Sha256::State {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    if (state_->context == nullptr || EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 is not available");
    }
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::Update(const std::byte* bytes, std::size_t count) {
    EVP_DigestUpdate(state_->context, bytes, count);
}

std::string Sha256::HexDigest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(state_->context, digest, &length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int index = 0; index < length; ++index) {
        text += kHex[digest[index] >> 4];
        text += kHex[digest[index] & 0xF];
    }
    return text;
}

} // namespace fendrel

// SHA-256 from OpenSSL's libcrypto, which uses the processor's SHA instructions. The plain
// SHA256_* calls, not EVP: EVP loads OpenSSL's provider machinery, 2 MiB more memory for the
// same digest. They are deprecated in OpenSSL 3, not removed; asking for the 1.1.1 interface
// declares them without the warning.
#define OPENSSL_API_COMPAT 10101
#include "engine/Sha256.h"

#include <openssl/sha.h>

namespace fendrel {

struct Sha256::State {
    SHA256_CTX context;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    SHA256_Init(&state_->context);
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::Update(const std::byte* bytes, std::size_t count) {
    SHA256_Update(&state_->context, bytes, count);
}

std::string Sha256::HexDigest() {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256_Final(digest, &state_->context);
    return Hex(digest, sizeof digest);
}

} // namespace fendrel

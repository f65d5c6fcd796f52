// SHA-256 from Windows' own cryptography (CNG), which uses the processor's SHA instructions.
#include "engine/CngHash.h"
#include "engine/Sha256.h"

namespace fendrel {

struct Sha256::State {
    CngHash hash{BCRYPT_SHA256_ALGORITHM, "SHA-256"};
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::Update(const std::byte* bytes, std::size_t count) {
    state_->hash.Update(bytes, count);
}

std::string Sha256::HexDigest() {
    unsigned char digest[32];
    state_->hash.Finish(digest, sizeof digest);
    return Hex(digest, sizeof digest);
}

} // namespace fendrel

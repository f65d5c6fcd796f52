// MD5 from OpenSSL's libcrypto. The plain MD5_* calls, not EVP, for the reason Sha256OpenSsl.cpp
// gives: EVP loads OpenSSL's provider machinery for the same digest.
#define OPENSSL_API_COMPAT 10101
#include "engine/par2/Md5.h"

#include <openssl/md5.h>

namespace fendrel::par2 {

struct Md5::State {
    MD5_CTX context;
};

Md5::Md5() : state_(std::make_unique<State>()) {
    MD5_Init(&state_->context);
}

Md5::~Md5() = default;
Md5::Md5(Md5&&) noexcept = default;
Md5& Md5::operator=(Md5&&) noexcept = default;

void Md5::Update(const void* bytes, std::size_t count) {
    MD5_Update(&state_->context, bytes, count);
}

Md5Digest Md5::Final() {
    Md5Digest digest{};
    MD5_Final(digest.data(), &state_->context);
    return digest;
}

} // namespace fendrel::par2

// MD5 from Windows' own cryptography (CNG).
#include "engine/CngHash.h"
#include "engine/par2/Md5.h"

namespace fendrel::par2 {

struct Md5::State {
    CngHash hash{BCRYPT_MD5_ALGORITHM, "MD5"};
};

Md5::Md5() : state_(std::make_unique<State>()) {}

// Defaulted here and not in the class, because destroying the unique_ptr needs the whole of State,
// which is defined only above; a moved-from Md5 holds no State.
Md5::~Md5() = default;
Md5::Md5(Md5&&) noexcept = default;
Md5& Md5::operator=(Md5&&) noexcept = default;

void Md5::Update(const void* bytes, std::size_t count) {
    state_->hash.Update(bytes, count);
}

Md5Digest Md5::Final() {
    Md5Digest digest{};
    state_->hash.Finish(digest.data(), digest.size());
    return digest;
}

} // namespace fendrel::par2

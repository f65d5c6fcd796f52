// What both systems' MD5 layers share.
#include "engine/par2/Md5.h"

namespace fendrel::par2 {

Md5Digest Md5::Of(const void* bytes, std::size_t count) {
    Md5 md5;
    md5.Update(bytes, count);
    return md5.Final();
}

} // namespace fendrel::par2

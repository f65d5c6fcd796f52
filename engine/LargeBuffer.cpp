/*
 * Owns one block of system memory: a null pointer goes with size 0, and a move hands both over, so
 * that one object alone releases the block.
 */
#include "engine/LargeBuffer.h"

#include <utility>

namespace fendrel {

LargeBuffer::LargeBuffer(std::size_t bytes) : bytes_(bytes == 0 ? nullptr : Allocate(bytes)), size_(bytes) {}

LargeBuffer::~LargeBuffer() {
    if (bytes_ != nullptr) {
        Release(bytes_, size_);
    }
}

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)), size_(std::exchange(other.size_, 0)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
    // `old` frees the previous block on return; a self-move therefore leaves the buffer empty.
    LargeBuffer old(std::move(*this));
    bytes_ = std::exchange(other.bytes_, nullptr);
    size_ = std::exchange(other.size_, 0);
    return *this;
}

} // namespace fendrel

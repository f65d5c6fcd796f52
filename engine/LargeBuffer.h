#pragma once

#include <cstddef>
#include <span>

namespace fendrel {

// Zeroed memory for the arithmetic's large buffers (slices by the hundred), taken from the system
// directly: it comes zeroed without a pass over it, and on Linux in 2 MiB pages where the system
// allows, so that filling 100 MiB takes fifty page faults instead of twenty-five thousand.
// Throws std::bad_alloc when the system has no room.
class LargeBuffer {
public:
    LargeBuffer() = default;
    explicit LargeBuffer(std::size_t bytes);
    ~LargeBuffer();
    LargeBuffer(LargeBuffer&& other) noexcept;
    LargeBuffer& operator=(LargeBuffer&& other) noexcept;
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;

    std::byte* data() { return bytes_; }
    const std::byte* data() const { return bytes_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::span<std::byte> Span() { return {bytes_, size_}; }

private:
    // The system's calls, in the file of each system.
    static std::byte* Allocate(std::size_t bytes);
    static void Release(std::byte* bytes, std::size_t size);

    std::byte* bytes_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace fendrel

// The parts of FileStream that are the same on every system, over its OS calls.
#include "engine/FileStream.h"

#include <algorithm>

namespace fendrel {

// Left uninitialised: pages never written (the kernel copies most bytes) cost no memory.
CopyBuffer::CopyBuffer() : block_(new Block) {}

FileStream::FileStream(std::intptr_t handle, std::string path, bool owned)
    : handle_(handle), path_(std::move(path)), owned_(owned) {}

FileStream::FileStream(FileStream&& other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)), owned_(other.owned_), size_(other.size_),
      permissions_(other.permissions_), identity_(other.identity_) {
    // The destructor closes only handles of 0 and above, so -1 leaves the descriptor with the new
    // stream alone.
    other.handle_ = -1;
}

// The stream given up closes as `taken` goes.
FileStream& FileStream::operator=(FileStream&& other) noexcept {
    // Moving a stream onto itself keeps it open: `taken` lifts the handle out and the swaps put it
    // back.
    FileStream taken(std::move(other));
    std::swap(handle_, taken.handle_);
    std::swap(path_, taken.path_);
    std::swap(owned_, taken.owned_);
    std::swap(size_, taken.size_);
    std::swap(permissions_, taken.permissions_);
    std::swap(identity_, taken.identity_);
    return *this;
}

void FileStream::Write(std::string_view bytes) {
    WriteAll(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size());
}

void FileStream::Write(std::span<const std::byte> bytes) {
    WriteAll(bytes.data(), bytes.size());
}

// `offset` is this call's own copy, so the advance WriteAll makes through the pointer never
// reaches the caller.
void FileStream::WriteAt(std::int64_t offset, std::string_view bytes) {
    WriteAll(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size(), &offset);
}

void FileStream::CopyTo(FileStream& target, std::int64_t count, CopyBuffer& buffer) {
    count -= CopyInKernel(target, count, nullptr);
    CopyThroughBuffer(target, count, nullptr, buffer);
}

void FileStream::CopyRangeTo(FileStream& target, std::int64_t offset, std::int64_t count,
                             CopyBuffer& buffer) const {
    // The kernel copy advances `offset` past what it moved, so the buffer takes over without a
    // gap: with 10 bytes wanted at 100 and 4 moved, 6 remain from 104.
    count -= CopyInKernel(target, count, &offset);
    CopyThroughBuffer(target, count, &offset, buffer);
}

// Whatever the kernel could not copy (a device, another kind of file system) goes through the buffer.
void FileStream::CopyThroughBuffer(FileStream& target, std::int64_t count, std::int64_t* offset,
                                   CopyBuffer& buffer) const {
    while (count > 0) {
        // The minimum is taken in 64 bits before narrowing, so a huge count is not cut short; 2.5
        // MiB goes as 1, 1 and 0.5 MiB.
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::int64_t>(count, CopyBuffer::kSize));
        std::size_t filled = 0;
        // One read may give less than asked, so the block is filled before it is written. If the
        // source ends midway, the throw leaves this block unwritten, but earlier blocks are
        // already in the target.
        while (filled < wanted) {
            const std::size_t got = ReadSome(buffer.data() + filled, wanted - filled, offset);
            if (got == 0) {
                throw Error("Stream read error", AbsolutePath(path_));
            }
            filled += got;
        }
        target.WriteAll(buffer.data(), filled);
        count -= static_cast<std::int64_t>(filled);
    }
}

// A short count means the end was reached, since ReadSome throws on failure.
std::size_t FileStream::ReadAt(std::int64_t offset, std::byte* into, std::size_t count) const {
    std::size_t filled = 0;
    while (filled < count) {
        const std::size_t got = ReadSome(into + filled, count - filled, &offset);
        if (got == 0) {
            break;
        }
        filled += got;
    }
    return filled;
}

// On a throw, `into` may already hold part of the bytes.
void FileStream::ReadExactlyAt(std::int64_t offset, std::byte* into, std::size_t count) const {
    if (ReadAt(offset, into, count) != count) {
        throw Error("Stream read error", AbsolutePath(path_));
    }
}

// Reads a byte instead of comparing with `size_`, which is not updated as the file grows.
bool FileStream::HasBytesAt(std::int64_t offset) const {
    std::byte next;
    return ReadAt(offset, &next, 1) > 0;
}

} // namespace fendrel

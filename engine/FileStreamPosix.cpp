// The file layer over POSIX. This is the only file of the engine that talks to the OS.
#include "Error.h"
#include "FileStream.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace fendrel {
namespace {

// The text users know from the other systems this program runs on, for a lock conflict.
constexpr const char* kSharingViolation =
    "The process cannot access the file because it is being used by another process";

std::string Describe(int errorNumber) {
    std::string text = std::strerror(errorNumber);
    while (!text.empty() && (text.back() == ' ' || text.back() == '.')) {
        text.pop_back();
    }
    return text;
}

Error FileError(const char* action, const std::string& path, const std::string& reason) {
    return Error(std::string("Cannot ") + action + " file \"" + AbsolutePath(path) + "\". " + reason);
}

int OpenRetrying(const std::string& path, int flags) {
    int handle;
    do {
        handle = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    } while (handle < 0 && errno == EINTR);
    return handle;
}

// Takes a lock on the whole file. Returns false when another open of it holds a conflicting
// lock; a file system that keeps no locks (some network shares) is used without one.
bool LockWholeFile(int handle, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    int result;
    do {
        result = ::fcntl(handle, F_OFD_SETLK, &lock);
    } while (result < 0 && errno == EINTR);
    return result == 0 || (errno != EAGAIN && errno != EACCES);
}

// copy_file_range refuses this pair of files (a device, two file systems, an old kernel):
// the bytes must go through our own buffer instead.
bool IsKernelCopyUnsupported(int errorNumber) {
    switch (errorNumber) {
    case EXDEV:
    case EINVAL:
    case ENOSYS:
    case EOPNOTSUPP:
    case EBADF:
    case ETXTBSY:
    case EPERM:
    case EOVERFLOW:
        return true;
    default:
        return false;
    }
}

// Closes a descriptor that no stream owns.
struct Descriptor {
    int handle;
    ~Descriptor() { ::close(handle); }
};

} // namespace

CopyBuffer::CopyBuffer() : block_(std::make_unique<Block>()) {}

FileStream FileStream::Create(const std::string& path) {
    // Opened without O_TRUNC: the lock must be ours before anything is emptied, or a piece
    // path that names the open source would wipe it.
    const int handle = OpenRetrying(path, O_RDWR | O_CREAT);
    if (handle < 0) {
        throw FileError("create", path, Describe(errno));
    }
    FileStream stream(handle);
    if (!LockWholeFile(handle, F_WRLCK)) {
        throw FileError("create", path, kSharingViolation);
    }
    // ext4 flushes a file on close if it was ever truncated to zero, even when it was
    // already empty; so truncate only when there is something to remove.
    if (stream.Size() > 0 && ::ftruncate(handle, 0) != 0) {
        throw FileError("create", path, Describe(errno));
    }
    return stream;
}

FileStream FileStream::OpenRead(const std::string& path) {
    const int handle = OpenRetrying(path, O_RDONLY);
    if (handle < 0) {
        throw FileError("open", path, Describe(errno));
    }
    FileStream stream(handle);
    struct stat status {};
    if (::fstat(handle, &status) == 0 && S_ISDIR(status.st_mode)) {
        throw FileError("open", path, Describe(EISDIR));
    }
    if (!LockWholeFile(handle, F_RDLCK)) {
        throw FileError("open", path, kSharingViolation);
    }
    ::posix_fadvise(handle, 0, 0, POSIX_FADV_SEQUENTIAL);
    return stream;
}

FileStream::FileStream(FileStream&& other) noexcept : handle_(other.handle_) {
    other.handle_ = -1;
}

FileStream::~FileStream() {
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
    }
}

std::int64_t FileStream::Size() const {
    struct stat status {};
    if (::fstat(static_cast<int>(handle_), &status) != 0) {
        throw Error("Stream read error");
    }
    return status.st_size;
}

std::size_t FileStream::ReadSome(std::byte* into, std::size_t count) {
    ssize_t got;
    do {
        got = ::read(static_cast<int>(handle_), into, count);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        throw Error("Stream read error");
    }
    return static_cast<std::size_t>(got);
}

void FileStream::WriteAll(const std::byte* from, std::size_t count) {
    while (count > 0) {
        const ssize_t put = ::write(static_cast<int>(handle_), from, count);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            throw Error("Stream write error");
        }
        from += put;
        count -= static_cast<std::size_t>(put);
    }
}

void FileStream::CopyTo(FileStream& target, std::int64_t count, CopyBuffer& buffer) {
    count -= CopyInKernel(target, count);
    // Whatever the kernel could not copy (a device, another kind of file system) goes through the buffer.
    while (count > 0) {
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::int64_t>(count, CopyBuffer::kSize));
        std::size_t filled = 0;
        while (filled < wanted) {
            filled += ReadSome(buffer.data() + filled, wanted - filled);
        }
        target.WriteAll(buffer.data(), filled);
        count -= static_cast<std::int64_t>(filled);
    }
}

std::int64_t FileStream::CopyInKernel(FileStream& target, std::int64_t count) {
    std::int64_t copied = 0;
    while (copied < count) {
        const ssize_t moved =
            ::copy_file_range(static_cast<int>(handle_), nullptr, static_cast<int>(target.handle_), nullptr,
                              static_cast<std::size_t>(count - copied), 0);
        if (moved > 0) {
            copied += moved;
        } else if (moved == 0) {
            throw Error("Stream read error");
        } else if (errno == EINTR) {
            continue;
        } else if (IsKernelCopyUnsupported(errno)) {
            break;
        } else if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT) {
            throw Error("Stream write error");
        } else {
            // The target takes its bytes into the page cache; a failing disk shows on the read.
            throw Error("Stream read error");
        }
    }
    return copied;
}

void FileStream::Close() {
    const int handle = static_cast<int>(handle_);
    handle_ = -1;
    // Never retried: after EINTR the descriptor is already gone on Linux.
    if (::close(handle) != 0 && errno != EINTR) {
        throw Error("Stream write error");
    }
}

std::int64_t SizeOfFile(const std::string& path) {
    const int handle = OpenRetrying(path, O_RDONLY);
    if (handle < 0) {
        switch (errno) {
        case ENOENT:
            throw Error("File not found");
        case ENOTDIR:
        case ENAMETOOLONG:
            throw Error("Invalid filename");
        case EMFILE:
        case ENFILE:
            throw Error("Too many open files");
        case EACCES:
        case EPERM:
            throw Error("File access denied");
        default:
            throw Error("I/O error " + std::to_string(errno));
        }
    }
    const Descriptor owner{handle};
    struct stat status {};
    if (::fstat(handle, &status) != 0 || S_ISDIR(status.st_mode)) {
        throw Error("File access denied");
    }
    return status.st_size;
}

bool FileExists(const std::string& path) {
    const auto info = InfoAt(path);
    return info && !info->isFolder;
}

std::optional<FileInfo> InfoAt(const std::string& path) {
    struct stat status {};
    if (path.empty() || ::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    const FileIdentity identity{static_cast<std::uint64_t>(status.st_dev),
                                static_cast<std::uint64_t>(status.st_ino)};
    return FileInfo{identity, status.st_size, S_ISDIR(status.st_mode)};
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (listing == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(listing);
    return names;
}

void ReadAheadSoon(const std::string& path) {
    const int handle = OpenRetrying(path, O_RDONLY);
    if (handle < 0) {
        return;
    }
    const Descriptor owner{handle};
    // Asking costs about as much as reading from the cache: skip files whose start is cached
    // already (a read that must not wait says so at once).
    std::byte first;
    iovec probe{&first, 1};
    if (::preadv2(handle, &probe, 1, 0, RWF_NOWAIT) == 1) {
        return;
    }
    ::posix_fadvise(handle, 0, 0, POSIX_FADV_WILLNEED);
}

std::string AbsolutePath(const std::string& path) {
    if (path.empty()) {
        return path;
    }
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
    return absolute.empty() ? path : absolute.lexically_normal().string();
}

} // namespace fendrel

// The file layer over POSIX. This is the only file of the engine that talks to the OS.
#include "engine/Error.h"
#include "engine/FileStream.h"
#include "engine/LargeBuffer.h"
#include "engine/PieceNames.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace fendrel {
namespace {

// The text users know from the other systems this program runs on, for a lock conflict.
constexpr const char* kSharingViolation =
    "The process cannot access the file because it is being used by another process";

// Standard input's and output's descriptors, which the streams over them never close.
constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;

// The file systems a folder may lie on, by the magic number statfs gives, under the names users
// know. The FAT driver gives one number for FAT12, FAT16 and FAT32 and holds files of up to
// 4 GiB - 1 byte on each: they go by the name of the one people meet, on USB sticks.
struct KnownFileSystem {
    decltype(statfs::f_type) magic;
    const char* name;
};
constexpr KnownFileSystem kKnownFileSystems[] = {
    {0x4d44, "FAT32"},    {0x2011BAB0, "exFAT"}, {0x5346544e, "NTFS"},  {0xEF53, "ext4"},
    {0x58465342, "XFS"},  {0x9123683E, "Btrfs"}, {0x01021994, "tmpfs"}, {0x794c7630, "overlay"},
    {0x6969, "NFS"},      {0xFF534D42, "CIFS"},  {0x65735546, "FUSE"},  {0x2FC12FC1, "ZFS"},
    {0xF2F52010, "F2FS"}, {0x15013346, "UDF"},   {0x9660, "ISO 9660"},
};

std::string FileSystemName(decltype(statfs::f_type) magic) {
    for (const KnownFileSystem& known : kKnownFileSystems) {
        if (known.magic == magic) {
            return known.name;
        }
    }
    return {};
}

// Calls `call` again for as long as a signal interrupts it.
template <typename Call> auto RetryingInterrupts(Call call) {
    decltype(call()) result;
    do {
        result = call();
    } while (result == -1 && errno == EINTR);
    return result;
}

std::error_code SystemReason(int errorNumber) {
    return {errorNumber, std::generic_category()};
}

std::string Describe(int errorNumber) {
    std::string text = std::strerror(errorNumber);
    while (!text.empty() && (text.back() == ' ' || text.back() == '.')) {
        text.pop_back();
    }
    return text;
}

Error FileError(const char* action, const std::string& path, int errorNumber) {
    return fendrel::FileError(action, path, Describe(errorNumber), SystemReason(errorNumber));
}

// With O_NOFOLLOW, ELOOP means that the last name is a symbolic link.
Error CreateError(const std::string& path, int errorNumber) {
    return errorNumber == ELOOP ? fendrel::FileError("create", path, KindReason(FileKind::Link))
                                : FileError("create", path, errorNumber);
}

Error StreamError(const char* what, const std::string& path, int errorNumber = 0) {
    return Error(what, AbsolutePath(path), errorNumber == 0 ? std::error_code() : SystemReason(errorNumber));
}

FileKind KindOf(mode_t mode) {
    switch (mode & S_IFMT) {
    case S_IFREG:
        return FileKind::Regular;
    case S_IFDIR:
        return FileKind::Folder;
    case S_IFLNK:
        return FileKind::Link;
    case S_IFIFO:
        return FileKind::Pipe;
    case S_IFSOCK:
        return FileKind::Socket;
    case S_IFCHR:
        return FileKind::Device;
    case S_IFBLK:
        return FileKind::Disk;
    default:
        return FileKind::Other;
    }
}

bool IsAccepted(FileKind kind, FileStream::Accepts accepts) {
    return kind == FileKind::Regular ||
           (kind == FileKind::Disk && accepts == FileStream::Accepts::RegularFilesAndDisks);
}

int Open(const std::string& path, int flags) {
    // Non-blocking, so that a named pipe or a device never holds the program up.
    return RetryingInterrupts([&] { return ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0600); });
}

// Takes a lock on the whole file. Returns false when another open of it holds a conflicting
// lock; a file system that keeps no locks (some network shares) is used without one.
bool LockWholeFile(int handle, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    const int result = RetryingInterrupts([&] { return ::fcntl(handle, F_OFD_SETLK, &lock); });
    return result == 0 || (errno != EAGAIN && errno != EACCES);
}

// A disk's capacity: fstat gives a block device no size.
std::int64_t DiskSize(int handle) {
    const off_t end = ::lseek(handle, 0, SEEK_END);
    if (end < 0 || ::lseek(handle, 0, SEEK_SET) != 0) {
        return 0;
    }
    return end;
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

bool IsFullTarget(int errorNumber) {
    return errorNumber == ENOSPC || errorNumber == EFBIG || errorNumber == EDQUOT;
}

// Closes a descriptor that no stream owns.
struct Descriptor {
    int handle;
    ~Descriptor() { ::close(handle); }
};

std::optional<FileInfo> Info(int statResult, const struct stat& status) {
    if (statResult != 0) {
        return std::nullopt;
    }
    const FileIdentity identity{static_cast<std::uint64_t>(status.st_dev),
                                static_cast<std::uint64_t>(status.st_ino)};
    return FileInfo{identity, status.st_size, KindOf(status.st_mode),
                    static_cast<Permissions>(status.st_mode & 0777)};
}

bool IsFolder(const std::string& path) {
    const auto info = InfoAt(path.empty() ? "." : path);
    return info && info->kind == FileKind::Folder;
}

} // namespace

// Takes over an open descriptor and learns what it is; refuses anything the caller does not accept.
FileStream FileStream::Opened(std::intptr_t handle, const std::string& path, const char* action, Accepts accepts) {
    FileStream stream(handle, path, true);
    struct stat status {};
    const auto info = Info(::fstat(static_cast<int>(handle), &status), status);
    if (!info) {
        throw FileError(action, path, errno);
    }
    if (!IsAccepted(info->kind, accepts)) {
        throw FileError(action, path, KindReason(info->kind));
    }
    stream.size_ = info->kind == FileKind::Disk ? DiskSize(static_cast<int>(handle)) : info->size;
    stream.permissions_ = info->permissions;
    stream.identity_ = info->identity;
    return stream;
}

FileStream FileStream::OpenRead(const std::string& path, Accepts accepts, const FileInfo* seen) {
    const bool noLinks = accepts == Accepts::RegularFilesNoLinks;
    // Looked at before opening: opening a device can itself do something (rewind a tape).
    if (const auto info = seen      ? std::optional(*seen)
                          : noLinks ? EntryAt(path)
                                    : InfoAt(path);
        info && !IsAccepted(info->kind, accepts)) {
        throw FileError("open", path, KindReason(info->kind));
    }
    // O_NOFOLLOW: a link planted after the look fails (ELOOP) instead of being read.
    const int handle = Open(path, O_RDONLY | (noLinks ? O_NOFOLLOW : 0));
    if (handle < 0 && errno == ELOOP && noLinks) {
        throw fendrel::FileError("open", path, KindReason(FileKind::Link));
    }
    if (handle < 0) {
        throw FileError("open", path, errno);
    }
    FileStream stream = Opened(handle, path, "open", accepts);
    if (!LockWholeFile(handle, F_RDLCK)) {
        throw FileError("open", path, kSharingViolation);
    }
    ::posix_fadvise(handle, 0, 0, POSIX_FADV_SEQUENTIAL);
    return stream;
}

FileStream FileStream::Create(const std::string& path, Permissions permissions) {
    if (const auto entry = EntryAt(path); entry && entry->kind != FileKind::Regular) {
        throw FileError("create", path, KindReason(entry->kind));
    }
    // Opened without O_TRUNC: the lock must be ours before anything is emptied, or a piece
    // path that names the open source would wipe it. O_NOFOLLOW: a link planted in the
    // meantime fails (ELOOP) instead of leading the bytes elsewhere.
    const int handle = Open(path, O_RDWR | O_CREAT | O_NOFOLLOW);
    if (handle < 0) {
        throw CreateError(path, errno);
    }
    FileStream stream = Opened(handle, path, "create", Accepts::RegularFiles);
    if (!LockWholeFile(handle, F_WRLCK)) {
        throw FileError("create", path, kSharingViolation);
    }
    // ext4 flushes a file on close if it was ever truncated to zero, even when it was
    // already empty; so truncate only when there is something to remove.
    if (stream.size_ > 0 && ::ftruncate(handle, 0) != 0) {
        throw FileError("create", path, errno);
    }
    if (::fchmod(handle, permissions) != 0) {
        throw FileError("create", path, errno);
    }
    stream.size_ = 0;
    return stream;
}

std::optional<FileStream> FileStream::CreateNew(const std::string& path, Permissions permissions,
                                                const std::string& shownPath) {
    const int handle = Open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
    if (handle < 0 && errno == EEXIST) {
        return std::nullopt;
    }
    if (handle < 0) {
        throw FileError("create", shownPath, errno);
    }
    FileStream stream(handle, shownPath, true);
    // The file is ours alone by its fresh name; only a file system that refuses the mode can fail here.
    if (::fchmod(handle, permissions) != 0) {
        const int reason = errno;
        ::unlink(path.c_str());
        throw FileError("create", shownPath, reason);
    }
    LockWholeFile(handle, F_WRLCK);
    return stream;
}

std::optional<FileStream> FileStream::HoldExisting(const std::string& path) {
    const int handle = Open(path, O_RDWR | O_NOFOLLOW);
    if (handle < 0 && errno == ENOENT) {
        return std::nullopt;
    }
    if (handle < 0) {
        throw CreateError(path, errno);
    }
    FileStream stream = Opened(handle, path, "create", Accepts::RegularFiles);
    if (!LockWholeFile(handle, F_WRLCK)) {
        throw FileError("create", path, kSharingViolation);
    }
    return stream;
}

void FileStream::Empty(Permissions permissions) {
    const int handle = static_cast<int>(handle_);
    // As in Create: truncated only when there is something to remove.
    if (size_ > 0 && ::ftruncate(handle, 0) != 0) {
        throw FileError("create", path_, errno);
    }
    if (::fchmod(handle, permissions) != 0) {
        throw FileError("create", path_, errno);
    }
    size_ = 0;
    permissions_ = permissions;
}

FileStream FileStream::StandardOutput() {
    FileStream stream(kStandardOutput, "standard output", false);
    struct stat status {};
    if (const auto info = Info(::fstat(kStandardOutput, &status), status)) {
        stream.identity_ = info->identity;
    }
    return stream;
}

FileStream FileStream::StandardInput() {
    FileStream stream(kStandardInput, "standard input", false);
    struct stat status {};
    if (const auto info = Info(::fstat(kStandardInput, &status), status)) {
        stream.identity_ = info->identity;
    }
    return stream;
}

std::optional<std::size_t> FileStream::ReadArriving(std::byte* into, std::size_t count,
                                                    std::chrono::milliseconds atMost) {
    const int handle = static_cast<int>(handle_);
    pollfd waiting{handle, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(atMost.count()));
    if (ready < 0 && errno != EINTR) {
        throw StreamError("Stream read error", path_, errno);
    }
    if (ready <= 0) {
        return std::nullopt;
    }
    const ssize_t got = ::read(handle, into, count);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return std::nullopt;
    }
    if (got < 0) {
        throw StreamError("Stream read error", path_, errno);
    }
    return static_cast<std::size_t>(got);
}

FileStream::~FileStream() {
    if (handle_ >= 0 && owned_) {
        ::close(static_cast<int>(handle_));
    }
}

std::size_t FileStream::ReadSome(std::byte* into, std::size_t count, std::int64_t* offset) const {
    const int handle = static_cast<int>(handle_);
    const ssize_t got = RetryingInterrupts(
        [&] { return offset ? ::pread(handle, into, count, *offset) : ::read(handle, into, count); });
    if (got < 0) {
        throw StreamError("Stream read error", path_, errno);
    }
    if (offset) {
        *offset += got;
    }
    return static_cast<std::size_t>(got);
}

void FileStream::WriteAll(const std::byte* from, std::size_t count, std::int64_t* offset) {
    const int handle = static_cast<int>(handle_);
    while (count > 0) {
        const ssize_t put = RetryingInterrupts(
            [&] { return offset ? ::pwrite(handle, from, count, *offset) : ::write(handle, from, count); });
        if (put <= 0) {
            throw StreamError("Stream write error", path_, put < 0 ? errno : ENOSPC);
        }
        if (offset) {
            *offset += put;
        }
        from += put;
        count -= static_cast<std::size_t>(put);
    }
}

std::int64_t FileStream::CopyInKernel(FileStream& target, std::int64_t count, std::int64_t* offset) const {
    std::int64_t copied = 0;
    while (copied < count) {
        loff_t position = offset ? *offset : 0;
        const ssize_t moved = RetryingInterrupts([&] {
            return ::copy_file_range(static_cast<int>(handle_), offset ? &position : nullptr,
                                     static_cast<int>(target.handle_), nullptr,
                                     static_cast<std::size_t>(count - copied), 0);
        });
        if (moved > 0) {
            copied += moved;
            if (offset) {
                *offset = position;
            }
        } else if (moved == 0) {
            throw StreamError("Stream read error", path_);
        } else if (IsKernelCopyUnsupported(errno)) {
            break;
        } else if (IsFullTarget(errno)) {
            throw StreamError("Stream write error", target.path_, errno);
        } else {
            // The target takes its bytes into the page cache; a failing disk shows on the read.
            throw StreamError("Stream read error", path_, errno);
        }
    }
    return copied;
}

void FileStream::ReadAhead() const {
    const int handle = static_cast<int>(handle_);
    // Asking costs about as much as reading from the cache: skip files whose start is cached
    // already (a read that must not wait says so at once).
    std::byte first;
    iovec probe{&first, 1};
    if (::preadv2(handle, &probe, 1, 0, RWF_NOWAIT) == 1) {
        return;
    }
    ::posix_fadvise(handle, 0, 0, POSIX_FADV_WILLNEED);
}

std::int64_t FileStream::SizeNow() const {
    struct stat status {};
    if (::fstat(static_cast<int>(handle_), &status) != 0) {
        throw StreamError("Stream read error", path_, errno);
    }
    return status.st_size;
}

bool FileStream::CacheIsVisible() {
    return true;
}

bool FileStream::InMemory() const {
    // Mapped without touching a page, and asked a part at a time: a huge file needs no huge answer.
    constexpr std::int64_t kAskedAtOnce = std::int64_t{64} << 20;
    const auto pageSize = static_cast<std::int64_t>(::sysconf(_SC_PAGESIZE));
    const std::int64_t size = SizeNow(); // a file written since it was opened is asked of all it holds
    std::vector<unsigned char> resident(static_cast<std::size_t>(kAskedAtOnce / pageSize));
    const std::int64_t mostMissing = (size + pageSize - 1) / pageSize / 64;
    std::int64_t missing = 0;
    for (std::int64_t from = 0; from < size; from += kAskedAtOnce) {
        const auto length = static_cast<std::size_t>(std::min(kAskedAtOnce, size - from));
        void* const mapped = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, static_cast<int>(handle_), from);
        if (mapped == MAP_FAILED) {
            return false;
        }
        const bool told = ::mincore(mapped, length, resident.data()) == 0;
        ::munmap(mapped, length);
        const auto pages = (static_cast<std::int64_t>(length) + pageSize - 1) / pageSize;
        missing += std::count_if(resident.begin(), resident.begin() + pages,
                                 [](unsigned char page) { return (page & 1) == 0; });
        if (!told || missing > mostMissing) {
            return false;
        }
    }
    return true;
}

void FileStream::Close() {
    const int handle = static_cast<int>(handle_);
    handle_ = -1;
    // Never retried: after EINTR the descriptor is already gone on Linux.
    if (owned_ && ::close(handle) != 0 && errno != EINTR) {
        throw StreamError("Stream write error", path_, errno);
    }
}

namespace {

// The case of an open's errno, as the split page tells it.
OpenFailure OpenFailureOf(int errorNumber, const std::string& path) {
    switch (errorNumber) {
    case ENOENT:
        // The system's two cases: a missing file in a folder that exists, or a path that leads nowhere.
        return IsFolder(FolderOf(path)) ? OpenFailure::FileNotFound : OpenFailure::InvalidFilename;
    case ENOTDIR:
    case ENAMETOOLONG:
        return OpenFailure::InvalidFilename;
    case EMFILE:
    case ENFILE:
        return OpenFailure::TooManyOpenFiles;
    case EACCES:
    case EPERM:
        return OpenFailure::AccessDenied;
    default:
        return OpenFailure::Other;
    }
}

} // namespace

std::int64_t SizeOfFile(const std::string& path) {
    if (const auto info = InfoAt(path); info && info->kind != FileKind::Regular && info->kind != FileKind::Disk &&
                                        info->kind != FileKind::Folder) {
        throw FileError("open", path, KindReason(info->kind));
    }
    const int handle = Open(path, O_RDONLY);
    if (handle < 0) {
        const int error = errno; // before IsFolder asks the system again
        throw OpenFailed(OpenFailureOf(error, path), FileError("open", path, error));
    }
    const Descriptor owner{handle};
    struct stat status {};
    if (::fstat(handle, &status) != 0) {
        throw OpenFailed(OpenFailure::Other, FileError("open", path, errno));
    }
    if (S_ISDIR(status.st_mode)) {
        throw OpenFailed(OpenFailure::AccessDenied,
                         fendrel::FileError("open", path, KindReason(FileKind::Folder)));
    }
    if (const FileKind kind = KindOf(status.st_mode); kind != FileKind::Regular && kind != FileKind::Disk) {
        throw FileError("open", path, KindReason(kind));
    }
    return S_ISBLK(status.st_mode) ? DiskSize(handle) : status.st_size;
}

std::optional<VolumeFacts> VolumeOf(const std::string& folder) {
    struct statfs facts {};
    if (RetryingInterrupts([&] { return ::statfs(folder.empty() ? "." : folder.c_str(), &facts); }) != 0) {
        return std::nullopt;
    }
    // What an unprivileged user may still write: the blocks kept for root are not theirs.
    const auto freeBytes = static_cast<std::int64_t>(facts.f_bavail) * static_cast<std::int64_t>(facts.f_bsize);
    return VolumeFacts{FileSystemName(facts.f_type), freeBytes};
}

// Case matters in POSIX names: "A.001" and "a.001" are two files.
std::string FileNameKey(std::string_view name) {
    return std::string(name);
}

std::optional<FileInfo> InfoAt(const std::string& path) {
    struct stat status {};
    return Info(path.empty() ? -1 : ::stat(path.c_str(), &status), status);
}

std::optional<FileInfo> EntryAt(const std::string& path) {
    struct stat status {};
    return Info(path.empty() ? -1 : ::lstat(path.c_str(), &status), status);
}

bool RemoveEntry(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

void MoveIntoPlace(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        throw FileError("create", to, errno);
    }
}

std::byte* LargeBuffer::Allocate(std::size_t bytes) {
    void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        throw std::bad_alloc();
    }
    // Only a hint: where the system keeps no large pages, the small ones serve as well.
    ::madvise(memory, bytes, MADV_HUGEPAGE);
    return static_cast<std::byte*>(memory);
}

void LargeBuffer::Release(std::byte* bytes, std::size_t size) {
    ::munmap(bytes, size);
}

} // namespace fendrel

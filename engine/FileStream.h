#pragma once

#include "engine/Error.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fendrel {

// The buffer for copies the kernel cannot do itself (copy_file_range moves most bytes
// without them entering this process). 1 MiB, aligned to a page: a 61440-byte buffer would
// take 17 times the system calls; memory use still does not grow with the file.
class CopyBuffer {
public:
    static constexpr std::size_t kSize = 1 << 20;
    CopyBuffer();
    std::byte* data() { return block_->bytes; }

private:
    struct alignas(4096) Block {
        std::byte bytes[kSize];
    };
    std::unique_ptr<Block> block_;
};

// Which file a path leads to, however it is spelled (links included).
struct FileIdentity {
    std::uint64_t device;
    std::uint64_t inode;
    bool operator==(const FileIdentity&) const = default;
};

// What a directory entry is. Only regular files are read and written silently.
enum class FileKind { Regular, Folder, Link, Pipe, Socket, Device, Disk, Other };

// The access bits of a file (rwx for owner, group and others).
using Permissions = unsigned;

// What the file system says of a path.
struct FileInfo {
    FileIdentity identity;
    std::int64_t size;
    FileKind kind;
    Permissions permissions;
};

// An open file, closed when the object goes. Writers are kept away from a file opened for
// reading, and everybody from a file created for writing; on POSIX this is done with
// open-file-description locks, which conflict even between two opens in one process.
// No open waits: a named pipe or a device is refused at once with a "Cannot open/create
// file" error that says what it is.
class FileStream {
public:
    // What an open for reading takes. A set's own files (pieces, checksum files) are read only
    // where they lie: a symbolic link at their name is refused, not followed, so that nothing
    // outside the set's folder ends up in a joined file.
    enum class Accepts { RegularFiles, RegularFilesAndDisks, RegularFilesNoLinks };

    // Opens an existing file for reading; others may read it but not write it. A disk (a block
    // device) is accepted only when asked for, and its size is its capacity. `seen` is what
    // InfoAt (EntryAt for RegularFilesNoLinks) said of the path just before, if the caller
    // asked; else it is asked here.
    // Throws Error("Cannot open file \"<absolute path>\". <reason>").
    static FileStream OpenRead(const std::string& path, Accepts accepts = Accepts::RegularFiles,
                               const FileInfo* seen = nullptr);

    // Creates a regular file, or empties an existing one, for writing with no sharing, and gives
    // it `permissions`. Never goes through a symbolic link nor into anything but a regular file.
    // Throws Error("Cannot create file \"<absolute path>\". <reason>").
    static FileStream Create(const std::string& path, Permissions permissions);

    // Creates a file that does not exist yet, for writing with no sharing; nothing when the path
    // is taken. Errors name `shownPath`, the file the user asked for, and throw as Create does.
    static std::optional<FileStream> CreateNew(const std::string& path, Permissions permissions,
                                               const std::string& shownPath);

    // Opens the regular file at the path, if there is one, for writing without changing it and
    // with no sharing: a hold on a file about to be replaced. Nothing when there is no file.
    // Throws as Create does when somebody else holds it.
    static std::optional<FileStream> HoldExisting(const std::string& path);

    // The process's standard output, for writing; left open when the object goes.
    static FileStream StandardOutput();

    // The process's standard input, for reading as a stream of unknown length; left open when
    // the object goes.
    static FileStream StandardInput();

    FileStream(FileStream&& other) noexcept;
    FileStream& operator=(FileStream&& other) noexcept;
    ~FileStream();

    // The size the file had when it was opened (a disk's capacity).
    std::int64_t Size() const { return size_; }
    // The size the file has now, written since it was opened perhaps.
    // Throws Error("Stream read error").
    std::int64_t SizeNow() const;
    Permissions Access() const { return permissions_; }
    FileIdentity Identity() const { return identity_; }

    // Copies exactly `count` bytes from this stream's position to the end of `target`.
    // Throws Error("Stream read error") when the source gives fewer bytes, and
    // Error("Stream write error") when the target takes fewer; each names its file.
    void CopyTo(FileStream& target, std::int64_t count, CopyBuffer& buffer);

    // CopyTo from `offset` on, leaving this stream's position alone, so that several threads
    // can copy different parts of one source at once.
    void CopyRangeTo(FileStream& target, std::int64_t offset, std::int64_t count, CopyBuffer& buffer) const;

    // Reads up to `count` bytes at `offset`, leaving the position alone; fewer only at the end.
    // Throws Error("Stream read error").
    std::size_t ReadAt(std::int64_t offset, std::byte* into, std::size_t count) const;

    // Reads up to `count` bytes at the position once some arrive within `atMost`: 0 at the end,
    // nothing when none came in that time (or a signal came), so that a caller reading a quiet
    // pipe still sees a stop. Throws Error("Stream read error").
    std::optional<std::size_t> ReadArriving(std::byte* into, std::size_t count, std::chrono::milliseconds atMost);

    // Reads exactly `count` bytes at `offset`, leaving the position alone. Throws
    // Error("Stream read error") naming the file when it fails or ends before them.
    void ReadExactlyAt(std::int64_t offset, std::byte* into, std::size_t count) const;

    // True when the file still has bytes at `offset`.
    bool HasBytesAt(std::int64_t offset) const;

    // Writes all of `bytes` at the end. Throws Error("Stream write error").
    void Write(std::string_view bytes);
    void Write(std::span<const std::byte> bytes);

    // Writes all of `bytes` at `offset`, leaving the position alone, so that parts of a file can
    // be filled in any order. Throws Error("Stream write error").
    void WriteAt(std::int64_t offset, std::string_view bytes);

    // Asks the system to start reading the file into its cache, for a read that comes soon.
    void ReadAhead() const;

    // Whether the system's cache holds the file, all but at most one page in 64 (the cache lets a
    // few pages of a file go now and then), so that reading it waits on the device a few times at
    // most; false when the system cannot tell.
    bool InMemory() const;
    // Whether this system tells what its cache holds, so that InMemory can be true.
    static bool CacheIsVisible();

    // Empties the file and gives it `permissions`: a file held with HoldExisting becomes a new
    // one, without a moment in which another program could take it.
    // Throws Error("Cannot create file \"<absolute path>\". <reason>").
    void Empty(Permissions permissions);

    // Closes a written file; a failure to flush it throws Error("Stream write error").
    void Close();

private:
    FileStream(std::intptr_t handle, std::string path, bool owned);
    static FileStream Opened(std::intptr_t handle, const std::string& path, const char* action, Accepts accepts);
    // Reads at `*offset`, advancing it, or at the stream's position when there is none.
    std::size_t ReadSome(std::byte* into, std::size_t count, std::int64_t* offset) const;
    // Copies up to `count` bytes without passing them through this process, from `*offset` or
    // the position as ReadSome; returns how many it copied before finding that the kernel
    // cannot copy between these two files.
    std::int64_t CopyInKernel(FileStream& target, std::int64_t count, std::int64_t* offset) const;
    void CopyThroughBuffer(FileStream& target, std::int64_t count, std::int64_t* offset, CopyBuffer& buffer) const;
    // Writes at `*offset`, advancing it, or at the position when there is none.
    void WriteAll(const std::byte* from, std::size_t count, std::int64_t* offset = nullptr);

    std::intptr_t handle_; // a file descriptor here, a HANDLE on Windows
    std::string path_;     // as given; errors show it made absolute
    bool owned_;
    std::int64_t size_ = 0;
    Permissions permissions_ = 0;
    FileIdentity identity_{};
};

// Why SizeOfFile could not open a file, in the cases the split page words for its user.
enum class OpenFailure {
    FileNotFound,     // no such file in a folder that exists
    InvalidFilename,  // the path leads nowhere: a folder on the way is missing or no folder
    TooManyOpenFiles, // the process or the system has no handle left
    AccessDenied,     // not allowed, or the path is a folder
    Other,            // any other error of the system; Reason() holds its number
};

// SizeOfFile's refusal: what() names the file and the system's reason; Failure() says which case.
class OpenFailed : public Error {
public:
    OpenFailed(OpenFailure failure, const Error& error) : Error(error), failure_(failure) {}
    OpenFailure Failure() const { return failure_; }

private:
    OpenFailure failure_;
};

// Opens an existing file for reading only to learn its size, sharing it with everybody.
// Throws OpenFailed when it cannot be opened (a folder too); a named pipe, socket or device is
// refused at once with Error("Cannot open file ...").
std::int64_t SizeOfFile(const std::string& path);

// What the file system that holds a folder tells of itself: its name, as users know it ("FAT32",
// "NTFS", "ext4", "tmpfs"; empty when this program does not know it), and the bytes the user may
// still write there.
struct VolumeFacts {
    std::string fileSystem;
    std::int64_t freeBytes;
};

// The facts of the file system that holds `folder` ("" is the current folder); nothing when the
// system cannot say (no such folder: creating a file there says why).
std::optional<VolumeFacts> VolumeOf(const std::string& folder);

// The facts of the file the path leads to (links followed), or nothing when there is none.
std::optional<FileInfo> InfoAt(const std::string& path);

// The facts of the entry itself (a link is a Link), or nothing when there is none.
std::optional<FileInfo> EntryAt(const std::string& path);

// Removes the entry (a link itself, not what it points to); false when it could not.
bool RemoveEntry(const std::string& path);

// Puts `from` in the place of `to` in one step, replacing a file there.
// Throws Error("Cannot create file \"<to>\". <reason>").
void MoveIntoPlace(const std::string& from, const std::string& to);

// The names in a folder, without "." and "..". Throws Error("Cannot list the folder ...")
// with the system's reason when it cannot be read.
std::vector<std::string> FolderEntries(const std::string& folder);

// A file name as the file system compares names: the name itself where case matters (POSIX),
// the name in capitals where it does not (Windows), so that two names are one file's exactly
// when their keys are equal.
std::string FileNameKey(std::string_view name);

// The path made absolute, as error messages show it.
std::string AbsolutePath(const std::string& path);

// The path made absolute, between double quotes: "/media/stick/a.avi.001".
std::string QuotedPath(const std::string& path);

// True when a file (anything but a folder) exists at the path, links followed.
bool FileExists(const std::string& path);

// The text shown for a kind of entry that cannot be read or written: "Is a named pipe".
std::string KindReason(FileKind kind);

// Error(before + QuotedPath(path) + after), carrying the file's absolute path and the system's reason.
Error PathError(const std::string& before, const std::string& path, const std::string& after,
                std::error_code code = {});

// Error("Cannot <action> file \"<absolute path>\". <reason>"), naming the file.
Error FileError(const std::string& action, const std::string& path, const std::string& reason,
                std::error_code code = {});

} // namespace fendrel

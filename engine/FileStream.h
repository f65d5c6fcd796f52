#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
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

// An open file, closed when the object goes. Writers are kept away from a file opened for
// reading, and everybody from a file created for writing; on POSIX this is done with
// open-file-description locks, which conflict even between two opens in one process.
class FileStream {
public:
    // Creates the file, or empties an existing one, for writing with no sharing.
    // Throws Error("Cannot create file \"<absolute path>\". <reason>").
    static FileStream Create(const std::string& path);

    // Opens an existing file for reading; others may read it but not write it.
    // Throws Error("Cannot open file \"<absolute path>\". <reason>").
    static FileStream OpenRead(const std::string& path);

    FileStream(FileStream&& other) noexcept;
    FileStream& operator=(FileStream&&) = delete;
    ~FileStream();

    std::int64_t Size() const;

    // Copies exactly `count` bytes from this stream's position to the end of `target`.
    // Throws Error("Stream read error") when the source gives fewer bytes, and
    // Error("Stream write error") when the target takes fewer.
    void CopyTo(FileStream& target, std::int64_t count, CopyBuffer& buffer);

    // Closes a written file; a failure to flush it throws Error("Stream write error").
    void Close();

private:
    explicit FileStream(std::intptr_t handle) : handle_(handle) {}
    std::size_t ReadSome(std::byte* into, std::size_t count);
    // Copies up to `count` bytes without passing them through this process; returns how many
    // it copied before finding that the kernel cannot copy between these two files.
    std::int64_t CopyInKernel(FileStream& target, std::int64_t count);
    void WriteAll(const std::byte* from, std::size_t count);

    std::intptr_t handle_; // a file descriptor here, a HANDLE on Windows
};

// Opens an existing file for reading only to learn its size, sharing it with everybody.
// Throws Error with a short reason: "File not found", "Invalid filename", "Too many open
// files", "File access denied" (also for a folder) or "I/O error <number>".
std::int64_t SizeOfFile(const std::string& path);

// True when a file (anything but a folder) exists at the path.
bool FileExists(const std::string& path);

// What the file system says of a path, links followed.
struct FileInfo {
    FileIdentity identity;
    std::int64_t size;
    bool isFolder;
};

// The facts of the entry at the path, or nothing when there is none.
std::optional<FileInfo> InfoAt(const std::string& path);

// The names in a folder, without "." and ".."; empty when it cannot be read.
std::vector<std::string> FolderEntries(const std::string& folder);

// Asks the system to start reading the file into its cache, for a read that comes soon.
void ReadAheadSoon(const std::string& path);

// The path made absolute, as error messages show it.
std::string AbsolutePath(const std::string& path);

} // namespace fendrel

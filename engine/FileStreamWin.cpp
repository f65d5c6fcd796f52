// The file layer over Win32. This is the only file of the engine that talks to Windows (its files,
// and the memory of the large buffers). Paths are UTF-8 in the engine and UTF-16 here; the sharing
// modes are Windows' own.
#include "engine/Error.h"
#include "engine/FileStream.h"
#include "engine/LargeBuffer.h"

#include <windows.h>

#include <algorithm>
#include <new>

namespace fendrel {
namespace {

// Paths this long need the \\?\ form, which bypasses the old MAX_PATH limit.
constexpr std::size_t kLongPath = MAX_PATH - 12;
// Access bits standing in for Windows' attributes: read-only, or not.
constexpr Permissions kWritable = 0666;
constexpr Permissions kReadOnly = 0444;

std::wstring Wide(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string Narrow(const std::wstring& wide) {
    if (wide.empty()) {
        return {};
    }
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                             nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length, nullptr,
                          nullptr);
    return text;
}

// The path as the wide API takes it: a long one made absolute and given the \\?\ form.
std::wstring ApiPath(const std::string& path) {
    std::wstring wide = Wide(path);
    if (wide.size() < kLongPath || wide.rfind(L"\\\\?\\", 0) == 0) {
        return wide;
    }
    const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    std::wstring full(needed, L'\0');
    full.resize(::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr));
    return full.rfind(L"\\\\", 0) == 0 ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full;
}

// The system's own description of an error, without the trailing full stop and line end.
std::string Describe(DWORD errorNumber) {
    wchar_t* text = nullptr;
    ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, errorNumber, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string described = text ? Narrow(text) : "Error " + std::to_string(errorNumber);
    ::LocalFree(text);
    while (!described.empty() && std::string_view(" .\r\n").find(described.back()) != std::string_view::npos) {
        described.pop_back();
    }
    return described;
}

std::error_code SystemReason(DWORD errorNumber) {
    return {static_cast<int>(errorNumber), std::system_category()};
}

Error FileError(const char* action, const std::string& path, DWORD errorNumber) {
    return fendrel::FileError(action, path, Describe(errorNumber), SystemReason(errorNumber));
}

Error StreamError(const char* what, const std::string& path, DWORD errorNumber = ERROR_SUCCESS) {
    return Error(what, AbsolutePath(path),
                 errorNumber == ERROR_SUCCESS ? std::error_code() : SystemReason(errorNumber));
}

HANDLE Handle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// What an open handle leads to. Only files on a disk pass: NUL, CON and pipes are devices.
struct HandleFacts {
    FileKind kind;
    std::int64_t size;
    Permissions permissions;
    FileIdentity identity;
};

std::optional<HandleFacts> FactsOf(HANDLE handle) {
    const DWORD type = ::GetFileType(handle);
    if (type == FILE_TYPE_PIPE) {
        return HandleFacts{FileKind::Pipe, 0, kWritable, {}};
    }
    if (type != FILE_TYPE_DISK) {
        return HandleFacts{FileKind::Device, 0, kWritable, {}};
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle, &information)) {
        return std::nullopt;
    }
    const DWORD attributes = information.dwFileAttributes;
    const FileKind kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? FileKind::Link
                          : (attributes & FILE_ATTRIBUTE_DIRECTORY)   ? FileKind::Folder
                                                                      : FileKind::Regular;
    return HandleFacts{
        kind,
        static_cast<std::int64_t>((std::uint64_t(information.nFileSizeHigh) << 32) | information.nFileSizeLow),
        (attributes & FILE_ATTRIBUTE_READONLY) ? kReadOnly : kWritable,
        {information.dwVolumeSerialNumber,
         (std::uint64_t(information.nFileIndexHigh) << 32) | information.nFileIndexLow}};
}

// The facts of what a path names, opened only to look (FILE_READ_ATTRIBUTES, shared with all).
std::optional<FileInfo> LookAt(const std::string& path, DWORD flags) {
    if (path.empty()) {
        return std::nullopt;
    }
    const HANDLE handle = ::CreateFileW(ApiPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    const auto facts = FactsOf(handle);
    ::CloseHandle(handle);
    if (!facts) {
        return std::nullopt;
    }
    return FileInfo{facts->identity, facts->size, facts->kind, facts->permissions};
}

} // namespace

FileStream FileStream::Opened(std::intptr_t handle, const std::string& path, const char* action, Accepts) {
    FileStream stream(handle, path, true);
    const auto facts = FactsOf(Handle(handle));
    if (!facts) {
        throw FileError(action, path, ::GetLastError());
    }
    if (facts->kind != FileKind::Regular) {
        throw fendrel::FileError(action, path, KindReason(facts->kind));
    }
    stream.size_ = facts->size;
    stream.permissions_ = facts->permissions;
    stream.identity_ = facts->identity;
    return stream;
}

// Disks (raw volumes) are not offered on Windows: only files on them.
FileStream FileStream::OpenRead(const std::string& path, Accepts accepts, const FileInfo* seen) {
    const bool noLinks = accepts == Accepts::RegularFilesNoLinks;
    if (const auto info = seen      ? std::optional(*seen)
                          : noLinks ? EntryAt(path)
                                    : InfoAt(path);
        info && info->kind != FileKind::Regular) {
        throw fendrel::FileError("open", path, KindReason(info->kind));
    }
    // A reparse point planted after the look is opened itself, and refused as a link by Opened.
    const HANDLE handle =
        ::CreateFileW(ApiPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                      FILE_FLAG_SEQUENTIAL_SCAN | (noLinks ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throw FileError("open", path, ::GetLastError());
    }
    return Opened(reinterpret_cast<std::intptr_t>(handle), path, "open", accepts);
}

FileStream FileStream::Create(const std::string& path, Permissions) {
    if (const auto entry = EntryAt(path); entry && entry->kind != FileKind::Regular) {
        throw fendrel::FileError("create", path, KindReason(entry->kind));
    }
    // Opened without truncating: a piece path that names the open source fails on its sharing
    // mode before anything is emptied. A reparse point planted meanwhile is opened itself, not followed.
    const HANDLE handle =
        ::CreateFileW(ApiPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throw FileError("create", path, ::GetLastError());
    }
    FileStream stream = Opened(reinterpret_cast<std::intptr_t>(handle), path, "create", Accepts::RegularFiles);
    if (stream.size_ > 0 && !::SetEndOfFile(handle)) {
        throw FileError("create", path, ::GetLastError());
    }
    stream.size_ = 0;
    return stream;
}

std::optional<FileStream> FileStream::CreateNew(const std::string& path, Permissions,
                                                const std::string& shownPath) {
    const HANDLE handle = ::CreateFileW(ApiPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS) {
        return std::nullopt;
    }
    if (handle == INVALID_HANDLE_VALUE) {
        throw FileError("create", shownPath, ::GetLastError());
    }
    return FileStream(reinterpret_cast<std::intptr_t>(handle), shownPath, true);
}

std::optional<FileStream> FileStream::HoldExisting(const std::string& path) {
    const HANDLE handle = ::CreateFileW(ApiPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_NOT_FOUND) {
        return std::nullopt;
    }
    if (handle == INVALID_HANDLE_VALUE) {
        throw FileError("create", path, ::GetLastError());
    }
    return Opened(reinterpret_cast<std::intptr_t>(handle), path, "create", Accepts::RegularFiles);
}

void FileStream::Empty(Permissions) {
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(Handle(handle_), start, nullptr, FILE_BEGIN) || !::SetEndOfFile(Handle(handle_))) {
        throw FileError("create", path_, ::GetLastError());
    }
    size_ = 0;
}

FileStream FileStream::StandardOutput() {
    const HANDLE handle = ::GetStdHandle(STD_OUTPUT_HANDLE);
    FileStream stream(reinterpret_cast<std::intptr_t>(handle), "standard output", false);
    if (const auto facts = FactsOf(handle)) {
        stream.identity_ = facts->identity;
    }
    return stream;
}

FileStream FileStream::StandardInput() {
    const HANDLE handle = ::GetStdHandle(STD_INPUT_HANDLE);
    FileStream stream(reinterpret_cast<std::intptr_t>(handle), "standard input", false);
    if (const auto facts = FactsOf(handle)) {
        stream.identity_ = facts->identity;
    }
    return stream;
}

// A pipe is asked how much waits in it, a little at a time, for Windows has no read that gives up
// after a while; its writer gone (ERROR_BROKEN_PIPE) is its end. Files and consoles are read at once.
std::optional<std::size_t> FileStream::ReadArriving(std::byte* into, std::size_t count,
                                                    std::chrono::milliseconds atMost) {
    const HANDLE handle = Handle(handle_);
    if (::GetFileType(handle) == FILE_TYPE_PIPE) {
        constexpr DWORD kPeekInterval = 10;
        for (DWORD waited = 0;; waited += kPeekInterval) {
            DWORD waiting = 0;
            if (!::PeekNamedPipe(handle, nullptr, 0, nullptr, &waiting, nullptr)) {
                if (::GetLastError() == ERROR_BROKEN_PIPE) {
                    return 0;
                }
                throw StreamError("Stream read error", path_, ::GetLastError());
            }
            if (waiting > 0) {
                count = std::min<std::size_t>(count, waiting);
                break;
            }
            if (waited >= static_cast<DWORD>(atMost.count())) {
                return std::nullopt;
            }
            ::Sleep(kPeekInterval);
        }
    }
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(count, CopyBuffer::kSize));
    if (!::ReadFile(handle, into, wanted, &got, nullptr)) {
        const DWORD reason = ::GetLastError();
        if (reason == ERROR_BROKEN_PIPE || reason == ERROR_HANDLE_EOF) {
            return 0;
        }
        throw StreamError("Stream read error", path_, reason);
    }
    return got;
}

FileStream::~FileStream() {
    if (handle_ != -1 && owned_) {
        ::CloseHandle(Handle(handle_));
    }
}

std::size_t FileStream::ReadSome(std::byte* into, std::size_t count, std::int64_t* offset) const {
    OVERLAPPED at{};
    if (offset) {
        at.Offset = static_cast<DWORD>(*offset);
        at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(*offset) >> 32);
    }
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(count, CopyBuffer::kSize));
    if (!::ReadFile(Handle(handle_), into, wanted, &got, offset ? &at : nullptr) &&
        ::GetLastError() != ERROR_HANDLE_EOF) {
        throw StreamError("Stream read error", path_, ::GetLastError());
    }
    if (offset) {
        *offset += got;
    }
    return got;
}

void FileStream::WriteAll(const std::byte* from, std::size_t count, std::int64_t* offset) {
    // Our own files are written at their end, whatever the position: another thread may read
    // what is written (ReadAt moves the position of a handle that is not overlapped).
    OVERLAPPED atEnd{};
    atEnd.Offset = atEnd.OffsetHigh = 0xFFFFFFFF;
    while (count > 0) {
        OVERLAPPED at{};
        if (offset) {
            at.Offset = static_cast<DWORD>(*offset);
            at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(*offset) >> 32);
        }
        DWORD put = 0;
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(count, CopyBuffer::kSize));
        if (!::WriteFile(Handle(handle_), from, wanted, &put, offset ? &at : owned_ ? &atEnd : nullptr)) {
            throw StreamError("Stream write error", path_, ::GetLastError());
        }
        if (put == 0) {
            throw StreamError("Stream write error", path_, ERROR_DISK_FULL);
        }
        if (offset) {
            *offset += put;
        }
        from += put;
        count -= put;
    }
}

// Windows has no call that copies between two open files inside the kernel.
std::int64_t FileStream::CopyInKernel(FileStream&, std::int64_t, std::int64_t*) const {
    return 0;
}

// FILE_FLAG_SEQUENTIAL_SCAN already has the cache read ahead.
void FileStream::ReadAhead() const {}

std::int64_t FileStream::SizeNow() const {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(Handle(handle_), &size)) {
        throw StreamError("Stream read error", path_, ::GetLastError());
    }
    return size.QuadPart;
}

// Windows says nothing of what its cache holds.
bool FileStream::CacheIsVisible() {
    return false;
}

bool FileStream::InMemory() const {
    return false;
}

void FileStream::Close() {
    const HANDLE handle = Handle(handle_);
    handle_ = -1;
    if (owned_ && !::CloseHandle(handle)) {
        throw StreamError("Stream write error", path_, ::GetLastError());
    }
}

// The volume's own name for its file system ("FAT32", "FAT", "NTFS", "exFAT") and the bytes the
// user may still write there (their quota included).
std::optional<VolumeFacts> VolumeOf(const std::string& folder) {
    const std::wstring path = ApiPath(folder.empty() ? "." : folder);
    wchar_t root[MAX_PATH + 1] = {};
    ULARGE_INTEGER freeForUser{};
    if (!::GetVolumePathNameW(path.c_str(), root, MAX_PATH) ||
        !::GetDiskFreeSpaceExW(path.c_str(), &freeForUser, nullptr, nullptr)) {
        return std::nullopt;
    }
    wchar_t fileSystem[MAX_PATH + 1] = {};
    if (!::GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, nullptr, fileSystem, MAX_PATH)) {
        fileSystem[0] = L'\0';
    }
    return VolumeFacts{Narrow(fileSystem), static_cast<std::int64_t>(freeForUser.QuadPart)};
}

namespace {

// The case of an open's error number, as the split page tells it.
OpenFailure OpenFailureOf(DWORD errorNumber) {
    switch (errorNumber) {
    case ERROR_FILE_NOT_FOUND:
        return OpenFailure::FileNotFound;
    case ERROR_PATH_NOT_FOUND:
        return OpenFailure::InvalidFilename;
    case ERROR_TOO_MANY_OPEN_FILES:
        return OpenFailure::TooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
        return OpenFailure::AccessDenied;
    default:
        return OpenFailure::Other;
    }
}

} // namespace

std::int64_t SizeOfFile(const std::string& path) {
    // Backup semantics let a folder open, so that it is named as a folder rather than "Access denied".
    const HANDLE handle = ::CreateFileW(ApiPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        throw OpenFailed(OpenFailureOf(error), FileError("open", path, error));
    }
    const auto facts = FactsOf(handle);
    const DWORD error = facts ? ERROR_SUCCESS : ::GetLastError();
    ::CloseHandle(handle);
    if (!facts) {
        throw OpenFailed(OpenFailure::Other, FileError("open", path, error));
    }
    if (facts->kind == FileKind::Folder) {
        throw OpenFailed(OpenFailure::AccessDenied,
                         fendrel::FileError("open", path, KindReason(FileKind::Folder)));
    }
    if (facts->kind != FileKind::Regular) {
        throw fendrel::FileError("open", path, KindReason(facts->kind));
    }
    return facts->size;
}

// NTFS and FAT compare names without regard to case, by their own table of capitals; the
// invariant upper-casing stands in for that table.
std::string FileNameKey(std::string_view name) {
    const std::wstring wide = Wide(std::string(name));
    std::wstring upper(wide.size(), L'\0');
    if (!wide.empty()) {
        ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), static_cast<int>(wide.size()),
                        upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
    }
    return Narrow(upper);
}

std::optional<FileInfo> InfoAt(const std::string& path) {
    return LookAt(path, 0);
}

std::optional<FileInfo> EntryAt(const std::string& path) {
    return LookAt(path, FILE_FLAG_OPEN_REPARSE_POINT);
}

bool RemoveEntry(const std::string& path) {
    return ::DeleteFileW(ApiPath(path).c_str()) != 0;
}

void MoveIntoPlace(const std::string& from, const std::string& to) {
    if (!::MoveFileExW(ApiPath(from).c_str(), ApiPath(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        throw FileError("create", to, ::GetLastError());
    }
}

std::byte* LargeBuffer::Allocate(std::size_t bytes) {
    void* memory = ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return static_cast<std::byte*>(memory);
}

void LargeBuffer::Release(std::byte* bytes, std::size_t) {
    ::VirtualFree(bytes, 0, MEM_RELEASE);
}

} // namespace fendrel

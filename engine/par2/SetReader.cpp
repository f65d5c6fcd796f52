#include "engine/par2/SetReader.h"

#include "engine/Error.h"
#include "engine/FileStream.h"
#include "engine/par2/Layout.h"
#include "engine/par2/Work.h"

#include <algorithm>
#include <mutex>
#include <optional>

namespace fendrel::par2 {
namespace {

// The largest packet other than a recovery slice a set can need: the checksums of 32768 slices.
constexpr std::uint64_t kLargestOtherPacket = 1 << 20;
// What may be kept of packets other than recovery slices, over all files: many sets' worth.
constexpr std::size_t kMostKeptBytes = 64 << 20;
// Slices larger than this are no recovery set a person made for files on a disk.
constexpr std::uint64_t kLargestSlice = std::uint64_t{1} << 40;
constexpr std::size_t kReadBuffer = 1 << 20;
// Recovery slices kept, over all sets found: every exponent of a few sets.
constexpr std::size_t kMostRecoveryPackets = 4 * kMostRecoverySlices;

using SetAndId = std::pair<Md5Digest, Md5Digest>;
using SetAndExponent = std::pair<Md5Digest, std::uint32_t>;

// What all files gave, for every set found; the caller keeps one set.
struct Found {
    std::mutex mutex;
    std::vector<std::pair<std::size_t, std::pair<Md5Digest, MainBody>>> mains; // by file index
    std::map<SetAndId, FileDescription> descriptions;
    std::map<SetAndId, SliceChecksums> checksums;
    std::map<SetAndExponent, FoundRecoverySlice> recoverySlices;
    std::size_t keptBytes = 0;
};

// The offset of the next packet magic at or after `from`; the file's size when there is none.
std::int64_t NextMagic(const FileStream& file, std::int64_t from) {
    const std::string_view magic = PacketMagic();
    std::string buffer(kReadBuffer, '\0');
    while (from < file.Size()) {
        const std::size_t got = file.ReadAt(from, reinterpret_cast<std::byte*>(buffer.data()), buffer.size());
        const std::size_t at = std::string_view(buffer.data(), got).find(magic);
        if (at != std::string_view::npos) {
            return from + static_cast<std::int64_t>(at);
        }
        if (got < buffer.size()) {
            break;
        }
        from += static_cast<std::int64_t>(got - magic.size() + 1);
    }
    return file.Size();
}

bool RecoverySliceHashMatches(const FileStream& file, std::int64_t offset, const PacketHeader& header,
                              WorkProgress& progress) {
    Md5 md5;
    std::vector<std::byte> buffer(kReadBuffer);
    std::int64_t at = offset + static_cast<std::int64_t>(kHashedFrom);
    const std::int64_t end = offset + static_cast<std::int64_t>(header.length);
    while (at < end) {
        const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(end - at, buffer.size()));
        if (file.ReadAt(at, buffer.data(), wanted) != wanted) {
            return false;
        }
        md5.Update(buffer.data(), wanted);
        at += static_cast<std::int64_t>(wanted);
        progress.Add(static_cast<std::int64_t>(wanted));
    }
    return md5.Final() == header.packetMd5;
}

void Keep(Found& found, std::size_t fileIndex, const PacketHeader& header, std::string_view body) {
    const std::lock_guard lock(found.mutex);
    if (found.keptBytes + body.size() > kMostKeptBytes) {
        return;
    }
    found.keptBytes += body.size();
    if (header.kind == PacketKind::Main) {
        if (auto main = ParseMainBody(body)) {
            found.mains.push_back({fileIndex, {header.setId, std::move(*main)}});
        }
    } else if (header.kind == PacketKind::FileDescription) {
        if (auto description = ParseFileDescription(body)) {
            found.descriptions.try_emplace({header.setId, description->fileId}, std::move(*description));
        }
    } else if (header.kind == PacketKind::SliceChecksums) {
        if (auto checksums = ParseSliceChecksums(body)) {
            found.checksums.try_emplace({header.setId, checksums->fileId}, std::move(*checksums));
        }
    }
}

// Reads one packet at `offset`; the offset after it, or nothing when there is no sound packet.
std::optional<std::int64_t> ReadPacket(const FileStream& file, std::size_t fileIndex, std::int64_t offset,
                                       Found& found, WorkProgress& progress) {
    std::string head(kHeaderSize, '\0');
    file.ReadAt(offset, reinterpret_cast<std::byte*>(head.data()), head.size());
    const auto header = ParseHeader(head);
    if (!header || header->length > static_cast<std::uint64_t>(file.Size() - offset)) {
        return std::nullopt;
    }
    const std::int64_t next = offset + static_cast<std::int64_t>(header->length);
    if (header->kind == PacketKind::RecoverySlice) {
        if (header->length < kRecoveryDataOffset || !RecoverySliceHashMatches(file, offset, *header, progress)) {
            return std::nullopt;
        }
        unsigned char exponent[4] = {};
        file.ReadAt(offset + static_cast<std::int64_t>(kHeaderSize), reinterpret_cast<std::byte*>(exponent), 4);
        const std::uint32_t value =
            exponent[0] | exponent[1] << 8 | exponent[2] << 16 | static_cast<std::uint32_t>(exponent[3]) << 24;
        const std::lock_guard lock(found.mutex);
        if (found.recoverySlices.size() < kMostRecoveryPackets) {
            found.recoverySlices.try_emplace({header->setId, value},
                                             FoundRecoverySlice{fileIndex, offset, header->length, value});
        }
        return next;
    }
    if (header->length > kLargestOtherPacket) {
        return std::nullopt;
    }
    std::string packet(header->length, '\0');
    if (file.ReadAt(offset, reinterpret_cast<std::byte*>(packet.data()), packet.size()) != packet.size() ||
        !PacketHashMatches(packet)) {
        return std::nullopt;
    }
    progress.Add(static_cast<std::int64_t>(packet.size()));
    Keep(found, fileIndex, *header, std::string_view(packet).substr(kHeaderSize));
    return next;
}

void ScanFile(const std::string& path, std::size_t fileIndex, Found& found, WorkProgress& progress) {
    std::optional<FileStream> file;
    try {
        file.emplace(FileStream::OpenRead(path));
    } catch (const Error&) {
        return; // a recovery file that cannot be read is one less source, not a failure
    }
    for (std::int64_t offset = 0; offset + static_cast<std::int64_t>(kHeaderSize) <= file->Size();) {
        const auto next = ReadPacket(*file, fileIndex, offset, found, progress);
        offset = next ? *next : NextMagic(*file, offset + 1);
    }
}

void RequireUsableMain(const MainBody& main, const std::string& indexPath) {
    if (main.sliceSize == 0 || main.sliceSize % 4 != 0 || main.sliceSize > kLargestSlice ||
        main.fileIds.size() > static_cast<std::size_t>(kMostInputSlices)) {
        throw PathError("The recovery files of ", indexPath,
                        " describe a set this program cannot use (slice size " + std::to_string(main.sliceSize) +
                            ", " + std::to_string(main.fileIds.size()) + " files)");
    }
}

} // namespace

RecoveryFilesRead ReadRecoveryFiles(const std::vector<std::string>& paths, unsigned threads,
                                    WorkProgress& progress) {
    Found found;
    ForEachOnThreads(
        paths.size(), threads, [&](std::size_t index) { ScanFile(paths[index], index, found, progress); },
        progress);
    if (found.mains.empty()) {
        throw PathError("No recovery file of ", paths.empty() ? std::string() : paths.front(),
                        " holds a sound description of the set; the recovery files are damaged");
    }
    const auto first =
        std::min_element(found.mains.begin(), found.mains.end(),
                         [](const auto& left, const auto& right) { return left.first < right.first; });
    RecoveryFilesRead read;
    read.paths = paths;
    read.setId = first->second.first;
    read.main = first->second.second;
    RequireUsableMain(read.main, paths.front());
    for (auto& [key, description] : found.descriptions) {
        if (key.first == read.setId) {
            read.descriptions.emplace(key.second, std::move(description));
        }
    }
    for (auto& [key, checksums] : found.checksums) {
        if (key.first == read.setId) {
            read.checksums.emplace(key.second, std::move(checksums));
        }
    }
    for (const auto& [key, slice] : found.recoverySlices) {
        if (key.first == read.setId && key.second < kMostRecoverySlices &&
            slice.length == kRecoveryDataOffset + read.main.sliceSize) {
            read.recoverySlices.push_back(slice);
        }
    }
    return read;
}

} // namespace fendrel::par2

#include "engine/par2/SetReader.h"

#include "engine/Error.h"
#include "engine/FileStream.h"
#include "engine/par2/FileHashers.h"
#include "engine/par2/Layout.h"
#include "engine/par2/Work.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace fendrel::par2 {
namespace {

// The largest packet other than a recovery slice a set can need: the checksums of 32768 slices.
constexpr std::uint64_t kLargestOtherPacket = 1 << 20;
// What may be kept of packets other than recovery slices, over all files: many sets' worth.
constexpr std::size_t kMostKeptBytes = 64 << 20;
// What keeping a packet costs beyond its body: the maps' nodes and the parsed fields.
constexpr std::size_t kKeptPacketOverhead = 256;
// The share of the memory setting the packets kept may take.
constexpr std::size_t kKeptShareOfMemory = 4;
constexpr std::size_t kReadBuffer = 1 << 20;
// Sets one file may bring: a file of one set holds one, a folder of a few sets' files a few each.
constexpr std::size_t kMostSetsPerFile = 16;
// Packets a scan looks past for recovery slices to hash beside the one it reached.
constexpr std::size_t kMostPacketsAhead = 256;
// Recovery slices kept, over all sets found: every exponent of a few sets.
constexpr std::size_t kMostRecoveryPackets = 4 * kMostRecoverySlices;

using SetAndExponent = std::pair<Md5Digest, std::uint32_t>;

// What all files gave of one set ID.
struct SetParts {
    std::optional<std::pair<std::size_t, MainBody>> main; // from the first file holding one
    std::map<Md5Digest, FileDescription> descriptions;
    std::map<Md5Digest, SliceChecksums> checksums;
    std::set<std::size_t> files;
};

// What all files gave, for every set found; the caller chooses among them.
struct Found {
    explicit Found(const ReadLimits& limits)
        : limits(limits), mostKeptBytes(std::min(kMostKeptBytes, limits.memoryLimit / kKeptShareOfMemory)) {}
    ReadLimits limits;
    std::size_t mostKeptBytes;
    std::mutex mutex;
    std::map<Md5Digest, SetParts> sets;
    std::map<SetAndExponent, FoundRecoverySlice> recoverySlices;
    std::size_t keptBytes = 0;
};

// Reads a file's packets in one pass whatever its headers claim: the next magic is found through a
// window that only moves forward, and packets whose claimed length covers the next magic are
// checked only while the bytes spent on packets that were not sound stay below the file's size.
// So a file of forged headers costs a few times its size, never its size squared.
class PacketScanner {
public:
    explicit PacketScanner(const FileStream& file) : file_(file), wasteLeft_(file.Size() + kReadBuffer) {}

    // The offset of the next packet magic at or after `from`; the file's size when there is none.
    std::int64_t NextMagic(std::int64_t from) {
        const std::string_view magic = PacketMagic();
        while (from + static_cast<std::int64_t>(magic.size()) <= file_.Size()) {
            if (!InWindow(from, magic.size())) {
                Fill(from);
            }
            const std::string_view window(window_.data(), windowBytes_);
            const std::size_t at = window.find(magic, static_cast<std::size_t>(from - windowStart_));
            if (at != std::string_view::npos) {
                return windowStart_ + static_cast<std::int64_t>(at);
            }
            if (windowStart_ + static_cast<std::int64_t>(windowBytes_) >= file_.Size()) {
                break;
            }
            from = windowStart_ + static_cast<std::int64_t>(windowBytes_ - magic.size() + 1);
        }
        return file_.Size();
    }

    std::optional<PacketHeader> HeaderAt(std::int64_t offset) {
        if (!InWindow(offset, kHeaderSize)) {
            Fill(offset);
        }
        return PeekHeader(offset);
    }

    // Whether the packet at `offset` of `length` bytes is worth hashing: always while little has
    // been spent on packets that were not sound, afterwards only when no other packet starts inside it.
    bool WorthChecking(std::int64_t offset, std::uint64_t length) {
        return wasteLeft_ > 0 || NextMagic(offset + 1) >= offset + static_cast<std::int64_t>(length);
    }

    // The `length` bytes at `offset`, through the window (packets other than recovery slices fit in
    // it); nothing when the file ends first.
    std::optional<std::string_view> BytesAt(std::int64_t offset, std::uint64_t length) {
        if (length > kReadBuffer) {
            return std::nullopt;
        }
        if (!InWindow(offset, length)) {
            Fill(offset);
        }
        if (!InWindow(offset, length)) {
            return std::nullopt;
        }
        return std::string_view(window_.data() + (offset - windowStart_), length);
    }

    void Wasted(std::uint64_t length) { wasteLeft_ -= static_cast<std::int64_t>(length); }

    // Whether the recovery slice packet at `offset` hashes to its header's MD5; one not sound counts
    // as waste. The recovery slice packets that follow it back to back, as many as fill the MD5
    // lanes, are hashed with it, and their verdicts kept for when the scan reaches them.
    bool RecoverySliceSound(std::int64_t offset, const PacketHeader& header, WorkProgress& progress) {
        if (const auto known = soundAhead_.find(offset); known != soundAhead_.end()) {
            const bool sound = known->second;
            soundAhead_.erase(known);
            return sound;
        }
        std::vector<std::int64_t> offsets{offset};
        std::vector<PacketHeader> headers{header};
        // Other packets lie between recovery slices (PAR2 tools spread copies of the critical ones).
        std::int64_t next = offset + static_cast<std::int64_t>(header.length);
        for (std::size_t step = 0; step < kMostPacketsAhead && offsets.size() < FileHashers::Width(); ++step) {
            const auto following = PeekHeader(next);
            if (!following || following->length > static_cast<std::uint64_t>(file_.Size() - next)) {
                break;
            }
            if (following->kind == PacketKind::RecoverySlice && following->length >= kRecoveryDataOffset &&
                !soundAhead_.contains(next) && WorthChecking(next, following->length)) {
                offsets.push_back(next);
                headers.push_back(*following);
            }
            next += static_cast<std::int64_t>(following->length);
        }
        std::vector<ByteRange> hashed; // a packet's MD5 is taken from its set ID to its end
        for (std::size_t k = 0; k < offsets.size(); ++k) {
            hashed.push_back({offsets[k] + static_cast<std::int64_t>(kHashedFrom),
                              static_cast<std::int64_t>(headers[k].length - kHashedFrom)});
        }
        const std::vector<std::optional<Md5Digest>> md5s = Md5sOfRanges(file_, hashed, &progress);
        std::vector<bool> sound;
        for (std::size_t k = 0; k < offsets.size(); ++k) {
            sound.push_back(md5s[k] == headers[k].packetMd5);
            if (!sound[k]) {
                Wasted(headers[k].length);
            }
            if (k > 0) {
                soundAhead_.emplace(offsets[k], sound[k]);
            }
        }
        return sound.front();
    }

    const FileStream& File() const { return file_; }

private:
    // The header at `offset`: from the window when it holds it, else read on its own, the window
    // left where it is.
    std::optional<PacketHeader> PeekHeader(std::int64_t offset) const {
        if (InWindow(offset, kHeaderSize)) {
            return ParseHeader(std::string_view(window_.data() + (offset - windowStart_), kHeaderSize));
        }
        std::array<char, kHeaderSize> header;
        if (file_.ReadAt(offset, reinterpret_cast<std::byte*>(header.data()), header.size()) != header.size()) {
            return std::nullopt;
        }
        return ParseHeader(std::string_view(header.data(), header.size()));
    }

    bool InWindow(std::int64_t offset, std::size_t bytes) const {
        return offset >= windowStart_ &&
               offset + static_cast<std::int64_t>(bytes) <= windowStart_ + static_cast<std::int64_t>(windowBytes_);
    }

    void Fill(std::int64_t from) {
        window_.resize(kReadBuffer);
        windowStart_ = from;
        windowBytes_ = file_.ReadAt(from, reinterpret_cast<std::byte*>(window_.data()), window_.size());
    }

    const FileStream& file_;
    std::vector<char> window_;
    std::int64_t windowStart_ = 0;
    std::size_t windowBytes_ = 0;
    std::int64_t wasteLeft_;
    std::map<std::int64_t, bool> soundAhead_; // recovery slice packets hashed before the scan reached them
};

// Keeps what a packet says, counting only what is new against the limit: copies of a packet in
// every file of a set cost nothing more. A file may bring only a few sets of its own.
void Keep(Found& found, std::size_t fileIndex, std::size_t& setsFromFile, const PacketHeader& header,
          std::string_view body) {
    const std::lock_guard lock(found.mutex);
    const auto fits = [&](std::size_t bytes) {
        if (found.keptBytes + bytes + kKeptPacketOverhead > found.mostKeptBytes) {
            return false;
        }
        found.keptBytes += bytes + kKeptPacketOverhead;
        return true;
    };
    auto set = found.sets.find(header.setId);
    if (set == found.sets.end()) {
        if (setsFromFile == kMostSetsPerFile || !fits(0)) {
            return;
        }
        ++setsFromFile;
        set = found.sets.try_emplace(header.setId).first;
    }
    SetParts& parts = set->second;
    if (header.kind == PacketKind::Main) {
        // A set's ID is the MD5 of its Main packet's body: another body under that ID is forged.
        auto main = ParseMainBody(body);
        if (main && Md5::Of(body.data(), body.size()) == header.setId &&
            (!parts.main || parts.main->first > fileIndex) && (parts.main || fits(body.size()))) {
            parts.main.emplace(fileIndex, std::move(*main));
        }
    } else if (header.kind == PacketKind::FileDescription) {
        auto description = ParseFileDescription(body);
        if (description && !parts.descriptions.contains(description->fileId) && fits(body.size())) {
            parts.descriptions.emplace(description->fileId, std::move(*description));
        }
    } else if (header.kind == PacketKind::SliceChecksums) {
        auto checksums = ParseSliceChecksums(body);
        if (checksums && !parts.checksums.contains(checksums->fileId) && fits(body.size())) {
            parts.checksums.emplace(checksums->fileId, std::move(*checksums));
        }
    }
    parts.files.insert(fileIndex);
}

std::optional<std::int64_t> ReadRecoverySlice(PacketScanner& scanner, std::size_t fileIndex, std::int64_t offset,
                                              const PacketHeader& header, Found& found, WorkProgress& progress) {
    const FileStream& file = scanner.File();
    if (!found.limits.recoverySlices || header.length < kRecoveryDataOffset ||
        !scanner.WorthChecking(offset, header.length)) {
        return std::nullopt;
    }
    if (!scanner.RecoverySliceSound(offset, header, progress)) {
        return std::nullopt;
    }
    unsigned char exponent[4] = {};
    file.ReadAt(offset + static_cast<std::int64_t>(kHeaderSize), reinterpret_cast<std::byte*>(exponent), 4);
    const std::uint32_t value =
        exponent[0] | exponent[1] << 8 | exponent[2] << 16 | static_cast<std::uint32_t>(exponent[3]) << 24;
    const std::lock_guard lock(found.mutex);
    if (found.recoverySlices.size() < kMostRecoveryPackets) {
        found.recoverySlices.try_emplace({header.setId, value},
                                         FoundRecoverySlice{fileIndex, offset, header.length, value});
        found.sets[header.setId].files.insert(fileIndex);
    }
    return offset + static_cast<std::int64_t>(header.length);
}

// Reads one packet at `offset`; the offset after it, or nothing when there is no sound packet.
std::optional<std::int64_t> ReadPacket(PacketScanner& scanner, std::size_t fileIndex, std::size_t& setsFromFile,
                                       std::int64_t offset, Found& found, WorkProgress& progress) {
    const FileStream& file = scanner.File();
    const auto header = scanner.HeaderAt(offset);
    if (!header || header->length > static_cast<std::uint64_t>(file.Size() - offset)) {
        return std::nullopt;
    }
    if (header->kind == PacketKind::RecoverySlice) {
        return ReadRecoverySlice(scanner, fileIndex, offset, *header, found, progress);
    }
    if (header->length > kLargestOtherPacket || !scanner.WorthChecking(offset, header->length)) {
        return std::nullopt;
    }
    const auto packet = scanner.BytesAt(offset, header->length);
    if (!packet || !PacketHashMatches(*packet)) {
        scanner.Wasted(header->length);
        return std::nullopt;
    }
    progress.Add(static_cast<std::int64_t>(packet->size()));
    Keep(found, fileIndex, setsFromFile, *header, packet->substr(kHeaderSize));
    return offset + static_cast<std::int64_t>(header->length);
}

void ScanFile(const std::string& path, std::size_t fileIndex, Found& found, WorkProgress& progress) {
    std::optional<FileStream> file;
    try {
        file.emplace(FileStream::OpenRead(path, FileStream::Accepts::RegularFilesNoLinks));
    } catch (const Error&) {
        return; // a recovery file that cannot be read is one less source, not a failure
    }
    PacketScanner scanner(*file);
    std::size_t setsFromFile = 0;
    for (std::int64_t offset = scanner.NextMagic(0);
         offset + static_cast<std::int64_t>(kHeaderSize) <= file->Size();) {
        progress.ThrowIfStopped();
        const auto next = ReadPacket(scanner, fileIndex, setsFromFile, offset, found, progress);
        offset = next ? *next : scanner.NextMagic(offset + 1);
    }
}

} // namespace

RecoveryFilesRead ReadRecoveryFiles(const std::vector<std::string>& paths, unsigned threads,
                                    const ReadLimits& limits, WorkProgress& progress) {
    Found found(limits);
    ForEachOnThreads(
        paths.size(), threads, [&](std::size_t index) { ScanFile(paths[index], index, found, progress); },
        progress);
    RecoveryFilesRead read;
    read.paths = paths;
    std::vector<std::pair<std::size_t, RecoverySetRead>> sets;
    for (auto& [setId, parts] : found.sets) {
        if (!parts.main) {
            continue;
        }
        RecoverySetRead set{
            setId, std::move(parts.main->second), std::move(parts.descriptions), std::move(parts.checksums),
            {},    std::move(parts.files)};
        for (auto slice = found.recoverySlices.lower_bound({setId, 0});
             slice != found.recoverySlices.end() && slice->first.first == setId; ++slice) {
            if (slice->first.second < kMostRecoverySlices &&
                slice->second.length == kRecoveryDataOffset + set.main.sliceSize) {
                set.recoverySlices.push_back(slice->second);
            }
        }
        sets.emplace_back(parts.main->first, std::move(set));
    }
    std::stable_sort(sets.begin(), sets.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
    for (auto& [file, set] : sets) {
        read.sets.push_back(std::move(set));
    }
    return read;
}

} // namespace fendrel::par2

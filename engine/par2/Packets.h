#pragma once

#include "engine/par2/Md5.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The packets of PAR2 2.0, as bytes: what each holds, how it is written and how it is read back.
// Nothing here reads or writes files, nor does arithmetic on slices.
namespace fendrel::par2 {

// Every packet starts with a header of this size: magic, length, packet MD5, set ID, type.
inline constexpr std::size_t kHeaderSize = 64;
// Where the packet MD5 starts covering the packet: from the set ID to the end.
inline constexpr std::size_t kHashedFrom = 32;
// A recovery slice packet's body starts with the exponent; the slice's bytes follow it.
inline constexpr std::size_t kRecoveryDataOffset = kHeaderSize + 4;
// The first bytes of a file that make its "16 KiB hash".
inline constexpr std::size_t kFirstBytesHashed = 16 * 1024;

enum class PacketKind { Main, FileDescription, SliceChecksums, RecoverySlice, Creator, Unknown };

// The Main packet's body: the slice size and the files of the recovery set, by file ID.
struct MainBody {
    std::uint64_t sliceSize = 0;
    std::vector<Md5Digest> fileIds;      // the recovery set's files, in file-ID order
    std::vector<Md5Digest> otherFileIds; // files described but not protected
};

struct FileDescription {
    Md5Digest fileId{};
    Md5Digest wholeMd5{};
    Md5Digest firstBytesMd5{}; // of the first 16 KiB, or of the whole file when it is smaller
    std::uint64_t length = 0;
    std::string name; // raw bytes, as the creator wrote them (UTF-8 in practice)
};

struct SliceChecksum {
    Md5Digest md5{};
    std::uint32_t crc = 0;
};

struct SliceChecksums {
    Md5Digest fileId{};
    std::vector<SliceChecksum> slices;
};

// What a packet's header says, once its magic and length have been found sound.
struct PacketHeader {
    std::uint64_t length = 0; // the whole packet, header included
    Md5Digest packetMd5{};
    Md5Digest setId{};
    PacketKind kind = PacketKind::Unknown;
};

// File IDs in PAR2's order: as 128-bit numbers stored little-endian.
bool FileIdBefore(const Md5Digest& left, const Md5Digest& right);

// The file ID of a file: the MD5 of its 16 KiB hash, its length and its name.
Md5Digest FileIdOf(const Md5Digest& firstBytesMd5, std::uint64_t length, std::string_view name);

// The bodies of the packets, as written.
std::string MainPacketBody(const MainBody& main);
std::string FileDescriptionBody(const FileDescription& description);
std::string SliceChecksumsBody(const SliceChecksums& checksums);
std::string CreatorBody(std::string_view client);

// A whole packet: header then body, the packet MD5 computed over it.
std::string Packet(const Md5Digest& setId, PacketKind kind, std::string_view body);

// A recovery slice packet's MD5 is taken from its set ID to its end: these are the bytes before the
// slice's own.
std::string RecoverySliceHashedHead(const Md5Digest& setId, std::uint32_t exponent);
// An MD5 that has taken in those bytes; the caller adds the slice's bytes as they stream, then ends it.
Md5 RecoverySliceHashStart(const Md5Digest& setId, std::uint32_t exponent);
// The header and exponent of a recovery slice packet, with its packet MD5.
std::string RecoverySliceHeadWithHash(const Md5Digest& setId, std::uint32_t exponent, std::uint64_t sliceSize,
                                      const Md5Digest& packetMd5);

// Reads a header from kHeaderSize bytes; nothing when the magic is not there or the length is
// not a multiple of 4 of at least a header.
std::optional<PacketHeader> ParseHeader(std::string_view bytes);
// True when the packet (header and body, as read) hashes to the MD5 in its header.
bool PacketHashMatches(std::string_view packet);

// The bodies read back; nothing when a body is malformed (short, counts that do not add up).
std::optional<MainBody> ParseMainBody(std::string_view body);
std::optional<FileDescription> ParseFileDescription(std::string_view body);
std::optional<SliceChecksums> ParseSliceChecksums(std::string_view body);

// The magic every packet starts with, for finding the next packet after damage.
std::string_view PacketMagic();

} // namespace fendrel::par2

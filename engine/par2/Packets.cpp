/*
 * Builds PAR2 packets as byte strings and parses them again. To write, a caller makes a body and
 * hands it to Packet, which puts the header in front and hashes the two. A recovery slice is
 * written in parts instead: the hash is started, the caller feeds it the slice, and the finished
 * digest goes into a head written apart from the data. Reading goes from ParseHeader, through
 * PacketHashMatches, to the parser for the header's kind; the body parsers check sizes and counts,
 * not the hash.
 */
#include "engine/par2/Packets.h"

#include <algorithm>
#include <cstring>

namespace fendrel::par2 {
namespace {

// The length is given because the text holds a zero byte: without it the view would end after
// "PAR2". The types below need theirs for the same reason.
constexpr std::string_view kMagic{"PAR2\0PKT", 8};
constexpr std::size_t kTypeSize = 16;
constexpr std::string_view kMainType{"PAR 2.0\0Main\0\0\0\0", kTypeSize};
constexpr std::string_view kFileDescriptionType{"PAR 2.0\0FileDesc", kTypeSize};
constexpr std::string_view kSliceChecksumsType{"PAR 2.0\0IFSC\0\0\0\0", kTypeSize};
constexpr std::string_view kRecoverySliceType{"PAR 2.0\0RecvSlic", kTypeSize};
constexpr std::string_view kCreatorType{"PAR 2.0\0Creator\0", kTypeSize};
constexpr std::size_t kDigestSize = 16;
constexpr std::size_t kSliceChecksumSize = kDigestSize + 4;

std::string_view TypeOf(PacketKind kind) {
    switch (kind) {
    case PacketKind::Main:
        return kMainType;
    case PacketKind::FileDescription:
        return kFileDescriptionType;
    case PacketKind::SliceChecksums:
        return kSliceChecksumsType;
    case PacketKind::RecoverySlice:
        return kRecoverySliceType;
    case PacketKind::Creator:
        return kCreatorType;
    case PacketKind::Unknown:
        break;
    }
    // Unknown has no type bytes. A header built with it would come out 16 bytes short, so it is a
    // result of reading only.
    return {};
}

PacketKind KindOf(std::string_view type) {
    for (const PacketKind kind : {PacketKind::Main, PacketKind::FileDescription, PacketKind::SliceChecksums,
                                  PacketKind::RecoverySlice, PacketKind::Creator}) {
        if (type == TypeOf(kind)) {
            return kind;
        }
    }
    // A type not in the list is no error: the header still parses, and its length tells where the
    // packet ends.
    return PacketKind::Unknown;
}

// Lowest byte first, whatever the processor's own order: 0x1234 in 4 bytes becomes 34 12 00 00.
// Bits beyond `size` bytes are dropped.
void AppendLittleEndian(std::string& bytes, std::uint64_t value, int size) {
    for (int index = 0; index < size; ++index) {
        bytes += static_cast<char>((value >> (8 * index)) & 0xFF);
    }
}

std::uint64_t ReadLittleEndian(std::string_view bytes, std::size_t at, int size) {
    std::uint64_t value = 0;
    for (int index = size - 1; index >= 0; --index) {
        // Goes from the last byte, the highest, down to the first. The cast keeps a byte of 0x80
        // or more from being sign-extended over the bits above it. Nothing checks the range here,
        // so callers test the size first.
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(index)]);
    }
    return value;
}

void AppendDigest(std::string& bytes, const Md5Digest& digest) {
    bytes.append(reinterpret_cast<const char*>(digest.data()), digest.size());
}

Md5Digest ReadDigest(std::string_view bytes, std::size_t at) {
    Md5Digest digest{};
    std::memcpy(digest.data(), bytes.data() + at, digest.size());
    return digest;
}

// Zero bytes up to the next multiple of 4, as every packet's length must be.
void PadToWord(std::string& bytes) {
    // 5 bytes grow to 8, while 8 stay 8 and none stay none.
    bytes.resize((bytes.size() + 3) / 4 * 4, '\0');
}

// Fields by offset: magic 0, length 8, packet MD5 16, set ID 32, type 48. The MD5 is left as zeros
// for the caller to overwrite in place, and `length` must already count the header.
std::string HeaderWithoutHash(const Md5Digest& setId, PacketKind kind, std::uint64_t length) {
    std::string header(kMagic);
    AppendLittleEndian(header, length, 8);
    header.append(kDigestSize, '\0');
    AppendDigest(header, setId);
    header += TypeOf(kind);
    return header;
}

} // namespace

bool FileIdBefore(const Md5Digest& left, const Md5Digest& right) {
    // The last byte weighs most, so the comparison runs backwards: an ID ending in 01 comes before
    // one ending in 02, whatever their first bytes.
    return std::lexicographical_compare(left.rbegin(), left.rend(), right.rbegin(), right.rend());
}

Md5Digest FileIdOf(const Md5Digest& firstBytesMd5, std::uint64_t length, std::string_view name) {
    std::string bytes;
    AppendDigest(bytes, firstBytesMd5);
    AppendLittleEndian(bytes, length, 8);
    // Without the padding that FileDescriptionBody adds, which would change the ID.
    bytes += name;
    return Md5::Of(bytes.data(), bytes.size());
}

std::string MainPacketBody(const MainBody& main) {
    std::string body;
    AppendLittleEndian(body, main.sliceSize, 8);
    // Only the protected files are counted; a reader takes the IDs left over as the others. Both
    // lists are written in the order given, not sorted here.
    AppendLittleEndian(body, main.fileIds.size(), 4);
    for (const Md5Digest& id : main.fileIds) {
        AppendDigest(body, id);
    }
    for (const Md5Digest& id : main.otherFileIds) {
        AppendDigest(body, id);
    }
    return body;
}

std::string FileDescriptionBody(const FileDescription& description) {
    std::string body;
    AppendDigest(body, description.fileId);
    AppendDigest(body, description.wholeMd5);
    AppendDigest(body, description.firstBytesMd5);
    AppendLittleEndian(body, description.length, 8);
    body += description.name;
    PadToWord(body);
    return body;
}

std::string SliceChecksumsBody(const SliceChecksums& checksums) {
    std::string body;
    AppendDigest(body, checksums.fileId);
    for (const SliceChecksum& slice : checksums.slices) {
        AppendDigest(body, slice.md5);
        AppendLittleEndian(body, slice.crc, 4);
    }
    return body;
}

std::string CreatorBody(std::string_view client) {
    std::string body(client);
    PadToWord(body);
    return body;
}

// The body's size must already be a multiple of 4, since ParseHeader refuses other lengths.
std::string Packet(const Md5Digest& setId, PacketKind kind, std::string_view body) {
    std::string packet = HeaderWithoutHash(setId, kind, kHeaderSize + body.size());
    packet += body;
    // Taken once set ID, type and body are in place, as it covers them all; the MD5's own field
    // lies before that range.
    const Md5Digest hash = Md5::Of(packet.data() + kHashedFrom, packet.size() - kHashedFrom);
    std::memcpy(packet.data() + 16, hash.data(), hash.size());
    return packet;
}

std::string RecoverySliceHashedHead(const Md5Digest& setId, std::uint32_t exponent) {
    std::string head;
    AppendDigest(head, setId);
    head += kRecoverySliceType;
    AppendLittleEndian(head, exponent, 4);
    return head;
}

Md5 RecoverySliceHashStart(const Md5Digest& setId, std::uint32_t exponent) {
    const std::string head = RecoverySliceHashedHead(setId, exponent);
    Md5 md5;
    md5.Update(head.data(), head.size());
    return md5;
}

std::string RecoverySliceHeadWithHash(const Md5Digest& setId, std::uint32_t exponent, std::uint64_t sliceSize,
                                      const Md5Digest& packetMd5) {
    // The length counts the slice although its bytes are not in the result, which ends after 68
    // bytes, where the slice must follow.
    std::string head = HeaderWithoutHash(setId, PacketKind::RecoverySlice, kRecoveryDataOffset + sliceSize);
    std::memcpy(head.data() + 16, packetMd5.data(), packetMd5.size());
    AppendLittleEndian(head, exponent, 4);
    return head;
}

std::optional<PacketHeader> ParseHeader(std::string_view bytes) {
    if (bytes.size() < kHeaderSize || bytes.substr(0, kMagic.size()) != kMagic) {
        return std::nullopt;
    }
    PacketHeader header;
    // The length as the packet states it. `bytes` may be the header alone, so the two are not
    // compared.
    header.length = ReadLittleEndian(bytes, 8, 8);
    if (header.length < kHeaderSize || header.length % 4 != 0) {
        return std::nullopt;
    }
    header.packetMd5 = ReadDigest(bytes, 16);
    header.setId = ReadDigest(bytes, 32);
    header.kind = KindOf(bytes.substr(48, kTypeSize));
    return header;
}

bool PacketHashMatches(std::string_view packet) {
    // The size test comes first: a shorter packet would make the subtraction wrap and the digest
    // read run past the end.
    return packet.size() >= kHeaderSize &&
           Md5::Of(packet.data() + kHashedFrom, packet.size() - kHashedFrom) == ReadDigest(packet, 16);
}

std::optional<MainBody> ParseMainBody(std::string_view body) {
    constexpr std::size_t kFixed = 12;
    if (body.size() < kFixed || (body.size() - kFixed) % kDigestSize != 0) {
        return std::nullopt;
    }
    MainBody main;
    main.sliceSize = ReadLittleEndian(body, 0, 8);
    const std::uint64_t recoveryFiles = ReadLittleEndian(body, 8, 4);
    const std::size_t ids = (body.size() - kFixed) / kDigestSize;
    // A body of 44 bytes has room for (44 - 12) / 16 = 2 IDs. A count of 1 puts the first in
    // fileIds and the second in otherFileIds; a count of 3 is refused.
    if (recoveryFiles > ids) {
        return std::nullopt;
    }
    for (std::size_t index = 0; index < ids; ++index) {
        (index < recoveryFiles ? main.fileIds : main.otherFileIds)
            .push_back(ReadDigest(body, kFixed + index * kDigestSize));
    }
    return main;
}

std::optional<FileDescription> ParseFileDescription(std::string_view body) {
    constexpr std::size_t kFixed = 3 * kDigestSize + 8;
    if (body.size() < kFixed) {
        return std::nullopt;
    }
    FileDescription description;
    description.fileId = ReadDigest(body, 0);
    description.wholeMd5 = ReadDigest(body, kDigestSize);
    description.firstBytesMd5 = ReadDigest(body, 2 * kDigestSize);
    description.length = ReadLittleEndian(body, 3 * kDigestSize, 8);
    std::string_view name = body.substr(kFixed);
    // Cuts off the padding; a name that fills its space has no zero byte and is kept whole.
    name = name.substr(0, name.find('\0'));
    description.name = std::string(name);
    return description;
}

std::optional<SliceChecksums> ParseSliceChecksums(std::string_view body) {
    // A body of just the file ID passes and gives no slices.
    if (body.size() < kDigestSize || (body.size() - kDigestSize) % kSliceChecksumSize != 0) {
        return std::nullopt;
    }
    SliceChecksums checksums;
    checksums.fileId = ReadDigest(body, 0);
    for (std::size_t at = kDigestSize; at < body.size(); at += kSliceChecksumSize) {
        checksums.slices.push_back(
            {ReadDigest(body, at), static_cast<std::uint32_t>(ReadLittleEndian(body, at + kDigestSize, 4))});
    }
    return checksums;
}

std::string_view PacketMagic() {
    return kMagic;
}

} // namespace fendrel::par2

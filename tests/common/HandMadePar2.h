#pragma once
// PAR2 files written by hand, with correct MD5s, that claim whatever a test wants: slice sizes,
// names, sets. The packets' layout comes from the engine's packet code; what they say is the test's.

#include "engine/par2/Md5.h"
#include "engine/par2/Packets.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace fendrel::test {

struct HandMadeFile {
    std::string name;  // as the File Description gives it
    std::string bytes; // what the set says the file holds
};

// A recovery set of `files` in slices of `sliceSize` bytes: its Main packet, a File Description
// and slice checksums for each file, and, when the slices are small enough to write, the
// recovery slice of exponent 0, which is the sum (exclusive or) of every slice.
struct HandMadeSet {
    std::uint64_t sliceSize;
    std::vector<HandMadeFile> files;

    std::string Packets() const {
        using namespace par2;
        MainBody main;
        main.sliceSize = sliceSize;
        std::vector<FileDescription> descriptions;
        for (const HandMadeFile& file : files) {
            FileDescription description;
            description.wholeMd5 = Md5::Of(file.bytes.data(), file.bytes.size());
            const std::string first = file.bytes.substr(0, kFirstBytesHashed);
            description.firstBytesMd5 = Md5::Of(first.data(), first.size());
            description.length = file.bytes.size();
            description.name = file.name;
            description.fileId = FileIdOf(description.firstBytesMd5, description.length, description.name);
            descriptions.push_back(description);
        }
        std::sort(descriptions.begin(), descriptions.end(),
                  [](const auto& left, const auto& right) { return FileIdBefore(left.fileId, right.fileId); });
        for (const FileDescription& description : descriptions) {
            main.fileIds.push_back(description.fileId);
        }
        const std::string mainBody = MainPacketBody(main);
        const Md5Digest setId = Md5::Of(mainBody.data(), mainBody.size());
        std::string packets = Packet(setId, PacketKind::Main, mainBody);
        const bool smallSlices = sliceSize <= (1u << 20);
        std::string sum(smallSlices ? sliceSize : 0, '\0');
        for (const FileDescription& description : descriptions) {
            packets += Packet(setId, PacketKind::FileDescription, FileDescriptionBody(description));
            const auto& bytes = std::find_if(files.begin(), files.end(), [&](const HandMadeFile& f) {
                                    return f.name == description.name;
                                })->bytes;
            SliceChecksums checksums;
            checksums.fileId = description.fileId;
            for (std::uint64_t start = 0; smallSlices && start < bytes.size(); start += sliceSize) {
                std::string slice = bytes.substr(start, sliceSize);
                slice.resize(sliceSize, '\0');
                checksums.slices.push_back({Md5::Of(slice.data(), slice.size()), 0});
                for (std::size_t at = 0; at < slice.size(); ++at) {
                    sum[at] = static_cast<char>(sum[at] ^ slice[at]);
                }
            }
            packets += Packet(setId, PacketKind::SliceChecksums, SliceChecksumsBody(checksums));
        }
        if (smallSlices) {
            packets += Packet(setId, PacketKind::RecoverySlice, std::string(4, '\0') + sum);
        }
        return packets;
    }
};

} // namespace fendrel::test

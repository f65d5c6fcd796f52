// The units of the PAR2 format on their own: the layout of slices and recovery files, the slice
// arithmetic, the packets as bytes, and the reader of a set's files facing damage.
#include "engine/Error.h"
#include "engine/LargeBuffer.h"
#include "engine/galois/Galois16.h"
#include "engine/par2/Layout.h"
#include "engine/par2/Packets.h"
#include "engine/par2/SetReader.h"
#include "engine/par2/SliceMath.h"
#include "engine/par2/Work.h"
#include "tests/common/HandMadePar2.h"
#include "tests/common/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace fendrel::par2 {
namespace {

using test::RandomBytes;
using test::TestFolder;

// ---- Layout ----

TEST(Par2Layout, SlicesOfCountsAPartialLastSliceAsOne) {
    // The expected count is the quotient rounded up, with no slice for an empty file: 5 bytes at 4
    // give 2, 4097 at 1024 give 5. The last two rows need 64-bit arithmetic, and the final one
    // shows that a single byte past 2^40 still costs one more slice.
    const struct {
        std::int64_t size;
        std::int64_t sliceSize;
        std::int64_t expected;
    } cases[] = {
        {0, 4, 0},
        {1, 4, 1},
        {4, 4, 1},
        {5, 4, 2},
        {8, 4, 2},
        {4096, 1024, 4},
        {4097, 1024, 5},
        {std::int64_t{1} << 40, 1 << 20, 1 << 20},
        {(std::int64_t{1} << 40) + 1, 1 << 20, (1 << 20) + 1},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(SlicesOf(row.size, row.sliceSize), row.expected) << row.size << " / " << row.sliceSize;
    }
}

// Rounds each file up on its own before adding, because a slice does not span two files. Sizes 10,
// 4 and 7 at a slice size of 12 therefore count as 3 slices, although their 21 bytes together
// would fit in 2.
std::int64_t SliceCount(const std::vector<std::int64_t>& sizes, std::int64_t sliceSize) {
    std::int64_t count = 0;
    for (const std::int64_t size : sizes) {
        count += SlicesOf(size, sliceSize);
    }
    return count;
}

// The slice size is the smallest multiple of 4 whose count of slices stays within the target, as
// par2cmdline picks it (checked against the next smaller size), and the known answers for the edges:
// nothing to cover, a target no larger than the files (a slice a file), exact multiples.
TEST(Par2Layout, ChooseSliceSizeIsTheSmallestWithinTheTarget) {
    // Two rows worked through: 1 GiB over 2000 slices is 536870.9 bytes, and the next multiple of
    // 4 is 536872. For 8004 bytes a size of 4 gives 2001 slices, one too many, so 8 is the answer
    // and the count drops to 1001.
    const struct {
        const char* what;
        std::vector<std::int64_t> sizes;
        std::int64_t target;
        std::int64_t expected; // 0: any size as close as the best
    } cases[] = {
        {"no files", {}, 2000, 4},
        {"one empty file", {0}, 2000, 4},
        {"empty files", {0, 0, 0}, 2000, 4},
        {"one byte", {1}, 2000, 4},
        {"fewer bytes than the target has slices", {100}, 2000, 4},
        {"a target of one slice a file", {10, 4, 7}, 3, 12},
        {"a target below the files", {8, 20}, 1, 20},
        {"an exact multiple", {1000000}, 2000, 500},
        {"exact multiples of 4096", {2000 * 4096}, 2000, 4096},
        {"pieces of a split with a short last piece", {99999, 99999, 99999, 17}, 2000, 0},
        {"pieces that do not divide evenly", {12345, 678, 91011, 4, 0}, 2000, 0},
        {"as many slices as bytes allow", {8000}, 2000, 4},
        {"one word more than the target allows", {8004}, 2000, 8},
        {"fewer words than the target", {4000}, 2000, 4},
        {"the smallest within, not the nearest", {100000, 100000, 50000}, 2000, 128}, // 124 gives 2018
        {"a slice a file when the target is the files", {40000, 40000, 13335}, 3, 40000},
        {"a slice a file when the target is fewer", {40000, 40000, 13335}, 2, 40000},
        {"1 GiB", {1073741824}, 2000, 536872},
    };
    for (const auto& row : cases) {
        const std::int64_t chosen = ChooseSliceSize(row.sizes, row.target);
        EXPECT_EQ(chosen % 4, 0) << row.what;
        EXPECT_GE(chosen, 4) << row.what;
        // Rows with 0 have no fixed answer and rest wholly on the two bounds checked below.
        if (row.expected != 0) {
            EXPECT_EQ(chosen, row.expected) << row.what;
        }
        const auto files = static_cast<std::int64_t>(row.sizes.size());
        // A file with any bytes takes at least one slice, so a target at or below the number of
        // files may be out of reach: sizes 8 and 20 with a target of 1 still give 2 slices. Those
        // rows are held to their expected size alone.
        if (row.target > files) {
            EXPECT_LE(SliceCount(row.sizes, chosen), row.target) << row.what << ": " << chosen;
            // Testing the single next smaller size is enough, since the count can only stay or
            // grow as slices shrink: if chosen - 4 is over the target, so is any smaller multiple
            // of 4. At 4 there is nothing smaller to try.
            if (chosen > 4) {
                EXPECT_GT(SliceCount(row.sizes, chosen - 4), row.target)
                    << row.what << ": " << chosen - 4 << " is smaller and stays within the target";
            }
        }
    }
}

TEST(Par2Layout, ChooseSliceSizeRefusesATargetPastWhatPar2Numbers) {
    // The limit itself must be accepted and the result must respect it, while twice the limit has
    // to throw rather than be quietly lowered to what the format can number.
    const std::vector<std::int64_t> sizes{std::int64_t{1} << 20};
    EXPECT_LE(SliceCount(sizes, ChooseSliceSize(sizes, kMostInputSlices)), kMostInputSlices);
    EXPECT_THROW(ChooseSliceSize(sizes, kMostInputSlices * 2), Error);
}

TEST(Par2Layout, RecoverySlicesForShareRoundsAndKeepsAtLeastOne) {
    // The share is rounded to the nearest whole slice and then raised to 1 if it came to nothing:
    // 50 % of 7 is 3.5 and gives 4, 10 % of 3 is 0.3 and gives 1, and even 0 % gives 1.
    const struct {
        std::int64_t inputSlices;
        double percent;
        std::int64_t expected;
    } cases[] = {
        {100, 10, 10}, {2000, 5, 100}, {3, 10, 1}, {7, 50, 4}, {1, 0.1, 1}, {32768, 100, 32768}, {2000, 0, 1},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(RecoverySlicesForShare(row.inputSlices, row.percent), row.expected)
            << row.inputSlices << " at " << row.percent << " %";
    }
}

// Every recovery slice lands in exactly one file, in exponent order, the files' shares doubling;
// the index file comes last and holds none.
TEST(Par2Layout, PlanFilesSharesEveryExponentOnceInDoublingFiles) {
    // The file counts follow from shares of 1, 2, 4 and so on, with the rest in the last volume.
    // For 100 slices, 1 + 2 + 4 + 8 + 16 + 32 = 63 leaves 37 for a seventh volume, and the index
    // file makes 8. For 65535 = 2^16 - 1 the sixteen volumes come out exactly full.
    const struct {
        std::uint32_t first;
        std::uint32_t count;
        std::size_t files; // with the index file
    } cases[] = {
        {0, 0, 1}, {0, 1, 2}, {0, 2, 3}, {0, 3, 3}, {0, 10, 5}, {5, 100, 8}, {0, 65535, 17},
    };
    for (const auto& row : cases) {
        const std::vector<PlannedFile> planned = PlanFiles("set", row.first, row.count);
        ASSERT_EQ(planned.size(), row.files) << row.count;
        // Runs along as the exponent the next volume has to start with. Comparing it at each
        // volume rules out gaps and overlaps, and comparing it with first + count after the loop
        // rules out a missing tail.
        std::uint32_t exponent = row.first;
        // Stops before the last entry, which is the index file. Writing the bound as index + 1 <
        // size avoids the unsigned wrap that size - 1 would risk on an empty plan.
        for (std::size_t index = 0; index + 1 < planned.size(); ++index) {
            EXPECT_EQ(planned[index].firstExponent, exponent) << row.count;
            EXPECT_GT(planned[index].count, 0u) << row.count;
            // The last volume is exempt from doubling because it takes whatever is left: 10 slices
            // are shared as 1, 2, 4, 3.
            if (index > 0 && index + 2 < planned.size()) {
                EXPECT_EQ(planned[index].count, 2 * planned[index - 1].count) << row.count;
            }
            exponent += planned[index].count;
        }
        EXPECT_EQ(exponent, row.first + row.count);
        EXPECT_EQ(planned.back().name, "set.par2");
        EXPECT_EQ(planned.back().count, 0u);
    }
    // A volume's name carries its first exponent and its count. The fourth volume starts at 1 + 2
    // + 4 = 7 and holds the remaining 3, hence vol07+3, with the exponent padded to two digits
    // here and the count not padded.
    const std::vector<PlannedFile> ten = PlanFiles("set", 0, 10);
    EXPECT_EQ(ten[0].name, "set.vol00+1.par2");
    EXPECT_EQ(ten[3].name, "set.vol07+3.par2");
}

// ---- Slice arithmetic ----

// What AddProducts must give, one 16-bit little-endian word at a time.
std::vector<std::string> ProductsOneWordAtATime(const std::vector<std::string>& sources,
                                                const std::vector<std::uint16_t>& factors, std::size_t outputs,
                                                std::size_t bytes) {
    // Starting from zero, output r becomes the sum over k of factor[r * sources + k] times source
    // k. It is kept deliberately plain so that it can serve as the reference for the threaded
    // code.
    std::vector<std::string> sums(outputs, std::string(bytes, '\0'));
    // The casts to unsigned char matter where char is signed: a low byte of 0x80 would otherwise
    // widen to a negative number and set all the bits of the high byte.
    const auto word = [](const std::string& bytes, std::size_t at) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                          static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    for (std::size_t r = 0; r < outputs; ++r) {
        for (std::size_t k = 0; k < sources.size(); ++k) {
            // Takes two bytes a step and reads at + 1, so the length must be even. Each length in
            // the table below is a multiple of 4.
            for (std::size_t at = 0; at < bytes; at += 2) {
                const std::uint16_t product =
                    galois::Multiply(factors[r * sources.size() + k], word(sources[k], at));
                // Addition in the field is XOR, so there is no carry between bits and the order in
                // which sources are added does not matter.
                const std::uint16_t sum = word(sums[r], at) ^ product;
                sums[r][at] = static_cast<char>(sum & 0xFF);
                sums[r][at + 1] = static_cast<char>(sum >> 8);
            }
        }
    }
    return sums;
}

// The workers' parts meet without a gap or an overlap whatever the length and the thread count.
TEST(Par2SliceMath, OverlappedSumsGiveTheSumsOfProductsOnAnyNumberOfThreads) {
    // Besides lengths that divide evenly, the rows hold ones that leave an uneven share for some
    // thread (4100 bytes on 3), more threads than a 4-byte buffer has words, a thread count of 0
    // and a length of 0. All must give the same bytes as the reference.
    const struct {
        std::size_t sources;
        std::size_t outputs;
        std::size_t bytes;
        unsigned threads;
    } cases[] = {
        {1, 1, 4, 1},    {1, 1, 4, 8},     {3, 2, 1024, 2}, {3, 2, 4100, 3},   {5, 3, 65540, 4},
        {2, 1, 2052, 3}, {7, 4, 12288, 0}, {2, 2, 0, 2},    {3, 2, 200004, 2},
    };
    for (const auto& row : cases) {
        std::vector<std::string> sources;
        for (std::size_t k = 0; k < row.sources; ++k) {
            // Sources are seeded from 1 and outputs from 100, so no two buffers in a row hold the
            // same bytes and a mix-up between them shows as a mismatch.
            sources.push_back(RandomBytes(row.bytes, static_cast<unsigned>(k + 1)));
        }
        std::vector<std::uint16_t> factors;
        // From index 2 on, the product is cut to 16 bits: 40503 * 2 = 81006 becomes 15470. As
        // 40503 is odd, the products do not repeat or reach 0 for indexes this small.
        for (std::size_t index = 0; index < row.sources * row.outputs; ++index) {
            // 0 and 1 among them: a factor that takes nothing and one that adds the source as it is.
            factors.push_back(static_cast<std::uint16_t>(index == 0 ? 0 : index == 1 ? 1 : 40503 * index));
        }
        std::vector<std::string> outputs;
        std::vector<std::byte*> outputPointers;
        for (std::size_t r = 0; r < row.outputs; ++r) {
            // The outputs begin with random bytes instead of zeros, so that code which overwrote
            // them, rather than adding to them, would fail.
            outputs.push_back(RandomBytes(row.bytes, static_cast<unsigned>(100 + r)));
        }
        std::vector<std::string> expected = ProductsOneWordAtATime(sources, factors, row.outputs, row.bytes);
        // The reference sums start at zero, so the outputs' initial bytes are XORed in here. This
        // has to happen before the sums run, because they change the outputs in place.
        for (std::size_t r = 0; r < row.outputs; ++r) {
            for (std::size_t at = 0; at < row.bytes; ++at) {
                expected[r][at] = static_cast<char>(expected[r][at] ^ outputs[r][at]);
            }
            // The pointers are taken only once outputs has stopped growing. A push_back that
            // reallocates would move the strings, and a short one keeps its bytes inside the
            // string object, so an earlier pointer could dangle.
            outputPointers.push_back(reinterpret_cast<std::byte*>(outputs[r].data()));
        }

        OverlappedSums sums(row.sources, row.bytes, row.threads, nullptr);
        // The factors go in the same order the reference reads them: all sources of output 0, then
        // all of output 1.
        SumBatch batch{{}, factors, outputPointers, row.bytes};
        for (std::size_t k = 0; k < row.sources; ++k) {
            // Each source is copied into the buffer that Filling(k) hands out, and the batch then
            // points at that buffer rather than at the test's own string. All of them must be
            // filled before Submit.
            std::copy_n(reinterpret_cast<const std::byte*>(sources[k].data()), row.bytes, sums.Filling(k));
            batch.sources.push_back(sums.Filling(k));
        }
        sums.Submit(std::move(batch));
        // The outputs may be compared only after Finish; until then the submitted batch may still
        // be under way.
        sums.Finish();

        for (std::size_t r = 0; r < row.outputs; ++r) {
            // Reports where the first difference lies, which shows whether it sits at a boundary
            // between threads. With no difference the offset equals the full length, and that also
            // holds for the row of 0 bytes.
            const auto [wrong, _] = std::mismatch(outputs[r].begin(), outputs[r].end(), expected[r].begin());
            EXPECT_EQ(wrong - outputs[r].begin(), static_cast<std::ptrdiff_t>(row.bytes))
                << "first wrong byte of output " << r << ", " << row.bytes << " bytes on " << row.threads
                << " threads";
        }
    }
}

// The recovery slices are sums added into buffers that must start at zero, and move between owners.
TEST(Par2SliceMath, ALargeBufferStartsAtZeroAndMovesWhole) {
    // One byte, a size that is not a multiple of 4096, and 5 MiB, so that small, uneven and large
    // requests are all covered.
    for (const std::size_t size : {std::size_t{1}, std::size_t{4096} + 3, std::size_t{5} << 20}) {
        LargeBuffer buffer(size);
        ASSERT_EQ(buffer.size(), size);
        EXPECT_TRUE(
            std::all_of(buffer.data(), buffer.data() + size, [](std::byte b) { return b == std::byte{0}; }));
        // The last byte is marked because it is the one that would be lost if a move carried over
        // a smaller size or the buffer were shorter than it says.
        buffer.data()[size - 1] = std::byte{7};
        LargeBuffer moved(std::move(buffer));
        EXPECT_TRUE(buffer.empty());
        ASSERT_EQ(moved.size(), size);
        EXPECT_EQ(moved.data()[size - 1], std::byte{7});
        // Assigns back into the buffer that was emptied by the move above: a moved-from buffer
        // must remain usable as a target, and the source must again end up empty.
        buffer = std::move(moved);
        EXPECT_EQ(buffer.data()[size - 1], std::byte{7});
        EXPECT_TRUE(moved.empty());
    }
}

TEST(Par2SliceMath, FactorIsTheConstantsPowerInTheField) {
    for (const std::uint16_t constant : {std::uint16_t{2}, std::uint16_t{3}, std::uint16_t{0x8000}}) {
        EXPECT_EQ(Factor(constant, 0), 1u);
        EXPECT_EQ(Factor(constant, 1), constant);
        // Multiplying powers adds their exponents, 3 + 4 = 7, which checks Factor against the
        // field's own multiplication.
        EXPECT_EQ(Factor(constant, 7), galois::Multiply(Factor(constant, 3), Factor(constant, 4)));
        // A nonzero element raised to the order of the multiplicative group is 1, so exponents
        // repeat with that period.
        EXPECT_EQ(Factor(constant, galois::GroupOrder), 1u);
    }
    // 2^16 folds back by the field's polynomial, x^16 + x^12 + x^3 + x + 1.
    EXPECT_EQ(Factor(2, 16), 0x100Bu);
}

// inverse x matrix is the identity, for the exponents picked; too few rows give nothing.
TEST(Par2SliceMath, ChooseDecodingGivesTheInverseOfThePickedRows) {
    // Forty constants make 39 the last valid slice number in the rows below.
    const std::vector<std::uint16_t> constants = galois::InputSliceConstants(40);
    // The singular row comes from the constants of slices 0 and 8 being 2^1 and 2^16. Raised to
    // 4369 they give 2^4369 and 2^69904, and 69904 - 65535 = 4369, so both are equal. Exponent 0
    // gives 1 for both as well, which makes the two rows multiples of each other. With nothing
    // lost, an empty decoding is still a success.
    const struct {
        std::vector<std::size_t> lost;        // input slice numbers
        std::vector<std::uint32_t> available; // recovery exponents
        bool decodable;
    } cases[] = {
        {{0}, {0}, true},
        {{3, 17}, {1, 2, 3}, true},
        {{0, 8, 39}, {0, 1, 2, 3, 4}, true},
        // Exponents 0 and 4369 give a singular matrix for slices 0 and 8: 4370 is taken instead.
        {{0, 8}, {0, 4369, 4370}, true},
        {{1, 2, 3}, {0, 1}, false},
        {{}, {0, 1}, true},
    };
    for (const auto& row : cases) {
        std::vector<std::uint16_t> lostConstants;
        for (const std::size_t slice : row.lost) {
            lostConstants.push_back(constants[slice]);
        }
        const std::optional<Decoding> decoding = ChooseDecoding(lostConstants, row.available);
        ASSERT_EQ(decoding.has_value(), row.decodable) << row.lost.size();
        if (!decoding) {
            continue;
        }
        const std::size_t n = lostConstants.size();
        // Exactly as many exponents are picked as slices are lost, even when more are available,
        // since the matrix must be square to have an inverse.
        ASSERT_EQ(decoding->exponents.size(), n);
        ASSERT_EQ(decoding->inverse.size(), n * n);
        // The decoding must name the recovery exponents themselves, not their positions in the
        // list.
        for (const std::uint32_t exponent : decoding->exponents) {
            EXPECT_NE(std::find(row.available.begin(), row.available.end(), exponent), row.available.end());
        }
        // Multiplies the inverse, stored row by row, with the matrix whose entry (i, l) is lost
        // constant l raised to picked exponent i. Row j of the inverse must cancel every lost
        // slice but the j-th; otherwise a rebuilt slice would carry parts of another.
        for (std::size_t j = 0; j < n; ++j) {
            for (std::size_t l = 0; l < n; ++l) {
                std::uint16_t sum = 0;
                for (std::size_t i = 0; i < n; ++i) {
                    sum ^= galois::Multiply(decoding->inverse[j * n + i],
                                            Factor(lostConstants[l], decoding->exponents[i]));
                }
                EXPECT_EQ(sum, j == l ? 1 : 0) << "row " << j << ", column " << l;
            }
        }
    }
}

// ---- Packets ----

Md5Digest DigestOf(const std::string& text) {
    return Md5::Of(text.data(), text.size());
}

// Builds a consistent description without a real file: the digests are those of short labels. The
// file ID is computed last because it depends on the first-bytes MD5, the length and the name, and
// a changed field would no longer agree with it.
FileDescription Description(const std::string& name, std::uint64_t length) {
    FileDescription description;
    description.wholeMd5 = DigestOf("whole " + name);
    description.firstBytesMd5 = DigestOf("first " + name);
    description.length = length;
    description.name = name;
    description.fileId = FileIdOf(description.firstBytesMd5, length, name);
    return description;
}

// A packet written is read back as it was: header, hash and body; names of any length mod 4.
TEST(Par2Packets, WhatIsWrittenIsReadBack) {
    const Md5Digest setId = DigestOf("set");
    for (const std::string name : {"", "a", "ab.001", "abc.0001", "film.avi.001", "\xC3\xA9t\xC3\xA9.bin.002"}) {
        const FileDescription description = Description(name, 123456789);
        const std::string packet = Packet(setId, PacketKind::FileDescription, FileDescriptionBody(description));
        EXPECT_EQ(packet.size() % 4, 0u) << name;
        const std::optional<PacketHeader> header = ParseHeader(packet);
        ASSERT_TRUE(header) << name;
        EXPECT_EQ(header->length, packet.size());
        EXPECT_EQ(header->setId, setId);
        EXPECT_EQ(header->kind, PacketKind::FileDescription);
        EXPECT_TRUE(PacketHashMatches(packet));
        // The body parser expects to start right after the header, so the fixed-size header is cut
        // off first.
        const auto read = ParseFileDescription(std::string_view(packet).substr(kHeaderSize));
        ASSERT_TRUE(read) << name;
        // The body is padded to whole 4-byte words, so a name such as "a" must come back without
        // the padding bytes.
        EXPECT_EQ(read->name, name);
        EXPECT_EQ(read->length, 123456789u);
        EXPECT_EQ(read->fileId, description.fileId);
        EXPECT_EQ(read->wholeMd5, description.wholeMd5);
        EXPECT_EQ(read->firstBytesMd5, description.firstBytesMd5);
    }

    // The two lists of IDs lie one after the other in the body and are told apart by the stored
    // number of recovery files, so both need entries here to show that the split falls in the
    // right place.
    MainBody main;
    main.sliceSize = 1 << 20;
    main.fileIds = {DigestOf("1"), DigestOf("2"), DigestOf("3")};
    main.otherFileIds = {DigestOf("4")};
    const auto mainRead = ParseMainBody(MainPacketBody(main));
    ASSERT_TRUE(mainRead);
    EXPECT_EQ(mainRead->sliceSize, main.sliceSize);
    EXPECT_EQ(mainRead->fileIds, main.fileIds);
    EXPECT_EQ(mainRead->otherFileIds, main.otherFileIds);

    SliceChecksums checksums;
    checksums.fileId = DigestOf("1");
    // The first CRC has its top bit set and the second has leading zero bytes, which would expose
    // sign extension or a wrong byte order.
    checksums.slices = {{DigestOf("a"), 0xDEADBEEF}, {DigestOf("b"), 7}};
    const auto checksumsRead = ParseSliceChecksums(SliceChecksumsBody(checksums));
    ASSERT_TRUE(checksumsRead);
    EXPECT_EQ(checksumsRead->fileId, checksums.fileId);
    ASSERT_EQ(checksumsRead->slices.size(), 2u);
    EXPECT_EQ(checksumsRead->slices[0].md5, checksums.slices[0].md5);
    EXPECT_EQ(checksumsRead->slices[0].crc, 0xDEADBEEFu);
    EXPECT_EQ(checksumsRead->slices[1].crc, 7u);
}

// Any changed byte the packet MD5 covers, or in the MD5 itself, and any cut, make the packet unsound.
TEST(Par2Packets, AChangedOrCutPacketDoesNotMatchItsMd5) {
    const std::string packet =
        Packet(DigestOf("set"), PacketKind::FileDescription, FileDescriptionBody(Description("a.bin.001", 5)));
    // Starts at 16 because the MD5 does not cover the 8 bytes of magic and 8 of length before it.
    // Bytes 16 to 31 are the stored MD5, and all that follows is hashed.
    for (std::size_t at = 16; at < packet.size(); ++at) {
        std::string changed = packet;
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        EXPECT_FALSE(PacketHashMatches(changed)) << "byte " << at;
    }
    // The cuts leave nothing, one byte less than the end of the stored MD5, a header without its
    // body, and a packet short of its last word. The short ones must give false without reading
    // past the end.
    for (const std::size_t kept : {std::size_t{0}, std::size_t{31}, kHeaderSize, packet.size() - 4}) {
        EXPECT_FALSE(PacketHashMatches(packet.substr(0, kept))) << kept << " bytes";
    }
}

// A header says what length it claims, even one far past any file: the reader measures it
// against the real bytes. What is no header at all gives nothing.
TEST(Par2Packets, AHeaderIsReadOnlyWithItsMagicAndASoundLength) {
    const std::string sound = Packet(DigestOf("set"), PacketKind::Creator, CreatorBody("test"));
    // Returns a copy of the sound packet with its length field, the 8 bytes at offset 8,
    // overwritten low byte first.
    const auto withLength = [&](std::uint64_t length) {
        std::string changed = sound;
        for (int index = 0; index < 8; ++index) {
            changed[8 + static_cast<std::size_t>(index)] = static_cast<char>((length >> (8 * index)) & 0xFF);
        }
        return changed;
    };
    std::string badMagic = sound;
    badMagic[3] = '3';
    // An empty length means that ParseHeader must give nothing. A claim has to be at least a
    // header's size and a multiple of 4, but it has no upper bound here: 2^62 is accepted.
    const struct {
        const char* what;
        std::string bytes;
        std::optional<std::uint64_t> length;
    } cases[] = {
        {"sound", sound, sound.size()},
        {"shorter than a header", sound.substr(0, kHeaderSize - 1), std::nullopt},
        {"another magic", badMagic, std::nullopt},
        {"a length below a header", withLength(kHeaderSize - 4), std::nullopt},
        {"a length of no whole words", withLength(kHeaderSize + 2), std::nullopt},
        {"a length of zero", withLength(0), std::nullopt},
        {"a length past any file", withLength(std::uint64_t{1} << 62), std::uint64_t{1} << 62},
    };
    for (const auto& row : cases) {
        const std::optional<PacketHeader> header = ParseHeader(row.bytes);
        // Stops the test on a disagreement, so that below a parsed header guarantees that the row
        // has a length to dereference.
        ASSERT_EQ(header.has_value(), row.length.has_value()) << row.what;
        if (header) {
            EXPECT_EQ(header->length, *row.length) << row.what;
            EXPECT_EQ(header->kind, PacketKind::Creator) << row.what;
        }
    }
}

TEST(Par2Packets, BodiesThatDoNotAddUpAreRefused) {
    MainBody main;
    main.sliceSize = 4;
    main.fileIds = {DigestOf("1"), DigestOf("2")};
    const std::string mainBody = MainPacketBody(main);
    std::string moreRecoveryFilesThanIds = mainBody;
    // The slice size fills bytes 0 to 7, so byte 8 is the low byte of the number of recovery
    // files. It now says 3 while only 2 IDs follow.
    moreRecoveryFilesThanIds[8] = 3;
    SliceChecksums checksums;
    checksums.slices = {{DigestOf("a"), 1}};
    const std::string checksumsBody = SliceChecksumsBody(checksums);
    const std::string descriptionBody = FileDescriptionBody(Description("x", 1));

    // The limits come from the fixed parts: a main body needs 8 + 4 = 12 bytes, a description 16 +
    // 16 + 16 + 8 = 56 before the name, and checksums a file ID of 16. Dropping one byte from a
    // whole body instead leaves its last entry incomplete, which must be refused rather than
    // ignored.
    EXPECT_FALSE(ParseMainBody(mainBody.substr(0, 11)));
    EXPECT_FALSE(ParseMainBody(mainBody.substr(0, mainBody.size() - 1)));
    EXPECT_FALSE(ParseMainBody(moreRecoveryFilesThanIds));
    EXPECT_FALSE(ParseFileDescription(descriptionBody.substr(0, 55)));
    EXPECT_FALSE(ParseSliceChecksums(checksumsBody.substr(0, 15)));
    EXPECT_FALSE(ParseSliceChecksums(checksumsBody.substr(0, checksumsBody.size() - 1)));
}

// ---- Reading a set's files ----

// Records the bytes the reading says it has gone through.
class CountingBar : public TProgressBar {
public:
    void SetPosition(int) override {}
    // Keeps the largest value told, so a later report with a smaller one cannot lower the total.
    void BytesCopied(std::int64_t done, std::int64_t) override { bytesRead = std::max(bytesRead, done); }
    std::int64_t bytesRead = 0;
};

// What a reading found, together with what it cost in bytes gone through.
struct ReadOutcome {
    RecoveryFilesRead read;
    std::int64_t bytesRead;
};

// Writes the bytes to the same path on each call, replacing the file before it, and reads that one
// file. The bar is declared before the progress that refers to it and is read only once the
// reading has returned.
ReadOutcome ReadOneFile(const TestFolder& folder, const std::string& bytes,
                        std::size_t memoryLimit = std::size_t{1} << 30) {
    const std::string path = folder.Path("set.par2");
    test::WriteFile(path, bytes);
    CountingBar bar;
    // A total no reading reaches, so that the bytes told are the bytes read.
    WorkProgress progress(bar, std::int64_t{1} << 62);
    RecoveryFilesRead read = ReadRecoveryFiles({path}, 2, ReadLimits{memoryLimit}, progress);
    return {std::move(read), bar.bytesRead};
}

// With slices of 64 bytes, the 200 bytes of the first file take 4 slices and the 70 of the second
// take 2, both with a partial last one.
const test::HandMadeSet kSet{64, {{"a.bin.001", std::string(200, 'a')}, {"a.bin.002", std::string(70, 'b')}}};

// Cut anywhere, a file gives exactly its packets that are whole: the set once its Main packet is,
// each file's description and checksums once they are.
TEST(Par2SetReader, ATruncatedFileGivesItsWholePacketsAndNoMore) {
    const TestFolder folder;
    const std::string packets = kSet.Packets();
    std::vector<std::size_t> ends; // where each packet ends, and what it is
    std::vector<PacketKind> kinds;
    // Walks from packet to packet by the length in each header. The assertion keeps the loop from
    // running on: a parsed header claims at least its own size, so the position moves forward each
    // time.
    for (std::size_t at = 0; at < packets.size();) {
        const auto header = ParseHeader(std::string_view(packets).substr(at));
        ASSERT_TRUE(header);
        at += header->length;
        ends.push_back(at);
        kinds.push_back(header->kind);
    }
    // The loop below relies on Main coming first: any cut that reaches past the first packet must
    // then give a set.
    ASSERT_EQ(kinds.front(), PacketKind::Main);
    // A step of 28 is less than half of a 64-byte header, so at least one cut falls inside every
    // packet, in headers as well as in bodies.
    for (std::size_t cut = 0; cut <= packets.size(); cut += 28) {
        const ReadOutcome outcome = ReadOneFile(folder, packets.substr(0, cut));
        std::size_t descriptions = 0;
        std::size_t checksums = 0;
        std::size_t slices = 0;
        for (std::size_t index = 0; index < ends.size(); ++index) {
            // A packet counts only if its end lies within the cut; each comparison adds 0 or 1 to
            // its own kind's count.
            if (ends[index] <= cut) {
                descriptions += kinds[index] == PacketKind::FileDescription;
                checksums += kinds[index] == PacketKind::SliceChecksums;
                slices += kinds[index] == PacketKind::RecoverySlice;
            }
        }
        if (cut < ends.front()) {
            EXPECT_TRUE(outcome.read.sets.empty()) << cut;
            continue;
        }
        ASSERT_EQ(outcome.read.sets.size(), 1u) << cut;
        const RecoverySetRead& set = outcome.read.sets.front();
        EXPECT_EQ(set.main.sliceSize, 64u);
        EXPECT_EQ(set.descriptions.size(), descriptions) << cut;
        EXPECT_EQ(set.checksums.size(), checksums) << cut;
        EXPECT_EQ(set.recoverySlices.size(), slices) << cut;
    }
}

// Garbage around a sound set, and headers that lie, leave the set found; the bytes gone through stay
// a small multiple of the file's, whatever lengths the headers claim.
TEST(Par2SetReader, GarbageAndLyingHeadersCostOnlyTheirBytes) {
    const TestFolder folder;
    const std::string set = kSet.Packets();
    const std::string magic(PacketMagic());
    std::string forgedHeaders;
    // Each forged header is 8 bytes of magic, 8 of length and 48 of filler, 64 in all, so 1 MiB
    // holds 16384 of them. Going down by 4 keeps each claim a multiple of 4, so the length is
    // acceptable to ParseHeader, and makes every claim different.
    for (std::uint64_t claimed = std::uint64_t{1} << 62; forgedHeaders.size() < (1 << 20); claimed -= 4) {
        forgedHeaders += magic;
        for (int index = 0; index < 8; ++index) {
            forgedHeaders += static_cast<char>((claimed >> (8 * index)) & 0xFF);
        }
        forgedHeaders += std::string(48, 'x');
    }
    std::string magicEverywhere;
    // The magics lie 8 + 13 = 21 bytes apart. That is odd, so they fall on every alignment to a
    // 4-byte word, and the length after each is random.
    while (magicEverywhere.size() < (1 << 20)) {
        magicEverywhere += magic + RandomBytes(13, static_cast<unsigned>(magicEverywhere.size()));
    }
    // The search from the back finds the last packet, so this relies on Packets() ending with the
    // recovery slice. Of the new length, 2^40, only byte 5 is nonzero, as 40 / 8 = 5. The packet
    // then claims more than the file holds and must be dropped, while the packets before it stay.
    std::string lyingSlice = set;
    // The recovery slice packet says it runs to the end of a huge file.
    const std::size_t sliceAt = lyingSlice.rfind(magic);
    for (int index = 0; index < 8; ++index) {
        lyingSlice[sliceAt + 8 + static_cast<std::size_t>(index)] =
            static_cast<char>(((std::uint64_t{1} << 40) >> (8 * index)) & 0xFF);
    }
    const struct {
        const char* what;
        std::string bytes;
        std::size_t recoverySlices;
    } cases[] = {
        {"random bytes before and after", RandomBytes(300000, 1) + set + RandomBytes(300000, 2), 1},
        {"headers claiming 2^62 bytes before", forgedHeaders + set, 1},
        {"a packet magic every few bytes before", magicEverywhere + set, 1},
        {"a recovery slice claiming 2^40 bytes", lyingSlice, 0},
        {"the set twice", set + set, 1},
    };
    // A set written twice must come out as one set with each packet counted once, hence the same
    // expected numbers as for a single copy.
    for (const auto& row : cases) {
        const ReadOutcome outcome = ReadOneFile(folder, row.bytes);
        ASSERT_EQ(outcome.read.sets.size(), 1u) << row.what;
        const RecoverySetRead& found = outcome.read.sets.front();
        EXPECT_EQ(found.descriptions.size(), 2u) << row.what;
        EXPECT_EQ(found.checksums.size(), 2u) << row.what;
        EXPECT_EQ(found.recoverySlices.size(), row.recoverySlices) << row.what;
        // Following each claim to the end of the file would go through about half a MiB for each
        // of the 16384 forged headers, some 8 GiB. The bound allows only four times the file's
        // size, a little over 4 MiB there.
        EXPECT_LE(outcome.bytesRead, 4 * static_cast<std::int64_t>(row.bytes.size())) << row.what;
    }
    // Without any sound packet the result is an empty list, not an error, and the same holds for a
    // file of no bytes.
    EXPECT_TRUE(ReadOneFile(folder, RandomBytes(100000, 3)).read.sets.empty());
    EXPECT_TRUE(ReadOneFile(folder, "").read.sets.empty());
}

// A file of thousands of tiny sound sets keeps only a few, and within a small memory setting.
TEST(Par2SetReader, AFileOfManySetsKeepsOnlyAFew) {
    const TestFolder folder;
    std::string tinySets;
    // Each Main packet has its own slice size, from 4 to 20000, so each body and thus each set ID,
    // the MD5 of that body, is different. Equal bodies would merge into one set and test nothing.
    for (std::uint32_t set = 0; set < 5000; ++set) {
        MainBody main;
        main.sliceSize = 4 + 4 * set;
        const std::string body = MainPacketBody(main);
        tinySets += Packet(Md5::Of(body.data(), body.size()), PacketKind::Main, body);
    }
    // The packets take 64 + 12 = 76 bytes each, 380000 in all, which is more than the 64 KiB limit
    // but far below 1 GiB. The cap of 16 must therefore hold even when memory is plentiful, and
    // the small limit must still leave at least one set.
    for (const std::size_t memory : {std::size_t{1} << 30, std::size_t{64} << 10}) {
        const ReadOutcome outcome = ReadOneFile(folder, tinySets, memory);
        EXPECT_GE(outcome.read.sets.size(), 1u) << memory;
        EXPECT_LE(outcome.read.sets.size(), 16u) << memory;
    }
}

} // namespace
} // namespace fendrel::par2

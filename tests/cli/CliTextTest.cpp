// The command line's texts: piece sizes read, byte counts written.
#include "cli/PieceSize.h"
#include "cli/ProgressLine.h"

#include <gtest/gtest.h>

namespace fendrel {
namespace {

// Feeds fixed inputs to the piece-size parser and the byte-count formatter and compares the
// results exactly, then draws a progress line into a temporary file and searches the text it left.
// The size table pins exact spelling: "100MB" is 100 times 1000000, while "100 MB", with its
// space, is a name with its own value, 100431872. Case counts too, so "10k" and "dvd" are refused.
TEST(PieceSizeText, ReadsBytesSuffixesAndStandardNames) {
    const struct {
        const char* text;
        // Empty when the text must be refused, as for zero or overflow: "8388608T" is 2^23 times
        // 2^40, or 2^63, one past the largest signed 64-bit value.
        std::optional<std::int64_t> bytes;
    } cases[] = {
        {"1", 1},
        {"1457664", 1457664},
        {"2147483647", 2147483647},
        {"10K", 10240},
        {"10KiB", 10240},
        {"10KB", 10000},
        {"100M", 104857600},
        {"100MiB", 104857600},
        {"100MB", 100000000},
        {"1G", 1073741824},
        {"2GB", 2000000000},
        {"1.44 MB", 1457664},
        {"1.44MB", 1457664},
        {"1.2MB", 1213952},
        {"64 KB", 64536},
        {"100 MB", 100431872},
        {"1 GB", 1073741824},
        {"0", std::nullopt},
        {"0K", std::nullopt},
        // Past 32 bits: the sizes of today's media.
        {"2147483648", 2147483648},
        {"4294967295", 4294967295},
        {"4294967296", 4294967296},
        {"2G", 2147483648},
        {"4G", 4294967296},
        {"4GiB", 4294967296},
        {"3GB", 3000000000},
        {"1T", 1099511627776},
        {"1TiB", 1099511627776},
        {"1TB", 1000000000000},
        {"1099511627776", 1099511627776},
        {"9223372036854775807", 9223372036854775807},
        {"FAT32 largest file", 4294967295},
        {"DVD", 4700372992},
        {"DVD DL", 8543666176},
        {"DVDDL", std::nullopt},
        {"BD", 25025314816},
        {"BD DL", 50050629632},
        {"dvd", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"8388608T", std::nullopt},
        {"", std::nullopt},
        {"-5", std::nullopt},
        {"1.5M", std::nullopt},
        {"10k", std::nullopt},
        {"10 K", std::nullopt},
        {"K", std::nullopt},
        {"10KBytes", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(cli::ParsePieceSize(row.text), row.bytes) << "'" << row.text << "'";
    }
}

TEST(ProgressLineText, WritesByteCountsInBinaryUnits) {
    EXPECT_EQ(cli::HumanBytes(0), "0 B");
    EXPECT_EQ(cli::HumanBytes(1023), "1023 B");
    EXPECT_EQ(cli::HumanBytes(1024), "1.0 KiB");
    // 1457664 / 1048576 is about 1.39, shown with one decimal.
    EXPECT_EQ(cli::HumanBytes(1457664), "1.4 MiB");
    EXPECT_EQ(cli::HumanBytes(1.5 * (1 << 30)), "1.5 GiB");
    // 3 PiB stays in TiB, the largest unit expected here; the shift needs 1LL because 50 places
    // overflow an int.
    EXPECT_EQ(cli::HumanBytes(3.0 * (1LL << 50)), "3072.0 TiB");
}

// A job that finds more work on its way tells a smaller share done: the line keeps the share it
// showed, and its last drawing (of the line's end) says no less.
TEST(ProgressLineText, TheShareShownNeverGoesBack) {
    std::FILE* terminal = std::tmpfile();
    ASSERT_NE(terminal, nullptr);
    {
        // The inner block destroys the line before the file is read, so anything written at its
        // end is included.
        cli::ProgressLine line(terminal, "a.bin");
        line.BytesCopied(90, 100);
        // 95 of 200 would be 47%, below the 90% already shown.
        line.BytesCopied(95, 200);
    }
    // A stream just written must be repositioned before it is read.
    std::rewind(terminal);
    std::string shown;
    // The int keeps EOF distinct from a 0xFF byte.
    for (int byte = std::fgetc(terminal); byte != EOF; byte = std::fgetc(terminal)) {
        shown += static_cast<char>(byte);
    }
    std::fclose(terminal);
    EXPECT_EQ(shown.find("47%"), std::string::npos) << shown;
    EXPECT_NE(shown.rfind("\ra.bin  90%"), std::string::npos) << shown;
}

} // namespace
} // namespace fendrel

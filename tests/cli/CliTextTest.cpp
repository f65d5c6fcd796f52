// The command line's texts: piece sizes read, byte counts written.
#include "cli/PieceSize.h"
#include "cli/ProgressLine.h"

#include <gtest/gtest.h>

namespace fendrel {
namespace {

TEST(PieceSizeText, ReadsBytesSuffixesAndStandardNames) {
    const struct {
        const char* text;
        std::optional<std::int32_t> bytes;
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
        {"2147483648", std::nullopt},
        {"2G", std::nullopt},
        {"3GB", std::nullopt},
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
    EXPECT_EQ(cli::HumanBytes(1457664), "1.4 MiB");
    EXPECT_EQ(cli::HumanBytes(1.5 * (1 << 30)), "1.5 GiB");
    EXPECT_EQ(cli::HumanBytes(3.0 * (1LL << 50)), "3072.0 TiB");
}

} // namespace
} // namespace fendrel

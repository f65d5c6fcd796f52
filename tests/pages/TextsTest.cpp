// The texts the pages turn into numbers, the error box's full stop, the standard sizes' rows.
#include "pages/Texts.h"
#include "engine/Error.h"
#include "pages/IntegerText.h"
#include "pages/SizesWindow.h"

#include <gtest/gtest.h>

#include <optional>

namespace fendrel::pages {
namespace {

// One row of the number table. An empty `value` means that reading the text must throw, so a
// refused text cannot be confused with one that reads as 0 or -1.
struct SizeTextCase {
    const char* text;
    std::optional<std::int64_t> value; // nothing: refused
};

TEST(SizeText, ReadsWholeNumbersAsTheSizeFieldTakesThem) {
    // Blanks before a number are skipped, but a blank after it or a tab before it refuses the
    // text. Decimal stops at the signed 64-bit limits: 9223372036854775807 is read and one more is
    // refused. Hexadecimal may fill all 64 bits and is then taken as signed, so sixteen F digits
    // give -1, while a 1 followed by sixteen zeros needs a 65th bit and is refused.
    const SizeTextCase cases[] = {{"1457664", 1457664},
                                  {"  1457664", 1457664},
                                  {"+5", 5},
                                  {"-1", -1},
                                  {"00012", 12},
                                  {"2147483647", 2147483647},
                                  {"-2147483648", -2147483647 - 1},
                                  {"$1000", 4096},
                                  {"x1f", 31},
                                  {"X1F", 31},
                                  {"0x10", 16},
                                  {"0X10", 16},
                                  {"-$10", -16},
                                  // Sizes past 32 bits: a FAT32 stick's largest file, 4 GiB, 1 TiB.
                                  {"2147483648", 2147483648},
                                  {"4294967295", 4294967295},
                                  {"4294967296", 4294967296},
                                  {"1099511627776", 1099511627776},
                                  {"-2147483649", -2147483649},
                                  {"9223372036854775807", 9223372036854775807},
                                  {"$FFFFFFFF", 4294967295},
                                  {"$80000000", 2147483648},
                                  {"$100000000", 4294967296},
                                  {"$FFFFFFFFFFFFFFFF", -1},
                                  {"-$10000000000", -1099511627776},
                                  {"", std::nullopt},
                                  {"   ", std::nullopt},
                                  {"1457664 ", std::nullopt},
                                  {"1,457,664", std::nullopt},
                                  {"9223372036854775808", std::nullopt},
                                  {"-9223372036854775809", std::nullopt},
                                  {"$10000000000000000", std::nullopt},
                                  {"4G", std::nullopt},
                                  {"4GiB", std::nullopt},
                                  {"DVD", std::nullopt},
                                  {"$", std::nullopt},
                                  {"0x", std::nullopt},
                                  {"\t5", std::nullopt},
                                  {"--5", std::nullopt},
                                  {"1.5", std::nullopt},
                                  {"100MB", std::nullopt}};
    for (const SizeTextCase& sizeCase : cases) {
        SCOPED_TRACE(sizeCase.text);
        if (sizeCase.value) {
            EXPECT_EQ(StrToInt64(sizeCase.text), *sizeCase.value);
            continue;
        }
        // ADD_FAILURE records the failure and goes on, so one text wrongly accepted does not hide
        // the rows after it. The message is compared without a full stop, because that is added
        // later by ErrorBoxText.
        try {
            StrToInt64(sizeCase.text);
            ADD_FAILURE() << "accepted \"" << sizeCase.text << "\"";
        } catch (const Error& error) {
            EXPECT_EQ(error.what(), "'" + std::string(sizeCase.text) + "' is not a valid integer value");
        }
    }
}

TEST(ErrorBox, AddsAFullStopUnlessTheTextEndsAtOrBelowOne) {
    // The last character decides. '!', ')' and '"' have codes below that of '.', so those texts
    // stay as they are, while a letter gets the stop. The row ending in "ö" guards the comparison:
    // the last UTF-8 byte is 0xB6, which is negative as a signed char and would wrongly count as
    // below '.'.
    const std::pair<std::string, std::string> cases[] = {
        {"File not found", "File not found."},
        {"Try again!", "Try again!"},
        {"(x)", "(x)"},
        {"Done.", "Done."},
        {"file \"a\"", "file \"a\""},
        {"", ""},
        {"a.b", "a.b."},
        {"Datei \"ä\" fehlt: ö", "Datei \"ä\" fehlt: ö."},
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(ErrorBoxText(text), shown) << text;
    }
}

TEST(StandardSizes, RowsReadAsTheListShowsThem) {
    const std::vector<SizeRow> rows = StandardSizeRows();
    // An assertion that ends the test, because the fixed indexes below, up to 14, would read past
    // the end of a shorter list.
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows.front().name, "1 KB");
    EXPECT_EQ(rows.front().value, "1024");
    EXPECT_EQ(rows[6].name, "64 KB");
    EXPECT_EQ(rows[6].value, "64536");
    EXPECT_EQ(rows[12].description, "3.5\"HDFloppy");
    EXPECT_EQ(rows[14].value, "1073741824");
}

TEST(StandardSizes, TodaysMediaFollowTheDisksInOrder) {
    const std::pair<const char*, const char*> media[] = {
        {"FAT32 largest file", "4294967295"},
        {"DVD", "4700372992"},
        {"DVD DL", "8543666176"},
        {"BD", "25025314816"},
        {"BD DL", "50050629632"},
    };
    const std::vector<SizeRow> rows = StandardSizeRows();
    // The media begin at row 15, after the fifteen older rows, so the loop pairs media[0] with
    // rows[15] and media[4] with rows[19], the last one.
    ASSERT_EQ(rows.size(), 15u + std::size(media));
    for (std::size_t index = 0; index < std::size(media); ++index) {
        EXPECT_EQ(rows[15 + index].name, media[index].first);
        // The value has to be bare digits: a unit or a thousands separator would make StrToInt64
        // throw on the next check.
        EXPECT_EQ(rows[15 + index].value, media[index].second);
        // What the list hands the size field is what the field reads back.
        EXPECT_EQ(std::to_string(StrToInt64(rows[15 + index].value)), media[index].second);
    }
}

} // namespace
} // namespace fendrel::pages

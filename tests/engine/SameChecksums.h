#pragma once
// One comparison of PAR2 checksums for the hashers' tests, each field on its own so that a failure
// says which.

#include "engine/par2/FileHasher.h"

#include <gtest/gtest.h>

namespace fendrel::par2 {

inline void ExpectSame(const FileHasher::Checksums& made, const FileHasher::Checksums& expected) {
    EXPECT_EQ(made.whole, expected.whole);
    EXPECT_EQ(made.firstBytes, expected.firstBytes);
    EXPECT_EQ(made.length, expected.length);
    ASSERT_EQ(made.slices.size(), expected.slices.size());
    for (std::size_t index = 0; index < made.slices.size(); ++index) {
        EXPECT_EQ(made.slices[index].md5, expected.slices[index].md5) << "slice " << index;
        EXPECT_EQ(made.slices[index].crc, expected.slices[index].crc) << "slice " << index;
    }
}

} // namespace fendrel::par2

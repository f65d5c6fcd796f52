// GF(2^16) of PAR2 2.0: the field operations against a slow polynomial reference, and every
// multiply-and-add kernel this processor runs against word-by-word products.
#include "engine/galois/Galois16.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace fendrel::galois {
namespace {

// Schoolbook multiplication of two polynomials over GF(2), then reduction modulo 0x1100B.
std::uint16_t ReferenceMultiply(std::uint16_t a, std::uint16_t b) {
    // Two factors of degree 15 at most give a product of degree 30 at most, so 32 bits hold it
    // before any reduction. Addition over GF(2) is XOR, so nothing carries from one bit to the
    // next.
    std::uint32_t product = 0;
    for (unsigned bit = 0; bit < 16; ++bit) {
        if (b & (1u << bit)) {
            product ^= std::uint32_t{a} << bit;
        }
    }
    // The highest bit goes first, because each XOR clears its own bit but may set lower ones,
    // which later rounds then meet. For 0x8000 * 2 the product is 0x10000; bit 16 is set, the
    // polynomial is shifted by 0, and 0x10000 ^ 0x1100B leaves 0x100B.
    for (unsigned bit = 31; bit >= 16; --bit) {
        if (product & (1u << bit)) {
            product ^= FieldPolynomial << (bit - 16);
        }
    }
    return static_cast<std::uint16_t>(product);
}

// The seed is fixed, so every instance gives the same sequence and a failure comes back on the
// next run. Adding or moving a draw changes all the values a test draws after it.
class RandomWords {
public:
    std::uint16_t Next() { return static_cast<std::uint16_t>(engine()); }
    std::vector<unsigned char> Bytes(std::size_t count) {
        std::vector<unsigned char> bytes(count);
        for (unsigned char& byte : bytes) {
            byte = static_cast<unsigned char>(engine());
        }
        return bytes;
    }

private:
    std::mt19937 engine{1100};
};

TEST(Galois, MultiplyIsThePolynomialProductModuloTheGenerator) {
    RandomWords random;
    // 0 and 1 absorb and keep the other factor, 2 * 0x8000 is a product that just needs reduction,
    // and 0x100B is what x^16 reduces to. The loops take every ordered pair, so both argument
    // orders are tried.
    const std::uint16_t edges[] = {0, 1, 2, 0x8000, 0xFFFF, 0x100B};
    for (std::uint16_t a : edges) {
        for (std::uint16_t b : edges) {
            ASSERT_EQ(Multiply(a, b), ReferenceMultiply(a, b)) << a << " * " << b;
        }
    }
    for (int i = 0; i < 200000; ++i) {
        const std::uint16_t a = random.Next(), b = random.Next();
        ASSERT_EQ(Multiply(a, b), ReferenceMultiply(a, b)) << a << " * " << b;
    }
    EXPECT_EQ(Multiply(0x8000, 2), 0x100B); // x^16 reduced: the generator without its top bit
}

TEST(Galois, FieldAxiomsHoldOnRandomValues) {
    RandomWords random;
    for (int i = 0; i < 100000; ++i) {
        const std::uint16_t a = random.Next(), b = random.Next(), c = random.Next();
        ASSERT_EQ(Multiply(a, b), Multiply(b, a));
        ASSERT_EQ(Multiply(Multiply(a, b), c), Multiply(a, Multiply(b, c)));
        // Addition in this field is XOR, so this is the distributive law. These axioms compare
        // Multiply with itself; that it is the right field is settled by the comparison with
        // ReferenceMultiply in the test above.
        ASSERT_EQ(Multiply(a, b ^ c), Multiply(a, b) ^ Multiply(a, c));
        ASSERT_EQ(Multiply(a, 1), a);
        // Divide throws for a zero divisor, so a random 0 must not reach it.
        if (b != 0) {
            ASSERT_EQ(Multiply(Divide(a, b), b), a);
        }
    }
}

TEST(Galois, EveryNonzeroElementHasItsInverse) {
    // The counter is wider than an element: a 16-bit one would wrap from 0xFFFF to 0 and the loop
    // would never end.
    for (std::uint32_t a = 1; a <= 0xFFFF; ++a) {
        const auto element = static_cast<std::uint16_t>(a);
        // The product is taken with the slow reference, so an error that Inverse and Multiply had
        // in common could not cancel itself out here.
        ASSERT_EQ(ReferenceMultiply(element, Inverse(element)), 1) << a;
    }
}

TEST(Galois, ZeroHasNoInverseNoLogarithmAndDividesNothing) {
    // The lambdas capture nothing, so they convert to plain function pointers. The pointer type
    // fixes the return type, which is why the row for Log casts its result.
    const struct {
        std::uint16_t (*operation)();
        const char* message;
    } undefined[] = {
        {[] { return Inverse(0); }, "Inverse of 0 in GF(2^16)"},
        {[] { return static_cast<std::uint16_t>(Log(0)); }, "Logarithm of 0 in GF(2^16)"},
        {[] { return Divide(5, 0); }, "Division by 0 in GF(2^16)"},
    };
    for (const auto& operation : undefined) {
        try {
            operation.operation();
            ADD_FAILURE() << "nothing thrown for: " << operation.message;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), operation.message);
        }
    }
    // Only a zero divisor is refused; zero as the dividend is an ordinary value.
    EXPECT_EQ(Divide(0, 5), 0);
}

TEST(Galois, TwoGeneratesTheGroupAndLogUndoesExp) {
    // One flag for each 16-bit value. If no power below GroupOrder is zero or repeats, then 65535
    // of them must cover every nonzero element, which is what makes 2 a generator.
    std::vector<bool> seen(0x10000);
    for (std::uint32_t n = 0; n < GroupOrder; ++n) {
        const std::uint16_t value = Exp(n);
        ASSERT_NE(value, 0);
        ASSERT_FALSE(seen[value]) << "2^" << n << " repeats an earlier power";
        seen[value] = true;
        ASSERT_EQ(Log(value), n);
        // In the last round n + 1 equals GroupOrder, so this also checks that the exponent wraps
        // round to 2^0.
        ASSERT_EQ(Exp(n + 1), ReferenceMultiply(value, 2));
    }
    EXPECT_EQ(Exp(GroupOrder), 1);
    // Exponents beyond the group order are taken modulo it. 0xFFFFFFFF is 65535 * 65537, so the
    // remainder is 0 and both sides are 2^0 = 1.
    EXPECT_EQ(Exp(0xFFFFFFFFu), Exp(0xFFFFFFFFu % GroupOrder));
}

TEST(Galois, PowerIsRepeatedMultiplication) {
    RandomWords random;
    for (int i = 0; i < 200; ++i) {
        const std::uint16_t base = random.Next();
        std::uint16_t expected = 1;
        // At the top of each round expected holds base to the power of exponent. It starts at 1,
        // so exponent 0 must give 1 for any base, 0 included.
        for (std::uint32_t exponent = 0; exponent < 70; ++exponent) {
            ASSERT_EQ(Power(base, exponent), expected) << base << "^" << exponent;
            expected = ReferenceMultiply(expected, base);
        }
        // Reducing the exponent modulo the group order holds for nonzero bases only. 0xFFFFFFFF
        // reduces to 0, and Power(0, 0) is 1, while zero to any positive power is 0.
        if (base != 0) {
            ASSERT_EQ(Power(base, GroupOrder), 1);
            ASSERT_EQ(Power(base, 0xFFFFFFFFu), Power(base, 0xFFFFFFFFu % GroupOrder));
        }
    }
    EXPECT_EQ(Power(0, 0), 1);
    EXPECT_EQ(Power(0, 7), 0);
}

TEST(Galois, InputSliceConstantsArePowersOfTwoWithExponentsPrimeTo65535) {
    // 2^1, 2^2, 2^4, 2^7, 2^8, 2^11, 2^13, 2^14, 2^16: 3, 5, 6, 9, 10, 12 and 15 are skipped.
    const std::vector<std::uint16_t> first = {2, 4, 16, 128, 256, 2048, 8192, 16384, 0x100B};
    EXPECT_EQ(InputSliceConstants(first.size()), first);

    const std::vector<std::uint16_t> all = InputSliceConstants(MaxInputSliceConstants);
    ASSERT_EQ(all.size(), MaxInputSliceConstants);
    // The set drops duplicates, so equal sizes mean that no constant occurs twice.
    EXPECT_EQ(std::set<std::uint16_t>(all.begin(), all.end()).size(), all.size());
    for (std::uint16_t constant : all) {
        const std::uint32_t n = Log(constant);
        // 65535 = 3 * 5 * 17 * 257, so an exponent is prime to it exactly when none of these four
        // divides it. Below 65535 there are 2 * 4 * 16 * 256 = 32768 such exponents.
        ASSERT_TRUE(n % 3 && n % 5 && n % 17 && n % 257) << n;
    }
    EXPECT_TRUE(InputSliceConstants(0).empty());
    EXPECT_THROW(InputSliceConstants(MaxInputSliceConstants + 1), std::invalid_argument);
}

// Puts the kernel in use back as it was, whatever a test chose.
class GaloisKernels : public ::testing::Test {
protected:
    // TearDown runs even when a failed ASSERT has left the test body early, so a kernel chosen in
    // one test does not carry over into the next.
    void TearDown() override { UseKernel(before); }

    // Set when the fixture is constructed, before the test body can call UseKernel.
    const Kernel before = CurrentKernel();
    RandomWords random;
};

// Source and target bytes at an offset of their own from an allocation's start, with guard bytes
// around the target that no kernel may touch.
struct Misaligned {
    // Storage must be the data's length plus two guards. The offset is taken out of the guard
    // behind the data, which keeps 64 - offset bytes: an offset of 63 leaves a single byte, and
    // one of 64 would leave none.
    static constexpr std::size_t guard = 64;
    std::vector<unsigned char> storage;
    std::size_t offset;

    unsigned char* Data() { return storage.data() + guard + offset; }
};

std::vector<unsigned char> ExpectedMultiplyAdd(const std::vector<std::uint16_t>& factors,
                                               const std::vector<const unsigned char*>& sources,
                                               const unsigned char* target, std::size_t bytes) {
    // Works on a copy and leaves the target alone, but it starts from the target's present bytes,
    // so it must be called before the kernel has written to them.
    std::vector<unsigned char> expected(target, target + bytes);
    for (std::size_t i = 0; i < factors.size(); ++i) {
        // bytes must be even, as each round reads and writes a pair. Words are little-endian
        // whatever the processor: the bytes 0x0B, 0x10 make the word 0x100B.
        for (std::size_t at = 0; at < bytes; at += 2) {
            const auto word = static_cast<std::uint16_t>(sources[i][at] | sources[i][at + 1] << 8);
            const std::uint16_t product = ReferenceMultiply(factors[i], word);
            expected[at] ^= static_cast<unsigned char>(product);
            expected[at + 1] ^= static_cast<unsigned char>(product >> 8);
        }
    }
    return expected;
}

TEST_F(GaloisKernels, EveryKernelAddsTheSameProductsAtAnyLengthAndAlignment) {
    // Lengths around the SIMD kernels' blocks (32, 64, 128 and 256 bytes), odd word counts, none.
    const std::size_t lengths[] = {0, 2, 6, 30, 62, 64, 66, 126, 128, 130, 254, 256, 258, 510, 1026, 4094, 12346};
    // None; one; an odd one after pairs; around a group of sources that pass a block together (8);
    // around a pass of the SIMD kernels (32 or 64 factors at once) and beyond it.
    const std::size_t sourceCounts[] = {0, 1, 2, 3, 7, 8, 9, 17, 64, 70};

    for (Kernel kernel : AvailableKernels()) {
        UseKernel(kernel);
        ASSERT_STREQ(KernelName(), KernelName(kernel));
        for (std::size_t bytes : lengths) {
            for (std::size_t sourceCount : sourceCounts) {
                SCOPED_TRACE(std::string(KernelName()) + ", " + std::to_string(bytes) + " bytes, " +
                             std::to_string(sourceCount) + " sources");
                std::vector<Misaligned> sources;
                std::vector<std::uint16_t> factors;
                for (std::size_t i = 0; i < sourceCount; ++i) {
                    // Neighbouring sources get different offsets, odd ones among them, so words
                    // also start at odd addresses. With 64 bytes, source 0 is at offset 1, source
                    // 5 at 6 and source 6 at 0.
                    sources.push_back({random.Bytes(bytes + 2 * Misaligned::guard), (i + bytes) % 7});
                    // Now and then the factors that kernels might treat apart.
                    factors.push_back(i % 5 == 3 ? 0 : i % 5 == 4 ? 1 : random.Next());
                }
                Misaligned target{random.Bytes(bytes + 2 * Misaligned::guard), (bytes / 2) % 5};
                // The whole allocation is kept, guards included, for the comparisons of the bytes
                // around the target after the call.
                const std::vector<unsigned char> before = target.storage;
                std::vector<const unsigned char*> sourceData;
                for (Misaligned& source : sources) {
                    sourceData.push_back(source.Data());
                }
                const std::vector<unsigned char> expected =
                    ExpectedMultiplyAdd(factors, sourceData, target.Data(), bytes);

                std::vector<const void*> sourcePointers(sourceData.begin(), sourceData.end());
                // With no sources both arrays are empty and their pointers may be null; the
                // expected bytes are then the target's own. With a length of 0 the guard checks
                // still show whether anything was written.
                MultiplyAddMany(factors.data(), sourcePointers.data(), sourceCount, target.Data(), bytes);

                ASSERT_EQ(std::vector<unsigned char>(target.Data(), target.Data() + bytes), expected);
                ASSERT_EQ(std::memcmp(target.storage.data(), before.data(), Misaligned::guard + target.offset), 0)
                    << "bytes before the target changed";
                const std::size_t end = Misaligned::guard + target.offset + bytes;
                ASSERT_EQ(
                    std::memcmp(target.storage.data() + end, before.data() + end, target.storage.size() - end), 0)
                    << "bytes after the target changed";
            }
        }
    }
}

TEST_F(GaloisKernels, EveryKernelAddsTheSameMatrixOfProductsToEachTarget) {
    struct Case {
        std::size_t sources, targets, bytes;
    };
    const Case cases[] = {
        {0, 5, 256},         // no sources: the targets stay as they were
        {3, 2, 1030},        // too few targets for a layout of the sources: one target at a time
        {1, 4, 2},           // one word, below any block
        {3, 4, 510},         // below a block of the widest kernel (512 bytes)
        {5, 4, 514},         // a block and a word
        {8, 7, 1030},        // blocks and a few words after them
        {64, 4, 2050},       // runs of a group of 64 (512 bytes each for the affine kernels), then words
        {65, 5, 4100},       // a second group of one source
        {130, 4, 512},       // three groups
        {1, 4, 131072 + 66}, // one source in runs of 32 KiB
        {9, 33, 700},        // many targets
        {64, 300, 258},      // more targets than one share of the forms (64 or 256 of them for 64 sources)
    };
    for (Kernel kernel : AvailableKernels()) {
        UseKernel(kernel);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(KernelName()) + ", " + std::to_string(c.sources) + " sources, " +
                         std::to_string(c.targets) + " targets, " + std::to_string(c.bytes) + " bytes");
            std::vector<Misaligned> sources, targets;
            std::vector<const void*> sourcePointers;
            std::vector<const unsigned char*> sourceData;
            for (std::size_t i = 0; i < c.sources; ++i) {
                // 3 and 64 have no common factor, so up to 64 sources all have different offsets
                // within 64 bytes. The step of 5 does the same for the targets below.
                sources.push_back({random.Bytes(c.bytes + 2 * Misaligned::guard), (i * 3 + c.bytes) % 64});
            }
            // Pointers are collected in a second loop, once the vector has stopped growing and its
            // elements no longer move.
            for (Misaligned& source : sources) {
                sourceData.push_back(source.Data());
                sourcePointers.push_back(source.Data());
            }
            std::vector<void*> targetPointers;
            for (std::size_t t = 0; t < c.targets; ++t) {
                targets.push_back({random.Bytes(c.bytes + 2 * Misaligned::guard), (t * 5 + 1) % 64});
            }
            for (Misaligned& target : targets) {
                targetPointers.push_back(target.Data());
            }
            std::vector<std::uint16_t> factors;
            // Factors lie target by target, one for each source. None of the source counts above
            // is a multiple of 7, so the 0s and 1s fall on different sources from one target to
            // the next. With 3 sources and 2 targets, index 3 is the second target's first factor,
            // a 0, and index 5 its last, a 1.
            for (std::size_t i = 0; i < c.sources * c.targets; ++i) {
                factors.push_back(i % 7 == 3 ? 0 : i % 7 == 5 ? 1 : random.Next());
            }
            std::vector<std::vector<unsigned char>> before, expected;
            for (std::size_t t = 0; t < c.targets; ++t) {
                before.push_back(targets[t].storage);
                // The row of target t starts at t * sources: with 3 sources, target 1 has factors
                // 3 to 5.
                const std::vector<std::uint16_t> row(factors.begin() + static_cast<std::ptrdiff_t>(t * c.sources),
                                                     factors.begin() +
                                                         static_cast<std::ptrdiff_t>((t + 1) * c.sources));
                expected.push_back(ExpectedMultiplyAdd(row, sourceData, targets[t].Data(), c.bytes));
            }

            MultiplyAddMatrix(factors.data(), sourcePointers.data(), c.sources, targetPointers.data(), c.targets,
                              c.bytes);

            for (std::size_t t = 0; t < c.targets; ++t) {
                Misaligned& target = targets[t];
                ASSERT_EQ(std::vector<unsigned char>(target.Data(), target.Data() + c.bytes), expected[t])
                    << "target " << t;
                const std::size_t start = Misaligned::guard + target.offset, end = start + c.bytes;
                ASSERT_EQ(std::memcmp(target.storage.data(), before[t].data(), start), 0)
                    << "bytes before target " << t << " changed";
                ASSERT_EQ(
                    std::memcmp(target.storage.data() + end, before[t].data() + end, target.storage.size() - end),
                    0)
                    << "bytes after target " << t << " changed";
            }
        }
    }
}

TEST_F(GaloisKernels, MultiplyAddIsOneSourceOfMultiplyAddMany) {
    const std::size_t bytes = 1000;
    // The extra bytes let source and target start 1 and 3 bytes into their allocations, and the
    // data ends exactly where each allocation does.
    const std::vector<unsigned char> source = random.Bytes(bytes + 1);
    const std::vector<unsigned char> start = random.Bytes(bytes + 3);
    for (Kernel kernel : AvailableKernels()) {
        UseKernel(kernel);
        for (std::uint16_t factor : {std::uint16_t{0}, std::uint16_t{1}, std::uint16_t{0x8000}, random.Next()}) {
            std::vector<unsigned char> target = start;
            MultiplyAdd(factor, source.data() + 1, target.data() + 3, bytes);
            // The expected bytes come from start, which the call does not touch, so here they can
            // be worked out after it.
            const std::vector<unsigned char> expected =
                ExpectedMultiplyAdd({factor}, {source.data() + 1}, start.data() + 3, bytes);
            ASSERT_EQ(std::vector<unsigned char>(target.begin() + 3, target.end()), expected)
                << KernelName() << ", factor " << factor;
        }
    }
}

TEST_F(GaloisKernels, AnOddNumberOfBytesIsRefusedUntouched) {
    // Source words and factor are nonzero, so every product is too, and a single word added before
    // the refusal would change the target.
    std::vector<unsigned char> source(9, 0xAB), target(9, 0x11);
    for (Kernel kernel : AvailableKernels()) {
        UseKernel(kernel);
        EXPECT_THROW(MultiplyAdd(3, source.data(), target.data(), 9), std::invalid_argument) << KernelName();
        EXPECT_EQ(target, std::vector<unsigned char>(9, 0x11)) << KernelName();
    }
}

TEST_F(GaloisKernels, ThePortableKernelIsAlwaysThereAndTheFastestIsChosenFirst) {
    const std::vector<Kernel> available = AvailableKernels();
    ASSERT_FALSE(available.empty());
    EXPECT_EQ(available.front(), Kernel::Portable);
    // When the variable is set it may name a slower kernel, so the first choice is compared with
    // the last of the list only without it.
    if (std::getenv("FENDREL_GALOIS_KERNEL") == nullptr) {
        EXPECT_EQ(before, available.back());
    }
    UseKernel(Kernel::Portable);
    EXPECT_EQ(CurrentKernel(), Kernel::Portable);
    EXPECT_STREQ(KernelName(), "portable");
}

// ctest runs this once more as GaloisStart.PortableNamedInTheEnvironment, with
// FENDREL_GALOIS_KERNEL=portable; a process started without the variable has nothing to check.
TEST(GaloisStart, TheEnvironmentNamesTheFirstKernel) {
    const char* wanted = std::getenv("FENDREL_GALOIS_KERNEL");
    if (wanted == nullptr) {
        GTEST_SKIP() << "FENDREL_GALOIS_KERNEL is not set";
    }
    // This reads the current kernel, so in a process that has run other tests it relies on the
    // fixture having put the first one back.
    EXPECT_STREQ(KernelName(), wanted);
}

} // namespace
} // namespace fendrel::galois

// MD5 in plain C++: one or two computations, the second's steps interleaved with the first's, so
// that the processor runs two chains of dependent instructions at about the cost of one.
#include "engine/par2/Md5Kernels.h"
#include "engine/par2/Md5Rounds.h"

#include <cstring>

namespace fendrel::par2::detail {
namespace {

template <std::size_t Lanes> struct Words { std::uint32_t lane[Lanes]; };

template <std::size_t Lanes> struct Scalar {
    using Vector = Words<Lanes>;

    [[gnu::always_inline]] static Vector Add(Vector x, Vector y) {
        for (std::size_t l = 0; l < Lanes; ++l) {
            x.lane[l] += y.lane[l];
        }
        return x;
    }
    [[gnu::always_inline]] static Vector Constant(std::uint32_t value) {
        Vector constant;
        for (std::size_t l = 0; l < Lanes; ++l) {
            constant.lane[l] = value;
        }
        return constant;
    }
    template <int Rotation> [[gnu::always_inline]] static Vector RotateLeft(Vector x) {
        for (std::size_t l = 0; l < Lanes; ++l) {
            x.lane[l] = std::rotl(x.lane[l], Rotation);
        }
        return x;
    }
    template <int Round> [[gnu::always_inline]] static Vector AddMixed(Vector sum, Vector b, Vector c, Vector d) {
        for (std::size_t l = 0; l < Lanes; ++l) {
            const std::uint32_t x = b.lane[l], y = c.lane[l], z = d.lane[l];
            if constexpr (Round == 0) {
                sum.lane[l] += z ^ (x & (y ^ z));
            } else if constexpr (Round == 1) {
                // (x & z) | (y & ~z): the two parts share no bit, so they may be added one by one,
                // the one without x first.
                sum.lane[l] += y & ~z;
                sum.lane[l] += x & z;
            } else if constexpr (Round == 2) {
                sum.lane[l] += x ^ (y ^ z);
            } else {
                sum.lane[l] += y ^ (x | ~z);
            }
        }
        return sum;
    }
    [[gnu::always_inline]] static void LoadMessage(Vector (&message)[16], const unsigned char* const* blocks,
                                                   std::size_t offset) {
        for (std::size_t l = 0; l < Lanes; ++l) {
            for (int word = 0; word < 16; ++word) {
                std::memcpy(&message[word].lane[l], blocks[l] + offset + 4 * word, 4);
            }
        }
    }
};

} // namespace

void Md5CompressPortable1(Md5State* const* states, const unsigned char* const* blocks, std::size_t count) {
    CompressLanes<Scalar<1>, 1>(states, blocks, count);
}

void Md5CompressPortable2(Md5State* const* states, const unsigned char* const* blocks, std::size_t count) {
    CompressLanes<Scalar<2>, 1>(states, blocks, count);
}

} // namespace fendrel::par2::detail

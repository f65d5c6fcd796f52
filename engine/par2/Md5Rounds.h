#pragma once

// MD5's compression function (RFC 1321) written once for every kernel: each supplies a vector of
// 32-bit lanes and its operations on them. Included only by the kernel files after their
// `#pragma GCC target`, so that each compiles it for its own instruction set; the unnamed namespace
// keeps those compilations apart.

#include "engine/par2/Md5Kernels.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace fendrel::par2::detail {
namespace {

static_assert(std::endian::native == std::endian::little, "MD5 reads its words little-endian, as stored");

// MD5's additive constants, the integer parts of 2^32 x |sin(i)|.
constexpr std::uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

constexpr int kRotations[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// The message word step `step` adds.
consteval int WordOf(int step) {
    const int i = step % 16;
    switch (step / 16) {
    case 0:
        return i;
    case 1:
        return (5 * i + 1) % 16;
    case 2:
        return (3 * i + 5) % 16;
    default:
        return 7 * i % 16;
    }
}

// One step; the four words take turns as a, b, c and d instead of moving. Only b comes from the
// step before: everything that does not need it is added first, so that the chain of dependent
// instructions is as short as MD5 allows. `Ops::AddMixed<round>(sum, b, c, d)` adds the round's
// function of b, c and d to sum.
template <int Step, class Ops, class Vector>
[[gnu::always_inline]] inline void Md5Step(Vector (&words)[4], const Vector (&message)[16]) {
    constexpr int a = (4 - Step % 4) % 4;
    constexpr int b = (a + 1) % 4;
    constexpr int c = (a + 2) % 4;
    constexpr int d = (a + 3) % 4;
    constexpr int word = WordOf(Step);
    constexpr int rotation = kRotations[Step / 16][Step % 4];
    Vector sum = Ops::Add(Ops::Add(message[word], Ops::Constant(kSines[Step])), words[a]);
    sum = Ops::template AddMixed<Step / 16>(sum, words[b], words[c], words[d]);
    words[a] = Ops::Add(words[b], Ops::template RotateLeft<rotation>(sum));
}

// One step in each group of lanes. The groups' steps are interleaved: each is a chain of dependent
// instructions, and a vector instruction's result comes late enough that one chain leaves the
// processor idle.
template <int Step, class Ops, std::size_t Groups, class Vector>
[[gnu::always_inline]] inline void Md5GroupsStep(Vector (&words)[Groups][4], const Vector (&message)[Groups][16]) {
    for (std::size_t group = 0; group < Groups; ++group) {
        Md5Step<Step, Ops>(words[group], message[group]);
    }
}

template <class Ops, std::size_t Groups, class Vector, int... Steps>
[[gnu::always_inline]] inline void Md5Steps(Vector (&words)[Groups][4], const Vector (&message)[Groups][16],
                                            std::integer_sequence<int, Steps...>) {
    (Md5GroupsStep<Steps, Ops>(words, message), ...);
}

// Compresses one block into each group's state, its 16 words in the group's `message`.
template <class Ops, std::size_t Groups, class Vector>
[[gnu::always_inline]] inline void Md5Compress(Vector (&state)[Groups][4], const Vector (&message)[Groups][16]) {
    Vector words[Groups][4];
    for (std::size_t group = 0; group < Groups; ++group) {
        for (int word = 0; word < 4; ++word) {
            words[group][word] = state[group][word];
        }
    }
    Md5Steps<Ops>(words, message, std::make_integer_sequence<int, 64>{});
    for (std::size_t group = 0; group < Groups; ++group) {
        for (int word = 0; word < 4; ++word) {
            state[group][word] = Ops::Add(state[group][word], words[group][word]);
        }
    }
}

// Each of the four state words of every lane, gathered into a vector of lanes.
template <class Vector, std::size_t Lanes>
[[gnu::always_inline]] inline void LoadStates(Vector (&state)[4], Md5State* const* states) {
    static_assert(sizeof(Vector) == Lanes * sizeof(std::uint32_t));
    for (int word = 0; word < 4; ++word) {
        std::uint32_t lanes[Lanes];
        for (std::size_t lane = 0; lane < Lanes; ++lane) {
            lanes[lane] = (*states[lane])[word];
        }
        __builtin_memcpy(&state[word], lanes, sizeof lanes);
    }
}

template <class Vector, std::size_t Lanes>
[[gnu::always_inline]] inline void StoreStates(const Vector (&state)[4], Md5State* const* states) {
    for (int word = 0; word < 4; ++word) {
        std::uint32_t lanes[Lanes];
        __builtin_memcpy(lanes, &state[word], sizeof lanes);
        for (std::size_t lane = 0; lane < Lanes; ++lane) {
            (*states[lane])[word] = lanes[lane];
        }
    }
}

// A kernel: `count` blocks of each lane, in `Groups` vectors of lanes. `Ops::LoadMessage(message,
// blocks, offset)` gives one vector's lanes' 16 words at `offset` from their blocks' start.
template <class Ops, std::size_t Groups>
[[gnu::always_inline]] inline void CompressLanes(Md5State* const* states, const unsigned char* const* blocks,
                                                 std::size_t count) {
    using Vector = typename Ops::Vector;
    constexpr std::size_t lanes = sizeof(Vector) / sizeof(std::uint32_t);
    Vector state[Groups][4];
    for (std::size_t group = 0; group < Groups; ++group) {
        LoadStates<Vector, lanes>(state[group], states + group * lanes);
    }
    for (std::size_t block = 0; block < count; ++block) {
        Vector message[Groups][16];
        for (std::size_t group = 0; group < Groups; ++group) {
            Ops::LoadMessage(message[group], blocks + group * lanes, block * kMd5Block);
        }
        Md5Compress<Ops, Groups>(state, message);
    }
    for (std::size_t group = 0; group < Groups; ++group) {
        StoreStates<Vector, lanes>(state[group], states + group * lanes);
    }
}

} // namespace
} // namespace fendrel::par2::detail

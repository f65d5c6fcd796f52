#include "engine/par2/SliceMath.h"

#include "engine/galois/Galois16.h"

#include <algorithm>
#include <thread>

namespace fendrel::par2 {
namespace {

namespace gf = fendrel::galois;

// Rows of the decoding matrix are runs of 16-bit words in the machine's order, little-endian on
// every processor this program is built for, so the slice kernels do the row operations.
using Row = std::vector<std::uint16_t>;

// target ^= scale * source.
void AddScaledRow(std::uint16_t scale, const Row& source, Row& target) {
    gf::MultiplyAdd(scale, source.data(), target.data(), source.size() * sizeof(std::uint16_t));
}

void ScaleRow(std::uint16_t scale, Row& row) {
    Row scaled(row.size(), 0);
    AddScaledRow(scale, row, scaled);
    row.swap(scaled);
}

} // namespace

unsigned ThreadsFor(unsigned wanted) {
    return wanted != 0 ? wanted : std::max(1u, std::thread::hardware_concurrency());
}

void AddProductsInRange(const std::vector<const std::byte*>& sources, const std::vector<std::uint16_t>& factors,
                        const std::vector<std::byte*>& outputs, std::size_t from, std::size_t to) {
    std::vector<const void*> shiftedSources;
    for (const std::byte* source : sources) {
        shiftedSources.push_back(source + from);
    }
    std::vector<void*> shiftedOutputs;
    for (std::byte* output : outputs) {
        shiftedOutputs.push_back(output + from);
    }
    gf::MultiplyAddMatrix(factors.data(), shiftedSources.data(), shiftedSources.size(), shiftedOutputs.data(),
                          shiftedOutputs.size(), to - from);
}

std::uint16_t Factor(std::uint16_t constant, std::uint32_t exponent) {
    return gf::Power(constant, exponent);
}

std::optional<Decoding> ChooseDecoding(const std::vector<std::uint16_t>& lostConstants,
                                       const std::vector<std::uint32_t>& available) {
    const std::size_t n = lostConstants.size();
    // Rows kept in reduced form (for the independence test) alongside the row as picked, and
    // an identity that follows the elimination, so that the inverse falls out at the end.
    std::vector<Row> picked;
    Decoding decoding;
    std::vector<Row> reduced;
    std::vector<std::size_t> pivotColumn;
    for (const std::uint32_t exponent : available) {
        if (picked.size() == n) {
            break;
        }
        Row row(n);
        for (std::size_t j = 0; j < n; ++j) {
            row[j] = Factor(lostConstants[j], exponent);
        }
        Row candidate = row;
        for (std::size_t index = 0; index < reduced.size(); ++index) {
            const std::uint16_t scale = candidate[pivotColumn[index]];
            if (scale != 0) {
                AddScaledRow(scale, reduced[index], candidate);
            }
        }
        const auto pivot =
            std::find_if(candidate.begin(), candidate.end(), [](std::uint16_t v) { return v != 0; });
        if (pivot == candidate.end()) {
            continue; // depends on the rows already picked
        }
        pivotColumn.push_back(static_cast<std::size_t>(pivot - candidate.begin()));
        ScaleRow(gf::Inverse(candidate[pivotColumn.back()]), candidate);
        reduced.push_back(std::move(candidate));
        picked.push_back(std::move(row));
        decoding.exponents.push_back(exponent);
    }
    if (picked.size() < n) {
        return std::nullopt;
    }
    // Gauss-Jordan on [picked | I]: the rows are independent, so every column finds a pivot.
    std::vector<Row> identity(n, Row(n, 0));
    for (std::size_t i = 0; i < n; ++i) {
        identity[i][i] = 1;
    }
    for (std::size_t column = 0; column < n; ++column) {
        std::size_t pivot = column;
        while (picked[pivot][column] == 0) {
            ++pivot;
        }
        std::swap(picked[pivot], picked[column]);
        std::swap(identity[pivot], identity[column]);
        const std::uint16_t inverse = gf::Inverse(picked[column][column]);
        ScaleRow(inverse, picked[column]);
        ScaleRow(inverse, identity[column]);
        for (std::size_t row = 0; row < n; ++row) {
            const std::uint16_t scale = picked[row][column];
            if (row == column || scale == 0) {
                continue;
            }
            AddScaledRow(scale, picked[column], picked[row]);
            AddScaledRow(scale, identity[column], identity[row]);
        }
    }
    // Row i of the matrix is recovery slice i; column j is lost slice j. The inverse maps
    // recovery slices (rows) to lost slices: lost j = sum_i inverse[j][i] * recovery i.
    decoding.inverse.resize(n * n);
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t i = 0; i < n; ++i) {
            decoding.inverse[j * n + i] = identity[j][i];
        }
    }
    return decoding;
}

} // namespace fendrel::par2

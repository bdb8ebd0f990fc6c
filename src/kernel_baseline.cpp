// The counting kernel for every processor: plain C++ for the baseline of
// the target, with no instruction set of its own.
#include <array>
#include <cstdint>
#include <limits>

#include "kernels.h"

namespace phrasemeter::detail {
namespace {

// Four interleaved tables, so that a run of one byte value does not make
// every increment wait for the one before it. They are 32-bit counters, 1 KiB
// apart: 64-bit tables 2 KiB apart share addresses modulo 4 KiB, two by two,
// and a store to one then stalls the load of the other; 16-bit counters cost
// more to increment than they save in clearing.
using Tables = std::array<std::array<std::uint32_t, 256>, 4>;

// The tables take a chunk at a time and are added to the totals after each,
// well before a counter could overflow.
constexpr std::size_t kChunk = std::size_t{1} << 20;
static_assert(kChunk <= std::numeric_limits<std::uint32_t>::max());

void CountChunk(const unsigned char* bytes, std::size_t n,
                Tables& tables) noexcept {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    ++tables[0][bytes[i]];
    ++tables[1][bytes[i + 1]];
    ++tables[2][bytes[i + 2]];
    ++tables[3][bytes[i + 3]];
  }
  for (; i < n; ++i) {
    ++tables[0][bytes[i]];
  }
}

void Count(const unsigned char* bytes, std::size_t n,
           std::array<std::uint64_t, 256>& counts) noexcept {
  std::size_t start = 0;
  do {
    Tables tables;
    ClearInPieces(tables.data(), sizeof tables);
    const std::size_t size = n - start < kChunk ? n - start : kChunk;
    CountChunk(bytes + start, size, tables);
    for (std::size_t value = 0; value < counts.size(); ++value) {
      const std::uint64_t sum = std::uint64_t{tables[0][value]} +
                                tables[1][value] + tables[2][value] +
                                tables[3][value];
      counts[value] = start == 0 ? sum : counts[value] + sum;
    }
    start += size;
  } while (start < n);
}

void CountIntoTables(const unsigned char* bytes, std::size_t n,
                     RecentTables& tables) noexcept {
  for (std::size_t i = 0; i < n; i += 4) {
    // Read before counting: the compiler cannot tell that the tables do not
    // hold the bytes, so it would reload them after each store.
    const unsigned char first = bytes[i];
    const unsigned char second = bytes[i + 1];
    const unsigned char third = bytes[i + 2];
    const unsigned char fourth = bytes[i + 3];
    ++tables[0][first];
    ++tables[1][second];
    ++tables[2][third];
    ++tables[3][fourth];
  }
}

// Without branches, as the counts of an input fall every which way, and with
// the sums in registers; the values past the table are marked only in the
// groups of 64 that have any.
CountSums SumCounts(const std::array<std::uint64_t, 256>& counts,
                    const std::int64_t* table) noexcept {
  std::int64_t tabulated = 0;
  std::uint32_t distinct = 0;
  std::array<std::uint64_t, 4> beyond_table{};
  for (std::size_t word = 0; word < beyond_table.size(); ++word) {
    const std::uint64_t* group = counts.data() + 64 * word;
    std::uint64_t past_table = 0;
    for (std::size_t bit = 0; bit < 64; ++bit) {
      const std::uint64_t count = group[bit];
      tabulated += table[count < kShortInput ? count : 0];
      distinct += count != 0 ? 1 : 0;
      past_table |= count / kShortInput;
    }
    if (past_table != 0) {
      std::uint64_t beyond = 0;
      for (std::size_t bit = 0; bit < 64; ++bit) {
        beyond |= std::uint64_t{group[bit] >= kShortInput ? 1U : 0U} << bit;
      }
      beyond_table[word] = beyond;
    }
  }
  return {tabulated, distinct, beyond_table};
}

std::int64_t SumShort(const unsigned char* bytes, std::size_t n,
                      const std::int64_t* steps,
                      FinishOfShort finish) noexcept {
  return finish(SumShortInTable(bytes, n, steps), bytes, n);
}

}  // namespace

const Kernel kBaselineKernel{"baseline", 0U,          Count,    CountIntoTables,
                             SumShort,   kShortInput, SumCounts};

}  // namespace phrasemeter::detail

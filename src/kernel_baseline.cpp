// The counting kernel for every processor: plain C++ for the baseline of
// the target, with no instruction set of its own.
#include <array>
#include <cstdint>
#include <limits>

#include "kernels.h"

namespace phrasemeter::detail {
namespace {

// Four interleaved tables, so that a run of one byte value does not make
// every increment wait for the one before it. Counters only need to hold a
// quarter of the input, so narrow ones serve inputs that are not huge and
// cost less to clear.
template <typename Counter>
void CountInterleaved(const unsigned char* bytes, std::size_t n,
                      std::array<std::uint64_t, 256>& totals) noexcept {
  std::array<std::array<Counter, 256>, 4> partial{};
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    ++partial[0][bytes[i]];
    ++partial[1][bytes[i + 1]];
    ++partial[2][bytes[i + 2]];
    ++partial[3][bytes[i + 3]];
  }
  for (; i < n; ++i) {
    ++partial[0][bytes[i]];
  }
  for (std::size_t value = 0; value < totals.size(); ++value) {
    totals[value] = std::uint64_t{partial[0][value]} + partial[1][value] +
                    partial[2][value] + partial[3][value];
  }
}

// The longest input whose four tables of 16-bit counters cannot overflow:
// each holds a quarter of it, and the first also the up to three bytes of
// the tail.
constexpr std::size_t kLongestFor16BitCounters =
    4 * (std::numeric_limits<std::uint16_t>::max() - 3) + 3;
static_assert(kLongestFor16BitCounters / 4 + 3 <=
              std::numeric_limits<std::uint16_t>::max());
// Beyond that, 64-bit counters hold any length.
static_assert(sizeof(std::size_t) <= sizeof(std::uint64_t));

void Count(const unsigned char* bytes, std::size_t n,
           std::array<std::uint64_t, 256>& counts) noexcept {
  if (n <= kLongestFor16BitCounters) {
    CountInterleaved<std::uint16_t>(bytes, n, counts);
  } else {
    CountInterleaved<std::uint64_t>(bytes, n, counts);
  }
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
// the sums in registers.
CountSums SumCounts(const std::array<std::uint64_t, 256>& counts,
                    const std::int64_t* table) noexcept {
  std::int64_t tabulated = 0;
  std::uint32_t distinct = 0;
  std::array<std::uint64_t, 4> beyond_table{};
  for (std::size_t word = 0; word < beyond_table.size(); ++word) {
    std::uint64_t beyond = 0;
    for (std::size_t bit = 0; bit < 64; ++bit) {
      const std::uint64_t count = counts[64 * word + bit];
      const bool in_table = count < kShortInput;
      tabulated += table[in_table ? count : 0];
      distinct += count != 0 ? 1 : 0;
      beyond |= std::uint64_t{in_table ? 0U : 1U} << bit;
    }
    beyond_table[word] = beyond;
  }
  return {tabulated, distinct, beyond_table};
}

std::int64_t SumShort(const unsigned char* bytes, std::size_t n,
                      const std::int64_t* steps,
                      FinishOfShort finish) noexcept {
  return finish(SumShortInTable(bytes, n, steps), bytes, n);
}

}  // namespace

const Kernel kBaselineKernel{"baseline", Count, CountIntoTables, SumShort,
                             SumCounts};

}  // namespace phrasemeter::detail

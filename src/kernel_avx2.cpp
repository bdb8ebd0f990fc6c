// The counting kernel for processors with AVX2, BMI1, BMI2 and POPCNT. The
// file is compiled for those through a target region, so it needs no flags
// of its own, and runs only once the dispatch has seen the processor has
// them. Integer code only.
//
// Long inputs: each 64 bytes are tested against their first byte, so that a
// run of one value is counted whole; other bytes go into tables of 32-bit
// counters in turn (four, and eight from 64 KiB on), padded so that no two
// tables share addresses modulo 4 KiB.
//
// Short inputs of 8 to 16 bytes are taken by the ranks of equal bytes: the
// input is compared with copies of itself shifted by 1 to 15 bytes, so each
// byte learns how many equal bytes come before it, with no table to clear.
//
// The finish's sum of c*log2(c) over the counts gathers four entries of the
// table at a time.
#include "kernels.h"

#if PHRASEMETER_X86_64_TARGETS

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

PHRASEMETER_BEGIN_TARGET("avx2,bmi,bmi2,popcnt")

namespace phrasemeter::detail {
namespace {

// A run of one value is looked for in steps of this many bytes.
constexpr std::size_t kBlock = 64;

// Whether the kBlock bytes at `bytes` all equal each byte of `value`.
inline bool AllEqual(const unsigned char* bytes, __m256i value) noexcept {
  const __m256i low =
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
  const __m256i high =
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32));
  const __m256i same = _mm256_and_si256(_mm256_cmpeq_epi8(low, value),
                                        _mm256_cmpeq_epi8(high, value));
  return _mm256_movemask_epi8(same) == -1;
}

// How many bytes from `run` on, in whole steps of kBlock and before `end`,
// hold the value that fills the first kBlock of them.
inline std::size_t LengthOfRun(const unsigned char* run,
                               const unsigned char* end) noexcept {
  const __m256i value = _mm256_set1_epi8(static_cast<char>(run[0]));
  const unsigned char* past = run + kBlock;
  while (end - past >= static_cast<std::ptrdiff_t>(kBlock) &&
         AllEqual(past, value)) {
    past += kBlock;
  }
  return static_cast<std::size_t>(past - run);
}

// Counts `n` bytes (a multiple of 8) into the tables in turn, each byte of
// a word into the next table, read from the word so that the stores to the
// tables make the compiler load no byte again.
template <typename TableSet>
inline void CountInTurn(const unsigned char* bytes, std::size_t n,
                        TableSet& tables) noexcept {
  for (std::size_t i = 0; i < n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    for (std::size_t byte = 0; byte < 8; ++byte) {
      ++tables[byte % tables.size()][(word >> (8 * byte)) & 0xFF];
    }
  }
}

// Counts the whole blocks of `n` bytes into the tables, a run of one value
// as one addition to the first table, which must have room for all `n`;
// returns how many bytes it counted.
template <typename TableSet>
std::size_t CountBlocks(const unsigned char* bytes, std::size_t n,
                        TableSet& tables) noexcept {
  std::size_t at = 0;
  while (at + kBlock <= n) {
    const unsigned char first = bytes[at];
    if (AllEqual(bytes + at, _mm256_set1_epi8(static_cast<char>(first)))) {
      const std::size_t length = LengthOfRun(bytes + at, bytes + n);
      tables[0][first] += static_cast<std::uint32_t>(length);
      at += length;
    } else {
      CountInTurn(bytes + at, kBlock, tables);
      at += kBlock;
    }
  }
  return at;
}

// Tables each padded by 64 bytes past its 256 counters: without the
// padding, tables 4 KiB apart alias, and a store to one stalls the load of
// the other.
constexpr std::size_t kPaddedTable = 256 + 64 / sizeof(std::uint32_t);
template <std::size_t kTables>
struct alignas(64) LongTables {
  std::array<std::array<std::uint32_t, kPaddedTable>, kTables> tables;
};

// The tables take a chunk at a time and are added to the totals after each,
// well before a counter could overflow.
constexpr std::size_t kChunk = std::size_t{1} << 20;
static_assert(kChunk % kBlock == 0 &&
              kChunk <= std::numeric_limits<std::uint32_t>::max());

template <std::size_t kTables>
void CountInChunks(const unsigned char* bytes, std::size_t n,
                   std::array<std::uint64_t, 256>& counts) noexcept {
  std::size_t start = 0;
  do {
    LongTables<kTables> chunk;
    ClearInPieces(&chunk, sizeof chunk);
    auto& tables = chunk.tables;
    const std::size_t size = n - start < kChunk ? n - start : kChunk;
    const unsigned char* piece = bytes + start;
    const std::size_t blocks = CountBlocks(piece, size, tables);
    for (std::size_t i = blocks; i < size; ++i) {
      ++tables[0][piece[i]];
    }
    for (std::size_t value = 0; value < counts.size(); ++value) {
      std::uint64_t sum = 0;
      for (const auto& table : tables) {
        sum += table[value];
      }
      counts[value] = start == 0 ? sum : counts[value] + sum;
    }
    start += size;
  } while (start < n);
}

// Eight tables count long inputs a little faster than four, but cost more
// to clear and add up than they save on shorter ones.
constexpr std::size_t kShortestForEightTables = std::size_t{64} << 10;

void Count(const unsigned char* bytes, std::size_t n,
           std::array<std::uint64_t, 256>& counts) noexcept {
  if (n < kShortestForEightTables) {
    CountInChunks<4>(bytes, n, counts);
  } else {
    CountInChunks<8>(bytes, n, counts);
  }
}

void CountIntoTables(const unsigned char* bytes, std::size_t n,
                     RecentTables& tables) noexcept {
  const std::size_t blocks = CountBlocks(bytes, n, tables);
  for (std::size_t i = blocks; i < n; i += 4) {
    for (std::size_t table = 0; table < 4; ++table) {
      ++tables[table][bytes[i + table]];
    }
  }
}

// kShortInput counts index the table: a count is in it where no bit of
// weight 256 or more is set.
static_assert(kShortInput == 256);

// Four counts at a time: their entries gathered (a count past the table as
// 0, whose entry is 0), the counts of 0 and those past the table marked.
CountSums SumCounts(const std::array<std::uint64_t, 256>& counts,
                    const std::int64_t* table) noexcept {
  const auto* entries = reinterpret_cast<const long long*>(table);
  __m256i sum = _mm256_setzero_si256();
  __m256i unused = _mm256_setzero_si256();
  std::array<std::uint64_t, 4> beyond_table{};
  for (std::size_t word = 0; word < beyond_table.size(); ++word) {
    std::uint64_t beyond = 0;
    for (std::size_t bit = 0; bit < 64; bit += 4) {
      const __m256i group = _mm256_loadu_si256(
          reinterpret_cast<const __m256i*>(counts.data() + 64 * word + bit));
      const __m256i in_table = _mm256_cmpeq_epi64(_mm256_srli_epi64(group, 8),
                                                  _mm256_setzero_si256());
      sum = _mm256_add_epi64(
          sum, _mm256_i64gather_epi64(entries,
                                      _mm256_and_si256(group, in_table), 8));
      unused = _mm256_sub_epi64(
          unused, _mm256_cmpeq_epi64(group, _mm256_setzero_si256()));
      const auto past = static_cast<unsigned>(
          _mm256_movemask_pd(_mm256_castsi256_pd(in_table)) ^ 0xF);
      beyond |= std::uint64_t{past} << bit;
    }
    beyond_table[word] = beyond;
  }
  const __m128i halves = _mm_add_epi64(_mm256_castsi256_si128(sum),
                                       _mm256_extracti128_si256(sum, 1));
  const __m128i zeros = _mm_add_epi64(_mm256_castsi256_si128(unused),
                                      _mm256_extracti128_si256(unused, 1));
  const auto unused_count = static_cast<std::uint32_t>(
      _mm_cvtsi128_si64(zeros) + _mm_extract_epi64(zeros, 1));
  return {_mm_cvtsi128_si64(halves) + _mm_extract_epi64(halves, 1),
          256 - unused_count, beyond_table};
}

// Short inputs by rank: a byte's rank is the number of equal bytes before
// it, so a value met c times has ranks 0 to c - 1, whose steps add up to
// its c*log2(c). Lanes past the input get rank 0, whose step adds 0.
// Below 8 bytes the first and last eight would overlap before the input;
// past 16, the 31 comparisons of two registers and twice the steps to look
// up cost more than the baseline's table.
constexpr std::size_t kFewestByRanks = 8;
constexpr std::size_t kMostByRanks = 16;

// The sum of steps[rank] over the eight ranks of each word, taken from the
// words' bytes in scalar registers: the compilers' own vector form of this
// loop moved each rank through the vector unit and back.
template <std::size_t kWords>
inline std::int64_t SumOfSteps(const std::array<std::uint64_t, kWords>& ranks,
                               const std::int64_t* steps) noexcept {
  std::int64_t even = 0;
  std::int64_t odd = 0;
  for (const std::uint64_t word : ranks) {
    for (unsigned byte = 0; byte < 8; byte += 2) {
      even += steps[(word >> (8 * byte)) & 0xFF];
      odd += steps[(word >> (8 * byte + 8)) & 0xFF];
    }
  }
  return even + odd;
}

// What lane i compared with a copy shifted in zeros took for equal bytes
// where its own byte is zero: one for each shift past i, up to `most`.
template <std::size_t kLanes>
constexpr std::array<unsigned char, kLanes> FalseMatchesOfZero() {
  std::array<unsigned char, kLanes> matches{};
  for (std::size_t lane = 0; lane < kLanes; ++lane) {
    matches[lane] = static_cast<unsigned char>(kLanes - 1 - lane);
  }
  return matches;
}

template <std::size_t kLanes>
constexpr std::array<unsigned char, kLanes> LaneNumbers() {
  std::array<unsigned char, kLanes> numbers{};
  for (std::size_t lane = 0; lane < kLanes; ++lane) {
    numbers[lane] = static_cast<unsigned char>(lane);
  }
  return numbers;
}

alignas(16) constexpr auto kFalseMatches = FalseMatchesOfZero<16>();
alignas(16) constexpr auto kLaneNumbers = LaneNumbers<16>();

// Bytes 0 to n - 1 in lanes 0 to n - 1, for 8 <= n <= 16: the first eight
// and the last eight, shifted down over those the first already has. Lanes
// past the input hold whatever the shift left there.
inline __m128i LoadUpTo16(const unsigned char* bytes, std::size_t n) noexcept {
  std::uint64_t first;
  std::uint64_t last;
  std::memcpy(&first, bytes, sizeof first);
  std::memcpy(&last, bytes + n - 8, sizeof last);
  // At n == 8 the shift would be 64: lanes 8 to 15, past the input, then
  // hold the first eight again.
  last >>= (8 * (16 - n)) & 63;
  return _mm_set_epi64x(static_cast<long long>(last),
                        static_cast<long long>(first));
}

// Adds to `ranks` 1 in each lane whose byte equals the one `shift` lanes
// before it; lanes below `shift` compare with zero.
template <int... kShifts>
inline __m128i RanksIn16(
    __m128i bytes, std::integer_sequence<int, kShifts...> /*shifts*/) noexcept {
  __m128i ranks = _mm_setzero_si128();
  ((ranks = _mm_sub_epi8(
        ranks, _mm_cmpeq_epi8(bytes, _mm_slli_si128(bytes, kShifts + 1)))),
   ...);
  return ranks;
}

std::int64_t SumByRanks(const unsigned char* bytes, std::size_t n,
                        const std::int64_t* steps) noexcept {
  const __m128i input = LoadUpTo16(bytes, n);
  const __m128i zero_bytes = _mm_cmpeq_epi8(input, _mm_setzero_si128());
  __m128i ranks = _mm_sub_epi8(
      RanksIn16(input, std::make_integer_sequence<int, 15>{}),
      _mm_and_si128(zero_bytes, _mm_load_si128(reinterpret_cast<const __m128i*>(
                                    kFalseMatches.data()))));
  const __m128i in_input = _mm_cmpgt_epi8(
      _mm_set1_epi8(static_cast<char>(n)),
      _mm_load_si128(reinterpret_cast<const __m128i*>(kLaneNumbers.data())));
  ranks = _mm_and_si128(ranks, in_input);
  const std::array<std::uint64_t, 2> words = {
      static_cast<std::uint64_t>(_mm_cvtsi128_si64(ranks)),
      static_cast<std::uint64_t>(_mm_extract_epi64(ranks, 1))};
  return SumOfSteps(words, steps);
}

std::int64_t SumShort(const unsigned char* bytes, std::size_t n,
                      const std::int64_t* steps,
                      FinishOfShort finish) noexcept {
  if (n < kFewestByRanks || n > kMostByRanks) {
    return finish(SumShortInTable(bytes, n, steps), bytes, n);
  }
  return finish(SumByRanks(bytes, n, steps), bytes, n);
}

}  // namespace

extern const Kernel kAvx2Kernel{"avx2",          kAvx2,    Count,
                                CountIntoTables, SumShort, kMostByRanks + 1,
                                SumCounts};

}  // namespace phrasemeter::detail

PHRASEMETER_END_TARGET()

#endif  // PHRASEMETER_X86_64_TARGETS

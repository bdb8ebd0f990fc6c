// The kernel of this run (PHRASEMETER_KERNEL) against a plain count, at the
// edges of every kernel's blocks and buffers: each multiple of 64 bytes up to
// 5 KiB and the tails after them, chunks of 1 MiB, a bin holding every byte
// of a block, counters widened every so often, runs of one value, unaligned
// starts; and the short passes at every length.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "generated_inputs.h"
#include "kernels.h"
#include "literal_reference.h"

namespace {

using phrasemeter::detail::ChosenKernel;
using Counts = std::array<std::uint64_t, 256>;

// The kernels read 64 bytes at a time, in blocks of up to 25 such vectors,
// and count long inputs a chunk of 1 MiB at a time.
constexpr std::size_t kVector = 64;
constexpr std::size_t kBlock = 25 * kVector;
constexpr std::size_t kChunk = std::size_t{1} << 20;

Counts PlainCounts(const unsigned char* bytes, std::size_t n) {
  Counts counts{};
  for (std::size_t i = 0; i < n; ++i) {
    ++counts[bytes[i]];
  }
  return counts;
}

const unsigned char* Bytes(const std::string& s, std::size_t offset = 0) {
  return reinterpret_cast<const unsigned char*>(s.data()) + offset;
}

// `n` bytes drawn from `alphabet`.
std::string Drawn(phrasemeter_testing::SeededBytes& rng,
                  const std::string& alphabet, std::size_t n) {
  return phrasemeter_testing::Draw(rng, alphabet, n);
}

std::string Range(int first, int count) {
  std::string values;
  for (int value = first; value < first + count; ++value) {
    values.push_back(static_cast<char>(value));
  }
  return values;
}

void ExpectCounted(const unsigned char* bytes, std::size_t n) {
  // A count sets every total, whatever the array held.
  Counts counted;
  counted.fill(0xDEAD);
  ChosenKernel().count(bytes, n, counted);
  ASSERT_EQ(counted, PlainCounts(bytes, n)) << n << " bytes";
}

TEST(Kernel, CountsAcrossVectorsBlocksAndBins) {
  phrasemeter_testing::SeededBytes rng(0x5eed'0021);
  struct Alphabet {
    const char* label;
    std::string values;
  };
  const Alphabet alphabets[] = {
      {"every value", Range(0, 256)},
      {"one bin, all of a block in it", Range(0x40, 64)},
      {"the last bin", Range(0xC0, 64)},
      {"two values of two bins", "\x01\xFF"},
  };
  std::vector<std::size_t> lengths = {0, 1, kVector - 1};
  for (std::size_t vectors = 1; vectors <= 80; ++vectors) {
    for (const std::size_t n :
         {vectors * kVector - 1, vectors * kVector, vectors * kVector + 1}) {
      lengths.push_back(n);
    }
  }
  lengths.push_back(kBlock + kVector - 1);
  lengths.push_back(3 * kBlock + 128);
  const std::size_t chunk_edges[] = {kChunk - 1, kChunk, kChunk + 1,
                                     2 * kChunk + kVector - 1};
  for (const auto& alphabet : alphabets) {
    const std::string input =
        Drawn(rng, alphabet.values, 2 * kChunk + 2 * kVector);
    for (const std::size_t n : lengths) {
      for (const std::size_t offset : {0, 1, 31, 63}) {
        SCOPED_TRACE(std::string(alphabet.label) + ", from offset " +
                     std::to_string(offset));
        ExpectCounted(Bytes(input, offset), n);
      }
    }
    for (const std::size_t n : chunk_edges) {
      SCOPED_TRACE(std::string(alphabet.label) + ", across chunks");
      ExpectCounted(Bytes(input, 1), n);
    }
  }
}

// A run of one value fills whole vectors, begins and ends anywhere, and may
// last to the end or end one byte into the next vector.
TEST(Kernel, CountsRunsOfOneValueWhereverTheyEnd) {
  phrasemeter_testing::SeededBytes rng(0x5eed'0022);
  const std::string others = Range(0, 256);
  for (const std::size_t before : {0, 1, 63, 64, 100}) {
    for (const std::size_t run :
         {kVector - 1, kVector, kVector + 1, 2 * kVector + 1, kBlock + 1,
          40 * kVector, 40 * kVector + 1}) {
      for (const std::size_t after : {0, 1, 300}) {
        const std::string input = Drawn(rng, others, before) +
                                  std::string(run, 'r') +
                                  Drawn(rng, others, after) + "x";
        SCOPED_TRACE(std::to_string(before) + " bytes, a run of " +
                     std::to_string(run) + ", " + std::to_string(after) +
                     " bytes");
        ExpectCounted(Bytes(input), input.size());
      }
    }
  }
  // A run across the edge of a chunk, to the end of the next.
  const std::string across =
      Drawn(rng, others, kChunk - 100) + std::string(kChunk + 100, 'r');
  ExpectCounted(Bytes(across), across.size());
  // A run to the very end, and runs of two values one after the other.
  const std::string runs = std::string(10 * kVector, 'a') +
                           std::string(3 * kVector, 'b') +
                           std::string(kVector + 7, 'a');
  ExpectCounted(Bytes(runs), runs.size());
}

// Two blocks of two values alternating: each value fills its lanes of the
// carry-save counters to a multiple of 8, so all a bin holds at the end is
// in its 16-bit counters, of the values' lower half of the bin or upper half.
TEST(Kernel, CountsABinHeldOnlyInItsWideCounters) {
  for (const char* pair : {"\x10\x11", "\x30\x31"}) {
    std::string input;
    while (input.size() < 2 * kBlock) {
      input += pair;
    }
    ExpectCounted(Bytes(input), input.size());
  }
}

// Over 2^19 of one value in one bin, not in runs: its count passes what
// 16-bit counters of eights hold.
TEST(Kernel, CountsPastWhatNarrowCountersHold) {
  std::string alternating;
  for (std::size_t i = 0; i < 1200000; ++i) {
    alternating.push_back(i % 2 == 0 ? 'a' : 'b');
  }
  ExpectCounted(Bytes(alternating), alternating.size());
  phrasemeter_testing::SeededBytes rng(0x5eed'0023);
  const std::string skewed = Drawn(rng, "aaaaaaaaaaaaaaab", 1200000);
  ExpectCounted(Bytes(skewed), skewed.size());
}

// A meter's tables get the counts added to what they hold.
TEST(Kernel, AddsToTheTables) {
  phrasemeter_testing::SeededBytes rng(0x5eed'0024);
  const std::string input = Drawn(rng, Range(0, 256), 3 * kBlock) +
                            std::string(5 * kVector, 'z') +
                            Drawn(rng, "abc", kBlock);
  for (const std::size_t n :
       {std::size_t{0}, std::size_t{4}, std::size_t{60}, std::size_t{64},
        std::size_t{68}, kBlock, input.size() / 4 * 4}) {
    for (const std::size_t offset : {0, 3}) {
      phrasemeter::detail::RecentTables tables{};
      for (std::size_t value = 0; value < 256; ++value) {
        tables[value % 4][value] = static_cast<std::uint32_t>(value * 1000);
      }
      ChosenKernel().count_into_tables(Bytes(input, offset), n, tables);
      const Counts expected = PlainCounts(Bytes(input, offset), n);
      for (std::size_t value = 0; value < 256; ++value) {
        const std::uint64_t held = std::uint64_t{tables[0][value]} +
                                   tables[1][value] + tables[2][value] +
                                   tables[3][value];
        ASSERT_EQ(held, value * 1000 + expected[value])
            << "value " << value << " of " << n << " bytes";
      }
    }
  }
}

// Entries that differ for every count, 0 for count 0. As steps, a byte given
// a wrong rank shows in S, and the first occurrence of a value adds 0, as in
// c*log2(c); as a table of c*log2(c), so does a count looked up wrong.
std::array<std::int64_t, 256> DistinctEntries() {
  std::array<std::int64_t, 256> entries{};
  for (std::size_t c = 1; c < entries.size(); ++c) {
    entries[c] = static_cast<std::int64_t>((c + 1) * (c + 1) * 1000003 + c);
  }
  return entries;
}

void ExpectSummed(const unsigned char* bytes, std::size_t n,
                  const std::array<std::int64_t, 256>& steps) {
  const Counts counts = PlainCounts(bytes, n);
  std::int64_t s = 0;
  for (const std::uint64_t count : counts) {
    for (std::uint64_t c = 0; c < count; ++c) {
      s += steps[c];
    }
  }
  const auto sum_itself = [](std::int64_t sum, const unsigned char*,
                             std::size_t) noexcept { return sum; };
  ASSERT_EQ(ChosenKernel().sum_short(bytes, n, steps.data(), sum_itself), s)
      << n << " bytes";
}

// S for short inputs of every length, drawn from alphabets of a few values
// to every value.
TEST(Kernel, SumsShortInputsByRank) {
  const std::array<std::int64_t, 256> steps = DistinctEntries();
  phrasemeter_testing::SeededBytes rng(0x5eed'0025);
  const std::string alphabets[] = {
      "a", "ab", Range(0, 16), Range(0, 17), Range(0x30, 64), Range(0, 256)};
  for (const auto& alphabet : alphabets) {
    const std::string input = Drawn(rng, alphabet, 300);
    for (std::size_t n = 0; n < phrasemeter::detail::kShortInput; ++n) {
      for (const std::size_t offset : {0, 5}) {
        SCOPED_TRACE(std::to_string(alphabet.size()) + " values");
        ExpectSummed(Bytes(input, offset), n, steps);
      }
    }
  }
}

// Around the short paths' limits (16 bytes in one register, groups of 16 in
// halves of 32 up to 64): every byte distinct, every value twice (side by side,
// or half the input apart), and a value met 16 or 17 times, whose last byte has
// rank 15 or 16, be it zero or not.
TEST(Kernel, SumsShortInputsAroundChunks) {
  const std::array<std::int64_t, 256> steps = DistinctEntries();
  for (const std::size_t n : {0,  1,  7,  8,  9,  15, 16, 17, 24, 25, 31, 32,
                              33, 40, 47, 48, 49, 56, 57, 63, 64, 65, 255}) {
    std::string distinct;
    std::string twice_adjacent;
    std::string twice_apart;
    for (std::size_t i = 0; i < n; ++i) {
      distinct.push_back(static_cast<char>(255 - i));
      twice_adjacent.push_back(static_cast<char>(i / 2));
      twice_apart.push_back(static_cast<char>(i % ((n + 1) / 2)));
    }
    // Zero, as the bytes past the input read.
    for (const char value : {'r', '\0'}) {
      for (const std::size_t repeats : {16, 17}) {
        std::string repeated = distinct;
        for (std::size_t i = 0; i < repeats && i < n; ++i) {
          repeated[(i * 3) % n] = value;
        }
        SCOPED_TRACE(std::to_string(repeats) + " of one value");
        ExpectSummed(Bytes(repeated), n, steps);
      }
    }
    for (const std::string* input :
         {&distinct, &twice_adjacent, &twice_apart}) {
      ExpectSummed(Bytes(*input), n, steps);
    }
  }
}

// The measure of a short input takes every kernel's short pass but the
// baseline's, which is inline, through the kernel, handing it the finish.
// The baseline's functions under another kernel's name go that way, and
// must measure as the literal algorithm does, on any processor.
TEST(Kernel, AnotherKernelsShortPassEndsInTheMeasure) {
  phrasemeter::detail::Kernel other = phrasemeter::detail::kBaselineKernel;
  other.name = "other";
  const auto inputs = phrasemeter_testing::Sweep(
      0x5eed'0026, 300, phrasemeter::detail::kShortInput - 1);
  for (const std::string& input : inputs) {
    ASSERT_EQ(phrasemeter::detail::CheckEntropyWith(other, input),
              phrasemeter_reference::LiteralCheckEntropy(input))
        << input.size() << " bytes";
  }
}

// From the kernel's limit on, short inputs take the baseline's inline pass:
// a short pass that answers -1 shows which lengths reach it.
TEST(Kernel, ShortInputsFromTheKernelsLimitOnTakeTheBaselinesPass) {
  phrasemeter::detail::Kernel limited = phrasemeter::detail::kBaselineKernel;
  limited.name = "limited";
  limited.short_pass_below = 10;
  limited.sum_short = [](const unsigned char*, std::size_t, const std::int64_t*,
                         phrasemeter::detail::FinishOfShort) noexcept {
    return std::int64_t{-1};
  };
  const std::string input = Range(1, 255);
  for (const std::size_t n : {0, 9, 10, 11, 255}) {
    const std::string passphrase = input.substr(0, n);
    EXPECT_EQ(
        phrasemeter::detail::CheckEntropyWith(limited, passphrase),
        n < 10 ? -1 : phrasemeter_reference::LiteralCheckEntropy(passphrase))
        << n << " bytes";
  }
}

// The sums over the counts: the table's entries for the counts in it, the
// counts in use, and the values whose counts lie past it, with counts at the
// edges of the registers' part of the table (32), of the table (256) and of
// 32 and 64 bits, laid out so that groups of eight mix them or hold one kind.
TEST(Kernel, SumsCountsOverTheTable) {
  const std::array<std::int64_t, phrasemeter::detail::kShortInput> table =
      DistinctEntries();
  static constexpr std::array<std::uint64_t, 16> kEdges = {
      0,  1,   15,  16,       17,         31,         32,        33,
      63, 255, 256, 1U << 16, 1ULL << 32, 1ULL << 63, ~0ULL - 1, ~0ULL};
  struct Layout {
    const char* label;
    std::uint64_t (*count_of)(std::size_t value);
  };
  const Layout layouts[] = {
      {"mixed", [](std::size_t v) { return kEdges[(v * 5 + v / 8) % 16]; }},
      {"all below 32", [](std::size_t v) -> std::uint64_t { return v % 32; }},
      {"all in the table",
       [](std::size_t v) -> std::uint64_t { return 255 - v; }},
      {"none in use", [](std::size_t) -> std::uint64_t { return 0; }},
      {"all past the table",
       [](std::size_t v) -> std::uint64_t { return 256 + v * 0x1000'0001; }},
  };
  for (const auto& layout : layouts) {
    Counts counts;
    phrasemeter::detail::CountSums expected{0, 0, {}};
    for (std::size_t value = 0; value < counts.size(); ++value) {
      counts[value] = layout.count_of(value);
      if (counts[value] < table.size()) {
        expected.tabulated += table[counts[value]];
      } else {
        expected.beyond_table[value / 64] |= std::uint64_t{1} << (value % 64);
      }
      expected.distinct += counts[value] != 0 ? 1 : 0;
    }
    const phrasemeter::detail::CountSums sums =
        ChosenKernel().sum_counts(counts, table.data());
    EXPECT_EQ(sums.tabulated, expected.tabulated) << layout.label;
    EXPECT_EQ(sums.distinct, expected.distinct) << layout.label;
    EXPECT_EQ(sums.beyond_table, expected.beyond_table) << layout.label;
  }
}

}  // namespace

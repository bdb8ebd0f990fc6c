#include <gtest/gtest.h>
#include <phrasemeter/lib.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "generated_inputs.h"
#include "literal_reference.h"
#include "near_whole_inputs.h"

namespace {

using phrasemeter::CheckEntropy;
using phrasemeter_reference::LiteralCheckEntropy;
using namespace std::string_literals;

std::string EveryByteValueOnce() {
  std::string bytes;
  for (int value = 0; value < 256; ++value) {
    bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}

struct EntropyCase {
  const char* label;
  std::string passphrase;
  std::int64_t entropy;
};

TEST(CheckEntropy, KnownValues) {
  const EntropyCase cases[] = {
      {"empty input, no division", "", 0},
      {"one byte", "a", 0},
      {"one value repeated", "aaaa", 0},
      {"two values once each", "ab", 1},
      {"two values twice each", "aabb", 1},
      {"four values, exactly 2 bits", "abcd", 2},
      {"eight values, exactly 3 bits", "abcdefgh", 3},
      {"sixteen values, exactly 4 bits", "abcdefghijklmnop", 4},
      {"log2 3 truncated", "abc", 1},
      {"0.918 truncated", "aab", 0},
      {"shares 1/2 1/4 1/4 give 1.5", "aabc", 1},
      {"shares 1/2 1/4 1/8 1/8 give 1.75", "aaaabbcd", 1},
      {"every byte value once", EveryByteValueOnce(), 8},
      {"UTF-8 e-acute counts as two bytes", "\xC3\xA9", 1},
      {"NUL bytes are bytes", "\0\0\0\0"s, 0},
      {"NUL beside a letter", "a\0"s, 1},
      {"bytes that are not UTF-8", "\xFF\xFE\x80\x81", 2},
      {"sample of the example program", "k3vq7mzt52wh", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(LiteralCheckEntropy(c.passphrase), c.entropy);
    EXPECT_EQ(CheckEntropy(c.passphrase), c.entropy);
  }
}

// Rounding depends on the order of the additions, so agreement on every
// input needs the library to add the shares in order of first occurrence.
TEST(CheckEntropy, MatchesLiteralAlgorithmOnSeededSweep) {
  const auto inputs = phrasemeter_testing::Sweep(0x5eed'0001, 750, 4096);
  std::array<int, 9> seen_measures{};
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE("sweep input " + std::to_string(i));
    const std::int64_t expected = LiteralCheckEntropy(inputs[i]);
    ASSERT_EQ(CheckEntropy(inputs[i]), expected);
    ASSERT_GE(expected, 0);
    ASSERT_LE(expected, 8);
    ++seen_measures[static_cast<std::size_t>(expected)];
  }
  // A sweep that never reached some measure would leave its boundary untested.
  for (std::size_t measure = 0; measure < seen_measures.size(); ++measure) {
    EXPECT_GT(seen_measures[measure], 0) << "no input measured " << measure;
  }
}

// Near a whole number the truncated measure depends on every rounding of
// the literal sum: the order of the additions, and whether each product is
// rounded before it is subtracted.
TEST(CheckEntropy, RoundsAsTheLiteralSumNearWholeNumbers) {
  phrasemeter_testing::ForEachNearWholeInput([](const std::string& label,
                                                const std::string& bytes,
                                                std::int64_t expected) {
    SCOPED_TRACE(label);
    EXPECT_EQ(CheckEntropy(bytes), expected);
  });
}

// Short inputs are counted in 8-bit counters, longer ones in four tables of
// 16-bit counters until a quarter of the input (plus the tail, which lands
// in the first table) could overflow them, then in 64-bit ones. Lengths on
// both sides of each switch, with one value filling a table to the brim.
TEST(CheckEntropy, CountsStayExactAcrossCounterWidths) {
  const std::size_t lengths[] = {255,    256,    257,    4 * 65532 + 3,
                                 262132, 262143, 262144, 262147};
  for (const std::size_t length : lengths) {
    std::string cycle;  // "abcd" over and over, then 'a' to the end
    for (std::size_t i = 0; i < length; ++i) {
      cycle.push_back(i + 4 > length ? 'a' : static_cast<char>('a' + i % 4));
    }
    std::string one_other(length, 'a');
    one_other.back() = 'b';
    for (const auto& input : {cycle, one_other}) {
      SCOPED_TRACE("length " + std::to_string(length) + ", starting " +
                   input.substr(0, 8));
      EXPECT_EQ(CheckEntropy(input), LiteralCheckEntropy(input));
    }
  }
}

// Counts below 256 take c*log2(c) from a table, larger ones a logarithm:
// counts on both sides of that end, alone and mixed, whole and through a
// meter. Each value's occurrences are consecutive.
TEST(CheckEntropy, CountsEitherSideOfTheTableEndAreExact) {
  struct CountsCase {
    const char* label;
    std::vector<std::size_t> counts;
  };
  std::vector<std::size_t> alternating_255_256;
  std::vector<std::size_t> alternating_256_257;
  for (std::size_t value = 0; value < 256; ++value) {
    alternating_255_256.push_back(255 + value % 2);
    alternating_256_257.push_back(256 + value % 2);
  }
  const CountsCase cases[] = {
      {"256 and 1", {256, 1}},
      {"255, 256 and 257", {255, 256, 257}},
      {"three times 256", {256, 256, 256}},
      // Entropies of 8 - 2.8e-6: one term of S too small by one part in
      // 1e4 would measure 8 instead of 7.
      {"every value 255 or 256 times", alternating_255_256},
      {"every value 256 or 257 times", alternating_256_257},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string input;
    for (std::size_t value = 0; value < c.counts.size(); ++value) {
      input.append(c.counts[value], static_cast<char>(value));
    }
    const std::int64_t expected = LiteralCheckEntropy(input);
    EXPECT_EQ(CheckEntropy(input), expected);
    phrasemeter::Meter meter;
    meter.Add(input);
    EXPECT_EQ(CheckEntropy(meter), expected);
  }
}

TEST(CheckEntropy, ReadsOnlyTheGivenView) {
  const std::string buffer = "aaaaabcdefgh";
  const std::string_view tail(buffer.data() + 4, 8);  // "abcdefgh"
  EXPECT_EQ(CheckEntropy(tail), 3);
  EXPECT_EQ(CheckEntropy(std::string_view(buffer.data(), 0)), 0);
}

}  // namespace

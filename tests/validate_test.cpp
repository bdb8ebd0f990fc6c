/*
 * Checks the verdicts of Validate in two ways: against hand-written expectations and against
 * LiteralValidate, a second implementation of the same rule. WithMinimum builds the options
 * records, and ExpectSame compares the two results field by field. A fixed table pins the edge
 * cases, and a seeded sweep then runs many inputs against a range of minima. Throughout, a single
 * record sets the minimum, while none, or more than one, brings back the default of 80.
 */
#include <gtest/gtest.h>
#include <phrasemeter/lib.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "generated_inputs.h"
#include "literal_reference.h"

namespace {

using phrasemeter::Options;
using phrasemeter::Validate;
using phrasemeter::ValidateResult;
using phrasemeter_reference::LiteralValidate;

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Options whose unread fields hold noise: none of it may reach a result.
Options WithMinimum(std::int64_t entropy) {
  // The minimum is the third field. A leak from the other three would trip the zero checks in
  // ExpectSame.
  return Options{-7, 123456789, entropy, kMax};
}

void ExpectSame(const ValidateResult& actual, const ValidateResult& expected) {
  EXPECT_EQ(actual.first.Ok, expected.first.Ok);
  EXPECT_EQ(actual.first.Entropy, expected.first.Entropy);
  // These three are compared with a literal 0 rather than with expected, so a reference that
  // filled them in too could not hide it.
  EXPECT_EQ(actual.first.Compress, 0);
  EXPECT_EQ(actual.first.CharDistribution, 0);
  EXPECT_EQ(actual.first.Dictionary, 0);
  // A passphrase that fails the minimum is still a normal verdict: Ok is false and the error stays
  // empty.
  EXPECT_FALSE(actual.second) << actual.second.message();
}

struct ValidateCase {
  const char* label;
  std::string passphrase;
  std::vector<Options> opts;
  bool ok;
  // The measure reported, which is 0 when the minimum switches the check off: "abcd" gives 2 by
  // default but 0 under a minimum of -1.
  std::int64_t entropy;
};

TEST(Validate, KnownVerdicts) {
  const ValidateCase cases[] = {
      {"no record: default minimum 80", "abcd", {}, false, 2},
      {"no record, empty passphrase", "", {}, false, 0},
      {"measure equal to minimum fails", "abcd", {WithMinimum(2)}, false, 2},
      {"measure above minimum passes", "abcdefgh", {WithMinimum(2)}, true, 3},
      {"4 bits over a minimum of 3",
       "abcdefghijklmnop",
       {WithMinimum(3)},
       true,
       4},
      {"minimum 0 switches the check off", "aaaa", {WithMinimum(0)}, true, 0},
      {"negative minimum switches it off", "abcd", {WithMinimum(-1)}, true, 0},
      {"lowest minimum, empty passphrase", "", {WithMinimum(kMin)}, true, 0},
      {"minimum 1, empty passphrase", "", {WithMinimum(1)}, false, 0},
      {"highest minimum", "abcdefgh", {WithMinimum(kMax)}, false, 3},
      {"two records: defaults apply",
       "abcd",
       {WithMinimum(1), WithMinimum(1)},
       false,
       2},
      {"two permissive records: still defaults",
       "abcd",
       {WithMinimum(0), WithMinimum(-5)},
       false,
       2},
      {"three records: defaults apply",
       "abcdefgh",
       {WithMinimum(1), WithMinimum(1), WithMinimum(1)},
       false,
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto [result, err] =
        Validate(c.passphrase, c.opts.data(), c.opts.size());
    // Literal values come first, so a mistake shared by Validate and the reference still shows.
    EXPECT_EQ(result.Ok, c.ok);
    EXPECT_EQ(result.Entropy, c.entropy);
    ExpectSame({result, err}, LiteralValidate(c.passphrase, c.opts));
  }
}

TEST(Validate, EveryCallingFormAgrees) {
  const std::string passphrase = "abcdefgh";
  const Options loose = WithMinimum(2);

  ExpectSame(Validate(passphrase), LiteralValidate(passphrase, {}));
  ExpectSame(Validate(passphrase, loose), LiteralValidate(passphrase, {loose}));
  // With one loose record the measure 3 beats the minimum 2; with two, the default 80 applies and
  // the same passphrase fails.
  ExpectSame(Validate(passphrase, loose, loose),
             LiteralValidate(passphrase, {loose, loose}));
  ExpectSame(Validate(passphrase, loose, loose, loose),
             LiteralValidate(passphrase, {loose, loose, loose}));

  const std::vector<Options> one{loose};
  EXPECT_TRUE(Validate(passphrase, one.data(), one.size()).first.Ok);
  EXPECT_FALSE(Validate(passphrase, nullptr, 0).first.Ok);
  // A null list cannot hold a record, whatever count comes with it.
  EXPECT_FALSE(Validate(passphrase, nullptr, 1).first.Ok);
}

TEST(Validate, DefaultsAreAMinimumOfEighty) {
  EXPECT_EQ(phrasemeter::DefaultOptions.Entropy, 80);
  // A value-initialized record is not the default: its minimum of 0 switches the check off.
  const Options zero{};
  EXPECT_EQ(zero.Compress, 0);
  EXPECT_EQ(zero.CharDistribution, 0);
  EXPECT_EQ(zero.Entropy, 0);
  EXPECT_EQ(zero.Dictionary, 0);
}

TEST(Validate, MatchesLiteralRuleOnSeededSweep) {
  const auto inputs = phrasemeter_testing::Sweep(0x5eed'0002, 60, 2048);
  // Zero and below switch the check off, the small values fall around reachable measures to test
  // the strict comparison, and kMax is out of reach.
  const std::int64_t minima[] = {kMin, -1, 0, 1, 2, 3,  4,
                                 5,    6,  7, 8, 9, 80, kMax};
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE("sweep input " + std::to_string(i));
    const auto& passphrase = inputs[i];
    ExpectSame(Validate(passphrase), LiteralValidate(passphrase, {}));
    for (const std::int64_t minimum : minima) {
      const Options opts = WithMinimum(minimum);
      ExpectSame(Validate(passphrase, opts),
                 LiteralValidate(passphrase, {opts}));
      ExpectSame(Validate(passphrase, opts, opts),
                 LiteralValidate(passphrase, {opts, opts}));
    }
  }
}

}  // namespace

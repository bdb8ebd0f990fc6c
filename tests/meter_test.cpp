// A passphrase fed to a Meter in pieces measures exactly as the whole does,
// however it is split.
#include <gtest/gtest.h>
#include <phrasemeter/lib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "generated_inputs.h"
#include "literal_reference.h"
#include "near_whole_inputs.h"

namespace {

using phrasemeter::CheckEntropy;
using phrasemeter::Meter;
using phrasemeter::Options;
using phrasemeter_reference::LiteralCheckEntropy;

static_assert(std::is_trivially_copyable_v<Meter>);
static_assert(sizeof(Meter) < 7 * 1024);

// Feeds `bytes` cut at `cuts` (increasing offsets, repeats making empty
// pieces).
Meter Fed(std::string_view bytes, const std::vector<std::size_t>& cuts) {
  Meter meter;
  std::size_t start = 0;
  for (const std::size_t cut : cuts) {
    meter.Add(bytes.substr(start, cut - start));
    start = cut;
  }
  meter.Add(bytes.substr(start));
  return meter;
}

// Cuts of every kind: none, every byte, random ones with empty pieces
// among them, and pieces around the size at which a meter switches from
// counting byte by byte to its tables.
std::vector<std::vector<std::size_t>> Splits(
    phrasemeter_testing::SeededBytes& rng, std::size_t size) {
  std::vector<std::vector<std::size_t>> splits{{}};
  if (size <= 300) {
    std::vector<std::size_t> every;
    for (std::size_t i = 1; i < size; ++i) {
      every.push_back(i);
    }
    splits.push_back(every);
  }
  std::vector<std::size_t> random;
  for (std::size_t at = 0; at < size; at += rng.Below(size / 4 + 2)) {
    random.push_back(at);
    if (rng.Below(4) == 0) {
      random.push_back(at);  // an empty piece
    }
  }
  splits.push_back(random);
  for (const std::size_t piece : {63, 64, 67, 4096}) {
    std::vector<std::size_t> even;
    for (std::size_t at = piece; at < size; at += piece) {
      even.push_back(at);
    }
    splits.push_back(even);
  }
  return splits;
}

// A meter for each piece of `bytes` cut at `cuts`.
std::vector<Meter> MetersOfPieces(std::string_view bytes,
                                  const std::vector<std::size_t>& cuts) {
  std::vector<Meter> meters;
  std::size_t start = 0;
  for (const std::size_t cut : cuts) {
    meters.emplace_back().Add(bytes.substr(start, cut - start));
    start = cut;
  }
  meters.emplace_back().Add(bytes.substr(start));
  return meters;
}

Meter JoinedLeftToRight(const std::vector<Meter>& meters) {
  Meter joined;
  for (const Meter& meter : meters) {
    joined.Add(meter);
  }
  return joined;
}

// Each half of meters [begin, end) joined first, then the halves.
Meter JoinedAsTree(const std::vector<Meter>& meters, std::size_t begin,
                   std::size_t end) {
  if (end - begin == 1) {
    return meters[begin];
  }
  const std::size_t middle = begin + (end - begin) / 2;
  Meter joined = JoinedAsTree(meters, begin, middle);
  joined.Add(JoinedAsTree(meters, middle, end));
  return joined;
}

void ExpectJoinsMeasure(std::string_view bytes,
                        const std::vector<std::size_t>& cuts,
                        std::int64_t expected) {
  const std::vector<Meter> meters = MetersOfPieces(bytes, cuts);
  EXPECT_EQ(CheckEntropy(JoinedLeftToRight(meters)), expected) << "in order";
  EXPECT_EQ(CheckEntropy(JoinedAsTree(meters, 0, meters.size())), expected)
      << "as a tree";
}

TEST(Meter, EmptyMeasuresZero) {
  EXPECT_EQ(CheckEntropy(Meter{}), 0);
  Meter meter;
  meter.Add("");
  meter.Add(std::string_view());
  EXPECT_EQ(CheckEntropy(meter), 0);
  EXPECT_FALSE(phrasemeter::Validate(meter).first.Ok);
}

TEST(Meter, MatchesTheWholeOnSeededSweepSplitAnywhere) {
  phrasemeter_testing::SeededBytes rng(0x5eed'0011);
  const auto inputs = phrasemeter_testing::Sweep(0x5eed'0012, 150, 3000);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::int64_t expected = LiteralCheckEntropy(inputs[i]);
    const Options opts{0, 0, expected - 1 + static_cast<std::int64_t>(i % 3),
                       0};
    const auto whole = phrasemeter::Validate(inputs[i], opts).first;
    for (const auto& cuts : Splits(rng, inputs[i].size())) {
      SCOPED_TRACE("sweep input " + std::to_string(i) + " in " +
                   std::to_string(cuts.size() + 1) + " pieces");
      const Meter meter = Fed(inputs[i], cuts);
      ASSERT_EQ(CheckEntropy(meter), expected);
      const auto fed = phrasemeter::Validate(meter, opts).first;
      ASSERT_EQ(fed.Ok, whole.Ok);
      ASSERT_EQ(fed.Entropy, whole.Entropy);
    }
  }
}

// Near a whole number the order of first occurrence decides the last bit.
// The deciding first occurrences are met byte by byte in separate pieces,
// and together inside one large piece.
TEST(Meter, KeepsTheOrderOfFirstOccurrenceAcrossPieces) {
  phrasemeter_testing::ForEachNearWholeInput([](const std::string& label,
                                                const std::string& bytes,
                                                std::int64_t expected) {
    std::vector<std::size_t> separate;
    for (std::size_t at = 1; at <= 8 && at < bytes.size(); ++at) {
      separate.push_back(at);
    }
    const std::size_t later = bytes.find_first_not_of(bytes[0]);
    if (later > 8 && later != std::string::npos) {
      separate.push_back(later - 1);
      separate.push_back(later + 1);
    }
    for (std::size_t at = (separate.back() / 65536 + 1) * 65536;
         at < bytes.size(); at += 1 << 20) {
      separate.push_back(at);
    }
    std::vector<std::size_t> large;
    for (std::size_t at = 1 << 20; at < bytes.size(); at += 1 << 20) {
      large.push_back(at);
    }
    for (const auto& cuts : {separate, large}) {
      SCOPED_TRACE(label + ", " + std::to_string(cuts.size() + 1) + " pieces");
      EXPECT_EQ(CheckEntropy(Fed(bytes, cuts)), expected);
    }
  });
}

// Meters of consecutive pieces, measured apart and joined in order, measure
// the whole: on the sweep cut anywhere (empty pieces, and so empty meters,
// among them), and near a whole number with the deciding first occurrences
// each in a piece of its own.
TEST(Meter, MetersOfPiecesJoinedInOrderMeasureTheWhole) {
  phrasemeter_testing::SeededBytes rng(0x5eed'0015);
  const auto inputs = phrasemeter_testing::Sweep(0x5eed'0016, 150, 3000);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::int64_t expected = LiteralCheckEntropy(inputs[i]);
    for (const auto& cuts : Splits(rng, inputs[i].size())) {
      SCOPED_TRACE("sweep input " + std::to_string(i) + " in " +
                   std::to_string(cuts.size() + 1) + " pieces");
      ExpectJoinsMeasure(inputs[i], cuts, expected);
    }
  }
  phrasemeter_testing::ForEachNearWholeInput([](const std::string& label,
                                                const std::string& bytes,
                                                std::int64_t expected) {
    // One piece joined to an empty meter; pieces holding several first
    // occurrences each; a piece for each of them; large pieces after them.
    std::vector<std::vector<std::size_t>> splits = {{}};
    if (bytes.size() > 8) {
      splits.push_back({3, 8});
      splits.emplace_back();
      for (std::size_t at = 1; at <= 8; ++at) {
        splits.back().push_back(at);
      }
      for (std::size_t at = 1 << 24; at < bytes.size(); at += 1 << 24) {
        splits.back().push_back(at);
      }
    }
    for (const auto& cuts : splits) {
      SCOPED_TRACE(label + ", " + std::to_string(cuts.size() + 1) + " pieces");
      ExpectJoinsMeasure(bytes, cuts, expected);
    }
  });
}

// Counts past 2^32 on either side of a join, and meters joined to
// themselves, which count their bytes twice: 2^20 bytes of one value doubled
// 13 times are 2^33. With 2^33 of 'a', 2^33 of 'b' and 2^20 of 'c' the
// measure is 1; a count cut to 32 bits would lose 'a' or 'b' whole.
TEST(Meter, JoinsKeepCountsPast32Bits) {
  const auto doubled = [](char value) {
    Meter meter;
    meter.Add(std::string(std::size_t{1} << 20, value));
    for (int doubling = 0; doubling < 13; ++doubling) {
      meter.Add(meter);
    }
    return meter;
  };
  const Meter a = doubled('a');
  const Meter b = doubled('b');
  Meter c;
  c.Add(std::string(std::size_t{1} << 20, 'c'));
  constexpr std::int64_t kMany = std::int64_t{1} << 33;
  constexpr std::int64_t kFew = std::int64_t{1} << 20;
  const std::int64_t hist[] = {kMany, kMany, kFew};
  ASSERT_EQ(phrasemeter_reference::LiteralSum(hist, 3, 2 * kMany + kFew), 1);
  for (const std::vector<const Meter*>& order :
       {std::vector<const Meter*>{&a, &b, &c}, {&c, &a, &b}, {&a, &c, &b}}) {
    Meter joined;
    for (const Meter* meter : order) {
      joined.Add(*meter);
    }
    EXPECT_EQ(CheckEntropy(joined), 1);
  }
}

TEST(Meter, ACopyIsASnapshot) {
  const std::string first = "abcd";
  const std::string second = "efghijklmnopqrstuvwxyz0123456789";
  Meter meter;
  meter.Add(first);
  const Meter snapshot = meter;
  meter.Add(second);
  EXPECT_EQ(CheckEntropy(snapshot), CheckEntropy(first));
  EXPECT_EQ(CheckEntropy(meter), CheckEntropy(first + second));
}

// The meter's 16-bit tables are folded into 64-bit totals before they can
// overflow. 2^18 'a' then 2^18 'b' measure exactly 1; had a table wrapped,
// 'a' would have lost counts and the measure would differ. Fed whole, and in
// pieces whose lengths do not divide the tables' room.
TEST(Meter, CountsStayExactAcrossFolds) {
  const std::string input =
      std::string(1 << 18, 'a') + std::string(1 << 18, 'b');
  phrasemeter_testing::SeededBytes rng(0x5eed'0014);
  for (const std::size_t piece :
       {std::size_t{1} << 19, std::size_t{1000}, std::size_t{65}}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece) + " bytes");
    std::vector<std::size_t> cuts;
    for (std::size_t at = piece; at < input.size(); at += piece) {
      cuts.push_back(at);
    }
    EXPECT_EQ(CheckEntropy(Fed(input, cuts)), 1);
  }
}

}  // namespace

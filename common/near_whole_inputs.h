// Inputs whose exact entropy lies within rounding error of a whole number,
// where the truncated measure depends on every rounding of the literal sum:
// the order of the additions, a fused multiply-add, excess precision. Each
// comes with its counts in order of first occurrence, so that the literal
// sum can be taken without one counter per byte.
#ifndef PHRASEMETER_COMMON_NEAR_WHOLE_INPUTS_H
#define PHRASEMETER_COMMON_NEAR_WHOLE_INPUTS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "literal_reference.h"

namespace phrasemeter_testing {

// Calls `check(label, bytes, expected)` for each input, `expected` being the
// literal algorithm's measure. The inputs are large (up to 256 MiB) and are
// built one at a time in one buffer.
template <typename Check>
void ForEachNearWholeInput(Check&& check) {
  // Eight byte values, 2^25 times each, except that one occurrence of one
  // value is turned into another. The exact entropy is then about 3 - 3e-16,
  // closer to 3 than one step of a double, so whether the rounded sum lands
  // on 3 or just below it (truncating to 2) depends on the order in which
  // the shares are added. Only adding them in order of first occurrence
  // agrees with the literal algorithm for every placement; adding them in
  // byte-value order gets each of these placements wrong.
  constexpr std::int64_t kEach = std::int64_t{1} << 25;
  constexpr std::int64_t kValues = 8;
  const std::string cycle = "hgfedcba";  // first occurrence unlike value order
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(kEach * kValues));
  for (std::int64_t i = 0; i < kEach; ++i) {
    bytes += cycle;
  }
  struct Move {
    std::size_t from_slot;
    std::size_t to_slot;
  };
  for (const Move move : {Move{0, 7}, Move{7, 0}, Move{0, 6}, Move{6, 0}}) {
    // The last occurrence changes, so the order of first occurrence stays.
    const std::size_t changed =
        bytes.size() - static_cast<std::size_t>(kValues) + move.from_slot;
    bytes[changed] = cycle[move.to_slot];
    std::vector<std::int64_t> hist(kValues, kEach);
    hist[move.from_slot] -= 1;
    hist[move.to_slot] += 1;
    check("eight values, one byte moved from slot " +
              std::to_string(move.from_slot) + " to slot " +
              std::to_string(move.to_slot),
          bytes,
          phrasemeter_reference::LiteralSum(hist.data(), kValues,
                                            kEach * kValues));
    bytes[changed] = cycle[move.from_slot];
  }

  // 2^k values, c times each: every share is a power of two, so the literal
  // sum is exactly k. The rearranged form lands a hair below k for some, the
  // first being 74 times each of two values, and short inputs among them
  // too, whose sum is taken in fixed point.
  for (std::int64_t values = 2; values <= 128; values *= 2) {
    for (std::int64_t each = 1; values * each < 600; ++each) {
      bytes.clear();
      for (std::int64_t value = 0; value < values; ++value) {
        bytes.append(static_cast<std::size_t>(each),
                     static_cast<char>('0' + value));
      }
      const std::vector<std::int64_t> hist(static_cast<std::size_t>(values),
                                           each);
      check(std::to_string(values) + " values, " + std::to_string(each) +
                " times each",
            bytes,
            phrasemeter_reference::LiteralSum(hist.data(), values,
                                              values * each));
    }
  }

  // Two values, one more of the second: the exact entropy is 1 - 1/(2 ln 2
  // N^2), about 1 - 1.6e-16 for the first length, which the literal sum in
  // double precision rounds to 1, while summed in x87 extended precision,
  // or with a fused multiply-add, it truncates to 0. For the second length
  // the literal sum gives 0, while shares taken as c * (1/N), as a
  // reciprocal-math build computes them, give 1.
  for (const std::int64_t first :
       {std::int64_t{30472317}, std::int64_t{28498596}}) {
    bytes.assign(static_cast<std::size_t>(first), 'a');
    bytes.append(static_cast<std::size_t>(first + 1), 'b');
    const std::int64_t counts[] = {first, first + 1};
    check(std::to_string(first) + " times 'a', then one more 'b'", bytes,
          phrasemeter_reference::LiteralSum(counts, 2, 2 * first + 1));
  }
}

}  // namespace phrasemeter_testing

#endif  // PHRASEMETER_COMMON_NEAR_WHOLE_INPUTS_H

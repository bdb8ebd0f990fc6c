// Seeded byte strings for sweeps. Only std::mt19937_64, whose output the
// standard fixes, feeds them (the standard distributions vary between
// libraries), so a seed names the same inputs everywhere.
#ifndef PHRASEMETER_COMMON_GENERATED_INPUTS_H
#define PHRASEMETER_COMMON_GENERATED_INPUTS_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace phrasemeter_testing {

class SeededBytes {
 public:
  explicit SeededBytes(std::uint64_t seed) : engine_(seed) {}

  // Uniform in [0, bound); the bias of the modulo is irrelevant here.
  std::size_t Below(std::size_t bound) {
    return static_cast<std::size_t>(engine_() % bound);
  }

  // `count` distinct byte values in random order.
  std::vector<unsigned char> Alphabet(std::size_t count) {
    std::array<unsigned char, 256> all{};
    std::iota(all.begin(), all.end(), 0);
    Shuffle(all.begin(), all.end());
    return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count)};
  }

  template <typename It>
  void Shuffle(It first, It last) {
    for (auto n = static_cast<std::size_t>(last - first); n > 1; --n) {
      std::swap(first[n - 1], first[Below(n)]);
    }
  }

 private:
  std::mt19937_64 engine_;
};

enum class Shape { kUniform, kSkewed, kPowerOfTwoShares, kEqualCounts };
inline constexpr std::array<Shape, 4> kAllShapes{
    Shape::kUniform, Shape::kSkewed, Shape::kPowerOfTwoShares,
    Shape::kEqualCounts};

// Counts whose shares are all powers of two: start from one part holding all
// 2^k bytes and halve parts until there are `parts` of them (at most 2^k).
// Halving the largest part gives equal shares; halving a random one gives
// uneven ones such as 1/2, 1/4, 1/8, 1/8.
inline std::vector<std::size_t> PowerOfTwoCounts(SeededBytes& rng,
                                                 std::size_t total,
                                                 std::size_t parts) {
  std::vector<std::size_t> counts{total};
  const bool even = rng.Below(2) == 0;
  while (counts.size() < parts) {
    std::size_t pick = 0;
    if (even) {
      pick = static_cast<std::size_t>(
          std::max_element(counts.begin(), counts.end()) - counts.begin());
    } else {
      do {
        pick = rng.Below(counts.size());
      } while (counts[pick] < 2);
    }
    counts[pick] /= 2;
    counts.push_back(counts[pick]);
  }
  return counts;
}

inline std::string FromCounts(SeededBytes& rng,
                              const std::vector<std::size_t>& counts) {
  const auto alphabet = rng.Alphabet(counts.size());
  std::string bytes;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    bytes.append(counts[i], static_cast<char>(alphabet[i]));
  }
  rng.Shuffle(bytes.begin(), bytes.end());
  return bytes;
}

// One input of the given shape, up to `max_length` bytes over 1 to 256
// distinct byte values.
inline std::string Generate(SeededBytes& rng, Shape shape,
                            std::size_t max_length) {
  const std::size_t alphabet_size = 1 + rng.Below(256);
  switch (shape) {
    case Shape::kUniform:
    case Shape::kSkewed: {
      const auto alphabet = rng.Alphabet(alphabet_size);
      const std::size_t length = rng.Below(max_length + 1);
      std::string bytes(length, '\0');
      for (auto& byte : bytes) {
        std::size_t index = rng.Below(alphabet_size);
        if (shape == Shape::kSkewed) {
          // The smallest of three draws: low indices dominate.
          index = std::min(
              {index, rng.Below(alphabet_size), rng.Below(alphabet_size)});
        }
        byte = static_cast<char>(alphabet[index]);
      }
      return bytes;
    }
    case Shape::kPowerOfTwoShares: {
      std::size_t total = 1;
      while (total * 2 <= max_length && rng.Below(12) != 0) {
        total *= 2;
      }
      return FromCounts(
          rng, PowerOfTwoCounts(rng, total, std::min(alphabet_size, total)));
    }
    case Shape::kEqualCounts: {
      const std::size_t each = 1 + rng.Below(max_length / alphabet_size + 1);
      return FromCounts(rng, std::vector<std::size_t>(alphabet_size, each));
    }
  }
  return {};
}

// `length` bytes drawn uniformly from `chars`.
inline std::string Draw(SeededBytes& rng, std::string_view chars,
                        std::size_t length) {
  std::string bytes(length, '\0');
  for (auto& byte : bytes) {
    byte = chars[rng.Below(chars.size())];
  }
  return bytes;
}

// The characters people type in passphrases: letters, digits, ten marks of
// punctuation and space, 73 in all.
inline constexpr std::string_view kPrintable =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
    "!@#$%^&*-_ ";

// `count` passphrases of 8 to 64 bytes drawn from `chars`.
inline std::vector<std::string> Passphrases(std::uint64_t seed,
                                            std::size_t count,
                                            std::string_view chars) {
  SeededBytes rng(seed);
  std::vector<std::string> passphrases;
  for (std::size_t i = 0; i < count; ++i) {
    passphrases.push_back(Draw(rng, chars, 8 + rng.Below(64 - 8 + 1)));
  }
  return passphrases;
}

// `per_shape` inputs of every shape, all from one seed.
inline std::vector<std::string> Sweep(std::uint64_t seed, std::size_t per_shape,
                                      std::size_t max_length) {
  SeededBytes rng(seed);
  std::vector<std::string> inputs;
  for (std::size_t i = 0; i < per_shape; ++i) {
    for (const Shape shape : kAllShapes) {
      inputs.push_back(Generate(rng, shape, max_length));
    }
  }
  return inputs;
}

}  // namespace phrasemeter_testing

#endif  // PHRASEMETER_COMMON_GENERATED_INPUTS_H

#include "lib.h"

#include <array>
#include <cmath>

namespace phrasemeter {

std::int64_t CheckEntropy(std::string_view passphrase) noexcept {
  const std::size_t n = passphrase.size();
  if (n == 0) {
    return 0;
  }

  // Four interleaved tables of counters: a run of one byte value would
  // otherwise make every increment wait for the one before it.
  const auto* bytes = reinterpret_cast<const unsigned char*>(passphrase.data());
  std::array<std::array<std::uint64_t, 256>, 4> partial{};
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

  std::array<std::uint64_t, 256> counts{};
  std::size_t distinct = 0;
  for (std::size_t value = 0; value < counts.size(); ++value) {
    counts[value] = partial[0][value] + partial[1][value] + partial[2][value] +
                    partial[3][value];
    distinct += counts[value] != 0 ? 1 : 0;
  }

  // The sum must be taken over the byte values in order of first occurrence:
  // floating-point addition is not associative, and near a whole number the
  // order decides the truncated result. The scan stops once every value that
  // occurs has been seen, which for most inputs is early.
  std::array<bool, 256> seen{};
  std::array<unsigned char, 256> first_seen{};
  for (std::size_t found = 0, next = 0; found < distinct; ++next) {
    const unsigned char byte = bytes[next];
    if (!seen[byte]) {
      seen[byte] = true;
      first_seen[found++] = byte;
    }
  }

  const auto total = static_cast<double>(n);
  double H = 0.0;
  for (std::size_t slot = 0; slot < distinct; ++slot) {
    const double diff = static_cast<double>(counts[first_seen[slot]]) / total;
    H = H - diff * std::log2(diff);
  }
  return static_cast<std::int64_t>(H);
}

ValidateResult Validate(std::string_view passphrase, const Options* opts,
                        std::size_t count) noexcept {
  Result result{};
  result.Ok = true;

  const Options options =
      (count == 1 && opts != nullptr) ? opts[0] : DefaultOptions;
  if (options.Entropy > 0) {
    result.Entropy = CheckEntropy(passphrase);
    if (result.Entropy <= options.Entropy) {
      result.Ok = false;
    }
  }
  return {result, std::error_code{}};
}

}  // namespace phrasemeter

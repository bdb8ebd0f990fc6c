#include "lib.h"

#include <array>
#include <cmath>

namespace phrasemeter {

std::int64_t CheckEntropy(std::string_view passphrase) noexcept {
  const std::size_t n = passphrase.size();
  if (n == 0) {
    return 0;
  }

  // One counter per byte value, plus the byte values in order of first
  // occurrence: the sum below must be taken in that order, since
  // floating-point addition is not associative and the truncated result has
  // to match summing the shares slot by slot as they first appear.
  std::array<std::uint64_t, 256> counts{};
  std::array<unsigned char, 256> first_seen{};
  std::size_t distinct = 0;
  for (const char c : passphrase) {
    const auto byte = static_cast<unsigned char>(c);
    if (counts[byte]++ == 0) {
      first_seen[distinct++] = byte;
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

  const Options options = (count == 1 && opts != nullptr) ? opts[0]
                                                          : DefaultOptions;
  if (options.Entropy > 0) {
    result.Entropy = CheckEntropy(passphrase);
    if (result.Entropy <= options.Entropy) {
      result.Ok = false;
    }
  }
  return {result, std::error_code{}};
}

}  // namespace phrasemeter

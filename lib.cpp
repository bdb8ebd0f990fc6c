#include "lib.h"

#include <array>
#include <cmath>

namespace phrasemeter {

std::int64_t CheckEntropy(std::string_view passphrase) noexcept {
  const std::size_t n = passphrase.size();
  if (n == 0) {
    return 0;
  }

  const auto* bytes = reinterpret_cast<const unsigned char*>(passphrase.data());

  // The byte values in order of first occurrence: the sum below must be
  // taken in that order, since floating-point addition is not associative
  // and near a whole number the order decides the truncated result.
  std::array<unsigned char, 256> seen{};
  std::array<unsigned char, 256> first_seen{};
  std::size_t distinct = 0;
  const auto note = [&](unsigned char byte) {
    if (seen[byte] == 0) {
      seen[byte] = 1;
      first_seen[distinct++] = byte;
    }
  };

  // Four interleaved tables of counters, so that a run of one byte value
  // does not make every increment wait for the one before it. One test per
  // four bytes finds the rare groups that hold a value not seen before.
  std::array<std::array<std::uint64_t, 256>, 4> partial{};
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const unsigned char b0 = bytes[i];
    const unsigned char b1 = bytes[i + 1];
    const unsigned char b2 = bytes[i + 2];
    const unsigned char b3 = bytes[i + 3];
    if ((seen[b0] & seen[b1] & seen[b2] & seen[b3]) == 0) {
      note(b0);
      note(b1);
      note(b2);
      note(b3);
    }
    ++partial[0][b0];
    ++partial[1][b1];
    ++partial[2][b2];
    ++partial[3][b3];
  }
  for (; i < n; ++i) {
    note(bytes[i]);
    ++partial[0][bytes[i]];
  }

  const auto total = static_cast<double>(n);
  double H = 0.0;
  for (std::size_t slot = 0; slot < distinct; ++slot) {
    const unsigned char value = first_seen[slot];
    const std::uint64_t count = partial[0][value] + partial[1][value] +
                                partial[2][value] + partial[3][value];
    const double diff = static_cast<double>(count) / total;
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

// A literal transcription of the measure and the validation rule, step by
// step and with none of the library's economies (it keeps one counter per
// input byte). Tests and benchmarks compare the library against it: the two
// must agree on every input, to the last truncated value.
#ifndef PHRASEMETER_COMMON_LITERAL_REFERENCE_H
#define PHRASEMETER_COMMON_LITERAL_REFERENCE_H

#include <phrasemeter/lib.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace phrasemeter_reference {

// The entropy sum alone: -diff*log2(diff) over the slots in use, in slot
// order (the order of first occurrence), truncated toward zero. `hist` holds
// `histlen` counts adding up to `N`.
inline std::int64_t LiteralSum(const std::int64_t* hist, std::int64_t histlen,
                               std::int64_t N) {
  double H = 0.0;
  for (std::int64_t i = 0; i < histlen; ++i) {
    const double diff = static_cast<double>(hist[i]) / static_cast<double>(N);
    H = H - diff * std::log2(diff);
  }
  return static_cast<std::int64_t>(H);
}

inline std::int64_t LiteralCheckEntropy(std::string_view passphrase) {
  const auto N = static_cast<std::int64_t>(passphrase.size());

  std::array<std::int64_t, 256> slot{};
  slot.fill(-1);
  std::int64_t histlen = 0;
  std::vector<std::int64_t> hist(static_cast<std::size_t>(N), 0);

  for (const char c : passphrase) {
    const auto b = static_cast<unsigned char>(c);
    if (slot[b] == -1) {
      slot[b] = histlen;
      histlen += 1;
    }
    hist[static_cast<std::size_t>(slot[b])] += 1;
  }

  return LiteralSum(hist.data(), histlen, N);
}

inline std::pair<phrasemeter::Result, std::error_code> LiteralValidate(
    std::string_view passphrase,
    const std::vector<phrasemeter::Options>& opts) {
  phrasemeter::Result result{};
  result.Ok = true;
  result.Compress = 0;
  result.CharDistribution = 0;
  result.Entropy = 0;
  result.Dictionary = 0;

  phrasemeter::Options options{};
  options.Entropy = 80;
  if (opts.size() == 1) {
    options = opts[0];
  }

  if (options.Entropy > 0) {
    result.Entropy = LiteralCheckEntropy(passphrase);
    if (result.Entropy <= options.Entropy) {
      result.Ok = false;
    }
  }
  return {result, std::error_code{}};
}

}  // namespace phrasemeter_reference

#endif  // PHRASEMETER_COMMON_LITERAL_REFERENCE_H

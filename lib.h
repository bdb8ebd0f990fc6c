// phrasemeter: judges the strength of a passphrase by the Shannon entropy of
// its bytes.
//
// Every operation here is a pure function: it reads its arguments during the
// call only, keeps no reference to them, holds no state between calls, never
// throws and never allocates. Any number of threads may call them at once.
#ifndef PHRASEMETER_LIB_H
#define PHRASEMETER_LIB_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

namespace phrasemeter {

// The options of one validation. Only `Entropy` is read; the other three
// fields are carried for callers and read by no operation.
struct Options {
  std::int64_t Compress = 0;
  std::int64_t CharDistribution = 0;
  // The entropy minimum in bits per byte. A measure must be strictly greater
  // than it to pass. 0 or below switches the entropy requirement off.
  std::int64_t Entropy = 0;
  std::int64_t Dictionary = 0;
};

// In force when `Validate` gets no options record, or two or more. No
// passphrase can pass it: the measure never exceeds 8. Note that `Options{}`
// is a record with a minimum of 0, which switches the check off.
inline constexpr Options DefaultOptions{0, 0, 80, 0};

// The outcome of one validation. The options fields are fields of the result
// itself (`result.Entropy`): `Entropy` holds the measure when it was taken and
// 0 otherwise; `Compress`, `CharDistribution` and `Dictionary` are always 0.
struct Result : Options {
  bool Ok = false;
};

using ValidateResult = std::pair<Result, std::error_code>;

// The Shannon entropy of the passphrase's bytes, in bits per byte, truncated
// toward zero: a whole number from 0 to 8. Bytes are counted as stored, with
// no decoding, so a character spelled in two UTF-8 bytes counts as two bytes.
// An empty passphrase, or one made of a single byte value, gives 0.
[[nodiscard]] std::int64_t CheckEntropy(std::string_view passphrase) noexcept;

// Judges `passphrase` against the options in force: `opts[0]` when `count` is
// exactly 1 (and `opts` is not null), `DefaultOptions` otherwise; every given
// record is ignored when there are two or more.
//
// With an entropy minimum of 0 or below the measure is not taken: the result
// is `Ok` true with `Entropy` 0. Otherwise `Entropy` holds `CheckEntropy` of
// the passphrase and `Ok` is true only when it is strictly greater than the
// minimum. The error is empty on every return: no input makes this fail.
[[nodiscard]] ValidateResult Validate(std::string_view passphrase,
                                      const Options* opts,
                                      std::size_t count) noexcept;

// Judges `passphrase` under `DefaultOptions`; the verdict is always `Ok`
// false, with the measure in `Entropy`.
[[nodiscard]] inline ValidateResult Validate(
    std::string_view passphrase) noexcept {
  return Validate(passphrase, nullptr, 0);
}

// Judges `passphrase` under `opts`, which replaces the defaults as a whole.
[[nodiscard]] inline ValidateResult Validate(std::string_view passphrase,
                                             const Options& opts) noexcept {
  return Validate(passphrase, &opts, 1);
}

// Two or more records: the defaults apply and every record is ignored.
template <typename... MoreOptions>
[[nodiscard]] ValidateResult Validate(std::string_view passphrase,
                                      const Options& first,
                                      const Options& second,
                                      const MoreOptions&... more) noexcept {
  static_assert(
      (std::is_convertible_v<const MoreOptions&, const Options&> && ...),
      "Validate takes Options records after the passphrase");
  const Options given[] = {first, second, more...};
  return Validate(passphrase, given, sizeof...(MoreOptions) + 2);
}

}  // namespace phrasemeter

#endif  // PHRASEMETER_LIB_H

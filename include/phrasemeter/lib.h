// phrasemeter: judges the strength of a passphrase by the Shannon entropy of
// its bytes.
//
// Every operation here is a pure function: it reads its arguments during the
// call only, keeps no reference to them, holds no state between calls, never
// throws, never allocates and writes nothing anywhere. Any number of threads
// may call them at once.
//
// Link the CMake target `phrasemeter::phrasemeter` (or use pkg-config's
// `phrasemeter`) and include this header as <phrasemeter/lib.h>.
#ifndef PHRASEMETER_LIB_H
#define PHRASEMETER_LIB_H

// The library's version, for tests at compile time such as
// `#if PHRASEMETER_VERSION_MAJOR >= 1`. Releases with the same major version
// keep the interface below.
#define PHRASEMETER_VERSION_MAJOR 0
#define PHRASEMETER_VERSION_MINOR 2
#define PHRASEMETER_VERSION_PATCH 0

// Marks the operations that a shared build of the library exports; nothing
// else is exported. It marks nothing unless PHRASEMETER_SHARED is defined,
// which a shared build defines for itself and for its users (CMake and
// pkg-config pass it on), so that a static build, or the library's sources
// compiled straight into a program, need no macro on any platform.
#if !defined(PHRASEMETER_SHARED)
#define PHRASEMETER_API
#elif defined(_WIN32)
#if defined(PHRASEMETER_BUILDING)
#define PHRASEMETER_API __declspec(dllexport)
#else
#define PHRASEMETER_API __declspec(dllimport)
#endif
#else
#define PHRASEMETER_API __attribute__((visibility("default")))
#endif

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

namespace phrasemeter {

// The options of one validation, all 0 when default-constructed (which
// switches the check off: see `Entropy`). Only `Entropy` is read. A brace
// list fills the fields in order, so `{3}` sets `Compress` and leaves the
// check off too: set `Entropy` by name (`opts.Entropy = 3`, or in C++20
// `Options{.Entropy = 3}`).
struct Options {
  // Carried for callers; no operation reads it.
  std::int64_t Compress = 0;
  // Carried for callers; no operation reads it.
  std::int64_t CharDistribution = 0;
  // The entropy minimum in bits per byte. A measure must be strictly greater
  // than it to pass. 0 or below switches the entropy requirement off.
  std::int64_t Entropy = 0;
  // Carried for callers; no operation reads it.
  std::int64_t Dictionary = 0;
};

// In force when `Validate` gets no options record, or two or more: a minimum
// of 80, with the other fields 0. No passphrase can pass it, since the
// measure never exceeds 8; the result still carries the measure.
inline constexpr Options DefaultOptions{0, 0, 80, 0};

// The outcome of one validation. The options fields are fields of the result
// itself (`result.Entropy`).
struct Result : Options {
  // The verdict: true when the passphrase met the options in force, or when
  // the entropy requirement was off.
  bool Ok = false;
  // Inherited: `Entropy` holds the measure (0 to 8) when it was taken, and 0
  // when the requirement was off. `Compress`, `CharDistribution` and
  // `Dictionary` are always 0.
};

// What `Validate` returns: the result, and an error that is always empty.
using ValidateResult = std::pair<Result, std::error_code>;

// The Shannon entropy of the passphrase's bytes, in bits per byte, truncated
// toward zero: a whole number from 0 to 8. Bytes are counted as stored, with
// no decoding, so a character spelled in two UTF-8 bytes counts as two bytes,
// and embedded NUL bytes count like any other. An empty passphrase, or one
// made of a single byte value, gives 0; all 256 byte values once each give 8.
// Defined for every input of any length; time grows linearly with it.
[[nodiscard]] PHRASEMETER_API std::int64_t CheckEntropy(
    std::string_view passphrase) noexcept;

// A passphrase measured as it arrives, in pieces: a file read block by
// block, a field edited key by key. `CheckEntropy(meter)` is exactly
// `CheckEntropy` of everything added so far, concatenated, however it was
// split, and every form of `Validate` takes a meter in place of the
// passphrase. Meters of consecutive pieces, measured apart (in threads,
// processes, a cluster's tasks) and joined in order, measure the whole. A meter
// keeps no reference to a piece and never reads one again once `Add` returns.
// It is a plain value of under 7 KiB: a copy is a snapshot that can be measured
// while the original goes on. `Meter{}` is empty and measures 0. Like the
// operations, it never throws or allocates; unlike them, one meter must not be
// used by two threads at once.
class Meter {
 public:
  // Adds the bytes of `piece` after those added before. An empty piece adds
  // nothing; time grows with the piece's length, plus a small constant.
  PHRASEMETER_API void Add(std::string_view piece) noexcept;
  // Adds everything `later` was fed, after what this meter was fed: it then
  // measures exactly what one meter fed both, this one's bytes first, would
  // measure. `later` may be this meter, whose bytes then count twice. Time
  // is a pass over the counts, whatever the lengths.
  PHRASEMETER_API void Add(const Meter& later) noexcept;

 private:
  friend PHRASEMETER_API std::int64_t CheckEntropy(const Meter& meter) noexcept;
  void CountInTables(const unsigned char* bytes, std::size_t size) noexcept;
  void CountOneByOne(const unsigned char* bytes, std::size_t size) noexcept;
  void Fold() noexcept;
  // What the interleaved tables hold of `value`.
  [[nodiscard]] std::uint64_t Recent(std::size_t value) const noexcept;

  // Counts of recent large pieces, in four interleaved tables, folded into
  // `totals_` every so often. 16 bits would hold them, but an increment of
  // a 16-bit counter waits longer for the one before it, which is what a run
  // of one byte value does.
  std::array<std::array<std::uint32_t, 256>, 4> recent_{};
  std::uint32_t recent_length_ = 0;
  std::array<std::uint64_t, 256> totals_{};
  std::uint64_t length_ = 0;
  // The byte values met so far, in the order of their first occurrence.
  std::array<unsigned char, 256> first_seen_{};
  std::array<unsigned char, 256> seen_{};
  std::uint16_t distinct_ = 0;
};

// `CheckEntropy` of everything added to `meter` so far; it costs no more
// than a pass over the 256 counts.
[[nodiscard]] PHRASEMETER_API std::int64_t CheckEntropy(
    const Meter& meter) noexcept;

namespace detail {

// The rule of every form of Validate, in one place: the options in force
// (`opts[0]` when `count` is exactly 1, the defaults otherwise), then the
// measure, taken by calling `measure` only when the minimum is above 0.
template <typename Measure>
[[nodiscard]] Result Judge(const Options* opts, std::size_t count,
                           Measure measure) noexcept {
  Result result{};
  result.Ok = true;
  const Options options =
      (count == 1 && opts != nullptr) ? opts[0] : DefaultOptions;
  if (options.Entropy > 0) {
    result.Entropy = measure();
    result.Ok = result.Entropy > options.Entropy;
  }
  return result;
}

}  // namespace detail

// Judges `passphrase` against the options in force: `opts[0]` when `count` is
// exactly 1 (and `opts` is not null), `DefaultOptions` otherwise; every given
// record is ignored when there are two or more. `opts` is read during the
// call only and may be null when `count` is 0.
//
// With an entropy minimum of 0 or below the measure is not taken: the result
// is `Ok` true with `Entropy` 0. Otherwise `Entropy` holds `CheckEntropy` of
// the passphrase and `Ok` is true only when it is strictly greater than the
// minimum. The error is empty on every return: no input makes this fail.
[[nodiscard]] PHRASEMETER_API ValidateResult
Validate(std::string_view passphrase, const Options* opts,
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

// The same forms for a passphrase measured in pieces.
[[nodiscard]] PHRASEMETER_API ValidateResult
Validate(const Meter& meter, const Options* opts, std::size_t count) noexcept;

[[nodiscard]] inline ValidateResult Validate(const Meter& meter) noexcept {
  return Validate(meter, nullptr, 0);
}

[[nodiscard]] inline ValidateResult Validate(const Meter& meter,
                                             const Options& opts) noexcept {
  return Validate(meter, &opts, 1);
}

// Two or more records: the defaults apply and every record is ignored.
template <
    typename... MoreOptions,
    typename = std::enable_if_t<(std::is_same_v<MoreOptions, Options> && ...)>>
[[nodiscard]] ValidateResult Validate(std::string_view passphrase,
                                      const Options& first,
                                      const Options& second,
                                      const MoreOptions&... more) noexcept {
  const std::array<Options, sizeof...(MoreOptions) + 2> given{first, second,
                                                              more...};
  return Validate(passphrase, given.data(), given.size());
}

template <
    typename... MoreOptions,
    typename = std::enable_if_t<(std::is_same_v<MoreOptions, Options> && ...)>>
[[nodiscard]] ValidateResult Validate(const Meter& meter, const Options& first,
                                      const Options& second,
                                      const MoreOptions&... more) noexcept {
  const std::array<Options, sizeof...(MoreOptions) + 2> given{first, second,
                                                              more...};
  return Validate(meter, given.data(), given.size());
}

// A `Result` is not an options record, though it holds the same fields: an
// earlier result given by mistake would make its measure the minimum. These
// match a `Result` better than the forms above do, and cannot be called.
template <typename Passphrase, typename... Records,
          typename = std::enable_if_t<(std::is_same_v<Records, Result> || ...)>>
ValidateResult Validate(const Passphrase& passphrase,
                        const Records&... records) = delete;
template <typename Passphrase, typename Record,
          typename = std::enable_if_t<std::is_same_v<Record, Result>>>
ValidateResult Validate(const Passphrase& passphrase, const Record* opts,
                        std::size_t count) = delete;

}  // namespace phrasemeter

#endif  // PHRASEMETER_LIB_H

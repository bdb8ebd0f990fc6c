// What the program reports: the tally of verdicts, the records' numbers,
// the verdict lines and the summary.
#ifndef PHRASEMETER_CLI_REPORT_H
#define PHRASEMETER_CLI_REPORT_H

#include <phrasemeter/lib.h>

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arguments.h"
#include "output.h"

namespace phrasemeter_cli {

// The verdicts so far.
struct Tally {
  std::array<std::uint64_t, 9> by_entropy{};
  std::uint64_t total = 0;
  std::uint64_t passed = 0;
  // Records seen to end in a CR, where the program looks for them.
  std::uint64_t ending_in_cr = 0;

  void Add(const phrasemeter::Result& result) {
    ++total;
    passed += result.Ok ? 1 : 0;
    ++by_entropy[static_cast<std::size_t>(result.Entropy)];
  }
  void Add(const Tally& other) {
    total += other.total;
    passed += other.passed;
    ending_in_cr += other.ending_in_cr;
    for (std::size_t i = 0; i < by_entropy.size(); ++i) {
      by_entropy[i] += other.by_entropy[i];
    }
  }
};

// A record's number in decimal, counted up in place: a list of a million
// passphrases numbers a million lines, and a conversion each would cost
// more than the rest of the line.
class RecordNumber {
 public:
  static constexpr std::size_t kMostDigits = 20;  // of a 64-bit count

  explicit RecordNumber(std::uint64_t value)
      : length_(static_cast<std::size_t>(
            std::to_chars(digits_.data(), digits_.data() + kMostDigits, value)
                .ptr -
            digits_.data())) {}

  void Advance() {
    for (std::size_t i = length_; i-- > 0;) {
      if (digits_[i] != '9') {
        ++digits_[i];
        return;
      }
      digits_[i] = '0';
    }
    // All nines: 99 becomes 100.
    digits_[0] = '1';
    digits_[length_++] = '0';
  }

  // Writes the digits at `at`, which has room for kMostDigits bytes (a copy
  // of fixed size is the fast one), and returns their end.
  char* Write(char* at) const {
    std::memcpy(at, digits_.data(), kMostDigits);
    return at + length_;
  }

 private:
  std::array<char, kMostDigits> digits_{};
  std::size_t length_;
};

// The most bytes `FormatVerdict` writes after the start of its line.
constexpr std::size_t kLongestVerdict = 64;

namespace detail {

// What follows the record number in a verdict line, for each format,
// entropy and verdict, padded to a size that one fixed copy moves.
struct VerdictEnd {
  static constexpr std::size_t kRoom = 32;
  std::array<char, kRoom> text{};
  std::size_t size = 0;

  constexpr void Append(std::string_view piece) {
    for (const char byte : piece) {
      text[size++] = byte;
    }
  }
};
// Two formats, each with entropies 0 to 8 and two verdicts.
using VerdictEnds = std::array<VerdictEnd, 36>;

constexpr std::size_t VerdictEndIndex(Format format, std::int64_t entropy,
                                      bool ok) {
  return (format == Format::kJson ? 18 : 0) +
         static_cast<std::size_t>(entropy) * 2 + (ok ? 1 : 0);
}

constexpr VerdictEnds MakeVerdictEnds() {
  VerdictEnds ends{};
  for (const Format format : {Format::kText, Format::kJson}) {
    for (std::int64_t entropy = 0; entropy <= 8; ++entropy) {
      for (const bool ok : {false, true}) {
        VerdictEnd& end = ends[VerdictEndIndex(format, entropy, ok)];
        const char digit[] = {static_cast<char>('0' + entropy)};
        if (format == Format::kJson) {
          end.Append(",\"entropy\":");
          end.Append(std::string_view(digit, 1));
          end.Append(ok ? ",\"ok\":true}\n" : ",\"ok\":false}\n");
        } else {
          end.Append("\t");
          end.Append(std::string_view(digit, 1));
          end.Append(ok ? "\tok\n" : "\tweak\n");
        }
      }
    }
  }
  return ends;
}

inline constexpr VerdictEnds kVerdictEnds = MakeVerdictEnds();

static_assert(RecordNumber::kMostDigits + VerdictEnd::kRoom <= kLongestVerdict);

}  // namespace detail

// What every verdict line of one input starts with, up to the record number:
// the input's name, when `named`, and in JSON the opening of the object.
// `utf8`: whether the terminal takes UTF-8 (see QuotedName).
std::string VerdictStart(Format format, std::string_view input, bool named,
                         bool utf8);

// Writes the verdict line for record `number` at `at`, which has room for
// `start.size() + kLongestVerdict` bytes, starting with `start` (from
// VerdictStart), and returns its end. Copies only: the number as it is
// kept, the rest from a table.
inline char* FormatVerdict(char* at, Format format, std::string_view start,
                           const RecordNumber& number,
                           const phrasemeter::Result& result) {
  std::memcpy(at, start.data(), start.size());
  at = number.Write(at + start.size());
  const detail::VerdictEnd& end = detail::kVerdictEnds[detail::VerdictEndIndex(
      format, result.Entropy, result.Ok)];
  std::memcpy(at, end.text.data(), detail::VerdictEnd::kRoom);
  return at + end.size;
}

// `min` is the --min given, if any; `bars_as_blocks` draws the chart with
// block characters (for a terminal) instead of plain text.
void WriteSummary(Output& out, Format format, const Tally& tally,
                  std::optional<std::int64_t> min, bool bars_as_blocks);

}  // namespace phrasemeter_cli

#endif  // PHRASEMETER_CLI_REPORT_H

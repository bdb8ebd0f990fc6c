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
// more than the rest of the line. The last two digits are a count of their
// own, written from a table, so that the digits before them change once
// in a hundred records: a copy of digits just changed byte by byte waits
// for those bytes to be stored.
class RecordNumber {
 public:
  static constexpr std::size_t kMostDigits = 20;  // of a 64-bit count

  explicit RecordNumber(std::uint64_t value)
      : last_two_(static_cast<std::size_t>(value % 100)) {
    if (value >= 100) {
      hundreds_length_ = static_cast<std::size_t>(
          std::to_chars(hundreds_.data(), hundreds_.data() + hundreds_.size(),
                        value / 100)
              .ptr -
          hundreds_.data());
    }
  }

  void Advance() {
    if (++last_two_ == 100) {
      last_two_ = 0;
      AdvanceHundreds();
    }
  }

  // Writes the digits at `at`, which has room for kMostDigits bytes (a copy
  // of fixed size is the fast one), and returns their end.
  char* Write(char* at) const {
    std::memcpy(at, hundreds_.data(), hundreds_.size());
    at += hundreds_length_;
    if (hundreds_length_ == 0 && last_two_ < 10) {
      *at = static_cast<char>('0' + last_two_);
      return at + 1;
    }
    std::memcpy(at, &kPairs[2 * last_two_], 2);
    return at + 2;
  }

 private:
  // "00" to "99".
  static constexpr char kPairs[] =
      "0001020304050607080910111213141516171819"
      "2021222324252627282930313233343536373839"
      "4041424344454647484950515253545556575859"
      "6061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";

  void AdvanceHundreds() {
    for (std::size_t i = hundreds_length_; i-- > 0;) {
      if (hundreds_[i] != '9') {
        ++hundreds_[i];
        return;
      }
      hundreds_[i] = '0';
    }
    // All nines, or none: 99 becomes 100, and 0 hundreds 1.
    hundreds_[0] = '1';
    if (hundreds_length_ > 0) {
      hundreds_[hundreds_length_] = '0';
    }
    ++hundreds_length_;
  }

  // The digits before the last two, none below 100.
  std::array<char, kMostDigits - 2> hundreds_{};
  std::size_t hundreds_length_ = 0;
  std::size_t last_two_;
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
  // Most lists are one unnamed input, whose lines start with the number:
  // no call to copy nothing.
  if (!start.empty()) {
    std::memcpy(at, start.data(), start.size());
    at += start.size();
  }
  at = number.Write(at);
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

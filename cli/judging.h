// Judging one passphrase: its measure by the rules in force, its place in
// the tally, and its verdict line.
#ifndef PHRASEMETER_CLI_JUDGING_H
#define PHRASEMETER_CLI_JUDGING_H

#include <phrasemeter/lib.h>

#include <cstddef>
#include <cstring>
#include <string_view>

#include "arguments.h"
#include "output.h"
#include "records.h"
#include "report.h"

namespace phrasemeter_cli {

// What every passphrase is judged by, and how its verdict is written.
struct Rules {
  phrasemeter::Options opts;
  std::size_t records_given;  // 0: the library's defaults apply
  // The check is off, so Validate does not measure: the program does, for
  // the verdict and the summary.
  bool measures_unchecked;
  Split split;
  // Lines end in CR LF: the CR before each newline is not measured.
  bool drops_cr;
  Format format;
  bool writes_verdicts;
  bool shows_names;
  bool utf8_names;  // see QuotedName

  // Lines that end in a CR are counted, for a note that they do.
  [[nodiscard]] bool CountsCr() const {
    return split == Split::kLines && !drops_cr;
  }
};

// Judges `passphrase` (a view or a meter) and counts it.
template <typename Passphrase>
phrasemeter::Result Measure(const Passphrase& passphrase, const Rules& rules,
                            Tally& tally) {
  phrasemeter::Result result =
      phrasemeter::Validate(passphrase, &rules.opts, rules.records_given).first;
  if (rules.measures_unchecked) {
    result.Entropy = phrasemeter::CheckEntropy(passphrase);
  }
  tally.Add(result);
  return result;
}

// A verdict in one byte, for verdicts held before their lines are written.
inline unsigned char Pack(const phrasemeter::Result& result) {
  return static_cast<unsigned char>(result.Entropy * 2 + (result.Ok ? 1 : 0));
}

inline phrasemeter::Result Unpack(unsigned char packed) {
  phrasemeter::Result result{};
  result.Entropy = packed / 2;
  result.Ok = (packed & 1U) != 0;
  return result;
}

// Writes the verdict of `result` for record `number`, which it advances.
inline void Write(const phrasemeter::Result& result, Format format,
                  std::string_view start, RecordNumber& number, Output& out) {
  if (char* at = out.Reserve(start.size() + kLongestVerdict)) {
    out.Commit(FormatVerdict(at, format, start, number, result));
  }
  number.Advance();
}

// Judges `passphrase` as record `number`, its verdict starting with `start`
// (see VerdictStart), written to `out` when verdicts are written.
template <typename Passphrase>
void JudgeOne(const Passphrase& passphrase, const Rules& rules,
              std::string_view start, RecordNumber& number, Tally& tally,
              Output& out) {
  const phrasemeter::Result result = Measure(passphrase, rules, tally);
  if (rules.writes_verdicts) {
    Write(result, rules.format, start, number, out);
  }
}

// `record`, within a block, as it is judged: without the CR that ends it
// where lines end in CR LF, and counted where such CRs are looked for.
inline std::string_view Record(std::string_view record, const Rules& rules,
                               Tally& tally) {
  if (rules.CountsCr() && !record.empty() && record.back() == '\r') {
    ++tally.ending_in_cr;
  }
  return WithoutEndingCr(record, rules.drops_cr);
}

// A record carried across blocks, as it is judged, counted as Record
// counts.
inline const phrasemeter::Meter& Carried(const Carry& carry, const Rules& rules,
                                         Tally& tally) {
  if (rules.CountsCr() && carry.ends_in_cr) {
    ++tally.ending_in_cr;
  }
  return carry.meter;
}

// Calls `judge` with each of `records`, each followed by `delimiter`.
template <typename Judge>
void ForEachRecord(std::string_view records, char delimiter, Judge judge) {
  const char* at = records.data();
  const char* const end = at + records.size();
  while (at != end) {
    const auto* stop = static_cast<const char*>(
        std::memchr(at, delimiter, static_cast<std::size_t>(end - at)));
    judge(std::string_view(at, static_cast<std::size_t>(stop - at)));
    at = stop + 1;
  }
}

}  // namespace phrasemeter_cli

#endif  // PHRASEMETER_CLI_JUDGING_H

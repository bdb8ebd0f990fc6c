// The verdict lines' table and the summary: what the program reports.
#include "report.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "quoting.h"

namespace phrasemeter_cli {

namespace {
constexpr std::size_t kBarWidth = 50;
}  // namespace

std::string VerdictStart(Format format, std::string_view input, bool named,
                         bool utf8) {
  // JsonString brings its own quotes. In text, QuotedName spells out control characters, so the
  // tab added after the name is the only one before the record number.
  if (format == Format::kJson) {
    return named ? "{\"input\":" + JsonString(input) + ",\"record\":"
                 : "{\"record\":";
  }
  return named ? QuotedName(input, utf8) + "\t" : "";
}

namespace {

// A bar of `count` against `largest` in eighths of a block, or in '#'.
std::string Bar(std::uint64_t count, std::uint64_t largest, bool as_blocks) {
  // Also keeps the division below from meeting a `largest` of 0, which occurs only when every
  // count is 0.
  if (count == 0) {
    return "";
  }
  // A count too small for one mark still shows one.
  const std::uint64_t eighths =
      std::max<std::uint64_t>(1, count * kBarWidth * 8 / largest);
  std::string bar;
  if (!as_blocks) {
    bar.assign(
        static_cast<std::size_t>(std::max<std::uint64_t>(1, eighths / 8)), '#');
    return bar;
  }
  // Indexed by the eighths left over after the whole blocks: 13 eighths are one full block and
  // kPartial[5]. Index 0 is empty, as nothing is left over then.
  static constexpr const char* kPartial[] = {
      "", "\u258F", "\u258E", "\u258D", "\u258C", "\u258B", "\u258A", "\u2589"};
  for (std::uint64_t i = 0; i < eighths / 8; ++i) {
    bar += "\u2588";
  }
  bar += kPartial[eighths % 8];
  return bar;
}

}  // namespace

void WriteSummary(Output& out, Format format, const Tally& tally,
                  std::optional<std::int64_t> min, bool bars_as_blocks) {
  // `min` itself is still consulted below, since a --min equal to the default must be reported as
  // given.
  const std::int64_t minimum =
      min.value_or(phrasemeter::DefaultOptions.Entropy);
  if (format == Format::kJson) {
    out.Append("{\"passphrases\":");
    out.AppendNumber(tally.total);
    out.Append(",\"passed\":");
    out.AppendNumber(tally.passed);
    out.Append(",\"minimum\":");
    out.Append(std::to_string(minimum));
    out.Append(min ? ",\"minimum_is_default\":false"
                   : ",\"minimum_is_default\":true");
    out.Append(",\"entropy_counts\":[");
    // The place in the array is the entropy, so zero counts are written too and keep the later
    // ones in position.
    for (std::size_t entropy = 0; entropy < tally.by_entropy.size();
         ++entropy) {
      out.Append(entropy == 0 ? "" : ",");
      out.AppendNumber(tally.by_entropy[entropy]);
    }
    out.Append("]}\n");
    return;
  }

  // One scale for all rows, so that the bars can be compared with each other.
  const std::uint64_t largest =
      *std::max_element(tally.by_entropy.begin(), tally.by_entropy.end());
  out.Append("entropy  passphrases\n");
  for (std::size_t entropy = 0; entropy < tally.by_entropy.size(); ++entropy) {
    char line[64];
    // The widths 7 and 11 are those of the heading's two words, which right-aligns the numbers
    // under them. Even a 20-digit count widens the row to only 29 characters, well within `line`.
    std::snprintf(line, sizeof line, "%7zu  %11llu", entropy,
                  static_cast<unsigned long long>(tally.by_entropy[entropy]));
    out.Append(line);
    const std::string bar =
        Bar(tally.by_entropy[entropy], largest, bars_as_blocks);
    // A row without a bar ends at its count, with no trailing spaces.
    if (!bar.empty()) {
      out.Append("  ");
      out.Append(bar);
    }
    out.Append("\n");
  }
  out.Append("minimum in force: ");
  out.Append(std::to_string(minimum));
  if (!min) {
    // The order matters: `minimum` alone cannot tell a default from a given value, so a missing
    // `min` is handled first. The last branch then covers a given minimum of 0 or less.
    out.Append(" (the library's default, which no passphrase can pass)");
  } else if (minimum > 0) {
    out.Append(" (from --min; more is needed to pass)");
  } else {
    out.Append(" (the check is off: every passphrase passes)");
  }
  out.Append("\npassed: ");
  out.AppendNumber(tally.passed);
  out.Append(" of ");
  out.AppendNumber(tally.total);
  out.Append("\n");
}

}  // namespace phrasemeter_cli

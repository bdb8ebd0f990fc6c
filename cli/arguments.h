// The command line of the phrasemeter program.
#ifndef PHRASEMETER_CLI_ARGUMENTS_H
#define PHRASEMETER_CLI_ARGUMENTS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace phrasemeter_cli {

// How an input is cut into passphrases.
enum class Split { kLines, kNul, kWhole };

inline char Delimiter(Split split) {
  return split == Split::kNul ? '\0' : '\n';
}

// How verdicts and the summary are written.
enum class Format { kText, kJson };

struct Arguments {
  Split split = Split::kLines;
  bool crlf = false;  // the CR of CR LF line ends is dropped
  Format format = Format::kText;
  std::optional<std::int64_t> min;  // none: no options record is given
  // Threads that judge each input; none given: as many as there are
  // cores for a large file, else 1. 0: as many as there are cores.
  std::optional<unsigned> jobs;
  // -H or --no-filename, the last given; none: names are shown when there
  // are two or more inputs.
  std::optional<bool> with_filename;
  bool summary = false;
  bool quiet = false;
  bool help = false;
  bool version = false;
  std::vector<std::string> inputs;  // file names, "-" for standard input

  // One line per passphrase goes to standard output.
  [[nodiscard]] bool WritesVerdicts() const { return !quiet && !summary; }
  // Every verdict starts with the name of its input.
  [[nodiscard]] bool ShowsNames() const {
    return with_filename.value_or(inputs.size() > 1);
  }
};

// Parses the command line in the GNU manner (getopt_long: combined short
// options, abbreviated long ones, options after file names, "--"). On a
// usage error writes the message and a hint to standard error and returns
// nothing; `utf8_names`: whether the terminal takes UTF-8, for the
// arguments a message repeats (see QuotedName).
std::optional<Arguments> ParseArguments(int argc, char** argv, bool utf8_names);

// Reads `text` as a signed 64-bit whole number, all of it: an optional sign
// and decimal digits, nothing else.
std::optional<std::int64_t> ParseWholeNumber(const std::string& text);

// The most threads that judge, which bounds the blocks in flight and so
// the memory they take.
constexpr unsigned kMostJobs = 64;

extern const char* const kUsage;

}  // namespace phrasemeter_cli

#endif  // PHRASEMETER_CLI_ARGUMENTS_H

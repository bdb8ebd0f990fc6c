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

enum class Format { kText, kJson };

struct Arguments {
  Split split = Split::kLines;
  Format format = Format::kText;
  std::optional<std::int64_t> min;  // none: no options record is given
  bool summary = false;
  bool quiet = false;
  bool help = false;
  bool version = false;
  std::vector<std::string> inputs;  // file names, "-" for standard input
};

// Parses argv[1..argc-1]. On a usage error returns false and sets `error`.
bool ParseArguments(int argc, const char* const* argv, Arguments& arguments,
                    std::string& error);

// Reads `text` as a signed 64-bit whole number, all of it: an optional sign
// and decimal digits, nothing else.
std::optional<std::int64_t> ParseWholeNumber(const std::string& text);

extern const char* const kUsage;

}  // namespace phrasemeter_cli

#endif  // PHRASEMETER_CLI_ARGUMENTS_H

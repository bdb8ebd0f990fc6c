#include "arguments.h"

#include <charconv>
#include <string_view>
#include <system_error>

namespace phrasemeter_cli {

const char* const kUsage =
    R"(Usage: phrasemeter [OPTION]... [FILE]...
Judges passphrases by the Shannon entropy of their bytes, a whole number of
bits per byte from 0 to 8. Passphrases are read from the FILEs, or from
standard input when there are none or for "-"; never from the command line.

Input, one passphrase per line by default (the "\n" is removed, nothing else):
  -0, --null         one passphrase per NUL-terminated record instead
      --whole        each input entire is one passphrase
Judgement:
      --min N        pass only passphrases whose entropy is greater than N, a
                     whole number; 0 or below switches the check off (every
                     passphrase passes, its entropy not measured). Without
                     --min the library's default minimum of 80 applies, and
                     no passphrase can pass it.
Output, one line per passphrase in input order by default:
                     RECORD<TAB>ENTROPY<TAB>ok|weak, RECORD counting from 1
      --format json  one JSON object per line instead:
                     {"record":1,"entropy":3,"ok":false}
      --summary      instead, how many passphrases got each entropy, with the
                     minimum in force and how many passed
  -q, --quiet        write nothing; only the exit status tells
  -h, --help         show this help and exit
      --version      show the version and exit

Exit status: 0 when every passphrase passed, 1 when at least one was weak,
2 for a usage error, an input that cannot be read or output that cannot be
written. No passphrase, nor any part of one, is ever written anywhere.
)";

std::optional<std::int64_t> ParseWholeNumber(const std::string& text) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    if (!digits.empty() && digits.front() == '-') {
      return std::nullopt;
    }
  }
  std::int64_t value = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value);
  if (digits.empty() || error != std::errc{} || stop != end) {
    return std::nullopt;
  }
  return value;
}

namespace {

// "--name=value" or "--name value": takes the value and moves past it.
bool TakeValue(std::string_view argument, std::string_view name, int argc,
               const char* const* argv, int& index, std::string& value,
               std::string& error) {
  if (argument.size() > name.size() && argument[name.size()] == '=') {
    value = std::string(argument.substr(name.size() + 1));
    return true;
  }
  if (index + 1 >= argc) {
    error = "option " + std::string(name) + " needs a value";
    return false;
  }
  value = argv[++index];
  return true;
}

bool IsOption(std::string_view argument, std::string_view name) {
  return argument == name || (argument.size() > name.size() &&
                              argument.substr(0, name.size()) == name &&
                              argument[name.size()] == '=');
}

}  // namespace

bool ParseArguments(int argc, const char* const* argv, Arguments& arguments,
                    std::string& error) {
  bool options_ended = false;
  bool null_given = false;
  bool whole_given = false;
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    if (options_ended || argument == "-" || argument.empty() ||
        argument.front() != '-') {
      arguments.inputs.emplace_back(argument);
    } else if (argument == "--") {
      options_ended = true;
    } else if (argument == "-0" || argument == "--null") {
      null_given = true;
    } else if (argument == "--whole") {
      whole_given = true;
    } else if (IsOption(argument, "--min")) {
      std::string value;
      if (!TakeValue(argument, "--min", argc, argv, index, value, error)) {
        return false;
      }
      arguments.min = ParseWholeNumber(value);
      if (!arguments.min) {
        error =
            "--min takes a whole number from -9223372036854775808 to "
            "9223372036854775807";
        return false;
      }
    } else if (IsOption(argument, "--format")) {
      std::string value;
      if (!TakeValue(argument, "--format", argc, argv, index, value, error)) {
        return false;
      }
      if (value == "text") {
        arguments.format = Format::kText;
      } else if (value == "json") {
        arguments.format = Format::kJson;
      } else {
        error = "--format is text or json";
        return false;
      }
    } else if (argument == "--summary") {
      arguments.summary = true;
    } else if (argument == "-q" || argument == "--quiet") {
      arguments.quiet = true;
    } else if (argument == "-h" || argument == "--help") {
      arguments.help = true;
    } else if (argument == "--version") {
      arguments.version = true;
    } else {
      error = "unknown option " + std::string(argument);
      return false;
    }
  }
  if (null_given && whole_given) {
    error = "--null and --whole exclude each other";
    return false;
  }
  arguments.split = null_given    ? Split::kNul
                    : whole_given ? Split::kWhole
                                  : Split::kLines;
  if (arguments.inputs.empty()) {
    arguments.inputs.emplace_back("-");
  }
  return true;
}

}  // namespace phrasemeter_cli

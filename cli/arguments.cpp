// The options, their parsing with getopt_long, and the usage text.
#include "arguments.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>

#include "quoting.h"

namespace phrasemeter_cli {

// Turns the command line into an Arguments value, or into a message on standard error and no
// value. ParseArguments hands a fresh Arguments to ParseInto, which lets getopt_long walk the
// options, stores each one as it comes, and checks how they combine only after the last. Numbers
// go through ParseWholeNumber, and whatever getopt_long rejects goes to ReportBadOption, which
// searches the same kOptions table to word its message. The parsing works through getopt's global
// variables (optind, opterr, optopt, optarg), so two threads must not parse at once.
const char* const kUsage =
    R"(Usage: phrasemeter [OPTION]... [FILE]...
Judges passphrases by the Shannon entropy of their bytes, a whole number of
bits per byte from 0 to 8. Passphrases are read from the FILEs, or from
standard input when there are none or for "-" (given once at most); never
from the command line. Typed at a terminal, they are not echoed.

Input, one passphrase per line by default (the "\n" is removed, nothing else):
  -0, --null         one passphrase per NUL-terminated record instead
      --whole        each input entire is one passphrase, newlines and all;
                     the mode for checking a single passphrase
      --crlf         lines end in CR LF: drop one CR before each newline
                     (without it the CR is measured with the passphrase, and
                     a line on standard error says so, once an input)
Judgement:
      --min N        pass only passphrases whose entropy is greater than N, a
                     whole number; 0 or below switches the check off (every
                     passphrase passes, and its entropy is still shown).
                     Without --min the library's default minimum of 80
                     applies, and no passphrase can pass it, nor one of 8
                     or more: a line on standard error says so, unless
                     --quiet is given.
Output, one line per passphrase in input order by default, each written
before the program waits for more input:
                     RECORD<TAB>ENTROPY<TAB>ok|weak, RECORD counting from 1
                     in each input, as grep -n does; with two or more inputs
                     NAME<TAB>RECORD<TAB>ENTROPY<TAB>ok|weak, NAME being the
                     input's name ("-" for standard input), in shell quotes
                     when it holds more than letters, digits and _-+=.,:/@%^
                     (bytes that are controls or not text as $'\ooo')
      --format json  one JSON object per line instead:
                     {"record":1,"entropy":3,"ok":false}, with an "input"
                     field first where names are shown
      --summary      instead, how many passphrases got each entropy, with the
                     minimum in force and how many passed
  -H, --with-filename
                     start every verdict with the input's name, even for
                     one input
      --no-filename  never start a verdict with the input's name
  -q, --quiet        write no verdicts and no summary; only the exit status
                     tells (errors are still written to standard error)
Speed:
  -j, --jobs N       judge with N threads, from 1 to 64, or 0 for as many as
                     there are cores; by default as many as there are cores
                     for a file of 1 MiB or more, else 1. With --whole, N
                     threads measure stretches of a regular file and join
                     them; from a pipe or standard input, any N above 1
                     means that one thread reads ahead while this one
                     measures. The output is the same for any N.
Information:
  -h, --help         show this help and exit
      --version      show the version and exit

On a terminal, a run that lasts more than a second shows its progress on
standard error (with a percentage and the time left when every input is a
regular file), unless the verdicts go to that terminal or the passphrases
are typed there. Where they are typed, a line there says how to end.

Exit status: 0 when every passphrase passed, 1 when at least one was weak,
2 for a usage error, an input that cannot be read (or is the output file)
or output that cannot be written, 3 when the input held no passphrase at
all; ended by a signal, the status a shell shows for that signal (a
reader that stops early, as head does, ends it by SIGPIPE: 141). No
passphrase, nor any part of one, is ever written anywhere.
)";

// Reads the entire text as one decimal number of 64 bits, or returns nothing. std::from_chars
// takes a leading '-' but neither '+' nor blanks, so one '+' is dropped by hand: "+5" gives 5 and
// "-3" gives -3, while "", "+", " 5" and "9223372036854775808" (one too large) give nothing.
std::optional<std::int64_t> ParseWholeNumber(const std::string& text) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    // With its '+' gone, "+-5" would otherwise be read as -5.
    if (!digits.empty() && digits.front() == '-') {
      return std::nullopt;
    }
  }
  std::int64_t value = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value);
  // std::from_chars reports success on "5x" and merely stops at the 'x', so the stop position has
  // to be compared with the end as well.
  if (digits.empty() || error != std::errc{} || stop != end) {
    return std::nullopt;
  }
  return value;
}

namespace {

// The message is printed as it is, so callers quote text that came from the command line before
// passing it in.
void UsageError(const std::string& message) {
  std::fprintf(stderr, "phrasemeter: %s\n", message.c_str());
}

// Values of the options that have no short form.
enum LongOnly : int {
  // Starting at 256 keeps these values apart from any option character, and ReportBadOption relies
  // on that when it tests optopt < 256.
  kWhole = 256,
  kMin,
  kFormat,
  kNoFilename,
  kSummary,
  kVersion,
  kCrlf
};

// An option with a short form carries that character as its value, so both spellings reach the
// same case in ParseInto. A new short form also needs its letter in the getopt_long string there
// and in the list of letters in ReportBadOption. The row of nulls ends the table for getopt_long
// and for LongOptionsNamed.
constexpr option kOptions[] = {
    {"null", no_argument, nullptr, '0'},
    {"whole", no_argument, nullptr, kWhole},
    {"crlf", no_argument, nullptr, kCrlf},
    {"min", required_argument, nullptr, kMin},
    {"format", required_argument, nullptr, kFormat},
    {"with-filename", no_argument, nullptr, 'H'},
    {"no-filename", no_argument, nullptr, kNoFilename},
    {"summary", no_argument, nullptr, kSummary},
    {"jobs", required_argument, nullptr, 'j'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// The long options whose names start with `name`: the one it names
// exactly, or every one it abbreviates.
std::vector<const option*> LongOptionsNamed(std::string_view name) {
  std::vector<const option*> found;
  for (const option& candidate : kOptions) {
    if (candidate.name == nullptr) {
      break;
    }
    const std::string_view full = candidate.name;
    // An exact name wins over abbreviations already collected, so a name that is also the start of
    // a longer one stays usable.
    if (full == name) {
      return {&candidate};
    }
    // "n" finds null and no-filename, "wh" finds only whole, and an empty name finds every option.
    if (full.substr(0, name.size()) == name) {
      found.push_back(&candidate);
    }
  }
  return found;
}

// What getopt_long found wrong, said in this program's words: its own
// messages repeat an argument raw, and one could hold bytes that act on
// the terminal. `problem` is what getopt_long returned, `element` the
// argument it was reading when the problem is with a long option.
void ReportBadOption(int problem, const char* element, bool utf8_names) {
  const auto quoted = [&](std::string_view text) {
    return QuotedName(text, utf8_names);
  };
  // A missing value can belong to either form. For a short option the element may be a cluster
  // such as "-qj", so the message names the character in optopt instead of the element.
  const bool long_option = std::strncmp(element, "--", 2) == 0;
  if (problem == ':') {
    UsageError("option " +
               (long_option ? quoted(element)
                            : "-" + std::string(1, static_cast<char>(optopt))) +
               " needs a value");
    return;
  }
  // optopt holds the character of an unknown short option, or the value of
  // the long option used wrongly (for some, a short option's character).
  if (optopt != 0 && optopt < 256 && std::strchr("0Hjqh", optopt) == nullptr) {
    UsageError("unknown option " +
               quoted("-" + std::string(1, static_cast<char>(optopt))));
    return;
  }
  // The option's name, without its dashes and any value given with '='.
  std::string_view name = element;
  // Removing more characters than the view holds is undefined, hence the minimum.
  name.remove_prefix(std::min<std::size_t>(2, name.size()));
  // Without a '=', find returns npos and the whole name is kept.
  name = name.substr(0, name.find('='));
  const std::vector<const option*> named = LongOptionsNamed(name);
  // A single match means the name itself was understood, so the fault lies in the value given with
  // '='. The message uses the full name from the table: "--qui=1" is reported as --quiet.
  if (named.size() == 1) {
    UsageError("option --" + std::string(named.front()->name) +
               " takes no value");
  } else if (named.size() > 1) {
    std::string choices;
    for (const option* candidate : named) {
      choices +=
          std::string(choices.empty() ? "" : ", ") + "--" + candidate->name;
    }
    UsageError("option " + quoted("--" + std::string(name)) +
               " is ambiguous: " + choices);
  } else {
    UsageError("unknown option " + quoted("--" + std::string(name)));
  }
}

// Stops at the first problem with one message and returns false, leaving `arguments` partly
// filled. A repeated option overrides its earlier value. argc must be at least 1, since the first
// entry is overwritten.
bool ParseInto(int argc, char** argv, bool utf8_names, Arguments& arguments) {
  // getopt_long reorders its argument list and names the program by its
  // first entry: give it a copy that says "phrasemeter" whatever the path.
  std::vector<char*> list(argv, argv + argc);
  // The list points into this string, so it has to live as long as the parsing does.
  std::string name = "phrasemeter";
  list[0] = name.data();
  // Ends the copy with a null as argv itself ends; the inputs taken below must leave this entry
  // out.
  list.push_back(nullptr);

  bool null_given = false;
  bool whole_given = false;
  // Scanning starts after the program's name, and opterr at 0 silences getopt_long's own messages,
  // which ReportBadOption replaces.
  optind = 1;
  opterr = 0;
  int option_value = 0;
  // The leading ':' tells a missing value apart from an unknown option.
  while ((option_value = getopt_long(argc, list.data(), ":0Hj:qh", kOptions,
                                     nullptr)) != -1) {
    switch (option_value) {
      case '0':
        null_given = true;
        break;
      case kWhole:
        whole_given = true;
        break;
      case kCrlf:
        arguments.crlf = true;
        break;
      case kMin:
        // getopt_long takes the next argument as the value even when it begins with a dash, so
        // "--min -1" arrives here as -1.
        arguments.min = ParseWholeNumber(optarg);
        if (!arguments.min) {
          UsageError(
              "--min takes a whole number: with 1 to 7, passphrases whose "
              "measure (0 to 8) is greater pass; 0 or below switches the "
              "check off");
          return false;
        }
        break;
      case kFormat:
        if (std::strcmp(optarg, "text") == 0) {
          arguments.format = Format::kText;
        } else if (std::strcmp(optarg, "json") == 0) {
          arguments.format = Format::kJson;
        } else {
          UsageError("--format is text or json");
          return false;
        }
        break;
      case 'H':
        arguments.with_filename = true;
        break;
      case kNoFilename:
        arguments.with_filename = false;
        break;
      case 'j': {
        const std::optional<std::int64_t> jobs = ParseWholeNumber(optarg);
        // The range is checked before the cast to unsigned, which would turn -1 into a huge count.
        // 0 is accepted and stored as 0.
        if (!jobs || *jobs < 0 || *jobs > kMostJobs) {
          UsageError("--jobs takes a whole number from 0 to " +
                     std::to_string(kMostJobs));
          return false;
        }
        arguments.jobs = static_cast<unsigned>(*jobs);
        break;
      }
      case kSummary:
        arguments.summary = true;
        break;
      case 'q':
        arguments.quiet = true;
        break;
      case 'h':
        arguments.help = true;
        break;
      case kVersion:
        arguments.version = true;
        break;
      default:
        // Both ':' and '?' end up here. optind has already moved past a long option, so the entry
        // before it is the one at fault; it is read from `list` because getopt_long may have
        // reordered that copy.
        ReportBadOption(option_value, list[optind - 1], utf8_names);
        return false;
    }
  }
  // Tested after the loop, so the order in which the two were given does not matter.
  if (null_given && whole_given) {
    UsageError("--null and --whole exclude each other");
    return false;
  }
  arguments.split = null_given    ? Split::kNul
                    : whole_given ? Split::kWhole
                                  : Split::kLines;
  if (arguments.crlf && arguments.split != Split::kLines) {
    UsageError("--crlf is for lines, not with --null or --whole");
    return false;
  }
  // getopt_long has moved the options to the front, so the inputs start at optind in the order
  // given: "a --quiet b" becomes "--quiet a b" and leaves a and b. The last entry is the added
  // null.
  arguments.inputs.assign(list.begin() + optind, list.end() - 1);
  if (arguments.inputs.empty()) {
    arguments.inputs.emplace_back("-");
  }
  // Read twice, standard input would be judged once and then found empty.
  if (std::count(arguments.inputs.begin(), arguments.inputs.end(), "-") > 1) {
    UsageError("standard input (-) is given more than once");
    return false;
  }
  return true;
}

}  // namespace

// Returns nothing once the error and a hint have been printed. --help and --version are only
// recorded for the caller, so a bad option beside them still fails. `utf8_names` affects only how
// error messages quote arguments.
std::optional<Arguments> ParseArguments(int argc, char** argv,
                                        bool utf8_names) {
  Arguments arguments;
  if (!ParseInto(argc, argv, utf8_names, arguments)) {
    std::fputs("Try 'phrasemeter --help' for more.\n", stderr);
    return std::nullopt;
  }
  return arguments;
}

}  // namespace phrasemeter_cli

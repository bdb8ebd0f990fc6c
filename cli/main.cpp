// phrasemeter: judges passphrases read from files or standard input with
// the library's Validate, for shells, scripts and audits of whole lists.
#include <fcntl.h>
#include <phrasemeter/lib.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "arguments.h"
#include "records.h"
#include "report.h"

namespace {

using phrasemeter_cli::Arguments;
using phrasemeter_cli::RecordReader;

constexpr int kAllPassed = 0;
constexpr int kSomeWeak = 1;
constexpr int kTrouble = 2;

// Names an input in messages; the name is the user's own argument.
std::string InputName(const std::string& input) {
  return input == "-" ? "standard input" : input;
}

void Complain(const std::string& what, int error) {
  std::fprintf(stderr, "phrasemeter: %s: %s\n", what.c_str(),
               std::strerror(error));
}

int WriteText(const char* text) {
  phrasemeter_cli::Output out(STDOUT_FILENO);
  out.Append(text);
  if (!out.Flush()) {
    if (out.Error() != EPIPE) {
      Complain("standard output", out.Error());
    }
    return kTrouble;
  }
  return kAllPassed;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away (as `| head` does) shows up as EPIPE on write.
  std::signal(SIGPIPE, SIG_IGN);

  Arguments arguments;
  std::string usage_error;
  if (!phrasemeter_cli::ParseArguments(argc, argv, arguments, usage_error)) {
    std::fprintf(stderr,
                 "phrasemeter: %s\nTry 'phrasemeter --help' for more.\n",
                 usage_error.c_str());
    return kTrouble;
  }
  if (arguments.help) {
    return WriteText(phrasemeter_cli::kUsage);
  }
  if (arguments.version) {
    const std::string version =
        "phrasemeter " + std::to_string(PHRASEMETER_VERSION_MAJOR) + "." +
        std::to_string(PHRASEMETER_VERSION_MINOR) + "." +
        std::to_string(PHRASEMETER_VERSION_PATCH) + "\n";
    return WriteText(version.c_str());
  }

  phrasemeter::Options opts;
  if (arguments.min) {
    opts.Entropy = *arguments.min;
  }
  const bool write_verdicts = !arguments.quiet && !arguments.summary;

  phrasemeter_cli::Output out(STDOUT_FILENO);
  phrasemeter_cli::Tally tally;
  phrasemeter_cli::Progress progress(!arguments.quiet &&
                                     isatty(STDERR_FILENO) == 1);
  bool input_failed = false;
  std::size_t bytes_before = 0;

  for (const std::string& input : arguments.inputs) {
    const int fd =
        input == "-" ? STDIN_FILENO : open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      Complain(InputName(input), errno);
      input_failed = true;
      continue;
    }
    RecordReader reader(fd, arguments.split);
    std::string_view passphrase;
    RecordReader::Status status;
    while ((status = reader.Next(passphrase)) ==
               RecordReader::Status::kRecord &&
           !out.Failed()) {
      // No record at all means the defaults; one record replaces them.
      const phrasemeter::Result result =
          (arguments.min ? phrasemeter::Validate(passphrase, opts)
                         : phrasemeter::Validate(passphrase))
              .first;
      tally.Add(result);
      if (write_verdicts) {
        phrasemeter_cli::WriteVerdict(out, arguments.format, tally.total,
                                      result);
      }
      if (tally.total % 256 == 0) {
        progress.Update(tally.total, bytes_before + reader.BytesRead());
      }
    }
    if (status == RecordReader::Status::kError) {
      Complain(InputName(input), reader.Error());
      input_failed = true;
    }
    bytes_before += reader.BytesRead();
    if (fd != STDIN_FILENO) {
      close(fd);
    }
    if (out.Failed()) {
      break;
    }
  }
  progress.Finish();

  if (arguments.summary && !arguments.quiet) {
    phrasemeter_cli::WriteSummary(out, arguments.format, tally, arguments.min,
                                  isatty(STDOUT_FILENO) == 1);
  }
  if (!out.Flush()) {
    // A closed pipe is the reader's choice to stop: end quietly.
    if (out.Error() != EPIPE) {
      Complain("standard output", out.Error());
    }
    return kTrouble;
  }
  if (input_failed) {
    return kTrouble;
  }
  return tally.passed == tally.total ? kAllPassed : kSomeWeak;
}

// phrasemeter: judges passphrases read from files or standard input with
// the library's Validate, for shells, scripts and audits of whole lists.
#include <fcntl.h>
#include <langinfo.h>
#include <phrasemeter/lib.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "arguments.h"
#include "examiner.h"
#include "quoting.h"
#include "report.h"
#include "terminal.h"

namespace {

using phrasemeter_cli::Arguments;
using phrasemeter_cli::Output;

enum ExitStatus : int {
  kAllPassed = 0,
  kSomeWeak = 1,
  // A usage error, an input that cannot be read, output that cannot be
  // written, or any other failure.
  kTrouble = 2,
  // The input held no passphrase, so nothing passed.
  kNothingJudged = 3,
  // Never a status: the reader of standard output went away, and the
  // program ends as SIGPIPE ends it.
  kReaderGone = -1,
};

std::string InputName(const std::string& input, bool utf8) {
  return input == "-" ? "standard input"
                      : phrasemeter_cli::QuotedName(input, utf8);
}

// Whether the terminal takes UTF-8, as the locale says: names shown keep
// their UTF-8 characters then, and are spelled out byte by byte otherwise.
bool LocaleIsUtf8() {
  std::setlocale(LC_CTYPE, "");
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

void Complain(const std::string& what, const char* reason) {
  std::fprintf(stderr, "phrasemeter: %s: %s\n", what.c_str(), reason);
}

// Passphrases pass through this process's memory: keep them out of core
// dumps and away from other processes' debuggers, as key agents do.
void KeepMemoryPrivate() {
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

// Writes what is left: kAllPassed when all of it was written. A reader
// that has gone away (as `| head` does) has chosen to stop, which the
// program does quietly, as SIGPIPE would have made it.
int FinishOutput(Output& out) {
  if (out.Flush()) {
    return kAllPassed;
  }
  if (out.Error() == EPIPE) {
    return kReaderGone;
  }
  Complain("standard output", std::strerror(out.Error()));
  return kTrouble;
}

// Which of descriptors 0 and 1 the program was started without.
struct ClosedStandardDescriptors {
  bool input = false;
  bool output = false;
};

// Holds each of descriptors 0, 1 and 2 found closed on /dev/null, so that
// nothing the program opens takes its number: a file opened as 0 would be
// read again for "-", and one opened as 1 or 2 would be where verdicts or
// messages go. The program still treats standard input and output as
// closed, whether or not /dev/null could be opened.
ClosedStandardDescriptors ReserveStandardDescriptors() {
  bool closed[3] = {};
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    closed[fd] = fcntl(fd, F_GETFD) == -1 && errno == EBADF;
    if (closed[fd]) {
      // Takes the lowest free number, which is this one.
      open("/dev/null", O_RDWR);
    }
  }
  return {closed[STDIN_FILENO], closed[STDOUT_FILENO]};
}

// Standard output, or -1 where it was closed, so that every write to it
// fails as it would have.
int OutputDescriptor(const ClosedStandardDescriptors& closed) {
  return closed.output ? -1 : STDOUT_FILENO;
}

int WriteText(const std::string& text,
              const ClosedStandardDescriptors& closed) {
  Output out(OutputDescriptor(closed));
  out.Append(text);
  return FinishOutput(out);
}

// What fstat says of `fd`; nothing, with errno set, when it fails.
std::optional<struct stat> FileStatus(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    return std::nullopt;
  }
  return status;
}

bool SameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

bool SameTerminal(int fd, int other) {
  struct stat status {};
  struct stat other_status {};
  return isatty(fd) == 1 && isatty(other) == 1 && fstat(fd, &status) == 0 &&
         fstat(other, &other_status) == 0 &&
         status.st_rdev == other_status.st_rdev;
}

// Without --jobs, a regular file of this size or more is judged by a
// thread per core; anything smaller, a pipe or a terminal by this thread.
constexpr off_t kLargeInput = off_t{1} << 20;

bool IsRegular(const struct stat& status) { return S_ISREG(status.st_mode); }

unsigned AvailableCores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  const int count = sched_getaffinity(0, sizeof cores, &cores) == 0
                        ? CPU_COUNT(&cores)
                        : static_cast<int>(std::thread::hardware_concurrency());
  return static_cast<unsigned>(
      std::clamp(count, 1, static_cast<int>(phrasemeter_cli::kMostJobs)));
}

// `input`: what fstat says of the input. A regular file that one read takes
// whole is one block, which more threads would only hand around.
unsigned JobsFor(const struct stat& input, const Arguments& arguments) {
  const bool regular = IsRegular(input);
  if (regular &&
      input.st_size <= static_cast<off_t>(phrasemeter_cli::kBlockSize)) {
    return 1;
  }
  if (arguments.jobs) {
    return *arguments.jobs == 0 ? AvailableCores() : *arguments.jobs;
  }
  return regular && input.st_size >= kLargeInput ? AvailableCores() : 1;
}

// The highest measure there is; a minimum of it or more passes nothing.
constexpr std::int64_t kHighestMeasure = 8;

// How to type passphrases at a terminal, and how to end, for each way of
// cutting them.
const char* TypingHint(phrasemeter_cli::Split split) {
  switch (split) {
    case phrasemeter_cli::Split::kNul:
      return "phrasemeter: type passphrases (they are not shown), each ended "
             "by Ctrl-@; Ctrl-D at the start of a line ends\n";
    case phrasemeter_cli::Split::kWhole:
      return "phrasemeter: type the passphrase (it is not shown; Enter adds a "
             "newline to it); Ctrl-D twice ends it\n";
    case phrasemeter_cli::Split::kLines:
      break;
  }
  return "phrasemeter: type one passphrase a line (they are not shown); "
         "Ctrl-D at the start of a line ends\n";
}

bool ReadsStandardInput(const Arguments& arguments) {
  return std::find(arguments.inputs.begin(), arguments.inputs.end(), "-") !=
         arguments.inputs.end();
}

// A progress line on the terminal that shows the verdicts, or where the
// user types passphrases, would be glued to their lines.
bool ShowProgress(const Arguments& arguments) {
  return !arguments.quiet && isatty(STDERR_FILENO) == 1 &&
         !(arguments.WritesVerdicts() &&
           SameTerminal(STDOUT_FILENO, STDERR_FILENO)) &&
         !(ReadsStandardInput(arguments) &&
           SameTerminal(STDIN_FILENO, STDERR_FILENO));
}

// The size of all inputs together, when every one is a regular file.
std::optional<std::uint64_t> TotalSize(const Arguments& arguments) {
  std::uint64_t total = 0;
  for (const std::string& input : arguments.inputs) {
    struct stat status {};
    if ((input == "-" ? fstat(STDIN_FILENO, &status)
                      : stat(input.c_str(), &status)) != 0 ||
        !IsRegular(status)) {
      return std::nullopt;
    }
    total += static_cast<std::uint64_t>(status.st_size);
  }
  return total;
}

// The descriptor of `input` ("-" for standard input) to read, or -1 with
// the reason in errno.
int OpenInput(const std::string& input,
              const ClosedStandardDescriptors& closed) {
  if (input != "-") {
    return open(input.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (closed.input) {
    errno = EBADF;
    return -1;
  }
  return STDIN_FILENO;
}

// Opens `input` ("-" for standard input) and judges it. Returns null when
// it was judged, else why it could not be, for a message that names it.
// `output`: what fstat says of standard output, unless it is closed.
const char* JudgeInput(const std::string& input,
                       const ClosedStandardDescriptors& closed,
                       const std::optional<struct stat>& output,
                       const Arguments& arguments,
                       phrasemeter_cli::Examiner& examiner) {
  const int fd = OpenInput(input, closed);
  if (fd < 0) {
    return std::strerror(errno);
  }
  const char* reason = nullptr;
  const std::optional<struct stat> status = FileStatus(fd);
  if (!status) {
    reason = std::strerror(errno);
  } else if (output && IsRegular(*output) && IsRegular(*status) &&
             SameFile(*status, *output)) {
    // Reading the file it appends to, the program would never reach its
    // end.
    reason = "input file is output file";
  } else if (const int error = examiner.Input(fd, input, *status,
                                              JobsFor(*status, arguments))) {
    reason = std::strerror(error);
  }
  if (fd != STDIN_FILENO) {
    close(fd);
  }
  return reason;
}

int Run(int argc, char** argv) {
  const ClosedStandardDescriptors closed = ReserveStandardDescriptors();
  KeepMemoryPrivate();

  const bool utf8 = LocaleIsUtf8();
  const std::optional<Arguments> parsed =
      phrasemeter_cli::ParseArguments(argc, argv, utf8);
  if (!parsed) {
    return kTrouble;
  }
  const Arguments& arguments = *parsed;
  if (arguments.help) {
    return WriteText(phrasemeter_cli::kUsage, closed);
  }
  if (arguments.version) {
    return WriteText("phrasemeter " +
                         std::to_string(PHRASEMETER_VERSION_MAJOR) + "." +
                         std::to_string(PHRASEMETER_VERSION_MINOR) + "." +
                         std::to_string(PHRASEMETER_VERSION_PATCH) + "\n",
                     closed);
  }

  if (!arguments.quiet) {
    if (!arguments.min) {
      std::fputs(
          "phrasemeter: without --min the default minimum of 80 is in force, "
          "which no passphrase can pass\n",
          stderr);
    } else if (*arguments.min >= kHighestMeasure) {
      std::fprintf(stderr,
                   "phrasemeter: with --min %lld a minimum of %lld is in "
                   "force, which no passphrase can pass\n",
                   static_cast<long long>(*arguments.min),
                   static_cast<long long>(*arguments.min));
    }
    if (ReadsStandardInput(arguments) && isatty(STDIN_FILENO) == 1) {
      std::fputs(TypingHint(arguments.split), stderr);
    }
  }
  // Closed, standard output holds no file that an input could be.
  std::optional<struct stat> output;
  if (!closed.output) {
    output = FileStatus(STDOUT_FILENO);
    if (!output) {
      Complain("standard output", std::strerror(errno));
      return kTrouble;
    }
  }

  Output out(OutputDescriptor(closed));
  const bool shows_progress = ShowProgress(arguments);
  phrasemeter_cli::Terminal terminal(
      shows_progress, shows_progress ? TotalSize(arguments) : std::nullopt,
      ReadsStandardInput(arguments) && isatty(STDIN_FILENO) == 1);
  phrasemeter_cli::Examiner examiner(arguments, utf8, out, terminal);
  // Verdicts already made go out before a message, so that where both
  // reach one file the order is that of the inputs.
  const auto complain = [&](const std::string& input, const char* reason) {
    out.Flush();
    terminal.Erase();
    Complain(InputName(input, utf8), reason);
  };
  bool input_failed = false;
  for (const std::string& input : arguments.inputs) {
    const std::uint64_t ending_in_cr = examiner.Verdicts().ending_in_cr;
    if (const char* reason =
            JudgeInput(input, closed, output, arguments, examiner)) {
      complain(input, reason);
      input_failed = true;
    }
    // Lists from elsewhere often end their lines in CR LF.
    if (!arguments.quiet && examiner.Verdicts().ending_in_cr > ending_in_cr) {
      complain(input,
               "lines end in a carriage return, which is measured with "
               "each passphrase; --crlf drops it");
    }
    if (out.Failed()) {
      break;
    }
  }
  terminal.Erase();

  const phrasemeter_cli::Tally& tally = examiner.Verdicts();
  if (arguments.summary && !arguments.quiet) {
    phrasemeter_cli::WriteSummary(out, arguments.format, tally, arguments.min,
                                  isatty(STDOUT_FILENO) == 1);
  }
  if (const int finished = FinishOutput(out); finished != kAllPassed) {
    return finished;
  }
  if (input_failed) {
    return kTrouble;
  }
  if (tally.total == 0) {
    return kNothingJudged;
  }
  return tally.passed == tally.total ? kAllPassed : kSomeWeak;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away shows up as EPIPE on write, so that the
  // program can restore the terminal first; then it ends by SIGPIPE, as
  // grep does, unless it was started with SIGPIPE ignored.
  const bool pipe_signal_ignored = std::signal(SIGPIPE, SIG_IGN) == SIG_IGN;
  // Every failure ends with a message and a status, never with an abort.
  int status = kTrouble;
  try {
    status = Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("phrasemeter: out of memory\n", stderr);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "phrasemeter: %s\n", error.what());
  }
  if (status == kReaderGone) {
    if (!pipe_signal_ignored) {
      std::signal(SIGPIPE, SIG_DFL);
      std::raise(SIGPIPE);
    }
    status = kTrouble;
  }
  return status;
}

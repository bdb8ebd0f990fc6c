// phrasemeter: judges passphrases read from files or standard input with
// the library's Validate, for shells, scripts and audits of whole lists.
#include <fcntl.h>
#include <phrasemeter/lib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "arguments.h"
#include "records.h"
#include "report.h"

namespace {

using phrasemeter_cli::Arguments;
using phrasemeter_cli::Output;
using phrasemeter_cli::RecordReader;

enum ExitStatus : int {
  kAllPassed = 0,
  kSomeWeak = 1,
  // A usage error, an input that cannot be read, output that cannot be
  // written, or any other failure.
  kTrouble = 2,
  // The input held no passphrase, so nothing passed.
  kNothingJudged = 3,
};

// A file name as the user could type it back: as it is when plain, else in
// single quotes, with control characters spelled out so that a name cannot
// move the cursor or colour the terminal.
std::string QuotedName(std::string_view name) {
  constexpr std::string_view kPlain =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
      "_-+=.,:/@%^";
  if (!name.empty() && name.find_first_not_of(kPlain) == std::string::npos) {
    return std::string(name);
  }
  std::string quoted = "'";
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\'') {
      quoted += "'\\''";
    } else if (byte < 0x20 || byte == 0x7f) {
      char escaped[16];
      std::snprintf(escaped, sizeof escaped, "'$'\\%03o''", byte);
      quoted += escaped;
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string InputName(const std::string& input) {
  return input == "-" ? "standard input" : QuotedName(input);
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

// Writes what is left; a reader that has gone away (as `| head` does) is
// its own choice to stop and ends the program quietly.
bool FinishOutput(Output& out) {
  if (out.Flush()) {
    return true;
  }
  if (out.Error() != EPIPE) {
    Complain("standard output", std::strerror(out.Error()));
  }
  return false;
}

int WriteText(const std::string& text) {
  Output out(STDOUT_FILENO);
  out.Append(text);
  return FinishOutput(out) ? kAllPassed : kTrouble;
}

struct FileIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode;
  }
};

// Which regular file `fd` is open on, if it is one.
std::optional<FileIdentity> RegularFile(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  return FileIdentity{status.st_dev, status.st_ino};
}

bool SameTerminal(int fd, int other) {
  struct stat status {};
  struct stat other_status {};
  return isatty(fd) == 1 && isatty(other) == 1 && fstat(fd, &status) == 0 &&
         fstat(other, &other_status) == 0 &&
         status.st_rdev == other_status.st_rdev;
}

// The passphrases of every input in turn, judged as one list.
class Judge {
 public:
  Judge(const Arguments& arguments, Output& out,
        phrasemeter_cli::Progress& progress)
      : arguments_(arguments),
        records_given_(arguments.min ? 1 : 0),
        out_(out),
        progress_(progress) {
    // Without --min no record is given, so that the library's defaults
    // apply.
    opts_.Entropy = arguments.min.value_or(0);
  }

  // Judges what `fd` holds; false when it could not be read to the end.
  bool Input(int fd, const std::string& name) {
    RecordReader reader(fd, arguments_.split, [&](std::uint64_t bytes_read) {
      progress_.Update(tally_.total, bytes_before_ + bytes_read);
      out_.Flush();
    });
    phrasemeter_cli::Record record;
    RecordReader::Status status;
    while ((status = reader.Next(record)) == RecordReader::Status::kRecord &&
           !out_.Failed()) {
      const phrasemeter::Result result =
          (record.meter != nullptr
               ? phrasemeter::Validate(*record.meter, &opts_, records_given_)
               : phrasemeter::Validate(record.bytes, &opts_, records_given_))
              .first;
      tally_.Add(result);
      if (arguments_.WritesVerdicts()) {
        phrasemeter_cli::WriteVerdict(out_, arguments_.format, tally_.total,
                                      result);
      }
    }
    bytes_before_ += reader.BytesRead();
    if (status == RecordReader::Status::kError) {
      Complain(name, std::strerror(reader.Error()));
      return false;
    }
    return true;
  }

  const phrasemeter_cli::Tally& Verdicts() const { return tally_; }

 private:
  const Arguments& arguments_;
  phrasemeter::Options opts_;
  std::size_t records_given_;
  Output& out_;
  phrasemeter_cli::Progress& progress_;
  phrasemeter_cli::Tally tally_;
  std::uint64_t bytes_before_ = 0;
};

// A progress line on the terminal that shows the verdicts, or where the
// user types passphrases, would be glued to their lines.
bool ShowProgress(const Arguments& arguments) {
  const bool reads_standard_input =
      std::find(arguments.inputs.begin(), arguments.inputs.end(), "-") !=
      arguments.inputs.end();
  return !arguments.quiet && isatty(STDERR_FILENO) == 1 &&
         !(arguments.WritesVerdicts() &&
           SameTerminal(STDOUT_FILENO, STDERR_FILENO)) &&
         !(reads_standard_input && SameTerminal(STDIN_FILENO, STDERR_FILENO));
}

int Run(int argc, char** argv) {
  KeepMemoryPrivate();
  // A reader that goes away shows up as EPIPE on write.
  std::signal(SIGPIPE, SIG_IGN);

  const std::optional<Arguments> parsed =
      phrasemeter_cli::ParseArguments(argc, argv);
  if (!parsed) {
    return kTrouble;
  }
  const Arguments& arguments = *parsed;
  if (arguments.help) {
    return WriteText(phrasemeter_cli::kUsage);
  }
  if (arguments.version) {
    return WriteText("phrasemeter " +
                     std::to_string(PHRASEMETER_VERSION_MAJOR) + "." +
                     std::to_string(PHRASEMETER_VERSION_MINOR) + "." +
                     std::to_string(PHRASEMETER_VERSION_PATCH) + "\n");
  }

  Output out(STDOUT_FILENO);
  phrasemeter_cli::Progress progress(ShowProgress(arguments));
  Judge judge(arguments, out, progress);
  const std::optional<FileIdentity> output_file = RegularFile(STDOUT_FILENO);
  bool input_failed = false;
  for (const std::string& input : arguments.inputs) {
    const int fd =
        input == "-" ? STDIN_FILENO : open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      Complain(InputName(input), std::strerror(errno));
      input_failed = true;
      continue;
    }
    // Reading the file it appends to, the program would never reach its end.
    if (output_file && RegularFile(fd) == output_file) {
      Complain(InputName(input), "input file is output file");
      input_failed = true;
    } else if (!judge.Input(fd, InputName(input))) {
      input_failed = true;
    }
    if (fd != STDIN_FILENO) {
      close(fd);
    }
    if (out.Failed()) {
      break;
    }
  }
  progress.Finish();

  const phrasemeter_cli::Tally& tally = judge.Verdicts();
  if (arguments.summary && !arguments.quiet) {
    phrasemeter_cli::WriteSummary(out, arguments.format, tally, arguments.min,
                                  isatty(STDOUT_FILENO) == 1);
  }
  if (!FinishOutput(out) || input_failed) {
    return kTrouble;
  }
  if (tally.total == 0) {
    return kNothingJudged;
  }
  return tally.passed == tally.total ? kAllPassed : kSomeWeak;
}

}  // namespace

int main(int argc, char** argv) {
  // Every failure ends with a message and a status, never with an abort.
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("phrasemeter: out of memory\n", stderr);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "phrasemeter: %s\n", error.what());
  }
  return kTrouble;
}

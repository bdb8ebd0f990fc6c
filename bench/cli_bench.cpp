// End-to-end throughput of the phrasemeter program on a list of four million
// passphrases in a file, with 1, 2 and 4 threads and with every core, beside
// the library's own throughput on the same passphrases in memory in one
// thread, and with one thread and --summary beside its verdicts; of --whole
// on 1 GiB of random bytes in a file, with one thread beside CheckEntropy on
// the same bytes in memory and with every core beside cat copying the file
// to /dev/null; and of --whole on 1500 files of ten bytes with 2 threads
// beside 1, where a set-up per input would show. Then the ratios (medians
// when the program runs with --benchmark_repetitions).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <phrasemeter/lib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "generated_inputs.h"
#include "times_reporter.h"

extern char** environ;

namespace {

constexpr int kPassphrases = 4000000;
constexpr std::size_t kWholeBytes = std::size_t{1} << 30;
constexpr int kSmallFiles = 1500;
const phrasemeter::Options kOptions{0, 0, 3, 0};

// Four million passphrases of 8 to 64 bytes drawn from 73 printable
// characters, as the lines of one text.
struct PassphraseList {
  std::string text;
  std::vector<std::size_t> ends;  // of each line, before its "\n"

  // Views of the lines, valid while `text` is.
  std::vector<std::string_view> Lines() const {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (const std::size_t end : ends) {
      lines.push_back(std::string_view(text).substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }
};

struct Jobs {
  int count;  // for --jobs
  const char* label;
  double target;  // of the share; 0: none
};
constexpr Jobs kJobs[] = {
    {1, "1 job", 0.7}, {2, "2 jobs", 0}, {4, "4 jobs", 2.0}, {0, "all", 0}};

std::string Name(int jobs) {
  return "CommandLine/list-4M/jobs:" + std::to_string(jobs);
}
const char* const kSummaryName = "CommandLine/list-4M/jobs:1/summary";

// Writes `text` to a new file under /tmp and returns its name, or nothing.
std::string WriteTemporary(const std::string& text) {
  char name[] = "/tmp/phrasemeter-bench-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) {
    return "";
  }
  const bool written =
      write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  if (!written) {
    unlink(name);
    return "";
  }
  return name;
}

// Writes kSmallFiles files of ten bytes into a new folder under /tmp and
// returns their names, or nothing.
std::vector<std::string> WriteSmallFiles(std::string& folder) {
  char name[] = "/tmp/phrasemeter-bench-XXXXXX";
  if (mkdtemp(name) == nullptr) {
    return {};
  }
  folder = name;
  std::vector<std::string> files;
  for (int i = 0; i < kSmallFiles; ++i) {
    files.push_back(folder + "/" + std::to_string(i));
    std::FILE* file = std::fopen(files.back().c_str(), "w");
    if (file == nullptr || std::fputs("Xq7#Vw9!Lm", file) < 0 ||
        std::fclose(file) != 0) {
      return {};
    }
  }
  return files;
}

PassphraseList MakeList() {
  PassphraseList list;
  for (const auto& passphrase : phrasemeter_testing::Passphrases(
           0xc11b'0001, kPassphrases, phrasemeter_testing::kPrintable)) {
    list.text += passphrase;
    list.ends.push_back(list.text.size());
    list.text += '\n';
  }
  return list;
}

void InProcess(benchmark::State& state,
               const std::vector<std::string_view>& lines, std::size_t bytes) {
  for (auto _ : state) {
    for (const auto line : lines) {
      benchmark::DoNotOptimize(phrasemeter::Validate(line, kOptions));
    }
  }
  state.SetItemsProcessed(state.iterations() * kPassphrases);
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(bytes));
}

// Runs `program` (a path, or a name looked up in PATH) with `arguments`,
// its output going to /dev/null.
void CommandLine(benchmark::State& state, const std::string& program,
                 std::vector<std::string> arguments, std::int64_t items,
                 std::size_t bytes) {
  arguments.insert(arguments.begin(), program);
  std::vector<char*> argv;
  for (auto& word : arguments) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null",
                                   O_WRONLY, 0);
  for (auto _ : state) {
    pid_t child = 0;
    int status = 0;
    if (posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(),
                     environ) != 0 ||
        waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) > 1) {
      state.SkipWithError("the program did not run to its end");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  state.SetItemsProcessed(state.iterations() * items);
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(bytes));
}

// The console report, then the program's throughput as a multiple of the
// library's in one thread.
class ShareReporter : public phrasemeter_bench::TimesReporter {
 public:
  ShareReporter() : TimesReporter("median") {}

  void Finalize() override {
    const double in_process = Time("InProcessValidate/list-4M");
    std::printf(
        "\nthe program's throughput against the library's in one "
        "thread:\n");
    for (const Jobs& jobs : kJobs) {
      Share(jobs.label, Time(Name(jobs.count)), in_process, jobs.target);
    }
    AtLeast("1 job, --summary's time against the verdicts' (to /dev/null)",
            Time(kSummaryName), Time(Name(1)), 0.8);
    Share("--whole", Time("CommandLine/whole-random-1G/jobs:1"),
          Time("InProcessCheckEntropy/random-1G"), 0.8);
    AtMost(
        "--whole on 1 GiB with every core, its time against cat's to "
        "/dev/null",
        Time("CommandLine/whole-random-1G/jobs:0"), Time("Cat/random-1G"), 0.5);
    AtMost("--whole on " + std::to_string(kSmallFiles) +
               " small files, 2 jobs' time against 1 job's",
           Time("CommandLine/whole-small-1500/jobs:2"),
           Time("CommandLine/whole-small-1500/jobs:1"), 1.5);
  }

 private:
  // The ratio of `time` to `against`, which the target keeps at most
  // `target`.
  static void AtMost(const std::string& what, double time, double against,
                     double target) {
    if (time <= 0 || against <= 0) {
      return;
    }
    const double ratio = time / against;
    std::printf("\n%s: %.2f (target at most %.2f) %s\n", what.c_str(), ratio,
                target, ratio <= target ? "met" : "MISSED");
  }

  static void AtLeast(const std::string& what, double time, double against,
                      double target) {
    if (time <= 0 || against <= 0) {
      return;
    }
    const double ratio = time / against;
    std::printf("  %s: %.2f (target at least %.2f) %s\n", what.c_str(), ratio,
                target, ratio >= target ? "met" : "SHORT");
  }

  static void Share(const char* label, double command_line, double in_process,
                    double target) {
    if (command_line <= 0 || in_process <= 0) {
      return;
    }
    const double share = in_process / command_line;
    std::printf("  %-8s %5.2f", label, share);
    if (target > 0) {
      std::printf(" (target %.2f) %s", target,
                  share >= target ? "met" : "SHORT");
    }
    std::printf("\n");
  }
};
}  // namespace

int main(int argc, char** argv) {
  const PassphraseList passphrases = MakeList();
  const std::string& list = passphrases.text;
  const auto lines = passphrases.Lines();

  std::string random(kWholeBytes, '\0');
  std::mt19937_64 engine(0xc11b'0002);
  for (std::size_t at = 0; at < random.size(); at += sizeof(std::uint64_t)) {
    const std::uint64_t bytes = engine();
    std::memcpy(random.data() + at, &bytes, sizeof bytes);
  }
  const std::string list_file = WriteTemporary(list);
  const std::string random_file = WriteTemporary(random);
  std::string small_folder;
  const std::vector<std::string> small_files = WriteSmallFiles(small_folder);
  if (list_file.empty() || random_file.empty() || small_files.empty()) {
    std::perror("phrasemeter_cli_bench: writing the inputs");
    return 1;
  }

  const std::string program = PHRASEMETER_CLI_PATH;
  benchmark::RegisterBenchmark(
      "InProcessValidate/list-4M",
      [&](benchmark::State& s) { InProcess(s, lines, list.size()); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  for (const Jobs& jobs : kJobs) {
    benchmark::RegisterBenchmark(
        Name(jobs.count).c_str(),
        [&](benchmark::State& s) {
          CommandLine(
              s, program,
              {"--jobs", std::to_string(jobs.count), "--min", "3", list_file},
              kPassphrases, list.size());
        })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::RegisterBenchmark(
      kSummaryName,
      [&](benchmark::State& s) {
        CommandLine(s, program,
                    {"--jobs", "1", "--summary", "--min", "3", list_file},
                    kPassphrases, list.size());
      })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark(
      "InProcessCheckEntropy/random-1G",
      [&](benchmark::State& s) {
        for (auto _ : s) {
          benchmark::DoNotOptimize(phrasemeter::CheckEntropy(random));
        }
        s.SetBytesProcessed(s.iterations() *
                            static_cast<std::int64_t>(random.size()));
      })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  for (const int jobs : {1, 0}) {
    benchmark::RegisterBenchmark(
        ("CommandLine/whole-random-1G/jobs:" + std::to_string(jobs)).c_str(),
        [&, jobs](benchmark::State& s) {
          CommandLine(s, program,
                      {"--whole", "--min", "3", "--jobs", std::to_string(jobs),
                       random_file},
                      1, random.size());
        })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::RegisterBenchmark("Cat/random-1G",
                               [&](benchmark::State& s) {
                                 CommandLine(s, "cat", {random_file}, 1,
                                             random.size());
                               })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();

  for (const int jobs : {1, 2}) {
    benchmark::RegisterBenchmark(
        ("CommandLine/whole-small-1500/jobs:" + std::to_string(jobs)).c_str(),
        [&, jobs](benchmark::State& s) {
          std::vector<std::string> arguments = {
              "--whole", "--quiet", "--min",
              "3",       "--jobs",  std::to_string(jobs)};
          arguments.insert(arguments.end(), small_files.begin(),
                           small_files.end());
          CommandLine(s, program, arguments, kSmallFiles, 10 * kSmallFiles);
        })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }

  benchmark::Initialize(&argc, argv);
  int status = 0;
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    status = 1;
  } else {
    ShareReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
  }
  benchmark::Shutdown();
  unlink(list_file.c_str());
  unlink(random_file.c_str());
  for (const std::string& file : small_files) {
    unlink(file.c_str());
  }
  rmdir(small_folder.c_str());
  return status;
}

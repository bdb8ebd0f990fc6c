// Throughput of CheckEntropy and Validate on short passphrases, on 4 KiB
// inputs and on large buffers, beside two baselines on the same inputs: the
// literal transcription of the algorithm that the tests compare with, and a
// loop that only counts bytes, the floor for any measure that looks at every
// byte; a Meter fed the large buffers in 4 KiB pieces, beside CheckEntropy of
// the whole; and the measure of a meter already fed, the finish alone, which
// turns its counts into the measure. After the runs a table gives each ratio
// with its target, taken from the fewest time of each benchmark when the
// program runs with --benchmark_repetitions: the host's other work only ever
// adds time, so the fewest is the estimate it moves least, and ratios of
// fewest times compare each code at its own best. Then every counting kernel
// this processor has measures the same inputs, inputs of 64 bytes to 64 KiB
// too, beside the floor (long inputs) and the baseline kernel (short ones).
#include <benchmark/benchmark.h>
#include <phrasemeter/lib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generated_inputs.h"
#include "kernels.h"
#include "literal_reference.h"
#include "times_reporter.h"

namespace {

constexpr std::size_t kBufferSize = std::size_t{16} << 20;

struct Input {
  std::string name;
  std::vector<std::string> passphrases;
  double min_speedup;      // over the literal transcription
  double min_floor_share;  // of the counting floor's throughput; 0: none
};

// What a kernel other than the baseline must reach on an input: a share of
// the floor's throughput for long inputs, a speed-up over the baseline
// kernel for short ones and for counting as fast as it does.
struct KernelTarget {
  const char* kernel;
  const char* input;
  double min_floor_share;
  double min_speedup;
};
constexpr KernelTarget kKernelTargets[] = {
    {"avx512", "sample-12B", 0, 2.5},  {"avx512", "random-4KiB", 1.5, 0},
    {"avx512", "text-4KiB", 1.5, 0},   {"avx512", "printable-corpus", 0, 2},
    {"avx512", "phrase-corpus", 0, 2}, {"avx512", "random-16MiB", 1.8, 0},
    {"avx512", "text-16MiB", 1.8, 0},  {"avx512", "one-byte-16MiB", 4, 0},
    {"avx2", "sample-12B", 0, 1.05},   {"avx2", "printable-8-16B", 0, 1.1},
    {"avx2", "random-4KiB", 0, 1},     {"avx2", "text-4KiB", 0, 1},
    {"avx2", "one-byte-4KiB", 3, 0},   {"avx2", "random-16MiB", 1, 0},
    {"avx2", "text-16MiB", 1, 0},      {"avx2", "one-byte-16MiB", 4, 0},
};

const KernelTarget* TargetOf(const char* kernel, const std::string& input) {
  for (const KernelTarget& target : kKernelTargets) {
    if (kernel == std::string_view(target.kernel) && input == target.input) {
      return &target;
    }
  }
  return nullptr;
}

// The kernels this processor runs, the baseline first.
std::vector<const phrasemeter::detail::Kernel*> Kernels() {
  const std::uint32_t features =
      phrasemeter::detail::FeaturesOf(phrasemeter::detail::ReadCpuReport());
  std::vector<const phrasemeter::detail::Kernel*> kernels{
      &phrasemeter::detail::kBaselineKernel};
  for (const phrasemeter::detail::Kernel* kernel :
       phrasemeter::detail::BuildKernels()) {
    if ((kernel->needs & ~features) == 0 && kernel != kernels.front()) {
      kernels.push_back(kernel);
    }
  }
  return kernels;
}

// Words of 1 to 12 letters drawn with the letter frequencies of English
// text, one space between words.
std::string LowerCaseText(std::uint64_t seed, std::size_t size) {
  static constexpr std::array<int, 26> kPerMille = {
      82, 15, 28, 43, 127, 22, 20, 61, 70, 2,  8, 40, 24,
      67, 75, 19, 1,  60,  63, 91, 28, 10, 24, 2, 20, 1};
  std::string weighted;
  for (std::size_t letter = 0; letter < kPerMille.size(); ++letter) {
    weighted.append(static_cast<std::size_t>(kPerMille[letter]),
                    static_cast<char>('a' + letter));
  }
  phrasemeter_testing::SeededBytes rng(seed);
  std::string text;
  text.reserve(size);
  while (text.size() < size) {
    text += phrasemeter_testing::Draw(rng, weighted, 1 + rng.Below(12));
    text += ' ';
  }
  text.resize(size);
  return text;
}

std::vector<Input> Inputs() {
  using phrasemeter_testing::Passphrases;
  const std::string lower = "abcdefghijklmnopqrstuvwxyz";
  phrasemeter_testing::SeededBytes rng(0xbe4c'0005);
  std::string random_bytes(kBufferSize, '\0');
  for (auto& byte : random_bytes) {
    byte = static_cast<char>(rng.Below(256));
  }
  std::string rare_at_end = phrasemeter_testing::Draw(rng, lower, kBufferSize);
  rare_at_end.back() = '.';
  const std::string text = LowerCaseText(0xbe4c'0003, kBufferSize);

  std::vector<Input> inputs = {
      {"sample-12B", {"k3vq7mzt52wh"}, 4, 0},
      {"random-4KiB", {random_bytes.substr(0, 4096)}, 1.5, 0.6},
      {"text-4KiB", {LowerCaseText(0xbe4c'0004, 4096)}, 1.5, 0.6},
      {"printable-corpus",
       Passphrases(0xbe4c'0001, 1000, phrasemeter_testing::kPrintable), 2.5, 0},
      {"phrase-corpus", Passphrases(0xbe4c'0002, 1000, lower + " "), 2.5, 0},
  };
  // The printable corpus by length, for the kernels' short paths.
  const auto printable =
      Passphrases(0xbe4c'0001, 3000, phrasemeter_testing::kPrintable);
  const std::pair<std::size_t, std::size_t> lengths[] = {
      {8, 16}, {17, 32}, {33, 64}};
  for (const auto& [shortest, longest] : lengths) {
    std::vector<std::string> of_length;
    for (const auto& passphrase : printable) {
      if (passphrase.size() >= shortest && passphrase.size() <= longest) {
        of_length.push_back(passphrase);
      }
    }
    inputs.push_back({"printable-" + std::to_string(shortest) + "-" +
                          std::to_string(longest) + "B",
                      of_length, 0, 0});
  }
  // The other sizes of the kernels' table, below the large buffers.
  const std::pair<const char*, std::size_t> sizes[] = {
      {"64B", 64}, {"1KiB", 1024}, {"64KiB", 65536}};
  for (const auto& [size_name, size] : sizes) {
    const std::string suffix = std::string("-") + size_name;
    inputs.push_back({"random" + suffix, {random_bytes.substr(0, size)}, 0, 0});
    inputs.push_back({"text" + suffix, {text.substr(0, size)}, 0, 0});
    inputs.push_back({"one-byte" + suffix, {std::string(size, 'z')}, 0, 0});
  }
  inputs.push_back({"one-byte-4KiB", {std::string(4096, 'z')}, 0, 0});
  inputs.push_back({"random-16MiB", {random_bytes}, 10, 0.8});
  inputs.push_back({"text-16MiB", {text}, 10, 0.8});
  inputs.push_back(
      {"one-byte-16MiB", {std::string(kBufferSize, 'z')}, 10, 0.8});
  inputs.push_back({"rare-at-end-16MiB", {rare_at_end}, 10, 0.5});
  return inputs;
}

// Counts every byte into four interleaved tables of 32-bit counters, 1 KiB
// apart, and computes nothing else.
std::uint64_t CountOnly(std::string_view bytes) {
  std::array<std::array<std::uint32_t, 256>, 4> counts{};
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0;
  for (; i + 4 <= bytes.size(); i += 4) {
    ++counts[0][data[i]];
    ++counts[1][data[i + 1]];
    ++counts[2][data[i + 2]];
    ++counts[3][data[i + 3]];
  }
  for (; i < bytes.size(); ++i) {
    ++counts[0][data[i]];
  }
  benchmark::DoNotOptimize(counts.data());
  return counts[0][data[0]];
}

// Pieces as a reader of a file or a socket hands them over.
constexpr std::size_t kMeterPiece = 4096;
// A meter fed in such pieces keeps within 10% of CheckEntropy of the whole.
constexpr double kMinMeterShare = 0.9;

std::int64_t MeterInPieces(std::string_view bytes) {
  phrasemeter::Meter meter;
  for (std::size_t at = 0; at < bytes.size(); at += kMeterPiece) {
    meter.Add(bytes.substr(at, kMeterPiece));
  }
  return phrasemeter::CheckEntropy(meter);
}

// The measure of a meter fed `bytes` beforehand: what finishing costs.
void Finish(benchmark::State& state, std::string_view bytes) {
  phrasemeter::Meter meter;
  meter.Add(bytes);
  for (auto _ : state) {
    benchmark::DoNotOptimize(phrasemeter::CheckEntropy(meter));
  }
  state.SetItemsProcessed(state.iterations());
}

template <typename Measure>
void Run(benchmark::State& state, const Input& input, Measure measure) {
  std::size_t bytes = 0;
  for (const auto& passphrase : input.passphrases) {
    bytes += passphrase.size();
  }
  for (auto _ : state) {
    for (const auto& passphrase : input.passphrases) {
      benchmark::DoNotOptimize(measure(passphrase));
    }
  }
  const auto calls = static_cast<std::int64_t>(input.passphrases.size());
  state.SetItemsProcessed(state.iterations() * calls);
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(bytes));
}

// Registers a benchmark that also reports the fewest time of its
// repetitions, the time the summary below takes.
template <typename Function>
void Register(const std::string& name, Function function) {
  benchmark::RegisterBenchmark(name.c_str(), std::move(function))
      ->ComputeStatistics("min", phrasemeter_bench::Fewest);
}

// The console report, then the ratios of the times it saw.
class RatioReporter : public phrasemeter_bench::TimesReporter {
 public:
  explicit RatioReporter(std::vector<Input> inputs)
      : TimesReporter("min"), inputs_(std::move(inputs)) {}

  void Finalize() override {
    std::printf("\n%-12s %-18s %9s %7s %9s %7s\n", "operation", "input",
                "x literal", "target", "of floor", "target");
    bool all_met = true;
    const std::pair<const char*, const char*> operations[] = {
        {"CheckEntropy", "LiteralCheckEntropy"},
        {"Validate", "LiteralValidate"}};
    for (const auto& [operation, literal] : operations) {
      for (const auto& input : inputs_) {
        const double time = Time(std::string(operation) + "/" + input.name);
        const double literal_time =
            Time(std::string(literal) + "/" + input.name);
        const double floor_time = Time("CountingFloor/" + input.name);
        if (time == 0 || literal_time == 0 || floor_time == 0) {
          continue;  // filtered out of this run
        }
        const double speedup = literal_time / time;
        const double floor_share = floor_time / time;
        if (input.min_speedup == 0) {
          continue;  // only in the kernels' table
        }
        const bool met = speedup >= input.min_speedup &&
                         floor_share >= input.min_floor_share;
        all_met = all_met && met;
        char floor_target[16] = "-";
        if (input.min_floor_share > 0) {
          std::snprintf(floor_target, sizeof floor_target, "%.2f",
                        input.min_floor_share);
        }
        std::printf("%-12s %-18s %9.2f %7.2f %9.2f %7s %s\n", operation,
                    input.name.c_str(), speedup, input.min_speedup, floor_share,
                    floor_target, met ? "met" : "SHORT");
      }
    }
    std::printf("\n%-30s %-18s %9s %7s\n", "operation", "input", "of whole",
                "target");
    for (const auto& input : inputs_) {
      const double meter_time = Time("MeterIn4KiBPieces/" + input.name);
      const double whole_time = Time("CheckEntropy/" + input.name);
      if (meter_time == 0 || whole_time == 0) {
        continue;
      }
      const double share = whole_time / meter_time;
      all_met = all_met && share >= kMinMeterShare;
      std::printf("%-30s %-18s %9.2f %7.2f %s\n", "Meter in 4 KiB pieces",
                  input.name.c_str(), share, kMinMeterShare,
                  share >= kMinMeterShare ? "met" : "SHORT");
    }
    all_met = KernelTable() && all_met;
    std::printf("%s\n", all_met ? "every target met" : "some target missed");
  }

 private:
  // Each kernel's CheckEntropy as a share of the floor's throughput and as
  // a speed-up over the baseline kernel, with each other kernel's target.
  bool KernelTable() const {
    const auto kernels = Kernels();
    std::printf("\n%-18s %10s", "input", "floor ns");
    for (const auto* kernel : kernels) {
      std::printf(" %10s %8s %9s", kernel->name, "of floor", "x baseln");
      if (kernel != kernels.front()) {
        std::printf(" %-20s", "target");
      }
    }
    std::printf("\n");
    bool all_met = true;
    for (const auto& input : inputs_) {
      const double floor_time = Time("CountingFloor/" + input.name);
      const double baseline_time =
          Time(std::string("Kernel/baseline/") + input.name);
      if (floor_time == 0 || baseline_time == 0) {
        continue;
      }
      std::printf("%-18s %10.1f", input.name.c_str(), floor_time);
      for (const auto* kernel : kernels) {
        const double time =
            Time(std::string("Kernel/") + kernel->name + "/" + input.name);
        const double floor_share = time == 0 ? 0 : floor_time / time;
        const double speedup = time == 0 ? 0 : baseline_time / time;
        std::printf(" %8.1fns %8.2f %9.2f", time, floor_share, speedup);
        if (kernel == kernels.front()) {
          continue;
        }
        const KernelTarget* target = TargetOf(kernel->name, input.name);
        char cell[32] = "-";
        if (target != nullptr) {
          const bool met = floor_share >= target->min_floor_share &&
                           speedup >= target->min_speedup;
          all_met = all_met && met;
          if (target->min_floor_share > 0) {
            std::snprintf(cell, sizeof cell, "%.2f of floor %s",
                          target->min_floor_share, met ? "met" : "SHORT");
          } else {
            std::snprintf(cell, sizeof cell, "%.2fx baseline %s",
                          target->min_speedup, met ? "met" : "SHORT");
          }
        }
        std::printf(" %-20s", cell);
      }
      std::printf("\n");
    }
    return all_met;
  }

  std::vector<Input> inputs_;
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<Input> inputs = Inputs();
  const phrasemeter::Options opts{0, 0, 3, 0};
  const std::vector<phrasemeter::Options> literal_opts{opts};

  for (const auto& input : inputs) {
    const Input* in = &input;
    // The inputs of the kernels' table alone are measured with the kernels.
    if (input.min_speedup > 0) {
      Register("CheckEntropy/" + input.name, [in](benchmark::State& s) {
        Run(s, *in,
            [](std::string_view p) { return phrasemeter::CheckEntropy(p); });
      });
      Register("Validate/" + input.name, [in, opts](benchmark::State& s) {
        Run(s, *in, [&opts](std::string_view p) {
          return phrasemeter::Validate(p, opts).first.Entropy;
        });
      });
      Register("LiteralCheckEntropy/" + input.name, [in](benchmark::State& s) {
        Run(s, *in, [](std::string_view p) {
          return phrasemeter_reference::LiteralCheckEntropy(p);
        });
      });
      Register("LiteralValidate/" + input.name, [in, &literal_opts](
                                                    benchmark::State& s) {
        Run(s, *in, [&literal_opts](std::string_view p) {
          return phrasemeter_reference::LiteralValidate(p, literal_opts)
              .first.Entropy;
        });
      });
    }
    Register("CountingFloor/" + input.name,
             [in](benchmark::State& s) { Run(s, *in, CountOnly); });
    for (const auto* kernel : Kernels()) {
      Register(std::string("Kernel/") + kernel->name + "/" + input.name,
               [in, kernel](benchmark::State& s) {
                 Run(s, *in, [kernel](std::string_view p) {
                   return phrasemeter::detail::CheckEntropyWith(*kernel, p);
                 });
               });
    }
    if (input.passphrases.size() == 1 &&
        input.passphrases[0].size() > kMeterPiece) {
      Register("MeterIn4KiBPieces/" + input.name,
               [in](benchmark::State& s) { Run(s, *in, MeterInPieces); });
    }
    if (input.passphrases.size() == 1) {
      Register("FinishOfFedMeter/" + input.name,
               [in](benchmark::State& s) { Finish(s, in->passphrases[0]); });
    }
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  RatioReporter reporter(inputs);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

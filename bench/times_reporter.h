// The console report of Google Benchmark, keeping each benchmark's time for
// a summary after the runs: when the runs were repeated
// (--benchmark_repetitions), the aggregate named at construction, such as
// "median" or "min" (a statistic the benchmarks compute), and the single run
// otherwise.
#ifndef PHRASEMETER_BENCH_TIMES_REPORTER_H
#define PHRASEMETER_BENCH_TIMES_REPORTER_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace phrasemeter_bench {

// The fewest time of a benchmark's repetitions, for ComputeStatistics.
inline double Fewest(const std::vector<double>& times) {
  return times.empty() ? 0.0 : *std::min_element(times.begin(), times.end());
}

class TimesReporter : public benchmark::ConsoleReporter {
 public:
  explicit TimesReporter(std::string aggregate)
      : aggregate_(std::move(aggregate)) {}

  void ReportRuns(const std::vector<Run>& reports) override {
    ConsoleReporter::ReportRuns(reports);
    for (const auto& run : reports) {
      const bool summary =
          run.run_type == Run::RT_Aggregate && run.aggregate_name == aggregate_;
      const bool single = run.run_type == Run::RT_Iteration &&
                          run.repetitions <= 1 && !run.error_occurred;
      if (summary || single) {
        times_[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
  }

 protected:
  // The time per iteration of benchmark `name`; 0 when it did not run.
  double Time(const std::string& name) const {
    const auto found = times_.find(name);
    return found == times_.end() ? 0.0 : found->second;
  }

 private:
  std::string aggregate_;
  std::map<std::string, double> times_;
};

}  // namespace phrasemeter_bench

#endif  // PHRASEMETER_BENCH_TIMES_REPORTER_H

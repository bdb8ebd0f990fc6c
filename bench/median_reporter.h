// The console report of Google Benchmark, keeping each benchmark's time for
// a summary after the runs: the median when the runs were repeated
// (--benchmark_repetitions), the single run otherwise.
#ifndef PHRASEMETER_BENCH_MEDIAN_REPORTER_H
#define PHRASEMETER_BENCH_MEDIAN_REPORTER_H

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace phrasemeter_bench {

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& reports) override {
    ConsoleReporter::ReportRuns(reports);
    for (const auto& run : reports) {
      const bool median =
          run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const bool single = run.run_type == Run::RT_Iteration &&
                          run.repetitions <= 1 && !run.error_occurred;
      if (median || single) {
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
  std::map<std::string, double> times_;
};

}  // namespace phrasemeter_bench

#endif  // PHRASEMETER_BENCH_MEDIAN_REPORTER_H

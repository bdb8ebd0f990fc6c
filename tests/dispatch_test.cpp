// The choice of counting kernel: the fastest the processor has, unless
// PHRASEMETER_KERNEL names another it has; an unknown name, or one the
// processor lacks, gives the baseline.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kernels.h"

namespace {

using phrasemeter::detail::ChosenKernel;
using phrasemeter::detail::CpuReport;
using phrasemeter::detail::PickKernel;
using phrasemeter::detail::ReadCpuReport;
using phrasemeter::detail::RunsAvx512Kernel;

// Asked of the compiler's runtime, which reads CPUID and XGETBV itself.
bool ProcessorRunsAvx512Kernel() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") &&
         __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("avx512cd") &&
         __builtin_cpu_supports("avx512vbmi") &&
         __builtin_cpu_supports("avx512vbmi2") &&
         __builtin_cpu_supports("avx512bitalg") &&
         __builtin_cpu_supports("avx512vpopcntdq") &&
         __builtin_cpu_supports("gfni") && __builtin_cpu_supports("bmi2") &&
         __builtin_cpu_supports("popcnt");
#else
  return false;
#endif
}

std::string FastestKernel() {
  return ProcessorRunsAvx512Kernel() ? "avx512" : "baseline";
}

TEST(Dispatch, ThisProcessorIsReadAsTheCompilerReadsIt) {
  EXPECT_EQ(RunsAvx512Kernel(ReadCpuReport()), ProcessorRunsAvx512Kernel());
}

// The program runs with PHRASEMETER_KERNEL unset, empty, naming each kernel,
// and naming none that exists.
TEST(Dispatch, TheProcessGetsTheFastestOrTheKernelNamed) {
  const char* requested = std::getenv("PHRASEMETER_KERNEL");
  std::string expected = FastestKernel();
  // Unset or empty names none.
  if (requested != nullptr && *requested != '\0' && requested != expected) {
    expected = "baseline";
  }
  EXPECT_EQ(ChosenKernel().name, expected)
      << "PHRASEMETER_KERNEL " << (requested ? requested : "unset");
  EXPECT_EQ(&ChosenKernel(), &ChosenKernel());
}

TEST(Dispatch, PicksByNameAndProcessor) {
  struct PickCase {
    const char* requested;
    bool runs_avx512;
    const char* expected;
  };
  const PickCase cases[] = {
      {nullptr, true, "avx512"},     {"", true, "avx512"},
      {"avx512", true, "avx512"},    {"baseline", true, "baseline"},
      {"AVX512", true, "baseline"},  {"avx", true, "baseline"},
      {"avx5120", true, "baseline"}, {nullptr, false, "baseline"},
      {"avx512", false, "baseline"}, {"baseline", false, "baseline"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.requested ? c.requested : "(none)") +
                 (c.runs_avx512 ? " with" : " without") + " AVX-512");
    EXPECT_STREQ(PickKernel(c.requested, c.runs_avx512).name, c.expected);
  }
}

// Every feature the AVX-512 kernel uses must be reported, and its state
// saved by the operating system; a report lacking any one of them gives no
// AVX-512 kernel.
TEST(Dispatch, NeedsEveryFeatureAndTheSavedState) {
  const CpuReport full{~0U, ~0U, ~0U, ~0ULL};
  EXPECT_TRUE(RunsAvx512Kernel(full));
  struct Lacking {
    const char* label;
    CpuReport report;
  };
  const Lacking cases[] = {
      {"no POPCNT", {~0U & ~(1U << 23), ~0U, ~0U, ~0ULL}},
      {"XGETBV not enabled", {~0U & ~(1U << 27), ~0U, ~0U, ~0ULL}},
      {"no AVX-512 F", {~0U, ~0U & ~(1U << 16), ~0U, ~0ULL}},
      {"no AVX-512 VL", {~0U, ~0U & ~(1U << 31), ~0U, ~0ULL}},
      {"no BMI2", {~0U, ~0U & ~(1U << 8), ~0U, ~0ULL}},
      {"no VBMI2", {~0U, ~0U, ~0U & ~(1U << 6), ~0ULL}},
      {"no GFNI", {~0U, ~0U, ~0U & ~(1U << 8), ~0ULL}},
      {"no BITALG", {~0U, ~0U, ~0U & ~(1U << 12), ~0ULL}},
      {"no VPOPCNTDQ", {~0U, ~0U, ~0U & ~(1U << 14), ~0ULL}},
      {"ZMM upper halves not saved", {~0U, ~0U, ~0U, ~0ULL & ~(1ULL << 6)}},
      {"opmask registers not saved", {~0U, ~0U, ~0U, ~0ULL & ~(1ULL << 5)}},
      {"only SSE and AVX state saved", {~0U, ~0U, ~0U, 0x6}},
      {"nothing reported", {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_FALSE(RunsAvx512Kernel(c.report));
  }
}

// XGETBV faults unless the operating system enabled it.
TEST(Dispatch, ReadsNoStateWhereXgetbvIsNotEnabled) {
  EXPECT_EQ(phrasemeter::detail::EnabledState(0), 0U);
  const CpuReport report = ReadCpuReport();
  EXPECT_EQ(phrasemeter::detail::EnabledState(report.leaf1_ecx),
            report.enabled_state);
}

}  // namespace

// The choice of counting kernel: the first of the table that the processor
// runs, unless PHRASEMETER_KERNEL names another it runs; an unknown name, or
// one the processor cannot run, gives the baseline.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "kernels.h"

namespace {

using phrasemeter::detail::BuildKernels;
using phrasemeter::detail::ChosenKernel;
using phrasemeter::detail::CpuReport;
using phrasemeter::detail::FeaturesOf;
using phrasemeter::detail::kAvx2;
using phrasemeter::detail::kAvx512;
using phrasemeter::detail::Kernel;
using phrasemeter::detail::PickKernel;
using phrasemeter::detail::ReadCpuReport;

// Asked of the compiler's runtime, which reads CPUID and XGETBV itself.
std::uint32_t FeaturesAsTheCompilerReadsThem() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  const bool avx2 =
      __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
      __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
  const bool avx512 =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl") &&
      __builtin_cpu_supports("avx512cd") &&
      __builtin_cpu_supports("avx512vbmi") &&
      __builtin_cpu_supports("avx512vbmi2") &&
      __builtin_cpu_supports("avx512bitalg") &&
      __builtin_cpu_supports("avx512vpopcntdq") &&
      __builtin_cpu_supports("gfni") && __builtin_cpu_supports("bmi2") &&
      __builtin_cpu_supports("popcnt");
  return (avx2 ? kAvx2 : 0U) | (avx512 ? kAvx512 : 0U);
#else
  return 0;
#endif
}

const Kernel* Named(const char* name) {
  for (const Kernel* kernel : BuildKernels()) {
    if (std::strcmp(kernel->name, name) == 0) {
      return kernel;
    }
  }
  return nullptr;
}

TEST(Dispatch, ThisProcessorIsReadAsTheCompilerReadsIt) {
  EXPECT_EQ(FeaturesOf(ReadCpuReport()), FeaturesAsTheCompilerReadsThem());
}

// The program runs with PHRASEMETER_KERNEL unset, empty, naming each kernel,
// and naming none that exists.
TEST(Dispatch, TheProcessGetsTheFastestOrTheKernelNamed) {
  const std::uint32_t features = FeaturesAsTheCompilerReadsThem();
  const Kernel* fastest = nullptr;
  for (const Kernel* kernel : BuildKernels()) {
    if (fastest == nullptr && (kernel->needs & ~features) == 0) {
      fastest = kernel;
    }
  }
  const char* requested = std::getenv("PHRASEMETER_KERNEL");
  const Kernel* expected = fastest;
  if (requested != nullptr && *requested != '\0') {
    const Kernel* named = Named(requested);
    const bool runs = named != nullptr && (named->needs & ~features) == 0;
    expected = runs ? named : &phrasemeter::detail::kBaselineKernel;
  }
  EXPECT_EQ(&ChosenKernel(), expected)
      << "PHRASEMETER_KERNEL " << (requested ? requested : "unset") << ": "
      << ChosenKernel().name;
  EXPECT_EQ(&ChosenKernel(), &ChosenKernel());
}

// The table ends with the baseline, which needs nothing, so that a walk of
// it always ends in a kernel; no name comes twice.
TEST(Dispatch, TheTableEndsWithTheBaseline) {
  const auto table = BuildKernels();
  ASSERT_GT(table.size, 0U);
  EXPECT_EQ(table.first[table.size - 1], &phrasemeter::detail::kBaselineKernel);
  EXPECT_EQ(phrasemeter::detail::kBaselineKernel.needs, 0U);
  std::set<std::string> names;
  for (const Kernel* kernel : table) {
    EXPECT_TRUE(names.insert(kernel->name).second) << kernel->name << " twice";
  }
}

// The tests run each kernel the build has: the build names its kernels
// after their files, kernel_<name>.cpp.
TEST(Dispatch, EveryKernelOfTheBuildIsTested) {
  std::set<std::string> tested;
  std::istringstream words(PHRASEMETER_TESTED_KERNELS);
  for (std::string name; words >> name;) {
    tested.insert(name);
  }
  for (const Kernel* kernel : BuildKernels()) {
    EXPECT_EQ(tested.count(kernel->name), 1U)
        << kernel->name << " is not among " << PHRASEMETER_TESTED_KERNELS;
  }
}

TEST(Dispatch, PicksByNameAndFeatures) {
  struct PickCase {
    const char* requested;
    std::uint32_t features;
    const char* expected;
  };
  const PickCase cases[] = {
      {nullptr, kAvx2 | kAvx512, "avx512"},
      {"", kAvx2 | kAvx512, "avx512"},
      {"avx512", kAvx2 | kAvx512, "avx512"},
      {"avx2", kAvx2 | kAvx512, "avx2"},
      {"baseline", kAvx2 | kAvx512, "baseline"},
      {"AVX512", kAvx2 | kAvx512, "baseline"},
      {"avx", kAvx2 | kAvx512, "baseline"},
      {"avx5120", kAvx2 | kAvx512, "baseline"},
      {nullptr, kAvx512, "avx512"},
      {"avx2", kAvx512, "baseline"},
      {nullptr, kAvx2, "avx2"},
      {"avx512", kAvx2, "baseline"},
      {"avx2", kAvx2, "avx2"},
      {nullptr, 0, "baseline"},
      {"avx2", 0, "baseline"},
      {"avx512", 0, "baseline"},
      {"baseline", 0, "baseline"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.requested ? c.requested : "(none)") +
                 " with features " + std::to_string(c.features));
    const char* expected =
        Named(c.expected) != nullptr ? c.expected : "baseline";
    EXPECT_STREQ(PickKernel(c.requested, c.features).name, expected);
  }
}

// Every feature a kernel uses must be reported, and its state saved by the
// operating system; a report lacking any one of them lacks the feature.
TEST(Dispatch, NeedsEveryInstructionAndTheSavedState) {
  const CpuReport full{~0U, ~0U, ~0U, ~0ULL};
  EXPECT_EQ(FeaturesOf(full), kAvx2 | kAvx512);
  struct Lacking {
    const char* label;
    CpuReport report;
    std::uint32_t features;
  };
  const Lacking cases[] = {
      {"no POPCNT", {~0U & ~(1U << 23), ~0U, ~0U, ~0ULL}, 0},
      {"XGETBV not enabled", {~0U & ~(1U << 27), ~0U, ~0U, ~0ULL}, 0},
      {"no AVX", {~0U & ~(1U << 28), ~0U, ~0U, ~0ULL}, kAvx512},
      {"no BMI1", {~0U, ~0U & ~(1U << 3), ~0U, ~0ULL}, kAvx512},
      {"no AVX2", {~0U, ~0U & ~(1U << 5), ~0U, ~0ULL}, kAvx512},
      {"no BMI2", {~0U, ~0U & ~(1U << 8), ~0U, ~0ULL}, 0},
      {"no AVX-512 F", {~0U, ~0U & ~(1U << 16), ~0U, ~0ULL}, kAvx2},
      {"no AVX-512 CD", {~0U, ~0U & ~(1U << 28), ~0U, ~0ULL}, kAvx2},
      {"no AVX-512 BW", {~0U, ~0U & ~(1U << 30), ~0U, ~0ULL}, kAvx2},
      {"no AVX-512 VL", {~0U, ~0U & ~(1U << 31), ~0U, ~0ULL}, kAvx2},
      {"no VBMI", {~0U, ~0U, ~0U & ~(1U << 1), ~0ULL}, kAvx2},
      {"no VBMI2", {~0U, ~0U, ~0U & ~(1U << 6), ~0ULL}, kAvx2},
      {"no GFNI", {~0U, ~0U, ~0U & ~(1U << 8), ~0ULL}, kAvx2},
      {"no BITALG", {~0U, ~0U, ~0U & ~(1U << 12), ~0ULL}, kAvx2},
      {"no VPOPCNTDQ", {~0U, ~0U, ~0U & ~(1U << 14), ~0ULL}, kAvx2},
      {"ZMM upper halves not saved",
       {~0U, ~0U, ~0U, ~0ULL & ~(1ULL << 6)},
       kAvx2},
      {"opmask registers not saved",
       {~0U, ~0U, ~0U, ~0ULL & ~(1ULL << 5)},
       kAvx2},
      {"only SSE and AVX state saved", {~0U, ~0U, ~0U, 0x6}, kAvx2},
      {"YMM upper halves not saved", {~0U, ~0U, ~0U, ~0ULL & ~(1ULL << 2)}, 0},
      {"SSE state not saved", {~0U, ~0U, ~0U, ~0ULL & ~(1ULL << 1)}, 0},
      {"nothing reported", {0, 0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(FeaturesOf(c.report), c.features);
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

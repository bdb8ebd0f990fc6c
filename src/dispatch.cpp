// Picks the counting kernel, once per process.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kernels.h"

#if (defined(__x86_64__) || defined(__i386__)) && \
    (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#define PHRASEMETER_HAS_CPUID 1
#else
#define PHRASEMETER_HAS_CPUID 0
#endif

namespace phrasemeter::detail {

// Each defined in its own file.
#if PHRASEMETER_X86_64_TARGETS
extern const Kernel kAvx512Kernel;
extern const Kernel kAvx2Kernel;
#endif

namespace {

// CPUID leaf 1, ECX.
constexpr std::uint32_t kPopcnt = 1U << 23;
constexpr std::uint32_t kOsXsave = 1U << 27;
constexpr std::uint32_t kAvx = 1U << 28;
// CPUID leaf 7, EBX.
constexpr std::uint32_t kBmi1 = 1U << 3;
constexpr std::uint32_t kAvx2Instructions = 1U << 5;
constexpr std::uint32_t kBmi2 = 1U << 8;
constexpr std::uint32_t kAvx512F = 1U << 16;
constexpr std::uint32_t kAvx512Cd = 1U << 28;
constexpr std::uint32_t kAvx512Bw = 1U << 30;
constexpr std::uint32_t kAvx512Vl = 1U << 31;
// CPUID leaf 7, ECX.
constexpr std::uint32_t kAvx512Vbmi = 1U << 1;
constexpr std::uint32_t kAvx512Vbmi2 = 1U << 6;
constexpr std::uint32_t kGfni = 1U << 8;
constexpr std::uint32_t kAvx512Bitalg = 1U << 12;
constexpr std::uint32_t kAvx512Vpopcntdq = 1U << 14;
// XCR0: the SSE and AVX state (XMM and the upper halves of YMM), then also
// the opmask and both halves of the ZMM state.
constexpr std::uint64_t kYmmState = 0x06;
// XCR0: the SSE, AVX, opmask and both halves of the ZMM state.
constexpr std::uint64_t kZmmState = 0xE6;

// What each feature needs of each word of the report.
struct Needs {
  std::uint32_t leaf1_ecx;
  std::uint32_t leaf7_ebx;
  std::uint32_t leaf7_ecx;
  std::uint64_t enabled_state;
};

constexpr Needs kAvx2Needs{kPopcnt | kOsXsave | kAvx,
                           kBmi1 | kAvx2Instructions | kBmi2, 0, kYmmState};
constexpr Needs kAvx512Needs{
    kPopcnt | kOsXsave, kBmi2 | kAvx512F | kAvx512Cd | kAvx512Bw | kAvx512Vl,
    kAvx512Vbmi | kAvx512Vbmi2 | kGfni | kAvx512Bitalg | kAvx512Vpopcntdq,
    kZmmState};

bool Meets(const CpuReport& report, const Needs& needs) noexcept {
  return (report.leaf1_ecx & needs.leaf1_ecx) == needs.leaf1_ecx &&
         (report.leaf7_ebx & needs.leaf7_ebx) == needs.leaf7_ebx &&
         (report.leaf7_ecx & needs.leaf7_ecx) == needs.leaf7_ecx &&
         (report.enabled_state & needs.enabled_state) == needs.enabled_state;
}

// Best first. A kernel is its file, its row here and its line in the list
// of sources.
constexpr std::array kKernels {
#if PHRASEMETER_X86_64_TARGETS
  &kAvx512Kernel, &kAvx2Kernel,
#endif
      &kBaselineKernel,
};

}  // namespace

std::uint64_t EnabledState(std::uint32_t leaf1_ecx) noexcept {
#if PHRASEMETER_HAS_CPUID
  // XGETBV is itself an invalid opcode unless the system has set OSXSAVE, so this test has to come
  // first. The 0 returned then fails the kZmmState comparison.
  if ((leaf1_ecx & kOsXsave) == 0) {
    return 0;
  }
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  // ECX = 0 selects XCR0, which comes back split across EDX (high half) and EAX (low half).
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (std::uint64_t{high} << 32) | low;
#else
  (void)leaf1_ecx;
  return 0;
#endif
}

CpuReport ReadCpuReport() noexcept {
  CpuReport report;
#if PHRASEMETER_HAS_CPUID
  const unsigned highest_leaf = __get_cpuid_max(0, nullptr);
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  __cpuid(1, eax, ebx, ecx, edx);
  // Saved now, because the leaf 7 query overwrites the same four variables.
  report.leaf1_ecx = ecx;
  // A leaf above the highest one reports some other leaf's values.
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  // All ones or all zeros, without a branch: a highest leaf of 7 gives 0U - 1 = 0xFFFFFFFF and
  // keeps the bits, while 6 gives 0 and clears them.
  const std::uint32_t has_leaf7 =
      0U - static_cast<std::uint32_t>(highest_leaf >= 7);
  report.leaf7_ebx = ebx & has_leaf7;
  report.leaf7_ecx = ecx & has_leaf7;
  report.enabled_state = EnabledState(report.leaf1_ecx);
#endif
  return report;
}

std::uint32_t FeaturesOf(const CpuReport& report) noexcept {
  return (Meets(report, kAvx2Needs) ? kAvx2 : 0U) |
         (Meets(report, kAvx512Needs) ? kAvx512 : 0U);
}

KernelTable BuildKernels() noexcept {
  return {kKernels.data(), kKernels.size()};
}

const Kernel& PickKernel(const char* requested,
                         std::uint32_t features) noexcept {
  const bool named = requested != nullptr && *requested != '\0';
  for (const Kernel* kernel : kKernels) {
    if ((kernel->needs & ~features) == 0 &&
        (!named || std::strcmp(requested, kernel->name) == 0)) {
      return *kernel;
    }
  }
  return kBaselineKernel;
}

const Kernel& KernelForThisProcess() noexcept {
  // With one kernel there is nothing to choose, and no environment to ask
  // (the WebAssembly module imports nothing).
  if constexpr (kKernels.size() == 1) {
    return kBaselineKernel;
  } else {
    return PickKernel(std::getenv("PHRASEMETER_KERNEL"),
                      FeaturesOf(ReadCpuReport()));
  }
}

}  // namespace phrasemeter::detail

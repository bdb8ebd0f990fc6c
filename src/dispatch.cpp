// Picks the counting kernel, once per process.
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
namespace {

// CPUID leaf 1, ECX.
constexpr std::uint32_t kPopcnt = 1U << 23;
constexpr std::uint32_t kOsXsave = 1U << 27;
// CPUID leaf 7, EBX.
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
// XCR0: the SSE, AVX, opmask and both halves of the ZMM state.
constexpr std::uint64_t kZmmState = 0xE6;

// Together the three masks cover each feature in the target attribute of kernel_avx512.cpp, plus
// OSXSAVE. A feature added there needs its bit here too, or the kernel could be picked on a
// processor that faults on its instructions.
constexpr std::uint32_t kAvx512Leaf1Ecx = kPopcnt | kOsXsave;
constexpr std::uint32_t kAvx512Leaf7Ebx =
    kBmi2 | kAvx512F | kAvx512Cd | kAvx512Bw | kAvx512Vl;
constexpr std::uint32_t kAvx512Leaf7Ecx =
    kAvx512Vbmi | kAvx512Vbmi2 | kGfni | kAvx512Bitalg | kAvx512Vpopcntdq;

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

// Each word is compared with its whole mask, since one missing bit must rule the kernel out. An
// XCR0 of 0x07, for example, leaves 0x06 of 0xE6: AVX state is enabled but ZMM state is not.
bool RunsAvx512Kernel(const CpuReport& report) noexcept {
  return (report.leaf1_ecx & kAvx512Leaf1Ecx) == kAvx512Leaf1Ecx &&
         (report.leaf7_ebx & kAvx512Leaf7Ebx) == kAvx512Leaf7Ebx &&
         (report.leaf7_ecx & kAvx512Leaf7Ecx) == kAvx512Leaf7Ecx &&
         (report.enabled_state & kZmmState) == kZmmState;
}

// A request can only narrow the choice: naming the AVX-512 kernel where `runs_avx512` is false
// still gives the baseline, as does any unknown name. Null and empty both count as no request.
const Kernel& PickKernel(const char* requested, bool runs_avx512) noexcept {
  const bool named = requested != nullptr && *requested != '\0';
#if PHRASEMETER_AVX512_KERNEL
  if (runs_avx512 &&
      (!named || std::strcmp(requested, kAvx512Kernel.name) == 0)) {
    return kAvx512Kernel;
  }
#else
  (void)named;
  (void)runs_avx512;
#endif
  return kBaselineKernel;
}

const Kernel& KernelForThisProcess() noexcept {
#if PHRASEMETER_AVX512_KERNEL
  return PickKernel(std::getenv("PHRASEMETER_KERNEL"),
                    RunsAvx512Kernel(ReadCpuReport()));
#else
  // The only kernel: nothing to read, and no environment to ask for (the
  // WebAssembly module imports nothing).
  return kBaselineKernel;
#endif
}

}  // namespace phrasemeter::detail

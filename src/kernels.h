// The library's counting kernels: integer code that takes the counts of the
// byte values of an input, one kernel per instruction set, chosen once per
// process. Internal to the library; nothing here is part of its interface.
#ifndef PHRASEMETER_SRC_KERNELS_H
#define PHRASEMETER_SRC_KERNELS_H

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

// Kernels for other x86 instruction sets are compiled where the target is
// x86-64 and the compiler takes a target for a region of a file; everywhere
// else (32-bit x86, WebAssembly, other processors, other compilers) the
// baseline kernel is the only one.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PHRASEMETER_X86_64_TARGETS 1
#else
#define PHRASEMETER_X86_64_TARGETS 0
#endif

// Compiles what lies between them for the instruction sets named, as a
// string of the target attribute ("avx2,bmi2"), and only that, so that a
// kernel's file needs no flags of its own. Headers go before the region.
#define PHRASEMETER_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define PHRASEMETER_BEGIN_TARGET(features)                                   \
  PHRASEMETER_PRAGMA(clang attribute push(__attribute__((target(features))), \
                                          apply_to = function))
#define PHRASEMETER_END_TARGET() PHRASEMETER_PRAGMA(clang attribute pop)
#else
#define PHRASEMETER_BEGIN_TARGET(features) \
  PHRASEMETER_PRAGMA(GCC push_options)     \
  PHRASEMETER_PRAGMA(GCC target(features))
#define PHRASEMETER_END_TARGET() PHRASEMETER_PRAGMA(GCC pop_options)
#endif

namespace phrasemeter::detail {

// Inputs shorter than this are short: their counts fit in 8-bit counters.
inline constexpr std::size_t kShortInput = 256;
static_assert(kShortInput - 1 <= std::numeric_limits<std::uint8_t>::max());

// A meter's four interleaved tables of recent counts.
using RecentTables = std::array<std::array<std::uint32_t, 256>, 4>;

// What a kernel takes from the counts of an input for its measure.
struct CountSums {
  // The sum of table[c] over the counts c below kShortInput.
  std::int64_t tabulated;
  // How many counts are not 0.
  std::uint32_t distinct;
  // Bit v % 64 of word v / 64 is set where counts[v] is kShortInput or more,
  // past the table.
  std::array<std::uint64_t, 4> beyond_table;
};

// What takes a short input's S: the measure's finish, or a test's check.
using FinishOfShort = std::int64_t (*)(std::int64_t sum,
                                       const unsigned char* bytes,
                                       std::size_t n) noexcept;

// What a kernel needs of the processor, as read from CPUID and XGETBV:
// each bit a set of instructions and the state the operating system must
// save for them.
enum ProcessorFeature : std::uint32_t {
  // AVX2, BMI1, BMI2 and POPCNT, with the YMM state saved.
  kAvx2 = 1U << 0,
  // AVX-512 F, BW, VL, CD, VBMI, VBMI2, BITALG and VPOPCNTDQ, GFNI, BMI2 and
  // POPCNT, with the ZMM state saved.
  kAvx512 = 1U << 1,
};

struct Kernel {
  // What PHRASEMETER_KERNEL names it by.
  const char* name;
  // The features it runs on, all of them needed.
  std::uint32_t needs;
  // Sets `counts` to the counts of the `n` bytes, for any `n`; the measure
  // takes it for inputs of kShortInput bytes or more.
  void (*count)(const unsigned char* bytes, std::size_t n,
                std::array<std::uint64_t, 256>& counts) noexcept;
  // Adds the counts of the `n` bytes (a multiple of 4) to `tables`, which
  // has room for all `n` in any one table.
  void (*count_into_tables)(const unsigned char* bytes, std::size_t n,
                            RecentTables& tables) noexcept;
  // finish(S, bytes, n), with S the sum of c*log2(c) over the counts of the
  // `n` bytes in the fixed point of `steps`, `n` below kShortInput, where
  // `steps[c]` is what one more occurrence of a value already met c times
  // adds to S (so steps[0], the first, adds 0). The kernel calls `finish`
  // last, so that the measure of a short input, handing its own finish, is
  // a chain of tail calls that keeps no frame across the kernel's pass.
  std::int64_t (*sum_short)(const unsigned char* bytes, std::size_t n,
                            const std::int64_t* steps,
                            FinishOfShort finish) noexcept;
  // The measure takes `sum_short` for inputs shorter than this, and the
  // baseline's inline pass for longer short ones, where this kernel's own
  // would be no faster.
  std::size_t short_pass_below;
  // The sums of `counts` over `table`, kShortInput entries with table[0] 0.
  CountSums (*sum_counts)(const std::array<std::uint64_t, 256>& counts,
                          const std::int64_t* table) noexcept;
};

// Clears `size` bytes (a multiple of 64) in pieces of 64, which compilers
// clear with vector stores; g++ clears a larger block with `rep stos`, whose
// start-up alone costs about as much as measuring a short passphrase.
static inline void ClearInPieces(void* start, std::size_t size) noexcept {
  auto* bytes = static_cast<unsigned char*>(start);
  for (std::size_t piece = 0; piece < size; piece += 64) {
    std::memset(bytes + piece, 0, 64);
  }
}

// The baseline's pass over a short input: one table of 8-bit counters (256
// bytes to clear), with S kept as a running sum, so that nothing is left to
// add up after the pass. Inline, so that the measure of a short input calls
// no function on the baseline; each file has its own copy.
static inline std::int64_t SumShortInTable(const unsigned char* bytes,
                                           std::size_t n,
                                           const std::int64_t* steps) noexcept {
  std::array<std::uint8_t, kShortInput> counts;
  ClearInPieces(counts.data(), sizeof counts);
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sum += steps[counts[bytes[i]]++];
  }
  return sum;
}

// Runs on every processor, and last in the table of kernels.
extern const Kernel kBaselineKernel;

// The kernels this build has, best first, the baseline last.
struct KernelTable {
  const Kernel* const* first;
  std::size_t size;
  [[nodiscard]] const Kernel* const* begin() const noexcept { return first; }
  [[nodiscard]] const Kernel* const* end() const noexcept {
    return first + size;
  }
};
[[nodiscard]] KernelTable BuildKernels() noexcept;

// What CPUID and XGETBV report of the features the kernels need.
struct CpuReport {
  std::uint32_t leaf1_ecx = 0;
  std::uint32_t leaf7_ebx = 0;
  std::uint32_t leaf7_ecx = 0;
  std::uint64_t enabled_state = 0;  // XCR0
};

// This processor's report; all zero where there is no CPUID.
[[nodiscard]] CpuReport ReadCpuReport() noexcept;
// XCR0 where CPUID's leaf 1 says the operating system enabled XGETBV, and
// 0 (no state saved) otherwise, where XGETBV would fault.
[[nodiscard]] std::uint64_t EnabledState(std::uint32_t leaf1_ecx) noexcept;
// The ProcessorFeature bits of a processor so reported.
[[nodiscard]] std::uint32_t FeaturesOf(const CpuReport& report) noexcept;

// The kernel named `requested` (null or empty: none named) if the build has
// it and `features` hold what it needs; otherwise, when none is named, the
// first of the table that they run; for an unknown name, or one they cannot
// run, the baseline.
[[nodiscard]] const Kernel& PickKernel(const char* requested,
                                       std::uint32_t features) noexcept;

// The kernel for this processor and PHRASEMETER_KERNEL, read now.
[[nodiscard]] const Kernel& KernelForThisProcess() noexcept;

// The kernel of this process, picked on its first measure; threads that
// meet there at once pick the same. Inline, as every measure asks for it.
inline std::atomic<const Kernel*> chosen_kernel{nullptr};
[[nodiscard]] inline const Kernel& ChosenKernel() noexcept {
  const Kernel* kernel = chosen_kernel.load(std::memory_order_acquire);
  if (kernel == nullptr) {
    kernel = &KernelForThisProcess();
    chosen_kernel.store(kernel, std::memory_order_release);
  }
  return *kernel;
}

// CheckEntropy of `passphrase`, measured with `kernel`.
[[nodiscard]] std::int64_t CheckEntropyWith(
    const Kernel& kernel, std::string_view passphrase) noexcept;

}  // namespace phrasemeter::detail

#endif  // PHRASEMETER_SRC_KERNELS_H

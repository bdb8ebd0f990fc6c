#include "phrasemeter/lib.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <limits>

#include "kernels.h"

// The measure near a whole number must round exactly as the literal sum does
// in double precision, which no code can ensure under -ffast-math,
// -funsafe-math-optimizations, -fassociative-math, -freciprocal-math or
// /fp:fast, nor in x87 extended precision (32-bit x86 without -msse2
// -mfpmath=sse, which the CMake build adds).
#if defined(__FAST_MATH__) || defined(__ASSOCIATIVE_MATH__) || \
    defined(__RECIPROCAL_MATH__) || defined(_M_FP_FAST)
#error "phrasemeter: compile lib.cpp without unsafe floating-point math"
#endif
#if FLT_EVAL_METHOD != 0
#error "phrasemeter: compile lib.cpp with double precision, e.g. -mfpmath=sse"
#endif
// Clang has no macros for some of the flags above; precise semantics undo
// them here, and where clang takes no float_control (it does for x86 only),
// its fp pragma. MSVC contracts only under /fp:contract.
#if defined(__clang__) && (defined(__x86_64__) || defined(__i386__))
#pragma float_control(precise, on)
#elif defined(__clang__)
#pragma clang fp contract(off) reassociate(off)
#elif defined(_MSC_VER)
#pragma fp_contract(off)
#endif

namespace phrasemeter {
namespace {

// The measure is the literal sum of -p*log2(p) over the shares p = c/N,
// added in order of first occurrence and truncated. It costs a logarithm per
// byte value in use and needs the order of first occurrence, yet the order
// only matters when the sum lies within rounding error of a whole number.
// So the measure is first taken in the rearranged form
//
//   H' = log2(N) - S/N,  with S the sum of c*log2(c) over the counts,
//
// which needs no order, and a logarithm only for counts of 256 or more:
// c*log2(c) of smaller ones come from a table and are summed exactly, in
// fixed point.
//
// The invariant: for any N below 2^64, with a log2 within one unit in the
// last place, H' is within 2.1e-12 of the exact entropy and the literal sum
// within 4e-13 of it, in whatever order the 256 terms of S are added. So
// where H' lies further than kWholeNumberMargin from every whole number,
// both truncate alike, and only nearer to one is the literal sum taken.
// doc/exactness.md derives both bounds.
constexpr double kWholeNumberMargin = 1e-9;

// log2(x) for x >= 1, at compile time: x = 2^e * m with m in [1, 2), and
// ln(m) = 2*atanh(z) with z = (m-1)/(m+1) < 1/3, from the first 40 terms of
// its series (those left out add less than 3^-80). For the whole numbers of
// the table below it is within one unit in the last place, as checked
// against log2l for each (doc/exactness.md).
constexpr double Log2AtCompileTime(double x) {
  double exponent = 0;
  while (x >= 2) {
    x /= 2;
    exponent += 1;
  }
  const double z = (x - 1) / (x + 1);
  double power = z;
  double series = 0;
  for (int k = 1; k < 80; k += 2) {
    series += power / k;
    power *= z * z;
  }
  constexpr double kLog2OfE = 1.442695040888963407359924681001892137;
  return exponent + 2 * series * kLog2OfE;
}

// Inputs shorter than this are measured with 8-bit counters.
constexpr std::size_t kShortInput = detail::kShortInput;

// c*log2(c) for the counts of a short input, and for the counts below 256 of
// any other, in fixed point: integers in units of 2^-44, so that S is an
// exact integer sum. Each entry is within 5 units of the exact c*log2(c):
// the logarithm's error times c, the rounding of the product and the
// truncation to a whole unit.
constexpr int kFixedPointBits = 44;
constexpr auto kFixedPointUnit =
    static_cast<double>(std::uint64_t{1} << kFixedPointBits);
// S <= n*log2(n) < kShortInput * 8 fits in 64 bits of fixed point.
static_assert(static_cast<double>(kShortInput) * 8 * kFixedPointUnit <
              static_cast<double>(std::numeric_limits<std::int64_t>::max()));

constexpr std::array<std::int64_t, kShortInput> TabulateCountTimesLog2() {
  std::array<std::int64_t, kShortInput> table{};
  for (std::size_t c = 1; c < table.size(); ++c) {
    const auto count = static_cast<double>(c);
    table[c] = static_cast<std::int64_t>(count * Log2AtCompileTime(count) *
                                         kFixedPointUnit);
  }
  return table;
}

constexpr std::array<std::int64_t, kShortInput> kCountTimesLog2 =
    TabulateCountTimesLog2();

// What one more occurrence adds to S for a value already counted c times.
constexpr std::array<std::int64_t, kShortInput> TabulateSteps() {
  std::array<std::int64_t, kShortInput> steps{};
  for (std::size_t c = 0; c + 1 < steps.size(); ++c) {
    steps[c] = kCountTimesLog2[c + 1] - kCountTimesLog2[c];
  }
  return steps;
}

constexpr std::array<std::int64_t, kShortInput> kCountTimesLog2Steps =
    TabulateSteps();

bool NearWholeNumber(double h) noexcept {
  const double fraction = h - static_cast<double>(static_cast<std::int64_t>(h));
  return fraction < kWholeNumberMargin || fraction > 1 - kWholeNumberMargin;
}

// Rounds `x` to a double here: the compiler cannot see through the empty
// statement, so it cannot fuse the product that made `x` with the addition
// that uses it into one multiply-add (as -ffp-contract=fast and -mfma would),
// which rounds once where the literal sum rounds twice.
inline double Rounded(double x) noexcept {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  __asm__("" : "+x"(x));
#elif defined(__GNUC__) && defined(__aarch64__)
  __asm__("" : "+w"(x));
#elif defined(__GNUC__)
  __asm__("" : "+m"(x));
#endif
  return x;
}

// A term of the literal sum, share*log2(share) of the share count/total,
// rounded as the literal algorithm rounds it.
inline double LiteralTerm(double count, double total) noexcept {
  const double share = count / total;
  return Rounded(share * std::log2(share));
}

// The literal sum: -share*log2(share) over the `found` values of
// `first_seen`, added in that order (of first occurrence).
template <typename Counts>
std::int64_t SumInGivenOrder(const unsigned char* first_seen, std::size_t found,
                             const Counts& counts, std::uint64_t n) noexcept {
  const auto total = static_cast<double>(n);
  double H = 0.0;
  for (std::size_t slot = 0; slot < found; ++slot) {
    H = H - LiteralTerm(static_cast<double>(counts[first_seen[slot]]), total);
  }
  return static_cast<std::int64_t>(H);
}

// The literal sum of `n` bytes that all differ: `n` equal terms, so one
// logarithm serves them all. Distinct bytes of a length that is a power of
// two measure a whole number, and are the commonest input to need the
// literal sum.
[[gnu::noinline]] std::int64_t LiteralSumOfDistinct(std::size_t n) noexcept {
  const auto total = static_cast<double>(n);
  const double term = LiteralTerm(1, total);
  double H = 0.0;
  for (std::size_t slot = 0; slot < n; ++slot) {
    H = H - term;
  }
  return static_cast<std::int64_t>(H);
}

// Appends to `order` the `pending` values marked in `wanted`, in the order
// in which `bytes` first holds them, and unmarks them. Reads on only until
// every one has been met; a value first met at the very end ends the scan
// on the length instead. Returns how many it appended.
std::size_t NoteInOrderOfFirstOccurrence(const unsigned char* bytes,
                                         std::size_t n,
                                         std::array<unsigned char, 256>& wanted,
                                         std::size_t pending,
                                         unsigned char* order) noexcept {
  std::size_t noted = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (noted == pending) {
      break;
    }
    const unsigned char byte = bytes[i];
    if (wanted[byte] != 0) {
      wanted[byte] = 0;
      order[noted++] = byte;
    }
  }
  return noted;
}

// The literal sum of an input counted without noting first occurrences:
// their order is found by reading from the start.
template <typename Counts>
std::int64_t SumInOrderOfFirstOccurrence(const unsigned char* bytes,
                                         std::size_t n,
                                         const Counts& counts) noexcept {
  std::array<unsigned char, 256> in_use;
  std::size_t distinct = 0;
  for (std::size_t value = 0; value < in_use.size(); ++value) {
    in_use[value] = counts[value] != 0 ? 1 : 0;
    distinct += in_use[value];
  }
  std::array<unsigned char, 256> first_seen{};
  const std::size_t found = NoteInOrderOfFirstOccurrence(
      bytes, n, in_use, distinct, first_seen.data());
  return SumInGivenOrder(first_seen.data(), found, counts, n);
}

// kWholeNumberMargin in units of 2^-44, rounded up.
constexpr std::uint64_t kMarginUnits = 17593;
static_assert(kMarginUnits >= kWholeNumberMargin * kFixedPointUnit &&
              kMarginUnits - 1 < kWholeNumberMargin * kFixedPointUnit);

// floor(a / n) for 2 <= n < kShortInput and a <= n*log2(n), as the whole
// part of a short input's measure needs it. On x86-64 it is a product with
// a table of reciprocals: the kernels' short path takes a few cycles, and a
// division after the kernel's pass took a good part of them. Elsewhere, the
// WebAssembly module among them, the division, which takes no table.
#if defined(__x86_64__)
// ceil(2^32 / n) exceeds 2^32 / n by e / n, 0 <= e < n, so a times it
// exceeds 2^32 * a / n by a * e / n < 8n, less than 2^32 / n: too little to
// reach the next multiple of 2^32 / n, and (a * reciprocal) >> 32 is
// floor(a / n).
constexpr std::array<std::uint32_t, kShortInput> TabulateReciprocals() {
  std::array<std::uint32_t, kShortInput> reciprocals{};
  for (std::size_t n = 2; n < reciprocals.size(); ++n) {
    reciprocals[n] = static_cast<std::uint32_t>(0xFFFFFFFFU / n + 1);
  }
  return reciprocals;
}

constexpr std::array<std::uint32_t, kShortInput> kReciprocals =
    TabulateReciprocals();

constexpr bool ReciprocalsExceedByLessThanN() {
  for (std::size_t n = 2; n < kShortInput; ++n) {
    const std::uint64_t reciprocal = kReciprocals[n];
    if (reciprocal * n < (std::uint64_t{1} << 32) ||
        reciprocal * n - (std::uint64_t{1} << 32) >= n) {
      return false;
    }
  }
  return 8 * kShortInput * kShortInput < (std::uint64_t{1} << 32);
}
static_assert(ReciprocalsExceedByLessThanN());

inline std::uint32_t QuotientOfShort(std::uint32_t a, std::size_t n) noexcept {
  return static_cast<std::uint32_t>((std::uint64_t{a} * kReciprocals[n]) >> 32);
}
#else
inline std::uint32_t QuotientOfShort(std::uint32_t a, std::size_t n) noexcept {
  return a / static_cast<std::uint32_t>(n);
}
#endif

// The literal sum of a short input, counted again. Out of line, so that the
// measure's usual path keeps a small frame.
[[gnu::noinline]] std::int64_t LiteralSumOfShort(const unsigned char* bytes,
                                                 std::size_t n) noexcept {
  std::array<std::uint8_t, kShortInput> counts{};
  for (std::size_t i = 0; i < n; ++i) {
    ++counts[bytes[i]];
  }
  return SumInOrderOfFirstOccurrence(bytes, n, counts);
}

// The measure of a short input from S, summed by the kernel, so that
// nothing is left to add up after its pass; only near a whole number are the
// counts needed, and taken again.
//
// The measure is the exact quotient (T[n] - S) / (n * 2^44), truncated: its
// whole part and remainder are taken in integers, and where the remainder
// puts the quotient at least kMarginUnits * 2^-44 from every whole number,
// the whole part is the answer. Every other case takes the literal sum.
std::int64_t MeasureShortFromSum(std::int64_t sum, const unsigned char* bytes,
                                 std::size_t n) noexcept {
  // T[n] - S is 0 exactly where the input holds one value or none; with
  // two values or more it is positive, and exceeds the tables' error many
  // times over. The literal sum would give 0 too, at many times the cost.
  const auto scaled = static_cast<std::uint64_t>(kCountTimesLog2[n] - sum);
  if (scaled == 0) {
    return 0;
  }
  // n is 2 or more here. floor(floor(x / 2^44) / n) is floor(x / (n * 2^44)),
  // at most 8.
  const std::uint32_t whole =
      QuotientOfShort(static_cast<std::uint32_t>(scaled >> kFixedPointBits), n);
  const std::uint64_t whole_bit = std::uint64_t{n} << kFixedPointBits;
  const std::uint64_t rest = scaled - whole * whole_bit;
  const std::uint64_t margin = std::uint64_t{n} * kMarginUnits;
  if (rest >= margin && rest <= whole_bit - margin) {
    return whole;
  }
  // S is 0 only where every count is 1, as every step past the first adds.
  return sum == 0 ? LiteralSumOfDistinct(n) : LiteralSumOfShort(bytes, n);
}

// The baseline's pass is inline here; any other kernel's ends in a tail call
// of the finish.
std::int64_t MeasureShort(const detail::Kernel& kernel,
                          const unsigned char* bytes, std::size_t n) noexcept {
  if (&kernel == &detail::kBaselineKernel || n >= kernel.short_pass_below) {
    return MeasureShortFromSum(
        detail::SumShortInTable(bytes, n, kCountTimesLog2Steps.data()), bytes,
        n);
  }
  return kernel.sum_short(bytes, n, kCountTimesLog2Steps.data(),
                          MeasureShortFromSum);
}

// The number of values in use and S, the sum of c*log2(c) over their
// counts. Counts that index the short inputs' table take c*log2(c) from it,
// summed exactly in fixed point; only larger ones cost a logarithm.
struct SumOverCounts {
  std::size_t distinct;
  double s;
};

// The index of the lowest set bit of `bits`, which is not 0.
inline unsigned LowestBit(std::uint64_t bits) noexcept {
#if defined(__GNUC__)
  return static_cast<unsigned>(__builtin_ctzll(bits));
#else
  unsigned at = 0;
  for (; (bits & 1) == 0; bits >>= 1) {
    ++at;
  }
  return at;
#endif
}

// Kept out of line: inlined into MeasureLong, what it keeps across its calls
// of log2 left g++ too few registers for the counting loop, whose pointer
// and length it then reloaded from the stack, 10 to 20% slower on 16 MiB.
[[gnu::noinline]] SumOverCounts SumCountTimesLog2(
    const detail::Kernel& kernel,
    const std::array<std::uint64_t, 256>& counts) noexcept {
  const detail::CountSums sums =
      kernel.sum_counts(counts, kCountTimesLog2.data());
  // The counts past the table, in increasing order of value.
  double computed = 0;
  for (std::size_t word = 0; word < sums.beyond_table.size(); ++word) {
    for (std::uint64_t bits = sums.beyond_table[word]; bits != 0;
         bits &= bits - 1) {
      const auto c = static_cast<double>(counts[64 * word + LowestBit(bits)]);
      computed += c * std::log2(c);
    }
  }
  // The tabulated part of S fits in 64 bits however the 256 counts fall.
  static_assert(kCountTimesLog2.back() <=
                std::numeric_limits<std::int64_t>::max() / 256);
  return {sums.distinct,
          computed + static_cast<double>(sums.tabulated) / kFixedPointUnit};
}

// The measure of `n` bytes from their counts in the rearranged form; only
// near a whole number is `literal_sum()` called for the ordered sum.
template <typename LiteralSum>
std::int64_t MeasureCounts(const detail::Kernel& kernel,
                           const std::array<std::uint64_t, 256>& counts,
                           std::uint64_t n, LiteralSum literal_sum) noexcept {
  const SumOverCounts sum = SumCountTimesLog2(kernel, counts);
  if (sum.distinct <= 1) {
    return 0;
  }
  const auto total = static_cast<double>(n);
  const double h = std::log2(total) - sum.s / total;
  if (!NearWholeNumber(h)) {
    return static_cast<std::int64_t>(h);
  }
  return literal_sum();
}

// Longer inputs are counted in one pass that does not look for first
// occurrences; only a sum near a whole number needs their order.
std::int64_t MeasureLong(const detail::Kernel& kernel,
                         const unsigned char* bytes, std::size_t n) noexcept {
  std::array<std::uint64_t, 256> counts;
  kernel.count(bytes, n, counts);
  return MeasureCounts(kernel, counts, n, [&]() noexcept {
    return SumInOrderOfFirstOccurrence(bytes, n, counts);
  });
}

// A meter counts pieces of this length or more in its interleaved tables;
// shorter ones, and the up to three bytes after the last group of four, one
// byte at a time, which needs no table to be read afterwards.
constexpr std::size_t kTablePiece = 64;
// What `recent_` takes between folds, a quarter in each table. A fold costs
// 256 additions, so folding far sooner than a counter could overflow costs
// nothing measurable, and every input of a few hundred KiB takes that path.
constexpr std::uint32_t kRecentCapacity =
    4 * std::numeric_limits<std::uint16_t>::max();

}  // namespace

std::int64_t detail::CheckEntropyWith(const Kernel& kernel,
                                      std::string_view passphrase) noexcept {
  const auto* bytes = reinterpret_cast<const unsigned char*>(passphrase.data());
  if (passphrase.size() < kShortInput) {
    return MeasureShort(kernel, bytes, passphrase.size());
  }
  return MeasureLong(kernel, bytes, passphrase.size());
}

std::int64_t CheckEntropy(std::string_view passphrase) noexcept {
  return detail::CheckEntropyWith(detail::ChosenKernel(), passphrase);
}

void Meter::Add(std::string_view piece) noexcept {
  const auto* bytes = reinterpret_cast<const unsigned char*>(piece.data());
  std::size_t left = piece.size();
  length_ += left;
  while (left >= kTablePiece) {
    if (kRecentCapacity - recent_length_ < 4) {
      Fold();
    }
    const std::size_t room = kRecentCapacity - recent_length_;
    const std::size_t size = (left < room ? left : room) / 4 * 4;
    CountInTables(bytes, size);
    bytes += size;
    left -= size;
  }
  CountOneByOne(bytes, left);
}

void Meter::Add(const Meter& later) noexcept {
  // The counts of the whole are the sums of both sides' counts.
  for (std::size_t value = 0; value < totals_.size(); ++value) {
    totals_[value] += later.totals_[value] + later.Recent(value);
  }
  length_ += later.length_;
  // The whole meets this meter's values first, then those that the later
  // bytes bring, in their order.
  for (std::size_t slot = 0; slot < later.distinct_; ++slot) {
    const unsigned char value = later.first_seen_[slot];
    if (seen_[value] == 0) {
      seen_[value] = 1;
      first_seen_[distinct_++] = value;
    }
  }
}

void Meter::CountOneByOne(const unsigned char* bytes,
                          std::size_t size) noexcept {
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char byte = bytes[i];
    if (seen_[byte] == 0) {
      seen_[byte] = 1;
      first_seen_[distinct_++] = byte;
    }
    ++totals_[byte];
  }
}

// `size` is a multiple of 4 and fits in what `recent_` has room for.
void Meter::CountInTables(const unsigned char* bytes,
                          std::size_t size) noexcept {
  detail::ChosenKernel().count_into_tables(bytes, size, recent_);
  recent_length_ += static_cast<std::uint32_t>(size);

  // When the values seen before account for everything in the tables, the
  // piece brought none; that costs a look at those values only, and none
  // at all once every value has been seen.
  if (distinct_ == first_seen_.size()) {
    return;
  }
  std::uint64_t of_seen_values = 0;
  for (std::size_t slot = 0; slot < distinct_; ++slot) {
    of_seen_values += Recent(first_seen_[slot]);
  }
  if (of_seen_values == recent_length_) {
    return;
  }

  // Values never seen before now have counts only if this piece holds them;
  // note them in the order in which it does.
  std::array<unsigned char, 256> fresh;
  std::size_t fresh_count = 0;
  for (std::size_t value = 0; value < fresh.size(); ++value) {
    fresh[value] = Recent(value) != 0 && seen_[value] == 0 ? 1 : 0;
    fresh_count += fresh[value];
  }
  const std::size_t noted = NoteInOrderOfFirstOccurrence(
      bytes, size, fresh, fresh_count, first_seen_.data() + distinct_);
  for (std::size_t slot = distinct_; slot < distinct_ + noted; ++slot) {
    seen_[first_seen_[slot]] = 1;
  }
  distinct_ = static_cast<std::uint16_t>(distinct_ + noted);
}

std::uint64_t Meter::Recent(std::size_t value) const noexcept {
  return std::uint64_t{recent_[0][value]} + recent_[1][value] +
         recent_[2][value] + recent_[3][value];
}

void Meter::Fold() noexcept {
  for (std::size_t value = 0; value < totals_.size(); ++value) {
    totals_[value] += Recent(value);
  }
  recent_ = {};
  recent_length_ = 0;
}

std::int64_t CheckEntropy(const Meter& meter) noexcept {
  std::array<std::uint64_t, 256> counts = meter.totals_;
  for (std::size_t value = 0; value < counts.size(); ++value) {
    counts[value] += meter.Recent(value);
  }
  return MeasureCounts(
      detail::ChosenKernel(), counts, meter.length_, [&]() noexcept {
        return SumInGivenOrder(meter.first_seen_.data(), meter.distinct_,
                               counts, meter.length_);
      });
}

ValidateResult Validate(const Meter& meter, const Options* opts,
                        std::size_t count) noexcept {
  return {detail::Judge(opts, count,
                        [&meter]() noexcept { return CheckEntropy(meter); }),
          std::error_code{}};
}

ValidateResult Validate(std::string_view passphrase, const Options* opts,
                        std::size_t count) noexcept {
  return {detail::Judge(
              opts, count,
              [passphrase]() noexcept { return CheckEntropy(passphrase); }),
          std::error_code{}};
}

}  // namespace phrasemeter

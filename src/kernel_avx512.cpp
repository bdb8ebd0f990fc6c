// The counting kernel for processors with AVX-512 (F, BW, VL, CD, VBMI,
// VBMI2, BITALG, VPOPCNTDQ) and GFNI. The file is compiled for those through
// a target region, so it needs no flags of its own, and runs only once the
// dispatch has seen the processor has them. Integer code only.
//
// Long inputs: each 64-byte vector is split by the top two bits of its bytes
// into four bins (VPCOMPRESSB). A bin's bytes are then 6-bit values, each
// turned into one bit of a 64-bit lane (a variable rotate, whose count is the
// lane's low byte: the bytes are read at eight offsets), and those bits summed
// in vertical carry-save counters (VPTERNLOG). The carries of weight 8 become
// byte counters through an 8x8 bit transpose (VPERMB and GF2P8AFFINEQB) and
// VPOPCNTB, widened to 16 bits after each block and to the totals' width
// every so often. A vector of one byte value, and the run of such vectors
// after it, is counted whole and skips the bins.
//
// Short inputs of up to 64 bytes are taken by the ranks of equal bytes,
// from which S comes without a table to clear: up to 16 by VPCONFLICTD, up
// to 64 by masks of the positions of each nibble, 16 bytes at a time.
//
// The finish's sum of c*log2(c) over the counts takes counts below 32 from
// registers (VPERMT2Q) and gathers the rest of the table.
#include "kernels.h"

#if PHRASEMETER_X86_64_TARGETS

// g++ 12 takes the start values that its AVX-512 intrinsics leave
// undefined on purpose for uninitialised variables (GCC bug 105593).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>

#include <array>
#include <cstdint>

// One string: a pragma takes no concatenation.
// clang-format off
PHRASEMETER_BEGIN_TARGET("avx512f,avx512bw,avx512vl,avx512cd,avx512vbmi,avx512vbmi2,avx512bitalg,avx512vpopcntdq,gfni,popcnt,bmi2")
// clang-format on

namespace phrasemeter::detail {
namespace {

constexpr std::size_t kVector = 64;
// A bin is counted after this many vectors have been binned (as many as
// its bytes and counters leave room for in 2 KiB, below): at most 25 steps
// of 64 of its bytes (with up to 63 carried over from before), each adding
// at most 8 to a byte counter in units of 8.
constexpr std::size_t kBlockVectors = 25;
constexpr std::size_t kMostEightsPerBlock =
    (kBlockVectors * kVector + kVector - 1) / kVector * 8;
static_assert(kMostEightsPerBlock <= 255);
// The 16-bit counters take at most kMostEightsPerBlock per block.
constexpr std::size_t kBlocksPerFlush = 256;
static_assert(kBlocksPerFlush * kMostEightsPerBlock <= 65535);
// Room for the bytes carried over, a block of one bin's bytes, and the full
// 64 bytes that each compressed store writes.
constexpr std::size_t kBinBytes = (kBlockVectors + 2) * kVector;

// The bytes of one bin, values (top bits) * 64 to (top bits) * 64 + 63, and
// their counters. How many bytes wait to be counted, from the start, is held
// apart, where the compiler can keep it in a register: the stores of bytes
// could alias a field.
//
// A bin fills 2 KiB and is aligned to it, so that its bytes never cross a
// 4 KiB page: 64-byte stores and loads across one cost many times those
// within one. Where the stack put a bin across a page, the binning took up
// to a third longer, and a count of 4 KiB a sixth.
struct alignas(2048) Bin {
  std::array<unsigned char, kBinBytes> bytes;
  // Carry-save counters: bit v of the eight 64-bit lanes, of weight 1, 2
  // and 4, for the value base + v.
  __m512i ones;
  __m512i twos;
  __m512i fours;
  // 16-bit counts of weight 8 of values base to base + 31, and base + 32
  // to base + 63.
  __m512i eights_low;
  __m512i eights_high;
};
static_assert(sizeof(Bin) == 2048);

// Byte 8 * j + i of a vector gathered with this index is byte j of lane i,
// so that lane j holds byte j of every lane.
constexpr std::array<unsigned char, 64> TransposeBytes() {
  std::array<unsigned char, 64> index{};
  for (std::size_t at = 0; at < index.size(); ++at) {
    index[at] = static_cast<unsigned char>(8 * (at % 8) + at / 8);
  }
  return index;
}
alignas(64) constexpr std::array<unsigned char, 64> kTransposeBytes =
    TransposeBytes();

// Byte k of 64-bit lane q of the result: the positions among bytes 8q to
// 8q + 7 of `one_hot` that have bit k set (an 8x8 bit transpose of each
// lane).
inline __m512i Transposed(__m512i one_hot) noexcept {
  return _mm512_gf2p8affine_epi64_epi8(_mm512_set1_epi64(0x8040201008040201),
                                       one_hot, 0);
}

// Byte v of the result: how many of the eight 64-bit lanes of `lanes` have
// bit v set.
inline __m512i CountLanesPerBit(__m512i lanes) noexcept {
  const __m512i grouped =
      _mm512_permutexvar_epi8(_mm512_load_si512(kTransposeBytes.data()), lanes);
  return _mm512_popcnt_epi8(Transposed(grouped));
}

// sum + a + b, as a sum bit and a carry bit.
inline void FullAdd(__m512i& sum, __m512i& carry, __m512i a,
                    __m512i b) noexcept {
  carry = _mm512_ternarylogic_epi64(sum, a, b, 0xE8);  // majority
  sum = _mm512_ternarylogic_epi64(sum, a, b, 0x96);    // exclusive or
}

// Byte k of each 64-bit lane of a register, as the low byte of the lane.
struct LanesInRegister {
  __m512i values;
  __m512i operator()(unsigned k) const noexcept {
    return _mm512_srli_epi64(values, 8 * k);
  }
};

// The same for 64 bytes in memory: a load at offset k has byte 8i + k as
// the low byte of lane i. Loads instead of shifts, but they read up to 7
// bytes past the 64.
struct LanesInMemory {
  static constexpr std::size_t kReadsPast = 7;
  const unsigned char* bytes;
  __m512i operator()(unsigned k) const noexcept {
    return _mm512_loadu_si512(bytes + k);
  }
};

// Adds 64 bytes (of one bin: only their low six bits count) to the
// carry-save counters, returning the carries of weight 8. `lanes(k)` has
// byte k of each 64-bit lane as the low byte of that lane.
template <typename Lanes>
inline __m512i AddOneHot(__m512i& ones, __m512i& twos, __m512i& fours,
                         Lanes lanes) noexcept {
  // A rotate takes its count modulo 64: the low byte of each lane picks
  // one bit.
  const __m512i one = _mm512_set1_epi64(1);
  const __m512i bit0 = _mm512_rolv_epi64(one, lanes(0));
  const __m512i bit1 = _mm512_rolv_epi64(one, lanes(1));
  const __m512i bit2 = _mm512_rolv_epi64(one, lanes(2));
  const __m512i bit3 = _mm512_rolv_epi64(one, lanes(3));
  const __m512i bit4 = _mm512_rolv_epi64(one, lanes(4));
  const __m512i bit5 = _mm512_rolv_epi64(one, lanes(5));
  const __m512i bit6 = _mm512_rolv_epi64(one, lanes(6));
  const __m512i bit7 = _mm512_rolv_epi64(one, lanes(7));
  __m512i twos_a;
  __m512i twos_b;
  __m512i twos_c;
  __m512i twos_d;
  __m512i fours_a;
  __m512i fours_b;
  __m512i eights;
  FullAdd(ones, twos_a, bit0, bit1);
  FullAdd(ones, twos_b, bit2, bit3);
  FullAdd(twos, fours_a, twos_a, twos_b);
  FullAdd(ones, twos_c, bit4, bit5);
  FullAdd(ones, twos_d, bit6, bit7);
  FullAdd(twos, fours_b, twos_c, twos_d);
  FullAdd(fours, eights, fours_a, fours_b);
  return eights;
}

// What the totals hold as a count goes on: counts, to which it adds (a
// meter's table, or a whole input's once written), or nothing yet (a whole
// input's at the start), where it writes its counts and so needs no clearing
// first: clearing 2 KiB and adding to it cost about 100 cycles of a count.
enum class Totals { kCounts, kUnwritten };

// The counts reach 64-bit totals (a whole input's) or 32-bit ones (a
// meter's table, which has room for them).
template <Totals kTotals, typename Counter>
inline void AddWide(Counter* totals, __m512i wide) noexcept {
  if constexpr (kTotals == Totals::kUnwritten) {
    _mm512_storeu_si512(totals, wide);
  } else if constexpr (sizeof(Counter) == 8) {
    _mm512_storeu_si512(totals,
                        _mm512_add_epi64(_mm512_loadu_si512(totals), wide));
  } else {
    _mm512_storeu_si512(totals,
                        _mm512_add_epi32(_mm512_loadu_si512(totals), wide));
  }
}

// totals[0..15] (or [0..7]) += `wide`, 32-bit counts widened to the
// totals' width.
template <Totals kTotals, typename Counter>
inline void AddWideCounts(Counter* totals, __m512i wide) noexcept {
  if constexpr (sizeof(Counter) == 8) {
    AddWide<kTotals>(totals,
                     _mm512_cvtepu32_epi64(_mm512_castsi512_si256(wide)));
    AddWide<kTotals>(totals + 8,
                     _mm512_cvtepu32_epi64(_mm512_extracti64x4_epi64(wide, 1)));
  } else {
    AddWide<kTotals>(totals, wide);
  }
}

// totals[0..31] += 8 * the 32 16-bit counts of `eights` + the 32 bytes of
// `bytes`, widened in registers.
template <Totals kTotals, typename Counter>
inline void AddCounts(Counter* totals, __m512i eights, __m256i bytes) noexcept {
  const __m512i words = _mm512_cvtepu8_epi16(bytes);
  const __m512i first = _mm512_add_epi32(
      _mm512_slli_epi32(_mm512_cvtepu16_epi32(_mm512_castsi512_si256(eights)),
                        3),
      _mm512_cvtepu16_epi32(_mm512_castsi512_si256(words)));
  const __m512i second = _mm512_add_epi32(
      _mm512_slli_epi32(
          _mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(eights, 1)), 3),
      _mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(words, 1)));
  AddWideCounts<kTotals>(totals, first);
  AddWideCounts<kTotals>(totals + 16, second);
}

inline void StartBin(Bin& bin) noexcept {
  bin.ones = _mm512_setzero_si512();
  bin.twos = _mm512_setzero_si512();
  bin.fours = _mm512_setzero_si512();
  bin.eights_low = _mm512_setzero_si512();
  bin.eights_high = _mm512_setzero_si512();
}

// Appends each byte of `vector` to the bin of its top two bits.
inline void Distribute(std::array<Bin, 4>& bins,
                       std::array<std::size_t, 4>& waiting,
                       __m512i vector) noexcept {
  const __m512i top = _mm512_and_si512(vector, _mm512_set1_epi8(-64));
  // Unrolled, so that each bin's count of waiting bytes stays in a register.
#pragma GCC unroll 4
  for (std::size_t bin = 0; bin < bins.size(); ++bin) {
    const __mmask64 in_bin = _mm512_cmpeq_epi8_mask(
        top, _mm512_set1_epi8(static_cast<char>(bin << 6)));
    // A full store, faster than a compressing store to memory, writes past
    // the bin's bytes into its spare room.
    _mm512_storeu_si512(bins[bin].bytes.data() + waiting[bin],
                        _mm512_maskz_compress_epi8(in_bin, vector));
    waiting[bin] += _mm_popcnt_u64(_cvtmask64_u64(in_bin));
  }
}

// Counts the whole vectors of the `waiting` bytes of a bin and returns where
// the rest starts.
inline std::size_t CountWholeVectorsOf(Bin& bin, std::size_t waiting) noexcept {
  __m512i ones = bin.ones;
  __m512i twos = bin.twos;
  __m512i fours = bin.fours;
  __m512i eights = _mm512_setzero_si512();
  std::size_t at = 0;
  for (; at + kVector + LanesInMemory::kReadsPast <= waiting; at += kVector) {
    eights = _mm512_add_epi8(
        eights, CountLanesPerBit(AddOneHot(
                    ones, twos, fours, LanesInMemory{bin.bytes.data() + at})));
  }
  // The last vector from a register, so that no byte past those waiting
  // is read: those may never have been written.
  if (at + kVector <= waiting) {
    const __m512i values = _mm512_load_si512(bin.bytes.data() + at);
    eights = _mm512_add_epi8(
        eights, CountLanesPerBit(
                    AddOneHot(ones, twos, fours, LanesInRegister{values})));
    at += kVector;
  }
  bin.ones = ones;
  bin.twos = twos;
  bin.fours = fours;
  bin.eights_low = _mm512_add_epi16(
      bin.eights_low, _mm512_cvtepu8_epi16(_mm512_castsi512_si256(eights)));
  bin.eights_high = _mm512_add_epi16(
      bin.eights_high,
      _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(eights, 1)));
  return at;
}

// The same, with the rest moved to the front to wait for more.
inline void CountWholeVectors(Bin& bin, std::size_t& waiting) noexcept {
  const std::size_t at = CountWholeVectorsOf(bin, waiting);
  _mm512_store_si512(bin.bytes.data(),
                     _mm512_load_si512(bin.bytes.data() + at));
  waiting -= at;
}

// Moves the 16-bit counts of a bin, and the byte counts of `bytes`, into
// `totals`, its 64 values'.
template <Totals kTotals, typename Counter>
inline void FlushEights(Bin& bin, Counter* totals,
                        __m512i bytes = _mm512_setzero_si512()) noexcept {
  AddCounts<kTotals>(totals, bin.eights_low, _mm512_castsi512_si256(bytes));
  AddCounts<kTotals>(totals + 32, bin.eights_high,
                     _mm512_extracti64x4_epi64(bytes, 1));
  bin.eights_low = _mm512_setzero_si512();
  bin.eights_high = _mm512_setzero_si512();
}

// Sets totals[0..n - 1], n a multiple of a vector's, to 0.
template <typename Counter>
inline void Clear(Counter* totals, std::size_t n) noexcept {
  for (std::size_t at = 0; at < n; at += kVector / sizeof(Counter)) {
    _mm512_storeu_si512(totals + at, _mm512_setzero_si512());
  }
}

// Totals that hold nothing yet are cleared, before a count adds to them.
template <typename Counter>
inline void HoldCounts(Counter* totals, Totals& held) noexcept {
  if (held == Totals::kUnwritten) {
    Clear(totals, 256);
    held = Totals::kCounts;
  }
}

// Counts what a bin still holds, `waiting` bytes and its counters, into
// `totals`, its 64 values', at the end.
template <Totals kTotals, typename Counter>
inline void FinishBin(Bin& bin, std::size_t waiting, Counter* totals) noexcept {
  // A bin that holds nothing to count, as most do for text, adds nothing
  // (or writes zeros).
  const __m512i held = _mm512_ternarylogic_epi64(
      _mm512_ternarylogic_epi64(bin.ones, bin.twos, bin.fours, 0xFE),
      bin.eights_low, bin.eights_high, 0xFE);  // a | b | c
  if (waiting == 0 && _mm512_test_epi64_mask(held, held) == 0) {
    if constexpr (kTotals == Totals::kUnwritten) {
      Clear(totals, 64);
    }
    return;
  }
  const std::size_t at = CountWholeVectorsOf(bin, waiting);
  const std::size_t left = waiting - at;
  // The bytes past those left read as zero, the bin's first value, and are
  // taken off its count again.
  const __m512i rest =
      _mm512_maskz_loadu_epi8(_bzhi_u64(~0ULL, left), bin.bytes.data() + at);
  const __m512i eights =
      AddOneHot(bin.ones, bin.twos, bin.fours, LanesInRegister{rest});
  // At most 8 * 8 + 4 * 8 + 2 * 8 + 8 = 120 for a value: bytes hold them.
  const __m512i bytes = _mm512_add_epi8(
      _mm512_add_epi8(_mm512_slli_epi16(CountLanesPerBit(eights), 3),
                      _mm512_slli_epi16(CountLanesPerBit(bin.fours), 2)),
      _mm512_add_epi8(_mm512_slli_epi16(CountLanesPerBit(bin.twos), 1),
                      CountLanesPerBit(bin.ones)));
  FlushEights<kTotals>(bin, totals, bytes);
  totals[0] -= static_cast<Counter>(kVector - left);
}

template <Totals kTotals, typename Counter>
inline void FinishBins(std::array<Bin, 4>& bins,
                       const std::array<std::size_t, 4>& waiting,
                       Counter* totals) noexcept {
#pragma GCC unroll 4
  for (std::size_t bin = 0; bin < bins.size(); ++bin) {
    FinishBin<kTotals>(bins[bin], waiting[bin], totals + 64 * bin);
  }
}

// A run of one value is counted whole for as long as it fills vectors:
// where the vectors of `value` from `at` on end.
inline std::size_t EndOfRun(const unsigned char* bytes, std::size_t at,
                            std::size_t n, __m512i value) noexcept {
  while (at < n &&
         _mm512_cmpneq_epi8_mask(_mm512_loadu_si512(bytes + at), value) == 0) {
    at += kVector;
  }
  return at;
}

// Adds the counts of `n` bytes, a multiple of 64, to `totals`, which hold
// what `held` says (and all 256 counts after).
template <typename Counter>
void CountVectors(const unsigned char* bytes, std::size_t n, Counter* totals,
                  Totals held) noexcept {
  std::array<Bin, 4> bins;
  // Indexed only in loops unrolled, so that the counts stay in registers.
  std::array<std::size_t, 4> waiting{};
  bool binned_any = false;
  std::size_t binned = 0;
  std::size_t blocks = 0;
  std::size_t at = 0;
  while (at < n) {
    const __m512i vector = _mm512_loadu_si512(bytes + at);
    const __m512i first =
        _mm512_broadcastb_epi8(_mm512_castsi512_si128(vector));
    if (_mm512_cmpneq_epi8_mask(vector, first) == 0) {
      const std::size_t end = EndOfRun(bytes, at + kVector, n, first);
      HoldCounts(totals, held);
      totals[bytes[at]] += static_cast<Counter>(end - at);
      at = end;
      continue;
    }
    // A meter's piece is often one run: the bins are started only for
    // what it does not hold in runs.
    if (!binned_any) {
      for (Bin& bin : bins) {
        StartBin(bin);
      }
      binned_any = true;
    }
    Distribute(bins, waiting, vector);
    at += kVector;
    if (++binned == kBlockVectors) {
      binned = 0;
#pragma GCC unroll 4
      for (std::size_t bin = 0; bin < bins.size(); ++bin) {
        CountWholeVectors(bins[bin], waiting[bin]);
      }
      if (++blocks == kBlocksPerFlush) {
        blocks = 0;
        HoldCounts(totals, held);
        for (std::size_t bin = 0; bin < bins.size(); ++bin) {
          FlushEights<Totals::kCounts>(bins[bin], totals + 64 * bin);
        }
      }
    }
  }
  if (!binned_any) {
    HoldCounts(totals, held);
  } else if (held == Totals::kUnwritten) {
    FinishBins<Totals::kUnwritten>(bins, waiting, totals);
  } else {
    FinishBins<Totals::kCounts>(bins, waiting, totals);
  }
}

// The same for any `n`: the whole vectors by bins, the tail of less than a
// vector byte by byte.
template <typename Counter>
void CountBytes(const unsigned char* bytes, std::size_t n, Counter* totals,
                Totals held) noexcept {
  const std::size_t whole = n / kVector * kVector;
  CountVectors(bytes, whole, totals, held);
  for (std::size_t i = whole; i < n; ++i) {
    ++totals[bytes[i]];
  }
}

void Count(const unsigned char* bytes, std::size_t n,
           std::array<std::uint64_t, 256>& counts) noexcept {
  CountBytes(bytes, n, counts.data(), Totals::kUnwritten);
}

void CountIntoTables(const unsigned char* bytes, std::size_t n,
                     RecentTables& tables) noexcept {
  // The tables have room for all `n` in one.
  CountBytes(bytes, n, tables[0].data(), Totals::kCounts);
}

// Counts below 32 take their entries from four registers; counts of 32 to
// 255, met in a few groups at most, by a gather, in the groups that hold
// them. The values in use are counted in a vector, off the scalar ports.
CountSums SumCounts(const std::array<std::uint64_t, 256>& counts,
                    const std::int64_t* table) noexcept {
  const __m512i first = _mm512_loadu_si512(table);
  const __m512i second = _mm512_loadu_si512(table + 8);
  const __m512i third = _mm512_loadu_si512(table + 16);
  const __m512i fourth = _mm512_loadu_si512(table + 24);
  const __m512i narrow_end = _mm512_set1_epi64(32);
  const __m512i table_end = _mm512_set1_epi64(kShortInput);
  __m512i sum = _mm512_setzero_si512();
  __m512i distinct = _mm512_setzero_si512();
  std::array<std::uint64_t, 4> beyond_table{};
  for (std::size_t word = 0; word < beyond_table.size(); ++word) {
    std::uint64_t beyond = 0;
    for (std::size_t bit = 0; bit < 64; bit += 8) {
      const __m512i group = _mm512_loadu_si512(counts.data() + 64 * word + bit);
      const __mmask8 narrow = _mm512_cmplt_epu64_mask(group, narrow_end);
      const __m512i low = _mm512_permutex2var_epi64(first, group, second);
      const __m512i high = _mm512_permutex2var_epi64(third, group, fourth);
      const __mmask8 upper_half =
          _mm512_test_epi64_mask(group, _mm512_set1_epi64(16));
      sum = _mm512_mask_add_epi64(
          sum, narrow, sum, _mm512_mask_blend_epi64(upper_half, low, high));
      distinct =
          _mm512_mask_sub_epi64(distinct, _mm512_test_epi64_mask(group, group),
                                distinct, _mm512_set1_epi64(-1));
      if (narrow != 0xFF) {
        const __mmask8 in_table = _mm512_cmplt_epu64_mask(group, table_end);
        sum =
            _mm512_add_epi64(sum, _mm512_mask_i64gather_epi64(
                                      _mm512_setzero_si512(),
                                      static_cast<__mmask8>(in_table & ~narrow),
                                      group, table, sizeof(std::int64_t)));
        beyond |= std::uint64_t{static_cast<std::uint8_t>(~in_table)} << bit;
      }
    }
    beyond_table[word] = beyond;
  }
  return {_mm512_reduce_add_epi64(sum),
          static_cast<std::uint32_t>(_mm512_reduce_add_epi64(distinct)),
          beyond_table};
}

// Short inputs are taken by rank: a byte's rank is the number of bytes of
// its value before it (in some order of the bytes), so a value met c times
// has ranks 0 to c - 1, whose steps add up to its c*log2(c). Ranks are
// taken for 16 bytes at a time, one in each 32-bit lane. The steps of ranks
// below 16 are held in registers; ranks of 16 or more, a value met over 16
// times, are rare in a passphrase, and take a second, wider look-up.
constexpr std::size_t kLanes = 16;
constexpr std::size_t kMostByMasks = 64;
constexpr std::size_t kGroups = kMostByMasks / kLanes;
// The masks of positions are 32 bits wide: one for each half of 32 bytes.
constexpr std::size_t kHalf = 32;

// The sum of steps[rank] over the ranks of the 32-bit lanes, below 16: the
// first 16 steps are held in two registers, so no table is gathered. A
// 64-bit lane's index is its low four bits: the rank of the even lane, and
// of the odd one shifted down.
inline __m512i StepsOfRanks(__m512i ranks, __m512i low_steps,
                            __m512i high_steps) noexcept {
  const __m512i even = _mm512_permutex2var_epi64(low_steps, ranks, high_steps);
  const __m512i odd = _mm512_permutex2var_epi64(
      low_steps, _mm512_srli_epi64(ranks, 32), high_steps);
  return _mm512_add_epi64(even, odd);
}

// steps[rank] for the ranks below 64 in the low six bits of 64-bit lanes
// (the bits above are not read), from four pairs of registers chosen by the
// ranks' bits 4 and 5.
inline __m512i StepsOfWideRanksIn64(__m512i ranks,
                                    const std::int64_t* steps) noexcept {
  // A std::array of vectors would drop their alignment attribute.
  // NOLINTNEXTLINE(modernize-avoid-c-arrays)
  __m512i quarters[4];
  for (std::size_t quarter = 0; quarter < 4; ++quarter) {
    quarters[quarter] = _mm512_permutex2var_epi64(
        _mm512_loadu_si512(steps + 16 * quarter), ranks,
        _mm512_loadu_si512(steps + 16 * quarter + 8));
  }
  const __mmask8 odd_quarter =
      _mm512_test_epi64_mask(ranks, _mm512_set1_epi64(16));
  const __mmask8 second_half =
      _mm512_test_epi64_mask(ranks, _mm512_set1_epi64(32));
  const __m512i first =
      _mm512_mask_blend_epi64(odd_quarter, quarters[0], quarters[1]);
  const __m512i second =
      _mm512_mask_blend_epi64(odd_quarter, quarters[2], quarters[3]);
  return _mm512_mask_blend_epi64(second_half, first, second);
}

// The sum of steps[rank] over the ranks of the 32-bit lanes, below 64.
inline __m512i StepsOfWideRanks(__m512i ranks,
                                const std::int64_t* steps) noexcept {
  return _mm512_add_epi64(
      StepsOfWideRanksIn64(ranks, steps),
      StepsOfWideRanksIn64(_mm512_srli_epi64(ranks, 32), steps));
}

// Up to 16 bytes, each in a 32-bit lane: VPCONFLICTD gives each lane the
// earlier lanes of equal value, whose number is its rank. Lanes past the
// input come after every byte of it, so they change no byte's rank; they
// get none of their own, and rank 0 adds steps[0], nothing.
std::int64_t SumByConflicts(const unsigned char* bytes, std::size_t n,
                            const std::int64_t* steps) noexcept {
  const auto valid = static_cast<__mmask16>(_bzhi_u32(0xFFFF, n));
  const __m512i values =
      _mm512_cvtepu8_epi32(_mm_maskz_loadu_epi8(valid, bytes));
  const __m512i ranks =
      _mm512_popcnt_epi32(_mm512_maskz_conflict_epi32(valid, values));
  return _mm512_reduce_add_epi64(StepsOfRanks(ranks, _mm512_loadu_si512(steps),
                                              _mm512_loadu_si512(steps + 8)));
}

// What the ranks of up to 64 bytes by their nibbles use.
struct NibbleConstants {
  // Byte v: 1 << v for v below 8 and 0 from 8; 0 below 8 and 1 << (v - 8)
  // from 8.
  alignas(16) std::array<unsigned char, 16> low_one_hot;
  alignas(16) std::array<unsigned char, 16> high_one_hot;
  // Gathers, from the transposed one-hot bytes of values below 8 and of
  // those from 8, the 32-bit mask of positions of each value v in half h,
  // into lane v.
  alignas(64) std::array<std::array<unsigned char, 64>, 2> gather_half;
  // Puts byte 16 * g + i into the low byte of 32-bit lane i.
  alignas(64) std::array<std::array<unsigned char, 64>, kGroups> group_bytes;
  // Lane i of group g: the positions in its half that come before byte
  // 16 * g + i.
  alignas(64) std::array<std::array<std::uint32_t, kLanes>, kGroups> before;
};

// The bit of byte j of a half in its masks of positions, as the transpose
// lays them out: each group of eight comes out in reverse.
constexpr std::size_t PositionBit(std::size_t byte) {
  return byte / 8 * 8 + 7 - byte % 8;
}

constexpr NibbleConstants MakeNibbleConstants() {
  NibbleConstants constants{};
  for (std::size_t v = 0; v < 16; ++v) {
    constants.low_one_hot[v] = static_cast<unsigned char>(v < 8 ? 1U << v : 0);
    constants.high_one_hot[v] =
        static_cast<unsigned char>(v < 8 ? 0 : 1U << (v - 8));
  }
  for (std::size_t half = 0; half < 2; ++half) {
    for (std::size_t at = 0; at < 64; ++at) {
      // Byte q of lane v: byte v % 8 of 64-bit lane 4 * half + q, from the
      // second source (index 64 on) for v from 8.
      const std::size_t v = at / 4;
      const std::size_t q = at % 4;
      constants.gather_half[half][at] = static_cast<unsigned char>(
          (v < 8 ? 0 : 64) + 8 * (4 * half + q) + v % 8);
    }
  }
  for (std::size_t g = 0; g < kGroups; ++g) {
    for (std::size_t at = 0; at < 64; ++at) {
      constants.group_bytes[g][at] =
          static_cast<unsigned char>(kLanes * g + at / 4);
    }
    for (std::size_t i = 0; i < kLanes; ++i) {
      const std::size_t bit = PositionBit((kLanes * g + i) % kHalf);
      constants.before[g][i] = static_cast<std::uint32_t>((1ULL << bit) - 1);
    }
  }
  return constants;
}

alignas(64) constexpr NibbleConstants kNibbles = MakeNibbleConstants();

// The masks of positions of the 16 nibble values in one half of 32 bytes,
// one in each 32-bit lane, from the transposed one-hot bytes of nibbles
// below 8 and from 8.
inline __m512i HalfPositions(std::size_t half, __m512i first_eight,
                             __m512i last_eight) noexcept {
  return _mm512_permutex2var_epi8(
      first_eight, _mm512_load_si512(kNibbles.gather_half[half].data()),
      last_eight);
}

// Up to 64 bytes in one register. Two bytes are equal where both their
// nibbles are, so the positions holding each low nibble and each high one,
// 16 masks of 32 bits for each half, give each byte the positions of its
// equals with two lookups and an AND; the bits of that mask before the byte
// count its rank within its half, and a byte of the second half adds the
// count of its equals in the first. Positions past the input hold zeros, and
// the masks of high nibble 0 leave them out, so that bytes of the input count
// as equals only each other. The ranks are taken for 16 bytes at a time.
// Out of line, with the finish's call of its own: the registers its arrays
// may spill to need an aligned frame, which conflict detection does not.
template <std::size_t kUsedGroups>
[[gnu::noinline]] std::int64_t SumByNibbles(const unsigned char* bytes,
                                            std::size_t n,
                                            const std::int64_t* steps,
                                            FinishOfShort finish) noexcept {
  constexpr std::size_t kHalves = (kUsedGroups * kLanes + kHalf - 1) / kHalf;
  const std::uint64_t valid = _bzhi_u64(~0ULL, static_cast<unsigned>(n));
  const __m512i input = _mm512_maskz_loadu_epi8(valid, bytes);
  const __m512i nibble = _mm512_set1_epi8(0x0F);
  const __m512i low = _mm512_and_si512(input, nibble);
  const __m512i high = _mm512_and_si512(_mm512_srli_epi16(input, 4), nibble);
  const __m512i first_eight = _mm512_broadcast_i32x4(_mm_load_si128(
      reinterpret_cast<const __m128i*>(kNibbles.low_one_hot.data())));
  const __m512i last_eight = _mm512_broadcast_i32x4(_mm_load_si128(
      reinterpret_cast<const __m128i*>(kNibbles.high_one_hot.data())));
  const __m512i low_first = Transposed(_mm512_shuffle_epi8(first_eight, low));
  const __m512i low_last = Transposed(_mm512_shuffle_epi8(last_eight, low));
  const __m512i high_first =
      Transposed(_mm512_maskz_shuffle_epi8(valid, first_eight, high));
  const __m512i high_last = Transposed(_mm512_shuffle_epi8(last_eight, high));
  // As in StepsOfWideRanksIn64, C arrays.
  // NOLINTBEGIN(modernize-avoid-c-arrays)
  __m512i low_at[kHalves];
  __m512i high_at[kHalves];
  __m512i ranks_of[kUsedGroups];
  // NOLINTEND(modernize-avoid-c-arrays)
  for (std::size_t half = 0; half < kHalves; ++half) {
    low_at[half] = HalfPositions(half, low_first, low_last);
    high_at[half] = HalfPositions(half, high_first, high_last);
  }
  const __m512i low_steps = _mm512_loadu_si512(steps);
  const __m512i high_steps = _mm512_loadu_si512(steps + 8);
  __m512i sum = _mm512_setzero_si512();
  __m512i any_rank = _mm512_setzero_si512();
  // Unrolled, as every group's constants differ.
#pragma GCC unroll 4
  for (std::size_t g = 0; g < kUsedGroups; ++g) {
    // A permute by 32-bit lanes reads the low four bits of each index.
    const __m512i values = _mm512_maskz_permutexvar_epi8(
        0x1111111111111111ULL,
        _mm512_load_si512(kNibbles.group_bytes[g].data()), input);
    const __m512i high_nibbles = _mm512_srli_epi32(values, 4);
    const std::size_t half = g * kLanes / kHalf;
    const __m512i equals = _mm512_ternarylogic_epi32(
        _mm512_permutexvar_epi32(values, low_at[half]),
        _mm512_permutexvar_epi32(high_nibbles, high_at[half]),
        _mm512_load_si512(kNibbles.before[g].data()), 0x80);  // a & b & c
    // Lanes past the input get rank 0.
    const auto in_input = static_cast<__mmask16>(valid >> (kLanes * g));
    __m512i ranks = _mm512_maskz_popcnt_epi32(in_input, equals);
    if (half == 1) {
      ranks = _mm512_add_epi32(
          ranks, _mm512_maskz_popcnt_epi32(
                     in_input,
                     _mm512_and_si512(
                         _mm512_permutexvar_epi32(values, low_at[0]),
                         _mm512_permutexvar_epi32(high_nibbles, high_at[0]))));
    }
    ranks_of[g] = ranks;
    sum = _mm512_add_epi64(sum, StepsOfRanks(ranks, low_steps, high_steps));
    any_rank = _mm512_or_si512(any_rank, ranks);
  }
  if (_mm512_test_epi32_mask(any_rank, _mm512_set1_epi32(~15)) != 0) {
    sum = _mm512_setzero_si512();
    for (std::size_t g = 0; g < kUsedGroups; ++g) {
      sum = _mm512_add_epi64(sum, StepsOfWideRanks(ranks_of[g], steps));
    }
  }
  return finish(_mm512_reduce_add_epi64(sum), bytes, n);
}

// The conflict detection of one register of 32-bit lanes is cheapest up to
// 16 bytes; the nibbles' masks up to 64, in groups of 16. The commonest
// passphrases, of up to 16 bytes, are tested for first: the switch's chain
// of compares took 3% of such a measure.
std::int64_t SumShort(const unsigned char* bytes, std::size_t n,
                      const std::int64_t* steps,
                      FinishOfShort finish) noexcept {
  if (n <= kLanes) {
    return finish(SumByConflicts(bytes, n, steps), bytes, n);
  }
  switch ((n + kLanes - 1) / kLanes) {
    case 2:
      return SumByNibbles<2>(bytes, n, steps, finish);
    case 3:
      return SumByNibbles<3>(bytes, n, steps, finish);
    case kGroups:
      return SumByNibbles<kGroups>(bytes, n, steps, finish);
    default:
      return kBaselineKernel.sum_short(bytes, n, steps, finish);
  }
}

}  // namespace

extern const Kernel kAvx512Kernel{"avx512",        kAvx512,  Count,
                                  CountIntoTables, SumShort, kShortInput,
                                  SumCounts};

}  // namespace phrasemeter::detail

PHRASEMETER_END_TARGET()

#endif  // PHRASEMETER_X86_64_TARGETS

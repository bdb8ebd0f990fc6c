// The operations must not allocate, so that no input can make them fail or
// cost memory in proportion to its length. This program replaces the global
// allocation functions to count calls, and measures inputs larger than any
// heap copy of their counters could be.
#include <gtest/gtest.h>
#include <phrasemeter/lib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "generated_inputs.h"
#include "literal_reference.h"

// ThreadSanitizer brings its own allocation functions, which cannot be
// replaced, and keeps shadow memory for every byte read; these checks are
// about memory, not threads, so they run in the other builds.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PHRASEMETER_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define PHRASEMETER_TSAN 1
#endif

namespace {
#ifdef PHRASEMETER_TSAN
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
std::atomic<long> allocation_count{0};
}  // namespace

#ifndef PHRASEMETER_TSAN

// g++ takes the free() below for a mismatch, not seeing that the matching
// operator new is the malloc() above.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
  allocation_count.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size == 0 ? 1 : size)) {
    return block;
  }
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif  // PHRASEMETER_TSAN

namespace {

TEST(Memory, OperationsNeverAllocate) {
  if (kThreadSanitizer) {
    GTEST_SKIP() << "allocation functions belong to ThreadSanitizer here";
  }
  const auto inputs = phrasemeter_testing::Sweep(0x5eed'0004, 25, 1 << 16);
  const phrasemeter::Options opts{0, 0, 3, 0};
  std::int64_t checksum = 0;
  const long before = allocation_count.load();
  for (const auto& input : inputs) {
    checksum += phrasemeter::CheckEntropy(input);
    checksum += phrasemeter::Validate(input).first.Entropy;
    checksum += phrasemeter::Validate(input, opts).first.Entropy;
    checksum += phrasemeter::Validate(input, opts, opts).first.Entropy;
    // A meter too, fed in pieces small and large.
    phrasemeter::Meter meter;
    const std::string_view bytes(input);
    for (std::size_t at = 0; at < bytes.size(); at += 1 + at % 5000) {
      meter.Add(bytes.substr(at, 1 + at % 5000));
    }
    checksum += phrasemeter::CheckEntropy(meter);
    checksum += phrasemeter::Validate(meter, opts).first.Entropy;
    // And joined to another.
    phrasemeter::Meter joined = meter;
    joined.Add(meter);
    checksum += phrasemeter::CheckEntropy(joined);
  }
  EXPECT_EQ(allocation_count.load() - before, 0);
  EXPECT_GT(checksum, 0);
}

// An input of `length` bytes that costs almost no memory: read-only pages
// that are never written, which read as zero bytes, over which `Repeat` maps
// one small buffer again and again. Unmapped on destruction.
class MappedInput {
 public:
  explicit MappedInput(std::size_t length) : length_(length) {
    void* reserved = mmap(nullptr, length_, PROT_READ,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved != MAP_FAILED) {
      base_ = static_cast<char*>(reserved);
      // Where the kernel allows, reads then map its huge zero page: one
      // fault per 2 MiB instead of one per page. Only speed depends on it.
      madvise(base_, length_, MADV_HUGEPAGE);
    }
  }
  MappedInput(const MappedInput&) = delete;
  MappedInput& operator=(const MappedInput&) = delete;
  ~MappedInput() {
    if (base_ != nullptr) {
      munmap(base_, length_);
    }
  }

  // From `offset` on, `blocks` copies of a block of `block_size` bytes (a
  // multiple of the page size) that spreads `pattern` evenly over itself:
  // "ab" gives a first half of 'a' and a second half of 'b'.
  bool Repeat(std::size_t offset, std::size_t block_size, std::size_t blocks,
              const std::string& pattern) {
    const int fd = memfd_create("phrasemeter-test", MFD_CLOEXEC);
    if (fd < 0) {
      return false;
    }
    bool mapped = ftruncate(fd, static_cast<off_t>(block_size)) == 0;
    void* block = mapped ? mmap(nullptr, block_size, PROT_READ | PROT_WRITE,
                                MAP_SHARED, fd, 0)
                         : MAP_FAILED;
    if (block != MAP_FAILED) {
      auto* bytes = static_cast<char*>(block);
      for (std::size_t i = 0; i < block_size; ++i) {
        bytes[i] = pattern[i * pattern.size() / block_size];
      }
      munmap(block, block_size);
    }
    mapped = block != MAP_FAILED;
    for (std::size_t i = 0; i < blocks && mapped; ++i) {
      mapped = mmap(base_ + offset + i * block_size, block_size, PROT_READ,
                    MAP_SHARED | MAP_FIXED, fd, 0) != MAP_FAILED;
    }
    close(fd);
    return mapped;
  }

  bool Mapped() const { return base_ != nullptr; }
  std::string_view Prefix(std::size_t length) const { return {base_, length}; }

 private:
  std::size_t length_;
  char* base_ = nullptr;
};

// Writing 5 to clear_refs starts a new peak from the current resident set.
bool ResetPeakResidentSet() {
  std::FILE* clear = std::fopen("/proc/self/clear_refs", "w");
  if (clear == nullptr) {
    return false;
  }
  const bool written = std::fputs("5", clear) >= 0;
  return std::fclose(clear) == 0 && written;
}

// The largest resident set of this process since the last reset, in bytes.
std::size_t PeakResidentSet() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) {
    return 0;
  }
  char line[256];
  std::size_t kib = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmHWM: %zu kB", &kib) == 1) {
      break;
    }
  }
  std::fclose(status);
  return kib * 1024;
}

TEST(Memory, InputsBeyondFourGibibytesAreCountedExactly) {
  if (kThreadSanitizer) {
    GTEST_SKIP() << "ThreadSanitizer keeps shadow memory for every byte read";
  }
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  // Three quarters 'a', the rest 32 other values in equal parts.
  std::string mostly_a(96, 'a');
  for (char value = 'A'; value < 'A' + 32; ++value) {
    mostly_a.push_back(value);
  }

  struct LargeCase {
    const char* label;
    std::string pattern;  // of each 1 MiB block
    std::size_t blocks;
    std::size_t length;  // the prefix measured
    std::int64_t entropy;
  };
  const LargeCase cases[] = {
      // Just past 2^32 bytes, with half a block at the end: 'a' and 'b' are
      // a little more frequent than 'c' and 'd', so the sum falls about 1e-8
      // short of 2 and truncates to 1. A 32-bit length would make shares
      // above 1.
      {"4 GiB and half a block of abcd", "abcd", 4097, 4096 * kMiB + kMiB / 2,
       1},
      // 2.06 bits. 5462 blocks hold just over 2^32 'a's, so a 32-bit counter
      // would wrap to almost none and measure 1.75.
      {"over 2^32 of one byte value", mostly_a, 5462, 5462 * kMiB, 2},
  };
  phrasemeter::Options opts{};
  opts.Entropy = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    MappedInput mapping(kMiB * c.blocks);
    ASSERT_TRUE(mapping.Mapped() &&
                mapping.Repeat(0, kMiB, c.blocks, c.pattern))
        << std::strerror(errno);

    // One pass over the input through Validate, which measures with
    // CheckEntropy: reading over 4 GiB twice would only double the time.
    const long before = allocation_count.load();
    const auto [result, err] =
        phrasemeter::Validate(mapping.Prefix(c.length), opts);
    const long allocations = allocation_count.load() - before;

    EXPECT_EQ(result.Entropy, c.entropy);
    EXPECT_EQ(result.Ok, c.entropy > opts.Entropy);
    EXPECT_FALSE(err);
    EXPECT_EQ(allocations, 0);
  }
}

// Pages that are never written read as zero bytes and take no memory, so
// the measure of several GiB must leave the resident set as it was.
TEST(Memory, UnwrittenPagesAreMeasuredInLittleMemory) {
  if (kThreadSanitizer) {
    GTEST_SKIP() << "ThreadSanitizer keeps shadow memory for every byte read";
  }
  constexpr std::size_t kGiB = std::size_t{1} << 30;
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  struct UnwrittenCase {
    const char* label;
    std::size_t zero_bytes;
    std::size_t pages_of_x;  // after the zero bytes
  };
  const UnwrittenCase cases[] = {
      {"4.5 GiB of zero bytes", 4 * kGiB + kGiB / 2, 0},
      {"5 GiB of zero bytes, then a page of 'x'", 5 * kGiB, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::size_t length = c.zero_bytes + c.pages_of_x * page;
    MappedInput input(length);
    ASSERT_TRUE(input.Mapped()) << std::strerror(errno);
    if (c.pages_of_x > 0) {
      ASSERT_TRUE(input.Repeat(c.zero_bytes, page, c.pages_of_x, "x"))
          << std::strerror(errno);
    }
    const std::int64_t hist[] = {
        static_cast<std::int64_t>(c.zero_bytes),
        static_cast<std::int64_t>(c.pages_of_x * page)};
    const std::int64_t expected = phrasemeter_reference::LiteralSum(
        hist, c.pages_of_x > 0 ? 2 : 1, static_cast<std::int64_t>(length));

    ASSERT_TRUE(ResetPeakResidentSet()) << std::strerror(errno);
    const std::size_t resident_before = PeakResidentSet();
    EXPECT_EQ(phrasemeter::CheckEntropy(input.Prefix(length)), expected);
    const std::size_t growth = PeakResidentSet() - resident_before;
    EXPECT_LT(growth, std::size_t{16} << 20)
        << "resident set grew by " << growth << " bytes";
  }
}

// A meter's counts stay exact past 2^32 and 2^34 bytes of one value, as
// counters of 32 bits, alone or in four tables, would not: one 1 MiB block,
// written once, is added again and again (16 GiB read, 2 MiB in memory).
// Past each mark a snapshot gets one block of another value, whose share is
// then about 2^-12 or 2^-14 (measure 0), where a wrapped count would make
// the two values equal (measure 1).
TEST(Memory, MeterCountsStayExactPastTwoToThe34Bytes) {
  if (kThreadSanitizer) {
    GTEST_SKIP() << "ThreadSanitizer keeps shadow memory for every byte read";
  }
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  const std::string first(kBlock, 'a');
  const std::string other(kBlock, 'b');
  constexpr std::size_t kPast32 = (std::size_t{1} << 12) + 1;  // blocks
  constexpr std::size_t kPast34 = (std::size_t{1} << 14) + 1;
  phrasemeter::Meter meter;
  for (std::size_t blocks = 1; blocks <= kPast34; ++blocks) {
    meter.Add(first);
    if (blocks == kPast32 || blocks == kPast34) {
      SCOPED_TRACE(std::to_string(blocks) + " MiB of one value");
      phrasemeter::Meter snapshot = meter;
      snapshot.Add(other);
      const std::int64_t hist[] = {static_cast<std::int64_t>(blocks * kBlock),
                                   static_cast<std::int64_t>(kBlock)};
      EXPECT_EQ(phrasemeter::CheckEntropy(snapshot),
                phrasemeter_reference::LiteralSum(
                    hist, 2, static_cast<std::int64_t>((blocks + 1) * kBlock)));
    }
  }
}

}  // namespace

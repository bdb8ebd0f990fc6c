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
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "generated_inputs.h"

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

#ifndef PHRASEMETER_TSAN
namespace {
std::atomic<long> allocation_count{0};
}  // namespace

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
#ifdef PHRASEMETER_TSAN
  GTEST_SKIP() << "allocation functions belong to ThreadSanitizer here";
#else
  const auto inputs = phrasemeter_testing::Sweep(0x5eed'0004, 25, 1 << 16);
  const phrasemeter::Options opts{0, 0, 3, 0};
  std::int64_t checksum = 0;
  const long before = allocation_count.load();
  for (const auto& input : inputs) {
    checksum += phrasemeter::CheckEntropy(input);
    checksum += phrasemeter::Validate(input).first.Entropy;
    checksum += phrasemeter::Validate(input, opts).first.Entropy;
    checksum += phrasemeter::Validate(input, opts, opts).first.Entropy;
  }
  EXPECT_EQ(allocation_count.load() - before, 0);
  EXPECT_GT(checksum, 0);
#endif
}

// Maps one small buffer again and again, back to back, so that the process
// sees `length` bytes repeating the buffer's pattern while the memory used
// stays that of the buffer. Unmapped on destruction.
class RepeatedMapping {
 public:
  RepeatedMapping(std::size_t block_size, std::size_t blocks,
                  const std::string& pattern)
      : length_(block_size * blocks) {
    const int fd = memfd_create("phrasemeter-test", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(block_size)) != 0) {
      return;
    }
    void* block =
        mmap(nullptr, block_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (block != MAP_FAILED) {
      auto* bytes = static_cast<char*>(block);
      for (std::size_t i = 0; i < block_size; ++i) {
        bytes[i] = pattern[i * pattern.size() / block_size];
      }
      munmap(block, block_size);
      void* reserved = mmap(nullptr, length_, PROT_NONE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (reserved != MAP_FAILED) {
        base_ = static_cast<char*>(reserved);
        for (std::size_t i = 0; i < blocks && base_ != nullptr; ++i) {
          if (mmap(base_ + i * block_size, block_size, PROT_READ,
                   MAP_SHARED | MAP_FIXED, fd, 0) == MAP_FAILED) {
            munmap(base_, length_);
            base_ = nullptr;
          }
        }
      }
    }
    close(fd);
  }
  RepeatedMapping(const RepeatedMapping&) = delete;
  RepeatedMapping& operator=(const RepeatedMapping&) = delete;
  ~RepeatedMapping() {
    if (base_ != nullptr) {
      munmap(base_, length_);
    }
  }

  bool Mapped() const { return base_ != nullptr; }
  std::string_view View() const { return {base_, length_}; }

 private:
  std::size_t length_;
  char* base_ = nullptr;
};

TEST(Memory, InputsBeyondFourGibibytesAreCountedExactly) {
#ifdef PHRASEMETER_TSAN
  GTEST_SKIP() << "ThreadSanitizer keeps shadow memory for every byte read";
#else
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  // Each block is three quarters 'a', the rest 32 other values in equal
  // parts: 2.06 bits. 5462 blocks hold just over 2^32 'a's, so a 32-bit
  // counter would wrap to almost none and measure 1.75; a 32-bit length
  // would make shares above 1.
  std::string pattern(96, 'a');
  for (char value = 'A'; value < 'A' + 32; ++value) {
    pattern.push_back(value);
  }
  const RepeatedMapping mapping(kMiB, 5462, pattern);
  ASSERT_TRUE(mapping.Mapped()) << std::strerror(errno);
  const std::string_view input = mapping.View();
  phrasemeter::Options opts{};
  opts.Entropy = 1;

  // One pass over the input through Validate, which measures with
  // CheckEntropy: reading over 5 GiB twice would only double the time.
  const long before = allocation_count.load();
  const auto [result, err] = phrasemeter::Validate(input, opts);
  const long allocations = allocation_count.load() - before;

  EXPECT_TRUE(result.Ok);
  EXPECT_EQ(result.Entropy, 2);
  EXPECT_FALSE(err);
  EXPECT_EQ(allocations, 0);
#endif
}

}  // namespace

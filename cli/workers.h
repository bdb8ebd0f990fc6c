// The threads that cut and judge the blocks of an input in parallel, and
// what a block carries through them: its bytes, its verdicts and its tally.
#ifndef PHRASEMETER_CLI_WORKERS_H
#define PHRASEMETER_CLI_WORKERS_H

#include <phrasemeter/lib.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "judging.h"
#include "page_buffer.h"
#include "pool.h"
#include "reading.h"
#include "records.h"
#include "report.h"

namespace phrasemeter_cli {

// A worker's buffer of verdicts for one block. A block of records too short
// for it to hold all their verdicts (a run of empty lines, or lines that
// start with a long name) keeps the rest as one byte each, written out as
// verdicts when the block is finished.
inline constexpr std::size_t kVerdictBytes = std::size_t{512} << 10;
// Blocks in flight: two a thread, so that threads find the next block read
// while the oldest are written out, and at most this many, which keeps
// them and their verdicts, in full and packed, at 48 MiB.
inline constexpr std::size_t kMostBlocksInFlight = 48;

// The verdicts of one block, as many as fit.
class VerdictBuffer {
 public:
  // Left uninitialised: only the pages that verdicts reach are ever used.
  VerdictBuffer() : buffer_(kVerdictBytes) {}
  char* Reserve(std::size_t size) {
    return kVerdictBytes - used_ >= size ? buffer_.data() + used_ : nullptr;
  }
  void Commit(const char* end) {
    used_ = static_cast<std::size_t>(end - buffer_.data());
  }
  void Clear() { used_ = 0; }
  [[nodiscard]] std::string_view Text() const {
    return {buffer_.data(), used_};
  }

 private:
  PageBuffer buffer_;
  std::size_t used_ = 0;
};

// A block read on its way through a worker, which cuts it, judges its
// records and keeps their verdicts and tally until it is finished.
struct BlockJob {
  PageBuffer input{kBlockSize};
  std::size_t size = 0;
  // The file that the worker reads the block from itself, at `offset`;
  // -1 when the block was read for it, `size` bytes of `input`.
  int fd = -1;
  std::uint64_t offset = 0;
  std::uint64_t sequence = 0;  // among the blocks handed to the workers
  std::string_view start;      // of each verdict line

  // Judged: the verdicts that fitted, then those that did not, packed,
  // the first of them numbered `packed_from` (every record ends in a
  // delimiter of the block, so that there are fewer than its bytes).
  VerdictBuffer verdicts;
  std::unique_ptr<unsigned char[]> packed =
      std::unique_ptr<unsigned char[]>(new unsigned char[kBlockSize]);
  std::size_t packed_count = 0;
  RecordNumber packed_from{1};
  Tally tally;
  Carry leading;  // the record that the block's head ends
};

// Threads that cut and judge blocks, each as soon as the one before has
// passed on the record it left unended and the number of its records. The
// blocks of an input are handed over in order, and an input is done with
// (every block collected, EndInput called) before the next one starts.
class Workers {
 public:
  // `finish`: writes out what a job holds, in order.
  Workers(unsigned threads, const Rules& rules,
          OrderedPool<BlockJob>::Work finish);

  OrderedPool<BlockJob>& Pool() { return pool_; }

  // Whether a block that its worker read itself found the end of its file,
  // or failed: the blocks handed over after it hold nothing of the input.
  [[nodiscard]] bool Ended() const {
    return ended_.load(std::memory_order_relaxed);
  }
  // What the workers have read of the input themselves.
  [[nodiscard]] std::uint64_t BytesRead() const {
    return bytes_read_.load(std::memory_order_relaxed);
  }

  // After the last block of an input has been finished: the record left
  // unended, and its number, and the errno of a read by a worker that
  // failed, or 0; then a fresh start for the next input.
  Carry EndInput(std::uint64_t& number, int& error) {
    const std::lock_guard<std::mutex> lock(mutex_);
    Carry last = carry_;
    number = next_record_;
    error = error_;
    carry_ = Carry{};
    next_record_ = 1;
    error_ = 0;
    ended_ = false;
    bytes_read_ = 0;
    return last;
  }

 private:
  void Run(BlockJob& job);

  const Rules rules_;
  std::mutex mutex_;
  std::condition_variable linked_;  // a block has been linked
  // Under `mutex_`: how many blocks have been linked, the record the last
  // of them left unended, the number of the next record, and the errno of
  // the read that ended the input, if one failed.
  std::uint64_t linked_count_ = 0;
  Carry carry_;
  std::uint64_t next_record_ = 1;
  int error_ = 0;
  // Set under `mutex_`, read without it by the thread that hands blocks
  // over.
  std::atomic<bool> ended_{false};
  std::atomic<std::uint64_t> bytes_read_{0};
  // Last, so that its threads end before what they use goes.
  OrderedPool<BlockJob> pool_;
};

}  // namespace phrasemeter_cli

#endif  // PHRASEMETER_CLI_WORKERS_H

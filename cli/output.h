// Standard output through a buffer, written in full or not at all, and
// waited on when it was left in non-blocking mode.
#ifndef PHRASEMETER_CLI_OUTPUT_H
#define PHRASEMETER_CLI_OUTPUT_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "page_buffer.h"

namespace phrasemeter_cli {

// Writes through a buffer, so that a list costs a system call per buffer,
// not per line. After a failed write everything else is dropped; `Error()`
// tells why (EPIPE when the reader has gone). One thread at a time writes
// through it; any may ask whether a write failed.
class Output {
 public:
  explicit Output(int fd);
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void Append(std::string_view text);
  void AppendNumber(std::uint64_t value);
  // Room for `size` more bytes, no more than the buffer holds, to fill and
  // then pass to `Commit`; null after a failed write.
  char* Reserve(std::size_t size) {
    return buffer_.size() - used_ >= size && !Failed() ? buffer_.data() + used_
                                                       : MakeRoom();
  }
  void Commit(const char* end) {
    used_ = static_cast<std::size_t>(end - buffer_.data());
  }
  bool Flush();
  [[nodiscard]] bool Failed() const { return Error() != 0; }
  [[nodiscard]] int Error() const {
    return error_.load(std::memory_order_relaxed);
  }

 private:
  // Flushes, which empties the buffer: null when the write failed.
  char* MakeRoom();
  void WriteAll(const char* text, std::size_t size);

  int fd_;
  PageBuffer buffer_;
  std::size_t used_ = 0;
  std::atomic<int> error_{0};
};

}  // namespace phrasemeter_cli

#endif  // PHRASEMETER_CLI_OUTPUT_H

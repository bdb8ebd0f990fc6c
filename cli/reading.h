// Reading inputs: read() made patient with descriptors in non-blocking
// mode, pread() for threads that read their own parts of a file, and a
// thread that reads ahead of the one that measures.
#ifndef PHRASEMETER_CLI_READING_H
#define PHRASEMETER_CLI_READING_H

#include <sys/types.h>

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "page_buffer.h"

namespace phrasemeter_cli {

// The size of a read, and so of a block of passphrases: an input that one
// read takes whole gains nothing from more threads.
constexpr std::size_t kBlockSize = std::size_t{1} << 18;

// read(), going on after EINTR, and waiting on a descriptor in
// non-blocking mode rather than giving it up; -1 with errno on failure.
ssize_t ReadSome(int fd, char* buffer, std::size_t size);

// pread(), going on after EINTR; -1 with errno on failure.
ssize_t ReadAt(int fd, char* buffer, std::size_t size, std::uint64_t offset);

// Whether a read of `fd` would return at once.
bool Readable(int fd);

// Reads inputs in a thread of its own, a few buffers ahead of the caller, so
// that the copies that reads make overlap the caller's work. The thread and
// its buffers serve every input in turn, so that an input costs no set-up.
class ReadAhead {
 public:
  // Throws std::system_error when the thread cannot start.
  explicit ReadAhead(std::size_t capacity);
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Reads `fd` from now on, once Next() has told the end of the input
  // before, if any; the caller keeps `fd` open until then.
  void Start(int fd);
  // The next bytes read, valid until the next call; empty at the end of
  // the input or after a failed read, whose errno `Error()` then holds.
  std::string_view Next();
  int Error() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return error_;
  }

 private:
  void Read();

  // Enough that a buffer has left the reading core's own cache before it is
  // used: taken from there, a block costs the caller a third more.
  static constexpr std::size_t kBuffers = 16;

  std::vector<PageBuffer> buffers_;
  std::array<std::size_t, kBuffers> sizes_{};
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  // The input being read (-1: none), counts of buffers filled and
  // consumed, and the rest, under `mutex_`.
  int fd_ = -1;
  std::uint64_t filled_ = 0;
  std::uint64_t consumed_ = 0;
  bool handed_out_ = false;
  bool ended_ = false;
  int error_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace phrasemeter_cli

#endif  // PHRASEMETER_CLI_READING_H

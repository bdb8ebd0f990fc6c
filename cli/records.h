// Cuts one input into runs of whole passphrases. Records are handed out
// where they were read, and one that straddles reads is measured piece by
// piece as it is read, so memory stays that of the buffers however long a
// record is.
#ifndef PHRASEMETER_CLI_RECORDS_H
#define PHRASEMETER_CLI_RECORDS_H

#include <phrasemeter/lib.h>
#include <sys/types.h>

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace phrasemeter_cli {

// How an input is cut into passphrases.
enum class Split { kLines, kNul, kWhole };

inline char Delimiter(Split split) {
  return split == Split::kNul ? '\0' : '\n';
}

// Consecutive whole passphrases: first, if `leading` is set, one that
// straddled reads, which the meter has measured; then those in `records`,
// each followed by the delimiter except a last one at the end of the input.
struct Block {
  const phrasemeter::Meter* leading = nullptr;
  std::string_view records;
  // Of passphrases, `leading` included, when the reader counts them.
  std::size_t count = 0;
};

class BlockReader {
 public:
  enum class Status { kBlock, kEnd, kError };

  // Called with the bytes read so far before every read, which may wait for
  // input: the moment to hand on what has been judged.
  using BeforeRead = std::function<void(std::uint64_t bytes_read)>;

  // With this for `most_records`, blocks are neither cut nor counted.
  static constexpr std::size_t kUncounted = 0;

  // Reads from `fd`, which the caller keeps open while reading, through
  // buffers of `capacity` bytes; a block holds at most `most_records`
  // passphrases, counted. A descriptor in non-blocking mode is waited on rather
  // than given up.
  BlockReader(int fd, Split split, std::size_t capacity,
              std::size_t most_records, BeforeRead before_read);

  // Reads into `buffer` (of the capacity given) and sets `block` to the
  // passphrases read, which stay valid until the next call. Reads only
  // until the buffer holds a whole passphrase, so that a passphrase typed
  // at a terminal is judged at once. On kError, `Error()` holds the errno
  // of the failed read.
  Status Next(char* buffer, Block& block);

  [[nodiscard]] int Error() const { return error_; }
  [[nodiscard]] std::uint64_t BytesRead() const { return bytes_read_; }

 private:
  bool Fill(char* buffer, std::size_t& used);
  // Keeps [from, used) of `buffer` for the next block.
  void Carry(const char* buffer, std::size_t from, std::size_t used);

  int fd_;
  Split split_;
  std::size_t capacity_;
  std::size_t most_records_;
  BeforeRead before_read_;
  std::vector<char> carried_;  // the start of the next block
  std::size_t carried_size_ = 0;
  bool carried_whole_ = false;  // `carried_` may hold whole passphrases
  phrasemeter::Meter meter_;    // of a passphrase that straddles reads
  bool measuring_;
  bool meter_handed_out_ = false;
  bool at_end_ = false;
  bool done_ = false;
  int error_ = 0;
  std::uint64_t bytes_read_ = 0;
};

// read(), going on after EINTR, and waiting on a descriptor in
// non-blocking mode rather than giving it up; -1 with errno on failure.
ssize_t ReadSome(int fd, char* buffer, std::size_t size);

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

  std::array<std::vector<char>, kBuffers> buffers_;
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

#endif  // PHRASEMETER_CLI_RECORDS_H

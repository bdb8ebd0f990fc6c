// Cuts one input into passphrases: a record that lies within the read
// buffer is handed out where it lies, and one that straddles reads is
// measured piece by piece as it is read, so memory stays that of the buffer
// however long a record is.
#ifndef PHRASEMETER_CLI_RECORDS_H
#define PHRASEMETER_CLI_RECORDS_H

#include <phrasemeter/lib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

namespace phrasemeter_cli {

// How an input is cut into passphrases.
enum class Split { kLines, kNul, kWhole };

// One passphrase: its bytes where they lie, or, for one that straddled
// reads, the meter that measured it (then `bytes` is empty).
struct Record {
  std::string_view bytes;
  const phrasemeter::Meter* meter = nullptr;
};

class RecordReader {
 public:
  enum class Status { kRecord, kEnd, kError };

  // Called with the bytes read so far before every read, which may wait for
  // input: the moment to hand on what has been judged.
  using BeforeRead = std::function<void(std::uint64_t bytes_read)>;

  // Reads from `fd`, which the caller keeps open while reading. A descriptor
  // in non-blocking mode is waited on rather than given up.
  RecordReader(int fd, Split split, BeforeRead before_read);

  // Sets `record` to the next passphrase, valid until the next call. On
  // kError, `Error()` holds the errno of the failed read.
  Status Next(Record& record) {
    // Most records lie whole in the buffer: hand them out where they lie.
    if (!measuring_ && TakeFromBuffer(record.bytes)) {
      record.meter = nullptr;
      return Status::kRecord;
    }
    return NextAcrossReads(record);
  }

  int Error() const { return error_; }
  std::uint64_t BytesRead() const { return bytes_read_; }

 private:
  // The bytes up to the next delimiter in the buffer, consumed with it;
  // false, with nothing consumed, when the buffer holds no delimiter.
  bool TakeFromBuffer(std::string_view& piece) {
    if (split_ == Split::kWhole || begin_ == end_) {
      return false;
    }
    const char delimiter = split_ == Split::kNul ? '\0' : '\n';
    const char* start = buffer_.data() + begin_;
    const void* found = std::memchr(start, delimiter, end_ - begin_);
    if (found == nullptr) {
      return false;
    }
    const auto length =
        static_cast<std::size_t>(static_cast<const char*>(found) - start);
    begin_ += length + 1;
    piece = std::string_view(start, length);
    return true;
  }
  Status NextAcrossReads(Record& record);
  Status HandOutMeter(Record& record);
  bool Fill();

  int fd_;
  Split split_;
  BeforeRead before_read_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;  // unconsumed bytes are [begin_, end_)
  std::size_t end_ = 0;
  phrasemeter::Meter meter_;  // of a record that straddles reads
  bool measuring_ = false;    // a record is in `meter_`
  bool meter_handed_out_ = false;
  bool at_end_ = false;
  bool done_ = false;
  int error_ = 0;
  std::uint64_t bytes_read_ = 0;
};

}  // namespace phrasemeter_cli

#endif  // PHRASEMETER_CLI_RECORDS_H

#include "records.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace phrasemeter_cli {

namespace {
constexpr std::size_t kBufferSize = std::size_t{1} << 16;
}  // namespace

RecordReader::RecordReader(int fd, Split split, BeforeRead before_read)
    : fd_(fd),
      split_(split),
      before_read_(std::move(before_read)),
      buffer_(kBufferSize) {}

bool RecordReader::Fill() {
  before_read_(bytes_read_);
  for (;;) {
    const ssize_t got = read(fd_, buffer_.data(), buffer_.size());
    if (got >= 0) {
      begin_ = 0;
      end_ = static_cast<std::size_t>(got);
      bytes_read_ += end_;
      at_end_ = got == 0;
      return true;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // Handed over in non-blocking mode: wait until there is input.
      pollfd readable{fd_, POLLIN, 0};
      if (poll(&readable, 1, -1) >= 0 || errno == EINTR) {
        continue;
      }
    } else if (errno == EINTR) {
      continue;
    }
    error_ = errno;
    return false;
  }
}

RecordReader::Status RecordReader::NextAcrossReads(Record& record) {
  if (meter_handed_out_) {
    meter_ = phrasemeter::Meter{};
    measuring_ = false;
    meter_handed_out_ = false;
  }
  if (done_) {
    return Status::kEnd;
  }
  for (;;) {
    if (begin_ == end_) {
      if (!Fill()) {
        done_ = true;
        return Status::kError;
      }
      if (at_end_) {
        done_ = true;
        // What is left without a delimiter is a last record; an input read
        // whole is one record even when empty.
        if (measuring_ || split_ == Split::kWhole) {
          return HandOutMeter(record);
        }
        return Status::kEnd;
      }
    }
    std::string_view piece;
    if (!TakeFromBuffer(piece)) {
      meter_.Add(std::string_view(buffer_.data() + begin_, end_ - begin_));
      measuring_ = true;
      begin_ = end_;
      continue;
    }
    if (!measuring_) {
      record = Record{piece, nullptr};
      return Status::kRecord;
    }
    meter_.Add(piece);
    return HandOutMeter(record);
  }
}

RecordReader::Status RecordReader::HandOutMeter(Record& record) {
  record = Record{{}, &meter_};
  meter_handed_out_ = true;
  return Status::kRecord;
}

}  // namespace phrasemeter_cli

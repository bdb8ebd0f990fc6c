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

RecordReader::Status RecordReader::NextAcrossReads(std::string_view& record) {
  if (carry_handed_out_) {
    carry_.clear();
    carry_handed_out_ = false;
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
        if (!carry_.empty() || split_ == Split::kWhole) {
          record = carry_;
          carry_handed_out_ = true;
          return Status::kRecord;
        }
        return Status::kEnd;
      }
    }
    std::string_view piece;
    if (!TakeFromBuffer(piece)) {
      carry_.append(buffer_.data() + begin_, end_ - begin_);
      begin_ = end_;
      continue;
    }
    if (carry_.empty()) {
      record = piece;
    } else {
      carry_.append(piece);
      record = carry_;
      carry_handed_out_ = true;
    }
    return Status::kRecord;
  }
}

}  // namespace phrasemeter_cli

#include "records.h"

#include <unistd.h>

#include <cerrno>

namespace phrasemeter_cli {

namespace {
constexpr std::size_t kBufferSize = std::size_t{1} << 16;
}  // namespace

RecordReader::RecordReader(int fd, Split split)
    : fd_(fd), split_(split), buffer_(kBufferSize) {}

bool RecordReader::Fill() {
  for (;;) {
    const ssize_t got = read(fd_, buffer_.data(), buffer_.size());
    if (got >= 0) {
      begin_ = 0;
      end_ = static_cast<std::size_t>(got);
      bytes_read_ += end_;
      at_end_ = got == 0;
      return true;
    }
    if (errno != EINTR) {
      error_ = errno;
      return false;
    }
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

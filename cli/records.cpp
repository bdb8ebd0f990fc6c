#include "records.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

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
    const char* start = buffer_.data() + begin_;
    const std::size_t available = end_ - begin_;
    const void* found = split_ == Split::kWhole
                            ? nullptr
                            : std::memchr(start, Delimiter(), available);
    if (found == nullptr) {
      carry_.append(start, available);
      begin_ = end_;
      continue;
    }
    const auto length =
        static_cast<std::size_t>(static_cast<const char*>(found) - start);
    begin_ += length + 1;
    if (carry_.empty()) {
      record = std::string_view(start, length);
    } else {
      carry_.append(start, length);
      record = carry_;
      carry_handed_out_ = true;
    }
    return Status::kRecord;
  }
}

}  // namespace phrasemeter_cli

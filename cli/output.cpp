// Standard output through a buffer, so that a list costs a system call per
// buffer, not per line.
#include "output.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace phrasemeter_cli {

namespace {
constexpr std::size_t kOutputBuffer = std::size_t{64} << 10;
}  // namespace

Output::Output(int fd) : fd_(fd), buffer_(kOutputBuffer) {}

char* Output::MakeRoom() {
  return Failed() || !Flush() ? nullptr : buffer_.data();
}

void Output::Append(std::string_view text) {
  // Text of a buffer or more is written where it is, saving a copy.
  if (text.size() >= buffer_.size()) {
    if (Flush()) {
      WriteAll(text.data(), text.size());
    }
    return;
  }
  while (!text.empty()) {
    const std::size_t piece = std::min(text.size(), buffer_.size());
    char* at = Reserve(piece);
    if (at == nullptr) {
      return;
    }
    Commit(std::copy_n(text.data(), piece, at));
    text.remove_prefix(piece);
  }
}

void Output::AppendNumber(std::uint64_t value) {
  constexpr std::size_t kDigits = 20;  // of the largest 64-bit value
  if (char* at = Reserve(kDigits)) {
    Commit(std::to_chars(at, at + kDigits, value).ptr);
  }
}

bool Output::Flush() {
  WriteAll(buffer_.data(), used_);
  used_ = 0;
  return !Failed();
}

void Output::WriteAll(const char* text, std::size_t size) {
  std::size_t written = 0;
  while (written < size && !Failed()) {
    const ssize_t done = write(fd_, text + written, size - written);
    if (done >= 0) {
      written += static_cast<std::size_t>(done);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // Left in non-blocking mode by whoever set it up: wait for room.
      pollfd writable{fd_, POLLOUT, 0};
      if (poll(&writable, 1, -1) < 0 && errno != EINTR) {
        error_ = errno;
      }
    } else if (errno != EINTR) {
      error_ = errno;
    }
  }
}

}  // namespace phrasemeter_cli

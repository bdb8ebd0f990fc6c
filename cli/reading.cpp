// Patient reads, positioned reads, and the thread that reads ahead.
#include "reading.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace phrasemeter_cli {

ssize_t ReadSome(int fd, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = read(fd, buffer, size);
    if (got >= 0) {
      return got;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // Handed over in non-blocking mode: wait until there is input.
      pollfd readable{fd, POLLIN, 0};
      // The timeout of -1 waits without limit. A signal during the wait only starts the loop
      // again; another failure of poll() falls through to the -1, with poll()'s errno.
      if (poll(&readable, 1, -1) >= 0 || errno == EINTR) {
        continue;
      }
    } else if (errno == EINTR) {
      continue;
    }
    return -1;
  }
}

ssize_t ReadAt(int fd, char* buffer, std::size_t size, std::uint64_t offset) {
  for (;;) {
    const ssize_t got = pread(fd, buffer, size, static_cast<off_t>(offset));
    if (got >= 0 || errno != EINTR) {
      return got;
    }
  }
}

// The timeout of 0 keeps poll() from waiting. A hang-up or error on `fd` counts as readable too; a
// failed poll() gives false.
bool Readable(int fd) {
  pollfd readable{fd, POLLIN, 0};
  return poll(&readable, 1, 0) == 1;
}

ReadAhead::ReadAhead(std::size_t capacity) {
  buffers_.reserve(kBuffers);
  while (buffers_.size() < kBuffers) {
    buffers_.emplace_back(capacity);
  }
  // Started last, since Read() relies on `buffers_` keeping its size. With `fd_` at -1 the thread
  // sleeps until Start().
  thread_ = std::thread([this] { Read(); });
}

ReadAhead::~ReadAhead() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void ReadAhead::Start(int fd) {
  {
    // `filled_` and `consumed_` are not reset: they are equal once Next() has told the end, so the
    // slots go on in turn.
    const std::lock_guard<std::mutex> lock(mutex_);
    fd_ = fd;
    ended_ = false;
    error_ = 0;
  }
  changed_.notify_all();
}

std::string_view ReadAhead::Next() {
  std::unique_lock<std::mutex> lock(mutex_);
  // The reader gets the last block back only here, so its bytes stay as they are while the caller
  // works on them.
  if (handed_out_) {
    ++consumed_;
    handed_out_ = false;
    changed_.notify_all();
  }
  // Blocks read before the end still go out first: the result is empty only when `ended_` is set
  // and the counts are equal.
  changed_.wait(lock, [&] { return filled_ > consumed_ || ended_; });
  if (filled_ == consumed_) {
    return {};
  }
  handed_out_ = true;
  const std::size_t slot = consumed_ % buffers_.size();
  return {buffers_[slot].data(), sizes_[slot]};
}

void ReadAhead::Read() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] {
      // With 20 filled and 4 consumed, all 16 buffers are taken and the reader waits. The one
      // handed out still counts as taken.
      return stopping_ || (fd_ >= 0 && filled_ - consumed_ < buffers_.size());
    });
    if (stopping_) {
      return;
    }
    // The slot is the reader's alone until `filled_` counts it.
    const std::size_t slot = filled_ % buffers_.size();
    const int fd = fd_;
    lock.unlock();
    const ssize_t got =
        ReadSome(fd, buffers_[slot].data(), buffers_[slot].size());
    // Taken before locking again, which may change errno.
    const int error = got < 0 ? errno : 0;
    lock.lock();
    if (got <= 0) {
      error_ = error;
      ended_ = true;
      // Puts the reader to sleep until the next Start(), rather than reading on past the end.
      fd_ = -1;
    } else {
      sizes_[slot] = static_cast<std::size_t>(got);
      ++filled_;
    }
    changed_.notify_all();
  }
}

}  // namespace phrasemeter_cli

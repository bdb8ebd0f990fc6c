#include "records.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace phrasemeter_cli {

namespace {

// How many of the `size` bytes at `bytes` are `delimiter`. The sums run
// over at most 255 bytes, so that they fit in 8 bits and compilers turn
// them into vector compares: a block's count costs little beside the read.
std::size_t Count(const char* bytes, std::size_t size, char delimiter) {
  constexpr std::size_t kRun = 255;
  std::size_t total = 0;
  while (size > 0) {
    const std::size_t run = std::min(size, kRun);
    unsigned char found = 0;
    for (std::size_t i = 0; i < run; ++i) {
      found = static_cast<unsigned char>(
          found + static_cast<int>(bytes[i] == delimiter));
    }
    total += found;
    bytes += run;
    size -= run;
  }
  return total;
}

// The offset just past the `n`th delimiter of the `size` bytes at
// `bytes`, which hold more than `n`.
std::size_t AfterNth(const char* bytes, std::size_t size, std::size_t n,
                     char delimiter) {
  const char* at = bytes;
  for (; n > 0; --n) {
    at = static_cast<const char*>(std::memchr(
             at, delimiter, size - static_cast<std::size_t>(at - bytes))) +
         1;
  }
  return static_cast<std::size_t>(at - bytes);
}

}  // namespace

BlockReader::BlockReader(int fd, Split split, std::size_t capacity,
                         std::size_t most_records, BeforeRead before_read)
    : fd_(fd),
      split_(split),
      capacity_(capacity),
      most_records_(most_records),
      before_read_(std::move(before_read)),
      carried_(capacity),
      // An input read whole is one passphrase, however it is cut by reads.
      measuring_(split == Split::kWhole) {}

ssize_t ReadSome(int fd, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = read(fd, buffer, size);
    if (got >= 0) {
      return got;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // Handed over in non-blocking mode: wait until there is input.
      pollfd readable{fd, POLLIN, 0};
      if (poll(&readable, 1, -1) >= 0 || errno == EINTR) {
        continue;
      }
    } else if (errno == EINTR) {
      continue;
    }
    return -1;
  }
}

bool BlockReader::Fill(char* buffer, std::size_t& used) {
  before_read_(bytes_read_);
  const ssize_t got = ReadSome(fd_, buffer + used, capacity_ - used);
  if (got < 0) {
    error_ = errno;
    return false;
  }
  used += static_cast<std::size_t>(got);
  bytes_read_ += static_cast<std::uint64_t>(got);
  at_end_ = got == 0;
  return true;
}

void BlockReader::Carry(const char* buffer, std::size_t from,
                        std::size_t used) {
  carried_size_ = used - from;
  std::memcpy(carried_.data(), buffer + from, carried_size_);
}

BlockReader::Status BlockReader::Next(char* buffer, Block& block) {
  block = Block{};
  if (meter_handed_out_) {
    meter_ = phrasemeter::Meter{};
    meter_handed_out_ = false;
  }
  if (done_) {
    return Status::kEnd;
  }
  // Every buffer starts with what the last one left: never a whole
  // passphrase, unless the last block was cut at `most_records_`.
  std::size_t used = carried_size_;
  std::memcpy(buffer, carried_.data(), used);
  carried_size_ = 0;
  bool read = !carried_whole_;
  carried_whole_ = false;
  const char delimiter = Delimiter(split_);
  const bool counted = most_records_ != kUncounted;
  for (;; read = true) {
    if (read && !at_end_ && !Fill(buffer, used)) {
      done_ = true;
      return Status::kError;
    }
    std::size_t start = 0;
    if (measuring_) {
      const void* found = split_ == Split::kWhole
                              ? nullptr
                              : std::memchr(buffer, delimiter, used);
      const std::size_t piece =
          found == nullptr ? used
                           : static_cast<std::size_t>(
                                 static_cast<const char*>(found) - buffer);
      meter_.Add(std::string_view(buffer, piece));
      if (found == nullptr && !at_end_) {
        used = 0;
        continue;
      }
      measuring_ = false;
      meter_handed_out_ = true;
      block.leading = &meter_;
      block.count = counted ? 1 : 0;
      if (found == nullptr) {
        done_ = true;
        return Status::kBlock;
      }
      start = piece + 1;
    }
    std::size_t end = start;
    if (const void* last = memrchr(buffer + start, delimiter, used - start)) {
      end =
          static_cast<std::size_t>(static_cast<const char*>(last) - buffer) + 1;
      if (counted) {
        const std::size_t whole = Count(buffer + start, end - start, delimiter);
        const std::size_t room = most_records_ - block.count;
        if (whole <= room) {
          block.count += whole;
        } else {
          end = start + AfterNth(buffer + start, end - start, room, delimiter);
          block.count = most_records_;
        }
      }
    }
    const bool cut = counted && block.count == most_records_;
    // What ends the input without a delimiter is a last passphrase.
    if (at_end_ && end < used && !cut) {
      end = used;
      block.count += counted ? 1 : 0;
    }
    if (block.leading == nullptr && end == start) {
      if (at_end_) {
        done_ = true;
        return Status::kEnd;
      }
      // A passphrase that fills the buffer is measured as it is read.
      if (used == capacity_) {
        meter_.Add(std::string_view(buffer, used));
        measuring_ = true;
        used = 0;
      }
      continue;
    }
    Carry(buffer, end, used);
    carried_whole_ = cut;
    block.records = std::string_view(buffer + start, end - start);
    return Status::kBlock;
  }
}

}  // namespace phrasemeter_cli

namespace phrasemeter_cli {

ReadAhead::ReadAhead(std::size_t capacity) {
  for (auto& buffer : buffers_) {
    buffer.resize(capacity);
  }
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
    const std::lock_guard<std::mutex> lock(mutex_);
    fd_ = fd;
    ended_ = false;
    error_ = 0;
  }
  changed_.notify_all();
}

std::string_view ReadAhead::Next() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (handed_out_) {
    ++consumed_;
    handed_out_ = false;
    changed_.notify_all();
  }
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
    const int error = got < 0 ? errno : 0;
    lock.lock();
    if (got <= 0) {
      error_ = error;
      ended_ = true;
      fd_ = -1;
    } else {
      sizes_[slot] = static_cast<std::size_t>(got);
      ++filled_;
    }
    changed_.notify_all();
  }
}

}  // namespace phrasemeter_cli

// How the verdicts of one judging thread reach the thread that writes their
// lines, a chunk at a time, in order.
#include "verdict_writer.h"

#include <system_error>

#include "report.h"

namespace phrasemeter_cli {

VerdictWriter::VerdictWriter(Format format, Output& out)
    : format_(format), out_(out), chunks_(1) {
  // This points at the array the chunk owns, not at the chunk, so it stays valid when StartThread
  // grows the vector and moves the chunks.
  filling_ = chunks_.front().verdicts.get();
}

VerdictWriter::~VerdictWriter() {
  if (thread_.joinable()) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    chunk_handed_.notify_one();
    thread_.join();
  }
}

void VerdictWriter::Begin(std::string_view start) {
  start_ = start;
  next_number_ = 1;
}

void VerdictWriter::Finish() {
  // A partly filled chunk never starts the thread, but goes to it if it already runs, which keeps
  // the lines in order.
  if (count_ > 0) {
    HandOver(false);
  }
  if (thread_.joinable()) {
    std::unique_lock<std::mutex> lock(mutex_);
    chunk_written_.wait(lock, [&] { return written_count_ == handed_count_; });
  }
}

bool VerdictWriter::StartThread() {
  thread_tried_ = true;
  try {
    // Allocated before the thread starts: the vector stays as it is once
    // the thread reads it.
    while (chunks_.size() < kChunks) {
      chunks_.emplace_back();
    }
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
  }
  return thread_.joinable();
}

void VerdictWriter::HandOver(bool start_thread) {
  const bool to_thread =
      thread_.joinable() || (start_thread && !thread_tried_ && StartThread());
  // Without a thread handed_count_ stays 0, so the first chunk is reused each time.
  Chunk& chunk = chunks_[handed_count_ % chunks_.size()];
  chunk.count = count_;
  chunk.first = next_number_;
  chunk.start = start_;
  next_number_ += count_;
  count_ = 0;
  if (!to_thread) {
    WriteLines(chunk);
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  ++handed_count_;
  chunk_handed_.notify_one();
  // With 5 handed over and 1 written, the next to fill, 5 % 4 = 1, is still being written, so this
  // waits for the second write.
  chunk_written_.wait(lock,
                      [&] { return handed_count_ - written_count_ < kChunks; });
  filling_ = chunks_[handed_count_ % kChunks].verdicts.get();
}

void VerdictWriter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    chunk_handed_.wait(
        lock, [&] { return stopping_ || written_count_ < handed_count_; });
    // Stopping counts only once nothing is left to write, so the destructor loses no chunk handed
    // over.
    if (written_count_ == handed_count_) {
      return;
    }
    const Chunk& chunk = chunks_[written_count_ % kChunks];
    // Verdicts can be added during the write; this chunk is not refilled until written_count_
    // passes it.
    lock.unlock();
    WriteLines(chunk);
    lock.lock();
    ++written_count_;
    chunk_written_.notify_one();
  }
}

void VerdictWriter::WriteLines(const Chunk& chunk) {
  RecordNumber number(chunk.first);
  for (std::size_t i = 0; i < chunk.count; ++i) {
    Write(Unpack(chunk.verdicts[i]), format_, chunk.start, number, out_);
  }
}

}  // namespace phrasemeter_cli

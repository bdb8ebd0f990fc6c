// The verdict lines of the passphrases that one thread judges, formatted and
// written by a thread of their own while that one judges on.
#ifndef PHRASEMETER_CLI_VERDICT_WRITER_H
#define PHRASEMETER_CLI_VERDICT_WRITER_H

#include <phrasemeter/lib.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "arguments.h"
#include "judging.h"
#include "output.h"

namespace phrasemeter_cli {

// The judging thread hands verdicts over a byte each, in chunks, and this
// one's thread, started when the first chunk fills, makes their lines and
// writes them: for short passphrases that costs a good part of what judging
// them does, and is done meanwhile on another core. Where that thread
// cannot start, the lines are made and written by the judging thread, as
// they are for an input whose verdicts fill no chunk.
class VerdictWriter {
 public:
  // Lines of `format`, written to `out`, which nothing else writes to
  // between `Begin` and `Finish`.
  VerdictWriter(Format format, Output& out);
  // Writes what was handed over.
  ~VerdictWriter();
  VerdictWriter(const VerdictWriter&) = delete;
  VerdictWriter& operator=(const VerdictWriter&) = delete;

  // The verdicts added from now on are those of an input whose lines start
  // with `start` (see VerdictStart), valid until `Finish`, and are numbered
  // from 1.
  void Begin(std::string_view start);
  void Add(const phrasemeter::Result& result) {
    filling_[count_] = Pack(result);
    if (++count_ == kChunkVerdicts) {
      HandOver(true);
    }
  }
  // Returns once the lines of every verdict added have been written to the
  // output (into its buffer, as far as that holds them).
  void Finish();

 private:
  // Each handover may wake the other thread: a chunk holds many verdicts.
  static constexpr std::size_t kChunkVerdicts = std::size_t{32} << 10;
  // Chunks in flight: enough that the judging thread rarely waits for the
  // writing one, which is the slower only briefly.
  static constexpr std::size_t kChunks = 4;

  struct Chunk {
    std::unique_ptr<unsigned char[]> verdicts =
        std::unique_ptr<unsigned char[]>(new unsigned char[kChunkVerdicts]);
    std::size_t count = 0;
    std::uint64_t first = 1;  // the number of its first record
    std::string_view start;
  };

  // Passes on the chunk being filled, to the thread (which `start_thread`
  // lets start, when it has not yet tried) or else written here, and starts
  // the next.
  void HandOver(bool start_thread);
  bool StartThread();
  void Run();
  void WriteLines(const Chunk& chunk);

  // What the judging thread changes with each verdict is kept off the cache
  // lines that the writing one reads: a line that both keep taking from
  // each other costs either more than its work.
  static constexpr std::size_t kCacheLine = 64;

  // Filled by the judging thread: that of `chunks_[handed_count_ % kChunks]`.
  alignas(kCacheLine) unsigned char* filling_ = nullptr;
  std::size_t count_ = 0;
  std::string_view start_;
  std::uint64_t next_number_ = 1;  // of the first verdict being filled

  alignas(kCacheLine) const Format format_;
  Output& out_;
  std::vector<Chunk> chunks_;
  bool thread_tried_ = false;
  std::mutex mutex_;
  std::condition_variable chunk_handed_;  // or stop
  std::condition_variable chunk_written_;
  // Under `mutex_` (the first also read without it by the judging thread,
  // which alone changes it): the counts of chunks handed over and written.
  std::uint64_t handed_count_ = 0;
  std::uint64_t written_count_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace phrasemeter_cli

#endif  // PHRASEMETER_CLI_VERDICT_WRITER_H

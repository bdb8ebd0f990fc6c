#include "judge.h"

#include <poll.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

namespace phrasemeter_cli {

namespace {

// Bounds the verdicts of one block, so that a worker writes them into a
// buffer of fixed size whatever the passphrases.
constexpr std::size_t kMostRecordsPerBlock = 16384;
// A worker's buffer of verdicts. Lines that start with a long name leave
// room for fewer records in a block.
constexpr std::size_t kVerdictBytes = kMostRecordsPerBlock * kLongestVerdict;

// `start` begins every verdict line (see VerdictStart).
template <typename Sink>
void JudgeBlock(const Block& block, const Rules& rules, std::string_view start,
                RecordNumber& number, Tally& tally, Sink& out) {
  const std::size_t longest_line = start.size() + kLongestVerdict;
  const auto judge = [&](const auto& passphrase) {
    phrasemeter::Result result =
        phrasemeter::Validate(passphrase, &rules.opts, rules.records_given)
            .first;
    if (rules.measures_unchecked) {
      result.Entropy = phrasemeter::CheckEntropy(passphrase);
    }
    tally.Add(result);
    if (rules.writes_verdicts) {
      if (char* at = out.Reserve(longest_line)) {
        out.Commit(FormatVerdict(at, rules.format, start, number, result));
      }
    }
    number.Advance();
  };
  if (block.leading != nullptr) {
    judge(*block.leading);
  }
  const char delimiter = Delimiter(rules.split);
  const char* at = block.records.data();
  const char* const end = at + block.records.size();
  while (at != end) {
    const auto* found = static_cast<const char*>(
        std::memchr(at, delimiter, static_cast<std::size_t>(end - at)));
    const char* const stop = found == nullptr ? end : found;
    judge(std::string_view(at, static_cast<std::size_t>(stop - at)));
    at = found == nullptr ? end : found + 1;
  }
}

// The verdicts of one block, which always fit.
class VerdictBuffer {
 public:
  // Left uninitialised: only the pages that verdicts reach are ever used.
  VerdictBuffer() : buffer_(new char[kVerdictBytes]) {}
  char* Reserve(std::size_t /*size*/) { return buffer_.get() + used_; }
  void Commit(const char* end) {
    used_ = static_cast<std::size_t>(end - buffer_.get());
  }
  void Clear() { used_ = 0; }
  [[nodiscard]] std::string_view Text() const { return {buffer_.get(), used_}; }

 private:
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

// A block on its way through a worker: its bytes, and once judged, its
// verdicts and their tally.
struct Job {
  std::vector<char> input = std::vector<char>(kBlockSize);
  Block block;
  phrasemeter::Meter leading;  // a copy: the reader reuses its own
  std::string_view start;      // of each verdict line
  std::uint64_t first_record = 0;
  VerdictBuffer verdicts;
  Tally tally;
  bool done = false;

  void Take(const Block& read, std::string_view line_start,
            std::uint64_t first) {
    block = read;
    if (read.leading != nullptr) {
      leading = *read.leading;
      block.leading = &leading;
    }
    start = line_start;
    first_record = first;
  }

  void Run(const Rules& rules) {
    verdicts.Clear();
    tally = Tally{};
    RecordNumber number(first_record);
    JudgeBlock(block, rules, start, number, tally, verdicts);
  }
};

}  // namespace

// Threads that judge blocks in the order they are handed over, with a fixed
// number of blocks in flight, collected in the same order.
class Workers {
 public:
  // Starts as many of `threads` as the system lets start: under a limit on
  // processes some, or none, may not.
  Workers(unsigned threads, const Rules& rules) : rules_(rules) {
    threads_.reserve(threads);
    try {
      for (unsigned i = 0; i < threads; ++i) {
        threads_.emplace_back([this] { Work(); });
      }
    } catch (const std::system_error&) {
    }
    if (!threads_.empty()) {
      const std::lock_guard<std::mutex> lock(mutex_);
      jobs_ = std::vector<Job>(2 * threads_.size() + 2);
    }
  }
  ~Workers() { Stop(); }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  [[nodiscard]] bool Started() const { return !threads_.empty(); }
  [[nodiscard]] bool Full() const {
    return dispatched_ - collected_ == jobs_.size();
  }
  [[nodiscard]] bool Pending() const { return collected_ < dispatched_; }

  // The job to fill next, when not Full().
  Job& Next() { return jobs_[dispatched_ % jobs_.size()]; }
  void Dispatch() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      Next().done = false;
      ++dispatched_;
    }
    ready_.notify_one();
  }

  // Waits for the oldest job not yet collected, while Pending().
  const Job& Oldest() {
    Job& job = jobs_[collected_ % jobs_.size()];
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return job.done; });
    return job;
  }
  void Release() { ++collected_; }

 private:
  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ready_.wait(lock, [&] { return stopping_ || taken_ < dispatched_; });
      if (taken_ == dispatched_) {
        return;
      }
      Job& job = jobs_[taken_++ % jobs_.size()];
      lock.unlock();
      job.Run(rules_);
      lock.lock();
      job.done = true;
      finished_.notify_one();
    }
  }

  // Lets the jobs handed over finish, then ends the threads.
  void Stop() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& thread : threads_) {
      thread.join();
    }
  }

  const Rules rules_;
  std::vector<Job> jobs_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable ready_;     // a job was handed over, or stop
  std::condition_variable finished_;  // a job was judged
  // Counts of jobs: handed over and taken (under `mutex_`), collected
  // (by the thread that hands them over).
  std::uint64_t dispatched_ = 0;
  std::uint64_t taken_ = 0;
  std::uint64_t collected_ = 0;
  bool stopping_ = false;
};

Judge::Judge(const Arguments& arguments, bool utf8_names, Output& out,
             Terminal& terminal)
    : rules_{{},
             // Without --min no record is given, so that the library's
             // defaults apply.
             arguments.min ? std::size_t{1} : std::size_t{0},
             arguments.min && *arguments.min <= 0,
             arguments.split,
             arguments.format,
             arguments.WritesVerdicts(),
             arguments.ShowsNames(),
             utf8_names},
      out_(out),
      terminal_(terminal),
      buffer_(kBlockSize) {
  rules_.opts.Entropy = arguments.min.value_or(0);
}

Judge::~Judge() = default;

void Judge::ShowProgress(std::uint64_t bytes_read) {
  terminal_.Update(tally_.total, bytes_before_ + bytes_read);
}

int Judge::Finish(const BlockReader& reader, BlockReader::Status status) {
  bytes_before_ += reader.BytesRead();
  return status == BlockReader::Status::kError ? reader.Error() : 0;
}

int Judge::Input(int fd, std::string_view input, unsigned jobs) {
  // A name that opens is shorter than PATH_MAX, so that even spelled out
  // byte by byte its lines fit the output's buffer.
  const std::string start =
      VerdictStart(rules_.format, input, rules_.shows_names, rules_.utf8_names);
  if (jobs <= 1) {
    return InputHere(fd, start);
  }
  return rules_.split == Split::kWhole ? InputReadAhead(fd, start)
                                       : InputInParallel(fd, start, jobs);
}

// One passphrase, so one thread measures it; another reads ahead.
int Judge::InputReadAhead(int fd, std::string_view start) {
  if (!read_ahead_tried_) {
    read_ahead_tried_ = true;
    try {
      read_ahead_ = std::make_unique<ReadAhead>(kBlockSize);
    } catch (const std::system_error&) {
    }
  }
  if (!read_ahead_) {
    return InputHere(fd, start);
  }
  // The verdicts so far go out before this input is waited on.
  out_.Flush();
  ReadAhead& input = *read_ahead_;
  input.Start(fd);
  phrasemeter::Meter meter;
  std::uint64_t bytes_read = 0;
  for (std::string_view piece; !(piece = input.Next()).empty();) {
    meter.Add(piece);
    bytes_read += piece.size();
    ShowProgress(bytes_read);
  }
  bytes_before_ += bytes_read;
  if (const int error = input.Error()) {
    return error;
  }
  Block whole;
  whole.leading = &meter;
  RecordNumber number(1);
  JudgeBlock(whole, rules_, start, number, tally_, out_);
  return 0;
}

int Judge::InputHere(int fd, std::string_view start) {
  BlockReader reader(fd, rules_.split, kBlockSize, BlockReader::kUncounted,
                     [&](std::uint64_t bytes_read) {
                       ShowProgress(bytes_read);
                       out_.Flush();
                     });
  RecordNumber number(1);
  Block block;
  auto status = BlockReader::Status::kEnd;
  while (!out_.Failed() && (status = reader.Next(buffer_.data(), block)) ==
                               BlockReader::Status::kBlock) {
    JudgeBlock(block, rules_, start, number, tally_, out_);
  }
  return Finish(reader, status);
}

namespace {

// Whether a read of `fd` would return at once.
bool Readable(int fd) {
  pollfd readable{fd, POLLIN, 0};
  return poll(&readable, 1, 0) == 1;
}

}  // namespace

int Judge::InputInParallel(int fd, std::string_view start, unsigned jobs) {
  if (!workers_) {
    workers_ = std::make_unique<Workers>(jobs, rules_);
  }
  if (!workers_->Started()) {
    return InputHere(fd, start);
  }
  Workers& workers = *workers_;
  const auto collect_oldest = [&] {
    const Job& job = workers.Oldest();
    out_.Append(job.verdicts.Text());
    tally_.Add(job.tally);
    workers.Release();
  };
  const std::size_t most_records = std::min(
      kMostRecordsPerBlock, kVerdictBytes / (start.size() + kLongestVerdict));
  BlockReader reader(fd, rules_.split, kBlockSize, most_records,
                     [&](std::uint64_t bytes_read) {
                       // Before a read that would wait, every verdict so far
                       // goes out, as it does from one thread.
                       if (!Readable(fd)) {
                         while (workers.Pending()) {
                           collect_oldest();
                         }
                         out_.Flush();
                       }
                       ShowProgress(bytes_read);
                     });
  std::uint64_t next_record = 1;
  Block block;
  auto status = BlockReader::Status::kEnd;
  while (!out_.Failed()) {
    while (workers.Full()) {
      collect_oldest();
    }
    Job& job = workers.Next();
    if ((status = reader.Next(job.input.data(), block)) !=
        BlockReader::Status::kBlock) {
      break;
    }
    job.Take(block, start, next_record);
    next_record += block.count;
    workers.Dispatch();
  }
  while (workers.Pending()) {
    collect_oldest();
  }
  return Finish(reader, status);
}

}  // namespace phrasemeter_cli

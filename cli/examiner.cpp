#include "examiner.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "pool.h"
#include "records.h"

namespace phrasemeter_cli {

namespace {

// A worker's buffer of verdicts for one block. A block of records too short
// for it to hold all their verdicts (a run of empty lines, or lines that
// start with a long name) has the rest judged as it is collected.
constexpr std::size_t kVerdictBytes = std::size_t{512} << 10;
// Blocks in flight: two a thread, so that threads find the next block read
// while the oldest are written out, and at most this many, which keeps
// them and their verdicts under 48 MiB.
constexpr std::size_t kMostBlocksInFlight = 64;

// Judges `passphrase` (a view or a meter) as record `number`, its verdict
// starting with `start` (see VerdictStart), and counts it; false, judging
// nothing, where `sink` has no room for the verdict.
template <typename Passphrase, typename Sink>
bool JudgeOne(const Passphrase& passphrase, const Rules& rules,
              std::string_view start, RecordNumber& number, Tally& tally,
              Sink& sink) {
  char* at = nullptr;
  if (rules.writes_verdicts &&
      (at = sink.Reserve(start.size() + kLongestVerdict)) == nullptr) {
    return false;
  }
  phrasemeter::Result result =
      phrasemeter::Validate(passphrase, &rules.opts, rules.records_given).first;
  if (rules.measures_unchecked) {
    result.Entropy = phrasemeter::CheckEntropy(passphrase);
  }
  tally.Add(result);
  if (at != nullptr) {
    sink.Commit(FormatVerdict(at, rules.format, start, number, result));
  }
  number.Advance();
  return true;
}

// Judges the records from `at` to `end`, each followed by the delimiter,
// and returns where it stopped: `end`, or the record for whose verdict
// `sink` had no room.
template <typename Sink>
const char* JudgeRecords(const char* at, const char* end, const Rules& rules,
                         std::string_view start, RecordNumber& number,
                         Tally& tally, Sink& sink) {
  const char delimiter = Delimiter(rules.split);
  while (at != end) {
    const auto* stop = static_cast<const char*>(
        std::memchr(at, delimiter, static_cast<std::size_t>(end - at)));
    if (!JudgeOne(std::string_view(at, static_cast<std::size_t>(stop - at)),
                  rules, start, number, tally, sink)) {
      return at;
    }
    at = stop + 1;
  }
  return end;
}

// The verdicts of one block, as many as fit.
class VerdictBuffer {
 public:
  // Left uninitialised: only the pages that verdicts reach are ever used.
  VerdictBuffer() : buffer_(new char[kVerdictBytes]) {}
  char* Reserve(std::size_t size) {
    return kVerdictBytes - used_ >= size ? buffer_.get() + used_ : nullptr;
  }
  void Commit(const char* end) {
    used_ = static_cast<std::size_t>(end - buffer_.get());
  }
  void Clear() { used_ = 0; }
  [[nodiscard]] std::string_view Text() const { return {buffer_.get(), used_}; }

 private:
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

}  // namespace

// A block read on its way through a worker, which cuts it, judges its
// records and keeps their verdicts and tally until it is collected.
struct BlockJob {
  std::vector<char> input = std::vector<char>(kBlockSize);
  std::size_t size = 0;
  std::uint64_t sequence = 0;  // among the blocks handed to the workers
  std::string_view start;      // of each verdict line

  // Judged: the verdicts that fitted, and what is left for the collector:
  // the record that ends in the block's head when `leading_left`, and the
  // records from `rest` to `rest_end`, numbered from `rest_number`.
  VerdictBuffer verdicts;
  Tally tally;
  Carry leading;
  bool leading_left = false;
  const char* rest = nullptr;
  const char* rest_end = nullptr;
  RecordNumber rest_number{1};
};

// Threads that cut and judge blocks, each as soon as the one before has
// passed on the record it left unended and the number of its records. The
// blocks of an input are handed over in order, and an input is done with
// (every block collected, EndInput called) before the next one starts.
class Workers {
 public:
  // `finish`: writes out what a job holds, in order.
  Workers(unsigned threads, const Rules& rules,
          OrderedPool<BlockJob>::Work finish)
      : rules_(rules),
        pool_(
            threads,
            std::min<std::size_t>(2 * threads + 2, kMostBlocksInFlight),
            [this](BlockJob& job) { Run(job); }, std::move(finish)) {}

  OrderedPool<BlockJob>& Pool() { return pool_; }

  // After the last block of an input has been finished: the record left
  // unended, and its number, then a fresh start for the next input.
  Carry EndInput(std::uint64_t& number) {
    const std::lock_guard<std::mutex> lock(mutex_);
    Carry last = carry_;
    number = next_record_;
    carry_ = Carry{};
    next_record_ = 1;
    return last;
  }

 private:
  void Run(BlockJob& job) {
    const char delimiter = Delimiter(rules_.split);
    const Cut cut =
        CutBlock(std::string_view(job.input.data(), job.size), delimiter);
    const std::size_t count = cut.Count(delimiter);
    Carry tail;
    tail.Add(cut.tail);
    std::uint64_t first_record = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      linked_.wait(lock, [&] { return linked_count_ == job.sequence; });
      if (cut.delimited) {
        job.leading = carry_;
        carry_ = tail;
      } else {
        carry_.Add(cut.head);
      }
      first_record = next_record_;
      next_record_ += count;
      ++linked_count_;
    }
    linked_.notify_all();

    job.verdicts.Clear();
    job.tally = Tally{};
    job.leading_left = false;
    job.rest = job.rest_end = cut.records.data() + cut.records.size();
    RecordNumber number(first_record);
    if (cut.delimited) {
      job.leading.Add(cut.head);
      job.leading_left = !JudgeOne(job.leading.meter, rules_, job.start, number,
                                   job.tally, job.verdicts);
      job.rest = job.leading_left
                     ? cut.records.data()
                     : JudgeRecords(cut.records.data(), job.rest_end, rules_,
                                    job.start, number, job.tally, job.verdicts);
    }
    job.rest_number = number;
  }

  const Rules rules_;
  std::mutex mutex_;
  std::condition_variable linked_;  // a block has been linked
  // Under `mutex_`: how many blocks have been linked, the record the last
  // of them left unended and the number of the next record.
  std::uint64_t linked_count_ = 0;
  Carry carry_;
  std::uint64_t next_record_ = 1;
  // Last, so that its threads end before what they use goes.
  OrderedPool<BlockJob> pool_;
};

Examiner::Examiner(const Arguments& arguments, bool utf8_names, Output& out,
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

Examiner::~Examiner() = default;

void Examiner::ShowProgress(std::uint64_t records, std::uint64_t bytes_read) {
  terminal_.Update(records, bytes_before_ + bytes_read);
}

int Examiner::Input(int fd, std::string_view input, unsigned jobs) {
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
int Examiner::InputReadAhead(int fd, std::string_view start) {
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
    ShowProgress(tally_.total, bytes_read);
  }
  bytes_before_ += bytes_read;
  if (const int error = input.Error()) {
    return error;
  }
  RecordNumber number(1);
  JudgeOne(meter, rules_, start, number, tally_, out_);
  return 0;
}

int Examiner::InputHere(int fd, std::string_view start) {
  const bool whole = rules_.split == Split::kWhole;
  const char delimiter = Delimiter(rules_.split);
  RecordNumber number(1);
  Carry carry;
  std::uint64_t bytes_read = 0;
  int error = 0;
  while (!out_.Failed()) {
    // Every verdict so far goes out before a read, which may wait.
    ShowProgress(tally_.total, bytes_read);
    out_.Flush();
    const ssize_t got = ReadSome(fd, buffer_.data(), buffer_.size());
    if (got < 0) {
      error = errno;
      break;
    }
    if (got == 0) {
      // What ends the input without a delimiter is a last passphrase; read
      // whole, an input is one even when empty.
      if (carry.size > 0 || whole) {
        JudgeOne(carry.meter, rules_, start, number, tally_, out_);
      }
      break;
    }
    bytes_read += static_cast<std::uint64_t>(got);
    const std::string_view block(buffer_.data(), static_cast<std::size_t>(got));
    const Cut cut =
        whole ? Cut{block, {}, {}, false} : CutBlock(block, delimiter);
    carry.Add(cut.head);
    if (cut.delimited) {
      JudgeOne(carry.meter, rules_, start, number, tally_, out_);
      JudgeRecords(cut.records.data(), cut.records.data() + cut.records.size(),
                   rules_, start, number, tally_, out_);
      carry = Carry{};
      carry.Add(cut.tail);
    }
  }
  bytes_before_ += bytes_read;
  return error;
}

int Examiner::InputInParallel(int fd, std::string_view start, unsigned jobs) {
  if (!workers_) {
    // Finishing a block writes its verdicts, in order, from a thread of
    // its own, so that writing overlaps reading.
    workers_ = std::make_unique<Workers>(jobs, rules_, [this](BlockJob& job) {
      out_.Append(job.verdicts.Text());
      tally_.Add(job.tally);
      RecordNumber number = job.rest_number;
      if (job.leading_left) {
        JudgeOne(job.leading.meter, rules_, job.start, number, tally_, out_);
      }
      JudgeRecords(job.rest, job.rest_end, rules_, job.start, number, tally_,
                   out_);
      records_finished_.store(tally_.total, std::memory_order_relaxed);
      output_failed_.store(out_.Failed(), std::memory_order_relaxed);
    });
  }
  if (!workers_->Pool().Started()) {
    return InputHere(fd, start);
  }
  OrderedPool<BlockJob>& pool = workers_->Pool();
  // The output and the tally are the workers' until they are drained.
  records_finished_ = tally_.total;
  std::uint64_t bytes_read = 0;
  int error = 0;
  while (!output_failed_.load(std::memory_order_relaxed)) {
    BlockJob& job = pool.Next();
    // Before a read that would wait, every verdict so far goes out, as it
    // does from one thread.
    if (!Readable(fd)) {
      pool.Drain();
      out_.Flush();
    }
    ShowProgress(records_finished_.load(std::memory_order_relaxed), bytes_read);
    const ssize_t got = ReadSome(fd, job.input.data(), job.input.size());
    if (got <= 0) {
      error = got < 0 ? errno : 0;
      break;
    }
    bytes_read += static_cast<std::uint64_t>(got);
    job.size = static_cast<std::size_t>(got);
    job.sequence = pool.Dispatched();
    job.start = start;
    pool.Dispatch();
  }
  pool.Drain();
  std::uint64_t last_number = 0;
  const Carry last = workers_->EndInput(last_number);
  if (error == 0 && last.size > 0) {
    RecordNumber number(last_number);
    JudgeOne(last.meter, rules_, start, number, tally_, out_);
  }
  bytes_before_ += bytes_read;
  return error;
}

}  // namespace phrasemeter_cli

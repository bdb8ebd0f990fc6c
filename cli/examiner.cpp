// How each input is read and judged: in this thread, by workers that take
// its blocks, or for --whole in stretches or behind a thread that reads
// ahead.
#include "examiner.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "judging.h"
#include "workers.h"

namespace phrasemeter_cli {

Examiner::Examiner(const Arguments& arguments, bool utf8_names, Output& out,
                   Terminal& terminal)
    : verdicts_(arguments.format, out),
      rules_{{},
             // Without --min no record is given, so that the library's
             // defaults apply.
             arguments.min ? std::size_t{1} : std::size_t{0},
             arguments.min && *arguments.min <= 0,
             arguments.split,
             arguments.crlf,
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

int Examiner::Input(int fd, std::string_view input, const struct stat& status,
                    unsigned jobs) {
  // A name that opens is shorter than PATH_MAX, so that even spelled out
  // byte by byte its lines fit the output's buffer.
  const std::string start =
      VerdictStart(rules_.format, input, rules_.shows_names, rules_.utf8_names);
  if (jobs <= 1) {
    return InputHere(fd, start);
  }
  // A regular file is read by the threads that measure it, each its own
  // part with pread; standard input is read from where it stands, which
  // pread would not do.
  const bool read_in_parts = input != "-" && S_ISREG(status.st_mode);
  if (rules_.split != Split::kWhole) {
    return InputInParallel(fd, start, jobs, read_in_parts);
  }
  if (read_in_parts) {
    return InputWholeInStretches(fd, start, jobs,
                                 static_cast<std::uint64_t>(status.st_size));
  }
  return InputReadAhead(fd, start);
}

namespace {

// Stretches a thread's work: small enough that threads that start late or
// run on a busy core still end at about the same time as the others.
constexpr unsigned kStretchesPerJob = 16;
// What a thread reads of its stretch at a time, into a buffer that stays in
// its core's cache while it is measured.
constexpr std::size_t kStretchRead = std::size_t{1} << 16;

// A stretch of a file measured whole, read by the thread that claims it.
struct Stretch {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;  // the last stretch reads on to the file's end
  phrasemeter::Meter meter;
  int error = 0;
};

// Reads `stretch` block by block into `buffer` and feeds its meter, until
// the stretch's end or the file's, whichever comes first, or a failed read.
// `bytes_read` counts what every thread has read.
void MeasureStretch(int fd, Stretch& stretch, const PageBuffer& buffer,
                    std::atomic<std::uint64_t>& bytes_read) {
  for (std::uint64_t at = stretch.begin; at < stretch.end;) {
    const std::size_t size = static_cast<std::size_t>(
        std::min<std::uint64_t>(buffer.size(), stretch.end - at));
    const ssize_t got = ReadAt(fd, buffer.data(), size, at);
    if (got <= 0) {
      stretch.error = got < 0 ? errno : 0;
      return;
    }
    stretch.meter.Add({buffer.data(), static_cast<std::size_t>(got)});
    at += static_cast<std::uint64_t>(got);
    bytes_read.fetch_add(static_cast<std::uint64_t>(got),
                         std::memory_order_relaxed);
  }
}

}  // namespace

// One passphrase, a regular file of `size` bytes when it was opened: its
// stretches are claimed in turn by `jobs` threads, this one among them,
// each reading with pread into a buffer of its own, and their meters are
// joined in the file's order. A file that grows meanwhile is read on to its
// new end by the last stretch; one that shrinks ends where reads find its
// end.
int Examiner::InputWholeInStretches(int fd, std::string_view start,
                                    unsigned jobs, std::uint64_t size) {
  const std::uint64_t blocks = (size + kBlockSize - 1) / kBlockSize;
  const auto count = static_cast<std::size_t>(std::clamp<std::uint64_t>(
      blocks, 1, std::uint64_t{jobs} * kStretchesPerJob));
  std::vector<Stretch> stretches(count);
  for (std::size_t i = 0; i < count; ++i) {
    stretches[i].begin = blocks * i / count * kBlockSize;
    stretches[i].end = i + 1 == count
                           ? std::numeric_limits<std::uint64_t>::max()
                           : blocks * (i + 1) / count * kBlockSize;
  }
  // Touched here, before the threads start: a first touch in a thread, a
  // page fault, would contend with the creation of the next threads' stacks
  // for the address space's lock and hold those threads back.
  std::vector<PageBuffer> buffers;
  buffers.reserve(jobs);
  while (buffers.size() < jobs) {
    buffers.emplace_back(kStretchRead);
    std::memset(buffers.back().data(), 0, kStretchRead);
  }
  std::atomic<std::size_t> next{0};
  std::atomic<std::uint64_t> bytes_read{0};
  const auto measure_stretches = [&](const PageBuffer& buffer,
                                     bool shows_progress) {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) {
      MeasureStretch(fd, stretches[i], buffer, bytes_read);
      if (shows_progress) {
        ShowProgress(tally_.total, bytes_read.load(std::memory_order_relaxed));
      }
    }
  };

  // The verdicts so far go out before this input is waited on.
  out_.Flush();
  std::vector<std::thread> threads;
  try {
    for (unsigned i = 1; i < jobs; ++i) {
      threads.emplace_back(measure_stretches, std::cref(buffers[i]), false);
    }
  } catch (const std::system_error&) {
  }
  measure_stretches(buffers[0], true);
  for (std::thread& thread : threads) {
    thread.join();
  }
  bytes_before_ += bytes_read.load();

  phrasemeter::Meter whole;
  for (const Stretch& stretch : stretches) {
    if (stretch.error != 0) {
      return stretch.error;
    }
    whole.Add(stretch.meter);
  }
  RecordNumber number(1);
  JudgeOne(whole, rules_, start, number, tally_, out_);
  return 0;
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
  verdicts_.Begin(start);
  const auto judge = [&](const auto& passphrase) {
    const phrasemeter::Result result = Measure(passphrase, rules_, tally_);
    if (rules_.writes_verdicts) {
      verdicts_.Add(result);
    }
  };
  Carry carry;
  std::uint64_t bytes_read = 0;
  int error = 0;
  while (!out_.Failed()) {
    ShowProgress(tally_.total, bytes_read);
    // Before a read that would wait, every verdict so far goes out.
    if (!Readable(fd)) {
      verdicts_.Finish();
      out_.Flush();
    }
    const ssize_t got = ReadSome(fd, buffer_.data(), buffer_.size());
    if (got < 0) {
      error = errno;
      break;
    }
    if (got == 0) {
      // What ends the input without a delimiter is a last passphrase; read
      // whole, an input is one even when empty.
      carry.AddHeldCr();
      if (carry.size > 0 || whole) {
        judge(Carried(carry, rules_, tally_));
      }
      break;
    }
    bytes_read += static_cast<std::uint64_t>(got);
    const std::string_view block(buffer_.data(), static_cast<std::size_t>(got));
    const Cut cut =
        whole ? Cut{block, {}, {}, false} : CutBlock(block, delimiter);
    carry.Add(cut.head, rules_.drops_cr);
    if (cut.delimited) {
      judge(Carried(carry, rules_, tally_));
      ForEachRecord(cut.records, delimiter, [&](std::string_view record) {
        judge(Record(record, rules_, tally_));
      });
      carry = Carry{};
      carry.Add(cut.tail, rules_.drops_cr);
    }
  }
  verdicts_.Finish();
  bytes_before_ += bytes_read;
  return error;
}

// `read_in_parts`: the input is a regular file, whose blocks the workers
// read themselves, each at its place, until one finds the file's end.
int Examiner::InputInParallel(int fd, std::string_view start, unsigned jobs,
                              bool read_in_parts) {
  if (!workers_) {
    // Finishing a block writes its verdicts, in order, from a thread of
    // its own, so that writing overlaps reading.
    workers_ = std::make_unique<Workers>(jobs, rules_, [this](BlockJob& job) {
      out_.Append(job.verdicts.Text());
      tally_.Add(job.tally);
      RecordNumber number = job.packed_from;
      for (std::size_t i = 0; i < job.packed_count; ++i) {
        Write(Unpack(job.packed[i]), rules_.format, job.start, number, out_);
      }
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
  std::uint64_t offset = 0;
  int error = 0;
  while (!output_failed_.load(std::memory_order_relaxed) &&
         !workers_->Ended()) {
    BlockJob& job = pool.Next();
    if (read_in_parts) {
      ShowProgress(records_finished_.load(std::memory_order_relaxed),
                   workers_->BytesRead());
      job.fd = fd;
      job.offset = offset;
      offset += job.input.size();
    } else {
      // Before a read that would wait, every verdict so far goes out, as
      // it does from one thread.
      if (!Readable(fd)) {
        pool.Drain();
        out_.Flush();
      }
      ShowProgress(records_finished_.load(std::memory_order_relaxed),
                   bytes_read);
      const ssize_t got = ReadSome(fd, job.input.data(), job.input.size());
      if (got <= 0) {
        error = got < 0 ? errno : 0;
        break;
      }
      bytes_read += static_cast<std::uint64_t>(got);
      job.fd = -1;
      job.size = static_cast<std::size_t>(got);
    }
    job.sequence = pool.Dispatched();
    job.start = start;
    pool.Dispatch();
  }
  pool.Drain();
  bytes_read += workers_->BytesRead();
  std::uint64_t last_number = 0;
  int workers_error = 0;
  Carry last = workers_->EndInput(last_number, workers_error);
  error = error != 0 ? error : workers_error;
  last.AddHeldCr();
  if (error == 0 && last.size > 0) {
    RecordNumber number(last_number);
    JudgeOne(Carried(last, rules_, tally_), rules_, start, number, tally_,
             out_);
  }
  bytes_before_ += bytes_read;
  return error;
}

}  // namespace phrasemeter_cli

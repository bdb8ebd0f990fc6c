// How a worker cuts and judges a block, linked in order with the blocks
// before it.
#include "workers.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace phrasemeter_cli {

Workers::Workers(unsigned threads, const Rules& rules,
                 OrderedPool<BlockJob>::Work finish)
    : rules_(rules),
      pool_(
          threads, std::min<std::size_t>(2 * threads + 2, kMostBlocksInFlight),
          [this](BlockJob& job) { Run(job); }, std::move(finish)) {}

void Workers::Run(BlockJob& job) {
  // A block read short ends the file; one whose read fails ends the
  // input, with no record after the last delimiter before it.
  bool last = false;
  int error = 0;
  if (job.fd >= 0) {
    const ssize_t got =
        ReadAt(job.fd, job.input.data(), job.input.size(), job.offset);
    error = got < 0 ? errno : 0;
    job.size = got < 0 ? 0 : static_cast<std::size_t>(got);
    last = job.size < job.input.size();
    bytes_read_.fetch_add(job.size, std::memory_order_relaxed);
  }
  const char delimiter = Delimiter(rules_.split);
  const Cut cut =
      CutBlock(std::string_view(job.input.data(), job.size), delimiter);
  const std::size_t count = cut.Count(delimiter);
  Carry tail;
  tail.Add(cut.tail, rules_.drops_cr);
  std::uint64_t first_record = 0;
  job.verdicts.Clear();
  job.packed_count = 0;
  job.tally = Tally{};
  {
    std::unique_lock<std::mutex> lock(mutex_);
    linked_.wait(lock, [&] { return linked_count_ == job.sequence; });
    ++linked_count_;
    if (ended_) {
      // Past the end of its file: read, but not part of the input.
      lock.unlock();
      linked_.notify_all();
      return;
    }
    if (last) {
      ended_ = true;
      error_ = error;
    }
    if (cut.delimited) {
      job.leading = carry_;
      carry_ = tail;
    } else {
      carry_.Add(cut.head, rules_.drops_cr);
    }
    first_record = next_record_;
    next_record_ += count;
  }
  linked_.notify_all();

  if (!cut.delimited) {
    return;
  }
  RecordNumber number(first_record);
  const std::size_t longest_line = job.start.size() + kLongestVerdict;
  const auto judge = [&](const auto& passphrase) {
    const phrasemeter::Result result = Measure(passphrase, rules_, job.tally);
    if (!rules_.writes_verdicts) {
      return;
    }
    if (job.packed_count == 0) {
      if (char* at = job.verdicts.Reserve(longest_line)) {
        job.verdicts.Commit(
            FormatVerdict(at, rules_.format, job.start, number, result));
        number.Advance();
        return;
      }
      job.packed_from = number;
    }
    job.packed[job.packed_count++] = Pack(result);
  };
  job.leading.Add(cut.head, rules_.drops_cr);
  judge(Carried(job.leading, rules_, job.tally));
  ForEachRecord(cut.records, delimiter, [&](std::string_view record) {
    judge(Record(record, rules_, job.tally));
  });
}

}  // namespace phrasemeter_cli

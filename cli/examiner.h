// Judges the passphrases of every input in turn, in this thread or in
// several, with the same output, summary and status either way.
#ifndef PHRASEMETER_CLI_EXAMINER_H
#define PHRASEMETER_CLI_EXAMINER_H

#include <phrasemeter/lib.h>
#include <sys/stat.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "arguments.h"
#include "judging.h"
#include "reading.h"
#include "report.h"
#include "terminal.h"
#include "verdict_writer.h"

namespace phrasemeter_cli {

class Workers;

class Examiner {
 public:
  // `utf8_names`: whether the terminal takes UTF-8, for the names shown.
  Examiner(const Arguments& arguments, bool utf8_names, Output& out,
           Terminal& terminal);
  ~Examiner();
  Examiner(const Examiner&) = delete;
  Examiner& operator=(const Examiner&) = delete;

  // Judges what `fd` holds, the input named `input` ("-" for standard
  // input), of which fstat said `status`, its records numbered from 1, with
  // `jobs` threads besides this one when it is more than 1 (for --whole, `jobs`
  // threads in all that measure stretches of a regular file, or one that reads
  // ahead of this one); with one job, the verdict lines of a long input are
  // written by a thread of their own. Threads that cannot start leave the work
  // to those that did, or to this one. Returns the errno of a failed read, or
  // 0. Either way every verdict of the passphrases read before has been handed
  // to the output.
  int Input(int fd, std::string_view input, const struct stat& status,
            unsigned jobs);

  [[nodiscard]] const Tally& Verdicts() const { return tally_; }

 private:
  int InputHere(int fd, std::string_view start);
  int InputReadAhead(int fd, std::string_view start);
  int InputWholeInStretches(int fd, std::string_view start, unsigned jobs,
                            std::uint64_t size);
  int InputInParallel(int fd, std::string_view start, unsigned jobs,
                      bool read_in_parts);
  // `records`: judged so far, in every input; `bytes_read`: of the input
  // being judged.
  void ShowProgress(std::uint64_t records, std::uint64_t bytes_read);

  // Of the passphrases judged here; first, as it starts on a cache line of
  // its own.
  VerdictWriter verdicts_;
  Rules rules_;
  Output& out_;
  Terminal& terminal_;
  Tally tally_;
  std::uint64_t bytes_before_ = 0;  // of the inputs before this one
  PageBuffer buffer_;               // of the passphrases judged here
  // Started when first needed and kept for the inputs after; an attempt
  // that started no thread leaves them empty.
  std::unique_ptr<Workers> workers_;
  std::unique_ptr<ReadAhead> read_ahead_;
  bool read_ahead_tried_ = false;
  // What the workers' writing has come to, for the thread that reads.
  std::atomic<std::uint64_t> records_finished_{0};
  std::atomic<bool> output_failed_{false};
};

}  // namespace phrasemeter_cli

#endif  // PHRASEMETER_CLI_EXAMINER_H

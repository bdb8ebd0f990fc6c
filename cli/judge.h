// Judges the passphrases of every input in turn as one list, in this thread
// or in several, with the same output, summary and status either way.
#ifndef PHRASEMETER_CLI_JUDGE_H
#define PHRASEMETER_CLI_JUDGE_H

#include <phrasemeter/lib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "arguments.h"
#include "records.h"
#include "report.h"

namespace phrasemeter_cli {

// What every passphrase is judged by, and how its verdict is written.
struct Rules {
  phrasemeter::Options opts;
  std::size_t records_given;  // 0: the library's defaults apply
  Split split;
  Format format;
  bool writes_verdicts;
};

class Workers;

class Judge {
 public:
  Judge(const Arguments& arguments, Output& out, Progress& progress);
  ~Judge();
  Judge(const Judge&) = delete;
  Judge& operator=(const Judge&) = delete;

  // Judges what `fd` holds, with `jobs` threads besides this one when it is
  // more than 1 (for --whole, one that reads ahead). Returns the errno of a
  // failed read, or 0. Either way every verdict of the passphrases read before
  // has been handed to the output.
  int Input(int fd, unsigned jobs);

  const Tally& Verdicts() const { return tally_; }

 private:
  int InputHere(int fd);
  int InputReadAhead(int fd);
  int InputInParallel(int fd, unsigned jobs);
  // `bytes_read`: of the input being judged.
  void ShowProgress(std::uint64_t bytes_read);
  // Ends an input that `reader` read to `status`: the errno of a failed
  // read, or 0.
  int Finish(const BlockReader& reader, BlockReader::Status status);

  Rules rules_;
  Output& out_;
  Progress& progress_;
  Tally tally_;
  std::uint64_t bytes_before_ = 0;  // of the inputs before this one
  std::vector<char> buffer_;        // of the passphrases judged here
  std::unique_ptr<Workers> workers_;
};

}  // namespace phrasemeter_cli

#endif  // PHRASEMETER_CLI_JUDGE_H

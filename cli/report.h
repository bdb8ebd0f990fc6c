// What the program writes: buffered standard output, the verdict lines, the
// summary, and a progress line on a terminal's standard error.
#ifndef PHRASEMETER_CLI_REPORT_H
#define PHRASEMETER_CLI_REPORT_H

#include <phrasemeter/lib.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace phrasemeter_cli {

enum class Format { kText, kJson };

// Writes through a buffer, so that a list costs a system call per buffer,
// not per line. After a failed write everything else is dropped; `Error()`
// tells why (EPIPE when the reader has gone).
class Output {
 public:
  explicit Output(int fd);
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void Append(std::string_view text);
  void AppendNumber(std::uint64_t value);
  // Room for `size` more bytes, to fill and then pass to `Commit`; null
  // after a failed write.
  char* Reserve(std::size_t size);
  void Commit(const char* end) {
    used_ = static_cast<std::size_t>(end - buffer_.data());
  }
  bool Flush();
  bool Failed() const { return error_ != 0; }
  int Error() const { return error_; }

 private:
  int fd_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  int error_ = 0;
};

// The verdicts so far.
struct Tally {
  std::array<std::uint64_t, 9> by_entropy{};
  std::uint64_t total = 0;
  std::uint64_t passed = 0;

  void Add(const phrasemeter::Result& result) {
    ++total;
    passed += result.Ok ? 1 : 0;
    ++by_entropy[static_cast<std::size_t>(result.Entropy)];
  }
};

void WriteVerdict(Output& out, Format format, std::uint64_t record,
                  const phrasemeter::Result& result);

// `min` is the --min given, if any; `bars_as_blocks` draws the chart with
// block characters (for a terminal) instead of plain text.
void WriteSummary(Output& out, Format format, const Tally& tally,
                  std::optional<std::int64_t> min, bool bars_as_blocks);

// One line on standard error, rewritten in place, once the run has lasted a
// second. The caller enables it only where it cannot mix with other text.
class Progress {
 public:
  explicit Progress(bool enabled);
  // Cheap enough to call before every read: it looks at the clock and
  // draws at most four times a second.
  void Update(std::uint64_t records, std::uint64_t bytes);
  // Erases the line, if one was drawn.
  void Finish();

 private:
  bool enabled_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point next_;
};

}  // namespace phrasemeter_cli

#endif  // PHRASEMETER_CLI_REPORT_H

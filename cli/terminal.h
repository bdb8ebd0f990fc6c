// The terminal kept clean while the program runs: a progress line on
// standard error, erased before any message and whatever ends the program,
// and passphrases typed at a terminal kept off its screen.
#ifndef PHRASEMETER_CLI_TERMINAL_H
#define PHRASEMETER_CLI_TERMINAL_H

#include <chrono>
#include <csignal>
#include <cstdint>
#include <optional>
#include <vector>

namespace phrasemeter_cli {

// One at a time: the signal handlers it installs act on what it set up.
class Terminal {
 public:
  // `progress`: draws a progress line on standard error, which the caller
  // enables only where it cannot mix with other text; `total_bytes` (of all
  // inputs, when known) gives it a percentage and the time left.
  // `hide_typing`: standard input is a terminal where passphrases are
  // typed, whose echo is turned off while the program runs in its
  // foreground. Either way, SIGHUP, SIGINT, SIGQUIT, SIGTERM and SIGALRM
  // first erase the line and restore the terminal, then end the program as
  // they would have; SIGTSTP does the same and stops it, and SIGCONT turns
  // echo off again.
  Terminal(bool progress, std::optional<std::uint64_t> total_bytes,
           bool hide_typing);
  // Erases the line and restores the terminal.
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Cheap enough to call before every read: it looks at the clock, draws
  // once the run has lasted a second, and at most four times a second.
  void Update(std::uint64_t records, std::uint64_t bytes);
  // Erases the line, if one is drawn, so that a message starts on a clean
  // line; the next update draws it again.
  void Erase();

 private:
  bool progress_;
  std::optional<std::uint64_t> total_bytes_;
  bool handling_signals_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point next_;
  // The dispositions found, given back at the end.
  std::vector<struct sigaction> previous_;
};

}  // namespace phrasemeter_cli

#endif  // PHRASEMETER_CLI_TERMINAL_H

// The progress line and the echo of typed passphrases, each put back
// however the program ends.
#include "terminal.h"

#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

namespace phrasemeter_cli {

namespace {

// What the signal handlers act on. Everything they touch is either atomic
// or written only while they cannot run (handled signals blocked).
struct State {
  std::atomic<bool> progress_drawn{false};
  bool hide_typing = false;
  std::atomic<bool> echo_off{false};
  termios saved{};  // the settings to restore while `echo_off`
};
State state;

constexpr int kHandledSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,
                                   SIGALRM, SIGTSTP, SIGCONT};

// Async-signal-safe, as everything below that a handler calls.
void WriteAll(const char* text, std::size_t size) {
  while (size > 0) {
    const ssize_t done = write(STDERR_FILENO, text, size);
    if (done < 0 && errno != EINTR) {
      return;
    }
    if (done > 0) {
      text += done;
      size -= static_cast<std::size_t>(done);
    }
  }
}

void EraseProgress() {
  if (state.progress_drawn.exchange(false)) {
    WriteAll("\r\033[K", 4);
  }
}

// Also from the background: SIGTTOU, which changing a terminal's settings
// there would raise, is blocked in every handler and wherever this runs.
void RestoreEcho() {
  if (state.echo_off.exchange(false)) {
    tcsetattr(STDIN_FILENO, TCSANOW, &state.saved);
  }
}

// Not from the background of the terminal's session: a job there leaves
// the terminal to the shell, and SIGCONT comes again when it is brought back.
void HideTyping() {
  if (!state.hide_typing || state.echo_off) {
    return;
  }
  // -1 where the terminal is not this session's, which has no foreground.
  const pid_t foreground = tcgetpgrp(STDIN_FILENO);
  if (foreground != -1 && foreground != getpgrp()) {
    return;
  }
  termios settings{};
  if (tcgetattr(STDIN_FILENO, &settings) != 0) {
    return;
  }
  state.saved = settings;
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  if (tcsetattr(STDIN_FILENO, TCSANOW, &settings) == 0) {
    state.echo_off = true;
  }
}

void SetDisposition(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int other : kHandledSignals) {
    // SIGCONT must reach its handler while the one for SIGTSTP waits.
    if (!(signal == SIGTSTP && other == SIGCONT)) {
      sigaddset(&action.sa_mask, other);
    }
  }
  sigaddset(&action.sa_mask, SIGTTOU);
  sigaction(signal, &action, nullptr);
}

void OnEndingSignal(int signal) {
  EraseProgress();
  RestoreEcho();
  SetDisposition(signal, SIG_DFL);
  // Delivered once the handler returns, with its usual effect and status.
  raise(signal);
}

void OnStop(int /*signal*/) {
  const int saved_errno = errno;
  EraseProgress();
  RestoreEcho();
  SetDisposition(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  // Stops here; SIGCONT's handler runs before this one goes on.
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  SetDisposition(SIGTSTP, OnStop);
  errno = saved_errno;
}

void OnContinue(int /*signal*/) {
  const int saved_errno = errno;
  HideTyping();
  errno = saved_errno;
}

// Blocks the handled signals (and SIGTTOU) in this thread while it lives.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signal : kHandledSignals) {
      sigaddset(&blocked, signal);
    }
    sigaddset(&blocked, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

// `value` shortened for reading: 523, 1.2 k, 16.9 M, 4.0 G; bytes are
// given the unit B (523 B, 1.2 GB).
void AppendShort(std::string& line, double value, bool bytes) {
  constexpr const char* kPrefixes[] = {"", " k", " M", " G", " T", " P"};
  std::size_t prefix = 0;
  while (value >= 999.95 && prefix + 1 < std::size(kPrefixes)) {
    value /= 1000;
    ++prefix;
  }
  char text[32];
  std::snprintf(text, sizeof text, prefix == 0 ? "%.0f%s%s" : "%.1f%s%s", value,
                prefix == 0 && bytes ? " " : kPrefixes[prefix],
                bytes ? "B" : "");
  line += text;
}

void AppendDuration(std::string& line, double seconds) {
  const auto whole = static_cast<std::uint64_t>(std::llround(seconds));
  char text[48];
  if (whole < 60) {
    std::snprintf(text, sizeof text, "%" PRIu64 " s", whole);
  } else if (whole < 3600) {
    std::snprintf(text, sizeof text, "%" PRIu64 " min %02" PRIu64 " s",
                  whole / 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%" PRIu64 " h %02" PRIu64 " min",
                  whole / 3600, whole / 60 % 60);
  }
  line += text;
}

}  // namespace

Terminal::Terminal(bool progress, std::optional<std::uint64_t> total_bytes,
                   bool hide_typing)
    : progress_(progress),
      total_bytes_(total_bytes),
      handling_signals_(progress || hide_typing),
      start_(std::chrono::steady_clock::now()),
      next_(start_ + std::chrono::seconds(1)) {
  if (!handling_signals_) {
    return;
  }
  const SignalsBlocked blocked;
  state.hide_typing = hide_typing;
  previous_.resize(std::size(kHandledSignals));
  for (std::size_t i = 0; i < previous_.size(); ++i) {
    const int signal = kHandledSignals[i];
    sigaction(signal, nullptr, &previous_[i]);
    // A signal ignored by whoever started the program stays ignored.
    if (previous_[i].sa_handler == SIG_IGN) {
      continue;
    }
    SetDisposition(signal, signal == SIGTSTP   ? OnStop
                           : signal == SIGCONT ? OnContinue
                                               : OnEndingSignal);
  }
  HideTyping();
}

Terminal::~Terminal() {
  if (!handling_signals_) {
    return;
  }
  const SignalsBlocked blocked;
  EraseProgress();
  RestoreEcho();
  state.hide_typing = false;
  for (std::size_t i = 0; i < previous_.size(); ++i) {
    sigaction(kHandledSignals[i], &previous_[i], nullptr);
  }
}

void Terminal::Erase() { EraseProgress(); }

void Terminal::Update(std::uint64_t records, std::uint64_t bytes) {
  if (!progress_) {
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (now < next_) {
    return;
  }
  next_ = now + std::chrono::milliseconds(250);
  const double seconds = std::chrono::duration<double>(now - start_).count();
  std::string line = "\rphrasemeter: ";
  if (total_bytes_ && *total_bytes_ > 0 && bytes <= *total_bytes_) {
    char percent[16];
    std::snprintf(percent, sizeof percent, "%d%% of ",
                  static_cast<int>(100.0 * static_cast<double>(bytes) /
                                   static_cast<double>(*total_bytes_)));
    line += percent;
    AppendShort(line, static_cast<double>(*total_bytes_), true);
    if (bytes > 0) {
      line += ", ";
      AppendDuration(line, seconds *
                               static_cast<double>(*total_bytes_ - bytes) /
                               static_cast<double>(bytes));
      line += " left";
    }
  } else {
    AppendShort(line, static_cast<double>(bytes), true);
    line += " at ";
    AppendShort(line, static_cast<double>(bytes) / seconds, true);
    line += "/s";
  }
  line += ", ";
  AppendShort(line, static_cast<double>(records), false);
  line += records == 1 ? " passphrase, " : " passphrases, ";
  AppendShort(line, static_cast<double>(records) / seconds, false);
  line += "/s\033[K";
  WriteAll(line.data(), line.size());
  state.progress_drawn = true;
}

}  // namespace phrasemeter_cli

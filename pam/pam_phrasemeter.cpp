// pam_phrasemeter: refuses a new password whose byte entropy, as the
// phrasemeter library measures it, is not above a minimum. It is stacked in
// the password stack before pam_unix, so that passwd, chpasswd and the
// change of an expired password all go through it. Its settings come from
// /etc/security/phrasemeter.conf (or the file conf= names) and then from its
// arguments, in the same forms.
//
// The module owns no copy of a password: it judges the tokens that libpam's
// helpers hold, and nothing it writes (conversation, syslog) names one.
// Built with -fno-exceptions, and calling only C functions and the
// library's noexcept operations, it has no C++ exception that could cross
// into the C caller.
#include <fcntl.h>
#include <phrasemeter/lib.h>
#include <security/pam_ext.h>
#include <security/pam_modules.h>
#include <security/pam_modutil.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>

namespace {

constexpr std::int64_t kLowestMinimum = 1;
// At 7 or more nothing could pass: a password holds no NUL byte, so at most
// 255 distinct byte values, and log2(255) < 8.
constexpr std::int64_t kHighestMinimum = 6;
constexpr std::int64_t kMostRetries = 100;
static_assert(kLowestMinimum >= 1, "ParseNumber relies on ranges above 0");

struct Settings {
  std::int64_t min = 2;
  std::int64_t retry = 3;
  bool enforce_for_root = false;
  bool local_users_only = false;
  bool debug = false;
};

// The whole of `text` as a decimal number from `lowest` to `highest`.
bool ParseNumber(std::string_view text, std::int64_t lowest,
                 std::int64_t highest, std::int64_t& value) {
  const char* end = text.data() + text.size();
  std::int64_t parsed = 0;
  const auto [stop, error] = std::from_chars(text.data(), end, parsed);
  // An empty text does not parse, and from_chars takes no '+'; a '-' makes
  // a number below every range here, all of which start at 1.
  if (error != std::errc{} || stop != end || parsed < lowest ||
      parsed > highest) {
    return false;
  }
  value = parsed;
  return true;
}

// On a match, also drops the prefix from `text`. (substr would do, but it
// can throw, and nothing here may.)
bool TakePrefix(std::string_view& text, std::string_view prefix) {
  if (text.size() < prefix.size() ||
      std::string_view(text.data(), prefix.size()) != prefix) {
    return false;
  }
  text.remove_prefix(prefix.size());
  return true;
}

// The settings file, read before the arguments, which override it. Absent,
// it leaves the defaults; one named by conf= must be there.
constexpr const char* kDefaultSettingsFile = "/etc/security/phrasemeter.conf";
// Settings are a few words each: anything longer is a mistake, not a
// setting to cut short.
constexpr std::size_t kLongestLine = 255;

// A setting as the log shows it: each byte outside printable ASCII, and the
// backslash, as \xHH, so that no control byte (an escape sequence, or a
// carriage return that makes the rest look like a log line of its own)
// reaches the log raw. Text longer than a line of the settings file may be
// is cut, ending in "...".
struct LoggedSetting {
  char text[4 * kLongestLine + sizeof "..."];
};

LoggedSetting ForLog(std::string_view setting) {
  LoggedSetting logged{};
  char* at = logged.text;
  for (std::size_t i = 0; i < setting.size(); ++i) {
    if (i == kLongestLine) {
      std::memcpy(at, "...", sizeof "...");
      break;
    }
    const auto byte = static_cast<unsigned char>(setting[i]);
    if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
      *at++ = static_cast<char>(byte);
    } else {
      constexpr char kDigits[] = "0123456789abcdef";
      *at++ = '\\';
      *at++ = 'x';
      *at++ = kDigits[byte >> 4U];
      *at++ = kDigits[byte & 0xfU];
    }
  }
  return logged;
}

// One name=value setting, or a flag, as an argument gives it or a line of the
// settings file holds it. False, having logged `where` (the argument or the
// file and line), the setting and why, for anything it does not know or
// cannot read: a configuration error never falls back to a default.
bool ApplySetting(pam_handle_t* pamh, const char* where, const char* setting,
                  Settings& settings) {
  const std::string_view whole = setting;
  std::string_view value = whole;
  if (TakePrefix(value, "min=")) {
    if (!ParseNumber(value, kLowestMinimum, kHighestMinimum, settings.min)) {
      pam_syslog(pamh, LOG_ERR,
                 "bad %s %s: min takes a whole number from %lld to %lld", where,
                 ForLog(setting).text, static_cast<long long>(kLowestMinimum),
                 static_cast<long long>(kHighestMinimum));
      return false;
    }
  } else if (TakePrefix(value, "retry=")) {
    if (!ParseNumber(value, 1, kMostRetries, settings.retry)) {
      pam_syslog(pamh, LOG_ERR,
                 "bad %s %s: retry takes a whole number from 1 to %lld", where,
                 ForLog(setting).text, static_cast<long long>(kMostRetries));
      return false;
    }
  } else if (whole == "enforce_for_root") {
    settings.enforce_for_root = true;
  } else if (whole == "local_users_only") {
    settings.local_users_only = true;
  } else if (whole == "debug") {
    settings.debug = true;
  } else {
    pam_syslog(pamh, LOG_ERR, "unknown %s %s", where, ForLog(setting).text);
    return false;
  }
  return true;
}

// Blanks are spaces and tabs; a '#' starts a comment to the end of the line.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The setting on one line of the settings file, or none for a blank line or
// a comment. False, having logged the file, the line and why, for a line
// that holds a NUL byte or is not a setting.
bool ApplyLine(pam_handle_t* pamh, const char* path, unsigned long number,
               char* line, std::size_t length, Settings& settings) {
  if (std::memchr(line, '\0', length) != nullptr) {
    pam_syslog(pamh, LOG_ERR, "%s line %lu: holds a NUL byte", path, number);
    return false;
  }
  const char* comment =
      static_cast<const char*>(std::memchr(line, '#', length));
  std::size_t end =
      comment == nullptr ? length : static_cast<std::size_t>(comment - line);
  std::size_t start = 0;
  while (start < end && IsBlank(line[start])) {
    ++start;
  }
  while (end > start && IsBlank(line[end - 1])) {
    --end;
  }
  if (start == end) {
    return true;
  }
  line[end] = '\0';
  char where[sizeof "setting in  line 18446744073709551615:" + PATH_MAX];
  std::snprintf(where, sizeof where, "setting in %s line %lu:", path, number);
  return ApplySetting(pamh, where, line + start, settings);
}

// Whether the settings file open at `fd` may set the policy: a regular
// file (a FIFO or a device could hold the change up for good, or change as
// it is read) that only its owner, root or the user the module runs as,
// can write. Anyone else who could write it could lower the minimum.
// False, having logged why.
bool TrustedSettingsFile(pam_handle_t* pamh, const char* path, int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    pam_syslog(pamh, LOG_ERR, "cannot read %s: %s", path, std::strerror(errno));
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    pam_syslog(pamh, LOG_ERR, "refused %s: not a regular file", path);
    return false;
  }
  if (status.st_uid != 0 && status.st_uid != geteuid()) {
    pam_syslog(pamh, LOG_ERR,
               "refused %s: owned by uid %lu, neither root nor the user the "
               "module runs as",
               path, static_cast<unsigned long>(status.st_uid));
    return false;
  }
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    pam_syslog(pamh, LOG_ERR,
               "refused %s: writable by its group or by others (mode %04o)",
               path, static_cast<unsigned>(status.st_mode & 07777));
    return false;
  }
  return true;
}

// Applies each setting of the file at `path` in turn. A missing file counts
// as empty when `may_be_missing`; a file that cannot be read or is not to
// be trusted, and a line that is too long, are logged with the reason.
bool ReadSettingsFile(pam_handle_t* pamh, const char* path, bool may_be_missing,
                      Settings& settings) {
  // Non-blocking, so that opening a FIFO does not wait for a writer; the
  // file is refused before anything is read from it.
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT && may_be_missing) {
      return true;
    }
    pam_syslog(pamh, LOG_ERR, "cannot open %s: %s", path, std::strerror(error));
    return false;
  }
  if (!TrustedSettingsFile(pamh, path, fd)) {
    close(fd);
    return false;
  }
  std::FILE* file = fdopen(fd, "r");
  if (file == nullptr) {
    pam_syslog(pamh, LOG_ERR, "cannot read %s: %s", path, std::strerror(errno));
    close(fd);
    return false;
  }
  // One byte more than a line may hold, to tell a line that is too long.
  char line[kLongestLine + 2] = {};
  bool ok = true;
  for (unsigned long number = 1; ok; ++number) {
    std::size_t length = 0;
    int c = 0;
    while ((c = std::getc(file)) != EOF && c != '\n') {
      if (length < sizeof line - 1) {
        line[length++] = static_cast<char>(c);
      }
    }
    if (std::ferror(file) != 0) {
      const int error = errno;
      pam_syslog(pamh, LOG_ERR, "cannot read %s at line %lu: %s", path, number,
                 std::strerror(error));
      ok = false;
    } else if (length > kLongestLine) {
      pam_syslog(pamh, LOG_ERR, "%s line %lu: longer than %zu bytes", path,
                 number, kLongestLine);
      ok = false;
    } else if (c == EOF && length == 0) {
      break;
    } else {
      ok = ApplyLine(pamh, path, number, line, length, settings);
    }
    if (c == EOF) {
      break;
    }
  }
  std::fclose(file);
  return ok;
}

// The settings file first (the one named by the last conf= argument, or the
// system's), then every argument over it.
bool ParseSettings(pam_handle_t* pamh, int argc, const char** argv,
                   Settings& settings) {
  const char* path = nullptr;
  for (int i = 0; i < argc; ++i) {
    std::string_view value = argv[i];
    if (TakePrefix(value, "conf=")) {
      // The module runs in whatever folder the program that loads it is in.
      if (value.empty() || value.front() != '/') {
        pam_syslog(pamh, LOG_ERR,
                   "bad argument %s: conf takes a file's absolute path",
                   ForLog(argv[i]).text);
        return false;
      }
      path = value.data();
    }
  }
  if (!ReadSettingsFile(pamh, path == nullptr ? kDefaultSettingsFile : path,
                        path == nullptr, settings)) {
    return false;
  }
  for (int i = 0; i < argc; ++i) {
    const std::string_view argument = argv[i];
    std::string_view value = argument;
    if (argument == "use_authtok" || argument == "use_first_pass" ||
        argument == "try_first_pass" || TakePrefix(value, "authtok_type=") ||
        TakePrefix(value, "conf=")) {
      // Read by libpam's pam_get_authtok helpers themselves, or above.
    } else if (!ApplySetting(pamh, "argument", argv[i], settings)) {
      return false;
    }
  }
  return true;
}

const char* Bits(std::int64_t count) { return count == 1 ? "bit" : "bits"; }

bool RepeatsACharacter(const char* token) {
  bool seen[256] = {};
  for (const char* at = token; *at != '\0'; ++at) {
    bool& met = seen[static_cast<unsigned char>(*at)];
    if (met) {
      return true;
    }
    met = true;
  }
  return false;
}

// True when the token passes; otherwise tells the user what was measured
// and what is needed.
bool TokenPasses(pam_handle_t* pamh, const Settings& settings,
                 const char* token) {
  phrasemeter::Options opts;
  opts.Entropy = settings.min;
  const phrasemeter::Result result = phrasemeter::Validate(token, opts).first;
  if (settings.debug) {
    pam_syslog(pamh, LOG_DEBUG,
               "new password measures %lld %s of entropy per byte against "
               "a minimum of %lld: %s",
               static_cast<long long>(result.Entropy), Bits(result.Entropy),
               static_cast<long long>(settings.min),
               result.Ok ? "passed" : "refused");
  }
  if (!result.Ok) {
    // Repeating characters is what makes a long password weak; a short one
    // that repeats none simply has too few.
    const char* hint =
        RepeatsACharacter(token)
            ? "Length alone does not raise this measure: use more different "
              "characters."
            : "Use more different characters: each one new to the password "
              "raises this measure.";
    pam_error(pamh,
              "BAD PASSWORD: the password has %lld %s of entropy per byte; "
              "more than %lld is needed. %s",
              static_cast<long long>(result.Entropy), Bits(result.Entropy),
              static_cast<long long>(settings.min), hint);
  }
  return result.Ok;
}

int UpdatePass(pam_handle_t* pamh, int flags, const Settings& settings) {
  const char* user = nullptr;
  int status = pam_get_user(pamh, &user, nullptr);
  if (status != PAM_SUCCESS || user == nullptr || *user == '\0') {
    pam_syslog(pamh, LOG_ERR, "cannot tell whose password is changed: %s",
               pam_strerror(pamh, status));
    return status == PAM_SUCCESS ? PAM_USER_UNKNOWN : status;
  }
  if (settings.local_users_only &&
      pam_modutil_check_user_in_passwd(pamh, user, nullptr) != PAM_SUCCESS) {
    if (settings.debug) {
      pam_syslog(pamh, LOG_DEBUG, "%s is not a local user: not checked", user);
    }
    return PAM_IGNORE;
  }
  // Root changing a password is warned, not refused, unless told to enforce
  // or the password has expired.
  const bool warn_only = getuid() == 0 && !settings.enforce_for_root &&
                         (flags & PAM_CHANGE_EXPIRED_AUTHTOK) == 0;

  // A password that an earlier module asked for (and may have checked by its
  // own rules) is judged as it is: asking for another here would let a
  // second password through that the earlier module never saw.
  const void* earlier = nullptr;
  if (pam_get_item(pamh, PAM_AUTHTOK, &earlier) == PAM_SUCCESS &&
      earlier != nullptr) {
    return TokenPasses(pamh, settings, static_cast<const char*>(earlier)) ||
                   warn_only
               ? PAM_SUCCESS
               : PAM_AUTHTOK_ERR;
  }

  for (std::int64_t attempt = 0; attempt < settings.retry; ++attempt) {
    const char* token = nullptr;
    status = pam_get_authtok_noverify(pamh, &token, nullptr);
    if (status != PAM_SUCCESS || token == nullptr) {
      pam_syslog(pamh, LOG_ERR, "cannot get the new password: %s",
                 pam_strerror(pamh, status));
      return status == PAM_SUCCESS ? PAM_AUTHTOK_ERR : status;
    }
    if (!TokenPasses(pamh, settings, token) && !warn_only) {
      pam_set_item(pamh, PAM_AUTHTOK, nullptr);
      continue;
    }
    status = pam_get_authtok_verify(pamh, &token, nullptr);
    if (status == PAM_SUCCESS && token != nullptr) {
      return PAM_SUCCESS;
    }
    pam_set_item(pamh, PAM_AUTHTOK, nullptr);
    // libpam's helper has told the user why: a retype that did not match
    // is worth another try, a cancelled conversation is not.
    if (status != PAM_TRY_AGAIN) {
      return status;
    }
  }
  // So that passwd says the retries are used up, not that something failed.
  return PAM_MAXTRIES;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int pam_sm_chauthtok(
    pam_handle_t* pamh, int flags, int argc, const char** argv) {
  Settings settings;
  if (!ParseSettings(pamh, argc, argv, settings)) {
    pam_error(pamh,
              "Password quality checking is misconfigured; no password can "
              "be changed until an administrator repairs it.");
    return PAM_SERVICE_ERR;
  }
  if ((flags & PAM_PRELIM_CHECK) != 0) {
    return PAM_SUCCESS;
  }
  return UpdatePass(pamh, flags, settings);
}

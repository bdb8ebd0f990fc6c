// pam_phrasemeter: refuses a new password whose byte entropy, as the
// phrasemeter library measures it, is not above a minimum. It is stacked in
// the password stack before pam_unix, so that passwd, chpasswd and the
// change of an expired password all go through it.
//
// The module owns no copy of a password: it judges the tokens that libpam's
// helpers hold, and nothing it writes (conversation, syslog) names one.
// Built with -fno-exceptions, and calling only C functions and the
// library's noexcept operations, it has no C++ exception that could cross
// into the C caller.
#include <phrasemeter/lib.h>
#include <security/pam_ext.h>
#include <security/pam_modules.h>
#include <security/pam_modutil.h>
#include <syslog.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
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

// False, having logged which argument and why, for anything it does not
// know or cannot read: a configuration error never falls back to a default.
bool ParseSettings(pam_handle_t* pamh, int argc, const char** argv,
                   Settings& settings) {
  for (int i = 0; i < argc; ++i) {
    const std::string_view argument = argv[i];
    std::string_view value = argument;
    if (TakePrefix(value, "min=")) {
      if (!ParseNumber(value, kLowestMinimum, kHighestMinimum, settings.min)) {
        pam_syslog(pamh, LOG_ERR,
                   "bad argument %s: min takes a whole number from %lld to "
                   "%lld",
                   argv[i], static_cast<long long>(kLowestMinimum),
                   static_cast<long long>(kHighestMinimum));
        return false;
      }
    } else if (TakePrefix(value, "retry=")) {
      if (!ParseNumber(value, 1, kMostRetries, settings.retry)) {
        pam_syslog(pamh, LOG_ERR,
                   "bad argument %s: retry takes a whole number from 1 to "
                   "%lld",
                   argv[i], static_cast<long long>(kMostRetries));
        return false;
      }
    } else if (argument == "enforce_for_root") {
      settings.enforce_for_root = true;
    } else if (argument == "local_users_only") {
      settings.local_users_only = true;
    } else if (argument == "debug") {
      settings.debug = true;
    } else if (argument == "use_authtok" || argument == "use_first_pass" ||
               argument == "try_first_pass" ||
               TakePrefix(value, "authtok_type=")) {
      // Read by libpam's pam_get_authtok helpers themselves.
    } else {
      pam_syslog(pamh, LOG_ERR, "unknown argument %s", argv[i]);
      return false;
    }
  }
  return true;
}

const char* Bits(std::int64_t count) { return count == 1 ? "bit" : "bits"; }

// True when the token passes; otherwise tells the user what was measured
// and what is needed.
bool Judge(pam_handle_t* pamh, const Settings& settings, const char* token) {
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
    pam_error(pamh,
              "BAD PASSWORD: the password has %lld %s of entropy per byte; "
              "more than %lld is needed. Length alone does not raise this "
              "measure: use more different characters.",
              static_cast<long long>(result.Entropy), Bits(result.Entropy),
              static_cast<long long>(settings.min));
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
    return Judge(pamh, settings, static_cast<const char*>(earlier)) || warn_only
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
    if (!Judge(pamh, settings, token) && !warn_only) {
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
  return PAM_AUTHTOK_ERR;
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

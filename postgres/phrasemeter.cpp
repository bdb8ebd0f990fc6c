// phrasemeter.so: a PostgreSQL server module, loaded through
// shared_preload_libraries, that refuses a role's new password whenever its
// byte entropy, as the phrasemeter library measures it, is not above a
// minimum. CREATE ROLE, ALTER ROLE and psql's \password all reach it through
// check_password_hook.
//
// The server hands over the password, or the hash a client made of it; the
// module copies neither and nothing it reports (message, detail, hint, log)
// names the password. Every refusal asks the server to leave the statement
// out of its log (errhidestmt): at the default log_min_error_statement it
// would log it whole, password included. ereport(ERROR) leaves through longjmp,
// which is sound here: no frame of this file holds an object with a destructor,
// and, built with -fno-exceptions, it has no C++ exception that could cross
// into the server.
#include <phrasemeter/lib.h>

extern "C" {
#include <postgres.h>
// postgres.h first, as every server module includes it.
#include <commands/user.h>
#include <fmgr.h>
#include <libpq/crypt.h>
#include <utils/builtins.h>
#include <utils/guc.h>

PG_MODULE_MAGIC;

void _PG_init(void);
}

namespace {

// At 7 or more nothing could pass: a password holds no NUL byte, so at most
// 255 distinct byte values, and log2(255) < 8.
constexpr int kLowestMinimum = 1;
constexpr int kHighestMinimum = 6;

int min_entropy = 2;
bool reject_encrypted = false;
check_password_hook_type previous_hook = nullptr;

// Whether the server's configuration gave each setting a value that it
// could not take when the module was loaded. The server then keeps the
// default, which may be weaker than what was meant, so every password
// change is refused until a value is taken.
bool min_entropy_unusable = false;
bool reject_encrypted_unusable = false;

const char* HashName(PasswordType password_type) {
  return password_type == PASSWORD_TYPE_MD5 ? "MD5" : "SCRAM-SHA-256";
}

void RefuseIfMisconfigured() {
  if (min_entropy_unusable || reject_encrypted_unusable) {
    ereport(ERROR, errcode(ERRCODE_CONFIG_FILE_ERROR),
            errmsg("password strength checking is misconfigured"),
            errdetail("The server's configuration gives %s a value that "
                      "phrasemeter cannot take, so no password can be set.",
                      min_entropy_unusable ? "phrasemeter.min_entropy"
                                           : "phrasemeter.reject_encrypted"),
            errhint("Correct the value and reload the configuration, as "
                    "with SELECT pg_reload_conf()."),
            errhidestmt(true));
  }
}

// Raises an error for a password that does not pass; returns otherwise.
void CheckPassword(const char* username, const char* shadow_pass,
                   PasswordType password_type, Datum validuntil_time,
                   bool validuntil_null) {
  // The hook installed before this one judges first; an error from it ends
  // the statement there, so a refusal by either module stands.
  if (previous_hook != nullptr) {
    previous_hook(username, shadow_pass, password_type, validuntil_time,
                  validuntil_null);
  }
  RefuseIfMisconfigured();
  if (password_type != PASSWORD_TYPE_PLAINTEXT) {
    if (reject_encrypted) {
      ereport(ERROR, errcode(ERRCODE_INVALID_PARAMETER_VALUE),
              errhidestmt(true),
              errmsg("password is already encrypted, so its strength cannot "
                     "be measured"),
              errdetail("The password arrived as a %s hash, and "
                        "phrasemeter.reject_encrypted is on.",
                        HashName(password_type)),
              errhint("Set the password in plain text, as in ALTER ROLE "
                      "name PASSWORD '...', for the server to hash it "
                      "itself; psql's \\password sends a hash."));
    }
    return;
  }
  phrasemeter::Options opts;
  opts.Entropy = min_entropy;
  const phrasemeter::Result result =
      phrasemeter::Validate(shadow_pass, opts).first;
  if (!result.Ok) {
    const long long measure = static_cast<long long>(result.Entropy);
    ereport(ERROR, errcode(ERRCODE_INVALID_PARAMETER_VALUE), errhidestmt(true),
            errmsg("password is too weak"),
            errdetail_plural("The password has %lld bit of entropy per byte; "
                             "more than %d is needed.",
                             "The password has %lld bits of entropy per byte; "
                             "more than %d is needed.",
                             static_cast<unsigned long>(measure), measure,
                             min_entropy),
            errhint("Length alone does not raise this measure: use more "
                    "different characters."));
  }
}

bool TakesMinEntropy(const char* value) {
  int parsed = 0;
  return parse_int(value, &parsed, 0, nullptr) && parsed >= kLowestMinimum &&
         parsed <= kHighestMinimum;
}

bool TakesBoolean(const char* value) {
  bool parsed = false;
  return parse_bool(value, &parsed);
}

// Any value taken for a setting, from a reload of the configuration or a
// SET, ends the refusal that an unusable value for it at load time began.
void AssignMinEntropy(int /*value*/, void* /*extra*/) {
  min_entropy_unusable = false;
}

void AssignRejectEncrypted(bool /*value*/, void* /*extra*/) {
  reject_encrypted_unusable = false;
}

// Before the module defines its settings, the server holds what its
// configuration gave them as text; `takes` tells whether the module can
// take it. When it cannot, the server warns and keeps the default in
// force, and the module refuses password changes from then on. The default
// is then recorded as coming from the configuration file: should the line
// be removed rather than corrected, a reload resets it to the default,
// which ends the refusal as a corrected value does.
void NoteUnusable(const char* name, const char* configured,
                  bool (*takes)(const char*), const char* in_force,
                  bool& unusable) {
  if (configured == nullptr || takes(configured)) {
    return;
  }
  SetConfigOption(name, in_force, PGC_POSTMASTER, PGC_S_FILE);
  unusable = true;
  ereport(WARNING,
          errmsg("phrasemeter refuses every password change until %s is "
                 "corrected",
                 name));
}

}  // namespace

void _PG_init(void) {
  // Copied, as defining the settings frees the text the server held.
  const auto configured = [](const char* name) {
    const char* value = GetConfigOption(name, true, false);
    return value == nullptr ? nullptr : pstrdup(value);
  };
  const char* configured_min_entropy = configured("phrasemeter.min_entropy");
  const char* configured_reject_encrypted =
      configured("phrasemeter.reject_encrypted");

  DefineCustomIntVariable(
      "phrasemeter.min_entropy",
      "A new password passes when its entropy in bits per byte is greater "
      "than this.",
      "The entropy is the Shannon entropy of the password's bytes, as a whole "
      "number; typical passwords measure 2 to 4.",
      &min_entropy, min_entropy, kLowestMinimum, kHighestMinimum, PGC_SUSET, 0,
      nullptr, AssignMinEntropy, nullptr);
  DefineCustomBoolVariable(
      "phrasemeter.reject_encrypted",
      "Refuses a new password that arrives already hashed.",
      "A client that hashes the password itself (SCRAM-SHA-256 or MD5) hides "
      "the plaintext, whose strength then cannot be measured; off lets such "
      "a password through.",
      &reject_encrypted, reject_encrypted, PGC_SUSET, 0, nullptr,
      AssignRejectEncrypted, nullptr);
  MarkGUCPrefixReserved("phrasemeter");
  char min_entropy_text[16];
  snprintf(min_entropy_text, sizeof min_entropy_text, "%d", min_entropy);
  NoteUnusable("phrasemeter.min_entropy", configured_min_entropy,
               TakesMinEntropy, min_entropy_text, min_entropy_unusable);
  NoteUnusable("phrasemeter.reject_encrypted", configured_reject_encrypted,
               TakesBoolean, reject_encrypted ? "on" : "off",
               reject_encrypted_unusable);

  previous_hook = check_password_hook;
  check_password_hook = CheckPassword;
}

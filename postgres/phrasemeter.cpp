// phrasemeter.so: a PostgreSQL server module, loaded through
// shared_preload_libraries, that refuses a role's new password whenever its
// byte entropy, as the phrasemeter library measures it, is not above a
// minimum. CREATE ROLE, ALTER ROLE and psql's \password all reach it through
// check_password_hook.
//
// The server hands over the password, or the hash a client made of it; the
// module copies neither and nothing it reports (message, detail, hint, log)
// names the password. ereport(ERROR) leaves through longjmp, which is sound
// here: no frame of this file holds an object with a destructor, and, built
// with -fno-exceptions, it has no C++ exception that could cross into the
// server.
#include <phrasemeter/lib.h>

extern "C" {
#include <postgres.h>
// postgres.h first, as every server module includes it.
#include <commands/user.h>
#include <fmgr.h>
#include <libpq/crypt.h>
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

const char* HashName(PasswordType password_type) {
  return password_type == PASSWORD_TYPE_MD5 ? "MD5" : "SCRAM-SHA-256";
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
  if (password_type != PASSWORD_TYPE_PLAINTEXT) {
    if (reject_encrypted) {
      ereport(ERROR, errcode(ERRCODE_INVALID_PARAMETER_VALUE),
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
    ereport(ERROR, errcode(ERRCODE_INVALID_PARAMETER_VALUE),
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

}  // namespace

void _PG_init(void) {
  DefineCustomIntVariable(
      "phrasemeter.min_entropy",
      "A new password passes when its entropy in bits per byte is greater "
      "than this.",
      "The entropy is the Shannon entropy of the password's bytes, as a whole "
      "number; typical passwords measure 2 to 4.",
      &min_entropy, min_entropy, kLowestMinimum, kHighestMinimum, PGC_SUSET, 0,
      nullptr, nullptr, nullptr);
  DefineCustomBoolVariable(
      "phrasemeter.reject_encrypted",
      "Refuses a new password that arrives already hashed.",
      "A client that hashes the password itself (SCRAM-SHA-256 or MD5) hides "
      "the plaintext, whose strength then cannot be measured; off lets such "
      "a password through.",
      &reject_encrypted, reject_encrypted, PGC_SUSET, 0, nullptr, nullptr,
      nullptr);
  MarkGUCPrefixReserved("phrasemeter");

  previous_hook = check_password_hook;
  check_password_hook = CheckPassword;
}

// A stand-in for a module stacked before pam_phrasemeter, such as another
// quality check: it asks for the new password (twice, through libpam's own
// helper) and leaves it set for the modules after it.
#include <security/pam_ext.h>
#include <security/pam_modules.h>

extern "C" __attribute__((visibility("default"))) int pam_sm_chauthtok(
    pam_handle_t* pamh, int flags, int /*argc*/, const char** /*argv*/) {
  if ((flags & PAM_PRELIM_CHECK) != 0) {
    return PAM_SUCCESS;
  }
  const char* token = nullptr;
  return pam_get_authtok(pamh, PAM_AUTHTOK, &token, nullptr);
}

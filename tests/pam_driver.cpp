// Drives the real libpam through one password change with a scripted
// conversation, and prints what a user and the system log would see, one
// line each: "prompt: ...", "error: ...", "info: ...", "syslog: ...", and
// last "result: PAM_...".
//
//   pam_driver [-e] CONFDIR SERVICE USER [ANSWER]...
//     Runs pam_chauthtok for USER with the service file CONFDIR/SERVICE;
//     -e says that the password has expired. Each ANSWER replies to one
//     prompt in turn; "@cancel", or a prompt beyond the last answer, makes
//     the conversation fail, as a user pressing Ctrl-D does.
//   pam_driver -p prelim|update CONFDIR SERVICE USER MODULE [ARGUMENT]...
//     Calls MODULE's pam_sm_chauthtok directly, for one pass, with those
//     arguments. Outside pam_chauthtok libpam keeps the password items from
//     modules, so this serves for what a module decides before asking.
#include <dlfcn.h>
#include <security/pam_appl.h>
#include <security/pam_modules.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Script {
  std::vector<const char*> answers;
  std::size_t next = 0;
};

// One line of the transcript, with any newline in the text shown as \n.
void Show(const char* kind, const char* text) {
  std::string line = kind;
  line += ": ";
  for (const char* c = text; *c != '\0'; ++c) {
    line += *c == '\n' ? std::string("\\n") : std::string(1, *c);
  }
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

int Converse(int count, const pam_message** messages, pam_response** replies,
             void* data) {
  auto& script = *static_cast<Script*>(data);
  auto* answers =
      static_cast<pam_response*>(std::calloc(count, sizeof(pam_response)));
  if (answers == nullptr) {
    return PAM_BUF_ERR;
  }
  for (int i = 0; i < count; ++i) {
    const pam_message& message = *messages[i];
    switch (message.msg_style) {
      case PAM_PROMPT_ECHO_OFF:
      case PAM_PROMPT_ECHO_ON:
        Show("prompt", message.msg);
        if (script.next == script.answers.size() ||
            std::strcmp(script.answers[script.next], "@cancel") == 0) {
          for (int j = 0; j < i; ++j) {
            std::free(answers[j].resp);
          }
          std::free(answers);
          return PAM_CONV_ERR;
        }
        answers[i].resp = strdup(script.answers[script.next++]);
        break;
      case PAM_ERROR_MSG:
        Show("error", message.msg);
        break;
      default:
        Show("info", message.msg);
        break;
    }
  }
  *replies = answers;
  return PAM_SUCCESS;
}

const char* Name(int status) {
  switch (status) {
    case PAM_SUCCESS:
      return "PAM_SUCCESS";
    case PAM_AUTHTOK_ERR:
      return "PAM_AUTHTOK_ERR";
    case PAM_AUTHTOK_RECOVERY_ERR:
      return "PAM_AUTHTOK_RECOVERY_ERR";
    case PAM_SERVICE_ERR:
      return "PAM_SERVICE_ERR";
    case PAM_CONV_ERR:
      return "PAM_CONV_ERR";
    case PAM_TRY_AGAIN:
      return "PAM_TRY_AGAIN";
    case PAM_MAXTRIES:
      return "PAM_MAXTRIES";
    case PAM_IGNORE:
      return "PAM_IGNORE";
    case PAM_USER_UNKNOWN:
      return "PAM_USER_UNKNOWN";
    case PAM_PERM_DENIED:
      return "PAM_PERM_DENIED";
    case PAM_ABORT:
      return "PAM_ABORT";
    default:
      return "another status";
  }
}

int Usage() {
  std::fputs(
      "usage: pam_driver [-e] CONFDIR SERVICE USER [ANSWER]...\n"
      "       pam_driver -p prelim|update CONFDIR SERVICE USER MODULE "
      "[ARGUMENT]...\n",
      stderr);
  return 2;
}

}  // namespace

// libpam's log lines, caught on their way to syslog(3) (libpam is built
// with _FORTIFY_SOURCE, so it calls the checking variant) so that the tests
// can read them; the module reaches syslog only through libpam.
extern "C" void __syslog_chk(int /*priority*/, int /*flag*/, const char* format,
                             ...) {
  va_list arguments;
  va_start(arguments, format);
  char line[2048];
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  Show("syslog", line);
}

int main(int argc, char** argv) {
  int flags = 0;
  const char* direct_pass = nullptr;
  int option = 0;
  while ((option = getopt(argc, argv, "+ep:")) != -1) {
    if (option == 'e') {
      flags |= PAM_CHANGE_EXPIRED_AUTHTOK;
    } else if (option == 'p') {
      direct_pass = optarg;
    } else {
      return Usage();
    }
  }
  if (argc - optind < 3 || (direct_pass != nullptr && argc - optind < 4)) {
    return Usage();
  }
  const char* confdir = argv[optind];
  const char* service = argv[optind + 1];
  const char* user = argv[optind + 2];

  Script script;
  const pam_conv conversation{Converse, &script};
  pam_handle_t* pamh = nullptr;
  int status = pam_start_confdir(service, user, &conversation, confdir, &pamh);
  if (status != PAM_SUCCESS) {
    Show("result", Name(status));
    return 1;
  }
  if (direct_pass == nullptr) {
    script.answers.assign(argv + optind + 3, argv + argc);
    status = pam_chauthtok(pamh, flags);
  } else {
    void* module = dlopen(argv[optind + 3], RTLD_NOW | RTLD_LOCAL);
    using Chauthtok = int (*)(pam_handle_t*, int, int, const char**);
    auto* chauthtok =
        module == nullptr
            ? nullptr
            : reinterpret_cast<Chauthtok>(dlsym(module, "pam_sm_chauthtok"));
    if (chauthtok == nullptr) {
      std::fprintf(stderr, "pam_driver: %s\n", dlerror());
      return 1;
    }
    const int pass = std::strcmp(direct_pass, "prelim") == 0
                         ? PAM_PRELIM_CHECK
                         : PAM_UPDATE_AUTHTOK;
    char** arguments = argv + optind + 4;
    status = chauthtok(pamh, flags | pass, argc - optind - 4,
                       const_cast<const char**>(arguments));
  }
  Show("result", Name(status));
  pam_end(pamh, status);
  return 0;
}

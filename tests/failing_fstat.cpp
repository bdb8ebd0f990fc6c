// Preloaded into the program by its tests, to show what it makes of what
// fstat says:
// - fstat of the descriptor given in PHRASEMETER_FAILING_FSTAT_FD fails
//   with EOVERFLOW, as it does in a 32-bit build without large-file support
//   for a file over 2 GiB;
// - fstat of the descriptor given in PHRASEMETER_STALE_SIZE_FD reports the
//   size PHRASEMETER_STALE_SIZE instead of the file's, as if the file had
//   grown or shrunk since.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace {

bool Names(const char* variable, int fd) {
  const char* named = std::getenv(variable);
  return named != nullptr && std::atoi(named) == fd;
}

template <typename Status>
int FstatAsTold(const char* name, int fd, Status* status) {
  if (Names("PHRASEMETER_FAILING_FSTAT_FD", fd)) {
    errno = EOVERFLOW;
    return -1;
  }
  using Fstat = int (*)(int, Status*);
  const int result =
      reinterpret_cast<Fstat>(dlsym(RTLD_NEXT, name))(fd, status);
  if (result == 0 && Names("PHRASEMETER_STALE_SIZE_FD", fd)) {
    status->st_size = std::atoll(std::getenv("PHRASEMETER_STALE_SIZE"));
  }
  return result;
}

}  // namespace

// 64-bit builds call the first; 32-bit builds with 64-bit offsets the second.
extern "C" __attribute__((visibility("default"))) int fstat(
    int fd, struct stat* status) noexcept {
  return FstatAsTold("fstat", fd, status);
}

extern "C" __attribute__((visibility("default"))) int fstat64(
    int fd, struct stat64* status) noexcept {
  return FstatAsTold("fstat64", fd, status);
}

// Preloaded into the program by its tests: fstat of the descriptor given in
// PHRASEMETER_FAILING_FSTAT_FD fails with EOVERFLOW, as it does in a 32-bit
// build without large-file support for a file over 2 GiB, so that the tests
// can see what the program makes of a failing fstat.
#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>

struct stat;
struct stat64;

namespace {

template <typename Status>
int FstatOrFail(const char* name, int fd, Status* status) {
  const char* failing = std::getenv("PHRASEMETER_FAILING_FSTAT_FD");
  if (failing != nullptr && std::atoi(failing) == fd) {
    errno = EOVERFLOW;
    return -1;
  }
  using Fstat = int (*)(int, Status*);
  return reinterpret_cast<Fstat>(dlsym(RTLD_NEXT, name))(fd, status);
}

}  // namespace

// 64-bit builds call the first; 32-bit builds with 64-bit offsets the second.
extern "C" __attribute__((visibility("default"))) int fstat(
    int fd, struct stat* status) {
  return FstatOrFail("fstat", fd, status);
}

extern "C" __attribute__((visibility("default"))) int fstat64(
    int fd, struct stat64* status) {
  return FstatOrFail("fstat64", fd, status);
}

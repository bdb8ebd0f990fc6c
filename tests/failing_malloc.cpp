// Preloaded into the program by its tests: every allocation of 64 KiB or
// more fails, as when memory runs out, so that the tests can see how the
// program ends then.
#include <cerrno>
#include <cstddef>

extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_memalign(std::size_t alignment, std::size_t size);

namespace {
bool Large(std::size_t size) { return size >= (std::size_t{64} << 10); }
}  // namespace

extern "C" __attribute__((visibility("default"))) void* malloc(
    std::size_t size) {
  if (Large(size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

extern "C" __attribute__((visibility("default"))) void* aligned_alloc(
    std::size_t alignment, std::size_t size) {
  if (Large(size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_memalign(alignment, size);
}

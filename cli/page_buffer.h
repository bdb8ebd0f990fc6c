// Room for reads and writes, aligned to a page.
#ifndef PHRASEMETER_CLI_PAGE_BUFFER_H
#define PHRASEMETER_CLI_PAGE_BUFFER_H

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

namespace phrasemeter_cli {

// The kernel's copy between the page cache and a buffer that starts a few
// bytes past a page's start (as a std::vector's storage does, 16 bytes in)
// runs several times slower than into or out of one that starts on a page:
// each store lands just past a load that it then waits for.
class PageBuffer {
 public:
  static constexpr std::size_t kPage = 4096;

  // `size` is a multiple of kPage. Throws std::bad_alloc.
  explicit PageBuffer(std::size_t size)
      : data_(static_cast<char*>(std::aligned_alloc(kPage, size))),
        size_(size) {
    if (!data_) {
      throw std::bad_alloc();
    }
  }

  [[nodiscard]] char* data() const { return data_.get(); }
  [[nodiscard]] std::size_t size() const { return size_; }

 private:
  struct Free {
    void operator()(char* block) const { std::free(block); }
  };
  std::unique_ptr<char, Free> data_;
  std::size_t size_;
};

}  // namespace phrasemeter_cli

#endif  // PHRASEMETER_CLI_PAGE_BUFFER_H

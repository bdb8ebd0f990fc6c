// The cutting of a block at its delimiters.
#include "records.h"

#include <algorithm>
#include <cstring>

namespace phrasemeter_cli {

Cut CutBlock(std::string_view block, char delimiter) {
  Cut cut;
  const auto* first = static_cast<const char*>(
      std::memchr(block.data(), delimiter, block.size()));
  if (first == nullptr) {
    cut.head = block;
    return cut;
  }
  const auto* last =
      static_cast<const char*>(memrchr(block.data(), delimiter, block.size()));
  const auto offset = [&](const char* at) {
    return static_cast<std::size_t>(at - block.data());
  };
  cut.delimited = true;
  cut.head = block.substr(0, offset(first));
  cut.records = block.substr(offset(first) + 1, offset(last) - offset(first));
  cut.tail = block.substr(offset(last) + 1);
  return cut;
}

std::size_t Cut::Count(char delimiter) const {
  if (!delimited) {
    return 0;
  }
  // The sums run over at most 255 bytes, so that they fit in 8 bits and
  // compilers turn them into vector compares: a block's count costs little
  // beside judging its records.
  constexpr std::size_t kRun = 255;
  const char* bytes = records.data();
  std::size_t size = records.size();
  std::size_t total = 1;
  while (size > 0) {
    const std::size_t run = std::min(size, kRun);
    unsigned char found = 0;
    for (std::size_t i = 0; i < run; ++i) {
      found = static_cast<unsigned char>(
          found + static_cast<int>(bytes[i] == delimiter));
    }
    total += found;
    bytes += run;
    size -= run;
  }
  return total;
}

}  // namespace phrasemeter_cli

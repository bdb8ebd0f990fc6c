// The C functions that the JavaScript package calls, around the library
// compiled to WebAssembly. Passphrases are copied by the caller into scratch
// space at the start of the heap; nothing is allocated or kept.
//
// A meter lives in JavaScript, as a copy of the bytes of a
// phrasemeter::Meter, which is a plain value: the caller copies it into the
// one meter here, calls, and copies it back when it changed. Its memory is
// then the garbage collector's like any other, and meters that are dropped
// cost nothing here, however many and however soon.
#include <phrasemeter/lib.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

// Where the linker ends the module's static data.
extern "C" unsigned char __heap_base;

namespace {
constexpr std::size_t kPage = 65536;
constexpr int kOk = 0x100;

// Empty until the caller copies a meter in; the caller copies this empty
// meter once, as the state of every new meter.
phrasemeter::Meter meter;

// The verdict of the rule of Validate with `records` options records (0 or
// 1) whose minimum is `minimum`: the measure, plus kOk when it passed.
// Validate's error indication, always empty, is left out: its
// std::error_code would bring in libc++'s message tables, three times the
// size of the rest.
template <typename Measure>
int Verdict(int records, std::int64_t minimum, Measure measure) {
  phrasemeter::Options opts;
  opts.Entropy = minimum;
  const phrasemeter::Result result = phrasemeter::detail::Judge(
      &opts, static_cast<std::size_t>(records), measure);
  return static_cast<int>(result.Entropy) | (result.Ok ? kOk : 0);
}
}  // namespace

extern "C" {

// Room for `size` bytes at the heap's start, growing the memory when needed;
// null when it cannot grow.
__attribute__((export_name("pm_scratch"))) unsigned char* pm_scratch(
    std::size_t size) {
  const std::size_t have = __builtin_wasm_memory_size(0) * kPage;
  const auto start = reinterpret_cast<std::size_t>(&__heap_base);
  if (size > have - start &&
      __builtin_wasm_memory_grow(0,
                                 (size - (have - start) + kPage - 1) / kPage) ==
          static_cast<std::size_t>(-1)) {
    return nullptr;
  }
  return &__heap_base;
}

__attribute__((export_name("pm_check_entropy"))) int pm_check_entropy(
    const char* bytes, std::size_t size) {
  return static_cast<int>(phrasemeter::CheckEntropy({bytes, size}));
}

__attribute__((export_name("pm_validate"))) int pm_validate(
    const char* bytes, std::size_t size, int records, std::int64_t minimum) {
  const std::string_view passphrase(bytes, size);
  return Verdict(records, minimum, [passphrase]() noexcept {
    return phrasemeter::CheckEntropy(passphrase);
  });
}

// The meter's address, and its size in bytes.
__attribute__((export_name("pm_meter"))) phrasemeter::Meter* pm_meter() {
  return &meter;
}

__attribute__((export_name("pm_meter_size"))) std::size_t pm_meter_size() {
  return sizeof meter;
}

__attribute__((export_name("pm_meter_add"))) void pm_meter_add(
    const char* bytes, std::size_t size) {
  meter.Add({bytes, size});
}

__attribute__((export_name("pm_meter_check_entropy"))) int
pm_meter_check_entropy() {
  return static_cast<int>(phrasemeter::CheckEntropy(meter));
}

__attribute__((export_name("pm_meter_validate"))) int pm_meter_validate(
    int records, std::int64_t minimum) {
  return Verdict(records, minimum,
                 []() noexcept { return phrasemeter::CheckEntropy(meter); });
}

}  // extern "C"

// The library against the literal reference, with no test framework, so
// that it also runs where GoogleTest is not at hand: in a 32-bit build, and
// with the library compiled under another build's floating-point flags. Exits
// non-zero, naming the inputs by their shape and length only, on any
// difference.
#include <phrasemeter/lib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "generated_inputs.h"
#include "kernels.h"
#include "literal_reference.h"
#include "near_whole_inputs.h"

int main() {
  // Run once per kernel, named by PHRASEMETER_KERNEL (unset or empty: the
  // fastest): where this processor or build lacks the one named, the run is
  // skipped (exit status 77).
  const char* requested = std::getenv("PHRASEMETER_KERNEL");
  const char* kernel = phrasemeter::detail::ChosenKernel().name;
  if (requested != nullptr && *requested != '\0' &&
      std::strcmp(requested, kernel) != 0) {
    std::printf("skipped: no %s kernel on this processor or in this build\n",
                requested);
    return 77;
  }
  int differences = 0;
  const auto inputs = phrasemeter_testing::Sweep(0x5eed'0001, 750, 4096);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::int64_t expected =
        phrasemeter_reference::LiteralCheckEntropy(inputs[i]);
    if (phrasemeter::CheckEntropy(inputs[i]) != expected) {
      std::printf("sweep input %zu (%zu bytes): CheckEntropy differs\n", i,
                  inputs[i].size());
      ++differences;
    }
    const phrasemeter::Options opts{0, 0, expected - 1 + std::int64_t(i % 3),
                                    0};
    const auto [result, error] = phrasemeter::Validate(inputs[i], opts);
    const auto literal =
        phrasemeter_reference::LiteralValidate(inputs[i], {opts}).first;
    if (result.Ok != literal.Ok || result.Entropy != literal.Entropy || error) {
      std::printf("sweep input %zu (%zu bytes): Validate differs\n", i,
                  inputs[i].size());
      ++differences;
    }
  }
  phrasemeter_testing::ForEachNearWholeInput([&](const std::string& label,
                                                 const std::string& bytes,
                                                 std::int64_t expected) {
    const std::int64_t measured = phrasemeter::CheckEntropy(bytes);
    if (measured != expected) {
      std::printf("%s: measured %lld, the literal sum gives %lld\n",
                  label.c_str(), static_cast<long long>(measured),
                  static_cast<long long>(expected));
      ++differences;
    }
  });
  std::printf(
      "the %s kernel, %zu sweep inputs and the near-whole-number inputs: %d "
      "difference(s)\n",
      kernel, inputs.size(), differences);
  return differences == 0 ? 0 : 1;
}

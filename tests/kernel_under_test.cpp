// Each test program runs once per counting kernel, with PHRASEMETER_KERNEL
// naming it. Where this processor (or this build) lacks the kernel named,
// the library measures with the baseline, which its own run tests: the run
// is skipped instead, naming the kernel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "kernels.h"

namespace {

class KernelUnderTest : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* requested = std::getenv("PHRASEMETER_KERNEL");
    const char* chosen = phrasemeter::detail::ChosenKernel().name;
    if (requested != nullptr && *requested != '\0' &&
        std::strcmp(requested, chosen) != 0) {
      GTEST_SKIP() << "no " << requested
                   << " kernel on this processor or in this build (it would "
                   << "measure with " << chosen << ")";
    }
  }
};

// gtest owns and deletes the environment.
const ::testing::Environment* const kRegistered =
    ::testing::AddGlobalTestEnvironment(new KernelUnderTest);

}  // namespace

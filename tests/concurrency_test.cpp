/*
 * Calls Validate and CheckEntropy from several threads at once over the same inputs. The literal
 * reference first computes the expected answers on one thread. The workers only read those shared
 * vectors, and the main thread checks their mismatch counts after joining them.
 */
#include <gtest/gtest.h>
#include <phrasemeter/lib.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "generated_inputs.h"
#include "literal_reference.h"

namespace {

struct Expected {
  std::int64_t entropy;
  bool ok_at_minimum_two;
};

TEST(Concurrency, ThreadsCallingAtOnceGetTheirOwnResults) {
  const auto inputs = phrasemeter_testing::Sweep(0x5eed'0003, 50, 1024);
  std::vector<Expected> expected;
  for (const auto& input : inputs) {
    const std::int64_t entropy =
        phrasemeter_reference::LiteralCheckEntropy(input);
    // The measure must exceed the minimum of 2, so 2 fails and 3 passes.
    expected.push_back({entropy, entropy > 2});
  }

  constexpr int kThreads = 8;
  constexpr int kRounds = 10;
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied because the loop changes it while threads run.
    threads.emplace_back([&, t] {
      phrasemeter::Options opts{};
      opts.Entropy = 2;
      for (int round = 0; round < kRounds; ++round) {
        // Each thread starts at a different input, so different inputs are
        // in flight at the same moment.
        for (std::size_t k = 0; k < inputs.size(); ++k) {
          // The index wraps round, so each thread still covers every input once per round.
          const std::size_t i =
              (k + static_cast<std::size_t>(t) * 37) % inputs.size();
          const auto [result, err] = phrasemeter::Validate(inputs[i], opts);
          if (phrasemeter::CheckEntropy(inputs[i]) != expected[i].entropy ||
              result.Entropy != expected[i].entropy ||
              result.Ok != expected[i].ok_at_minimum_two || err) {
            // Each thread writes only its own element, so the count needs no lock.
            ++mismatches[static_cast<std::size_t>(t)];
          }
        }
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << "thread " << t;
  }
}

}  // namespace

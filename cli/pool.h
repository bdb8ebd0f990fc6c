// Threads that work on jobs in the order they are handed over, with a
// fixed number of jobs in flight, collected in the same order.
#ifndef PHRASEMETER_CLI_POOL_H
#define PHRASEMETER_CLI_POOL_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace phrasemeter_cli {

// `Job` is default-constructible; its slots are reused round-robin, so a
// job handed over is the pool's until it is released.
template <typename Job>
class OrderedPool {
 public:
  using Work = std::function<void(Job&)>;

  // Starts as many of `threads` as the system lets start: under a limit on
  // processes some, or none, may not. Jobs are taken in the order handed
  // over, so that `work` may wait for what the job before did.
  OrderedPool(unsigned threads, std::size_t jobs_in_flight, Work work)
      : work_(std::move(work)) {
    threads_.reserve(threads);
    try {
      for (unsigned i = 0; i < threads; ++i) {
        threads_.emplace_back([this] { Run(); });
      }
    } catch (const std::system_error&) {
    }
    if (!threads_.empty()) {
      const std::lock_guard<std::mutex> lock(mutex_);
      jobs_ = std::vector<Job>(jobs_in_flight);
      done_.assign(jobs_in_flight, 0);
    }
  }
  ~OrderedPool() { Stop(); }
  OrderedPool(const OrderedPool&) = delete;
  OrderedPool& operator=(const OrderedPool&) = delete;

  [[nodiscard]] bool Started() const { return !threads_.empty(); }
  [[nodiscard]] bool Full() const {
    return dispatched_ - collected_ == jobs_.size();
  }
  [[nodiscard]] bool Pending() const { return collected_ < dispatched_; }
  // How many jobs have been handed over so far.
  [[nodiscard]] std::uint64_t Dispatched() const { return dispatched_; }

  // The job to fill next, when not Full().
  Job& Next() { return jobs_[dispatched_ % jobs_.size()]; }
  void Dispatch() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      done_[dispatched_ % jobs_.size()] = false;
      ++dispatched_;
    }
    ready_.notify_one();
  }

  // Waits for the oldest job not yet collected, while Pending().
  Job& Oldest() {
    const std::size_t slot = collected_ % jobs_.size();
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return static_cast<bool>(done_[slot]); });
    return jobs_[slot];
  }
  void Release() { ++collected_; }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ready_.wait(lock, [&] { return stopping_ || taken_ < dispatched_; });
      if (taken_ == dispatched_) {
        return;
      }
      const std::size_t slot = taken_++ % jobs_.size();
      lock.unlock();
      work_(jobs_[slot]);
      lock.lock();
      done_[slot] = true;
      finished_.notify_one();
    }
  }

  // Lets the jobs handed over finish, then ends the threads.
  void Stop() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& thread : threads_) {
      thread.join();
    }
  }

  Work work_;
  std::vector<Job> jobs_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable ready_;     // a job was handed over, or stop
  std::condition_variable finished_;  // a job was done
  // Under `mutex_`: which slots hold a job done, and the counts of jobs
  // handed over and taken. Collected ones are counted by the thread that
  // hands them over.
  std::vector<char> done_;
  std::uint64_t dispatched_ = 0;
  std::uint64_t taken_ = 0;
  std::uint64_t collected_ = 0;
  bool stopping_ = false;
};

}  // namespace phrasemeter_cli

#endif  // PHRASEMETER_CLI_POOL_H

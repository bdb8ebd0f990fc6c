// Threads that work on jobs in parallel, and one more that finishes them
// one at a time in the order they were handed over, with a fixed number of
// jobs in flight.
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
// job handed over is the pool's until it is finished.
template <typename Job>
class OrderedPool {
 public:
  using Work = std::function<void(Job&)>;

  // Starts the thread that finishes and as many of `threads` as the
  // system lets start: under a limit on processes some, or none, may not.
  // Each job handed over gets `work`, jobs being taken in the order handed
  // over, so that `work` may wait for what it did on the job before; then
  // `finish`, once every job before has been finished.
  OrderedPool(unsigned threads, std::size_t jobs_in_flight, Work work,
              Work finish)
      : work_(std::move(work)), finish_(std::move(finish)) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      jobs_ = std::vector<Job>(jobs_in_flight);
      done_.assign(jobs_in_flight, 0);
    }
    threads_.reserve(threads + 1);
    try {
      threads_.emplace_back([this] { Finish(); });
      for (unsigned i = 0; i < threads; ++i) {
        threads_.emplace_back([this] { Run(); });
      }
    } catch (const std::system_error&) {
    }
  }
  ~OrderedPool() { Stop(); }
  OrderedPool(const OrderedPool&) = delete;
  OrderedPool& operator=(const OrderedPool&) = delete;

  // Whether a thread that works started, with the one that finishes.
  [[nodiscard]] bool Started() const { return threads_.size() > 1; }

  // Waits for room, and returns the job to fill and then Dispatch().
  Job& Next() {
    std::unique_lock<std::mutex> lock(mutex_);
    turn_.wait(lock, [&] { return dispatched_ - finished_ < jobs_.size(); });
    return jobs_[dispatched_ % jobs_.size()];
  }
  // Hands over the job from Next().
  void Dispatch() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      ++dispatched_;
    }
    ready_.notify_one();
  }
  // How many jobs have been handed over so far.
  std::uint64_t Dispatched() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return dispatched_;
  }
  // Waits until every job handed over has been finished.
  void Drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    turn_.wait(lock, [&] { return finished_ == dispatched_; });
  }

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
      done_[slot] = 1;
      if (slot == finished_ % jobs_.size()) {
        worked_.notify_one();
      }
    }
  }

  void Finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      const auto next_done = [&] {
        return finished_ < dispatched_ && done_[finished_ % jobs_.size()] != 0;
      };
      worked_.wait(lock, [&] {
        return next_done() || (stopping_ && finished_ == dispatched_);
      });
      if (!next_done()) {
        return;
      }
      const std::size_t slot = finished_ % jobs_.size();
      done_[slot] = 0;
      lock.unlock();
      finish_(jobs_[slot]);
      lock.lock();
      ++finished_;
      turn_.notify_all();
    }
  }

  // Lets the jobs handed over finish, then ends the threads.
  void Stop() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    worked_.notify_all();
    for (std::thread& thread : threads_) {
      thread.join();
    }
  }

  Work work_;
  Work finish_;
  std::vector<Job> jobs_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable ready_;   // a job was handed over, or stop
  std::condition_variable worked_;  // the next job to finish is ready
  std::condition_variable turn_;    // a job was finished
  // Under `mutex_`: which slots hold a job worked on and not yet finished,
  // and the counts of jobs handed over, taken and finished.
  std::vector<char> done_;
  std::uint64_t dispatched_ = 0;
  std::uint64_t taken_ = 0;
  std::uint64_t finished_ = 0;
  bool stopping_ = false;
};

}  // namespace phrasemeter_cli

#endif  // PHRASEMETER_CLI_POOL_H

// Jobs run on threads borrowed from a Workers while their caller goes on, their results
// taken back oldest first, in the order they were pushed: a writer that compresses the
// next file while it writes the last. Used from one thread, the caller's; with no thread
// lent (a budget of one, or none could be started), a job runs on the caller's thread when
// its result is taken.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/threads.h"

namespace crear {

template <typename Result>
class OrderedJobs final {
 public:
  using Job = std::function<Result()>;

  // Runs the jobs on up to `threads` of `workers`' threads, started with the first job.
  OrderedJobs(Workers& workers, unsigned threads) : threads_(threads), group_(workers) {}
  // Waits for the jobs that began; the others never run.
  ~OrderedJobs() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_.notify_all();
    group_.JoinAll();
  }
  OrderedJobs(const OrderedJobs&) = delete;
  OrderedJobs& operator=(const OrderedJobs&) = delete;

  // The jobs pushed and not yet taken back.
  std::size_t size() {
    const std::lock_guard lock(mutex_);
    return jobs_.size();
  }
  // Whether the oldest job has its result, so that taking it will not wait.
  bool OldestDone() {
    const std::lock_guard lock(mutex_);
    return !jobs_.empty() && jobs_.front()->done;
  }
  // Queues `job`, which the job's own thread runs and then drops (with what it holds).
  void Push(Job job) {
    if (!started_) {
      started_ = true;
      group_.Start(threads_, [this](std::size_t) { Serve(); });
    }
    {
      const std::lock_guard lock(mutex_);
      jobs_.push_back(std::make_unique<Entry>());
      jobs_.back()->job = std::move(job);
    }
    work_.notify_one();
  }
  // The oldest job's result, once it is done (run here where no thread began it); throws
  // what the job threw. There must be one.
  Result PopOldest() {
    std::unique_lock lock(mutex_);
    Entry& oldest = *jobs_.front();
    if (!oldest.taken) {
      oldest.taken = true;
      lock.unlock();
      Run(oldest);
      lock.lock();
      oldest.done = true;
    }
    done_.wait(lock, [&oldest] { return oldest.done; });
    const std::unique_ptr<Entry> entry = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    if (entry->failure) std::rethrow_exception(entry->failure);
    return std::move(entry->result);
  }

 private:
  struct Entry {
    Job job;
    Result result{};
    std::exception_ptr failure;
    bool taken = false;  // a thread runs it, or ran it
    bool done = false;
  };

  static void Run(Entry& entry) {
    try {
      entry.result = entry.job();
    } catch (...) {
      entry.failure = std::current_exception();
    }
    entry.job = nullptr;  // what it held goes now, not when its result is taken
  }

  void Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      Entry* next = nullptr;
      work_.wait(lock, [&] {
        if (stopping_) return true;
        for (const std::unique_ptr<Entry>& queued : jobs_) {
          if (!queued->taken) return (next = queued.get()) != nullptr;
        }
        return false;
      });
      if (next == nullptr) return;
      next->taken = true;
      lock.unlock();
      Run(*next);
      lock.lock();
      next->done = true;
      done_.notify_all();
    }
  }

  const unsigned threads_;
  bool started_ = false;
  std::mutex mutex_;
  std::condition_variable work_;  // a job queued, or stopping
  std::condition_variable done_;  // a job done
  std::deque<std::unique_ptr<Entry>> jobs_;
  bool stopping_ = false;
  ThreadGroup group_;  // last: its threads end before the rest goes
};

}  // namespace crear

// Work a depth-first walk will ask for, done ahead of it on a pool of threads: listing a
// folder names the folders below it, and those are listed next, in the order the walk
// will reach them, as far ahead as a fixed number of results, and of bytes they hold. The
// walk takes each result when it reaches that folder, waiting only if a thread is still on
// it; what no thread has begun it does itself. So it sees every result, and every failure,
// where it would have met them without the pool.
#pragma once

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include "platform/threads.h"

namespace crear {

// `Key` names a piece of work (a folder's path, or the folder itself).
template <typename Result, typename Key = std::string>
class Prefetch {
 public:
  // The work on one folder: its result, and the keys of the folders below it in the
  // order the walk takes them.
  struct Outcome {
    Result result{};
    std::vector<Key> below;
    std::size_t bytes = 0;  // about what `result` holds, for the bound on bytes ahead
  };
  using Work = std::function<Outcome(const Key& key)>;

  class Ticket;
  using Tickets = std::vector<std::shared_ptr<Ticket>>;

  // One requested piece of work.
  class Ticket {
   private:
    friend class Prefetch;
    enum class State { kQueued, kRunning, kDone, kTaken, kDropped };
    Key key;
    std::vector<std::uint32_t> order;  // where the walk meets it: compared as a word
    State state = State::kQueued;
    std::size_t maker = kByTheWalk;  // the worker that made the result
    bool dropped_while_running = false;
    Result result{};
    std::size_t bytes = 0;
    Tickets below;
    std::exception_ptr failure;
  };

  // A result the walk made itself.
  static constexpr std::size_t kByTheWalk = static_cast<std::size_t>(-1);

  // What the walk takes: the result, the tickets of the folders below, and who made it.
  struct Taken {
    Result result;
    Tickets below;
    std::size_t maker = kByTheWalk;
  };

  // Up to `threads` of `workers`' threads run `work`, as many as it lends (none at all
  // leaves every piece of work to the walk); at most `ahead` results are begun or wait to be
  // taken at any time, which bounds the memory and descriptors that reading ahead costs, and
  // none is begun while those waiting hold `ahead_bytes` or more (Outcome::bytes): a few
  // big results (folders of thousands of pages) cost as much as hundreds of small ones.
  Prefetch(Workers& workers, unsigned threads, std::size_t ahead, Work work,
           std::size_t ahead_bytes = std::numeric_limits<std::size_t>::max())
      : ahead_(ahead),
        ahead_bytes_(ahead_bytes),
        work_(std::move(work)),
        bins_(threads),
        workers_(workers) {
    workers_.Start(threads, [this](std::size_t worker) { Serve(worker); });
  }
  ~Prefetch() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wanted_.notify_all();
    workers_.JoinAll();
  }
  // How many workers run.
  std::size_t threads() const { return workers_.size(); }
  Prefetch(const Prefetch&) = delete;
  Prefetch& operator=(const Prefetch&) = delete;

  // Requests the work on `keys`, top-level folders of the walk in the order it takes them.
  Tickets Request(const std::vector<Key>& keys) {
    Tickets tickets = Make({}, keys);
    std::lock_guard lock(mutex_);
    Queue(tickets);
    return tickets;
  }

  // The result of `ticket`, or its failure thrown.
  Taken Take(Ticket& ticket) {
    std::unique_lock lock(mutex_);
    if (ticket.state == Ticket::State::kQueued) {
      ticket.state = Ticket::State::kTaken;
      lock.unlock();
      Outcome outcome = work_(ticket.key);
      Tickets below = Make(ticket.order, outcome.below);
      lock.lock();
      Queue(below);
      return Taken{std::move(outcome.result), std::move(below), kByTheWalk};
    }
    done_.wait(lock, [&] { return ticket.state == Ticket::State::kDone; });
    ticket.state = Ticket::State::kTaken;
    Freed(ticket.bytes);
    if (ticket.failure) std::rethrow_exception(std::exchange(ticket.failure, nullptr));
    return Taken{std::move(ticket.result), std::move(ticket.below), ticket.maker};
  }

  // A result the walk is done with, freed by the worker that made it (`maker`, from
  // Taken), or here when the walk made it: freeing memory of another thread's heap takes
  // that heap's lock, which its thread holds as it allocates, thousands of times a second.
  void Dispose(std::size_t maker, Result result) {
    if (maker >= bins_.size()) return;
    std::lock_guard lock(mutex_);
    bins_[maker].push_back(std::move(result));
  }

  // The walk will not take `ticket`: its work, and the work below it, is not begun, or
  // their results are freed.
  void Drop(Ticket& ticket) {
    std::lock_guard lock(mutex_);
    DropLocked(ticket);
  }

 private:
  struct Later {
    bool operator()(const std::shared_ptr<Ticket>& a, const std::shared_ptr<Ticket>& b) const {
      return a->order > b->order;
    }
  };

  // The tickets of `keys`, below the work at `above`; made without the lock, which every
  // thread waits for.
  static Tickets Make(const std::vector<std::uint32_t>& above, const std::vector<Key>& keys) {
    Tickets tickets;
    tickets.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      auto ticket = std::make_shared<Ticket>();
      ticket->key = keys[i];
      ticket->order.reserve(above.size() + 1);
      ticket->order = above;
      ticket->order.push_back(static_cast<std::uint32_t>(i));
      tickets.push_back(std::move(ticket));
    }
    return tickets;
  }

  // Queues `tickets` and wakes workers for them. Call with the lock held.
  void Queue(const Tickets& tickets) {
    for (const std::shared_ptr<Ticket>& ticket : tickets) queue_.push(ticket);
    Wake(tickets.size());
  }

  // Wakes as many idle workers as there is new work for: waking them all would have them
  // queue on the lock for nothing.
  void Wake(std::size_t work) {
    if (Full()) return;
    const std::size_t wakes = std::min({work, idle_, ahead_ - begun_});
    for (std::size_t i = 0; i < wakes; ++i) wanted_.notify_one();
  }

  // Whether no more work may begin now. Call with the lock held.
  bool Full() const { return begun_ >= ahead_ || held_bytes_ >= ahead_bytes_; }

  // A result of `bytes` was taken or dropped. The threads stopped at a limit are woken once
  // half the places, or half the bytes, are free, all at once: one wake-up a taken result
  // costs the walk a system call each time.
  void Freed(std::size_t bytes) {
    --begun_;
    const bool bytes_half_free =
        held_bytes_ >= ahead_bytes_ / 2 && held_bytes_ - bytes < ahead_bytes_ / 2;
    held_bytes_ -= bytes;
    if ((begun_ == ahead_ / 2 || bytes_half_free) && idle_ > 0 && !queue_.empty()) {
      wanted_.notify_all();
    }
  }

  void DropLocked(Ticket& ticket) {
    switch (ticket.state) {
      case Ticket::State::kQueued:
        ticket.state = Ticket::State::kDropped;
        break;
      case Ticket::State::kRunning:
        ticket.dropped_while_running = true;
        break;
      case Ticket::State::kDone:
        ticket.state = Ticket::State::kDropped;
        bins_[ticket.maker].push_back(std::move(ticket.result));
        ticket.result = Result{};
        ticket.failure = nullptr;
        for (const std::shared_ptr<Ticket>& below : ticket.below) DropLocked(*below);
        ticket.below.clear();
        Freed(ticket.bytes);
        break;
      case Ticket::State::kTaken:
      case Ticket::State::kDropped:
        break;
    }
  }

  // The queued ticket the walk will reach first; none when there is none.
  std::shared_ptr<Ticket> NextQueued() {
    while (!queue_.empty()) {
      std::shared_ptr<Ticket> ticket = queue_.top();
      queue_.pop();
      if (ticket->state == Ticket::State::kQueued) return ticket;
    }
    return nullptr;
  }

  void Serve(std::size_t worker) {
    pthread_setname_np(pthread_self(), "crear-prefetch");  // for profilers and debuggers
    std::unique_lock lock(mutex_);
    for (;;) {
      if (!bins_[worker].empty()) {
        std::vector<Result> done_with = std::exchange(bins_[worker], {});
        lock.unlock();
        done_with.clear();
        lock.lock();
      }
      std::shared_ptr<Ticket> ticket;
      ++idle_;
      wanted_.wait(lock, [&] {
        if (stopping_) return true;
        if (Full()) return false;
        ticket = NextQueued();
        return ticket != nullptr;
      });
      --idle_;
      if (stopping_) {
        const std::vector<Result> done_with = std::exchange(bins_[worker], {});
        lock.unlock();
        return;  // `done_with` freed here too
      }
      ticket->state = Ticket::State::kRunning;
      ticket->maker = worker;
      ++begun_;
      lock.unlock();
      Outcome outcome;
      std::exception_ptr failure;
      try {
        outcome = work_(ticket->key);
      } catch (...) {
        failure = std::current_exception();
      }
      Tickets below = Make(ticket->order, outcome.below);
      lock.lock();
      if (ticket->dropped_while_running) {
        ticket->state = Ticket::State::kDropped;
        --begun_;
        continue;  // `outcome` is freed with this turn of the loop
      }
      ticket->result = std::move(outcome.result);
      ticket->bytes = outcome.bytes;
      held_bytes_ += outcome.bytes;
      ticket->failure = failure;
      ticket->below = std::move(below);
      ticket->state = Ticket::State::kDone;
      done_.notify_all();
      Queue(ticket->below);
    }
  }

  const std::size_t ahead_;
  const std::size_t ahead_bytes_;
  const Work work_;
  std::mutex mutex_;
  std::condition_variable wanted_;  // work queued, or room to begin it
  std::condition_variable done_;    // a result is ready
  std::priority_queue<std::shared_ptr<Ticket>, Tickets, Later> queue_;
  std::size_t begun_ = 0;                  // results begun or ready and not taken or dropped
  std::size_t held_bytes_ = 0;             // what the ready ones hold
  std::size_t idle_ = 0;                   // workers waiting for work
  std::vector<std::vector<Result>> bins_;  // for each worker, what it made and is to free
  bool stopping_ = false;
  ThreadGroup workers_;  // last: started once the rest is ready, joined first
};

}  // namespace crear

// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// A thread that keeps the library's holds for one Python thread. The
// library's hold belongs to the thread that took it, and only that thread
// can let it go; a Python hold object may end on any thread (the garbage
// collector's, another thread's __exit__). So the holds of a Python thread
// are taken by its stand-in, the thread's operations run there while it
// holds anything, and a hold ends on the stand-in wherever its object ends.
#ifndef ZENTAK_PYTHON_STAND_IN_H
#define ZENTAK_PYTHON_STAND_IN_H

#include <sys/types.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace zentak_python {

class StandIn {
  public:
    // The stand-in of this thread while it holds (or is taking a hold),
    // else nullptr.
    static std::shared_ptr<StandIn> of_this_thread();
    // The stand-in of this thread, made when it has none, counted in until
    // leave(): one for each hold taken or being taken.
    static std::shared_ptr<StandIn> join_this_thread();
    // One use fewer; at none it ends, once the work given it is done (or is
    // kept, holding nothing, for the next thread's first hold).
    void leave();

    // Runs f on the stand-in and gives back its result or exception. Once
    // the stand-in has ended, or in a child of fork() (which has no such
    // thread, nor the parent's holds), f runs on the calling thread.
    template <class F>
    auto run(F &&f) -> decltype(f()) {
        using Result = decltype(f());
        if constexpr (std::is_void_v<Result>) {
            run_task([&] { f(); });
        } else {
            std::optional<Result> result;
            run_task([&] { result.emplace(f()); });
            return std::move(*result);
        }
    }

    // In a child of fork(): the stand-in's thread and holds were the parent's.
    bool orphaned() const { return getpid() != pid_; }

    // From work running on a stand-in: runs f on the thread that gave the
    // work (Python's signal handlers run only on the main thread) and waits;
    // elsewhere f runs where it is.
    static void on_caller(const std::function<void()> &f);

    struct Work;

    explicit StandIn(std::thread::id owner);
    ~StandIn();
    StandIn(const StandIn &) = delete;
    StandIn &operator=(const StandIn &) = delete;

  private:
    void run_task(const std::function<void()> &task);
    void serve();

    std::thread::id owner_;  // under the registry's mutex
    const pid_t pid_;
    int users_ = 0;  // under the registry's mutex
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Work *> queue_;
    bool ending_ = false;
    std::thread thread_;
};

}  // namespace zentak_python

#endif

// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The stand-ins: one thread for each Python thread that holds a module, made
// at its first hold and ended at its last hold's end.
#include "python/src/stand_in.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <map>

namespace zentak_python {

// One piece of work given to a stand-in, and what the giver does for it.
struct StandIn::Work {
    const std::function<void()> *task = nullptr;
    std::exception_ptr error;
    bool done = false;
    // Asked of the giver by on_caller().
    const std::function<void()> *back = nullptr;
    std::exception_ptr back_error;
    bool back_done = false;
};

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::thread::id, std::shared_ptr<StandIn>> by_thread;
    // One that has ended its holds, kept for the next: a thread costs more
    // to start than a hold (every long text's too) should.
    std::shared_ptr<StandIn> spare;
};

Registry *registry_now = nullptr;

void before_fork() { registry_now->mutex.lock(); }
void after_fork_in_parent() { registry_now->mutex.unlock(); }
// The child has none of the stand-ins' threads, nor the holds they took: it
// starts with none, and leaves the old ones (their locks may be held by
// threads it does not have) as they are.
void after_fork_in_child() { registry_now = new Registry; }

Registry &registry() {
    static std::once_flag once;
    std::call_once(once, [] {
        registry_now = new Registry;
        pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child);
    });
    return *registry_now;
}

// What the stand-in on this thread is doing, for on_caller().
thread_local StandIn *serving_stand_in = nullptr;
thread_local StandIn::Work *serving_work = nullptr;

}  // namespace

StandIn::StandIn(std::thread::id owner) : owner_(owner), pid_(getpid()) {
    // Signals go to the program's own threads, where Python's handlers and
    // the library's deferral of them expect them.
    sigset_t all, saved;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved);
    struct Restore {
        const sigset_t &saved;
        ~Restore() { pthread_sigmask(SIG_SETMASK, &saved, nullptr); }
    } restore{saved};
    thread_ = std::thread([this] { serve(); });
}

StandIn::~StandIn() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

std::shared_ptr<StandIn> StandIn::of_this_thread() {
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    const auto found = r.by_thread.find(std::this_thread::get_id());
    return found == r.by_thread.end() ? nullptr : found->second;
}

std::shared_ptr<StandIn> StandIn::join_this_thread() {
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    const std::thread::id me = std::this_thread::get_id();
    auto found = r.by_thread.find(me);
    if (found == r.by_thread.end()) {
        std::shared_ptr<StandIn> made = std::move(r.spare);
        if (made) {
            made->owner_ = me;
        } else {
            // In a child of fork() it is left alone: its thread is not there.
            made.reset(new StandIn(me), [](StandIn *s) {
                if (getpid() == s->pid_) delete s;
            });
        }
        found = r.by_thread.emplace(me, std::move(made)).first;
    }
    ++found->second->users_;
    return found->second;
}

void StandIn::leave() {
    std::shared_ptr<StandIn> last;
    {
        Registry &r = registry();
        const std::lock_guard lock(r.mutex);
        if (--users_ > 0) return;
        const auto found = r.by_thread.find(owner_);
        if (found != r.by_thread.end() && found->second.get() == this) {
            last = std::move(found->second);
            r.by_thread.erase(found);
            if (!r.spare && getpid() == pid_) {
                r.spare = std::move(last);
                return;
            }
        }
    }
    // Work given before now is still done; later work runs where it is given.
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
}

void StandIn::run_task(const std::function<void()> &task) {
    if (getpid() != pid_) return task();
    Work work;
    work.task = &task;
    std::unique_lock lock(mutex_);
    if (ending_) {
        lock.unlock();
        return task();
    }
    // The stand-in takes it off the queue before it says done, and this
    // waits for that.
    // cppcheck-suppress danglingLifetime
    queue_.push_back(&work);
    changed_.notify_all();
    while (!work.done) {
        if (work.back != nullptr) {
            const std::function<void()> *back = std::exchange(work.back, nullptr);
            lock.unlock();
            std::exception_ptr failed;
            try {
                (*back)();
            } catch (...) {
                failed = std::current_exception();
            }
            lock.lock();
            work.back_error = failed;
            work.back_done = true;
            changed_.notify_all();
            continue;
        }
        changed_.wait(lock);
    }
    if (work.error) std::rethrow_exception(work.error);
}

void StandIn::on_caller(const std::function<void()> &f) {
    StandIn *const self = serving_stand_in;
    Work *const work = serving_work;
    if (self == nullptr) return f();
    std::unique_lock lock(self->mutex_);
    work->back = &f;
    work->back_done = false;
    self->changed_.notify_all();
    self->changed_.wait(lock, [&] { return work->back_done; });
    if (work->back_error) std::rethrow_exception(std::exchange(work->back_error, nullptr));
}

void StandIn::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return !queue_.empty() || ending_; });
        if (queue_.empty()) return;
        Work *const work = queue_.front();
        queue_.pop_front();
        lock.unlock();
        serving_stand_in = this;
        serving_work = work;
        try {
            (*work->task)();
        } catch (...) {
            work->error = std::current_exception();
        }
        serving_stand_in = nullptr;
        serving_work = nullptr;
        lock.lock();
        work->done = true;
        changed_.notify_all();
    }
}

}  // namespace zentak_python

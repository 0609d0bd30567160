// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// The sharing lock: an open-file-description lock on the bus device at the
// module's address (byte offset = address), which every process using the
// library respects, and a recursive mutex per module for the threads of this
// process, which share one open file description and so one lock. Fixed
// tables, nothing allocated.
#include "zentak/sharing.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <utility>

#include "zentak/record.h"
#include "zentak/tables.h"
#include "zentak/zentak.h"

namespace zentak_sharing {

// What two connections must share to be the same module: the device node
// that carries the lock (or, for a handle that is no descriptor, the handle
// itself) and the address.
struct ModuleKey {
    bool lockable = false;
    dev_t device = 0;
    ino_t inode = 0;
    int handle = -1;
    uint8_t address = 0;

    bool operator==(const ModuleKey &) const = default;
};

struct Module {
    pthread_mutex_t mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
    // Under the table's mutex: what this slot is, how many connections use
    // it and how many threads are in enter()..leave() on it; free when both
    // are 0, so that a thread still waiting never finds it reused.
    ModuleKey key;
    int users = 0;
    int refs = 0;
    zentak_record::Record *record = nullptr;
    // A bus device, which other processes may write: its counts are the
    // record's, and unknown without one.
    bool shared = false;
    // Under this slot's mutex, by the thread that holds it: the counts of a
    // connection that no other process can reach (a test's bus).
    uint32_t own_writes[2] = {0, 0};
    // Under this slot's mutex, by the thread that holds it.
    unsigned depth = 0;
    int locked_fd = -1;
    // Which thread holds it; read by others only to learn it is not theirs.
    std::atomic<const void *> holder{nullptr};
};

namespace {

struct Connection {
    enum class State : uint8_t { empty, used, removed };
    State state = State::empty;
    int handle = -1;
    int module = 0;
};

using zentak_tables::kConnections;
using zentak_tables::kModules;
using zentak_tables::set_lock;
using zentak_tables::TableLock;
// Handles that did not come from zentak_join() get exclusion between
// threads only; a collision here only serialises more.
constexpr int kStrays = 16;

Module modules[kModules];
Connection connections[kConnections];
Module strays[kStrays];

const void *this_thread() {
    static thread_local const char marker = 0;
    return &marker;
}

}  // namespace

// A child of fork() has only the thread that forked: a mutex held by any
// other is held for ever there, and a hold of its own belonged to the
// parent's lock. So the child starts with every module free and unheld; its
// connections stay (a join in the child then waits for the parent's holds,
// as another process's would).
void after_fork_in_child() {
    auto fresh = [](Module &m) {
        m.mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
        m.refs = 0;
        m.depth = 0;
        m.locked_fd = -1;
        m.holder.store(nullptr, std::memory_order_relaxed);
    };
    for (Module &m : modules) fresh(m);
    for (Module &m : strays) fresh(m);
}

namespace {

unsigned bucket(int handle) { return static_cast<unsigned>(handle) % kConnections; }

// The table's slot for handle (under the tables' mutex), or nullptr.
Connection *find_connection(int handle) {
    for (unsigned i = 0, at = bucket(handle); i < kConnections; ++i, at = (at + 1) % kConnections) {
        Connection &c = connections[at];
        if (c.state == Connection::State::empty) return nullptr;
        if (c.state == Connection::State::used && c.handle == handle) return &c;
    }
    return nullptr;
}

Connection *free_connection(int handle) {
    for (unsigned i = 0, at = bucket(handle); i < kConnections; ++i, at = (at + 1) % kConnections)
        if (connections[at].state != Connection::State::used) return &connections[at];
    return nullptr;
}

bool in_use(const Module &m) { return m.users > 0 || m.refs > 0; }

int module_for(const ModuleKey &key) {
    int free_slot = -1;
    for (int i = 0; i < kModules; ++i) {
        if (in_use(modules[i]) && modules[i].key == key) return i;
        if (!in_use(modules[i]) && free_slot < 0) free_slot = i;
    }
    if (free_slot >= 0) modules[free_slot].key = key;
    return free_slot;
}

// Under the tables' mutex, when a slot has just become free.
void free_if_unused(Module &m) {
    if (in_use(m) || m.record == nullptr) return;
    zentak_record::close(m.record, m.key.address);
    m.record = nullptr;
}

void drop_connection(Connection &c) {
    --modules[c.module].users;
    c.state = Connection::State::removed;
    free_if_unused(modules[c.module]);
}

struct Target {
    Module *module;
    int lock_fd;  // -1: no lock between processes
    uint8_t address;
};

// Counts the caller in (refs) until its leave().
Target target(int handle) {
    const TableLock table;
    if (const Connection *c = find_connection(handle)) {
        Module &m = modules[c->module];
        ++m.refs;
        return {&m, m.key.lockable ? handle : -1, m.key.address};
    }
    return {&strays[static_cast<unsigned>(handle) % kStrays], -1, 0};
}

bool is_stray(const Module *m) { return m >= strays && m < strays + kStrays; }

// Still the connection it was when the caller began to wait for it.
bool still_joined(int handle, const Module *m) {
    if (is_stray(m)) return true;
    const TableLock table;
    const Connection *c = find_connection(handle);
    return c != nullptr && &modules[c->module] == m;
}

// The signals whose default action ends the program, and which a program
// that handles them expects to arrive soon: held back for a unit's length.
// Made each time (a few stores): a static would need the C++ run-time,
// which the static library's C users do not link.
sigset_t deferred_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGPIPE})
        sigaddset(&set, signal);
    return set;
}

thread_local unsigned units_in_thread = 0;

}  // namespace

int remember(int handle, uint8_t address) {
    zentak_tables::watch_forks();
    ModuleKey key;
    key.address = address;
    struct stat status {};
    if (fstat(handle, &status) == 0) {
        key.lockable = true;
        key.device = status.st_dev;
        key.inode = status.st_ino;
    } else {
        key.handle = handle;
    }
    const TableLock table;
    // A descriptor number comes back after a close() that bypassed us.
    if (Connection *old = find_connection(handle)) drop_connection(*old);
    Connection *c = free_connection(handle);
    const int module = c != nullptr ? module_for(key) : -1;
    if (module < 0) {
        errno = EMFILE;
        return -1;
    }
    c->state = Connection::State::used;
    c->handle = handle;
    c->module = module;
    Module &m = modules[module];
    ++m.users;
    if (m.users == 1) m.shared = key.lockable && S_ISCHR(status.st_mode);
    if (key.lockable && m.record == nullptr) m.record = zentak_record::open(status, address);
    return 0;
}

int forget_and_close(int handle) {
    Module *module = nullptr;
    bool is_descriptor = false;
    {
        const TableLock table;
        if (const Connection *c = find_connection(handle)) {
            module = &modules[c->module];
            is_descriptor = module->key.lockable;
            ++module->refs;
        }
    }
    if (module == nullptr) {
        errno = EBADF;
        return -1;
    }
    // Waits for an operation of another thread to finish on it first.
    pthread_mutex_lock(&module->mutex);
    int result = 0;
    int error = 0;
    if (module->depth > 0) {
        result = -1;
        error = EBUSY;
    } else {
        bool dropped = false;
        {
            const TableLock table;
            if (Connection *c = find_connection(handle);
                c != nullptr && &modules[c->module] == module) {
                drop_connection(*c);
                dropped = true;
            }
        }
        // Closing the descriptor also drops any lock its description had.
        if (!dropped)
            result = -1, error = EBADF;
        else if (is_descriptor && close(handle) != 0)
            result = -1, error = errno;
    }
    pthread_mutex_unlock(&module->mutex);
    {
        const TableLock table;
        --module->refs;
        free_if_unused(*module);
    }
    errno = error;
    return result;
}

namespace {

// A deadline on both clocks: the mutex's wait counts on the realtime one.
struct Deadline {
    bool forever = true;
    timespec realtime{}, monotonic{};
};

Deadline deadline_after(int milliseconds) {
    Deadline d;
    if (milliseconds < 0) return d;
    d.forever = false;
    for (auto [clock, at] :
         {std::pair{CLOCK_REALTIME, &d.realtime}, std::pair{CLOCK_MONOTONIC, &d.monotonic}}) {
        clock_gettime(clock, at);
        at->tv_sec += milliseconds / 1000;
        at->tv_nsec += (milliseconds % 1000) * 1000000L;
        if (at->tv_nsec >= 1000000000L) at->tv_sec += 1, at->tv_nsec -= 1000000000L;
    }
    return d;
}

bool passed(const Deadline &d) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec > d.monotonic.tv_sec ||
           (now.tv_sec == d.monotonic.tv_sec && now.tv_nsec >= d.monotonic.tv_nsec);
}

// The lock between processes by the deadline: the kernel has no timed wait
// for it, so it is tried every millisecond (only while another holds it).
int lock_by(int fd, uint8_t address, const Deadline &d) {
    if (d.forever) return set_lock(fd, address, F_WRLCK, F_OFD_SETLKW);
    for (;;) {
        if (set_lock(fd, address, F_WRLCK, F_OFD_SETLK) == 0) return 0;
        if (errno != EAGAIN && errno != EACCES) return -1;
        if (passed(d)) {
            errno = ETIMEDOUT;
            return -1;
        }
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
}

}  // namespace

int enter(int handle, Module **held) { return enter_within(handle, held, -1); }

int enter_within(int handle, Module **held, int milliseconds) {
    const Deadline d = deadline_after(milliseconds);
    const Target t = target(handle);
    Module &m = *t.module;
    auto give_up = [&](int error) {
        *held = nullptr;
        if (!is_stray(&m)) {
            const TableLock table;
            --m.refs;
            free_if_unused(m);
        }
        errno = error;
        return -1;
    };
    if (d.forever) {
        pthread_mutex_lock(&m.mutex);
    } else if (const int error = pthread_mutex_timedlock(&m.mutex, &d.realtime); error != 0) {
        return give_up(error);
    }
    if (m.depth == 0 && !still_joined(handle, &m)) {
        // Closed by another thread while this one waited.
        pthread_mutex_unlock(&m.mutex);
        *held = nullptr;
        const TableLock table;
        --m.refs;
        free_if_unused(m);
        errno = EBADF;
        return -1;
    }
    *held = &m;
    if (m.depth++ != 0) return 0;
    m.holder.store(this_thread(), std::memory_order_relaxed);
    if (t.lock_fd < 0) return 0;
    if (lock_by(t.lock_fd, t.address, d) < 0) {
        // A descriptor that takes no lock (a file opened for reading only)
        // runs the unit as it would alone, held against this process's
        // threads.
        if (errno != ETIMEDOUT) return 0;
        // Out of time: nothing is held, the lock between threads neither.
        --m.depth;
        m.holder.store(nullptr, std::memory_order_relaxed);
        pthread_mutex_unlock(&m.mutex);
        return give_up(ETIMEDOUT);
    }
    m.locked_fd = t.lock_fd;
    if (m.record != nullptr) zentak_record::recover(m.record, t.lock_fd);
    return 0;
}

void leave(Module *held) {
    if (held == nullptr) return;
    Module &m = *held;
    if (--m.depth == 0) {
        if (m.locked_fd >= 0) set_lock(m.locked_fd, m.key.address, F_UNLCK, F_OFD_SETLK);
        m.locked_fd = -1;
        m.holder.store(nullptr, std::memory_order_relaxed);
    }
    pthread_mutex_unlock(&m.mutex);
    if (is_stray(&m)) return;
    const TableLock table;
    --m.refs;
    free_if_unused(m);
}

int release(int handle) {
    Module *m = nullptr;
    {
        const TableLock table;
        if (const Connection *c = find_connection(handle)) m = &modules[c->module];
    }
    if (m == nullptr) {
        errno = EBADF;
        return -1;
    }
    if (m->holder.load(std::memory_order_relaxed) != this_thread()) {
        errno = EPERM;
        return -1;
    }
    leave(m);
    return 0;
}

int known(int handle) {
    const TableLock table;
    return find_connection(handle) != nullptr ? 1 : 0;
}

zentak_record::Record *record_of(const Module *held) {
    return held != nullptr && held->locked_fd >= 0 ? held->record : nullptr;
}

void wrote(Module *held, zentak_record::Writes what) {
    if (held == nullptr || is_stray(held)) return;
    if (held->shared)
        zentak_record::wrote(record_of(held), what);
    else
        ++held->own_writes[what];
}

int write_counts(int handle, uint32_t &display, uint32_t &settings) {
    Module *held = nullptr;
    if (enter(handle, &held) != 0 && held == nullptr) return -1;
    int result = 0;
    if (is_stray(held)) {
        result = -1, errno = EBADF;
    } else if (!held->shared) {
        display = held->own_writes[zentak_record::display_writes];
        settings = held->own_writes[zentak_record::settings_writes];
    } else if (!zentak_record::counts(record_of(held), display, settings)) {
        result = -1, errno = ENOENT;
    }
    const int error = errno;
    leave(held);
    errno = error;
    return result;
}

Unit::Unit(int handle) {
    enter(handle, &module_);
    if (units_in_thread++ == 0) {
        const sigset_t deferred = deferred_signals();
        masked_ = pthread_sigmask(SIG_BLOCK, &deferred, &saved_) == 0;
    }
}

Unit::~Unit() {
    // The lock goes first: a signal handler that ends the program then
    // leaves the module free and whole.
    leave(module_);
    --units_in_thread;
    if (masked_) pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace zentak_sharing

// --- The interface of zentak.h -------------------------------------------------

int zentak_write_counts(int handle, uint32_t *display, uint32_t *settings) {
    uint32_t d = 0, s = 0;
    if (handle < 0 || zentak_sharing::known(handle) == 0) {
        errno = EBADF;
        return -1;
    }
    if (zentak_sharing::write_counts(handle, d, s) != 0) return -1;
    if (display != nullptr) *display = d;
    if (settings != nullptr) *settings = s;
    return 0;
}

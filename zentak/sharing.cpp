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

namespace zentak_sharing {
namespace {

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
    // Under the table's mutex: what this slot is and how many connections
    // use it (0: free).
    ModuleKey key;
    int users = 0;
    // Under this slot's mutex, by the thread that holds it.
    unsigned depth = 0;
    int locked_fd = -1;
    // Which thread holds it; read by others only to learn it is not theirs.
    std::atomic<const void *> holder{nullptr};
};

struct Connection {
    enum class State : uint8_t { empty, used, removed };
    State state = State::empty;
    int handle = -1;
    int module = 0;
};

// A process drives a handful of modules; the tables leave room for many.
constexpr int kModules = 64;
constexpr int kConnections = 256;
// Handles that did not come from zentak_join() get exclusion between
// threads only; a collision here only serialises more.
constexpr int kStrays = 16;

pthread_mutex_t table_mutex = PTHREAD_MUTEX_INITIALIZER;
Module modules[kModules];
Connection connections[kConnections];
Module strays[kStrays];

const void *this_thread() {
    static thread_local const char marker = 0;
    return &marker;
}

class TableLock {
  public:
    TableLock() { pthread_mutex_lock(&table_mutex); }
    ~TableLock() { pthread_mutex_unlock(&table_mutex); }
    TableLock(const TableLock &) = delete;
    TableLock &operator=(const TableLock &) = delete;
};

unsigned bucket(int handle) { return static_cast<unsigned>(handle) % kConnections; }

// The table's slot for handle (under table_mutex), or nullptr.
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

int module_for(const ModuleKey &key) {
    int free_slot = -1;
    for (int i = 0; i < kModules; ++i) {
        if (modules[i].users > 0 && modules[i].key == key) return i;
        if (modules[i].users == 0 && free_slot < 0) free_slot = i;
    }
    if (free_slot >= 0) modules[free_slot].key = key;
    return free_slot;
}

void drop_connection(Connection &c) {
    --modules[c.module].users;
    c.state = Connection::State::removed;
}

struct Target {
    Module *module;
    int lock_fd;  // -1: no lock between processes
    uint8_t address;
};

Target target(int handle) {
    const TableLock table;
    if (const Connection *c = find_connection(handle)) {
        Module &m = modules[c->module];
        return {&m, m.key.lockable ? handle : -1, m.key.address};
    }
    return {&strays[static_cast<unsigned>(handle) % kStrays], -1, 0};
}

int set_lock(int fd, uint8_t address, short type, int command) {
    flock range{};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = address;
    range.l_len = 1;
    int result;
    while ((result = fcntl(fd, command, &range)) < 0 && errno == EINTR) {
    }
    return result;
}

}  // namespace

int remember(int handle, uint8_t address) {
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
    ++modules[module].users;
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
        }
    }
    if (module == nullptr) {
        errno = EBADF;
        return -1;
    }
    // Waits for an operation of another thread to finish on it first.
    pthread_mutex_lock(&module->mutex);
    if (module->depth > 0) {
        pthread_mutex_unlock(&module->mutex);
        errno = EBUSY;
        return -1;
    }
    {
        const TableLock table;
        if (Connection *c = find_connection(handle)) drop_connection(*c);
    }
    // Closing the descriptor also drops any lock its description had.
    const int result = is_descriptor ? close(handle) : 0;
    const int error = errno;
    pthread_mutex_unlock(&module->mutex);
    errno = error;
    return result;
}

int enter(int handle) {
    const Target t = target(handle);
    Module &m = *t.module;
    pthread_mutex_lock(&m.mutex);
    if (m.depth++ != 0) return 0;
    m.holder.store(this_thread(), std::memory_order_relaxed);
    if (t.lock_fd < 0) return 0;
    if (set_lock(t.lock_fd, t.address, F_WRLCK, F_OFD_SETLKW) < 0) return -1;
    m.locked_fd = t.lock_fd;
    return 0;
}

int leave(int handle) {
    const Target t = target(handle);
    Module &m = *t.module;
    if (m.holder.load(std::memory_order_relaxed) != this_thread()) {
        errno = EPERM;
        return -1;
    }
    if (--m.depth == 0) {
        if (m.locked_fd >= 0) set_lock(m.locked_fd, t.address, F_UNLCK, F_OFD_SETLK);
        m.locked_fd = -1;
        m.holder.store(nullptr, std::memory_order_relaxed);
    }
    pthread_mutex_unlock(&m.mutex);
    return 0;
}

}  // namespace zentak_sharing

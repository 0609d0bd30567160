// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// The key claim: an open-file-description lock on the bus device at byte
// 0x100 + address, so the kernel drops it when the holder ends however it
// ends, and no file is ever left behind. Such a lock does not tell its owner,
// so the holder also keeps a process-owned record lock at 0x200 + address,
// which any process can ask the pid of (F_GETLK). The claim is kept on a
// description of the device of its own, opened anew: it lasts while the
// process has a connection to the module, not only that one, and a child of
// fork(), which closes it, does not keep it after its holder ends. Fixed
// tables, nothing allocated.
#include "zentak/key_claim.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "zentak/status.h"
#include "zentak/tables.h"
#include "zentak/zentak.h"

namespace zentak_keys {
namespace {

constexpr off_t claim_base = 0x100;
constexpr off_t holder_base = 0x200;
// Room for a bus device path; a longer one is cut, which only shortens messages.
constexpr size_t kPath = 96;
using zentak_tables::kConnections;
using zentak_tables::kModules;
using zentak_tables::set_lock;
using zentak_tables::TableLock;

struct Module {
    dev_t device = 0;
    ino_t inode = 0;
    int users = 0;      // 0: free
    int claim_fd = -1;  // the descriptor whose description holds the claim
    uint8_t address = 0;
    bool lockable = false;
    bool owned_fd = false;
};

struct Connection {
    bool used = false;
    int handle = -1;
    int module = -1;
    char bus[kPath] = "";
};

Module modules[kModules];
Connection connections[kConnections];

Connection *find(int handle) {
    for (Connection &c : connections)
        if (c.used && c.handle == handle) return &c;
    return nullptr;
}

// The lock another holder has on the byte at, or F_UNLCK; pid for record locks.
short lock_at(int fd, off_t at, int command, pid_t &pid) {
    flock range{};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = at;
    range.l_len = 1;
    if (fcntl(fd, command, &range) < 0) return F_UNLCK;
    pid = range.l_pid;
    return range.l_type;
}

void mark_holder(const Module &m) {
    set_lock(m.claim_fd, holder_base + m.address, F_WRLCK, F_SETLK);
}

// The pid whose record lock says it holds the claim, or 0.
pid_t marked_holder(int fd, uint8_t address) {
    pid_t pid = 0;
    return lock_at(fd, holder_base + address, F_GETLK, pid) != F_UNLCK && pid > 0 ? pid : 0;
}

// Under the table's mutex: closing any descriptor of a device drops the
// process's record locks on it, the holders' names with them.
void mark_holders() {
    for (const Module &m : modules)
        if (m.claim_fd >= 0) mark_holder(m);
}

// Above the standard descriptors, close-on-exec; -1 when fd is -1.
int kept_above_standard(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int above = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return above;
}

// A description of handle's device of its own, from the bus path the
// connection was made with or else the handle's own name; -1 where neither
// opens to the same device.
int open_anew(int handle, const char *bus) {
    struct stat want {};
    if (fstat(handle, &want) != 0) return -1;
    char own[32];
    std::snprintf(own, sizeof own, "/proc/self/fd/%d", handle);
    for (const char *path : {bus, static_cast<const char *>(own)}) {
        if (path == nullptr || *path == '\0') continue;
        const int fd = kept_above_standard(open(path, O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (fd < 0) continue;
        struct stat got {};
        if (fstat(fd, &got) == 0 && got.st_dev == want.st_dev && got.st_ino == want.st_ino)
            return fd;
        close(fd);
        mark_holders();
    }
    return -1;
}

// Under the table's mutex. 0; -1 with EBUSY when another process holds the
// claim; 1 when the device takes no locks, so that there is nothing to hold.
int take(Module &m, int handle, const char *bus) {
    // A child of the holder shares its descriptions, and with them the lock
    // itself; the holder's pid tells it that the claim is not its own.
    if (marked_holder(handle, m.address) != 0) {
        errno = EBUSY;
        return -1;
    }
    // On a description of its own, which no child keeps (a duplicate of
    // handle where none opens: that the child shares).
    int fd = open_anew(handle, bus);
    const bool anew = fd >= 0;
    if (!anew) fd = fcntl(handle, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int locked = fd >= 0 ? fd : handle;
    if (set_lock(locked, claim_base + m.address, F_WRLCK, F_OFD_SETLK) != 0) {
        const int error = errno;
        if (fd >= 0) {
            close(fd);
            mark_holders();
        }
        if (error == EAGAIN || error == EACCES) {
            errno = EBUSY;
            return -1;
        }
        return 1;
    }
    m.claim_fd = locked;
    m.owned_fd = fd >= 0;
    mark_holder(m);
    return 0;
}

// Under the table's mutex; the caller calls after_close() once it is out.
bool drop(Module &m) {
    if (m.claim_fd < 0) return false;
    set_lock(m.claim_fd, claim_base + m.address, F_UNLCK, F_OFD_SETLK);
    set_lock(m.claim_fd, holder_base + m.address, F_UNLCK, F_SETLK);
    const bool closed = m.owned_fd;
    if (m.owned_fd) close(m.claim_fd);
    m.claim_fd = -1;
    m.owned_fd = false;
    return closed;
}

void read_name(pid_t pid, char *name, size_t size) {
    if (size == 0) return;
    name[0] = '\0';
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/comm", static_cast<int>(pid));
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ssize_t got;
    while ((got = read(fd, name, size - 1)) < 0 && errno == EINTR) {
    }
    close(fd);
    if (got < 0) got = 0;
    name[got] = '\0';
    if (char *end = std::strchr(name, '\n')) *end = '\0';
}

const char *basename_of(const char *path) {
    const char *slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// Under the table's mutex. A descriptor that was closed without
// zentak_close() and came back with a new connection takes its old one's
// place, and the claim that connection kept goes with it, as on a close.
void track(int handle, uint8_t address, const char *bus_path, const struct stat &status,
           bool lockable, bool &closed) {
    if (Connection *old = find(handle)) {
        old->used = false;
        Module &was = modules[old->module];
        if (--was.users == 0) closed = drop(was);
    }
    int slot = -1;
    for (int i = 0; i < kModules; ++i) {
        const Module &m = modules[i];
        if (m.users > 0 && m.lockable == lockable && m.address == address &&
            (!lockable || (m.device == status.st_dev && m.inode == status.st_ino))) {
            slot = i;
            break;
        }
        if (m.users == 0 && m.claim_fd < 0 && slot < 0) slot = i;
    }
    Connection *c = nullptr;
    for (Connection &free_one : connections)
        if (!free_one.used) {
            c = &free_one;
            break;
        }
    if (slot < 0 || c == nullptr) return;  // untracked: its keys work as they would alone
    Module &m = modules[slot];
    if (m.users == 0) {
        m.lockable = lockable;
        m.device = status.st_dev;
        m.inode = status.st_ino;
        m.address = address;
    }
    ++m.users;
    c->used = true;
    c->handle = handle;
    c->module = slot;
    std::snprintf(c->bus, sizeof c->bus, "%s", bus_path != nullptr ? bus_path : "");
}

}  // namespace

// After fork() the child holds no claim of its own (nor the holder's name):
// it must ask like any other process.
void after_fork_in_child() {
    for (Module &m : modules) {
        if (m.claim_fd >= 0 && m.owned_fd) close(m.claim_fd);
        m.claim_fd = -1;
        m.owned_fd = false;
    }
}

void remember(int handle, uint8_t address, const char *bus_path) {
    zentak_tables::watch_forks();
    // Bus devices are character devices (i2c-dev, the emulator's too); a test
    // provider's handle may be any descriptor, which shares no module.
    struct stat status {};
    const bool lockable = fstat(handle, &status) == 0 && S_ISCHR(status.st_mode);
    bool closed = false;
    {
        const TableLock table;
        track(handle, address, bus_path, status, lockable, closed);
    }
    if (closed) after_close();
}

void forget(int handle) {
    bool closed = false;
    {
        const TableLock table;
        Connection *c = find(handle);
        if (c == nullptr) return;
        c->used = false;
        Module &m = modules[c->module];
        if (--m.users == 0) closed = drop(m);
    }
    if (closed) after_close();
}

void after_close() {
    const TableLock table;
    mark_holders();
}

bool may_take(int handle) {
    int result;
    {
        const TableLock table;
        const Connection *c = find(handle);
        if (c == nullptr) return true;
        Module &m = modules[c->module];
        if (!m.lockable || m.claim_fd >= 0) return true;
        result = take(m, handle, c->bus);
    }
    if (result >= 0) return true;
    zentak_status::note(EBUSY);
    return false;
}

int claim(int handle) {
    if (may_take(handle)) return 0;
    errno = EBUSY;
    return -1;
}

int unclaim(int handle) {
    bool closed = false;
    {
        const TableLock table;
        const Connection *c = find(handle);
        if (c == nullptr) {
            errno = EBADF;
            return -1;
        }
        closed = drop(modules[c->module]);
    }
    if (closed) after_close();
    return 0;
}

int holder(int handle, int32_t *pid, char *name, size_t size) {
    if (pid != nullptr) *pid = 0;
    if (name != nullptr && size > 0) name[0] = '\0';
    uint8_t address;
    {
        const TableLock table;
        const Connection *c = find(handle);
        if (c == nullptr) {
            errno = EBADF;
            return -1;
        }
        const Module &m = modules[c->module];
        if (!m.lockable || m.claim_fd >= 0) return 0;
        address = m.address;
    }
    pid_t owner = marked_holder(handle, address);
    if (owner == 0) {
        pid_t none = 0;
        if (lock_at(handle, claim_base + address, F_OFD_GETLK, none) == F_UNLCK) return 0;
        // The holder puts its name back right after closing a descriptor; a
        // few short looks ride over that moment.
        for (int look = 0; look < 3 && (owner = marked_holder(handle, address)) == 0; ++look) {
            const timespec moment{0, 1000000};
            nanosleep(&moment, nullptr);
        }
    }
    if (owner <= 0) return 1;
    if (pid != nullptr) *pid = owner;
    if (name != nullptr) read_name(owner, name, size);
    return 1;
}

namespace {

// The bus path and address a connection was made with; false with EBADF
// when handle is no connection.
bool bus_and_address(int handle, char (&bus)[kPath], uint8_t &address) {
    const TableLock table;
    const Connection *c = find(handle);
    if (c == nullptr) {
        errno = EBADF;
        return false;
    }
    std::memcpy(bus, c->bus, sizeof bus);
    address = modules[c->module].address;
    return true;
}

}  // namespace

int device(int handle, char *path, size_t size) {
    char bus[kPath];
    uint8_t address;
    if (!bus_and_address(handle, bus, address)) return -1;
    const int length = path != nullptr ? std::snprintf(path, size, "/dev/input/by-zentak/%s-%02x",
                                                       basename_of(bus), address)
                                       : -1;
    if (length < 0 || static_cast<size_t>(length) >= size) {
        errno = path == nullptr ? EINVAL : ERANGE;
        return -1;
    }
    return 0;
}

int note(int handle, char *text, size_t size) {
    if (text == nullptr || size == 0) {
        errno = EINVAL;
        return -1;
    }
    text[0] = '\0';
    int32_t pid = 0;
    char name[64];
    const int held = holder(handle, &pid, name, sizeof name);
    if (held <= 0) return held;
    char bus[kPath];
    uint8_t address;
    if (!bus_and_address(handle, bus, address)) return -1;
    char who[96];
    if (pid > 0)
        std::snprintf(who, sizeof who, "%s (pid %d)", name[0] != '\0' ? name : "a program",
                      static_cast<int>(pid));
    else
        std::snprintf(who, sizeof who, "another program");
    char input[kPath + 32];
    struct stat status {};
    const bool has_device = device(handle, input, sizeof input) == 0 && stat(input, &status) == 0;
    if (has_device)
        std::snprintf(text, size,
                      "the keys of 0x%02x on %s are read by %s; read them from %s, or stop it",
                      address, bus, who, input);
    else
        std::snprintf(text, size,
                      "the keys of 0x%02x on %s are read by %s; stop it to read them here", address,
                      bus, who);
    return 1;
}

}  // namespace zentak_keys

// --- The interface of zentak.h -------------------------------------------------

int zentak_claim_keys(int handle) {
    if (zentak_keys::claim(handle) == 0) return 0;
    errno = EBUSY;
    return -1;
}

int zentak_release_keys(int handle) {
    if (zentak_keys::unclaim(handle) == 0) return 0;
    zentak_status::note(errno);
    return -1;
}

int zentak_keys_holder(int handle, int32_t *pid, char *name, size_t size) {
    return zentak_keys::holder(handle, pid, name, size);
}

int zentak_key_device(int handle, char *path, size_t size) {
    return zentak_keys::device(handle, path, size);
}

int zentak_keys_note(int handle, char *text, size_t size) {
    return zentak_keys::note(handle, text, size);
}

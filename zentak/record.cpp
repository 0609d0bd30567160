// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// The interruption record: its file, what a unit writes into it, what the
// next holder makes of a unit that was cut, and the counts of writes.
#include "zentak/record.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>

#include "bus/wiringpi.h"
#include "zentak/faults.h"
#include "zentak/protocol.h"
#include "zentak/tables.h"

namespace zentak_record {

namespace {

constexpr uint32_t kMagic = 0x7a6b7202;  // "zkr", layout 2
constexpr int kMaxBytes = 6;             // a 16-bit setting: two writes of three

enum Kind : uint8_t { none = 0, writes = 1, reads = 2 };

// The bus writes of a waiting module never go further than what it needs;
// a stopped pause is never waited for longer than the longest text's.
constexpr long long kLongestPauseNs = 5'000'000'000LL;

// One module's record as the file holds it. The file is read and written
// with pread and pwrite, never mapped: any member of the bus device's group
// may truncate it, and a mapping of a truncated file kills its reader.
struct Stored {
    uint32_t magic;
    uint8_t kind;
    uint8_t count;
    uint8_t begun;  // one-byte writes started
    uint8_t done;   // ... and returned
    uint8_t bytes[kMaxBytes];
    uint8_t unused[2];
    // CLOCK_MONOTONIC ns; 0: no pause; below 0: a pause of that many ns
    // whose transaction may have gone out, to be waited whole.
    int64_t busy_until;
    uint32_t writes[2];  // display writes, settings writes
};
static_assert(sizeof(Stored) == 32, "the layout of the file");

// One file per bus device, a record for each 7-bit address: a scan of the
// bus that takes the lock at every address makes one file, not 128. Each
// record is written under its own address's lock.
constexpr unsigned kAddresses = 128;
constexpr size_t kFileSize = kAddresses * sizeof(Stored);

}  // namespace

// This process's view of one module's record: where it is, and which
// counts this hold has bumped already. Used by the thread that holds the
// module only.
struct Record {
    off_t at = 0;
    int fd = -1;
    uint8_t bumped = 0;
};

namespace {

// One for each module slot of the sharing lock, which opens and closes them
// under its table's mutex.
Record records[zentak_tables::kModules];

thread_local Record *active = nullptr;
// The exchange in progress in this thread, recorded or not, and whether one
// of its writes failed.
thread_local bool exchanging = false;
thread_local bool broken = false;
thread_local uint8_t active_begun = 0, active_done = 0;

constexpr const char *kDirectory = "/run/lock";

long long now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
}

// A field (or fields) of the stored record; a failed write only leaves less
// for the next holder to finish.
void store(const Record *r, size_t offset, const void *value, size_t size) {
    while (pwrite(r->fd, value, size, r->at + static_cast<off_t>(offset)) < 0 && errno == EINTR) {
    }
}

template <class T>
void store_field(const Record *r, size_t offset, T value) {
    store(r, offset, &value, sizeof value);
}

// The stored record whole and ours; false for a file cut short (or never
// written), or one that says nothing of this layout.
bool load(const Record *r, Stored &s) {
    ssize_t got;
    while ((got = pread(r->fd, &s, sizeof s, r->at)) < 0 && errno == EINTR) {
    }
    return got == static_cast<ssize_t>(sizeof s) && s.magic == kMagic;
}

// A record started afresh has counts that no earlier picture can match.
uint32_t fresh_count() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<uint32_t>(t.tv_nsec) ^ static_cast<uint32_t>(t.tv_sec) ^
           (static_cast<uint32_t>(getpid()) << 16);
}

// A record file that another user could have planted would have this
// program write the module's settings: it counts only when its owner could
// reach the module anyway (this user, root, or the bus device's group where
// that group may write the device), and when no one else may change it.
bool trusted(const struct stat &file, const struct stat &device) {
    if (!S_ISREG(file.st_mode) || file.st_nlink != 1) return false;
    if ((device.st_mode & S_IWOTH) != 0) return true;
    if ((file.st_mode & S_IWOTH) != 0) return false;
    if (file.st_uid == geteuid() || file.st_uid == 0) return true;
    return file.st_gid == device.st_gid && (device.st_mode & S_IWGRP) != 0 &&
           (file.st_mode & S_IWGRP) == 0;
}

// Setting names for the message, by settings address (either half of 16
// bits). protocol.h's table, not compound.hpp's: that one is an inline
// variable holding functions, whose copy in the static library's one object
// (its names made local) would clash with the program's own at its link.
const char *setting_name(uint8_t address) {
    for (const zentak_protocol::setting_addr::Named &n : zentak_protocol::setting_addr::names)
        if (address >= n.address && address < n.address + n.bytes) return n.name;
    return nullptr;
}

void tell(uint8_t address, bool certain) {
    char text[200];
    const char *name = setting_name(address);
    int length;
    if (name != nullptr && !certain)
        length = std::snprintf(text, sizeof text,
                               "zentak: the previous program was stopped while writing setting %u "
                               "(%s); check it: zentak get %s\n",
                               address, name, name);
    else if (name != nullptr)
        length = std::snprintf(text, sizeof text,
                               "zentak: the previous program was stopped while writing setting %u "
                               "(%s); its write is now complete\n",
                               address, name);
    else
        length = std::snprintf(text, sizeof text,
                               "zentak: the previous program was stopped while writing settings "
                               "address %u; %s\n",
                               address, certain ? "its write is now complete" : "check it");
    if (length > 0) {
        const ssize_t ignored =
            write(STDERR_FILENO, text, std::min<size_t>(length, sizeof text - 1));
        (void)ignored;
    }
}

}  // namespace

Record *open(const struct stat &device, uint8_t address) {
    // Only a bus device: a test's regular file would leave records behind.
    if (!S_ISCHR(device.st_mode)) return nullptr;
    Record *slot = nullptr;
    for (Record &r : records)
        if (r.fd < 0) {
            slot = &r;
            break;
        }
    if (slot == nullptr) return nullptr;
    char path[96];
    std::snprintf(path, sizeof path, "%s/zentak.%llx.%llu", kDirectory,
                  static_cast<unsigned long long>(device.st_dev),
                  static_cast<unsigned long long>(device.st_ino));
    int fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0660);
    if (fd >= 0) {
        // Whoever may use the device may finish its units; no one else.
        if (fchown(fd, static_cast<uid_t>(-1), device.st_gid) != 0) {
        }
        fchmod(fd, (device.st_mode & S_IWOTH) != 0 ? 0666 : 0660);
    } else if (errno == EEXIST) {
        fd = ::open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) return nullptr;
    if (fd <= STDERR_FILENO) {
        // A program started with 0-2 closed would write its output into the
        // record: the descriptor is kept above them.
        const int above = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        ::close(fd);
        if (above < 0) return nullptr;
        fd = above;
    }
    struct stat file {};
    if (fstat(fd, &file) != 0 || !trusted(file, device)) {
        ::close(fd);
        return nullptr;
    }
    slot->fd = fd;
    slot->at = static_cast<off_t>((address & (kAddresses - 1)) * sizeof(Stored));
    slot->bumped = 0;
    return slot;
}

void close(Record *record, uint8_t) {
    if (record == nullptr) return;
    ::close(record->fd);
    record->fd = -1;
}

void recover(Record *r, int handle) {
    r->bumped = 0;
    Stored s{};
    if (!load(r, s)) {
        // New, cut short, or not ours to read: start it afresh.
        Stored fresh{};
        fresh.magic = kMagic;
        fresh.writes[0] = fresh_count();
        fresh.writes[1] = fresh.writes[0] ^ 0x5a5a5a5au;
        store(r, 0, &fresh, sizeof fresh);
        return;
    }
    if (const long long until = s.busy_until; until != 0) {
        // A pause not known to have started is waited whole from now: the
        // lock was free only once its transaction had ended.
        const long long wait = until < 0 ? (until < -kLongestPauseNs ? kLongestPauseNs : -until)
                                         : std::min(until - now_ns(), kLongestPauseNs);
        if (wait > 0) {
            const timespec t{static_cast<time_t>(wait / 1'000'000'000LL),
                             static_cast<long>(wait % 1'000'000'000LL)};
            while (nanosleep(&t, nullptr) != 0 && errno == EINTR) {
            }
        }
        store_field<int64_t>(r, offsetof(Stored, busy_until), 0);
    }
    const uint8_t kind = s.kind;
    if (kind == none) return;
    const int count = std::min<int>(s.count, kMaxBytes);
    int begun = s.begun;
    const int done = s.done;
    if (begun == 0 || begun > count || (kind != writes && kind != reads)) {
        // Nothing reached the module; or nothing to make of it.
        store_field<uint8_t>(r, offsetof(Stored, kind), none);
        return;
    }
    // A write begun and not seen to return may or may not have reached the
    // module, which then waits for one byte more or one fewer. A two-byte
    // write is a whole command of its own and ends any settings exchange;
    // the display's empty instruction does nothing else. The exchange is
    // then made again from the start of that write (a settings write does
    // the same when made twice), and the setting still named, to be checked.
    const bool certain = begun == done;
    // The setting's own address: the first written (the high half of 16 bits).
    const uint8_t address = s.bytes[1];
    if (!certain) {
        // Not ended (the module does not answer yet): kept for the next
        // holder, and this one ends it before any write of its own.
        if (wiringPiI2CWriteReg8(handle, zentak_protocol::display_cmd::instruction,
                                 zentak_protocol::hd44780::none) < 0) {
            zentak_fault_table::exchange_left_open(handle, true);
            return;
        }
        begun = kind == writes ? (begun - 1) / 3 * 3 : count;
    }
    // What recovery writes to the settings counts as the unit's own writes would.
    if (kind == writes)
        store_field<uint32_t>(r, offsetof(Stored, writes) + settings_writes * sizeof(uint32_t),
                              s.writes[settings_writes] + 1);
    for (; begun < count; ++begun) {
        store_field<uint8_t>(r, offsetof(Stored, begun), static_cast<uint8_t>(begun + 1));
        wiringPiI2CWrite(handle, s.bytes[begun]);
        store_field<uint8_t>(r, offsetof(Stored, done), static_cast<uint8_t>(begun + 1));
    }
    store_field<uint8_t>(r, offsetof(Stored, kind), none);
    if (kind == writes) tell(address, certain);
}

Exchange::Exchange(Record *record, bool writes_memory, std::initializer_list<uint8_t> bytes) {
    if (exchanging) return;  // part of the outer exchange
    owner_ = true;
    exchanging = true;
    broken = false;
    active_begun = active_done = 0;
    if (record == nullptr || bytes.size() > kMaxBytes) return;
    active = record;
    // kind to bytes in one write: a program stopped at any moment leaves the
    // exchange either whole or not begun.
    Stored s{};
    int i = 0;
    for (const uint8_t b : bytes) s.bytes[i++] = b;
    s.count = static_cast<uint8_t>(bytes.size());
    s.kind = writes_memory ? writes : reads;
    const auto *from = reinterpret_cast<const unsigned char *>(&s);
    store(record, offsetof(Stored, kind), from + offsetof(Stored, kind),
          offsetof(Stored, unused) - offsetof(Stored, kind));
}

Exchange::~Exchange() {
    if (!owner_) return;
    if (active != nullptr) {
        // Broken off after a failed write, the module may wait for the rest:
        // left as an unsure read, the next holder only ends it (its begun
        // write was never seen to return), sending nothing of it again.
        store_field<uint8_t>(active, offsetof(Stored, kind), broken ? reads : none);
    }
    active = nullptr;
    exchanging = false;
}

void step_begins() {
    if (active != nullptr) store_field<uint8_t>(active, offsetof(Stored, begun), ++active_begun);
}

void step_done() {
    if (active != nullptr) store_field<uint8_t>(active, offsetof(Stored, done), ++active_done);
}

void step_failed() { broken = exchanging; }

bool broken_off() { return exchanging && broken; }

Pause::Pause(Record *record, long long nanoseconds) : record_(record), nanoseconds_(nanoseconds) {
    if (record_ != nullptr)
        store_field<int64_t>(record_, offsetof(Stored, busy_until), -std::max(nanoseconds, 1LL));
}

void Pause::started() const {
    if (record_ != nullptr)
        store_field<int64_t>(record_, offsetof(Stored, busy_until), now_ns() + nanoseconds_);
}

Pause::~Pause() {
    if (record_ != nullptr) store_field<int64_t>(record_, offsetof(Stored, busy_until), 0);
}

void wrote(Record *r, Writes what) {
    const auto bit = static_cast<uint8_t>(1u << what);
    if (r == nullptr || (r->bumped & bit) != 0) return;
    // Once a hold, before the write itself: a program stopped between the
    // two leaves a count that says more was written than was, never less.
    Stored s{};
    if (!load(r, s)) return;
    r->bumped |= bit;
    store_field<uint32_t>(r, offsetof(Stored, writes) + what * sizeof(uint32_t),
                          s.writes[what] + 1);
}

bool counts(Record *r, uint32_t &display, uint32_t &settings) {
    Stored s{};
    if (r == nullptr || !load(r, s)) return false;
    display = s.writes[display_writes];
    settings = s.writes[settings_writes];
    return true;
}

}  // namespace zentak_record

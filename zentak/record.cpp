// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// The interruption record: its file, what a unit writes into it, and what
// the next holder makes of a unit that was cut.
#include "zentak/record.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>

#include "bus/wiringpi.h"

namespace zentak_record {

namespace {

constexpr uint32_t kMagic = 0x7a6b7201;  // "zkr", layout 1
constexpr int kMaxBytes = 6;             // a 16-bit setting: two writes of three

enum Kind : uint8_t { none = 0, writes = 1, reads = 2 };

// The bus writes of a waiting module never go further than what it needs;
// a stopped pause is never waited for longer than the longest text's.
constexpr long long kLongestPauseNs = 5'000'000'000LL;

// The two-byte write that ends a settings exchange left half done: the
// display's instruction command with no instruction bit set.
constexpr uint8_t kDisplayInstruction = 31;
constexpr uint8_t kNoInstruction = 0x00;

}  // namespace

// Lives in a shared mapping: every process of the module sees each store.
// The fields that say what is going on are written last.
struct Record {
    std::atomic<uint32_t> magic;
    std::atomic<uint8_t> kind;
    std::atomic<uint8_t> count;
    std::atomic<uint8_t> begun;  // one-byte writes started
    std::atomic<uint8_t> done;   // ... and returned
    std::atomic<uint8_t> bytes[kMaxBytes];
    std::atomic<long long> busy_until;  // CLOCK_MONOTONIC ns; 0: no pause
};

namespace {

thread_local Record *active = nullptr;

// One file per bus device, a record for each 7-bit address: a scan of the
// bus that takes the lock at every address makes one file, not 128. Each
// record is written under its own address's lock.
constexpr unsigned kAddresses = 128;
constexpr size_t kFileSize = kAddresses * sizeof(Record);
static_assert(kFileSize <= 4096, "the records fit the smallest page");

constexpr const char *kDirectory = "/run/lock";

long long now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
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

// Setting names for the message, by settings address.
const char *setting_name(uint8_t address) {
    static const char *const names[] = {"trigger",  "trigger", "hyst",   "keyPtr",   "keySize",
                                        "debounce", "repeat",  "repeat", "timebase", "defaultBL"};
    return address >= 18 && address <= 27 ? names[address - 18] : nullptr;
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
    struct stat file {};
    void *map = MAP_FAILED;
    if (fstat(fd, &file) == 0 && trusted(file, device) &&
        (file.st_size >= static_cast<off_t>(kFileSize) || ftruncate(fd, kFileSize) == 0))
        map = mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return nullptr;
    return static_cast<Record *>(map) + (address & (kAddresses - 1));
}

void close(Record *record, uint8_t address) {
    // The mapping starts at the record of address 0.
    if (record != nullptr) munmap(record - (address & (kAddresses - 1)), kFileSize);
}

void recover(Record *r, int handle) {
    if (r->magic.load(std::memory_order_acquire) != kMagic) {
        // New, or not ours to read: start it afresh.
        r->kind.store(none, std::memory_order_relaxed);
        r->busy_until.store(0, std::memory_order_relaxed);
        r->magic.store(kMagic, std::memory_order_release);
        return;
    }
    if (const long long until = r->busy_until.load(std::memory_order_acquire); until != 0) {
        const long long wait = std::min(until - now_ns(), kLongestPauseNs);
        if (wait > 0) {
            const timespec t{static_cast<time_t>(wait / 1'000'000'000LL),
                             static_cast<long>(wait % 1'000'000'000LL)};
            while (nanosleep(&t, nullptr) != 0 && errno == EINTR) {
            }
        }
        r->busy_until.store(0, std::memory_order_release);
    }
    const uint8_t kind = r->kind.load(std::memory_order_acquire);
    if (kind == none) return;
    const int count = std::min<int>(r->count.load(std::memory_order_relaxed), kMaxBytes);
    int begun = r->begun.load(std::memory_order_relaxed);
    const int done = r->done.load(std::memory_order_relaxed);
    if (begun == 0 || begun > count) {
        // Nothing reached the module; or nothing to make of it.
        r->kind.store(none, std::memory_order_release);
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
    const uint8_t address = r->bytes[1].load(std::memory_order_relaxed);
    if (!certain) {
        wiringPiI2CWriteReg8(handle, kDisplayInstruction, kNoInstruction);
        begun = kind == writes ? (begun - 1) / 3 * 3 : count;
    }
    for (; begun < count; ++begun) {
        r->begun.store(static_cast<uint8_t>(begun + 1), std::memory_order_release);
        wiringPiI2CWrite(handle, r->bytes[begun].load(std::memory_order_relaxed));
        r->done.store(static_cast<uint8_t>(begun + 1), std::memory_order_release);
    }
    r->kind.store(none, std::memory_order_release);
    if (kind == writes) tell(address, certain);
}

Exchange::Exchange(Record *record, bool writes_memory, std::initializer_list<uint8_t> bytes) {
    if (record == nullptr || active != nullptr || bytes.size() > kMaxBytes) return;
    owner_ = true;
    active = record;
    int i = 0;
    for (const uint8_t b : bytes) record->bytes[i++].store(b, std::memory_order_relaxed);
    record->count.store(static_cast<uint8_t>(bytes.size()), std::memory_order_relaxed);
    record->begun.store(0, std::memory_order_relaxed);
    record->done.store(0, std::memory_order_relaxed);
    record->kind.store(writes_memory ? writes : reads, std::memory_order_release);
}

Exchange::~Exchange() {
    if (!owner_) return;
    active->kind.store(none, std::memory_order_release);
    active = nullptr;
}

void step_begins() {
    if (active != nullptr)
        active->begun.store(static_cast<uint8_t>(active->begun.load(std::memory_order_relaxed) + 1),
                            std::memory_order_release);
}

void step_done() {
    if (active != nullptr)
        active->done.store(static_cast<uint8_t>(active->done.load(std::memory_order_relaxed) + 1),
                           std::memory_order_release);
}

Pause::Pause(Record *record, long long nanoseconds) : record_(record) {
    if (record_ != nullptr)
        record_->busy_until.store(now_ns() + nanoseconds, std::memory_order_release);
}

Pause::~Pause() {
    if (record_ != nullptr) record_->busy_until.store(0, std::memory_order_release);
}

}  // namespace zentak_record

// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// Bus faults: the class of a failure, the counters of each connection and
// its retry setting.
#include "zentak/faults.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "zentak/zentak.h"

namespace {

constexpr unsigned default_repeats = 2;
// An exchange is made at most this often again, whatever is asked: a stuck
// bus times each try out, and a program must hear of it in bounded time.
constexpr unsigned most_repeats = 10;
constexpr const char *retry_variable = "ZENTAK_RETRY";

// Handles are descriptors, small numbers; one above the table has no
// counters and the process's default retry.
constexpr int kSlots = 1024;
constexpr unsigned unset = ~0u;

struct Slot {
    std::atomic<uint32_t> failures[ZENTAK_FAULT_CLASSES];
    std::atomic<uint32_t> retries;
    std::atomic<uint32_t> recovered;
    std::atomic<uint32_t> keys_lost;
    std::atomic<uint32_t> display_failed;
    std::atomic<unsigned> repeats{unset};
    std::atomic<bool> unanswered{false};
    std::atomic<bool> exchange_open;
};

Slot slots[kSlots];

Slot *slot(int handle) { return handle >= 0 && handle < kSlots ? &slots[handle] : nullptr; }

void bump(std::atomic<uint32_t> &count) { count.fetch_add(1, std::memory_order_relaxed); }

// ZENTAK_RETRY: how many times an exchange is made again (0 turns it off).
// Read once; threads that race here all read the same value.
std::atomic<unsigned> from_environment{unset};

unsigned process_repeats() {
    const unsigned known = from_environment.load(std::memory_order_relaxed);
    if (known != unset) return known;
    unsigned value = default_repeats;
    const char *text = std::getenv(retry_variable);
    if (text != nullptr && *text >= '0' && *text <= '9') {
        char *end = nullptr;
        const unsigned long asked = std::strtoul(text, &end, 10);
        if (*end == '\0')
            value = asked > most_repeats ? most_repeats : static_cast<unsigned>(asked);
    }
    from_environment.store(value, std::memory_order_relaxed);
    return value;
}

}  // namespace

namespace zentak_fault_table {

void joined(int handle) {
    Slot *s = slot(handle);
    if (s == nullptr) return;
    for (auto &count : s->failures) count.store(0, std::memory_order_relaxed);
    s->retries.store(0, std::memory_order_relaxed);
    s->recovered.store(0, std::memory_order_relaxed);
    s->keys_lost.store(0, std::memory_order_relaxed);
    s->display_failed.store(0, std::memory_order_relaxed);
    s->repeats.store(unset, std::memory_order_relaxed);
    s->unanswered.store(false, std::memory_order_relaxed);
    s->exchange_open.store(false, std::memory_order_relaxed);
}

void exchange_left_open(int handle, bool open) {
    if (Slot *s = slot(handle)) s->exchange_open.store(open, std::memory_order_relaxed);
}
bool exchange_open(int handle) {
    const Slot *s = slot(handle);
    return s != nullptr && s->exchange_open.load(std::memory_order_relaxed);
}

void failed(int handle, int error) {
    if (Slot *s = slot(handle)) bump(s->failures[zentak_fault_class(error)]);
}
void retried(int handle) {
    if (Slot *s = slot(handle)) bump(s->retries);
}
void recovered(int handle) {
    if (Slot *s = slot(handle)) bump(s->recovered);
}
void key_lost(int handle) {
    if (Slot *s = slot(handle)) bump(s->keys_lost);
}
void display_failed(int handle) {
    if (Slot *s = slot(handle)) bump(s->display_failed);
}

void went_unanswered(int handle) {
    if (Slot *s = slot(handle)) s->unanswered.store(true, std::memory_order_relaxed);
}
bool unanswered(int handle) {
    const Slot *s = slot(handle);
    return s != nullptr && s->unanswered.load(std::memory_order_relaxed);
}
void answered(int handle) {
    // Read first: the success path leaves the slot's line alone.
    Slot *s = slot(handle);
    if (s != nullptr && s->unanswered.load(std::memory_order_relaxed))
        s->unanswered.store(false, std::memory_order_relaxed);
}

unsigned repeats(int handle) {
    const Slot *s = slot(handle);
    const unsigned set = s != nullptr ? s->repeats.load(std::memory_order_relaxed) : unset;
    return set != unset ? set : process_repeats();
}

bool worth_repeating(int error) {
    const int fault = zentak_fault_class(error);
    return fault == ZENTAK_FAULT_TRANSIENT || fault == ZENTAK_FAULT_NO_ANSWER;
}

}  // namespace zentak_fault_table

int zentak_fault_class(int error) {
    switch (error) {
        case 0:
            return ZENTAK_FAULT_NONE;
        case EIO:
        case ETIMEDOUT:
        case EAGAIN:
            return ZENTAK_FAULT_TRANSIENT;
        case ENXIO:
        case EREMOTEIO:
            return ZENTAK_FAULT_NO_ANSWER;
        case ENODEV:
        case ENOENT:
        case ESHUTDOWN:
            return ZENTAK_FAULT_ADAPTER_GONE;
        case ENOTTY:
        case EOPNOTSUPP:
        case EPFNOSUPPORT:
            return ZENTAK_FAULT_NOT_I2C;
        case EBUSY:
            return ZENTAK_FAULT_BUSY;
        case EACCES:
        case EPERM:
            return ZENTAK_FAULT_ACCESS;
        case EINVAL:
        case EBADF:
        case ERANGE:
            return ZENTAK_FAULT_USAGE;
        default:
            return ZENTAK_FAULT_OTHER;
    }
}

const char *zentak_fault_name(int fault_class) {
    switch (fault_class) {
        case ZENTAK_FAULT_NONE:
            return "none";
        case ZENTAK_FAULT_TRANSIENT:
            return "transient";
        case ZENTAK_FAULT_NO_ANSWER:
            return "no answer";
        case ZENTAK_FAULT_ADAPTER_GONE:
            return "adapter gone";
        case ZENTAK_FAULT_NOT_I2C:
            return "not an I2C adapter";
        case ZENTAK_FAULT_BUSY:
            return "busy";
        case ZENTAK_FAULT_ACCESS:
            return "no access";
        case ZENTAK_FAULT_USAGE:
            return "usage";
        default:
            return "other";
    }
}

int zentak_set_retry(int handle, int repeats) {
    Slot *s = slot(handle);
    if (s == nullptr || repeats < -1 || repeats > static_cast<int>(most_repeats)) {
        errno = s == nullptr ? EBADF : EINVAL;
        return -1;
    }
    s->repeats.store(repeats < 0 ? unset : static_cast<unsigned>(repeats),
                     std::memory_order_relaxed);
    return 0;
}

int zentak_retry(int handle) {
    if (slot(handle) == nullptr) {
        errno = EBADF;
        return -1;
    }
    return static_cast<int>(zentak_fault_table::repeats(handle));
}

int zentak_faults(int handle, struct zentak_fault_counts *counts) {
    const Slot *s = slot(handle);
    if (s == nullptr || counts == nullptr) {
        errno = s == nullptr ? EBADF : EINVAL;
        return -1;
    }
    std::memset(counts, 0, sizeof *counts);
    for (int i = 0; i < ZENTAK_FAULT_CLASSES; ++i)
        counts->failures[i] = s->failures[i].load(std::memory_order_relaxed);
    counts->retries = s->retries.load(std::memory_order_relaxed);
    counts->recovered = s->recovered.load(std::memory_order_relaxed);
    counts->keys_lost = s->keys_lost.load(std::memory_order_relaxed);
    counts->display_failed = s->display_failed.load(std::memory_order_relaxed);
    return 0;
}

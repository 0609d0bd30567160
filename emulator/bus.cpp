// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

#include "emulator/bus.h"

#include <cerrno>

namespace emu {

// Every transaction passes through here with mutex_ already held, since the counters change. Null
// means no acknowledgement: either no slot has the address, counted in other_, or the slot's
// module is away, counted in its unanswered.
Module *Bus::answers(uint8_t address, Nanos now) {
    Slot *slot = nullptr;
    for (Slot &s : slots_)
        if (s.address == address) slot = &s;
    if (slot == nullptr) {
        ++other_;
        return nullptr;
    }
    ++slot->attempted;
    // Counts this attempt too: with fail_after_ at 3, the third attempt and all later ones fail; 0
    // turns this off.
    bool away = fail_after_ != 0 && slot->attempted >= fail_after_;
    // The end is exclusive: from 100 with length 50 covers 100 to 149.
    for (const Outage &o : outages_) away = away || (now >= o.from && now < o.from + o.length);
    if (away) {
        ++slot->unanswered;
        return nullptr;
    }
    return slot->module;
}

int Bus::send_byte(uint8_t address, uint8_t byte, Nanos now) {
    std::lock_guard lock(mutex_);
    Module *module = answers(address, now);
    // The module never sees the byte, so its state stays as it was.
    if (!module) return -ENXIO;
    module->send_byte(byte, now);
    return 0;
}

int Bus::write_byte_data(uint8_t address, uint8_t command, uint8_t value, Nanos now) {
    std::lock_guard lock(mutex_);
    Module *module = answers(address, now);
    if (!module) return -ENXIO;
    module->write_byte_data(command, value, now);
    return 0;
}

int Bus::receive_byte(uint8_t address, Nanos now) {
    std::lock_guard lock(mutex_);
    Module *module = answers(address, now);
    if (!module) return -ENXIO;
    return module->receive_byte(now);
}

int Bus::quick(uint8_t address) {
    std::lock_guard lock(mutex_);
    // A probe carries no time of its own; only --fail-after counts for it.
    return answers(address, Nanos{-1}) ? 0 : -ENXIO;
}

// Copied under the lock, so the figures belong to one moment; other_ is bus-wide, the same for
// every index. An index out of range throws.
Bus::Counts Bus::counts(size_t index) const {
    std::lock_guard lock(mutex_);
    const Slot &s = slots_.at(index);
    return {s.address, s.attempted, s.unanswered, other_};
}

}  // namespace emu

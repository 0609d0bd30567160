// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

#include "emulator/bus.h"

#include <cerrno>

namespace emu {

bool Bus::answers(uint8_t address, Nanos now) {
    if (address != address_) {
        ++other_;
        return false;
    }
    ++attempted_;
    bool away = fail_after_ != 0 && attempted_ >= fail_after_;
    for (const Outage &o : outages_) away = away || (now >= o.from && now < o.from + o.length);
    if (away) {
        ++unanswered_;
        return false;
    }
    return true;
}

int Bus::send_byte(uint8_t address, uint8_t byte, Nanos now) {
    std::lock_guard lock(mutex_);
    if (!answers(address, now)) return -ENXIO;
    module_.send_byte(byte, now);
    return 0;
}

int Bus::write_byte_data(uint8_t address, uint8_t command, uint8_t value, Nanos now) {
    std::lock_guard lock(mutex_);
    if (!answers(address, now)) return -ENXIO;
    module_.write_byte_data(command, value, now);
    return 0;
}

int Bus::receive_byte(uint8_t address, Nanos now) {
    std::lock_guard lock(mutex_);
    if (!answers(address, now)) return -ENXIO;
    return module_.receive_byte(now);
}

int Bus::quick(uint8_t address) {
    std::lock_guard lock(mutex_);
    // A probe carries no time of its own; only --fail-after counts for it.
    return answers(address, Nanos{-1}) ? 0 : -ENXIO;
}

Bus::Counts Bus::counts() const {
    std::lock_guard lock(mutex_);
    return {address_, attempted_, unanswered_, other_};
}

}  // namespace emu

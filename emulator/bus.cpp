// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

#include "emulator/bus.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "emulator/report.h"
#include "emulator/write_all.h"

namespace emu {

namespace {

constexpr uint8_t next_key_command = 3;  // its reply takes the key code out of the buffer

void count_error(FaultCounts &c, int error) {
    switch (error) {
        case ENXIO:
            ++c.enxio;
            break;
        case EREMOTEIO:
            ++c.eremoteio;
            break;
        case EIO:
            ++c.eio;
            break;
        default:
            ++c.etimedout;
            break;
    }
}

}  // namespace

void Bus::set_faults(const Faults &faults) {
    std::lock_guard lock(mutex_);
    faults_ = faults;
    std::sort(faults_.power_cuts.begin(), faults_.power_cuts.end(),
              [](const Window &a, const Window &b) { return a.from < b.from; });
    for (Slot &s : slots_) {
        s.dice = Dice(faults_.seed * 0x100 + s.address);
        s.cuts_done = 0;
    }
}

void Bus::cut_power(Slot &slot, Nanos now, bool whole) {
    const auto &cuts = faults_.power_cuts;
    while (slot.cuts_done < cuts.size() && cuts[slot.cuts_done].from <= now) {
        const Window &cut = cuts[slot.cuts_done++];
        // Nothing reaches the module until the power is back, so it may live
        // through the whole cut at once; a report in the middle sees it so far.
        slot.module->power_cycle(cut.from, whole ? cut.end() : std::min(now, cut.end()),
                                 slot.dice.next());
        ++slot.faults.power_cuts;
    }
}

void Bus::settle(Nanos now) {
    std::lock_guard lock(mutex_);
    for (Slot &s : slots_) cut_power(s, now, false);
    log_states(now);
}

void Bus::set_state_log(int fd, int bus_number) {
    std::lock_guard lock(mutex_);
    log_fd_ = fd;
    log_bus_ = bus_number;
    for (Slot &s : slots_) s.logged.clear();
}

void Bus::log_states(Nanos now) {
    if (log_fd_ < 0 || now < 0) return;
    for (Slot &s : slots_) {
        std::string state = state_line(*s.module);
        if (state == s.logged) continue;
        char head[64];
        std::snprintf(head, sizeof head, "%.6f i2c-%d 0x%02x ", now / 1e9, log_bus_, s.address);
        // A log that cannot be written is given up, not the run.
        if (!write_all(log_fd_, head + state + "\n")) log_fd_ = -1;
        s.logged = std::move(state);
    }
}

Bus::Outcome Bus::decide(uint8_t address, Nanos now, Shape shape, uint8_t first_byte) {
    const bool timed = now >= 0;
    Slot *slot = nullptr;
    for (Slot &s : slots_)
        if (s.address == address) slot = &s;
    if (slot) ++slot->attempted;
    // A held-down line stops the adapter whoever is addressed.
    if (timed)
        for (const Window &w : faults_.stuck)
            if (w.covers(now)) {
                ++stuck_;
                return {nullptr, ETIMEDOUT, faults_.adapter_timeout};
            }
    if (slot == nullptr) {
        ++other_;
        return {nullptr, ENXIO, 0};
    }
    if (timed) cut_power(*slot, now, true);
    bool away = fail_after_ != 0 && slot->attempted >= fail_after_;
    if (timed) {
        for (const Outage &o : outages_) away = away || (now >= o.from && now < o.from + o.length);
        for (const Window &cut : faults_.power_cuts)
            if (cut.covers(now)) {
                ++slot->faults.powerless;
                away = true;
            }
    }
    if (away) {
        ++slot->unanswered;
        return {nullptr, ENXIO, 0};
    }
    Module *module = slot->module;
    if (shape == Shape::probe) return {module, 0, 0};
    const Half half = shape == Shape::read ? Half::read : Half::write;
    const int command = shape == Shape::send         ? module->command_of_send(first_byte)
                        : shape == Shape::write_data ? first_byte
                                                     : module->command_of_read();
    const auto aimed = [&](int at_command, Half at_half) {
        return (at_command < 0 || at_command == command) &&
               (at_half == Half::any || at_half == half);
    };
    for (const ErrorRule &rule : faults_.errors) {
        if (!aimed(rule.command, rule.half) || !slot->dice.roll(rule.rate)) continue;
        count_error(slot->faults, rule.error);
        if (rule.taken) ++slot->faults.taken;
        // The adapter gives up on a held clock only once its timeout is over.
        return {rule.taken ? module : nullptr, rule.error,
                rule.error == ETIMEDOUT ? faults_.adapter_timeout : 0};
    }
    const SlowReplies &slow = faults_.slow;
    if (aimed(slow.command, Half::any) && slot->dice.roll(slow.rate)) {
        ++slot->faults.slow;
        if (slow.stretch <= faults_.adapter_timeout) return {module, 0, slow.stretch};
        ++slot->faults.slow_timed_out;
        return {module, ETIMEDOUT, faults_.adapter_timeout};
    }
    return {module, 0, 0};
}

int Bus::send_byte(uint8_t address, uint8_t byte, Nanos now, Nanos *busy) {
    std::lock_guard lock(mutex_);
    const Outcome o = decide(address, now, Shape::send, byte);
    if (busy) *busy = o.busy;
    if (o.module) o.module->send_byte(byte, now);
    // The module took a key code out of its buffer for a reply that the
    // program, told the command failed, does not take.
    const bool lost = o.module && o.error != 0 && byte == next_key_command &&
                      o.module->command_of_read() == next_key_command &&
                      o.module->reply_waiting() != 0;
    for (Slot &s : slots_)
        if (o.module && s.module == o.module) {
            s.reply_counted_lost = lost;
            if (lost) ++s.faults.keys_lost;
        }
    log_states(now);
    return -o.error;
}

int Bus::write_byte_data(uint8_t address, uint8_t command, uint8_t value, Nanos now, Nanos *busy) {
    std::lock_guard lock(mutex_);
    const Outcome o = decide(address, now, Shape::write_data, command);
    if (busy) *busy = o.busy;
    if (o.module) o.module->write_byte_data(command, value, now);
    log_states(now);
    return -o.error;
}

int Bus::receive_byte(uint8_t address, Nanos now, Nanos *busy) {
    std::lock_guard lock(mutex_);
    const Outcome o = decide(address, now, Shape::read);
    if (busy) *busy = o.busy;
    log_states(now);
    if (!o.module) return -o.error;
    const bool key_reply = o.module->command_of_read() == next_key_command;
    const uint8_t byte = o.module->receive_byte(now);
    if (o.error == 0) return byte;
    // The byte left the module and never reached the program.
    if (key_reply && byte != 0)
        for (Slot &s : slots_)
            if (s.module == o.module && !s.reply_counted_lost) ++s.faults.keys_lost;
    return -o.error;
}

int Bus::quick(uint8_t address, Nanos now, Nanos *busy) {
    std::lock_guard lock(mutex_);
    const Outcome o = decide(address, now, Shape::probe);
    if (busy) *busy = o.busy;
    log_states(now);
    return o.module && o.error == 0 ? 0 : -(o.error ? o.error : ENXIO);
}

// Copied under the lock, so the figures belong to one moment; other_ is bus-wide, the same for
// every index. An index out of range throws.
Bus::Counts Bus::counts(size_t index) const {
    std::lock_guard lock(mutex_);
    const Slot &s = slots_.at(index);
    return {s.address, s.attempted, s.unanswered, other_};
}

FaultCounts Bus::fault_counts(size_t index) const {
    std::lock_guard lock(mutex_);
    FaultCounts c = slots_.at(index).faults;
    c.stuck = stuck_;
    c.power_cuts_given = !faults_.power_cuts.empty();
    return c;
}

}  // namespace emu

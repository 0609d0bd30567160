// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The bus in front of the emulated module: which address answers, and from
// which transaction on it stops answering. Thread-safe, so a bus server's
// worker thread and the program that inspects the module can share it.
#ifndef ZENTAK_EMULATOR_BUS_H
#define ZENTAK_EMULATOR_BUS_H

#include <cstdint>
#include <mutex>
#include <vector>

#include "emulator/module.h"

namespace emu {

class Bus {
  public:
    // fail_after: the first transaction (counting from 1) that is not
    // answered, and every one after it; 0 means the module always answers.
    Bus(Module &module, uint8_t address, uint64_t fail_after = 0)
        : module_(module), address_(address), fail_after_(fail_after) {}

    // From from (time since the program started) for length, nothing
    // answers, as a module that was unplugged or lost power for a while.
    void add_outage(Nanos from, Nanos length) {
        std::lock_guard lock(mutex_);
        outages_.push_back({from, length});
    }

    // Each returns 0 (receive_byte: the byte) or a negative errno: -ENXIO when
    // nothing acknowledges the address, as i2c-dev reports it.
    int send_byte(uint8_t address, uint8_t byte, Nanos now);
    int write_byte_data(uint8_t address, uint8_t command, uint8_t value, Nanos now);
    int receive_byte(uint8_t address, Nanos now);
    // The address alone (SMBus quick write, what i2cdetect probes with): the
    // module acknowledges it and is told nothing.
    int quick(uint8_t address);

    struct Counts {
        uint8_t address = 0;
        uint64_t attempted = 0;   // transactions to the module's address
        uint64_t unanswered = 0;  // of those, the ones that failed
        uint64_t other = 0;       // transactions to addresses nobody answers
    };
    Counts counts() const;
    uint8_t address() const { return address_; }

    // The module, to look at or change while no transaction is under way
    // (f must not call back into the bus).
    template <typename F>
    auto with_module(F &&f) {
        std::lock_guard lock(mutex_);
        return f(module_);
    }

  private:
    bool answers(uint8_t address, Nanos now);

    mutable std::mutex mutex_;
    Module &module_;
    uint8_t address_;
    uint64_t fail_after_;
    uint64_t attempted_ = 0, unanswered_ = 0, other_ = 0;
    struct Outage {
        Nanos from, length;
    };
    std::vector<Outage> outages_;
};

}  // namespace emu

#endif

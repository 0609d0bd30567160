// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The bus in front of the emulated modules: which addresses answer, and from
// which transaction on each stops answering. Thread-safe, so a bus server's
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
    Bus(Module &module, uint8_t address, uint64_t fail_after = 0) : fail_after_(fail_after) {
        slots_.push_back({&module, address});
    }

    // Another module on the same bus, at an address of its own (not yet
    // taken), with the same fail_after counted over its own transactions.
    void add_module(Module &module, uint8_t address) {
        std::lock_guard lock(mutex_);
        slots_.push_back({&module, address});
    }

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
    // The first module's, or the one at index (in the order they were added).
    Counts counts(size_t index = 0) const;
    size_t modules() const {
        std::lock_guard lock(mutex_);
        return slots_.size();
    }
    uint8_t address() const { return slots_.front().address; }

    // A module (the first, or the one at index), to look at or change while
    // no transaction is under way (f must not call back into the bus).
    template <typename F>
    auto with_module(F &&f, size_t index = 0) {
        std::lock_guard lock(mutex_);
        return f(*slots_.at(index).module);
    }

  private:
    struct Slot {
        Module *module;
        uint8_t address;
        uint64_t attempted = 0, unanswered = 0;
    };
    // The module that acknowledges the address, or nullptr.
    Module *answers(uint8_t address, Nanos now);

    mutable std::mutex mutex_;
    std::vector<Slot> slots_;
    uint64_t fail_after_;
    uint64_t other_ = 0;
    struct Outage {
        Nanos from, length;
    };
    std::vector<Outage> outages_;
};

}  // namespace emu

#endif

// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The bus in front of the emulated modules: which addresses answer, from
// which transaction on each stops answering, and the faults of a real bus
// (emulator/faults.h). Thread-safe, so a bus server's
// worker thread and the program that inspects the module can share it.
#ifndef ZENTAK_EMULATOR_BUS_H
#define ZENTAK_EMULATOR_BUS_H

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "emulator/faults.h"
#include "emulator/module.h"

namespace emu {

class Bus {
  public:
    // fail_after: the first transaction (counting from 1) that is not
    // answered, and every one after it; 0 means the module always answers.
    Bus(Module &module, uint8_t address, uint64_t fail_after = 0) : fail_after_(fail_after) {
        slots_.push_back(Slot(module, address));
    }

    // Another module on the same bus, at an address of its own (not yet
    // taken), with the same fail_after counted over its own transactions.
    void add_module(Module &module, uint8_t address) {
        std::lock_guard lock(mutex_);
        slots_.push_back(Slot(module, address));
        slots_.back().dice = Dice(faults_.seed * 0x100 + address);
    }

    // From from (time since the program started) for length, nothing
    // answers, as a module that was unplugged or lost power for a while.
    void add_outage(Nanos from, Nanos length) {
        std::lock_guard lock(mutex_);
        outages_.push_back({from, length});
    }

    // The faults to give from now on (emulator/faults.h); each module draws
    // its own from the seed and its address.
    void set_faults(const Faults &faults);

    // Each returns 0 (receive_byte: the byte) or a negative errno: -ENXIO when
    // nothing acknowledges the address, as i2c-dev reports it. busy, when
    // given, is set to how long the transaction held the bus beyond its bytes
    // (a stretched clock, an adapter's timeout), for the caller to spend.
    int send_byte(uint8_t address, uint8_t byte, Nanos now, Nanos *busy = nullptr);
    int write_byte_data(uint8_t address, uint8_t command, uint8_t value, Nanos now,
                        Nanos *busy = nullptr);
    int receive_byte(uint8_t address, Nanos now, Nanos *busy = nullptr);
    // The address alone (SMBus quick write, what i2cdetect probes with): the
    // module acknowledges it and is told nothing. A probe without a time
    // (now < 0) meets only --fail-after.
    int quick(uint8_t address, Nanos now = -1, Nanos *busy = nullptr);

    // From now on each change of what a module shows (report.h's
    // state_line) is written to fd as it happens, a line each:
    //   <seconds since the start> i2c-<bus> 0x<address> <state_line>
    // fd stays the caller's; -1 stops it.
    void set_state_log(int fd, int bus_number);

    // Power cuts that have begun by now take effect, also where no
    // transaction came since (before a report).
    void settle(Nanos now);

    struct Counts {
        uint8_t address = 0;
        uint64_t attempted = 0;   // transactions to the module's address
        uint64_t unanswered = 0;  // of those, the ones that failed
        uint64_t other = 0;       // transactions to addresses nobody answers
    };
    // The first module's, or the one at index (in the order they were added).
    Counts counts(size_t index = 0) const;
    // What the faults did to it; the stuck bus's count is the whole bus's.
    FaultCounts fault_counts(size_t index = 0) const;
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
        Slot(Module &m, uint8_t a) : module(&m), address(a) {}
        Module *module;
        uint8_t address;
        uint64_t attempted = 0, unanswered = 0;
        FaultCounts faults;
        Dice dice;
        size_t cuts_done = 0;  // power cuts that have taken effect
        // The key code waiting in the reply is already counted lost (its
        // command failed): a failed read of it is not a second loss.
        bool reply_counted_lost = false;
        std::string logged;  // the state last written to the state log
    };
    // What becomes of a transaction: the module that takes it (or nullptr),
    // and the error the caller sees (0: none).
    struct Outcome {
        Module *module = nullptr;
        int error = 0;
        Nanos busy = 0;
    };
    enum class Shape { send, write_data, read, probe };
    // first_byte: what a write carries first, which may start an exchange.
    Outcome decide(uint8_t address, Nanos now, Shape shape, uint8_t first_byte = 0);
    void cut_power(Slot &slot, Nanos now, bool whole);
    void log_states(Nanos now);

    mutable std::mutex mutex_;
    std::vector<Slot> slots_;
    uint64_t fail_after_;
    uint64_t other_ = 0;
    struct Outage {
        Nanos from, length;
    };
    std::vector<Outage> outages_;
    Faults faults_;
    uint64_t stuck_ = 0;
    int log_fd_ = -1, log_bus_ = 0;
};

}  // namespace emu

#endif

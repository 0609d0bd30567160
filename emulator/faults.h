// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The failures of a real bus that the emulated one can give, as Bus
// (emulator/bus.h) applies them: transient errors at a rate, power cuts, slow
// replies and a stuck bus. Seeded: the same seed and the same transactions
// give the same faults.
#ifndef ZENTAK_EMULATOR_FAULTS_H
#define ZENTAK_EMULATOR_FAULTS_H

#include <cstdint>
#include <vector>

#include "emulator/pauses.h"

namespace emu {

// Which transactions of an exchange a rule aims at.
enum class Half { any, write, read };

// One kind of transient error. taken: the failure came after the module had
// the transaction (a write it acted on, a reply byte it handed out and that
// was lost on the way); otherwise the module saw nothing.
struct ErrorRule {
    int error = 0;     // ENXIO, EREMOTEIO, EIO or ETIMEDOUT
    double rate = 0;   // the chance for each transaction aimed at, 0 to 1
    int command = -1;  // only the exchange this command byte starts; -1: any
    Half half = Half::any;
    bool taken = true;
};

struct Window {
    Nanos from = 0, length = 0;
    bool covers(Nanos t) const { return t >= from && t < from + length; }
    Nanos end() const { return from + length; }
};

// The module stretches the clock on a share of its transactions; past the
// adapter's timeout the adapter gives up (ETIMEDOUT) after the module took it.
struct SlowReplies {
    double rate = 0;
    Nanos stretch = ms(50);
    int command = -1;
};

struct Faults {
    std::vector<ErrorRule> errors;
    std::vector<Window> power_cuts;  // in time order
    SlowReplies slow;
    std::vector<Window> stuck;       // every transaction on the bus times out
    Nanos adapter_timeout = ms(35);  // the clock-stretch timeout of the board's controller
    uint64_t seed = 1;
};

// What the faults did, for the report.
struct FaultCounts {
    uint64_t enxio = 0, eremoteio = 0, eio = 0, etimedout = 0;
    uint64_t taken = 0;       // of those, after the module had the transaction
    uint64_t keys_lost = 0;   // key codes handed out in a reply that was lost
    uint64_t power_cuts = 0;  // that have begun
    uint64_t powerless = 0;   // transactions while the power was off
    uint64_t slow = 0, slow_timed_out = 0;
    uint64_t stuck = 0;  // transactions timed out on a stuck bus (the bus's, every address)
    bool power_cuts_given = false;
    uint64_t errors() const { return enxio + eremoteio + eio + etimedout; }
};

// A small generator of its own (splitmix64), so that the faults' draws do not
// depend on the noise's or on the standard library's.
class Dice {
  public:
    explicit Dice(uint64_t seed = 1) : state_(seed) {}
    // True with the chance rate.
    bool roll(double rate) {
        if (rate <= 0) return false;
        return static_cast<double>(next() >> 11) * 0x1.0p-53 < rate;
    }
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

  private:
    uint64_t state_;
};

}  // namespace emu

#endif

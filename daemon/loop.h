// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The daemon's loop: poll the module, turn its codes into keys, wait, and
// back off while the module does not answer. Everything it touches comes
// through LoopIo, so tests drive it with a scripted module and a clock that
// never sleeps.
#ifndef ZENTAK_DAEMON_LOOP_H
#define ZENTAK_DAEMON_LOOP_H

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "daemon/keymap.h"
#include "daemon/log.h"
#include "daemon/retry.h"

namespace zentak::daemon {

struct PollResult {
    std::vector<uint8_t> codes;  // read before any failure, in the module's order
    int error = 0;               // errno of a failed transaction; 0: the poll went through
    // Key takes whose reply was lost after the command went out: the module
    // may have handed out a code that nobody got (never made up or taken again).
    unsigned lost = 0;
    // The failure is a glitch of the bus (EIO, ETIMEDOUT) rather than a
    // module that does not answer.
    bool transient = false;
};

class LoopIo {
  public:
    virtual ~LoopIo() = default;
    virtual Nanos now() = 0;  // a monotonic clock
    virtual PollResult poll() = 0;
    // A press and a release of key, for the module's code; false when it
    // could not be sent (the output says why itself).
    virtual bool send_key(uint8_t code, int key) = 0;
    // Returns at the deadline, or false sooner when the daemon is to stop.
    virtual bool wait_until(Nanos deadline) = 0;
    virtual void log(Level level, const std::string &message) = 0;
};

struct LoopSettings {
    Nanos interval = std::chrono::milliseconds(50);
    std::string module = "the module";  // names it in log lines: "the module at 0x3c on /dev/i2c-1"
};

enum class LoopEnd { stopped, output_failed };

struct LoopOutcome {
    LoopEnd end = LoopEnd::stopped;
    uint64_t polls = 0;  // polls made, answered or not
    uint64_t codes = 0;  // codes read, with a key in the map or without
    uint64_t keys = 0;   // of those, the ones sent as keys
    uint64_t lost = 0;   // key codes that may be lost in failed reads
};

// Runs until wait_until() says stop or a key cannot be sent. Polls start
// one interval apart (a slow poll does not push the next one back, a late
// one is not made up for); codes with no key in the map are logged the
// first time and dropped. A run of failed polls is logged as it begins and
// as it ends, with the key codes it may have lost, never a line per failure.
LoopOutcome run_loop(const Keymap &keymap, const LoopSettings &settings, LoopIo &io);

}  // namespace zentak::daemon

#endif

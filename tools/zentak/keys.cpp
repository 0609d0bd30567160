// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// keys: the codes waiting in the key buffer, or each one as it arrives.
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frontend/startup.h"
#include "tools/zentak/cli.h"
#include "tools/zentak/commands.h"
#include "tools/zentak/glitches.h"
#include "tools/zentak/key_buffer.h"
#include "zentak/key_device.h"
#include "zentak/zentak.h"

namespace cli {

using zentak::KeyDevice;

namespace {

constexpr long poll_interval_ms = 20;

double seconds_since(const timespec &start) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec - start.tv_sec) +
           static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

// Seconds, fractions allowed, above 0 and at most a day.
double parse_seconds(const char *text) {
    char *end = nullptr;
    const double value = std::strtod(text, &end);
    if (*text == '\0' || *end != '\0' || !(value > 0 && value <= 86400))
        fail(exit_usage, "--timeout \"%s\" is no time: give seconds, above 0, e.g. 2.5", text);
    return value;
}

}  // namespace

void fail_key_drain(const Session &session, int error) {
    const int fault = zentak_fault_class(error);
    zentak_fault_counts counts{};
    zentak_faults(session.handle(), &counts);
    // A module that did not acknowledge may still have handed a code out.
    if (fault == ZENTAK_FAULT_TRANSIENT || fault == ZENTAK_FAULT_ADAPTER_GONE ||
        (fault == ZENTAK_FAULT_NO_ANSWER && counts.keys_lost != 0))
        session.fail_with(error, "reading the key buffer",
                          counts.keys_lost != 0
                              ? "a key code may be lost (the module handed it out, its reply "
                                "did not arrive)"
                              : nullptr);
    ::fail_key_drain(session.address(), error, advice);
}

namespace {

struct Watch {
    const Context &context;
    long count = 0;
    double timeout = 0;
    timespec start{};
    long seen = 0;

    // Prints one key as it came; true when the count is reached.
    bool show(uint8_t code, double at) {
        if (context.json)
            print_or_die("%s\n",
                         nlohmann::ordered_json{{"time", at}, {"key", code}}.dump().c_str());
        else
            print_or_die("%.3f %u\n", at, code);
        return count && ++seen >= count;
    }
    bool timed_out() const { return timeout > 0 && seconds_since(start) >= timeout; }
    // What is left of the timeout in milliseconds, -1 for none.
    int left_ms() const {
        if (timeout <= 0) return -1;
        const double left = timeout - seconds_since(start);
        return left > 0 ? static_cast<int>(left * 1000) + 1 : 0;
    }

    // As read -t: a timeout before the codes asked for came has its own status.
    int ran_out() const { return count ? exit_timeout : exit_ok; }

    // From the key buffer, while this process holds the key claim. Each look
    // holds the module only for itself, so that other programs keep their
    // turn, and takes no more codes than will be shown: the rest stay
    // waiting for the next reader.
    int from_module() {
        Glitches glitches(require_address(context));
        for (;;) {
            long wait = poll_interval_ms;
            {
                Session session(context);
                const uint32_t lost_before = Glitches::keys_lost(session.handle());
                const TakenKeys taken =
                    take_keys(session, count ? static_cast<unsigned>(count - seen)
                                             : zentak::all_waiting_keys);
                const double at = seconds_since(start);
                if (taken.error == EPROTO) fail_key_drain(session, taken.error);
                for (uint8_t code : taken.codes)
                    if (show(code, at)) return exit_ok;
                flush_or_die();
                if (!taken.codes.empty()) glitches.reached();
                if (taken.error == 0) {
                    glitches.answered();
                } else {
                    wait = glitches.failed(taken.error,
                                           Glitches::keys_lost(session.handle()) != lost_before,
                                           poll_interval_ms);
                    if (wait < 0) fail_key_drain(session, taken.error);
                }
            }
            if (timed_out()) return ran_out();
            if (timeout > 0) wait = std::min<long>(wait, left_ms());
            const timespec pause{wait / 1000, wait % 1000 * 1000000};
            nanosleep(&pause, nullptr);
        }
    }

    // From zentak_keyd's input device, until keyd ends: false then, to look
    // again who has the keys.
    bool from_device(KeyDevice &device, int &status) {
        for (;;) {
            uint8_t code = 0;
            switch (device.next(left_ms(), code)) {
                case KeyDevice::Got::code:
                    if (show(code, seconds_since(start))) {
                        status = exit_ok;
                        return true;
                    }
                    flush_or_die();
                    break;
                case KeyDevice::Got::timeout:
                    status = ran_out();
                    return true;
                case KeyDevice::Got::gone:
                    return false;
            }
        }
    }
};

// The input device may still be on its way (udev makes the link after the
// kernel makes the device): a few tries, a second in all.
std::unique_ptr<KeyDevice> open_key_device(const std::string &path) {
    std::unique_ptr<KeyDevice> device;
    for (int attempt = 0; attempt < 10; ++attempt) {
        device = std::make_unique<KeyDevice>(path);
        if (device->is_open() || device->error() != ENOENT) break;
        const timespec pause{0, 100 * 1000000};
        nanosleep(&pause, nullptr);
    }
    return device;
}

}  // namespace

int run_keys(const Context &context, int argc, char **argv) {
    bool watch = false;
    long count = 0;
    double timeout = 0;
    const Option options[] = {{"watch", 'w'}, {"count", 'n', "N"}, {"timeout", 't', "S"}};
    const int first = parse_command_options(
        *find_command("keys"), argc, argv, options, [&](int key_option, const char *value) {
            if (key_option == 'w') watch = true;
            if (key_option == 'n') count = parse_number(value, 1, 1000000, "--count");
            if (key_option == 't') timeout = parse_seconds(value);
        });
    refuse_operands(*find_command("keys"), argc, argv, first);
    if (!watch && (count || timeout))
        fail(exit_usage, "--count and --timeout go with --watch; zentak help keys");

    if (!watch) {
        Session session(context);
        const TakenKeys taken = take_keys(session);
        // A buffer that never empties is another chip's reply: none of it
        // is shown. Codes taken before a failure are gone from the module,
        // so they are shown before the failure is reported.
        if (taken.error == EPROTO) fail_key_drain(session, taken.error);
        if (context.json) {
            print_or_die("%s\n", nlohmann::ordered_json{{"keys", taken.codes}}.dump().c_str());
        } else {
            for (uint8_t code : taken.codes) print_or_die("%u\n", code);
        }
        if (taken.error != 0) fail_key_drain(session, taken.error);
        return exit_ok;
    }

    // The watch keeps a connection of its own for the key claim, which so
    // lasts from one look at the buffer to the next.
    const KeyClaim claim(context);
    Watch w{context, count, timeout};
    clock_gettime(CLOCK_MONOTONIC, &w.start);
    for (;;) {
        if (claim.take()) return w.from_module();
        // zentak_keyd has the keys: its input device hands every reader each one.
        const std::string note = claim.note();
        const std::unique_ptr<KeyDevice> device = open_key_device(claim.device());
        if (!device->is_open()) {
            // take() asks the kernel again: keyd may have ended meanwhile.
            // cppcheck-suppress identicalConditionAfterEarlyExit
            if (claim.take()) return w.from_module();
            fail(exit_module, "%s (%s: %s)", note.c_str(), claim.device().c_str(),
                 std::strerror(device->error()));
        }
        int status = exit_ok;
        if (w.from_device(*device, status)) return status;
        if (w.timed_out()) return w.ran_out();
    }
}

}  // namespace cli

// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// keys: the codes waiting in the key buffer, or each one as it arrives.
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/startup.h"
#include "tools/zentak/commands.h"
#include "tools/zentak/key_buffer.h"
#include "tools/zentak/key_device.h"
#include "zentak/zentak.h"

namespace cli {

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

std::vector<uint8_t> drain_keys(int handle, uint8_t address) {
    std::vector<uint8_t> codes;
    for (;;) {
        const uint8_t code = key(handle);
        if (code == 0 || zentak_error() != 0) break;
        codes.push_back(code);
        if (codes.size() > max_buffered_keys) fail_endless_key_buffer(address, max_buffered_keys);
    }
    return codes;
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

    // From the key buffer, while this process holds the key claim. Each look
    // holds the module only for itself, so that other programs keep their turn.
    int from_module() {
        for (;;) {
            std::vector<uint8_t> codes;
            double at = 0;
            {
                Session session(context);
                session.begin();
                codes = drain_keys(session.handle(), session.address());
                session.check("reading the key buffer");
                at = seconds_since(start);
            }
            for (uint8_t code : codes)
                if (show(code, at)) return exit_ok;
            flush_or_die();
            if (timed_out()) return exit_ok;
            const timespec pause{0, poll_interval_ms * 1000000};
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
                    status = exit_ok;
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
    const Option options[] = {{"watch", false, 'w'}, {"count", true, 'n'}, {"timeout", true, 't'}};
    const int first = parse_command_options(
        *find_command("keys"), argc, argv, options, [&](int key_option, const char *value) {
            if (key_option == 'w') watch = true;
            if (key_option == 'n') count = parse_number(value, 1, 1000000, "--count");
            if (key_option == 't') timeout = parse_seconds(value);
        });
    if (first < argc)
        fail(exit_usage, "keys takes no arguments (\"%s\"); zentak help keys", argv[first]);
    if (!watch && (count || timeout))
        fail(exit_usage, "--count and --timeout go with --watch; zentak help keys");

    if (!watch) {
        Session session(context);
        session.begin();
        std::vector<uint8_t> codes = drain_keys(session.handle(), session.address());
        // Another program reads the keys: none wait here, and it says who.
        if (keys_read_elsewhere(session.handle())) codes.clear();
        session.check("reading the key buffer");
        if (context.json) {
            print_or_die("%s\n", nlohmann::ordered_json{{"keys", codes}}.dump().c_str());
        } else {
            for (uint8_t code : codes) print_or_die("%u\n", code);
        }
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
            if (claim.take()) return w.from_module();  // it ended meanwhile
            fail(exit_module, "%s (%s: %s)", note.c_str(), claim.device().c_str(),
                 std::strerror(device->error()));
        }
        int status = exit_ok;
        if (w.from_device(*device, status)) return status;
        if (w.timed_out()) return exit_ok;
    }
}

}  // namespace cli

// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// keys: the codes waiting in the key buffer, or each one as it arrives.
#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/startup.h"
#include "tools/zentak/commands.h"
#include "tools/zentak/key_buffer.h"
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
        const std::vector<uint8_t> codes = drain_keys(session.handle(), session.address());
        session.check("reading the key buffer");
        if (context.json) {
            print_or_die("%s\n", nlohmann::ordered_json{{"keys", codes}}.dump().c_str());
        } else {
            for (uint8_t code : codes) print_or_die("%u\n", code);
        }
        return exit_ok;
    }

    // Watching holds the module for each look at the buffer only, so that
    // other programs keep their turn.
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    long seen = 0;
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
        for (uint8_t code : codes) {
            if (context.json)
                print_or_die("%s\n",
                             nlohmann::ordered_json{{"time", at}, {"key", code}}.dump().c_str());
            else
                print_or_die("%.3f %u\n", at, code);
            if (count && ++seen >= count) return exit_ok;
        }
        flush_or_die();
        if (timeout > 0 && seconds_since(start) >= timeout) return exit_ok;
        const timespec pause{0, poll_interval_ms * 1000000};
        nanosleep(&pause, nullptr);
    }
}

}  // namespace cli

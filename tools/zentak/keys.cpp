// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// keys: the codes waiting in the key buffer, or each one as it arrives.
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/startup.h"
#include "tools/zentak/cli.h"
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

void fail_key_drain(const Session &session, int error) {
    ::fail_key_drain(session.address(), error, advice);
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

    // Watching holds the module for each look at the buffer only, so that
    // other programs keep their turn. It takes no more codes than it will
    // show: the rest stay in the buffer for the next reader.
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    long seen = 0;
    for (;;) {
        TakenKeys taken;
        double at = 0;
        {
            Session session(context);
            const unsigned limit =
                count ? static_cast<unsigned>(count - seen) : zentak::all_waiting_keys;
            taken = take_keys(session, limit);
            at = seconds_since(start);
            if (taken.error == EPROTO) fail_key_drain(session, taken.error);
            for (uint8_t code : taken.codes) {
                if (context.json)
                    print_or_die(
                        "%s\n", nlohmann::ordered_json{{"time", at}, {"key", code}}.dump().c_str());
                else
                    print_or_die("%.3f %u\n", at, code);
                ++seen;
            }
            flush_or_die();
            if (taken.error != 0) fail_key_drain(session, taken.error);
        }
        if (count && seen >= count) return exit_ok;
        // The time ran out before the codes asked for came, as read -t.
        if (timeout > 0 && seconds_since(start) >= timeout) return count ? exit_timeout : exit_ok;
        const timespec pause{0, poll_interval_ms * 1000000};
        nanosleep(&pause, nullptr);
    }
}

}  // namespace cli

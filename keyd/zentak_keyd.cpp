// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// zentak_keyd: the module's keypad as a Linux input device. Reads its
// options and key map, opens the bus, creates the input device (or, with
// --dry-run, prints instead), then polls until SIGTERM or SIGINT.
#include <signal.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "daemon/keymap.h"
#include "daemon/log.h"
#include "daemon/loop.h"
#include "daemon/module_poll.h"
#include "daemon/signal_clock.h"
#include "frontend/frontend.h"
#include "keyd/key_output.h"
#include "keyd/options.h"
#include "zentak/zentak.h"

namespace {

using frontend::exit_output;
using frontend::exit_usage;

// The loop's view of the real world.
class DaemonIo : public zentak::daemon::LoopIo {
  public:
    DaemonIo(int handle, keyd::KeyOutput &output, zentak::daemon::SignalClock &clock,
             zentak::daemon::Log &log)
        : handle_(handle), output_(output), clock_(clock), log_(log) {}

    zentak::daemon::Nanos now() override { return zentak::daemon::SignalClock::now(); }
    zentak::daemon::PollResult poll() override { return zentak::daemon::poll_module(handle_); }
    bool send_key(uint8_t code, int key) override {
        std::string error;
        if (output_.send(code, key, error)) return true;
        log_.write(zentak::daemon::Level::error, error);
        return false;
    }
    bool wait_until(zentak::daemon::Nanos deadline) override { return clock_.wait_until(deadline); }
    void log(zentak::daemon::Level level, const std::string &message) override {
        log_.write(level, message);
    }

  private:
    int handle_;
    keyd::KeyOutput &output_;
    zentak::daemon::SignalClock &clock_;
    zentak::daemon::Log &log_;
};

// Takes the module's keys (the library's key claim). While another program
// has them it says so once and tries again each interval: a daemon waits
// for its turn rather than exit. False when a stop signal came first.
bool take_keys(int handle, const std::string &module, zentak::daemon::Nanos interval,
               zentak::daemon::SignalClock &clock, zentak::daemon::Log &log) {
    bool waiting = false;
    for (;;) {
        if (zentak_claim_keys(handle) == 0) {
            if (waiting)
                log.write(zentak::daemon::Level::notice, "the keys of " + module + " are free now");
            return true;
        }
        if (errno != EBUSY) return true;  // no claim to be had: as with the module to itself
        if (!waiting) {
            int32_t pid = 0;
            char name[64] = "";
            zentak_keys_holder(handle, &pid, name, sizeof name);
            std::string line = "the keys of " + module + " are read by ";
            if (pid > 0)
                line.append(*name ? name : "a program")
                    .append(" (pid ")
                    .append(std::to_string(pid))
                    .append(")");
            else
                line += "another program";
            line += "; waiting until it lets them go";
            log.write(zentak::daemon::Level::notice, line);
            waiting = true;
        }
        zentak_clearError();
        if (!clock.wait_until(zentak::daemon::SignalClock::now() + interval)) return false;
    }
}

std::string hex_address(uint8_t address) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", address);
    return text;
}

const frontend::Advice advice{"i2cdetect", "-b N in ZENTAK_KEYD_OPTIONS chooses one",
                              "add the daemon's user to the i2c group", nullptr};

// Joins the module; a bus device that is not there yet (I2C not enabled
// yet, i2c-dev not loaded yet) is waited for, as a module that does not
// answer is, rather than ending for the service manager to start it again
// and again. -1 with the status to end with.
int join_waiting(const keyd::Options &options, zentak::daemon::SignalClock &clock,
                 zentak::daemon::Log &log, std::string &path, int &status) {
    const char *bus = options.bus.empty() ? nullptr : options.bus.c_str();
    char device[PATH_MAX];
    frontend::Message error;
    for (unsigned failures = 0;; ++failures) {
        const int handle = frontend::join_module(bus, "-b", options.address, advice, device,
                                                 sizeof device, error, status);
        path = device;
        if (handle >= 0) {
            if (failures != 0) log.write(zentak::daemon::Level::notice, path + " is there now");
            return handle;
        }
        if (status != frontend::exit_module || error.error != ENOENT) {
            log.write(zentak::daemon::Level::error, error.text);
            return -1;
        }
        if (failures == 0)
            log.write(zentak::daemon::Level::warning,
                      std::string(error.text) +
                          "; waiting for it to appear, looking again at "
                          "growing intervals, up to " +
                          std::to_string(zentak::daemon::longest_retry.count() / 1000000000) +
                          " s");
        const zentak::daemon::Nanos wait = zentak::daemon::retry_delay(
            std::chrono::milliseconds(options.interval_ms), failures + 1);
        if (!clock.wait_until(zentak::daemon::SignalClock::now() + wait)) {
            status = *clock.stop_signal() != '\0' ? frontend::exit_ok : exit_output;
            return -1;
        }
    }
}

}  // namespace

int main(int argc, char **argv) {
    zentak::daemon::Log log;
    keyd::Options options;
    std::string error;
    if (!keyd::parse_options(argc, argv, options, error)) {
        log.write(zentak::daemon::Level::error, error);
        return exit_usage;
    }
    if (options.help) {
        std::fputs(keyd::usage().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : exit_output;
    }
    if (options.version) {
        std::printf("zentak_keyd %s (libzentak %s)\n", ZENTAK_VERSION_STRING, zentak_version());
        return std::fflush(stdout) == 0 ? 0 : exit_output;
    }

    std::optional<zentak::daemon::Keymap> keymap = zentak::daemon::Keymap::builtin();
    if (!options.keymap_file.empty())
        keymap = zentak::daemon::load_keymap(options.keymap_file, error);
    if (!keymap) {
        log.write(zentak::daemon::Level::error, error);
        return exit_usage;
    }

    // Before anything that takes time, so that a stop during start-up is kept.
    zentak::daemon::SignalClock clock;
    if (!clock.ok()) {
        log.write(zentak::daemon::Level::error, clock.error());
        return exit_output;
    }
    // A reader of --dry-run that goes away is a write error, not a signal death.
    signal(SIGPIPE, SIG_IGN);

    std::string path;
    int status = 0;
    const int handle = join_waiting(options, clock, log, path, status);
    if (handle < 0) {
        if (status == frontend::exit_ok)
            log.write(zentak::daemon::Level::info,
                      std::string(clock.stop_signal()) + ": stopped while waiting for " + path);
        else if (status == exit_output)
            log.write(zentak::daemon::Level::error, clock.error());
        return status;
    }
    const std::string module = "the module at " + hex_address(options.address) + " on " + path;

    const zentak::daemon::Nanos interval = std::chrono::milliseconds(options.interval_ms);
    if (!take_keys(handle, module, interval, clock, log)) {
        zentak_close(handle);
        if (*clock.stop_signal() == '\0') {
            log.write(zentak::daemon::Level::error, clock.error());
            return exit_output;
        }
        log.write(zentak::daemon::Level::info,
                  std::string(clock.stop_signal()) + ": stopped before the keys were free");
        return 0;
    }

    // The device's phys names the bus and the address, which the udev rule
    // makes its stable link: /dev/input/by-zentak/i2c-1-3c.
    char link[256] = "";
    zentak_key_device(handle, link, sizeof link);
    constexpr std::string_view link_folder = "/dev/input/by-";
    const std::string phys = std::string_view(link).starts_with(link_folder)
                                 ? std::string(link + link_folder.size())
                                 : std::string();

    std::unique_ptr<keyd::KeyOutput> output;
    std::string destination;
    if (options.dry_run) {
        output = std::make_unique<keyd::PrintedKeys>(
            stdout, options.instance.empty() ? "" : options.instance + ": ");
        destination = "standard output (--dry-run)";
    } else {
        std::unique_ptr<keyd::UinputKeys> device =
            keyd::UinputKeys::create(options.name, phys, keymap->keys(), error);
        if (!device) {
            log.write(zentak::daemon::Level::error, error);
            zentak_close(handle);
            return exit_output;
        }
        const std::string node = device->node();
        destination = "input device \"" + options.name + "\"" + (node.empty() ? "" : " " + node) +
                      " (" + link + ")";
        output = std::move(device);
    }
    log.write(zentak::daemon::Level::info, "reading keys from " + module + " every " +
                                               std::to_string(options.interval_ms) + " ms into " +
                                               destination);

    DaemonIo io(handle, *output, clock, log);
    const zentak::daemon::LoopSettings settings{interval, module};
    const zentak::daemon::LoopOutcome outcome = zentak::daemon::run_loop(*keymap, settings, io);
    output.reset();  // the input device goes before the process says it is done
    zentak_close(handle);
    if (outcome.end == zentak::daemon::LoopEnd::output_failed) return exit_output;
    if (*clock.stop_signal() == '\0') {
        log.write(zentak::daemon::Level::error, clock.error());
        return exit_output;
    }
    log.write(
        zentak::daemon::Level::info,
        std::string(clock.stop_signal()) + ": stopped after " + std::to_string(outcome.polls) +
            " polls, " + std::to_string(outcome.codes) + " key codes, " +
            std::to_string(outcome.keys) + " keys sent" +
            (outcome.lost == 0 ? std::string()
                               : ", " + std::to_string(outcome.lost) + " key codes may be lost") +
            (options.dry_run ? "" : "; input device removed"));
    return 0;
}

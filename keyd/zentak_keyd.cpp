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
#include <optional>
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

// The command line: false with the status to end with, for a mistake or
// once --help or --version is answered.
bool read_command_line(int argc, char **argv, keyd::Options &options, zentak::daemon::Log &log,
                       int &status) {
    std::string error;
    if (!keyd::parse_options(argc, argv, options, error)) {
        log.write(zentak::daemon::Level::error, error);
        status = exit_usage;
        return false;
    }
    if (options.help) {
        std::fputs(keyd::usage().c_str(), stdout);
        status = std::fflush(stdout) == 0 ? 0 : exit_output;
        return false;
    }
    if (options.version) {
        std::printf("zentak_keyd %s (libzentak %s)\n", ZENTAK_VERSION_STRING, zentak_version());
        status = std::fflush(stdout) == 0 ? 0 : exit_output;
        return false;
    }
    return true;
}

// The key map --keymap names, or the built-in one.
std::optional<zentak::daemon::Keymap> read_keymap(const keyd::Options &options,
                                                  zentak::daemon::Log &log) {
    std::string error;
    std::optional<zentak::daemon::Keymap> keymap = zentak::daemon::Keymap::builtin();
    if (!options.keymap_file.empty())
        keymap = zentak::daemon::load_keymap(options.keymap_file, error);
    if (!keymap) log.write(zentak::daemon::Level::error, error);
    return keymap;
}

// Where the keys go: the input device (its phys names the bus and the
// address, which the udev rule makes its stable link:
// /dev/input/by-zentak/i2c-1-3c), or standard output with --dry-run; and
// how the start-up line names it. Null when the device cannot be made.
std::unique_ptr<keyd::KeyOutput> make_output(int handle, const keyd::Options &options,
                                             const zentak::daemon::Keymap &keymap,
                                             std::string &destination, std::string &error) {
    if (options.dry_run) {
        destination = "standard output (--dry-run)";
        return std::make_unique<keyd::PrintedKeys>(
            stdout, options.instance.empty() ? "" : options.instance + ": ");
    }
    char link[256] = "";
    zentak_key_device(handle, link, sizeof link);
    constexpr std::string_view link_folder = "/dev/input/by-";
    const std::string phys = std::string_view(link).starts_with(link_folder)
                                 ? std::string(link + link_folder.size())
                                 : std::string();
    std::unique_ptr<keyd::UinputKeys> device =
        keyd::UinputKeys::create(options.name, phys, keymap.keys(), error);
    if (!device) return nullptr;
    const std::string node = device->node();
    destination = "input device \"" + options.name + "\"" + (node.empty() ? "" : " " + node) +
                  " (" + link + ")";
    return device;
}

// How a run ended: its status, and the line to log once the input device
// and the module are let go (none when empty).
struct Ending {
    int status;
    zentak::daemon::Level level = zentak::daemon::Level::info;
    std::string line;
};

// An end whose reason is in the log already.
Ending said(int status) { return {status, zentak::daemon::Level::error, {}}; }

// A wait that did not end at its deadline: a stop signal (said with what
// was going on), or a failure to wait.
Ending stopped(const zentak::daemon::SignalClock &clock, const std::string &while_doing) {
    if (*clock.stop_signal() == '\0')
        return {exit_output, zentak::daemon::Level::error, clock.error()};
    return {0, zentak::daemon::Level::info, std::string(clock.stop_signal()) + ": " + while_doing};
}

// The module joined, its keys taken and the key output made, then polled
// until a stop signal; the module and the output go when it returns.
Ending serve(const keyd::Options &options, const zentak::daemon::Keymap &keymap,
             zentak::daemon::SignalClock &clock, zentak::daemon::Log &log) {
    std::string path;
    int status = 0;
    const frontend::JoinedModule joined(join_waiting(options, clock, log, path, status));
    if (!joined.is_open()) {
        if (status != frontend::exit_ok && status != exit_output) return said(status);
        return stopped(clock, "stopped while waiting for " + path);
    }
    const std::string module =
        "the module at " + std::string(frontend::hex_address(options.address).text) + " on " + path;

    const zentak::daemon::Nanos interval = std::chrono::milliseconds(options.interval_ms);
    if (!take_keys(joined.handle(), module, interval, clock, log))
        return stopped(clock, "stopped before the keys were free");

    std::string destination, error;
    const std::unique_ptr<keyd::KeyOutput> output =
        make_output(joined.handle(), options, keymap, destination, error);
    if (!output) return {exit_output, zentak::daemon::Level::error, error};
    log.write(zentak::daemon::Level::info, "reading keys from " + module + " every " +
                                               std::to_string(options.interval_ms) + " ms into " +
                                               destination);

    DaemonIo io(joined.handle(), *output, clock, log);
    const zentak::daemon::LoopOutcome outcome =
        zentak::daemon::run_loop(keymap, {interval, module}, io);
    if (outcome.end == zentak::daemon::LoopEnd::output_failed) return said(exit_output);
    return stopped(clock, "stopped after " + std::to_string(outcome.polls) + " polls, " +
                              std::to_string(outcome.codes) + " key codes, " +
                              std::to_string(outcome.keys) + " keys sent" +
                              (outcome.lost == 0 ? std::string()
                                                 : ", " + std::to_string(outcome.lost) +
                                                       " key codes may be lost") +
                              (options.dry_run ? "" : "; input device removed"));
}

}  // namespace

int main(int argc, char **argv) {
    zentak::daemon::Log log;
    // The command line and the key map: a mistake ends the start here.
    keyd::Options options;
    if (int status = 0; !read_command_line(argc, argv, options, log, status)) return status;
    const std::optional<zentak::daemon::Keymap> keymap = read_keymap(options, log);
    if (!keymap) return exit_usage;

    // The stop signals, before anything that takes time, so that a stop
    // during start-up is kept.
    zentak::daemon::SignalClock clock;
    if (!clock.ok()) {
        log.write(zentak::daemon::Level::error, clock.error());
        return exit_output;
    }
    // A reader of --dry-run that goes away is a write error, not a signal death.
    signal(SIGPIPE, SIG_IGN);

    // The run, and its last line once the device and the module are gone.
    const Ending ending = serve(options, *keymap, clock, log);
    if (!ending.line.empty()) log.write(ending.level, ending.line);
    return ending.status;
}

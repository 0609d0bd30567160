// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// zentak_emu: run a program against an emulated zentak module and show what
// the module holds afterwards.
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "emulator/bus.h"
#include "emulator/i2cdev_server.h"
#include "emulator/live_view.h"
#include "emulator/module.h"
#include "emulator/options.h"
#include "emulator/report.h"
#include "emulator/snapshot.h"
#include "emulator/state_file.h"
#include "emulator/supervisor.h"
#include "emulator/unserved.h"
#include "emulator/write_all.h"

namespace {

constexpr int exit_emulator_failure = 125;
// Used when the supervisor returns a negative status. The report, snapshot and state are still
// written in that case.
constexpr int exit_cannot_run = 127;

void say(const std::string &message) { std::fprintf(stderr, "zentak_emu: %s\n", message.c_str()); }

int fail(const std::string &message) {
    say(message);
    return exit_emulator_failure;
}

// Outputs are opened before the program starts, so that a run is not made
// for nothing.
bool open_output(const std::string &path, const char *what, int &fd) {
    // O_TRUNC empties an existing file here, so its old contents are gone even if a later setup
    // step fails. O_CLOEXEC keeps the descriptor out of the program that is run. fd is overwritten
    // with -1 on failure.
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        say(std::string("cannot open the ") + what + " file " + path + ": " + std::strerror(errno));
    return fd >= 0;
}

// umockdev's library, after the one that lets signals through while the
// program opens a file umockdev does not serve (beside zentak_emu in the
// build tree, else where it was installed; without it, as umockdev alone).
std::string preloads() {
    std::string libraries = emu::I2cDevServer::preload_library;
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string beside;
    if (length > 0) {
        beside.assign(self, static_cast<size_t>(length));
        beside.resize(beside.rfind('/') + 1);
        beside += ZENTAK_EMU_OPEN_NAME;
    }
    for (const std::string &candidate : {beside, std::string(ZENTAK_EMU_OPEN_INSTALLED)})
        if (!candidate.empty() && access(candidate.c_str(), R_OK) == 0)
            return libraries.insert(0, ":").insert(0, candidate);
    return libraries;
}

// The modules and the buses they sit on: a bus for each bus number, in the
// order given, and each module's bus and index on it. The buses hold their
// modules, so neither moves once placed.
struct Rig {
    explicit Rig(size_t count) : modules(count) {}

    std::deque<emu::Module> modules;  // the first is the one a single-module run has
    std::deque<emu::Bus> buses;
    std::vector<int> bus_numbers;
    std::vector<std::pair<size_t, size_t>> where;

    emu::Bus &bus_of(size_t module) { return buses[where[module].first]; }
    size_t index_of(size_t module) const { return where[module].second; }
};

// Where the outcome goes: the state file, the report (standard error
// unless --report names a file) and the snapshot.
struct Outputs {
    emu::StateFile state;
    int report_fd = STDERR_FILENO;
    int snapshot_fd = -1;
    int state_log_fd = -1;
};

// Whatever cannot hold the outcome stops the run before the program
// starts: 0, or the status to end with (said).
int open_outputs(const emu::Options &options, Rig &rig, Outputs &out) {
    std::vector<emu::StateFile::Slot> slots;
    for (size_t i = 0; i < rig.modules.size(); ++i)
        slots.push_back({options.modules[i].bus, options.modules[i].address, &rig.modules[i]});
    std::string error;
    if (!options.state_file.empty() && !out.state.open(options.state_file, slots, error))
        return fail(error);
    if (!options.report_file.empty() && !open_output(options.report_file, "report", out.report_fd))
        return exit_emulator_failure;
    if (!options.snapshot_file.empty() &&
        !open_output(options.snapshot_file, "snapshot", out.snapshot_fd))
        return exit_emulator_failure;
    if (!options.state_log_file.empty() &&
        !open_output(options.state_log_file, "state log", out.state_log_fd))
        return exit_emulator_failure;
    return 0;
}

// Each module with its options, on its bus; false when there is no bus.
bool place_modules(const emu::Options &options, Rig &rig) {
    for (size_t i = 0; i < rig.modules.size(); ++i) {
        const emu::Options::Placed &placed = options.modules[i];
        emu::apply_options(options, rig.modules[i], i);
        const auto known = std::find(rig.bus_numbers.begin(), rig.bus_numbers.end(), placed.bus);
        if (known == rig.bus_numbers.end()) {
            rig.buses.emplace_back(rig.modules[i], placed.address, options.fail_after);
            for (const emu::Options::Outage &o : options.outages)
                rig.buses.back().add_outage(o.from, o.length);
            rig.bus_numbers.push_back(placed.bus);
            rig.where.emplace_back(rig.buses.size() - 1, 0);
        } else {
            emu::Bus &bus = rig.buses[static_cast<size_t>(known - rig.bus_numbers.begin())];
            bus.add_module(rig.modules[i], placed.address);
            rig.where.emplace_back(static_cast<size_t>(known - rig.bus_numbers.begin()),
                                   bus.modules() - 1);
        }
    }
    if (rig.buses.empty()) return false;
    for (emu::Bus &b : rig.buses) b.set_faults(options.faults);
    return true;
}

// The program on the served buses (in the live view with --live) until it
// ends, with its status and the run's length; false, with the status to
// end with (said), when it could not be served.
bool run_program(const emu::Options &options, Rig &rig, emu::Supervisor &supervisor, int &status,
                 emu::Nanos &end) {
    std::vector<std::pair<int, emu::Bus *>> served;
    for (size_t b = 0; b < rig.buses.size(); ++b)
        served.emplace_back(rig.bus_numbers[b], &rig.buses[b]);
    emu::I2cDevServer server(served);
    if (!server.ok()) {
        status = fail(server.error());
        return false;
    }
    std::fflush(stdout);
    launch::Plan program;
    program.argv = options.program;
    program.env = launch::program_environment(preloads());
    std::vector<emu::LiveView::Shown> in_view;
    for (size_t i = 0; i < rig.modules.size(); ++i)
        in_view.push_back({rig.modules.size() > 1 ? emu::module_label(options.modules[i].bus,
                                                                      options.modules[i].address,
                                                                      rig.bus_numbers.size() > 1)
                                                  : "",
                           &rig.bus_of(i), rig.index_of(i)});
    emu::LiveView view(in_view, server, supervisor);
    std::string error;
    if (options.live) {
        if (!view.open(error)) {
            status = fail(error);
            return false;
        }
        view.prepare(program);
    }
    server.start_clock();
    status = supervisor.run(program, error, options.live ? &view : nullptr);
    view.close();
    if (status < 0) {
        say(error);
        status = exit_cannot_run;
    }
    end = server.elapsed();
    for (emu::Bus &b : rig.buses) b.settle(end);
    return true;
}

// Every module's report, one after another.
std::string report_text(const emu::Options &options, Rig &rig, emu::Nanos end) {
    bool none = true;
    for (size_t i = 0; i < rig.modules.size(); ++i) {
        const emu::Bus::Counts c = rig.bus_of(i).counts(rig.index_of(i));
        none = none && c.attempted + c.other == 0;
    }
    std::string text;
    for (size_t i = 0; i < rig.modules.size(); ++i) {
        emu::Bus &on = rig.bus_of(i);
        emu::Bus::Counts counts = on.counts(rig.index_of(i));
        // Transactions to no module are the bus's: told once, with its first.
        emu::FaultCounts faults = on.fault_counts(rig.index_of(i));
        if (rig.index_of(i) != 0) counts.other = faults.stuck = 0;
        const bool last = i + 1 == rig.modules.size();
        text += on.with_module(
            [&](emu::Module &m) {
                m.advance(end);  // keys decoded after the program's last transaction
                return emu::report(m, counts, end, options.modules[i].bus,
                                   none && last ? emu::unserved_because(options.program[0]) : "",
                                   rig.bus_numbers.size() > 1, !(none && last), faults);
            },
            rig.index_of(i));
    }
    return text;
}

// The display of each module as a picture.
std::string snapshot_text(const emu::Options &options, Rig &rig) {
    if (rig.modules.size() == 1)
        return rig.buses.front().with_module(
            [&](const emu::Module &m) { return emu::snapshot_svg(m); });
    std::vector<emu::Labelled> shown;
    for (size_t i = 0; i < rig.modules.size(); ++i)
        shown.push_back(
            {emu::module_label(options.modules[i].bus, options.modules[i].address,
                               rig.bus_numbers.size() > 1),
             rig.bus_of(i).with_module([](const emu::Module &m) { return m; }, rig.index_of(i))});
    return emu::snapshot_svg(shown);
}

// The report, the snapshot and the state written. The program's own
// failure is what the caller most needs to see; a run that went well but
// could not be recorded ends with 125.
int record(const emu::Options &options, Rig &rig, Outputs &out, int status, emu::Nanos end) {
    bool recorded = true;
    const auto could_not = [&](const std::string &what) {
        say(what +
            (status != 0 ? " (the program's exit status was " + std::to_string(status) + ")" : ""));
        recorded = false;
    };
    if (!emu::write_all(out.report_fd, report_text(options, rig, end)) ||
        (out.report_fd != STDERR_FILENO && close(out.report_fd) != 0))
        could_not("cannot write the report" +
                  (options.report_file.empty() ? std::string() : " to " + options.report_file) +
                  ": " + std::strerror(errno));
    if (out.snapshot_fd >= 0 && (!emu::write_all(out.snapshot_fd, snapshot_text(options, rig)) ||
                                 close(out.snapshot_fd) != 0))
        could_not("cannot write the snapshot to " + options.snapshot_file + ": " +
                  std::strerror(errno));
    if (!options.state_file.empty()) {
        std::vector<emu::PlacedState> states;
        for (size_t i = 0; i < rig.modules.size(); ++i)
            states.push_back(
                {options.modules[i].bus, options.modules[i].address,
                 rig.bus_of(i).with_module([](const emu::Module &m) { return m.state(); },
                                           rig.index_of(i))});
        std::string error;
        if (!out.state.save(states, error)) could_not(error);
    }
    return status != 0 || recorded ? status : exit_emulator_failure;
}

}  // namespace

int main(int argc, char **argv) {
    emu::Supervisor supervisor;  // before any thread starts

    // The command line; --help and --version end here.
    emu::Options options;
    std::string error;
    if (!emu::parse_options(argc, argv, options, error))
        return fail(error + "\n(zentak_emu --help explains the options)");
    if (options.help || options.version) {
        std::fputs((options.help ? emu::usage() : emu::version_text()).c_str(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 3;
    }

    // The modules, where the outcome goes, and the buses, before the program.
    Rig rig(options.modules.size());
    Outputs out;
    if (const int status = open_outputs(options, rig, out); status != 0) return status;
    if (!place_modules(options, rig)) return fail("no bus to serve");
    for (size_t b = 0; b < rig.buses.size(); ++b)
        rig.buses[b].set_state_log(out.state_log_fd, rig.bus_numbers[b]);

    // The program's run, then what it left recorded.
    int status = 0;
    emu::Nanos end{};
    if (!run_program(options, rig, supervisor, status, end)) return status;
    return record(options, rig, out, status, end);
}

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
constexpr int exit_cannot_run = 127;

void say(const std::string &message) { std::fprintf(stderr, "zentak_emu: %s\n", message.c_str()); }

int fail(const std::string &message) {
    say(message);
    return exit_emulator_failure;
}

// Outputs are opened before the program starts, so that a run is not made
// for nothing.
bool open_output(const std::string &path, const char *what, int &fd) {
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

}  // namespace

int main(int argc, char **argv) {
    emu::Supervisor supervisor;  // before any thread starts
    emu::Options options;
    std::string error;
    if (!emu::parse_options(argc, argv, options, error))
        return fail(error + "\n(zentak_emu --help explains the options)");
    if (options.help || options.version) {
        std::fputs((options.help ? emu::usage() : emu::version_text()).c_str(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 3;
    }

    // Whatever cannot hold the outcome stops the run before the program starts.
    // The modules (the first is the one a single-module run has), and a bus
    // for each bus number, in the order given.
    std::deque<emu::Module> modules(options.modules.size());
    emu::StateFile state;
    std::vector<emu::StateFile::Slot> slots;
    for (size_t i = 0; i < modules.size(); ++i)
        slots.push_back({options.modules[i].bus, options.modules[i].address, &modules[i]});
    if (!options.state_file.empty() && !state.open(options.state_file, slots, error))
        return fail(error);
    int report_fd = STDERR_FILENO, snapshot_fd = -1;
    if (!options.report_file.empty() && !open_output(options.report_file, "report", report_fd))
        return exit_emulator_failure;
    if (!options.snapshot_file.empty() &&
        !open_output(options.snapshot_file, "snapshot", snapshot_fd))
        return exit_emulator_failure;
    std::deque<emu::Bus> buses;
    std::vector<int> bus_numbers;
    std::vector<std::pair<size_t, size_t>> where;  // each module's bus and index on it
    for (size_t i = 0; i < modules.size(); ++i) {
        const emu::Options::Placed &placed = options.modules[i];
        emu::apply_options(options, modules[i], i);
        const auto known = std::find(bus_numbers.begin(), bus_numbers.end(), placed.bus);
        if (known == bus_numbers.end()) {
            buses.emplace_back(modules[i], placed.address, options.fail_after);
            for (const emu::Options::Outage &o : options.outages)
                buses.back().add_outage(o.from, o.length);
            bus_numbers.push_back(placed.bus);
            where.emplace_back(buses.size() - 1, 0);
        } else {
            emu::Bus &bus = buses[static_cast<size_t>(known - bus_numbers.begin())];
            bus.add_module(modules[i], placed.address);
            where.emplace_back(static_cast<size_t>(known - bus_numbers.begin()), bus.modules() - 1);
        }
    }
    if (buses.empty()) return fail("no bus to serve");
    for (emu::Bus &b : buses) b.set_faults(options.faults);
    emu::Bus &bus = buses.front();
    std::vector<std::pair<int, emu::Bus *>> served;
    for (size_t b = 0; b < buses.size(); ++b) served.emplace_back(bus_numbers[b], &buses[b]);
    emu::I2cDevServer server(served);
    if (!server.ok()) return fail(server.error());
    std::fflush(stdout);
    launch::Plan program;
    program.argv = options.program;
    program.env = launch::program_environment(preloads());
    std::vector<emu::LiveView::Shown> in_view;
    for (size_t i = 0; i < modules.size(); ++i)
        in_view.push_back({modules.size() > 1 ? emu::module_label(options.modules[i].bus,
                                                                  options.modules[i].address,
                                                                  bus_numbers.size() > 1)
                                              : "",
                           &buses[where[i].first], where[i].second});
    emu::LiveView view(in_view, server, supervisor);
    if (options.live) {
        if (!view.open(error)) return fail(error);
        view.prepare(program);
    }
    server.start_clock();
    int status = supervisor.run(program, error, options.live ? &view : nullptr);
    view.close();
    if (status < 0) {
        say(error);
        status = exit_cannot_run;
    }
    const emu::Nanos end = server.elapsed();
    for (emu::Bus &b : buses) b.settle(end);

    // The program's own failure is what the caller most needs to see; a run
    // that went well but could not be recorded ends with 125.
    bool recorded = true;
    const auto could_not = [&](const std::string &what) {
        say(what +
            (status != 0 ? " (the program's exit status was " + std::to_string(status) + ")" : ""));
        recorded = false;
    };
    bool none = true;
    for (size_t i = 0; i < modules.size(); ++i) {
        const emu::Bus::Counts c = buses[where[i].first].counts(where[i].second);
        none = none && c.attempted + c.other == 0;
    }
    std::string text;
    for (size_t i = 0; i < modules.size(); ++i) {
        emu::Bus &on = buses[where[i].first];
        emu::Bus::Counts counts = on.counts(where[i].second);
        // Transactions to no module are the bus's: told once, with its first.
        emu::FaultCounts faults = on.fault_counts(where[i].second);
        if (where[i].second != 0) counts.other = faults.stuck = 0;
        const bool last = i + 1 == modules.size();
        text += on.with_module(
            [&](emu::Module &m) {
                m.advance(end);  // keys decoded after the program's last transaction
                return emu::report(m, counts, end, options.modules[i].bus,
                                   none && last ? emu::unserved_because(options.program[0]) : "",
                                   bus_numbers.size() > 1, !(none && last), faults);
            },
            where[i].second);
    }
    if (!emu::write_all(report_fd, text) || (report_fd != STDERR_FILENO && close(report_fd) != 0))
        could_not("cannot write the report" +
                  (options.report_file.empty() ? std::string() : " to " + options.report_file) +
                  ": " + std::strerror(errno));
    if (snapshot_fd >= 0) {
        std::string svg;
        if (modules.size() == 1) {
            svg = bus.with_module([&](const emu::Module &m) { return emu::snapshot_svg(m); });
        } else {
            std::vector<emu::Labelled> shown;
            for (size_t i = 0; i < modules.size(); ++i)
                shown.push_back(
                    {emu::module_label(options.modules[i].bus, options.modules[i].address,
                                       bus_numbers.size() > 1),
                     buses[where[i].first].with_module([](const emu::Module &m) { return m; },
                                                       where[i].second)});
            svg = emu::snapshot_svg(shown);
        }
        if (!emu::write_all(snapshot_fd, svg) || close(snapshot_fd) != 0)
            could_not("cannot write the snapshot to " + options.snapshot_file + ": " +
                      std::strerror(errno));
    }
    if (!options.state_file.empty()) {
        std::vector<emu::PlacedState> states;
        for (size_t i = 0; i < modules.size(); ++i)
            states.push_back(
                {options.modules[i].bus, options.modules[i].address,
                 buses[where[i].first].with_module([](const emu::Module &m) { return m.state(); },
                                                   where[i].second)});
        if (!state.save(states, error)) could_not(error);
    }
    return status != 0 || recorded ? status : exit_emulator_failure;
}

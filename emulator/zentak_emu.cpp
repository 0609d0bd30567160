// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// zentak_emu: run a program against an emulated zentak module and show what
// the module holds afterwards.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "emulator/bus.h"
#include "emulator/i2cdev_server.h"
#include "emulator/module.h"
#include "emulator/options.h"
#include "emulator/report.h"
#include "emulator/state_file.h"
#include "emulator/supervisor.h"

namespace {

constexpr int exit_emulator_failure = 125;
constexpr int exit_cannot_run = 127;

void say(const std::string &message) { std::fprintf(stderr, "zentak_emu: %s\n", message.c_str()); }

int fail(const std::string &message) {
    say(message);
    return exit_emulator_failure;
}

bool write_all(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    emu::Supervisor supervisor;  // before any thread starts
    emu::Options options;
    std::string error;
    if (!emu::parse_options(argc, argv, options, error))
        return fail(error + "\n(zentak_emu --help explains the options)");
    if (options.help) {
        std::fputs(emu::usage().c_str(), stdout);
        return 0;
    }

    // Whatever cannot hold the outcome stops the run before the program starts.
    emu::Module module;
    emu::StateFile state;
    if (!options.state_file.empty() && !state.open(options.state_file, module, error))
        return fail(error);
    int report_fd = STDERR_FILENO;
    if (!options.report_file.empty()) {
        report_fd =
            open(options.report_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (report_fd < 0)
            return fail("cannot open the report file " + options.report_file + ": " +
                        std::strerror(errno));
    }
    emu::apply_options(options, module);

    emu::Bus bus(module, options.address, options.fail_after);
    emu::I2cDevServer server(bus, options.bus_number);
    if (!server.ok()) return fail(server.error());
    std::fflush(stdout);
    launch::Spec program;
    program.argv = options.program;
    program.env = server.program_environment();
    server.start_clock();
    int status = supervisor.run(program, error);
    if (status < 0) {
        say(error);
        status = exit_cannot_run;
    }
    const emu::Nanos end = server.elapsed();

    // The program's own failure is what the caller most needs to see; a run
    // that went well but could not be recorded ends with 125.
    bool recorded = true;
    const auto could_not = [&](const std::string &what) {
        say(what +
            (status != 0 ? " (the program's exit status was " + std::to_string(status) + ")" : ""));
        recorded = false;
    };
    const emu::Bus::Counts counts = bus.counts();
    const std::string text = bus.with_module([&](emu::Module &m) {
        m.advance(end);  // keys decoded after the program's last transaction
        return emu::report(m, counts, end);
    });
    if (!write_all(report_fd, text) || (report_fd != STDERR_FILENO && close(report_fd) != 0))
        could_not("cannot write the report" +
                  (options.report_file.empty() ? std::string() : " to " + options.report_file) +
                  ": " + std::strerror(errno));
    if (!options.state_file.empty() &&
        !bus.with_module([&](emu::Module &m) { return state.save(m, error); }))
        could_not(error);
    return status != 0 || recorded ? status : exit_emulator_failure;
}

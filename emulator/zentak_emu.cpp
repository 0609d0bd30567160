// zentak_emu: run a program against an emulated zentak module and show what
// the module holds afterwards.
#include <signal.h>

#include <cstdio>
#include <fstream>

#include "emulator/bus.h"
#include "emulator/i2cdev_server.h"
#include "emulator/launcher.h"
#include "emulator/module.h"
#include "emulator/options.h"
#include "emulator/report.h"
#include "emulator/state_file.h"

namespace {

constexpr int exit_emulator_failure = 125;
constexpr int exit_cannot_run = 127;

int fail(const std::string &message) {
    std::fprintf(stderr, "zentak_emu: %s\n", message.c_str());
    return exit_emulator_failure;
}

// Runs the program and waits for it. Ctrl-C is for the program: this process
// outlives it to report, and the program gets the default handling back.
int run_program(const std::vector<std::string> &argv, emu::I2cDevServer &server) {
    launch::Spec spec;
    spec.argv = argv;
    spec.env = server.program_environment();
    spec.default_signals = {SIGINT, SIGQUIT, SIGPIPE};
    struct sigaction ignore {
    }, old_int{}, old_quit{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);
    server.start_clock();
    launch::Child child(spec);
    const int status = child.ok() ? child.wait() : exit_cannot_run;
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    if (!child.ok()) std::fprintf(stderr, "zentak_emu: %s\n", child.error().c_str());
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    emu::Options options;
    std::string error;
    if (!emu::parse_options(argc, argv, options, error))
        return fail(error + "\n(zentak_emu --help explains the options)");
    if (options.help) {
        std::fputs(emu::usage().c_str(), stdout);
        return 0;
    }

    emu::Module module;
    if (!options.state_file.empty() && !emu::load_state(options.state_file, module, error))
        return fail(error);
    emu::apply_options(options, module);

    emu::Bus bus(module, options.address, options.fail_after);
    emu::I2cDevServer server(bus, options.bus_number);
    if (!server.ok()) return fail(server.error());
    std::fflush(stdout);
    const int status = run_program(options.program, server);
    const emu::Nanos end = server.elapsed();

    const emu::Bus::Counts counts = bus.counts();
    const std::string text = bus.with_module([&](emu::Module &m) {
        m.advance(end);  // keys decoded after the program's last transaction
        return emu::report(m, counts, end);
    });
    if (options.report_file.empty()) {
        std::fputs(text.c_str(), stderr);
    } else {
        std::ofstream out(options.report_file, std::ios::trunc);
        if (!(out << text)) return fail("cannot write the report to " + options.report_file);
    }
    if (!options.state_file.empty() && !bus.with_module([&](emu::Module &m) {
            return emu::save_state(options.state_file, m, error);
        }))
        return fail(error);
    return status;
}

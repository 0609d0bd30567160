// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// zentak_emu: run a program against an emulated zentak module and show what
// the module holds afterwards.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "emulator/bus.h"
#include "emulator/i2cdev_server.h"
#include "emulator/module.h"
#include "emulator/options.h"
#include "emulator/report.h"

namespace {

constexpr int exit_emulator_failure = 125;

int fail(const std::string &message) {
    std::fprintf(stderr, "zentak_emu: %s\n", message.c_str());
    return exit_emulator_failure;
}

bool load_state(const std::string &path, emu::Module &module, std::string &error) {
    std::ifstream in(path);
    if (!in) return true;  // a first run starts from a fresh module
    std::stringstream text;
    text << in.rdbuf();
    if (!module.deserialise(text.str())) {
        error = "the state file " + path + " is not one that zentak_emu wrote";
        return false;
    }
    return true;
}

bool save_state(const std::string &path, const emu::Module &module) {
    std::ofstream out(path, std::ios::trunc);
    out << module.serialise();
    return static_cast<bool>(out.flush());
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
    if (!options.state_file.empty() && !load_state(options.state_file, module, error))
        return fail(error);
    emu::apply_options(options, module);

    emu::Bus bus(module, options.address, options.fail_after);
    emu::I2cDevServer server(bus, options.bus_number);
    if (!server.ok()) return fail(server.error());
    std::fflush(stdout);
    const int status = server.run(options.program);
    if (status == 127 && !server.ok())
        std::fprintf(stderr, "zentak_emu: %s\n", server.error().c_str());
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
    if (!options.state_file.empty() &&
        !bus.with_module([&](emu::Module &m) { return save_state(options.state_file, m); }))
        return fail("cannot write the state file " + options.state_file);
    return status;
}

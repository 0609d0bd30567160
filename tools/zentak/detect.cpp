// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// detect: what answers on each bus, and which of it is a zentak module.
// Probing only reads; identifying writes the version and ID commands, so it
// waits for -y.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frontend/frontend.h"
#include "tools/zentak/buses.h"
#include "tools/zentak/commands.h"
#include "zentak/zentak.h"

namespace cli {

namespace {

// Scans the chosen buses and reports what answered, as JSON or as text. run_detect() parses its
// options, takes the paths from bus_devices(), probes each into a BusScan and, with -y, passes the
// addresses that no kernel driver uses to identify(). The finished list goes to as_json() or
// print_text(), so no result is printed before the last bus is done. Both also need to know
// whether -y was given, since without it a false zentak field means "not asked", not "no".
nlohmann::ordered_json as_json(const std::vector<BusScan> &scans, bool identify_asked) {
    nlohmann::ordered_json buses = nlohmann::ordered_json::array();
    for (const BusScan &scan : scans) {
        nlohmann::ordered_json bus = {{"bus", scan.path}};
        // A bus that failed gets "error" and no "addresses" key, which keeps it apart from one
        // where nothing answered: that has an empty array.
        if (scan.error) {
            bus["error"] = std::strerror(scan.error);
            buses.push_back(bus);
            continue;
        }
        nlohmann::ordered_json addresses = nlohmann::ordered_json::array();
        for (const Found &f : scan.found) {
            nlohmann::ordered_json a = {{"address", f.address}, {"in_use", f.in_use}};
            // "zentak" is left out when nobody asked, so a script can tell that from false.
            // Without -y, an entry for 0x3c is just address 60 and in_use.
            if (identify_asked && !f.in_use) {
                a["zentak"] = f.zentak;
                if (f.identified) {
                    a["version"] = f.version;
                    a["id"] = f.id;
                }
            }
            addresses.push_back(a);
        }
        bus["addresses"] = addresses;
        buses.push_back(bus);
    }
    return {{"buses", buses}};
}

void print_text(const std::vector<BusScan> &scans, bool identify_asked) {
    bool any_unidentified = false;
    for (const BusScan &scan : scans) {
        if (scan.error) {
            const std::string hint = hint_for(scan.error);
            print_or_die("%s: %s: %s%s%s\n", scan.path.c_str(),
                         scan.opened ? "cannot scan" : "cannot open", std::strerror(scan.error),
                         hint.empty() ? "" : "; ", hint.c_str());
            continue;
        }
        if (scan.found.empty()) {
            print_or_die("%s: nothing answers\n", scan.path.c_str());
            continue;
        }
        print_or_die("%s:\n", scan.path.c_str());
        for (const Found &f : scan.found) {
            if (f.in_use) {
                print_or_die("  0x%02x  UU, used by a kernel driver\n", f.address);
            } else if (!identify_asked) {
                print_or_die("  0x%02x  answers\n", f.address);
                // Remembered so that the advice about -y comes once, after the last bus, and only
                // if it could tell more.
                any_unidentified = true;
            } else if (f.zentak) {
                print_or_die("  0x%02x  zentak module, firmware %s, device ID 0x%04x\n", f.address,
                             f.version.c_str(), f.id);
            } else {
                print_or_die("  0x%02x  answers, not a zentak module\n", f.address);
            }
        }
    }
    if (any_unidentified)
        print_or_die(
            "zentak detect -y tells which are zentak modules (it writes a command to each)\n");
}

}  // namespace

int run_detect(const Context &context, int argc, char **argv) {
    bool yes = false;
    const Option options[] = {{"yes", 'y'}};
    const int first = parse_command_options(*find_command("detect"), argc, argv, options,
                                            [&](int, const char *) { yes = true; });
    refuse_operands(*find_command("detect"), argc, argv, first);
    const std::vector<std::string> paths = bus_devices(context);
    if (paths.empty())
        fail(exit_module, "%s; zentak doctor checks the set-up", hint_for(ENOENT).c_str());
    std::vector<BusScan> scans;
    for (const std::string &path : paths) {
        BusScan scan = probe(path);
        if (yes)
            for (Found &f : scan.found)
                if (!f.in_use) identify(path, f);
        scans.push_back(std::move(scan));
    }
    if (context.json)
        print_or_die("%s\n", as_json(scans, yes).dump(2).c_str());
    else
        print_text(scans, yes);
    for (const BusScan &scan : scans)
        if (scan.error == 0) return exit_ok;
    return exit_module;
}

}  // namespace cli

// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// doctor: the set-up checked step by step, each step "ok" or the problem
// and its fix. A step that later ones need ends the run when it fails.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "tools/zentak/board.h"
#include "tools/zentak/buses.h"
#include "tools/zentak/commands.h"
#include "tools/zentak/settings.h"
#include "zentak/compound.hpp"
#include "zentak/zentak.h"

namespace cli {

namespace {

// Walks from the system (i2c-dev, bus devices) to the bus, then the module on it, and prints one
// line per finding. run_doctor drives it: a given address leads through check_bus and
// given_address to check_module, while without one modules_found picks the modules from the buses
// that check_bus could open. Findings go through ok(), problem() or a plain note, and problem()
// also clears the shared all_well, which becomes the exit status. The ROM choice is shared too:
// run_doctor sets it before any module is checked, and say_rom prints it.
constexpr const char *i2c_group = "i2c";
// Shell text for the user to paste. The write goes through sudo tee because a plain redirection
// would be done by the user's own shell, without root's rights; the trigger applies the rule to
// devices that exist already.
constexpr const char *udev_rule =
    "echo 'SUBSYSTEM==\"i2c-dev\", GROUP=\"i2c\", MODE=\"0660\"' | sudo tee "
    "/etc/udev/rules.d/60-i2c.rules; sudo udevadm trigger";

bool all_well = true;
long bus_test_reads = 0;  // --bus-test

void ok(const std::string &what) { print_or_die("%s: ok\n", what.c_str()); }

// An empty fix also drops the "; ", for problems whose text says all there is to say.
void problem(const std::string &what, const std::string &fix) {
    print_or_die("%s%s%s\n", what.c_str(), fix.empty() ? "" : "; ", fix.c_str());
    all_well = false;
}

bool is_directory(const char *path) {
    struct stat s {};
    return stat(path, &s) == 0 && S_ISDIR(s.st_mode);
}

// The separator goes in once text holds something: "a" and "b" give "a, b", and an empty list
// gives an empty string.
std::string joined(const std::vector<std::string> &items) {
    std::string text;
    for (const std::string &item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
}

// Uses the effective user, the one whose rights count when the bus is opened. A user without a
// passwd entry is shown by number.
std::string user_name() {
    const passwd *user = getpwuid(geteuid());
    return user ? user->pw_name : std::to_string(geteuid());
}

// Asks the kernel for the groups this process runs with, not the group database. A membership
// added since login is therefore missing here though listed_in_group() finds it, and
// permission_fix() relies on that difference.
bool in_group_now(gid_t gid) {
    // Checked separately because getgroups() need not include the effective group.
    if (getegid() == gid) return true;
    // A size of 0 makes getgroups() return the number of groups without writing any.
    const int n = getgroups(0, nullptr);
    std::vector<gid_t> groups(n > 0 ? n : 0);
    if (n > 0 && getgroups(n, groups.data()) == n)
        for (gid_t g : groups)
            if (g == gid) return true;
    return false;
}

// Looks at the names in the group database entry, a list ended by a null pointer. A user who has
// the group as primary group need not be named there.
bool listed_in_group(const group &g, const std::string &user) {
    for (char **member = g.gr_mem; member && *member; ++member)
        if (user == *member) return true;
    return false;
}

// What lets this user at the bus device, in the order to do it.
std::string permission_fix(const std::string &path) {
    const std::string user = user_name();
    // The entry lies in storage that a later getgr* call may overwrite, so make no such call
    // before the last use of g.
    const group *g = getgrnam(i2c_group);
    if (!g)
        return "create the i2c group (sudo groupadd --system i2c), give it the bus devices with "
               "a udev rule (" +
               std::string(udev_rule) + ") and add yourself: sudo usermod -aG i2c " + user +
               ", then log in again";
    std::string fix;
    struct stat s {};
    // 060 is read and write for the group, and both bits are needed: mode 0660 leaves 060 and
    // passes, 0640 leaves 040 and gets the udev advice. If stat fails, this part is skipped.
    if (stat(path.c_str(), &s) == 0 && (s.st_gid != g->gr_gid || (s.st_mode & 060) != 060))
        fix = "give the bus devices to the i2c group with a udev rule (" + std::string(udev_rule) +
              ")";
    // Independent of the device's own group and mode, so the advice can hold both parts. A user
    // already listed needs a new login alone, as a running session keeps the groups it started
    // with.
    if (!in_group_now(g->gr_gid)) {
        if (!fix.empty()) fix += ", and ";
        fix += listed_in_group(*g, user) ? "log in again, so that your membership of the i2c "
                                           "group takes effect"
                                         : "add yourself to the i2c group: sudo usermod -aG i2c " +
                                               user + ", then log in again";
    }
    if (fix.empty()) fix = "run as root to see whether that helps";
    return fix;
}

// What every bus needs: i2c-dev and the bus devices.
void check_system() {
    // A failure in this function is reported but does not end the run; check_bus finds out for
    // itself whether a bus can be used.
    if (is_directory("/sys/class/i2c-dev"))
        ok("i2c-dev");
    else
        problem("i2c-dev: not loaded (no /sys/class/i2c-dev)",
                "load it: sudo modprobe i2c-dev, and add i2c-dev to /etc/modules for the next "
                "boot");
    const std::vector<std::string> all = all_bus_devices();
    if (all.empty())
        problem("bus devices: none (no /dev/i2c-*)",
                "enable the board's I2C controller (its device tree or boot configuration), then "
                "load i2c-dev");
    else
        ok("bus devices (" + joined(all) + ")");
}

// The bus device there, open to this user, and its speed.
bool check_bus(const std::string &bus) {
    const std::vector<std::string> all = all_bus_devices();
    struct stat s {};
    if (stat(bus.c_str(), &s) != 0) {
        problem("bus " + bus + ": " + std::strerror(errno),
                all.empty() ? "the bus appears once I2C is enabled"
                            : "give one of " + joined(all) + " with -b or ZENTAK_I2C_BUS");
        return false;
    }
    ok("bus " + bus);
    const int fd = open(bus.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == EACCES || error == EPERM)
            problem("permission on " + bus + ": denied for " + user_name() + " (" +
                        std::strerror(error) + ")",
                    permission_fix(bus));
        else
            problem("opening " + bus + ": " + std::strerror(error), hint_for(error));
        return false;
    }
    close(fd);
    ok("permission on " + bus);
    const BusBoard board = board_of(bus);
    if (!board.model.empty()) print_or_die("board: %s\n", board.model.c_str());
    if (board.hz != 0)
        ok("bus speed " + std::to_string(board.hz / 1000) + " kHz");
    else
        print_or_die(
            "bus speed: not shown by the system (no clock-frequency in the device tree)\n");
    if (board.broadcom) {
        if (board.stretch_timeout_ms >= 0)
            ok("clock-stretch timeout " + std::to_string(board.stretch_timeout_ms) +
               " ms (i2c_bcm2835's clk_tout_ms)");
        else
            print_or_die(
                "clock-stretch timeout: not shown (no "
                "/sys/module/i2c_bcm2835/parameters/clk_tout_ms)\n");
    }
    return true;
}

// Expects values that were all read without error; check_module calls it in that case alone.
void check_settings(const SettingValues &values) {
    const std::vector<SettingsProblem> problems = settings_problems(values);
    for (const SettingsProblem &p : problems) problem(p.what, p.fix);
    if (problems.empty()) ok("keypad settings");
}

// The address -a or ZENTAK_ADDRESS gives; false, after saying so, for a
// variable that is no address.
bool given_address(const Context &context, uint8_t &address) {
    // A negative number means that no address came with the option. The option is taken before the
    // variable, which is then not even parsed.
    if (context.address >= 0) {
        address = static_cast<uint8_t>(context.address);
        return true;
    }
    frontend::Message error;
    if (frontend::parse_address(context.address_variable, "ZENTAK_ADDRESS", address, error))
        return true;
    problem(std::string("module: ") + error.text, "");
    return false;
}

// Bus and address belong together, since the same address can answer on more than one bus.
struct Where {
    std::string bus;
    uint8_t address;
};

// Gives "0x27" or, with the bus, "0x27 on /dev/i2c-1", separated by commas. An item longer than 95
// characters is cut.
std::string listed(const std::vector<Where> &places, bool with_bus) {
    std::vector<std::string> items;
    for (const Where &w : places) {
        char item[96];
        std::snprintf(item, sizeof item, "0x%02x%s%s", w.address, with_bus ? " on " : "",
                      with_bus ? w.bus.c_str() : "");
        items.push_back(item);
    }
    return joined(items);
}

// Without an address, what to check: the addresses that answer on the
// buses, found as detect finds them (by reading only). The one that
// answers is checked whatever it is; where several answer, each is asked
// for its version and ID, as detect -y asks, and every zentak module among
// them is checked.
std::vector<Where> modules_found(const std::vector<std::string> &buses) {
    std::vector<Where> answering;
    for (const std::string &bus : buses)
        for (const Found &f : probe(bus).found)
            if (!f.in_use) answering.push_back({bus, static_cast<uint8_t>(f.address)});
    const std::string on = joined(buses);
    // No identify() here: check_module judges the reply itself and reports a chip that is no
    // zentak module.
    if (answering.size() == 1) {
        print_or_die("module: no address given; 0x%02x is the one address that answers on %s\n",
                     answering[0].address, answering[0].bus.c_str());
        return answering;
    }
    // An empty result means the problem has been reported already, so run_doctor need not say
    // more.
    if (answering.empty()) {
        problem("module: no address given, and nothing answers on " + on,
                "check the wiring and the power, or give -a ADDRESS");
        return {};
    }
    std::vector<Where> modules, others;
    for (const Where &w : answering) {
        // Starts from a Found that holds just the address; identify() fills in what the sorting
        // below reads.
        Found f(w.address);
        identify(w.bus, f);
        if (f.zentak)
            modules.push_back(w);
        else
            others.push_back(w);
    }
    // Bus names are added to the list when more than one bus was searched; with a single bus the
    // text before the list names it.
    const bool several_buses = buses.size() > 1;
    const std::string count = std::to_string(answering.size());
    const std::string where = on + " (" + listed(answering, several_buses) + ")";
    if (modules.empty()) {
        problem("module: no address given, and none of the " + count +
                    " addresses that answer on " + where + " replies as a zentak module",
                "check the wiring and the power, or give the module's with -a ADDRESS");
        return {};
    }
    const std::string what = count + " addresses answer on " + where;
    print_or_die("modules: no address given; %s, %zu of them zentak modules, each checked below\n",
                 what.c_str(), modules.size());
    if (!others.empty())
        print_or_die("not zentak modules, left alone: %s\n", listed(others, true).c_str());
    return modules;
}

// Who takes the module's keys (the key claim), and where others read them.
void show_key_reader(int handle) {
    // Set beforehand so that the text below can tell what is known: with a pid but no name it
    // reads "a program (pid 812)", and without a pid "another program".
    int32_t pid = 0;
    char name[64] = "";
    const int held = zentak_keys_holder(handle, &pid, name, sizeof name);
    if (held <= 0) {
        print_or_die("keys: no program reads them now\n");
        return;
    }
    const std::string who =
        pid > 0 ? std::string(*name ? name : "a program") + " (pid " + std::to_string(pid) + ")"
                : "another program";
    print_or_die("keys: read by %s\n", who.c_str());
    char device[256] = "";
    zentak_key_device(handle, device, sizeof device);
    // The path is a name to look for, not proof that the device exists. A missing device is a
    // note, not a problem.
    struct stat s {};
    if (stat(device, &s) == 0)
        ok(std::string("key device ") + device);
    else
        print_or_die("key device: none (no %s), so only that program gets the keys\n", device);
}

// True while the library keeps the module's interruption record: only then
// can it count the writes of every program.
bool record_kept(int handle) {
    uint32_t display = 0, settings = 0;
    return zentak_write_counts(handle, &display, &settings) == 0;
}

std::string owner_name(uid_t uid) {
    const passwd *user = getpwuid(uid);
    return user ? user->pw_name : std::to_string(uid);
}

// Whether the library could keep the module's interruption record, and if
// not, why and what to do; a connection that is no bus device has none.
void say_record(int handle) {
    constexpr const char *folder = "/run/lock";
    struct stat device {};
    if (fstat(handle, &device) != 0 || !S_ISCHR(device.st_mode)) return;
    char path[96];
    std::snprintf(path, sizeof path, "%s/zentak.%llx.%llu", folder,
                  static_cast<unsigned long long>(device.st_dev),
                  static_cast<unsigned long long>(device.st_ino));
    if (record_kept(handle)) {
        print_or_die("interruption record: kept in %s\n", path);
        return;
    }
    const std::string lost = "interruption record: not kept (";
    const std::string meaning =
        "), so a program stopped in the middle of a settings write will not be noticed by the "
        "next one";
    struct stat s {};
    if (stat(folder, &s) != 0 || !S_ISDIR(s.st_mode)) {
        problem(lost + "no " + folder + meaning,
                std::string("make it as the system has it: sudo install -d -m 1777 ") + folder);
    } else if (faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) != 0) {
        const int error = errno;
        problem(lost + folder + " is not writable for " + user_name() + ": " +
                    std::strerror(error) + meaning,
                error == EROFS ? std::string("mount a writable one there, as the system has it: "
                                             "sudo mount -t tmpfs -o mode=1777 tmpfs ") +
                                     folder
                               : std::string("let its users write there, as the system has it: "
                                             "sudo chmod 1777 ") +
                                     folder);
    } else if (lstat(path, &s) == 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(s.st_mode & 07777));
        problem(lost + path + " is not one to trust: owner " + owner_name(s.st_uid) + ", mode " +
                    mode + ", " + std::to_string(s.st_nlink) +
                    (s.st_nlink == 1 ? " name" : " names") + meaning,
                std::string("remove it, and the next program makes it anew: sudo rm ") + path);
    } else {
        problem(lost + "it cannot be made in " + folder + meaning, "");
    }
}

// What text is mapped to, and how to tell the display's ROM: the codes
// whose glyphs differ most plainly between the two.
std::string rom_text;  // set by run_doctor
// When set, rom_text holds the whole problem text instead of a ROM's name, so say_rom must test
// this before using it.
bool rom_wrong = false;

// Runs for each module that answers, so with several modules the same lines come again under each
// heading.
void say_rom() {
    if (rom_wrong) {
        problem(rom_text, "give a00 or a02");
        return;
    }
    print_or_die(
        "character ROM: text goes out for %s (--rom, ZENTAK_ROM); to see which the "
        "display has, zentak charmap --page 14: 0xE4 shows μ on a00 and ä on a02, 0xF7 π "
        "on a00 and ÷ on a02\n",
        rom_text.c_str());
}

void check_module(const std::string &bus, uint8_t address) {
    char where[64];
    std::snprintf(where, sizeof where, "module at 0x%02x", address);
    const int handle = zentak_join_bus(bus.c_str(), address);
    if (handle < 0) {
        const int error = errno;
        problem(std::string(where) + ": " + std::strerror(error), hint_for(error));
        return;
    }
    zentak_hold(handle);
    zentak_clearError();
    char version[32] = "";
    Version(handle, version);
    const uint16_t id = ID(handle);
    if (const int error = zentak_error(); error != 0) {
        problem(std::string(where) + ": no answer (" + std::strerror(error) + ")", hint_for(error));
    } else {
        ok(where);
        char identity[96];
        std::snprintf(identity, sizeof identity, "version and ID: firmware %s, device ID 0x%04x",
                      version, id);
        if (!zentak::is_module_reply(version, id))
            problem(std::string(identity) + " is no module's reply",
                    "check the address: another chip answers there (zentak detect -y)");
        else
            ok(identity);
        if (bus_test_reads > 0) {
            const BusTest test = run_bus_test(handle, bus_test_reads);
            if (test.failed() == 0)
                ok(bus_test_summary(test));
            else
                problem(bus_test_summary(test), bus_test_fix(test, board_of(bus)));
        }
        SettingValues values{};
        int failed = 0;
        for (size_t i = 0; i < setting_count; ++i) {
            const zentak::SettingRead read =
                zentak::read_keypad_setting(handle, zentak::keypad_settings[i]);
            values[i] = read.value;
            if (failed == 0) failed = read.error;
        }
        if (failed != 0)
            problem(
                std::string("keypad settings: cannot read them (") + std::strerror(failed) + ")",
                hint_for(failed));
        else
            check_settings(values);
        say_record(handle);
        show_key_reader(handle);
        say_rom();
    }
    zentak_release(handle);
    zentak_close(handle);
}

}  // namespace

int run_doctor(const Context &context, int argc, char **argv) {
    const Option options[] = {{"bus-test", 't', "N"}};
    const int first = parse_command_options(
        *find_command("doctor"), argc, argv, options, [](int key_option, const char *value) {
            if (key_option == 't') bus_test_reads = parse_number(value, 1, 1000000, "--bus-test");
        });
    refuse_operands(*find_command("doctor"), argc, argv, first);
    // A wrong ZENTAK_ROM is one more problem here, not a usage error.
    const char *rom = context.rom ? context.rom : context.rom_variable;
    rom_text = "a00";
    if (rom && *rom) {
        if (const auto known = zentak::rom::rom_named(rom)) {
            rom_text = zentak::rom::rom_name(*known);
        } else {
            rom_text = std::string("character ROM: ZENTAK_ROM \"") + rom + "\" is no character ROM";
            rom_wrong = true;
        }
    }
    check_system();
    if (has_address(context)) {
        const std::string bus = bus_path(context);
        uint8_t address = 0;
        if (check_bus(bus) && given_address(context, address)) check_module(bus, address);
        return all_well ? exit_ok : exit_module;
    }
    // Without an address: every module on the bus that -b or ZENTAK_I2C_BUS
    // names, or else on every bus, as detect looks.
    std::vector<std::string> buses = bus_devices(context);
    if (buses.empty()) buses = {bus_path(context)};
    std::vector<std::string> open;
    for (const std::string &bus : buses)
        if (check_bus(bus)) open.push_back(bus);
    if (open.empty()) return exit_module;
    const std::vector<Where> modules = modules_found(open);
    const bool headings = modules.size() > 1;
    for (const Where &m : modules) {
        if (headings) print_or_die("--- module at 0x%02x on %s ---\n", m.address, m.bus.c_str());
        check_module(m.bus, m.address);
    }
    return all_well ? exit_ok : exit_module;
}

}  // namespace cli

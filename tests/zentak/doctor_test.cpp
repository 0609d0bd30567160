// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// zentak doctor on the set-ups people meet: no bus at all, a bus they may not
// open, a bus with no module, a module with settings that cannot work, and
// all well. Each line is compared whole, fix included.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glob.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "tests/support/cases.h"
#include "tests/support/emulate.h"

namespace {

// Runs zentak, mostly its doctor command, and compares its report with texts put together from
// shared line constants. emulated runs a program against an emulated bus and modules,
// without_sysfs runs it where there is no bus. The report goes from the buses to the module, its
// settings, the interruption record, the readers of the keys and the ROM, and ends early when a
// bus or module cannot be reached. Tests that need other settings first run zentak set with a
// --state file and hand the same file to the doctor. Its status is 0 when all is well and 2 when a
// check finds a problem.
const std::string buses_ok =
    "i2c-dev: ok\n"
    "bus devices (/dev/i2c-1): ok\n"
    "bus /dev/i2c-1: ok\n"
    "permission on /dev/i2c-1: ok\n"
    "bus speed: not shown by the system (no clock-frequency in the device tree)\n";

// After each module's checks: what text is mapped to, and how to tell the ROM.
const std::string rom_line =
    "character ROM: text goes out for a00 (--rom, ZENTAK_ROM); to see which the display has, "
    "zentak charmap --page 14: 0xE4 shows μ on a00 and ä on a02, 0xF7 π on a00 and ÷ on a02\n";

// The record's file is named by the emulated bus device's numbers, which
// change from run to run: they are compared as the manual names them.
const std::string record_line = "interruption record: kept in /run/lock/zentak.DEV.INODE\n";

EmuRun emulated(const std::vector<std::string> &options, const std::vector<std::string> &program,
                const std::vector<std::string> &env = {}) {
    EmuRun run = emulate(options, program, env);
    // For example, zentak.1a.4711 becomes zentak.DEV.INODE: the pattern takes hex digits, a point
    // and decimal digits. A name of another form would stay as it is and fail the comparison.
    run.result.out =
        std::regex_replace(run.result.out, std::regex("/run/lock/zentak\\.[0-9a-f]+\\.[0-9]+"),
                           "/run/lock/zentak.DEV.INODE");
    return run;
}

const std::string no_i2c_dev =
    "i2c-dev: not loaded (no /sys/class/i2c-dev); load it: sudo modprobe i2c-dev, and add "
    "i2c-dev to /etc/modules for the next boot\n"
    "bus devices: none (no /dev/i2c-*); enable the board's I2C controller (its device tree or "
    "boot configuration), then load i2c-dev\n";

bool machine_has_i2c_buses() {
    glob_t found{};
    // glob gives 0 only when something matched; no match and a failed search both count as no bus.
    // found starts zeroed, so globfree has nothing undefined to free.
    const bool any = glob("/dev/i2c-*", 0, nullptr, &found) == 0;
    globfree(&found);
    return any;
}

// umockdev-run gives the program an empty /sys: no i2c-dev, no adapters.
// (Its preload library comes before a sanitizer build's run-time library,
// which would refuse to start without being told that this is fine.)
RunResult without_sysfs(const std::vector<std::string> &program) {
    // The -- ends umockdev-run's own options; without it, a -a or -b meant for the program could
    // be taken as one of them.
    std::vector<std::string> args{"--"};
    args.insert(args.end(), program.begin(), program.end());
    return run_program("umockdev-run", args, {"ASAN_OPTIONS=verify_asan_link_order=0"});
}

TEST(Doctor, NoBus) {
    if (machine_has_i2c_buses()) GTEST_SKIP() << "this machine has I2C buses of its own";
    const RunResult r = without_sysfs({ZENTAK, "-a", "0x3c", "doctor"});
    // An address is given, yet the report stops at the bus: with no device to open, there is no
    // line about the module, the record or the ROM.
    EXPECT_EQ(r.out, no_i2c_dev +
                         "bus /dev/i2c-1: No such file or directory; the bus appears "
                         "once I2C is enabled\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 2);
}

TEST(Detect, NoBusSaysItsHintOnce) {
    if (machine_has_i2c_buses()) GTEST_SKIP() << "this machine has I2C buses of its own";
    const RunResult r = without_sysfs({ZENTAK, "detect"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "Error: no I2C bus device (/dev/i2c-*): enable I2C on the board and load i2c-dev; "
              "zentak doctor checks the set-up\n");
    EXPECT_EQ(r.status, 2);
}

// A folder under /tmp that every user may enter and read, removed when the
// test ends.
struct SharedFolder {
    // Empty when the folder could not be made ready; the test checks this before using it and
    // skips.
    std::string path;
    SharedFolder() {
        char name[] = "/tmp/zentak-doctor-XXXXXX";
        // mkdtemp makes the folder with mode 0700, which only its owner may enter; 0755 opens it
        // to nobody. It also writes the chosen name into the array, so name cannot be a string
        // literal.
        if (mkdtemp(name) && chmod(name, 0755) == 0) path = name;
    }
    ~SharedFolder() {
        // With an error_code, remove_all reports a failed removal instead of throwing; an
        // exception leaving a destructor would end the whole test program.
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

// A bus device the user may not open: a file of mode 000, opened as nobody
// (setpriv drops root, which would open it regardless) or, when the test is
// not run as root, as the user running it. nobody cannot reach a build tree
// in a private home (mode 0700, as adduser makes it), so it runs a copy of
// the command and of the library it loads, in a folder it can read.
TEST(Doctor, BusWithoutPermission) {
    if (machine_has_i2c_buses()) GTEST_SKIP() << "this machine has I2C buses of its own";
    const SharedFolder shared;
    if (shared.path.empty()) GTEST_SKIP() << "no folder under /tmp for another user: " << errno;
    std::string zentak = ZENTAK;
    std::vector<std::string> program;
    std::vector<std::string> environment{"ASAN_OPTIONS=verify_asan_link_order=0"};
    std::string user;
    if (geteuid() == 0) {
        namespace fs = std::filesystem;
        zentak = shared.path + "/zentak";
        fs::copy_file(ZENTAK, zentak);
        // The library keeps its file name, because the loader looks for that name in
        // LD_LIBRARY_PATH.
        fs::copy_file(LIBZENTAK, shared.path + "/" + fs::path(LIBZENTAK).filename().string());
        environment.push_back("LD_LIBRARY_PATH=" + shared.path);
        // setpriv has to be told what becomes of the other groups when the group changes;
        // --clear-groups drops root's.
        program = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
        user = "nobody";
        // A trial run with --version: /tmp may be mounted noexec, for instance, and that must skip
        // the test, not look like a wrong report from the doctor.
        std::vector<std::string> version = program;
        version.insert(version.end(), {zentak, "--version"});
        const RunResult runs =
            run_program(version[0], {version.begin() + 1, version.end()}, environment);
        if (runs.status != 0)
            GTEST_SKIP() << "nobody cannot run a program from " << shared.path << " (status "
                         << runs.status << ": " << runs.err << ")";
    } else {
        const passwd *me = getpwuid(geteuid());
        // A user id without an entry in the password database has no name; the number is then
        // expected in the report.
        user = me ? me->pw_name : std::to_string(geteuid());
    }
    const std::string bus = shared.path + "/i2c-1";
    std::ofstream(bus).close();
    // Mode 000 shuts out the file's owner too, which is what makes the test work without root. It
    // is set last, as the file has to be created first.
    ASSERT_EQ(chmod(bus.c_str(), 0), 0);
    program.insert(program.end(), {zentak, "-b", bus, "-a", "0x3c", "doctor"});
    std::vector<std::string> args{"--"};
    args.insert(args.end(), program.begin(), program.end());
    const RunResult r = run_program("umockdev-run", args, environment);
    // The bus itself is ok because the file exists; being allowed to open it is a check of its
    // own. The user's name stands twice, in the refusal and in the usermod command.
    EXPECT_EQ(r.out, no_i2c_dev + "bus " + bus + ": ok\npermission on " + bus + ": denied for " +
                         user +
                         " (Permission denied); give the bus devices to the i2c group with a udev "
                         "rule (echo 'SUBSYSTEM==\"i2c-dev\", GROUP=\"i2c\", MODE=\"0660\"' | "
                         "sudo tee /etc/udev/rules.d/60-i2c.rules; sudo udevadm trigger), and add "
                         "yourself to the i2c group: sudo usermod -aG i2c " +
                         user + ", then log in again\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 2);
}

TEST(Doctor, NoModuleAtTheAddress) {
    const EmuRun run = emulated({"--address", "0x3d"}, {"zentak", "-a", "0x3c", "doctor"});
    // The module sits at 0x3d and 0x3c is asked for. Without an answer the later checks have
    // nothing to read, so the report ends here.
    EXPECT_EQ(run.result.out, buses_ok +
                                  "module at 0x3c: no answer (No such device or address); check "
                                  "the wiring, the power and the address (zentak detect lists "
                                  "what answers)\n");
    EXPECT_EQ(run.result.status, 2);
}

// As detect finds it: the one address that answers.
TEST(Doctor, NoAddressGivenChecksTheOneThatAnswers) {
    const EmuRun run = emulated({"--address", "0x3d"}, {"zentak", "doctor"});
    EXPECT_EQ(run.result.out, buses_ok +
                                  "module: no address given; 0x3d is the one address that "
                                  "answers on /dev/i2c-1\n"
                                  "module at 0x3d: ok\n"
                                  "version and ID: firmware 1.0, device ID 0x2d01: ok\n"
                                  "keypad settings: ok\n" +
                                  record_line + "keys: no program reads them now\n" + rom_line);
    EXPECT_EQ(run.result.status, 0);
}

// Firmware 1.0 and device ID 0x2d01 are what the emulated module reports when --firmware and --id
// are not given, so this fits only modules run without those options.
const std::string module_well(const std::string &address) {
    return "module at " + address +
           ": ok\n"
           "version and ID: firmware 1.0, device ID 0x2d01: ok\n"
           "keypad settings: ok\n" +
           record_line + "keys: no program reads them now\n" + rom_line;
}

struct SeveralModulesCase : NamedCase {
    std::vector<std::string> emu;   // zentak_emu's options
    std::vector<std::string> args;  // after "zentak"
    std::string out;
    int status;
};

class DoctorOnSeveral : public testing::TestWithParam<SeveralModulesCase> {};

TEST_P(DoctorOnSeveral, ChecksEachModuleItFinds) {
    const SeveralModulesCase &c = GetParam();
    std::vector<std::string> program{"zentak"};
    program.insert(program.end(), c.args.begin(), c.args.end());
    const EmuRun run = emulated(c.emu, program);
    EXPECT_EQ(run.result.out, c.out);
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(run.result.status, c.status);
}

// Starts at the bus's own line, as the i2c-dev and device lines above it come once a report, not
// once a bus.
const std::string bus_3_ok =
    "bus /dev/i2c-3: ok\n"
    "permission on /dev/i2c-3: ok\n"
    "bus speed: not shown by the system (no clock-frequency in the device tree)\n";

// Two modules found get a heading each; the bus stands in the address list when more than one bus
// was searched. An --address of the emulator belongs to the --bus before it: in OnEveryBus 0x3c is
// on bus 1 and 0x27 on bus 3. With -b 3 one address is left, so the report has no heading, though
// both devices are still listed. With -a there is no line about a search. With ID 0xffff at both
// addresses neither is taken for a module, and no module is checked.
INSTANTIATE_TEST_SUITE_P(
    Emulated, DoctorOnSeveral,
    testing::Values(
        SeveralModulesCase{"TwoOnOneBus",
                           {"--address", "0x3c", "--address", "0x3d"},
                           {"doctor"},
                           buses_ok +
                               "modules: no address given; 2 addresses answer on /dev/i2c-1 "
                               "(0x3c, 0x3d), 2 of them zentak modules, each checked below\n"
                               "--- module at 0x3c on /dev/i2c-1 ---\n" +
                               module_well("0x3c") + "--- module at 0x3d on /dev/i2c-1 ---\n" +
                               module_well("0x3d"),
                           0},
        SeveralModulesCase{"OnEveryBus",
                           {"--bus", "1", "--address", "0x3c", "--bus", "3", "--address", "0x27"},
                           {"doctor"},
                           "i2c-dev: ok\n"
                           "bus devices (/dev/i2c-1, /dev/i2c-3): ok\n"
                           "bus /dev/i2c-1: ok\n"
                           "permission on /dev/i2c-1: ok\n"
                           "bus speed: not shown by the system (no clock-frequency in the device "
                           "tree)\n" +
                               bus_3_ok +
                               "modules: no address given; 2 addresses answer on /dev/i2c-1, "
                               "/dev/i2c-3 (0x3c on /dev/i2c-1, 0x27 on /dev/i2c-3), 2 of them "
                               "zentak modules, each checked below\n"
                               "--- module at 0x3c on /dev/i2c-1 ---\n" +
                               module_well("0x3c") + "--- module at 0x27 on /dev/i2c-3 ---\n" +
                               module_well("0x27"),
                           0},
        SeveralModulesCase{"OnTheNamedBusOnly",
                           {"--bus", "1", "--address", "0x3c", "--bus", "3", "--address", "0x27"},
                           {"-b", "3", "doctor"},
                           "i2c-dev: ok\n"
                           "bus devices (/dev/i2c-1, /dev/i2c-3): ok\n" +
                               bus_3_ok +
                               "module: no address given; 0x27 is the one address that answers "
                               "on /dev/i2c-3\n" +
                               module_well("0x27"),
                           0},
        SeveralModulesCase{"WithAnAddressOnlyThatOne",
                           {"--address", "0x3c", "--address", "0x3d"},
                           {"-a", "0x3d", "doctor"},
                           buses_ok + module_well("0x3d"),
                           0},
        SeveralModulesCase{"NoneRepliesAsAModule",
                           {"--address", "0x3c", "--address", "0x3d", "--id", "0xffff"},
                           {"doctor"},
                           buses_ok +
                               "module: no address given, and none of the 2 addresses that answer "
                               "on "
                               "/dev/i2c-1 (0x3c, 0x3d) replies as a zentak module; check the "
                               "wiring and the power, or give the module's with -a ADDRESS\n",
                           2}),
    ByName());

// A problem at one module of several is said under its heading, and the
// others are still checked.
TEST(Doctor, AProblemAtOneOfSeveral) {
    // Carries the modules' settings from one run to the next. test_file removes an old one, so the
    // test starts from the default settings.
    const std::string state = test_file("state");
    const std::vector<std::string> two{"--address", "0x3c", "--address", "0x3d", "--state", state};
    // --force is needed because set refuses trigger 0. Only 0x3c is written; a failure here stops
    // the test, as the doctor would have nothing to find.
    ASSERT_EQ(emulated(two, {"zentak", "-a", "0x3c", "set", "--force", "trigger=0"}).result.status,
              0);
    const EmuRun run = emulated(two, {"zentak", "doctor"});
    EXPECT_EQ(run.result.out,
              buses_ok +
                  "modules: no address given; 2 addresses answer on /dev/i2c-1 (0x3c, 0x3d), 2 of "
                  "them zentak modules, each checked below\n"
                  "--- module at 0x3c on /dev/i2c-1 ---\n"
                  "module at 0x3c: ok\n"
                  "version and ID: firmware 1.0, device ID 0x2d01: ok\n"
                  "keypad settings: trigger 0 counts every channel as touched; set a trigger "
                  "above the resting deltas (zentak monitor shows them), e.g. zentak set "
                  "trigger=100\n" +
                  record_line + "keys: no program reads them now\n" + rom_line +
                  "--- module at 0x3d on /dev/i2c-1 ---\n" + module_well("0x3d"));
    EXPECT_EQ(run.result.status, 2);
}

TEST(Doctor, AddressVariableThatIsNoAddressIsNamed) {
    // A module would answer at 0x3c, but a bad ZENTAK_ADDRESS is not the same as none: the doctor
    // names the error and does not go looking for one.
    const EmuRun run = emulated({}, {"zentak", "doctor"}, {"ZENTAK_ADDRESS=junk"});
    EXPECT_EQ(run.result.out, buses_ok +
                                  "module: ZENTAK_ADDRESS \"junk\": the chip address is not a "
                                  "number; give 0x03 to 0x77 (decimal, 0x hex or 0 octal)\n");
    EXPECT_EQ(run.result.status, 2);
}

TEST(Doctor, AllWell) {
    // Values other than the emulator's defaults, so that a report with fixed numbers in it could
    // not pass.
    const EmuRun run =
        emulated({"--firmware", "2.7", "--id", "0x4207"}, {"zentak", "-a", "0x3c", "doctor"});
    EXPECT_EQ(run.result.out, buses_ok +
                                  "module at 0x3c: ok\n"
                                  "version and ID: firmware 2.7, device ID 0x4207: ok\n"
                                  "keypad settings: ok\n" +
                                  record_line + "keys: no program reads them now\n" + rom_line);
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(run.result.status, 0);
}

TEST(Doctor, NamesTheRomAndAWrongOneIsAProblem) {
    const std::string well = buses_ok +
                             "module at 0x3c: ok\n"
                             "version and ID: firmware 1.0, device ID 0x2d01: ok\n"
                             "keypad settings: ok\n" +
                             record_line + "keys: no program reads them now\n";
    // Upper case is accepted and shown as a02; without the variable the other tests expect a00.
    const EmuRun chosen = emulated({}, {"zentak", "-a", "0x3c", "doctor"}, {"ZENTAK_ROM=A02"});
    EXPECT_EQ(chosen.result.out,
              well +
                  "character ROM: text goes out for a02 (--rom, ZENTAK_ROM); to see which the "
                  "display has, zentak charmap --page 14: 0xE4 shows μ on a00 and ä on a02, "
                  "0xF7 π on a00 and ÷ on a02\n");
    EXPECT_EQ(chosen.result.status, 0);
    // a2 is neither name. The advice on telling the ROMs apart gives way to the error, and that
    // alone raises the status to 2.
    const EmuRun wrong = emulated({}, {"zentak", "-a", "0x3c", "doctor"}, {"ZENTAK_ROM=a2"});
    EXPECT_EQ(wrong.result.out,
              well + "character ROM: ZENTAK_ROM \"a2\" is no character ROM; give a00 or a02\n");
    EXPECT_EQ(wrong.result.status, 2);
}

TEST(Doctor, ReplyOfAnotherChip) {
    // An address was given, so the strange ID does not end the report: the settings and the record
    // are still checked, but the status is 2.
    const EmuRun run = emulated({"--id", "0xffff"}, {"zentak", "-a", "0x3c", "doctor"});
    EXPECT_EQ(run.result.out, buses_ok +
                                  "module at 0x3c: ok\n"
                                  "version and ID: firmware 1.0, device ID 0xffff is no module's "
                                  "reply; check the address: another chip answers there (zentak "
                                  "detect -y)\n"
                                  "keypad settings: ok\n" +
                                  record_line + "keys: no program reads them now\n" + rom_line);
    EXPECT_EQ(run.result.status, 2);
}

struct SettingsCase : NamedCase {
    std::vector<std::string> set;  // what zentak set writes first
    std::string lines;             // doctor's lines about the settings
    bool set_refuses;              // set without --force says the same and writes nothing
};

// doctor's problem lines as set's one message.
std::string refusal(std::string lines) {
    // The point put in takes the newline's place, so the next search moves on and the loop ends
    // once no newline is left. Two lines a and b become "a. b. ", and the blank at the end joins
    // on the sentence about --force.
    for (size_t at = 0; (at = lines.find('\n', at)) != std::string::npos;)
        lines.replace(at, 1, ". ");
    return "Error: " + lines + "Nothing was written; --force writes it anyway\n";
}

class DoctorSettings : public testing::TestWithParam<SettingsCase> {};

// Settings written in one run, the doctor in the next on the same module.
TEST_P(DoctorSettings, NamesWhatCannotWorkAndItsFix) {
    const SettingsCase &c = GetParam();
    const std::string state = test_file("state");
    std::vector<std::string> set{"zentak", "-a", "0x3c", "set"};
    set.insert(set.end(), c.set.begin(), c.set.end());
    // Tried without --force first: the error must carry the doctor's own words, so a changed text
    // has to change in both commands.
    if (c.set_refuses) {
        const EmuRun refused = emulated({"--state", state}, set);
        EXPECT_EQ(refused.result.err, refusal(c.lines));
        EXPECT_EQ(refused.result.status, 1);
        // The emulator's report after the run still shows the default settings, so none of the
        // row's values got through, not even part of them.
        EXPECT_NE(refused.report.find("keypad settings: trigger 100, hyst 10, keyPtr 0, keySize 8"),
                  std::string::npos)
            << refused.report;
        // Position 4 lies right behind the words zentak, -a, 0x3c and set, before the first
        // setting.
        set.insert(set.begin() + 4, "--force");
    }
    // Must work, or the doctor below would report on the default settings. The state file carries
    // the values to its run.
    ASSERT_EQ(emulated({"--state", state}, set).result.status, 0);
    const EmuRun run = emulated({"--state", state}, {"zentak", "-a", "0x3c", "doctor"});
    EXPECT_EQ(run.result.out, buses_ok +
                                  "module at 0x3c: ok\n"
                                  "version and ID: firmware 1.0, device ID 0x2d01: ok\n" +
                                  c.lines + record_line + "keys: no program reads them now\n" +
                                  rom_line);
    EXPECT_EQ(run.result.status, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Emulated, DoctorSettings,
    testing::Values(
        SettingsCase{"HysteresisNotBelowTriggerAndNoKeyBuffer",
                     {"trigger=50", "hyst=50", "keySize=0"},
                     "keypad settings: hyst 50 is not below trigger 50, so a touched key never "
                     "lets go; set hyst below the trigger, e.g. zentak set hyst=5\n"
                     "keypad settings: keySize 0 leaves no room for a key code; set it, e.g. "
                     "zentak set keySize=8\n",
                     true},
        SettingsCase{"TriggerZero",
                     {"trigger=0"},
                     "keypad settings: trigger 0 counts every channel as touched; set a trigger "
                     "above the resting deltas (zentak monitor shows them), e.g. zentak set "
                     "trigger=100\n",
                     true},
        SettingsCase{"DebounceZero",
                     {"debounce=0"},
                     "keypad settings: debounce 0 decodes a key from a single scan, so noise "
                     "makes keys; set it, e.g. zentak set debounce=3\n",
                     true},
        SettingsCase{"ErasedMemory",
                     {"trigger=0xffff", "hyst=255", "keyPtr=255", "keySize=255", "debounce=255",
                      "repeat=0xffff", "timebase=255", "defaultBL=255"},
                     "keypad settings: all blank (0xff), as an erased settings memory reads; "
                     "write them, e.g. zentak set trigger=100 hyst=10 keySize=8\n",
                     false}),
    ByName());

struct RecordCase : NamedCase {
    std::string setup;  // shell commands in a mount namespace of the test's own
    std::string line;   // doctor's line about the record
    int status;
};

class DoctorRecord : public testing::TestWithParam<RecordCase> {};

// /run/lock as a user may meet it, made in a user and mount namespace (root
// there, nobody's /run/lock changed): the record kept or not, and why.
TEST_P(DoctorRecord, SaysWhetherTheRecordIsKeptAndWhy) {
    const RecordCase &c = GetParam();
    // A system may forbid user namespaces; a trial with true tells that apart from a failing
    // doctor, and the test is skipped.
    const EmuRun can = emulated({}, {"unshare", "-rm", "true"});
    if (can.result.status != 0)
        GTEST_SKIP() << "no user and mount namespace here: " << can.result.err;
    // sh takes the word after its script as $0, so "zentak" at the end is the command that exec
    // runs, and that a row's setup can run too. The && keeps the doctor from running after a
    // failed setup.
    const EmuRun run = emulated(
        {}, {"unshare", "-rm", "sh", "-c", c.setup + " && exec \"$0\" -a 0x3c doctor", "zentak"});
    const size_t at = run.result.out.find("interruption record: ");
    // Without the line, at would be npos and the substr below would throw; this failure shows both
    // outputs instead.
    ASSERT_NE(at, std::string::npos) << run.result.out << run.result.err;
    // Cuts out the one line, newline included: from at to the character after the next newline.
    // The lines around it are left to the tests above.
    EXPECT_EQ(run.result.out.substr(at, run.result.out.find('\n', at) + 1 - at), c.line);
    EXPECT_EQ(run.result.status, c.status) << run.result.out;
}

// Closes the parenthesis opened before the reason and ends before the fix, so a row puts its
// reason in front and its fix behind.
const std::string not_kept =
    "), so a program stopped in the middle of a settings write will not be noticed by the next "
    "one; ";

// A tmpfs mounted here belongs to the namespace. Over /run/lock it gives an empty folder where the
// record can be kept; over /run it hides /run/lock itself; with ro it leaves one where even root
// cannot write, root being the test's user inside the namespace. In the last row clear makes the
// record file, then ln gives it a second name: the fresh tmpfs holds that one file, so the pattern
// matches just it, and the 2 names are what the doctor objects to.
INSTANTIATE_TEST_SUITE_P(
    Emulated, DoctorRecord,
    testing::Values(
        RecordCase{"Kept", "mount -t tmpfs tmpfs /run/lock", record_line, 0},
        RecordCase{"NoRunLock", "mount -t tmpfs tmpfs /run",
                   "interruption record: not kept (no /run/lock" + not_kept +
                       "make it as the system has it: sudo install -d -m 1777 /run/lock\n",
                   2},
        RecordCase{"ReadOnly", "mount -t tmpfs -o ro tmpfs /run/lock",
                   "interruption record: not kept (/run/lock is not writable for root: Read-only "
                   "file system" +
                       not_kept +
                       "mount a writable one there, as the system has it: sudo mount -t tmpfs -o "
                       "mode=1777 tmpfs /run/lock\n",
                   2},
        // A second name planted for the file: what is written there could be
        // read elsewhere.
        RecordCase{
            "AFileNotToTrust",
            "mount -t tmpfs tmpfs /run/lock && \"$0\" -a 0x3c clear && ln /run/lock/zentak.* "
            "/run/lock/planted",
            "interruption record: not kept (/run/lock/zentak.DEV.INODE is not one to trust: "
            "owner root, mode 0660, 2 names" +
                not_kept +
                "remove it, and the next program makes it anew: sudo rm "
                "/run/lock/zentak.DEV.INODE\n",
            2}),
    ByName());

// A board as the device tree and its controller's driver show it, made in
// a user and mount namespace over the emulated /sys (umockdev serves /sys
// from its own folder): a copy with the board's files added, bound in its
// place, so nothing outside the namespace changes.
std::string board_tree(const std::string &model, const std::string &compatible,
                       const std::string &clock, const std::string &stretch_timeout) {
    std::string setup =
        "mount -t tmpfs tmpfs /run/lock && mount -t tmpfs tmpfs /mnt && "
        "cp -a \"$UMOCKDEV_DIR/sys/.\" /mnt/ && N=/mnt/firmware/devicetree/base/soc/i2c@7e804000 "
        "&& mkdir -p $N /mnt/class/i2c-adapter/i2c-1 && "
        "ln -s ../../../firmware/devicetree/base/soc/i2c@7e804000 "
        "/mnt/class/i2c-adapter/i2c-1/of_node";
    if (!model.empty())
        setup += " && printf '" + model + "\\0' > /mnt/firmware/devicetree/base/model";
    if (!compatible.empty()) setup += " && printf '" + compatible + "' > $N/compatible";
    if (!clock.empty()) setup += " && printf '" + clock + "' > $N/clock-frequency";
    if (!stretch_timeout.empty())
        setup += " && mkdir -p /mnt/module/i2c_bcm2835/parameters && echo " + stretch_timeout +
                 " > /mnt/module/i2c_bcm2835/parameters/clk_tout_ms";
    return setup + " && mount --bind /mnt \"$UMOCKDEV_DIR/sys\"";
}

const std::string pi_4 = board_tree("Raspberry Pi 4 Model B Rev 1.4",
                                    "brcm,bcm2711-i2c\\0brcm,bcm2835-i2c\\0", "\\0\\1\\206\\240",
                                    "35");  // 100 kHz

struct BoardCase : NamedCase {
    std::string setup;             // shell commands in the namespace
    std::vector<std::string> emu;  // the faults
    std::string lines;             // from after the permission line to the bus test's
    std::string injected;          // the report's count that the failures match, or ""
    int status;
};

class DoctorBoard : public testing::TestWithParam<BoardCase> {};

// The board's clock and timeout from the device tree and the driver, and a
// bus test on the emulated module's injected faults: each failed read is one
// the emulator says it failed, and the fix suits the failures and the board.
TEST_P(DoctorBoard, ReadsTheBoardMeasuresTheBusAndSaysWhatToDo) {
    const BoardCase &c = GetParam();
    const EmuRun can = emulated({}, {"unshare", "-rm", "true"});
    if (can.result.status != 0)
        GTEST_SKIP() << "no user and mount namespace here: " << can.result.err;
    const EmuRun run =
        emulated(c.emu, {"unshare", "-rm", "sh", "-c",
                         c.setup + " && exec \"$0\" -a 0x3c doctor --bus-test 400", "zentak"});
    std::string out = run.result.out;
    const size_t from = out.find("permission on /dev/i2c-1: ok\n");
    const size_t to = out.find('\n', out.find("bus test: "));
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << out << run.result.err;
    out = out.substr(from + 29, to + 1 - from - 29);
    std::smatch failed;
    ASSERT_TRUE(std::regex_search(out, failed, std::regex(" ([0-9]+) failed \\(")));
    if (!c.injected.empty()) {
        std::smatch count;
        ASSERT_TRUE(std::regex_search(run.report, count, std::regex(c.injected + " ([0-9]+)")))
            << run.report;
        EXPECT_EQ(failed[1].str(), count[1].str()) << out << run.report;
        EXPECT_NE(failed[1].str(), "0");
    }
    // The counts and times vary with the seed and the machine; their place does not.
    out = std::regex_replace(out, std::regex("[0-9]+ failed \\([0-9.]+ %\\)"), "N failed (R %)");
    out = std::regex_replace(out, std::regex("(no acknowledge|bus error|timed out) [1-9][0-9]*"),
                             "$1 N");
    out = std::regex_replace(out, std::regex("p(50|99) [0-9.]+ ms"), "p$1 T ms");
    EXPECT_EQ(out, c.lines);
    EXPECT_EQ(run.result.status, c.status) << run.result.out;
}

const std::string module_ok =
    "module at 0x3c: ok\nversion and ID: firmware 1.0, device ID 0x2d01: ok\n";
const std::string pi_4_lines =
    "board: Raspberry Pi 4 Model B Rev 1.4\n"
    "bus speed 100 kHz: ok\n"
    "clock-stretch timeout 35 ms (i2c_bcm2835's clk_tout_ms): ok\n" +
    module_ok;
const std::string wires =
    "; keep the wires short (a few tens of centimetres) and away from power lines; ";

INSTANTIATE_TEST_SUITE_P(
    Emulated, DoctorBoard,
    testing::Values(
        BoardCase{"RaspberryPiCleanBus",
                  pi_4,
                  {},
                  pi_4_lines + "bus test: 400 version reads, N failed (R %): no acknowledge 0, bus "
                               "error 0, timed out "
                               "0, other 0, wrong reply 0; latency p50 T ms, p99 T ms: ok\n",
                  "",
                  0},
        BoardCase{
            "RaspberryPiBusErrors",
            pi_4,
            {"--errors", "eio:5%:write:0xA0", "--seed", "2"},
            pi_4_lines +
                "bus test: 400 version reads, N failed (R %): no acknowledge 0, bus error N, timed "
                "out "
                "0, other 0, wrong reply 0; latency p50 T ms, p99 T ms; lower the bus clock from "
                "100 "
                "kHz to 50 kHz with dtparam=i2c_arm_baudrate=50000 in /boot/firmware/config.txt "
                "(/boot/config.txt on older systems), then reboot" +
                wires +
                "and check the pull-ups: the Raspberry Pi has 1.8 kOhm to 3.3 V on its I2C pins, "
                "and "
                "none to 5 V may sit beside them\n",
            "EIO",
            2},
        BoardCase{"RaspberryPiClockStretchedTooLong",
                  pi_4,
                  {"--errors", "etimedout:3%:write:0xA0", "--seed", "2"},
                  pi_4_lines +
                      "bus test: 400 version reads, N failed (R %): no acknowledge 0, bus error 0, "
                      "timed out "
                      "N, other 0, wrong reply 0; latency p50 T ms, p99 T ms; the module held the "
                      "clock past "
                      "the controller's clock-stretch timeout (35 ms): raise it with echo 'options "
                      "i2c_bcm2835 clk_tout_ms=100' | sudo tee /etc/modprobe.d/i2c-bcm2835.conf, "
                      "then power "
                      "the board off and on\n",
                  "ETIMEDOUT",
                  2},
        // Another maker's board at 400 kHz, without a model.
        BoardCase{
            "OtherBoardNotAcknowledged",
            board_tree("", "rockchip,rk3399-i2c\\0", "\\0\\6\\032\\200", ""),
            {"--errors", "enxio:5%:write:0xA0", "--seed", "2"},
            "bus speed 400 kHz: ok\n" + module_ok +
                "bus test: 400 version reads, N failed (R %): no acknowledge N, bus error 0, timed "
                "out "
                "0, other 0, wrong reply 0; latency p50 T ms, p99 T ms; lower the bus clock from "
                "400 "
                "kHz to 200 kHz with clock-frequency = <200000> on the I2C controller's node in a "
                "device-tree overlay, then reboot" +
                wires +
                "and fit pull-ups of 2.2 to 4.7 kOhm from SDA and SCL to 3.3 V where the board has "
                "none\n",
            "ENXIO",
            2},
        BoardCase{"NoDeviceTree",
                  "mount -t tmpfs tmpfs /run/lock",
                  {},
                  "bus speed: not shown by the system (no clock-frequency in the device tree)\n" +
                      module_ok +
                      "bus test: 400 version reads, N failed (R %): no acknowledge 0, bus error 0, "
                      "timed out "
                      "0, other 0, wrong reply 0; latency p50 T ms, p99 T ms: ok\n",
                  "",
                  0}),
    ByName());

}  // namespace

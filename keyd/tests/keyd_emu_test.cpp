// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// zentak_keyd, unchanged, on the emulated module (zentak_emu): keys as they
// come, the key map, a module that stops answering, the transactions its
// polls make, and how it starts and stops. --dry-run stands in for the
// input device, which the kernel test checks on a real kernel.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/support/cases.h"
#include "tests/support/daemon_process.h"
#include "tests/support/test_file.h"

namespace {

const std::string started =
    "Info: reading keys from the module at 0x3c on /dev/i2c-1 every 20 ms into standard output "
    "(--dry-run)\n";

std::string write_text(const std::string &path, const std::string &text) {
    std::ofstream(path) << text;
    return path;
}

std::vector<std::string> under_emu(std::vector<std::string> emu_options, const std::string &report,
                                   const std::vector<std::string> &daemon_args) {
    std::vector<std::string> argv{EMU};
    argv.insert(argv.end(), emu_options.begin(), emu_options.end());
    argv.insert(argv.end(), {"--report", report, "--", KEYD});
    argv.insert(argv.end(), daemon_args.begin(), daemon_args.end());
    return argv;
}

// --dry-run's two lines for a key; an instance's daemon puts its name first.
std::string presses(int code, const std::string &key, const std::string &instance = "") {
    const std::string prefix =
        (instance.empty() ? "" : instance + ": ") + "code " + std::to_string(code) + ": " + key;
    return prefix + " press\n" + prefix + " release\n";
}

struct Stopped {
    long polls = -1, codes = -1, keys = -1;
};

// The numbers of the daemon's last line, which says what it did.
Stopped stop_line(const std::string &err, const std::string &signal_name) {
    const std::regex line("Info: " + signal_name +
                          ": stopped after ([0-9]+) polls, ([0-9]+) key codes, ([0-9]+) keys "
                          "sent\n$");
    std::smatch m;
    Stopped s;
    if (std::regex_search(err, m, line)) {
        s.polls = std::stol(m[1]);
        s.codes = std::stol(m[2]);
        s.keys = std::stol(m[3]);
    }
    return s;
}

long transactions(const std::string &report) {
    std::smatch m;
    if (!std::regex_search(report, m, std::regex("\ntransactions: ([0-9]+)"))) return -1;
    return std::stol(m[1]);
}

TEST(KeydEmu, KeysArrivingOverTimeBecomePressesAndReleasesInTheirOrder) {
    const std::string report = test_file("report");
    DaemonProcess daemon(
        under_emu({"--keys", "5@0.3s,7@0.6s"}, report, {"--dry-run", "--interval", "20"}));
    ASSERT_TRUE(daemon.started());
    EXPECT_TRUE(daemon.wait_for_out(presses(7, "KEY_7"))) << daemon.out() << daemon.err();
    daemon.signal_group(SIGINT);  // zentak_emu waits for its program and reports
    const RunResult r = daemon.finish();
    EXPECT_EQ(r.out, presses(5, "KEY_5") + presses(7, "KEY_7"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.rfind(started, 0), 0u) << r.err;
    const Stopped s = stop_line(r.err, "SIGINT");
    EXPECT_EQ(s.codes, 2);
    EXPECT_EQ(s.keys, 2);
    // 0.6 s at 20 ms: about 30 polls; a poll that made no wait would make thousands.
    EXPECT_GE(s.polls, 10);
    EXPECT_LE(s.polls, 200);
    // Two transactions a poll (the count), two a code (command 3 and its
    // reply), and not one more.
    const std::string text = read_file(report);
    EXPECT_EQ(transactions(text), 2 * s.polls + 2 * s.codes) << r.err << text;
    EXPECT_NE(text.find("key buffer: empty"), std::string::npos) << text;
}

// Replies of the key command lost on the bus after the module handed its
// code out: each such code is counted and said, none sent twice or made up,
// and the rest arrive in their order.
TEST(KeydEmu, KeyCodesLostOnAFailingBusAreCountedAndNoneComesTwice) {
    const std::string report = test_file("report");
    std::string keys;
    std::vector<int> pressed;
    for (int i = 0; i < 24; ++i) {
        pressed.push_back(1 + i % 8);
        keys += (i ? "," : "") + std::to_string(pressed.back()) + "@" +
                std::to_string(100 + 40 * i) + "ms";
    }
    DaemonProcess daemon(under_emu({"--keys", keys, "--errors", "eio:30%:read:3", "--seed", "2"},
                                   report, {"--dry-run", "--interval", "10"}));
    ASSERT_TRUE(daemon.started());
    // The last key is pressed at 1.02 s; nothing is to come after it.
    daemon.wait_for_out("never printed", 1600);
    daemon.signal_group(SIGINT);
    const RunResult r = daemon.finish();
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<int> sent;
    const std::regex press("code ([0-9]+): KEY_[0-9] press\n");
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), press);
         it != std::sregex_iterator(); ++it)
        sent.push_back(std::stoi((*it)[1]));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex(", ([0-9]+) key codes may be lost\n$")))
        << r.err;
    const size_t said_lost = std::stoul(m[1]);
    const std::string text = read_file(report);
    ASSERT_TRUE(std::regex_search(text, m, std::regex("\nkey codes lost: ([0-9]+)"))) << text;
    EXPECT_EQ(said_lost, std::stoul(m[1])) << text;
    EXPECT_GT(said_lost, 0u);
    EXPECT_EQ(sent.size() + said_lost, pressed.size()) << r.out;
    // What was sent is what was pressed, in order, with the lost ones left out.
    size_t at = 0;
    for (int code : sent) {
        while (at < pressed.size() && pressed[at] != code) ++at;
        ASSERT_LT(at, pressed.size()) << r.out;
        ++at;
    }
}

// Two instances, as two template units run them, each on its own module of
// one bus: each sends its own module's keys and none of the other's.
TEST(KeydEmu, TwoInstancesEachReadTheirOwnModule) {
    const std::string report = test_file("report"), first = test_file("keys-3c"),
                      second = test_file("keys-3d");
    DaemonProcess daemon(
        {EMU, "--address", "0x3c", "--address", "0x3d", "--keys", "0x3c:5,6", "--keys", "0x3d:7",
         "--report", report, "--", "/bin/sh", "-c",
         // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one script on two lines
         "trap : INT; \"$0\" --dry-run --interval 20 --instance 1-3c > \"$1\" & "
         "\"$0\" --dry-run --interval 20 --instance 1-3d > \"$2\" & wait; wait; wait",
         KEYD, first, second});
    ASSERT_TRUE(daemon.started());
    for (const char *address : {"0x3c", "0x3d"})
        EXPECT_TRUE(daemon.wait_for_err(std::string("Info: reading keys from the module at ") +
                                        address + " on /dev/i2c-1"))
            << daemon.err();
    daemon.read_for(500);
    daemon.signal_group(SIGINT);
    const RunResult r = daemon.finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(first), presses(5, "KEY_5", "1-3c") + presses(6, "KEY_6", "1-3c")) << r.err;
    EXPECT_EQ(read_file(second), presses(7, "KEY_7", "1-3d")) << r.err;
}

TEST(KeydEmu, SigtermAndSigintRemoveEverythingAndEndWithStatusZero) {
    for (const auto &[signal, name] :
         {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGINT, "SIGINT"}}) {
        const std::string report = test_file(name);
        DaemonProcess daemon(under_emu({}, report, {"--dry-run", "--interval", "20"}));
        ASSERT_TRUE(daemon.wait_for_err(started)) << daemon.err();
        daemon.signal_children(signal);
        const RunResult r = daemon.finish();
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_GE(stop_line(r.err, name).polls, 1) << name << ": " << r.err;
    }
}

TEST(KeydEmu, CustomKeyMapIsUsedAndAnUnmappedCodeIsLoggedOnce) {
    const std::string map = write_text(test_file("map"), "# menu\n5 KEY_ENTER\n0x09 KEY_ESC\n");
    const std::string report = test_file("report");
    DaemonProcess daemon(under_emu({"--keys", "5,12,9,12,5"}, report,
                                   {"--dry-run", "--interval", "20", "--keymap", map}));
    const std::string expected =
        presses(5, "KEY_ENTER") + presses(9, "KEY_ESC") + presses(5, "KEY_ENTER");
    EXPECT_TRUE(daemon.wait_for_out(expected)) << daemon.out() << daemon.err();
    daemon.signal_group(SIGINT);
    const RunResult r = daemon.finish();
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string notice =
        "Notice: key code 12 has no key in the key map; dropped (and from now on without a "
        "word)\n";
    ASSERT_NE(r.err.find(notice), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(notice, r.err.find(notice) + 1), std::string::npos) << r.err;
    const Stopped s = stop_line(r.err, "SIGINT");
    EXPECT_EQ(s.codes, 5);
    EXPECT_EQ(s.keys, 3);
}

struct BadKeymapCase : NamedCase {
    std::string content;  // of the key map; none: there is no file
    bool exists;
    std::string error;  // after "Error: " and the map's path
};

class BadKeymap : public testing::TestWithParam<BadKeymapCase> {};

TEST_P(BadKeymap, StopsTheStartBeforeTheBusIsTouched) {
    const BadKeymapCase &c = GetParam();
    const std::string map = test_file("keys.map");
    if (c.exists) write_text(map, c.content);
    const std::string report = test_file("report");
    DaemonProcess daemon(under_emu({"--keys", "1"}, report, {"--dry-run", "--keymap", map}));
    const RunResult r = daemon.finish();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    std::string error = c.error;
    error.replace(error.find("MAP"), 3, map);
    EXPECT_EQ(r.err, "Error: " + error + "\n");
    EXPECT_EQ(transactions(read_file(report)), 0);
}

INSTANTIATE_TEST_SUITE_P(
    KeydEmu, BadKeymap,
    testing::Values(BadKeymapCase{"UnknownKeyName", "1 KEY_1\n\n2 KEY_NOPE\n", true,
                                  "MAP:3: 'KEY_NOPE' is not a key name (KEY_ENTER, KEY_1, BTN_0, "
                                  "...; evtest and linux/input-event-codes.h list them)"},
                    BadKeymapCase{"MissingFile", "", false,
                                  "cannot read the key map MAP: No such file or directory"}),
    ByName());

TEST(KeydEmu, ModuleThatStopsAnsweringIsTriedLessOftenAndItsKeysComeOnceItAnswers) {
    const std::string state = test_file("state");
    const std::string report = test_file("report");
    // The third transaction, the first command 3, is the first to go unanswered.
    DaemonProcess stopping(under_emu({"--keys", "3,4", "--fail-after", "3", "--state", state},
                                     report, {"--dry-run", "--interval", "10"}));
    const std::string warning =
        "Warning: no answer from the module at 0x3c on /dev/i2c-1: No such device or address; "
        "trying again at growing intervals, up to 30 s\n";
    EXPECT_TRUE(stopping.wait_for_err(warning)) << stopping.err();
    stopping.read_for(700);
    stopping.signal_group(SIGINT);
    const RunResult first = stopping.finish();
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "");
    EXPECT_EQ(first.err.find(warning), first.err.rfind(warning)) << "logged more than once";
    // Tries at 0, 20, 60, 140, 300 and 620 ms; every 10 ms it would be 70.
    const Stopped s = stop_line(first.err, "SIGINT");
    EXPECT_GE(s.polls, 5) << first.err;
    EXPECT_LE(s.polls, 8) << first.err;
    EXPECT_NE(read_file(report).find("key buffer: 3 4"), std::string::npos) << read_file(report);

    // The module answers again (a later run on the same state): the codes
    // that waited all along come out.
    DaemonProcess answering(
        under_emu({"--state", state}, test_file("report2"), {"--dry-run", "--interval", "10"}));
    EXPECT_TRUE(answering.wait_for_out(presses(4, "KEY_4"))) << answering.err();
    answering.signal_group(SIGINT);
    const RunResult second = answering.finish();
    EXPECT_EQ(second.out, presses(3, "KEY_3") + presses(4, "KEY_4"));
    EXPECT_EQ(second.err.find("Warning"), std::string::npos) << second.err;
    EXPECT_EQ(second.status, 0);
}

TEST(KeydEmu, WithoutUinputTheDaemonDoesNotStartAndMakesNoTransaction) {
    if (access("/dev/uinput", F_OK) == 0)
        GTEST_SKIP() << "/dev/uinput exists here; the kernel test covers the input device";
    const std::string report = test_file("report");
    DaemonProcess daemon(under_emu({"--keys", "1"}, report, {}));
    const RunResult r = daemon.finish();
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err,
              "Error: cannot create the input device through /dev/uinput: No such file or "
              "directory; no /dev/uinput: load the kernel's uinput module (modprobe uinput)\n");
    EXPECT_EQ(transactions(read_file(report)), 0);
}

TEST(KeydEmu, AnotherProgramUsesTheModuleBetweenPollsAndKeepsItsPauses) {
    // The daemon polls every millisecond while zentak_lcd clears the display
    // (30 ms) and writes a text (5 ms a character): no poll may fall into
    // those pauses, which the module checks.
    const std::string report = test_file("report");
    const std::string script = std::string(KEYD) +
                               " --dry-run --interval 1 & d=$!; sleep 0.2; " LCD
                               " 0x3c 1 1 HelloWorld; echo \"lcd $?\"; kill -INT $d; wait $d; "
                               "echo \"keyd $?\"";
    DaemonProcess both({EMU, "--report", report, "--keys", "5", "--", "/bin/sh", "-c", script});
    const RunResult r = both.finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              presses(5, "KEY_5") + "\nI2C address = 3c\nFirmware Version 1.0\nlcd 0\nkeyd 0\n");
    const std::string text = read_file(report);
    EXPECT_NE(text.find("|HelloWorld      |"), std::string::npos) << text;
    EXPECT_NE(text.find("pauses: all long enough"), std::string::npos) << text;
    EXPECT_GE(stop_line(r.err, "SIGINT").polls, 20) << r.err;
}

struct StartCase : NamedCase {
    std::vector<std::string> args;
    int status;
    std::string out_starts, err;
};

class Start : public testing::TestWithParam<StartCase> {};

TEST_P(Start, HelpVersionAndOptionMistakesTouchNoBus) {
    const StartCase &c = GetParam();
    std::vector<std::string> argv{EMU, "--report", test_file("report"), "--", KEYD};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    DaemonProcess daemon(argv);
    const RunResult r = daemon.finish();
    EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.args);
    EXPECT_EQ(r.out.rfind(c.out_starts, 0), 0u) << r.out;
    if (c.out_starts.empty()) {
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(transactions(read_file(argv[2])), 0);
}

INSTANTIATE_TEST_SUITE_P(
    KeydEmu, Start,
    testing::Values(
        StartCase{"Help",
                  {"--help"},
                  0,
                  "Usage: zentak_keyd [-b BUS] [-a ADDRESS] [--interval MS] [--keymap FILE]\n",
                  ""},
        StartCase{"HelpBeforeAMistake", {"-h", "--bogus"}, 0, "Usage: zentak_keyd ", ""},
        StartCase{"Version",
                  {"--version"},
                  0,
                  "zentak_keyd " ZENTAK_VERSION " (libzentak " ZENTAK_VERSION ")\n",
                  ""},
        StartCase{"IntervalZero",
                  {"--interval", "0"},
                  1,
                  "",
                  "Error: --interval 0 is out of range; it takes 1 to 30000\n"},
        StartCase{"UnknownOption",
                  {"--bogus"},
                  1,
                  "",
                  "Error: unknown option --bogus (zentak_keyd --help lists the options)\n"}),
    ByName());

TEST(KeydEmu, KeysThatCannotBePrintedEndItWithStatusThree) {
    const std::string report = test_file("report");
    DaemonProcess daemon({EMU, "--report", report, "--keys", "5", "--", "/bin/sh", "-c",
                          std::string(KEYD) + " --dry-run > /dev/full"});
    const RunResult r = daemon.finish();
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("\nError: cannot write to standard output: No space left on device\n"),
              std::string::npos)
        << r.err;
    // It stopped at the first key: one poll and one code.
    EXPECT_EQ(transactions(read_file(report)), 4);
}

// A bus device that is not there yet (I2C not enabled yet) is waited for,
// not a failure for the service manager to restart every few seconds; one
// that is there but cannot be used ends the daemon with status 2.
TEST(KeydEmu, BusDeviceThatIsNotThereIsWaitedFor) {
    const std::string bus = test_file("i2c-bus");
    std::remove(bus.c_str());
    DaemonProcess daemon({KEYD, "-b", bus, "--interval", "10", "--dry-run"});
    const std::string waiting =
        "Warning: cannot open the I2C bus " + bus + ": No such file or directory; ";
    ASSERT_TRUE(
        daemon.wait_for_err("; waiting for it to appear, looking again at growing "
                            "intervals, up to 30 s\n"))
        << daemon.err();
    EXPECT_EQ(daemon.err().rfind(waiting, 0), 0u) << daemon.err();
    daemon.read_for(200);
    // Said once, however often it looks.
    EXPECT_EQ(daemon.err().find("Warning", 1), std::string::npos) << daemon.err();
    std::ofstream(bus) << "not a bus\n";
    const RunResult r = daemon.finish();
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(
        r.err.find("Error: cannot open the I2C bus " + bus +
                   ": Inappropriate ioctl for device; the bus device is not an I2C adapter\n"),
        std::string::npos)
        << r.err;
    std::remove(bus.c_str());
}

TEST(KeydEmu, StoppedWhileWaitingForTheBusEndsWithStatusZero) {
    DaemonProcess daemon({KEYD, "-b", "/nonexistent/i2c-9", "--dry-run"});
    ASSERT_TRUE(daemon.wait_for_err("waiting for it to appear")) << daemon.err();
    daemon.signal_group(SIGTERM);
    const RunResult r = daemon.finish();
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("SIGTERM: stopped while waiting for /nonexistent/i2c-9\n"),
              std::string::npos)
        << r.err;
}

}  // namespace

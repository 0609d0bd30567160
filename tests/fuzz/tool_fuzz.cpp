// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// One tool's main on any command line and any module: argument counts, numbers
// and messages of any bytes and length, replies, and a bus that fails at a
// given transaction or cannot be opened. Built once per tool, with the tool's
// main renamed to tool_main and exit() wrapped so that the run comes back here.
//
// Input: byte 0 the first failing transaction (0xff: none), byte 1 a single
// failing transaction (0xff: none), byte 2 bit 0 the bus cannot be opened,
// bit 1 standard output cannot be written (/dev/full), byte 3 the number of reply bytes that
// follow, then the command line, its arguments separated by NUL bytes, the program name first.
#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/fuzz/capture.h"
#include "tests/support/recorder.h"
#include "zentak/zentak.h"

int tool_main(int argc, char **argv);

// __wrap_exit and __real_exit are the linker's names for --wrap=exit.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" [[noreturn]] void __real_exit(int status);

namespace {

// A long count runs until the module stops answering here, so that each input
// stays quick.
constexpr long last_transaction = 1500;

const std::string not_a_number = "Error: Chip address is not a number!\n";
const std::string out_of_range = "Error: Chip address out of range (0x03-0x77)!\n";
const std::string output_lost = "Error: cannot write the output: No space left on device\n";

bool in_tool = false;
std::jmp_buf back;
int exit_status = 0;

[[noreturn]] void fault(const std::string &what, const std::vector<std::string> &args,
                        const std::string &out, const std::string &err, int status) {
    std::fprintf(stderr, "%s\nstatus %d\narguments:", what.c_str(), status);
    for (const std::string &a : args) std::fprintf(stderr, " \"%s\"", a.c_str());
    std::fprintf(stderr, "\nstdout: \"%s\"\nstderr: \"%s\"\n", out.c_str(), err.c_str());
    std::abort();
}

bool met_failure() {
    for (const std::string &line : rec::log())
        if (line.size() >= 5 && line.compare(line.size() - 5, 5, " fail") == 0) return true;
    return false;
}

}  // namespace

// exit() is declared noexcept, so no exception may carry the run back through
// the tool's frames; longjmp skips them, and they hold nothing to destroy.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" void __wrap_exit(int status) {
    if (!in_tool) __real_exit(status);
    exit_status = status;
    std::longjmp(back, 1);  // NOLINT(cert-err52-cpp): see above
}

// The output rules below are those of the bare exchanges, each made once, as
// the tool tests have them: a failed read that a retry would mend must still
// be met by the rule that nothing from it is printed.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    setenv("ZENTAK_RETRY", "0", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Capture capture;
    if (size < 4) return -1;
    rec::Script script;
    if (data[0] != 0xff) script.fail_from = data[0];
    script.fail_from = script.fail_from < 0 ? last_transaction : script.fail_from;
    if (data[1] != 0xff) script.fail_at.insert(data[1]);
    if (data[2] & 1) script.setup_errno = 13;
    const bool output_fails = (data[2] & 2) != 0;
    const size_t replies = std::min<size_t>(data[3], size - 4);
    for (size_t i = 0; i < replies; ++i) script.reads.push_back(data[4 + i]);

    std::vector<std::string> args{""};
    for (size_t i = 4 + replies; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    }
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    rec::reset(script);
    std::string out, err;
    capture.begin();
    static const int full = open("/dev/full", O_WRONLY);
    if (full < 0) std::abort();
    if (output_fails) dup2(full, STDOUT_FILENO);
    in_tool = true;
    volatile int status = 0;
    if (setjmp(back) == 0)  // NOLINT(cert-err52-cpp): comes back from __wrap_exit
        status = tool_main(static_cast<int>(args.size()), argv.data());
    else
        status = exit_status;
    in_tool = false;
    // A process's end lets its holds go; the tool's exit comes back here
    // instead, so let them go as the end would.
    while (zentak_release(rec::setup_handle) == 0) {
    }
    if (output_fails) {
        // What could not be written stays behind in the buffer: not into the next run.
        __fpurge(stdout);
        clearerr(stdout);
    }
    capture.end(out, err);

    const bool wrong_count = args.size() != TOOL_ARGUMENTS + 1;
    if (status < 0 || status > 3) fault("exit status other than 0 to 3", args, out, err, status);
    if (wrong_count) {
        const std::string usage = output_fails ? "" : TOOL_USAGE;
        if (out != usage || !err.empty() || status != 1 || !rec::log().empty())
            fault("a wrong argument count gives the usage text alone", args, out, err, status);
        return 0;
    }
    if (out.find("Usage:") != std::string::npos)
        fault("usage text with the right argument count", args, out, err, status);
    if (err == not_a_number || err == out_of_range) {
        if (!out.empty() || status != 1 || !rec::log().empty())
            fault("an address error prints nothing on stdout and touches no bus", args, out, err,
                  status);
        return 0;
    }
    if (status == 1) fault("status 1 without a usage or address error", args, out, err, status);
    if (status == 3 && (!output_fails || err != output_lost))
        fault("status 3 needs output that cannot be written, and says so", args, out, err, status);
    if (status == 0 && output_fails)
        fault("status 0 though the output was lost", args, out, err, status);
    const bool failed = met_failure() || script.setup_errno != 0 ||
                        err.find(" keeps giving key codes, ") != std::string::npos;
    if (status == 0 && (failed || !err.empty()))
        fault("status 0 after a failure, or with an error", args, out, err, status);
    if (status == 2 && (!failed || err.rfind("Error: ", 0) != 0 || err.back() != '\n' ||
                        err.find('\n') != err.size() - 1))
        fault("status 2 needs a failure and one \"Error: \" line", args, out, err, status);
    return 0;
}

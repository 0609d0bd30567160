// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

#include "tests/support/recorder.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "bus/wiringpi.h"

namespace rec {
namespace {

// The recorder's state for the whole process, shared by the fake bus functions and the rec
// interface. The two counters run separately: transactions numbers reads and writes together,
// while next_read moves through the scripted replies alone.
struct State {
    Script script;
    std::vector<std::string> log;
    size_t next_read = 0;
    long transactions = 0;
    bool ready = false;
    bool real_pauses = false;
    std::string log_file;
};

// Built on first use, so a bus call made during static initialisation already finds it ready.
State &state() {
    static State s;
    return s;
}

// "0,7" gives the set {0, 7}; base 0 also admits hex such as 0x10.
std::set<long> parse_indices(const char *text) {
    std::set<long> out;
    for (const char *p = text; *p;) {
        char *end = nullptr;
        out.insert(std::strtol(p, &end, 0));
        p = *end == ',' ? end + 1 : end;
        // No comma was passed and text remains, so the loop would stand still or misread the rest.
        // It stops instead: "3;4" gives {3}.
        if (end == p && *p) break;
    }
    return out;
}

void write_log_file() {
    State &s = state();
    if (s.log_file.empty()) return;
    // Opened for appending, so several processes run in turn can share one log file.
    if (FILE *f = std::fopen(s.log_file.c_str(), "a")) {
        for (const std::string &line : s.log) std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

// A process without a reset() call takes its script from the environment.
State &ready_state() {
    State &s = state();
    // The environment is read once, at the first bus call or pause. reset() sets ready too, so a
    // script given by a test is not overwritten from the environment.
    if (s.ready) return s;
    s.ready = true;
    if (const char *v = std::getenv("ZENTAK_REC_READS")) s.script.reads = parse_reads(v);
    if (const char *v = std::getenv("ZENTAK_REC_FAIL_FROM")) s.script.fail_from = std::atol(v);
    if (const char *v = std::getenv("ZENTAK_REC_FAIL_AT")) s.script.fail_at = parse_indices(v);
    if (const char *v = std::getenv("ZENTAK_REC_ERRNO")) s.script.fail_errno = std::atoi(v);
    if (const char *v = std::getenv("ZENTAK_REC_SETUP_ERRNO")) s.script.setup_errno = std::atoi(v);
    // Being set is what counts; even the value 0 turns real pauses on.
    s.real_pauses = std::getenv("ZENTAK_REC_REAL_PAUSES") != nullptr;
    if (const char *v = std::getenv("ZENTAK_REC_LOG")) {
        s.log_file = v;
        // The state was constructed before this registration, and exit runs the two in reverse
        // order, so the log still exists when the handler writes it.
        std::atexit(write_log_file);
    }
    return s;
}

// Pads to two digits, so 2 is logged as 0x02; larger values take as many digits as they need.
std::string hex(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02x", value);
    return text;
}

// Counts the transaction; true when the script makes it fail.
bool fails(State &s) {
    // The index is the count before this transaction, so the first is 0. With fail_from 2,
    // transactions 0 and 1 pass and all later ones fail; the default of -1 switches that rule off.
    const long index = s.transactions++;
    return (s.script.fail_from >= 0 && index >= s.script.fail_from) ||
           s.script.fail_at.count(index) != 0;
}

int failed(State &s, const std::string &entry) {
    s.log.push_back(entry + " fail");
    // Set after the log entry, so that the allocation there cannot disturb the errno the caller
    // sees.
    errno = s.script.fail_errno;
    return -1;
}

}  // namespace

// Rewinds both counters along with the log, so indices in the new script count from 0 again. The
// log file and the real-pause setting stay as they were.
void reset(const Script &script) {
    State &s = state();
    s.script = script;
    s.log.clear();
    s.next_read = 0;
    s.transactions = 0;
    s.ready = true;
}

// Refers to the live log: later events extend it and reset() clears it, so a test that needs an
// earlier state must copy it.
const std::vector<std::string> &log() { return state().log; }

// "2,0x0a,x" gives 2, 10 and FAIL. An empty item between commas counts as 0, but a trailing comma
// adds nothing.
std::vector<int> parse_reads(const std::string &text) {
    std::vector<int> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string item = text.substr(start, comma - start);
        out.push_back(item == "x" ? FAIL : static_cast<int>(std::strtol(item.c_str(), nullptr, 0)));
        start = comma + 1;
    }
    return out;
}

}  // namespace rec

using rec::hex;

// Setup is logged but not counted as a transaction, so index 0 in a script is the first read or
// write after it.
extern "C" int wiringPiI2CSetup(const int devId) {
    rec::State &s = rec::ready_state();
    s.log.push_back("setup " + hex(devId));
    if (s.script.setup_errno != 0) {
        errno = s.script.setup_errno;
        return -1;
    }
    return s.script.setup_result;
}

extern "C" int wiringPiI2CSetupInterface(const char *device, int devId) {
    rec::State &s = rec::ready_state();
    s.log.push_back("setup " + std::string(device) + " " + hex(devId));
    if (s.script.setup_errno != 0) {
        errno = s.script.setup_errno;
        return -1;
    }
    return s.script.setup_result;
}

extern "C" int wiringPiI2CWrite(int, int data) {
    rec::State &s = rec::ready_state();
    const std::string entry = "write " + hex(data);
    if (rec::fails(s)) return rec::failed(s, entry);
    s.log.push_back(entry);
    return 0;
}

// Register and data make one transaction and one log line, so they use up a single index.
extern "C" int wiringPiI2CWriteReg8(int, int reg, int data) {
    rec::State &s = rec::ready_state();
    const std::string entry = "write " + hex(reg) + " " + hex(data);
    if (rec::fails(s)) return rec::failed(s, entry);
    s.log.push_back(entry);
    return 0;
}

extern "C" int wiringPiI2CRead(int) {
    rec::State &s = rec::ready_state();
    // The reply is taken before the failure check, so a read that fails by index uses up its
    // reply: with replies 2,10 and failing index 0, the first read fails and the second returns
    // 10.
    const int reply = s.next_read < s.script.reads.size() ? s.script.reads[s.next_read++] : 0;
    // fails() has to stand first: it counts the transaction, and a scripted FAIL tested before it
    // would skip the count and shift later indices.
    if (rec::fails(s) || reply == rec::FAIL) return rec::failed(s, "read");
    s.log.push_back("read " + hex(reply));
    return reply;
}

// The log line is the same whether or not the pause really happens, so expected logs hold in both
// modes.
extern "C" void delay(unsigned int howLong) {
    rec::State &s = rec::ready_state();
    s.log.push_back("delay " + std::to_string(howLong));
    if (s.real_pauses) std::this_thread::sleep_for(std::chrono::milliseconds(howLong));
}

extern "C" void delayMicroseconds(unsigned int howLong) {
    rec::State &s = rec::ready_state();
    s.log.push_back("delayus " + std::to_string(howLong));
    if (s.real_pauses) std::this_thread::sleep_for(std::chrono::microseconds(howLong));
}

// The library's one pause outside the provider, after a device reset.
extern "C" int usleep(useconds_t usec) {
    // Returns at once even when real pauses are on; just the log shows the request.
    rec::ready_state().log.push_back("usleep " + std::to_string(usec));
    return 0;
}

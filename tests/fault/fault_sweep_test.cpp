// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Fault injection over whole tool runs: for each typical run, the bus fails
// from the k-th transaction on, and (on the recorder) at the k-th transaction
// only, for every k of the run. Each failed run must end in time with status 2
// and one "Error: " line, keep everything the good run had printed before the
// failure, and print nothing that a failed read could have produced.
//
// The recorder builds of the tools are swept first; then the shipped tools,
// unchanged, against the emulated module with --fail-after.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/launcher.h"
#include "tests/support/cases.h"

namespace {

// Limit of one run; a good one takes milliseconds (the tuning monitor's
// half-second cycle pause aside).
constexpr int run_limit_ms = 5000;

// A run that may never end: a tool that loops on a dead bus is killed with
// every process it started, and one that prints without end is stopped too.
using BoundedRun = launch::Captured;

BoundedRun run_bounded(const std::vector<std::string> &argv, const std::vector<std::string> &env) {
    launch::Plan plan;
    plan.argv = argv;
    plan.env = launch::environment(env);
    plan.own_group = true;
    return launch::run_captured(plan, {run_limit_ms, 1 << 20});
}

struct TypicalRun : NamedCase {
    bool tune;
    std::vector<std::string> args;
    std::string reads;                  // the recorder's replies
    std::vector<std::string> emulator;  // zentak_emu options giving the same replies
};

// Eight channel values, none with a byte of 0xff, so that a failed read (255)
// can never pass for a reply.
std::vector<int> channels(int first, int step) {
    std::vector<int> values;
    for (int channel = 0; channel < 8; ++channel) values.push_back(first + step * channel);
    return values;
}

// The 16 reply bytes of a reading block, high byte first, in the recorder's syntax.
std::string block(const std::vector<int> &values) {
    std::string out;
    for (const int value : values)
        out += "," + std::to_string(value / 256) + "," + std::to_string(value % 256);
    return out;
}

std::string list(const std::vector<int> &values) {
    std::string out;
    for (const int value : values) out += (out.empty() ? "" : ",") + std::to_string(value);
    return out;
}

BoundedRun run_tool(const std::string &tool, const std::vector<std::string> &args,
                    const std::vector<std::string> &env) {
    std::vector<std::string> argv{tool};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_bounded(argv, env);
}

// The good run, with what had been printed before each transaction.
struct Reference {
    std::string out;                  // the whole output
    std::vector<std::string> before;  // before[k]: printed before transaction k
    std::vector<bool> is_read;
};

Reference trace(const TypicalRun &r) {
    const BoundedRun run = run_tool(r.tune ? TUNE_TRACE : LCD_TRACE, r.args,
                                    {"ZENTAK_REC_READS=" + r.reads, "ZENTAK_TRACE_MARKS=1"});
    EXPECT_EQ(run.status, 0) << run.err;
    Reference ref;
    for (size_t i = 0; i < run.out.size(); ++i) {
        if (run.out[i] == '\1' && i + 1 < run.out.size()) {
            ref.before.push_back(ref.out);
            ref.is_read.push_back(run.out[++i] == 'r');
        } else {
            ref.out += run.out[i];
        }
    }
    return ref;
}

bool starts_with(const std::string &text, const std::string &prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The first read at or after transaction k, or -1.
long first_read_from(const Reference &ref, long k) {
    for (long i = k; i < static_cast<long>(ref.is_read.size()); ++i)
        if (ref.is_read[static_cast<size_t>(i)]) return i;
    return -1;
}

// One failed run against the good one. first_failed is the first transaction
// that failed, first_failed_read the first read that did (or -1 for none).
void check_failed_run(const BoundedRun &run, const Reference &ref, long first_failed,
                      long first_failed_read) {
    ASSERT_FALSE(run.timed_out) << "the run did not end within " << run_limit_ms << " ms";
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(starts_with(run.err, "Error: ")) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "not exactly one line: " << run.err;
    // Nothing lost of what was printed before the failure...
    const std::string &lower = ref.before[static_cast<size_t>(first_failed)];
    EXPECT_TRUE(starts_with(run.out, lower))
        << "printed: \"" << run.out.substr(0, 500)
        << "\"\nbut before the failure the good run had: \"" << lower << '"';
    // ...and nothing that the good run printed only after the failed read.
    const std::string &upper =
        first_failed_read >= 0 ? ref.before[static_cast<size_t>(first_failed_read)] : ref.out;
    EXPECT_TRUE(starts_with(upper, run.out)) << "printed: \"" << run.out.substr(0, 500)
                                             << "\"\nbut the good run had only: \"" << upper << '"';
}

class FaultSweep : public testing::TestWithParam<TypicalRun> {
  protected:
    BoundedRun run_rec(const std::vector<std::string> &extra) {
        const TypicalRun &r = GetParam();
        std::vector<std::string> env{"ZENTAK_REC_READS=" + r.reads};
        env.insert(env.end(), extra.begin(), extra.end());
        return run_tool(r.tune ? TUNE_REC : LCD_REC, r.args, env);
    }

    // The shipped tool against the emulated module; fail_after 0: never.
    BoundedRun run_emulated(long fail_after) {
#ifndef EMULATOR
        (void)fail_after;
        return {};
#else
        const TypicalRun &r = GetParam();
        std::vector<std::string> argv{EMULATOR, "--report", "/dev/null"};
        argv.insert(argv.end(), r.emulator.begin(), r.emulator.end());
        if (fail_after > 0) argv.push_back("--fail-after=" + std::to_string(fail_after));
        argv.push_back("--");
        argv.push_back(r.tune ? TUNE : LCD);
        argv.insert(argv.end(), r.args.begin(), r.args.end());
        return run_bounded(argv, {});
#endif
    }
};

TEST_P(FaultSweep, GoodRunIsTheReference) {
    const Reference ref = trace(GetParam());
    const BoundedRun run = run_rec({});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, ref.out);
    EXPECT_FALSE(ref.before.empty());
}

TEST_P(FaultSweep, BusFailsFromEveryTransactionOn) {
    const Reference ref = trace(GetParam());
    const long length = static_cast<long>(ref.before.size());
    for (long k = 0; k < length; ++k) {
        SCOPED_TRACE("transactions from " + std::to_string(k) + " on fail");
        check_failed_run(run_rec({"ZENTAK_REC_FAIL_FROM=" + std::to_string(k)}), ref, k,
                         first_read_from(ref, k));
    }
    // Failing from just past the end changes nothing.
    const BoundedRun past = run_rec({"ZENTAK_REC_FAIL_FROM=" + std::to_string(length)});
    EXPECT_EQ(past.status, 0);
    EXPECT_EQ(past.out, ref.out);
}

TEST_P(FaultSweep, SingleTransactionFails) {
    const Reference ref = trace(GetParam());
    for (long k = 0; k < static_cast<long>(ref.before.size()); ++k) {
        SCOPED_TRACE("transaction " + std::to_string(k) + " alone fails");
        check_failed_run(run_rec({"ZENTAK_REC_FAIL_AT=" + std::to_string(k)}), ref, k,
                         ref.is_read[static_cast<size_t>(k)] ? k : -1);
    }
}

TEST_P(FaultSweep, BusThatCannotBeOpened) {
    const Reference ref = trace(GetParam());
    const BoundedRun run = run_rec({"ZENTAK_REC_SETUP_ERRNO=13"});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(starts_with(run.err, "Error: ")) << run.err;
    EXPECT_TRUE(starts_with(ref.before[0], run.out)) << run.out;
}

// The same sweep on the shipped tools and the emulated module, whose replies
// match the recorder's script, so the recorder's trace is the reference.
TEST_P(FaultSweep, EmulatedModuleStopsAnsweringAtEveryTransaction) {
#ifndef EMULATOR
    GTEST_SKIP() << "built without the emulated module (ZENTAK_EMULATOR=OFF)";
#endif
    const Reference ref = trace(GetParam());
    const BoundedRun good = run_emulated(0);
    ASSERT_EQ(good.status, 0) << good.err;
    ASSERT_EQ(good.out, ref.out) << "the emulated module does not answer as the script does";
    const long length = static_cast<long>(ref.before.size());
    for (long k = 0; k < length; ++k) {
        SCOPED_TRACE("--fail-after " + std::to_string(k + 1));
        check_failed_run(run_emulated(k + 1), ref, k, first_read_from(ref, k));
    }
    const BoundedRun past = run_emulated(length + 1);
    EXPECT_EQ(past.status, 0);
    EXPECT_EQ(past.out, ref.out);
}

const std::vector<int> averages = channels(1000, 37);
const std::vector<int> deltas = channels(2, 11);  // below the keypad's trigger
const std::string readings = list(averages) + "/" + list(deltas);

INSTANTIATE_TEST_SUITE_P(
    Runs, FaultSweep,
    testing::Values(
        TypicalRun{"TuneNoCycles", true, {"0x3c", "0"}, "2,10", {"--firmware=2.10"}},
        TypicalRun{"TuneOneCycleKey",
                   true,
                   {"0x3c", "1"},
                   "2,10" + block(averages) + block(deltas) + ",5",
                   {"--firmware=2.10", "--readings=" + readings, "--keys=5"}},
        // The emulated module's readings stay as they were set, so the second
        // cycle reads what the first did; the key is gone after the first.
        TypicalRun{"TuneTwoCyclesOneKey",
                   true,
                   {"0x3c", "2"},
                   "2,10" + block(averages) + block(deltas) + ",5" + block(averages) +
                       block(deltas) + ",0",
                   {"--firmware=2.10", "--readings=" + readings, "--keys=5"}},
        TypicalRun{
            "TuneHighKeyCode",
            true,
            {"60", "1"},
            "1,0" + block(channels(9000, 3)) + block(channels(7, 1)) + ",200",
            {"--firmware=1.0", "--readings=" + list(channels(9000, 3)) + "/" + list(channels(7, 1)),
             "--keys=200"}},
        TypicalRun{
            "LcdEmptyBuffer", false, {"0x3c", "1", "1", "Hello"}, "2,10,0", {"--firmware=2.10"}},
        TypicalRun{"LcdThreeKeys",
                   false,
                   {"0x3c", "2", "3", "Hi there"},
                   "2,10,5,200,12,0",
                   {"--firmware=2.10", "--keys=5,200,12"}},
        TypicalRun{"LcdLongMessage",
                   false,
                   {"0x3c", "1", "1", "A message well past the sixteen columns"},
                   "3,1,7,0",
                   {"--firmware=3.1", "--keys=7"}},
        TypicalRun{"LcdEmptyMessage",
                   false,
                   {"0x3c", "1", "1", ""},
                   "0,0,1,0",
                   {"--firmware=0.0", "--keys=1"}}),
    ByName());

}  // namespace

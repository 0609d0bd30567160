// Fault injection over whole tool runs: for each typical run, the bus fails
// from the k-th transaction on, and then at the k-th transaction only, for
// every k of the run. Each failed run must end in time with status 2 and one
// "Error: " line, keep everything the good run had printed before the
// failure, and print nothing that a failed read could have produced.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process.h"

namespace {

// Limit of one run; a tool that loops on a dead bus is stopped and fails.
constexpr const char *run_limit_s = "10";
constexpr int timed_out = 124;

struct TypicalRun {
    std::string name;
    bool tune;
    std::vector<std::string> args;
    std::string reads;  // the recorder's replies
};

std::ostream &operator<<(std::ostream &os, const TypicalRun &r) { return os << r.name; }

// 16 reply bytes of a reading block: eight values, none with a byte of 0xff,
// so a failed read (255) can never pass for a reply.
std::string block(int first) {
    std::string out;
    for (int channel = 0; channel < 8; ++channel) {
        const int value = first + 37 * channel;
        out += "," + std::to_string(value / 256) + "," + std::to_string(value % 256);
    }
    return out;
}

RunResult run_limited(const std::string &tool, const std::vector<std::string> &args,
                      const std::vector<std::string> &env) {
    std::vector<std::string> all{"-k", "1", run_limit_s, tool};
    all.insert(all.end(), args.begin(), args.end());
    return run_program(TIMEOUT_PROGRAM, all, env);
}

// The good run, with what had been printed before each transaction.
struct Reference {
    std::string out;                  // the whole output
    std::vector<std::string> before;  // before[k]: printed before transaction k
    std::vector<bool> is_read;
};

Reference trace(const TypicalRun &r) {
    const RunResult run = run_limited(r.tune ? TUNE_TRACE : LCD_TRACE, r.args,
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

// One failed run against the good one. first_failed is the first transaction
// that failed, first_failed_read the first read that did (or -1 for none).
void check_failed_run(const RunResult &run, const Reference &ref, long first_failed,
                      long first_failed_read) {
    ASSERT_NE(run.status, timed_out) << "the run did not end within " << run_limit_s << " s";
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(starts_with(run.err, "Error: ")) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "more than one line: " << run.err;
    // Nothing lost of what was printed before the failure...
    const std::string &lower = ref.before[static_cast<size_t>(first_failed)];
    EXPECT_TRUE(starts_with(run.out, lower))
        << "printed: \"" << run.out << "\"\nbut before the failure the good run had: \"" << lower
        << '"';
    // ...and nothing that the good run printed only after the failed read.
    const std::string &upper =
        first_failed_read >= 0 ? ref.before[static_cast<size_t>(first_failed_read)] : ref.out;
    EXPECT_TRUE(starts_with(upper, run.out))
        << "printed: \"" << run.out << "\"\nbut the good run had only: \"" << upper << '"';
}

class FaultSweep : public testing::TestWithParam<TypicalRun> {
  protected:
    RunResult run_rec(const std::vector<std::string> &extra) {
        const TypicalRun &r = GetParam();
        std::vector<std::string> env{"ZENTAK_REC_READS=" + r.reads};
        env.insert(env.end(), extra.begin(), extra.end());
        return run_limited(r.tune ? TUNE_REC : LCD_REC, r.args, env);
    }
};

TEST_P(FaultSweep, GoodRunIsTheReference) {
    const Reference ref = trace(GetParam());
    const RunResult run = run_rec({});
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
        long first_read = k;
        while (first_read < length && !ref.is_read[static_cast<size_t>(first_read)]) ++first_read;
        check_failed_run(run_rec({"ZENTAK_REC_FAIL_FROM=" + std::to_string(k)}), ref, k,
                         first_read < length ? first_read : -1);
    }
    // Failing from just past the end changes nothing.
    const RunResult past = run_rec({"ZENTAK_REC_FAIL_FROM=" + std::to_string(length)});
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
    const RunResult run = run_rec({"ZENTAK_REC_SETUP_ERRNO=13"});
    ASSERT_NE(run.status, timed_out);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(starts_with(run.err, "Error: ")) << run.err;
    EXPECT_TRUE(starts_with(ref.before[0], run.out)) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FaultSweep,
    testing::Values(
        TypicalRun{"TuneNoCycles", true, {"0x3c", "0"}, "2,10"},
        TypicalRun{"TuneTwoCyclesOneKey",
                   true,
                   {"0x3c", "2"},
                   "2,10" + block(1000) + block(20) + ",5" + block(1003) + block(300) + ",0"},
        TypicalRun{"TuneHighKeyCode", true, {"60", "1"}, "1,0" + block(9000) + block(7) + ",200"},
        TypicalRun{"LcdEmptyBuffer", false, {"0x3c", "1", "1", "Hello"}, "2,10,0"},
        TypicalRun{"LcdThreeKeys", false, {"0x3c", "2", "3", "Hi there"}, "2,10,5,200,12,0"},
        TypicalRun{"LcdLongMessage",
                   false,
                   {"0x3c", "1", "1", "A message well past the sixteen columns"},
                   "3,1,7,0"},
        TypicalRun{"LcdEmptyMessage", false, {"0x3c", "1", "1", ""}, "0,0,1,0"}),
    [](const testing::TestParamInfo<TypicalRun> &run) { return run.param.name; });

}  // namespace

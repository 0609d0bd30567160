// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The poll loop on a scripted module and a clock that only moves when the
// loop waits: keys in order, the back-off and its cap, what is logged and
// how often, and when the loop ends.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <deque>

#include "daemon/loop.h"
#include "tests/support/cases.h"

namespace {

using namespace std::chrono_literals;
using zentak::daemon::Level;
using zentak::daemon::LoopEnd;
using zentak::daemon::Nanos;
using zentak::daemon::PollResult;

constexpr int kNoAnswer = ENXIO;

class ScriptedIo : public zentak::daemon::LoopIo {
  public:
    explicit ScriptedIo(std::deque<PollResult> polls) : polls_(std::move(polls)) {}

    Nanos now() override { return clock; }
    PollResult poll() override {
        poll_times.push_back(clock);
        PollResult next = polls_.front();
        polls_.pop_front();
        clock += poll_takes;
        return next;
    }
    bool send_key(uint8_t code, int key) override {
        sent.push_back({code, key});
        return sent.size() != fail_send_at;
    }
    bool wait_until(Nanos deadline) override {
        EXPECT_GE(deadline, clock) << "a deadline in the past";
        clock = std::max(clock, deadline);
        return !polls_.empty();  // stop when the script is done
    }
    void log(Level level, const std::string &message) override { logs.push_back({level, message}); }

    Nanos clock = 1000s;  // an arbitrary origin
    Nanos poll_takes = 0ns;
    size_t fail_send_at = 0;  // 1-based; 0: never
    std::vector<Nanos> poll_times;
    std::vector<std::pair<uint8_t, int>> sent;
    std::vector<std::pair<Level, std::string>> logs;

  private:
    std::deque<PollResult> polls_;
};

PollResult keys(std::vector<uint8_t> codes) { return {std::move(codes), 0}; }
PollResult failed(std::vector<uint8_t> codes = {}) { return {std::move(codes), kNoAnswer}; }

zentak::daemon::LoopSettings settings(Nanos interval = 50ms) {
    return {interval, "the module at 0x3c"};
}

std::vector<Nanos> gaps(const std::vector<Nanos> &times) {
    std::vector<Nanos> out;
    for (size_t i = 1; i < times.size(); ++i) out.push_back(times[i] - times[i - 1]);
    return out;
}

struct RetryCase : NamedCase {
    Nanos interval;
    unsigned failures;
    Nanos delay;
};

class RetryDelay : public testing::TestWithParam<RetryCase> {};

TEST_P(RetryDelay, DoublesFromTwiceTheIntervalUpToThirtySeconds) {
    const RetryCase &c = GetParam();
    EXPECT_EQ(zentak::daemon::retry_delay(c.interval, c.failures), c.delay);
}

INSTANTIATE_TEST_SUITE_P(
    Retries, RetryDelay,
    testing::Values(RetryCase{"NoFailureIsTheInterval", 50ms, 0, 50ms},
                    RetryCase{"FirstFailureTwice", 50ms, 1, 100ms},
                    RetryCase{"SecondFailureFourTimes", 50ms, 2, 200ms},
                    RetryCase{"NinthFailure", 50ms, 9, 25600ms},
                    RetryCase{"TenthFailureReachesTheCeiling", 50ms, 10, 30s},
                    RetryCase{"CountNearItsEndStaysAtTheCeiling", 50ms, 4000000000u, 30s},
                    RetryCase{"ShortIntervalBelowTheCeiling", 1ms, 14, 16384ms},
                    RetryCase{"ShortIntervalAtTheCeiling", 1ms, 15, 30s},
                    RetryCase{"LongIntervalDoubledPastTheCeiling", 20s, 1, 30s},
                    RetryCase{"CeilingIntervalFailing", 30s, 1, 30s},
                    RetryCase{"CeilingIntervalAnswering", 30s, 0, 30s}),
    ByName());

TEST(Loop, SendsEachMappedCodeInOrderAndPollsOneIntervalApart) {
    ScriptedIo io({keys({}), keys({5, 3, 5}), keys({}), keys({8})});
    io.poll_takes = 2ms;  // a slow bus does not stretch the period
    const zentak::daemon::LoopOutcome outcome =
        zentak::daemon::run_loop(zentak::daemon::Keymap::builtin(), settings(), io);
    EXPECT_EQ(outcome.end, LoopEnd::stopped);
    EXPECT_EQ(outcome.polls, 4u);
    EXPECT_EQ(outcome.codes, 4u);
    EXPECT_EQ(outcome.keys, 4u);
    EXPECT_EQ(io.sent, (std::vector<std::pair<uint8_t, int>>{
                           {5, KEY_5}, {3, KEY_3}, {5, KEY_5}, {8, KEY_8}}));
    EXPECT_EQ(gaps(io.poll_times), (std::vector<Nanos>{50ms, 50ms, 50ms}));
    EXPECT_TRUE(io.logs.empty());
}

TEST(Loop, APollLongerThanTheIntervalIsFollowedAtOnceAndNotMadeUpFor) {
    ScriptedIo io({keys({}), keys({}), keys({})});
    io.poll_takes = 80ms;
    zentak::daemon::run_loop(zentak::daemon::Keymap::builtin(), settings(), io);
    EXPECT_EQ(gaps(io.poll_times), (std::vector<Nanos>{80ms, 80ms}));
}

TEST(Loop, UnmappedCodeIsLoggedOnceAndDropped) {
    ScriptedIo io({keys({9, 1, 9}), keys({200, 9})});
    const zentak::daemon::LoopOutcome outcome =
        zentak::daemon::run_loop(zentak::daemon::Keymap::builtin(), settings(), io);
    EXPECT_EQ(outcome.codes, 5u);
    EXPECT_EQ(outcome.keys, 1u);
    EXPECT_EQ(io.sent, (std::vector<std::pair<uint8_t, int>>{{1, KEY_1}}));
    const std::string dropped =
        " has no key in the key map; dropped (and from now on without a word)";
    EXPECT_EQ(io.logs, (std::vector<std::pair<Level, std::string>>{
                           {Level::notice, "key code 9" + dropped},
                           {Level::notice, "key code 200" + dropped}}));
}

TEST(Loop, ModuleThatStopsAnsweringIsTriedAtGrowingIntervalsAndLoggedOnce) {
    std::deque<PollResult> script{keys({1})};
    for (int i = 0; i < 12; ++i) script.push_back(failed());
    script.push_back(keys({2}));
    script.push_back(keys({}));
    ScriptedIo io(script);
    zentak::daemon::run_loop(zentak::daemon::Keymap::builtin(), settings(), io);

    EXPECT_EQ(gaps(io.poll_times),
              (std::vector<Nanos>{50ms, 100ms, 200ms, 400ms, 800ms, 1600ms, 3200ms, 6400ms, 12800ms,
                                  25600ms, 30s, 30s, 30s, 50ms}));
    EXPECT_EQ(io.logs,
              (std::vector<std::pair<Level, std::string>>{
                  {Level::warning,
                   "no answer from the module at 0x3c: No such device or address; "
                   "trying again at growing intervals, up to 30 s"},
                  {Level::notice, "the module at 0x3c answers again, after 12 failed polls"}}));
    EXPECT_EQ(io.sent, (std::vector<std::pair<uint8_t, int>>{{1, KEY_1}, {2, KEY_2}}));
}

TEST(Loop, EachOutageIsLoggedAndTheBackOffStartsAfreshAfterARecovery) {
    ScriptedIo io({failed(), failed(), keys({}), failed(), keys({})});
    zentak::daemon::run_loop(zentak::daemon::Keymap::builtin(), settings(), io);
    EXPECT_EQ(gaps(io.poll_times), (std::vector<Nanos>{100ms, 200ms, 50ms, 100ms}));
    ASSERT_EQ(io.logs.size(), 4u);
    EXPECT_EQ(io.logs[0].first, Level::warning);
    EXPECT_EQ(io.logs[1].second, "the module at 0x3c answers again, after 2 failed polls");
    EXPECT_EQ(io.logs[2].first, Level::warning);
    EXPECT_EQ(io.logs[3].second, "the module at 0x3c answers again, after 1 failed poll");
}

// A key code lost in a failed read is said once in its run of failures and
// counted, never sent: the module will not hand it out again.
TEST(Loop, KeyCodesLostInFailedReadsAreSaidOnceAndCounted) {
    PollResult lost_one = failed({3});
    lost_one.lost = 1;
    PollResult lost_another = failed();
    lost_another.lost = 1;
    ScriptedIo io({failed(), lost_one, lost_another, keys({5}), lost_one, keys({})});
    const zentak::daemon::LoopOutcome outcome =
        zentak::daemon::run_loop(zentak::daemon::Keymap::builtin(), settings(), io);
    EXPECT_EQ(outcome.lost, 3u);
    EXPECT_EQ(io.sent, (std::vector<std::pair<uint8_t, int>>{{3, KEY_3}, {5, KEY_5}, {3, KEY_3}}));
    EXPECT_EQ(
        io.logs,
        (std::vector<std::pair<Level, std::string>>{
            {Level::warning,
             "no answer from the module at 0x3c: No such device or address; trying again at "
             "growing intervals, up to 30 s"},
            {Level::warning,
             "no answer from the module at 0x3c still; a key code may be lost (the module handed "
             "it out, its reply did not arrive)"},
            {Level::notice,
             "the module at 0x3c answers again, after 3 failed polls; 2 key codes may be lost in "
             "them"},
            {Level::warning,
             "no answer from the module at 0x3c: No such device or address; a key code may be "
             "lost (the module handed it out, its reply did not arrive); trying again at growing "
             "intervals, up to 30 s"},
            {Level::notice,
             "the module at 0x3c answers again, after 1 failed poll; 1 key code may be lost in "
             "it"}}));
}

// A glitch of the bus is no outage: one that passes within a few polls is
// not logged, unless it may have cost a key code.
TEST(Loop, ShortRunsOfTransientFailuresAreSaidOnlyWhenTheyCostAKey) {
    PollResult glitch = failed();
    glitch.error = EIO;
    glitch.transient = true;
    PollResult costly = glitch;
    costly.lost = 1;
    ScriptedIo io({glitch, keys({}), glitch, glitch, keys({}), costly, keys({}), glitch, glitch,
                   glitch, keys({})});
    const zentak::daemon::LoopOutcome outcome =
        zentak::daemon::run_loop(zentak::daemon::Keymap::builtin(), settings(), io);
    EXPECT_EQ(outcome.lost, 1u);
    EXPECT_EQ(io.logs,
              (std::vector<std::pair<Level, std::string>>{
                  {Level::warning,
                   "a bus error on the module at 0x3c cost 1 key code (the module handed it out, "
                   "its reply did not arrive); more are totalled every 60 s while they go on"},
                  {Level::warning,
                   "no answer from the module at 0x3c: Input/output error; trying again at "
                   "growing intervals, up to 30 s"},
                  {Level::notice, "the module at 0x3c answers again, after 3 failed polls"}}));
}

// Lone glitches that cost key codes, as on a bus that fails now and then:
// the first at once, then a total at most a minute, and a minute without
// one ends the spell; the outcome counts each.
TEST(Loop, KeyCodesLostInLoneGlitchesAreSaidOnceASpell) {
    PollResult costly = failed();
    costly.error = EIO;
    costly.transient = true;
    costly.lost = 1;
    std::deque<PollResult> polls;
    // Polls 50 ms apart: a loss at 0 s, 10 s, 20 s, 70 s; then none for a
    // minute and more, then one that begins a new spell.
    const auto idle_until = [&](size_t poll) {
        while (polls.size() < poll) polls.push_back(keys({}));
    };
    for (const size_t at : {0u, 200u, 400u, 1400u, 4000u}) {
        idle_until(at);
        polls.push_back(costly);
    }
    idle_until(4100);
    ScriptedIo io(polls);
    const zentak::daemon::LoopOutcome outcome =
        zentak::daemon::run_loop(zentak::daemon::Keymap::builtin(), settings(), io);
    EXPECT_EQ(outcome.lost, 5u);
    const std::string first =
        "a bus error on the module at 0x3c cost 1 key code (the module handed it out, its reply "
        "did not arrive); more are totalled every 60 s while they go on";
    EXPECT_EQ(io.logs, (std::vector<std::pair<Level, std::string>>{
                           {Level::warning, first},
                           {Level::warning,
                            "2 more key codes may be lost in bus errors on the module at 0x3c in "
                            "the last 60 s, 3 in all in this spell"},
                           {Level::warning,
                            "1 more key code may be lost in bus errors on the module at 0x3c in "
                            "the last 60 s, 4 in all in this spell"},
                           {Level::warning, first}}));
}

TEST(Loop, CodesReadBeforeAFailureInTheSamePollAreSent) {
    ScriptedIo io({failed({4, 6}), keys({})});
    zentak::daemon::run_loop(zentak::daemon::Keymap::builtin(), settings(), io);
    EXPECT_EQ(io.sent, (std::vector<std::pair<uint8_t, int>>{{4, KEY_4}, {6, KEY_6}}));
}

TEST(Loop, AKeyThatCannotBeSentEndsTheLoopAtOnce) {
    ScriptedIo io({keys({1, 2, 3}), keys({4})});
    io.fail_send_at = 2;
    EXPECT_EQ(zentak::daemon::run_loop(zentak::daemon::Keymap::builtin(), settings(), io).end,
              LoopEnd::output_failed);
    EXPECT_EQ(io.sent.size(), 2u);
    EXPECT_EQ(io.poll_times.size(), 1u);
}

}  // namespace

// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// When the bridge says the module is offline: only once it has not answered
// for a second over at least three tries; shorter runs of failures are
// glitches, an answer starts the count again, and the first contact failing
// makes it offline from the start.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "mqtt/module_side.h"
#include "tests/support/cases.h"

namespace {

using mqtt::Clock;
using mqtt::Health;
using std::chrono::milliseconds;

// f: a failed call at ms; a: an answer; b: the module back (identified).
struct Step {
    char what;
    int ms = 0;
};

struct HealthCase : NamedCase {
    std::vector<Step> steps;
    // One letter a failure: g glitch, o offline, u unanswered, a again.
    std::string verdicts;
    bool online, steady;
    unsigned tries;        // of the last one that went offline
    milliseconds failing;  // over how long
    unsigned back_off;     // failures since offline
};

class ModuleHealth : public testing::TestWithParam<HealthCase> {};

TEST_P(ModuleHealth, GoesOfflineOnlyAfterASecondOfThreeTries) {
    const HealthCase &c = GetParam();
    const Clock::time_point start = Clock::now();
    Health health;
    std::string verdicts;
    for (const Step &step : c.steps) {
        switch (step.what) {
            case 'f':
                switch (health.failed(start + milliseconds(step.ms))) {
                    case Health::Failure::glitch:
                        verdicts += 'g';
                        break;
                    case Health::Failure::offline:
                        verdicts += 'o';
                        break;
                    case Health::Failure::unanswered:
                        verdicts += 'u';
                        break;
                    case Health::Failure::again:
                        verdicts += 'a';
                        break;
                }
                break;
            case 'a':
                health.answered();
                break;
            case 'b':
                health.back();
                break;
        }
    }
    EXPECT_EQ(verdicts, c.verdicts);
    EXPECT_EQ(health.online(), c.online);
    EXPECT_EQ(health.steady(), c.steady);
    EXPECT_TRUE(health.known());
    EXPECT_EQ(health.tries(), c.tries);
    EXPECT_EQ(std::chrono::duration_cast<milliseconds>(health.failing_for()), c.failing);
    EXPECT_EQ(health.failures_since_offline(), c.back_off);
}

const std::vector<Step> ten_in_900_ms = {{'b'},      {'f', 0},   {'f', 100}, {'f', 200},
                                         {'f', 300}, {'f', 400}, {'f', 500}, {'f', 600},
                                         {'f', 700}, {'f', 800}, {'f', 900}};

std::vector<Step> and_then(std::vector<Step> steps, std::vector<Step> more) {
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ModuleHealth,
    testing::Values(
        HealthCase{
            "FirstContactFails", {{'f', 0}, {'f', 50}}, "ua", false, true, 0, milliseconds(0), 2},
        HealthCase{"FirstContactFailsThenAnswers",
                   {{'f', 0}, {'b'}},
                   "u",
                   true,
                   true,
                   0,
                   milliseconds(0),
                   0},
        HealthCase{
            "OneFailureIsAGlitch", {{'b'}, {'f', 0}}, "g", true, false, 0, milliseconds(0), 0},
        HealthCase{"AnAnswerEndsTheGlitch",
                   {{'b'}, {'f', 0}, {'a'}},
                   "g",
                   true,
                   true,
                   0,
                   milliseconds(0),
                   0},
        HealthCase{"ThreeTriesOverASecond",
                   {{'b'}, {'f', 0}, {'f', 500}, {'f', 1000}},
                   "ggo",
                   false,
                   true,
                   3,
                   milliseconds(1000),
                   1},
        HealthCase{"TwoTriesOverLongerStayAGlitch",
                   {{'b'}, {'f', 0}, {'f', 5000}},
                   "gg",
                   true,
                   false,
                   0,
                   milliseconds(0),
                   0},
        HealthCase{"ManyTriesUnderASecondStayAGlitch", ten_in_900_ms, "gggggggggg", true, false, 0,
                   milliseconds(0), 0},
        HealthCase{"ManyTriesThenTheSecondIsUp", and_then(ten_in_900_ms, {{'f', 1000}}),
                   "ggggggggggo", false, true, 11, milliseconds(1000), 1},
        // The count and the second start again at the failure after an answer.
        HealthCase{"AnAnswerStartsTheCountAgain",
                   {{'b'}, {'f', 0}, {'f', 600}, {'a'}, {'f', 1200}, {'f', 1500}, {'f', 2300}},
                   "ggggo",
                   false,
                   true,
                   3,
                   milliseconds(1100),
                   1},
        HealthCase{"FailuresWhileOfflineCountTheBackOff",
                   {{'b'}, {'f', 0}, {'f', 500}, {'f', 1000}, {'f', 2000}, {'f', 4000}},
                   "ggoaa",
                   false,
                   true,
                   3,
                   milliseconds(1000),
                   3},
        HealthCase{"BackAgainStartsAfresh",
                   {{'b'}, {'f', 0}, {'f', 500}, {'f', 1000}, {'f', 2000}, {'b'}, {'f', 3000}},
                   "ggoag",
                   true,
                   false,
                   3,
                   milliseconds(1000),
                   0}),
    ByName());

}  // namespace

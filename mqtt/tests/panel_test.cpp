// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The panel on a clock the test moves: templates, pages turning on time, on
// keys and on conditions, the rows checked cell by cell, and panel files
// with mistakes, each with one clear error.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <cstdlib>
#include <ctime>

#include "mqtt/cells.h"
#include "mqtt/panel/panel.h"
#include "tests/support/cases.h"

namespace {

using namespace mqtt::panel;
using namespace std::chrono_literals;

// A clock the test moves: 2027-01-04 09:59:30 UTC at the start.
struct TestClock {
    Now now{Steady::time_point(1000s), Wall::from_time_t(1799056770)};
    void advance(std::chrono::milliseconds d) { now.steady += d, now.wall += d; }
};

class UtcZone : public testing::Environment {
  public:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};
const testing::Environment *const utc = testing::AddGlobalTestEnvironment(new UtcZone);

void take(Panel &panel, const std::string &topic, const std::string &payload, TestClock &clock,
          bool retained = false) {
    std::string error;
    EXPECT_TRUE(panel.take_message(topic, payload, retained, clock.now, error)) << topic;
    EXPECT_EQ(error, "") << topic;
}

PanelConfig parsed(const std::string &text) {
    std::string error;
    std::optional<PanelConfig> config = parse_panel_text(text, "panel.yaml", error);
    EXPECT_TRUE(config) << error;
    return config ? std::move(*config) : PanelConfig{};
}

std::string row(const std::string &text) {
    std::string r = text;
    r.resize(row_cells, ' ');
    return r;
}

// --- Templates ---------------------------------------------------------------

struct TemplateCase : NamedCase {
    std::string tmpl;
    std::optional<std::string> payload;  // on home/t; nothing: never said
    std::string shown;                   // the row, without the spaces after it
};
class Templates : public testing::TestWithParam<TemplateCase> {};

TEST_P(Templates, FillTheRowCellByCell) {
    const TemplateCase &c = GetParam();
    Panel panel(
        parsed("values:\n  t: home/t\n  j: {topic: home/j, field: a.b}\n"
               "icons:\n  deg: ['01100','10010','10010','01100','00000','00000','00000','00000']\n"
               "pages:\n  - rows: [\"" +
               c.tmpl + "\"]\n"),
        "door", zentak::rom::Rom::a00, "zentak/door");
    TestClock clock;
    if (c.payload) {
        take(panel, "home/t", *c.payload, clock);
        take(panel, "home/j", "{\"a\": {\"b\": " + *c.payload + "}}", clock);
    }
    EXPECT_EQ(panel.rows(clock.now)[0], row(c.shown));
    EXPECT_EQ(panel.rows(clock.now)[1], row(""));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, Templates,
    testing::Values(
        TemplateCase{"Payload", "T {t}", "21.456", "T 21.456"},
        TemplateCase{"Precision", "T {t:.1}", "21.456", "T 21.5"},
        TemplateCase{"NoDecimals", "{t:.0}", "21.5", "22"},
        TemplateCase{"NegativeZero", "{t:.1}", "-0.01", "0.0"},
        TemplateCase{"Unit", "{t:.1°C}", "21.46",
                     "21.5\xdf"
                     "C"},
        TemplateCase{"RightInWidth", "[{t:>6.1}]", "7", "[   7.0]"},
        TemplateCase{"LeftInWidth", "[{t:<6}]", "ab", "[ab    ]"},
        TemplateCase{"CentredInWidth", "[{t:^6}]", "ab", "[  ab  ]"},
        TemplateCase{"CutToWidth", "[{t:3}]", "abcdef", "[abc]"},
        TemplateCase{"FallbackBeforeAnything", "T {t:>5.1|--.-}", std::nullopt, "T  --.-"},
        TemplateCase{"DefaultFallback", "T {t}", std::nullopt, "T -"},
        TemplateCase{"FallbackForNoNumber", "{t:.1|n/a}", "\"high\"", "n/a"},
        TemplateCase{"JsonField", "H {j:.0%}", "55.4", "H 55%"},
        TemplateCase{"JsonFieldMissing", "H {j|?}", "", "H ?"},
        TemplateCase{"Icon", "{deg}C", "1",
                     "\x08"
                     "C"},
        TemplateCase{"Braces", "{{x}}", "1", "{x}"},
        TemplateCase{"BoardName", "[{board:>6}]", "1", "[  door]"},
        TemplateCase{"TimeInZone", "{time} {date:%d.%m.}", "1", "09:59 04.01."},
        TemplateCase{"LongerThanTheRowIsCut", "{t}", "0123456789abcdefXYZ", "0123456789abcdef"}),
    ByName());

TEST(Values, JsonFieldsAndPayloads) {
    const ValueConfig plain{"t", "x", {}}, field{"t", "x", {"a", "b"}};
    EXPECT_EQ(value_from_payload(plain, "on"), "on");
    EXPECT_EQ(value_from_payload(plain, ""), std::nullopt);  // a retained state taken away
    EXPECT_EQ(value_from_payload(field, R"({"a":{"b":"open"}})"), "open");
    EXPECT_EQ(value_from_payload(field, R"({"a":{"b":true}})"), "true");
    EXPECT_EQ(value_from_payload(field, R"({"a":{"b":null}})"), std::nullopt);
    EXPECT_EQ(value_from_payload(field, R"({"a":3})"), std::nullopt);
    EXPECT_EQ(value_from_payload(field, "not json"), std::nullopt);
}

// --- Pages -------------------------------------------------------------------

const char *const three_pages = R"(values:
  door: home/door
  t: home/t
keys: {next: KEY_6, previous: KEY_4}
pages:
  - name: one
    dwell: 5
    rows: ["Page one", "T {t:>4.1}"]
  - name: two
    dwell: 3
    rows: ["Page two"]
  - name: open
    when: {value: door, equals: open}
    rows: ["Door open!"]
)";

TEST(Pages, TurnOnTimeEachAfterItsDwell) {
    Panel panel(parsed(three_pages), "door", zentak::rom::Rom::a00, "zentak/door");
    TestClock clock;
    EXPECT_EQ(panel.rows(clock.now)[0], row("Page one"));
    EXPECT_EQ(panel.next_change(clock.now), clock.now.steady + 5s);
    clock.advance(4999ms);
    EXPECT_EQ(panel.rows(clock.now)[0], row("Page one"));
    clock.advance(1ms);
    EXPECT_EQ(panel.rows(clock.now)[0], row("Page two"));
    EXPECT_EQ(panel.rows(clock.now)[1], row(""));
    clock.advance(3s);
    // The door page's condition does not hold: back to the first.
    EXPECT_EQ(panel.rows(clock.now)[0], row("Page one"));
    EXPECT_EQ(panel.page(), 0u);
}

TEST(Pages, KeysTurnThemAndAreNotPassedOn) {
    Panel panel(parsed(three_pages), "door", zentak::rom::Rom::a00, "zentak/door");
    TestClock clock;
    panel.rows(clock.now);
    clock.advance(4s);
    EXPECT_TRUE(panel.take_key(KEY_6, clock.now));
    EXPECT_EQ(panel.rows(clock.now)[0], row("Page two"));
    // The dwell starts again at the key.
    clock.advance(2s);
    EXPECT_EQ(panel.rows(clock.now)[0], row("Page two"));
    EXPECT_TRUE(panel.take_key(KEY_4, clock.now));
    EXPECT_EQ(panel.rows(clock.now)[0], row("Page one"));
    EXPECT_TRUE(panel.take_key(KEY_4, clock.now));  // wraps, past the hidden page
    EXPECT_EQ(panel.rows(clock.now)[0], row("Page two"));
    EXPECT_FALSE(panel.take_key(KEY_5, clock.now));  // not a page key: an event as before
}

TEST(Pages, HomeAssistantsSelectShowsAPageByName) {
    Panel panel(parsed(three_pages), "door", zentak::rom::Rom::a00, "zentak/door");
    TestClock clock;
    EXPECT_EQ(panel.page_name(), "");  // nothing shown yet
    panel.rows(clock.now);
    EXPECT_EQ(panel.page_name(), "one");
    const std::string command = panel.page_command_topic();
    EXPECT_EQ(command, "zentak/door/panel/page/set");
    take(panel, command, "two", clock);
    EXPECT_EQ(panel.rows(clock.now)[0], row("Page two"));
    EXPECT_EQ(panel.page_name(), "two");
    EXPECT_EQ(panel.next_change(clock.now), clock.now.steady + 3s);  // its dwell, anew
    for (const auto &[payload, retained, why] :
         {std::tuple{"open", false,
                     "the page 'open' is not shown now: its condition does not hold"},
          std::tuple{"three", false, "no page is called 'three'"},
          std::tuple{"one", true,
                     "a retained page command would act again at every start; publish it without "
                     "retain"}}) {
        std::string error;
        EXPECT_TRUE(panel.take_message(command, payload, retained, clock.now, error));
        EXPECT_EQ(error, why);
        EXPECT_EQ(panel.page_name(), "two");
    }
}

TEST(Pages, PageKeysGoOutTooWhenPassed) {
    Panel panel(parsed("keys: {next: KEY_1, pass: yes}\npages:\n  - rows: [a]\n  - rows: [b]\n"),
                "door", zentak::rom::Rom::a00, "zentak/door");
    TestClock clock;
    EXPECT_FALSE(panel.take_key(KEY_1, clock.now));
    EXPECT_EQ(panel.rows(clock.now)[0], row("b"));
}

TEST(Pages, ConditionalPageComesAndGoesWithItsTopic) {
    Panel panel(parsed(three_pages), "door", zentak::rom::Rom::a00, "zentak/door");
    TestClock clock;
    panel.rows(clock.now);
    take(panel, "home/door", "open", clock);
    clock.advance(5s);
    EXPECT_EQ(panel.rows(clock.now)[0], row("Page two"));
    clock.advance(3s);
    EXPECT_EQ(panel.rows(clock.now)[0], row("Door open!"));
    // Closed while shown: the next page at once, not after the dwell.
    clock.advance(1s);
    take(panel, "home/door", "closed", clock);
    EXPECT_EQ(panel.rows(clock.now)[0], row("Page one"));
    EXPECT_EQ(panel.next_change(clock.now), clock.now.steady + 5s);
}

TEST(Pages, NoPageWhileNoConditionHoldsThenTheFirstThatDoes) {
    Panel panel(parsed("values: {v: x}\npages:\n  - when: {value: v, above: 20}\n"
                       "    rows: [warm]\n  - when: {value: v, below: 5}\n    rows: [cold]\n"),
                "door", zentak::rom::Rom::a00, "zentak/door");
    TestClock clock;
    EXPECT_EQ(panel.rows(clock.now)[0], row(""));
    EXPECT_EQ(panel.page(), std::nullopt);
    take(panel, "x", "3.5", clock);
    EXPECT_EQ(panel.rows(clock.now)[0], row("cold"));
    take(panel, "x", "25", clock);
    EXPECT_EQ(panel.rows(clock.now)[0], row("warm"));
}

TEST(Pages, ClockCostsOneOrTwoCellsAMinute) {
    Panel panel(parsed("pages:\n  - dwell: 0\n    rows: [\"Time {time}\"]\n"), "door",
                zentak::rom::Rom::a00, "zentak/door");
    TestClock clock;  // 09:59:30
    const std::string before = panel.rows(clock.now)[0];
    EXPECT_EQ(before, row("Time 09:59"));
    EXPECT_EQ(panel.next_change(clock.now), clock.now.steady + 30s);
    clock.advance(30s);
    const std::string after = panel.rows(clock.now)[0];
    EXPECT_EQ(after, row("Time 10:00"));
    const std::vector<mqtt::CellRun> runs = mqtt::changed_runs(before, after);
    EXPECT_EQ(runs, (std::vector<mqtt::CellRun>{{6, "10"}, {9, "00"}}));
    clock.advance(60s);
    EXPECT_EQ(mqtt::changed_runs(after, panel.rows(clock.now)[0]),
              (std::vector<mqtt::CellRun>{{10, "1"}}));
}

// --- Messages ----------------------------------------------------------------

const char *const with_messages = R"(messages:
  topic: home/door/say
  seconds: 5
  scroll: 300
keys: {next: KEY_6}
pages:
  - rows: ["Page one"]
    dwell: 0
  - rows: ["Page two"]
)";

const std::string notify = "zentak/door/panel/message/set";

TEST(Messages, ShowForTheirTimeThenThePageAgain) {
    Panel panel(parsed(with_messages), "door", zentak::rom::Rom::a00, "zentak/door");
    TestClock clock;
    EXPECT_EQ(panel.rows(clock.now)[0], row("Page one"));
    take(panel, notify, "Parcel at door", clock);
    EXPECT_EQ(panel.rows(clock.now), (std::array{row("Parcel at door"), row("")}));
    EXPECT_EQ(panel.next_change(clock.now), clock.now.steady + 5s);
    clock.advance(4999ms);
    EXPECT_EQ(panel.rows(clock.now)[0], row("Parcel at door"));
    clock.advance(1ms);
    EXPECT_EQ(panel.rows(clock.now), (std::array{row("Page one"), row("")}));
}

TEST(Messages, WrapAtAWordOrTakeATitle) {
    Panel panel(parsed(with_messages), "door", zentak::rom::Rom::a00, "zentak/door");
    TestClock clock;
    take(panel, "home/door/say", "The washing machine is done", clock);
    EXPECT_EQ(panel.rows(clock.now), (std::array{row("The washing"), row("machine is done")}));
    clock.advance(5s);
    take(panel, "home/door/say", R"({"title": "Alarm", "text": "armed", "seconds": 2})", clock);
    EXPECT_EQ(panel.rows(clock.now), (std::array{row("Alarm"), row("armed")}));
    clock.advance(2s);
    EXPECT_EQ(panel.rows(clock.now)[0], row("Page one"));
}

TEST(Messages, AHigherOneGoesFirstAndTheOtherComesBackWhole) {
    Panel panel(parsed(with_messages), "door", zentak::rom::Rom::a00, "zentak/door");
    TestClock clock;
    take(panel, notify, R"({"text": "low", "priority": 0})", clock);
    take(panel, notify, R"({"text": "low too", "priority": 0})", clock);
    clock.advance(3s);
    take(panel, notify, R"({"text": "HIGH", "priority": 5, "seconds": 4})", clock);
    EXPECT_EQ(panel.rows(clock.now)[0], row("HIGH"));
    EXPECT_EQ(panel.messages().queued(), 2u);
    clock.advance(4s);
    EXPECT_EQ(panel.rows(clock.now)[0], row("low"));  // its 5 s again, not the 2 s left
    clock.advance(4s);
    EXPECT_EQ(panel.rows(clock.now)[0], row("low"));
    clock.advance(1s);
    EXPECT_EQ(panel.rows(clock.now)[0], row("low too"));
    clock.advance(5s);
    EXPECT_EQ(panel.rows(clock.now)[0], row("Page one"));
}

TEST(Messages, AKeyTakesOneAwayAndIsNotPassedOn) {
    Panel panel(parsed(with_messages), "door", zentak::rom::Rom::a00, "zentak/door");
    TestClock clock;
    take(panel, notify, R"({"text": "until a key", "seconds": 0})", clock);
    EXPECT_EQ(panel.next_change(clock.now), clock.now.steady + 1h);
    clock.advance(3600s);
    EXPECT_EQ(panel.rows(clock.now)[0], row("until a key"));
    // Any key, a page key too, only takes the message away.
    EXPECT_TRUE(panel.take_key(KEY_6, clock.now));
    EXPECT_EQ(panel.rows(clock.now)[0], row("Page one"));
    EXPECT_TRUE(panel.take_key(KEY_6, clock.now));
    EXPECT_EQ(panel.rows(clock.now)[0], row("Page two"));
    EXPECT_FALSE(panel.take_key(KEY_1, clock.now));
}

TEST(Messages, ALongOneScrollsAStepAtATimeAndIsReadThroughOnce) {
    Panel panel(parsed(with_messages), "door", zentak::rom::Rom::a00, "zentak/door");
    TestClock clock;
    const std::string text = "Front door opened at 10:02 by Anna";  // 34 cells, no two-row fit
    take(panel, notify, text, clock);
    EXPECT_EQ(panel.rows(clock.now)[0], "Front door opene");
    EXPECT_EQ(panel.next_change(clock.now), clock.now.steady + 1s);  // still for a second
    clock.advance(1s);
    EXPECT_EQ(panel.rows(clock.now)[0], "ront door opened");
    EXPECT_EQ(panel.next_change(clock.now), clock.now.steady + 300ms);
    clock.advance(300ms);
    const std::string second = panel.rows(clock.now)[0];
    EXPECT_EQ(second, "ont door opened ");
    // A step rewrites the cells that differ: most of the row.
    size_t cells = 0;
    for (const mqtt::CellRun &run : mqtt::changed_runs(std::string("ront door opened"), second))
        cells += run.codes.size();
    EXPECT_EQ(cells, 15u);
    // Past its 5 s, since a pass (1 s + 38 steps of 0.3 s) is longer.
    clock.advance(3700ms);  // 5 s from the start: step 14
    EXPECT_EQ(panel.rows(clock.now)[0], (text + "    " + text).substr(14, 16));
    clock.advance(7399ms);  // the pass ends 12.4 s from the start
    EXPECT_EQ(panel.rows(clock.now)[0], (text + "    " + text).substr(38, 16));
    clock.advance(1ms);
    EXPECT_EQ(panel.rows(clock.now)[0], row("Page one"));
}

struct BadMessage : NamedCase {
    std::string payload;
    bool retained;
    std::string error;
};
class BadMessages : public testing::TestWithParam<BadMessage> {};

TEST_P(BadMessages, AreRefusedWithWhyAndShowNothing) {
    Panel panel(parsed(with_messages), "door", zentak::rom::Rom::a00, "zentak/door");
    TestClock clock;
    std::string error;
    EXPECT_TRUE(
        panel.take_message(notify, GetParam().payload, GetParam().retained, clock.now, error));
    EXPECT_EQ(error, GetParam().error);
    EXPECT_EQ(panel.rows(clock.now)[0], row("Page one"));
}

INSTANTIATE_TEST_SUITE_P(
    Refused, BadMessages,
    testing::Values(
        BadMessage{"Retained", "hello", true,
                   "a retained message would show again at every start; publish it without retain"},
        BadMessage{"Empty", "", false, "the message is empty"},
        BadMessage{"JsonWithoutText", R"({"title": 3})", false,
                   "a message in JSON needs \"text\", a string"},
        BadMessage{"SecondsNegative", R"({"text": "a", "seconds": -1})", false,
                   "\"seconds\" must be a whole number from 0 (until a key) to 3600"},
        BadMessage{"PriorityText", R"({"text": "a", "priority": "high"})", false,
                   "\"priority\" must be a whole number from -100 to 100"},
        BadMessage{"TooLong", std::string(600, 'x'), false,
                   "the message is longer than 512 bytes"}),
    ByName());

TEST(Messages, TheQueueKeepsTheHighestSixteen) {
    Panel panel(parsed(with_messages), "door", zentak::rom::Rom::a00, "zentak/door");
    TestClock clock;
    take(panel, notify, R"({"text": "shown", "priority": 9})", clock);
    for (int i = 0; i < 20; ++i)
        take(panel, notify,
             R"({"text": "m)" + std::to_string(i) + R"(", "priority": )" + std::to_string(i % 2) +
                 "}",
             clock);
    EXPECT_EQ(panel.messages().queued(), 16u);
    // The ten of priority 1 first, then the first six of priority 0.
    std::vector<std::string> order;
    for (int i = 0; i < 17; ++i) {
        panel.take_key(KEY_1, clock.now);
        const std::string r = panel.rows(clock.now)[0];
        order.push_back(r.substr(0, r.find(' ')));
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{"m1", "m3", "m5", "m7", "m9", "m11", "m13", "m15", "m17",
                                        "m19", "m0", "m2", "m4", "m6", "m8", "m10", "Page"}));
}

// --- The menu ------------------------------------------------------------------

const char *const with_menu = R"(values:
  porch: home/porch
  setpoint: {topic: home/thermostat, field: target}
  mode: home/mode
keys: {next: KEY_6}
menu:
  open: KEY_5
  up: KEY_2
  down: KEY_8
  select: KEY_5
  back: KEY_4
  timeout: 20
  items:
    - name: Alarm
      items:
        - name: Arm away
          action: {topic: home/alarm/set, payload: ARM_AWAY}
        - name: Disarm
          action: {topic: home/alarm/set, payload: DISARM}
    - name: Porch light
      switch: {topic: home/porch/set, state: porch}
    - name: Heating
      number: {topic: home/thermostat/set, state: setpoint, min: 15, max: 25, step: 0.5, unit: "°C"}
    - name: Mode
      select: {topic: home/mode/set, state: mode, options: [home, away, night]}
pages:
  - rows: ["Page one"]
  - rows: ["Page two"]
)";

class MenuTest : public testing::Test {
  protected:
    MenuTest() : panel(parsed(with_menu), "door", zentak::rom::Rom::a00, "zentak/door") {
        panel.rows(clock.now);
    }
    // Presses keys one after the other, a second apart; whether each was used up.
    std::vector<bool> press(std::initializer_list<int> keys) {
        std::vector<bool> used;
        for (const int key : keys) {
            clock.advance(1s);
            used.push_back(panel.take_key(key, clock.now));
        }
        return used;
    }
    std::array<std::string, 2> shown() { return panel.rows(clock.now); }

    TestClock clock;
    Panel panel;
};

TEST_F(MenuTest, WalksTheTreeAndPublishesAnActionOnce) {
    EXPECT_EQ(press({KEY_5}), std::vector<bool>{true});
    EXPECT_EQ(shown(), (std::array{row(">Alarm>"), row(" Porch light   -")}));
    press({KEY_5});  // into Alarm
    EXPECT_EQ(shown(), (std::array{row(">Arm away"), row(" Disarm")}));
    press({KEY_8});
    EXPECT_EQ(shown(), (std::array{row(">Disarm"), row("")}));
    press({KEY_2, KEY_5});
    EXPECT_EQ(panel.take_publications(),
              (std::vector<Publication>{{"home/alarm/set", "ARM_AWAY"}}));
    EXPECT_EQ(panel.take_publications(), std::vector<Publication>{});  // once
    press({KEY_4});                                                    // back to the top
    EXPECT_EQ(shown()[0], row(">Alarm>"));
    press({KEY_2});  // up from the top wraps to the last
    EXPECT_EQ(shown(), (std::array{row(">Mode          -"), row("")}));
    press({KEY_4});  // back at the top closes
    EXPECT_FALSE(panel.menu().open());
    EXPECT_EQ(shown()[0], row("Page one"));
    EXPECT_EQ(panel.take_publications(), std::vector<Publication>{});
}

TEST_F(MenuTest, ASwitchTogglesFromItsState) {
    take(panel, "home/porch", "ON", clock);
    press({KEY_5, KEY_8});
    EXPECT_EQ(shown(), (std::array{row(">Porch light  ON"), row(" Heating       -")}));
    press({KEY_5});
    EXPECT_EQ(panel.take_publications(), (std::vector<Publication>{{"home/porch/set", "OFF"}}));
    // The state comes back from the light, and the row shows it.
    take(panel, "home/porch", "OFF", clock);
    EXPECT_EQ(shown()[0], row(">Porch light OFF"));
    press({KEY_5});
    EXPECT_EQ(panel.take_publications(), (std::vector<Publication>{{"home/porch/set", "ON"}}));
}

TEST_F(MenuTest, ANumberIsAdjustedInStepsWithinItsRangeAndSentOnSelect) {
    take(panel, "home/thermostat", R"({"target": 21})", clock);
    press({KEY_5, KEY_8, KEY_8});
    EXPECT_EQ(shown()[0], row(">Heating  21.0\xdf"
                              "C"));
    press({KEY_5});
    EXPECT_EQ(shown(), (std::array{row("Heating"), row("    <21.0\xdf"
                                                       "C>")}));
    press({KEY_8, KEY_8, KEY_8});
    EXPECT_EQ(shown()[1], row("    <22.5\xdf"
                              "C>"));
    EXPECT_EQ(panel.take_publications(), std::vector<Publication>{});  // nothing until select
    for (int i = 0; i < 20; ++i) press({KEY_8});
    EXPECT_EQ(shown()[1], row("    <25.0\xdf"
                              "C>"));  // held at the maximum
    press({KEY_2, KEY_5});
    EXPECT_EQ(panel.take_publications(),
              (std::vector<Publication>{{"home/thermostat/set", "24.5"}}));
    EXPECT_EQ(shown()[0], row(">Heating  21.0\xdf"
                              "C"));  // until the thermostat says otherwise
    // Back while adjusting sends nothing.
    press({KEY_5, KEY_2, KEY_4});
    EXPECT_EQ(panel.take_publications(), std::vector<Publication>{});
    EXPECT_EQ(shown()[0], row(">Heating  21.0\xdf"
                              "C"));
}

TEST_F(MenuTest, ASelectionCyclesItsOptions) {
    take(panel, "home/mode", "away", clock);
    press({KEY_5, KEY_2, KEY_5});
    EXPECT_EQ(shown(), (std::array{row("Mode"), row("     <away>")}));
    press({KEY_8, KEY_8});  // night, then home again
    EXPECT_EQ(shown()[1], row("     <home>"));
    press({KEY_5});
    EXPECT_EQ(panel.take_publications(), (std::vector<Publication>{{"home/mode/set", "home"}}));
}

TEST_F(MenuTest, TimesOutBackToThePageThatWasShown) {
    press({KEY_6});  // page two
    EXPECT_EQ(shown()[0], row("Page two"));
    press({KEY_5, KEY_8});
    EXPECT_EQ(panel.next_change(clock.now), clock.now.steady + 20s);
    clock.advance(19999ms);
    EXPECT_TRUE(panel.menu().open());
    EXPECT_EQ(shown()[0], row(">Porch light   -"));
    clock.advance(1ms);
    EXPECT_EQ(shown()[0], row("Page two"));  // not turned on while the menu was open
    EXPECT_FALSE(panel.menu().open());
    // Its dwell starts again.
    EXPECT_EQ(panel.next_change(clock.now), clock.now.steady + 5s);
}

TEST_F(MenuTest, KeysThatAreNotTheMenusGoOutAndTurnNoPage) {
    press({KEY_5});
    EXPECT_EQ(press({KEY_6, KEY_1}), (std::vector<bool>{false, false}));
    EXPECT_EQ(shown()[0], row(">Alarm>"));
}

TEST(Menu, ItsKeysGoOutTooWhenPassed) {
    std::string text = with_menu;
    text.replace(text.find("  timeout: 20\n"), 14, "  timeout: 20\n  pass: yes\n");
    Panel panel(parsed(text), "door", zentak::rom::Rom::a00, "zentak/door");
    TestClock clock;
    EXPECT_FALSE(panel.take_key(KEY_5, clock.now));
    EXPECT_TRUE(panel.menu().open());
    EXPECT_FALSE(panel.take_key(KEY_8, clock.now));
    EXPECT_EQ(panel.rows(clock.now)[0], row(">Porch light   -"));
}

// --- The backlight ---------------------------------------------------------------

const char *const with_backlight = R"(keys: {next: KEY_6}
backlight:
  level: 200
  dim: 20
  idle: 30
  off: {from: "22:00", to: "06:30"}
pages:
  - rows: ["Page one"]
    dwell: 0
  - rows: ["Page two"]
)";

TEST(Backlight, DimsWhenIdleAndATouchOnlyWakesIt) {
    Panel panel(parsed(with_backlight), "door", zentak::rom::Rom::a00, "zentak/door");
    TestClock clock;  // 09:59:30 UTC
    EXPECT_EQ(panel.backlight(clock.now), 200u);
    EXPECT_EQ(panel.next_change(clock.now), clock.now.steady + 30s);
    clock.advance(29999ms);
    EXPECT_EQ(panel.backlight(clock.now), 200u);
    clock.advance(1ms);
    EXPECT_EQ(panel.backlight(clock.now), 20u);
    // The touch wakes it and is used up: no page turn, no event.
    EXPECT_TRUE(panel.take_key(KEY_6, clock.now));
    EXPECT_EQ(panel.backlight(clock.now), 200u);
    EXPECT_EQ(panel.rows(clock.now)[0], row("Page one"));
    // Lit, the same key turns the page, and the idle time starts again.
    clock.advance(10s);
    EXPECT_TRUE(panel.take_key(KEY_6, clock.now));
    EXPECT_EQ(panel.rows(clock.now)[0], row("Page two"));
    clock.advance(29s);
    EXPECT_EQ(panel.backlight(clock.now), 200u);
    clock.advance(1s);
    EXPECT_EQ(panel.backlight(clock.now), 20u);
}

TEST(Backlight, IsOffInTheScheduleAndATouchLightsItForAWhile) {
    Panel panel(parsed(with_backlight), "door", zentak::rom::Rom::a00, "zentak/door");
    TestClock clock;
    clock.now.wall = Wall::from_time_t(1799056770 + 12 * 3600);  // 21:59:30
    EXPECT_EQ(panel.backlight(clock.now), 200u);
    EXPECT_EQ(panel.next_change(clock.now), clock.now.steady + 30s);
    clock.advance(30s);  // 22:00
    EXPECT_EQ(panel.backlight(clock.now), 0u);
    EXPECT_TRUE(panel.take_key(KEY_1, clock.now));
    EXPECT_EQ(panel.backlight(clock.now), 200u);
    clock.advance(30s);
    EXPECT_EQ(panel.backlight(clock.now), 0u);
    clock.advance(std::chrono::hours(8) + 30min);   // 06:31
    EXPECT_EQ(panel.backlight(clock.now), 20u);     // the schedule over, still idle
    EXPECT_TRUE(panel.take_key(KEY_1, clock.now));  // dim: the touch wakes it, no more
}

TEST(Backlight, HomeAssistantsLightSetsTheLitLevelAndTurnsItOffUntilOn) {
    Panel panel(parsed(with_backlight), "door", zentak::rom::Rom::a00, "zentak/door");
    TestClock clock;  // 09:59:30, outside the schedule
    EXPECT_EQ(panel.backlight(clock.now), 200u);
    clock.advance(40s);
    ASSERT_EQ(panel.backlight(clock.now), 20u);  // dimmed
    // A brightness lights it at once at that level, and dims from there again.
    panel.backlight_command(std::nullopt, 120, clock.now);
    EXPECT_EQ(panel.backlight(clock.now), 120u);
    clock.advance(30s);
    EXPECT_EQ(panel.backlight(clock.now), 20u);
    // A level below the dim level is never brightened by dimming.
    panel.backlight_command(std::nullopt, 10, clock.now);
    clock.advance(30s);
    EXPECT_EQ(panel.backlight(clock.now), 10u);
    panel.backlight_command(std::nullopt, 120, clock.now);
    // Off stays off past the idle time; a touch lights it for the idle time
    // and is used up; on lights it at the level it had.
    panel.backlight_command(false, std::nullopt, clock.now);
    EXPECT_EQ(panel.backlight(clock.now), 0u);
    clock.advance(5min);
    EXPECT_EQ(panel.backlight(clock.now), 0u);
    EXPECT_TRUE(panel.take_key(KEY_6, clock.now));
    EXPECT_EQ(panel.rows(clock.now)[0], row("Page one"));
    EXPECT_EQ(panel.backlight(clock.now), 120u);
    clock.advance(30s);
    EXPECT_EQ(panel.backlight(clock.now), 0u);
    panel.backlight_command(true, std::nullopt, clock.now);
    EXPECT_EQ(panel.backlight(clock.now), 120u);
    // A brightness of 0 is off too.
    panel.backlight_command(std::nullopt, 0, clock.now);
    EXPECT_EQ(panel.backlight(clock.now), 0u);
    panel.backlight_command(true, std::nullopt, clock.now);
    EXPECT_EQ(panel.backlight(clock.now), 120u);
}

TEST(Backlight, WithoutASectionThePanelLeavesItAlone) {
    Panel panel(parsed(three_pages), "door", zentak::rom::Rom::a00, "zentak/door");
    TestClock clock;
    EXPECT_EQ(panel.backlight(clock.now), std::nullopt);
}

// --- Panel files ---------------------------------------------------------------

TEST(PanelFile, TheExampleInThePackagePasses) {
    std::string error;
    const std::optional<PanelConfig> config = load_panel_file(EXAMPLE_PANEL, error);
    ASSERT_TRUE(config) << error;
    EXPECT_EQ(config->pages.size(), 4u);
    EXPECT_EQ(config->icons.size(), 2u);
    EXPECT_EQ(config->icons[0].rows[0], 0x0c);
}

TEST(PanelFile, AFileThatCannotBeReadIsNamed) {
    std::string error;
    EXPECT_FALSE(load_panel_file("/nonexistent/panel.yaml", error));
    EXPECT_EQ(error,
              "cannot read the panel file /nonexistent/panel.yaml: No such file or directory");
}

struct BadFile : NamedCase {
    std::string text;
    std::string error;  // exactly, after "panel.yaml"
};
class BadFiles : public testing::TestWithParam<BadFile> {};

TEST_P(BadFiles, EachGiveOneClearError) {
    std::string error;
    EXPECT_FALSE(parse_panel_text(GetParam().text, "panel.yaml", error));
    EXPECT_EQ(error, "panel.yaml" + GetParam().error);
}

const std::string pages_ok = "pages:\n  - rows: [x]\n";

INSTANTIATE_TEST_SUITE_P(
    Mistakes, BadFiles,
    testing::Values(
        BadFile{"Empty", "", ": the panel file is empty: it needs at least one page"},
        BadFile{"NoPages", "values: {a: b}\n",
                ":1: the panel file needs pages: a list of at least one page"},
        BadFile{"UnknownTopKey", pages_ok + "page:\n  - rows: [x]\n",
                ":3: unknown key 'page' in the panel file (it takes backlight, icons, keys, menu, "
                "messages, "
                "pages, "
                "values)"},
        BadFile{"UnknownPageKey", "pages:\n  - rows: [x]\n    dwel: 3\n",
                ":3: unknown key 'dwel' in page 1 (it takes dwell, name, rows, when)"},
        BadFile{"WrongTypeDwell", "pages:\n  - rows: [x]\n    dwell: long\n",
                ":3: the page 'page 1''s dwell must be a whole number, not 'long'"},
        BadFile{"DwellOutOfRange", "pages:\n  - rows: [x]\n    dwell: 5000\n",
                ":3: the page 'page 1''s dwell must be from 0 to 3600, not 5000"},
        BadFile{"RowsNotAList", "pages:\n  - rows: x\n",
                ":2: the page 'page 1' needs rows: a list of one or two templates"},
        BadFile{"ThreeRows", "pages:\n  - rows: [a, b, c]\n",
                ":2: the page 'page 1' needs rows: a list of one or two templates"},
        BadFile{"RowNotAText", "pages:\n  - rows: [{a: b}]\n",
                ":2: the page 'page 1''s row 1 must be a text, not a mapping"},
        BadFile{"TemplateNamingNothing", "values: {t: x}\npages:\n  - rows: [\"T {temp}\"]\n",
                ":3: the page 'page 1', row 1: '{temp}' names no value or icon (nor time, "
                "date or board)"},
        BadFile{"UnclosedBrace", "pages:\n  - rows: [\"T {time\"]\n",
                ":2: the page 'page 1', row 1: a '{' without its '}' (write '{{' for the "
                "character)"},
        BadFile{"TooWide", "pages:\n  - name: wide\n    rows: [x, \"0123456789abcdefg\"]\n",
                ":3: the page 'wide', row 2 takes at least 17 cells; a row has 16"},
        BadFile{"TooWideByWidths", "values: {t: x}\npages:\n  - rows: [\"Temp: {t:>12}\"]\n",
                ":3: the page 'page 1', row 1 takes at least 18 cells; a row has 16"},
        BadFile{"WidthOverARow", "values: {t: x}\npages:\n  - rows: [\"{t:17}\"]\n",
                ":3: the page 'page 1', row 1: '{t:17}': a width of more than 16 cells"},
        BadFile{"UnknownKeyName", "keys: {next: KEY_NOPE}\n" + pages_ok,
                ":1: keys' next: 'KEY_NOPE' is no key name (KEY_ENTER, KEY_1, ...)"},
        BadFile{"ValueWithWildcard", "values: {t: home/#}\n" + pages_ok,
                ":1: the value 't''s topic must be one topic, without wildcards"},
        BadFile{"ValueNameTwice", "values: {t: x}\nicons:\n  t: [a]\n" + pages_ok,
                ":3: the name 't' is given twice"},
        BadFile{"BuiltInName", "values: {time: x}\n" + pages_ok,
                ":1: the value's name 'time' is a built-in's name"},
        BadFile{"IconRowsWrong", "icons:\n  bell: ['00100', '0110']\n" + pages_ok,
                ":2: the icon 'bell' must be a list of 8 rows of 5 pixels (\"01110\"), top first"},
        BadFile{"ConditionOnNothing",
                "pages:\n  - rows: [x]\n    when: {value: door, equals: on}\n",
                ":3: the page 'page 1''s when: 'door' is no value of the file's values"},
        BadFile{"ConditionTwoTests",
                "values: {d: x}\npages:\n  - rows: [x]\n    when: {value: d, equals: a, not: b}\n",
                ":4: the page 'page 1''s when needs exactly one of equals, not, above or below"},
        BadFile{"PageNameTwice", "pages:\n  - {name: a, rows: [x]}\n  - {name: a, rows: [y]}\n",
                ":3: the page name 'a' is given twice"},
        BadFile{"DuplicateKey", "pages:\n  - rows: [x]\n    rows: [y]\n",
                ":3: 'rows' is given twice in page 1"},
        BadFile{"MenuLoop",
                "menu:\n  open: KEY_5\n  up: KEY_2\n  down: KEY_8\n  select: KEY_5\n  back: KEY_4\n"
                "  items: &top\n    - name: again\n      items: *top\n" +
                    pages_ok,
                ":7: menus nest deeper than 8 levels (does a submenu hold itself?)"},
        BadFile{"MenuKeysTwice",
                "menu: {open: KEY_5, up: KEY_2, down: KEY_2, select: KEY_5, back: KEY_4, "
                "items: [{name: a, action: {topic: t, payload: p}}]}\n" +
                    pages_ok,
                ":1: the menu's up, down, select and back must be four keys"},
        BadFile{
            "MenuItemTwoKinds",
            "menu: {open: KEY_5, up: KEY_2, down: KEY_8, select: KEY_5, back: KEY_4, items: "
            "[{name: a, action: {topic: t, payload: p}, "
            "items: []}]}\n" +
                pages_ok,
            ":1: the menu item 'a' needs exactly one of items, action, switch, number or select"},
        BadFile{"MenuNumberBackwards",
                "menu: {open: KEY_5, up: KEY_2, down: KEY_8, select: KEY_5, back: KEY_4, items: "
                "[{name: t, number: {topic: t, min: 30, max: 10}}]}\n" +
                    pages_ok,
                ":1: the menu item 't''s max must be above its min"},
        BadFile{"MenuStateNamingNothing",
                "menu: {open: KEY_5, up: KEY_2, down: KEY_8, select: KEY_5, back: KEY_4, items: "
                "[{name: t, switch: {topic: t, state: lamp}}]}\n" +
                    pages_ok,
                ":1: the menu item 't''s state: 'lamp' is no value of the file's values"},
        BadFile{"BacklightTime", "backlight:\n  off: {from: \"25:00\", to: \"06:00\"}\n" + pages_ok,
                ":2: the backlight's off from must be a time of day, HH:MM, not '25:00'"},
        BadFile{"BacklightDimAbove", "backlight: {level: 100, dim: 150}\n" + pages_ok,
                ":1: the backlight's dim is above its level"},
        BadFile{"YamlSyntax", "pages:\n  - rows: [x\n", ":3: end of sequence flow not found"},
        BadFile{"NotUtf8", "pages:\n  - rows: [\"caf\xe9\"]\n", ":2: not UTF-8 text"},
        BadFile{"Huge", std::string(300 * 1024, '#'),
                ": more than 256 KiB; a panel file is far smaller"}),
    ByName());

TEST(PanelFile, NineIconsAreMoreThanTheDisplayHas) {
    const std::string rows = "['#####','#####','#####','#####','#####','#####','#####','#####']";
    std::string text = "icons:\n";
    for (int i = 0; i < 9; ++i) text += "  i" + std::to_string(i) + ": " + rows + "\n";
    std::string error;
    EXPECT_FALSE(parse_panel_text(text + pages_ok, "panel.yaml", error));
    EXPECT_EQ(error, "panel.yaml:10: more than 8 icons: the display has 8 custom characters");
}

}  // namespace

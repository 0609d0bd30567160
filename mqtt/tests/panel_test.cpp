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

PanelSpec parsed(const std::string &text) {
    std::string error;
    std::optional<PanelSpec> spec = parse_panel_text(text, "panel.yaml", error);
    EXPECT_TRUE(spec) << error;
    return spec ? std::move(*spec) : PanelSpec{};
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
        "door", zentak::rom::Rom::a00);
    TestClock clock;
    if (c.payload) {
        panel.take_message("home/t", *c.payload, clock.now);
        panel.take_message("home/j", "{\"a\": {\"b\": " + *c.payload + "}}", clock.now);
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
    const ValueSpec plain{"t", "x", {}}, field{"t", "x", {"a", "b"}};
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
    Panel panel(parsed(three_pages), "door", zentak::rom::Rom::a00);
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
    Panel panel(parsed(three_pages), "door", zentak::rom::Rom::a00);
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

TEST(Pages, PageKeysGoOutTooWhenPassed) {
    Panel panel(parsed("keys: {next: KEY_1, pass: yes}\npages:\n  - rows: [a]\n  - rows: [b]\n"),
                "door", zentak::rom::Rom::a00);
    TestClock clock;
    EXPECT_FALSE(panel.take_key(KEY_1, clock.now));
    EXPECT_EQ(panel.rows(clock.now)[0], row("b"));
}

TEST(Pages, ConditionalPageComesAndGoesWithItsTopic) {
    Panel panel(parsed(three_pages), "door", zentak::rom::Rom::a00);
    TestClock clock;
    panel.rows(clock.now);
    panel.take_message("home/door", "open", clock.now);
    clock.advance(5s);
    EXPECT_EQ(panel.rows(clock.now)[0], row("Page two"));
    clock.advance(3s);
    EXPECT_EQ(panel.rows(clock.now)[0], row("Door open!"));
    // Closed while shown: the next page at once, not after the dwell.
    clock.advance(1s);
    panel.take_message("home/door", "closed", clock.now);
    EXPECT_EQ(panel.rows(clock.now)[0], row("Page one"));
    EXPECT_EQ(panel.next_change(clock.now), clock.now.steady + 5s);
}

TEST(Pages, NoPageWhileNoConditionHoldsThenTheFirstThatDoes) {
    Panel panel(parsed("values: {v: x}\npages:\n  - when: {value: v, above: 20}\n"
                       "    rows: [warm]\n  - when: {value: v, below: 5}\n    rows: [cold]\n"),
                "door", zentak::rom::Rom::a00);
    TestClock clock;
    EXPECT_EQ(panel.rows(clock.now)[0], row(""));
    EXPECT_EQ(panel.page(), std::nullopt);
    panel.take_message("x", "3.5", clock.now);
    EXPECT_EQ(panel.rows(clock.now)[0], row("cold"));
    panel.take_message("x", "25", clock.now);
    EXPECT_EQ(panel.rows(clock.now)[0], row("warm"));
}

TEST(Pages, ClockCostsOneOrTwoCellsAMinute) {
    Panel panel(parsed("pages:\n  - dwell: 0\n    rows: [\"Time {time}\"]\n"), "door",
                zentak::rom::Rom::a00);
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

// --- Panel files ---------------------------------------------------------------

TEST(PanelFile, TheExampleInThePackagePasses) {
    std::string error;
    const std::optional<PanelSpec> spec = load_panel_file(EXAMPLE_PANEL, error);
    ASSERT_TRUE(spec) << error;
    EXPECT_EQ(spec->pages.size(), 4u);
    EXPECT_EQ(spec->icons.size(), 2u);
    EXPECT_EQ(spec->icons[0].rows[0], 0x0c);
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
                ":3: unknown key 'page' in the panel file (it takes icons, keys, pages, values)"},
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

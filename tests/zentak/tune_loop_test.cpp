// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Tuning end to end on an emulated panel with a noisy channel, a weak key,
// a drifting channel and a key that leaks into its neighbours: record,
// suggest, apply; then the keys a scripted sequence of touches decodes with
// the suggested settings and with the module's defaults, and a minute of
// the panel's noise (in emulated time) with the suggested settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "emulator/module.h"
#include "emulator/options.h"
#include "tests/support/cases.h"
#include "tests/support/emulate.h"
#include "tests/support/process.h"

namespace {

const std::vector<std::string> panel = {"--noise",    "1,2:15", "--drift",     "4:40",
                                        "--strength", "5:260",  "--crosstalk", "7:30"};

std::vector<std::string> with_panel(std::vector<std::string> options) {
    options.insert(options.end(), panel.begin(), panel.end());
    return options;
}

// Each key's touch inside its prompt: the prompt for the k-th key comes at
// rest + k * (hold + gap) after the program started; the finger arrives
// 450 ms later and stays 400 ms, so that a start-up as slow as 450 ms still
// puts every touch inside its prompt.
std::string prompted_touches(int rest, int hold, int gap) {
    std::string list;
    for (int k = 0; k < 8; ++k)
        list += (k ? "," : "") + std::to_string(k + 1) + "@" +
                std::to_string(rest + k * (hold + gap) + 450) + "ms+400ms";
    return list;
}

// Every key once, 600 ms apart.
const std::string sequence =
    "1@300ms+300ms,2@900ms+300ms,3@1500ms+300ms,4@2100ms+300ms,"
    "5@2700ms+300ms,6@3300ms+300ms,7@3900ms+300ms,8@4500ms+300ms";

// A program outside the emulator, e.g. zentak on a file.
RunResult run_plain(std::vector<std::string> argv) {
    const std::string program = argv.front();
    return run_program(program, {argv.begin() + 1, argv.end()});
}

std::vector<int> watched_keys(const std::string &out) {
    std::vector<int> keys;
    std::istringstream lines(out);
    double at = 0;
    int key = 0;
    while (lines >> at >> key) keys.push_back(key);
    return keys;
}

std::map<std::string, unsigned> settings_in(const std::string &report) {
    std::map<std::string, unsigned> values;
    const size_t line = report.find("keypad settings: ");
    std::istringstream in(report.substr(line + 17, report.find('\n', line) - line - 17));
    std::string name, value;
    while (in >> name >> value) values[name] = static_cast<unsigned>(std::stoul(value));
    return values;
}

TEST(TuneLoop, RecordSuggestApplyThenEveryTouchDecodesOnceAndNoiseNone) {
    const std::string state = test_file("state"), recording = test_file("recording.csv"),
                      plot = test_file("plot.svg");
    std::remove(state.c_str());

    const EmuRun record =
        emulate(with_panel({"--state", state, "--touch", prompted_touches(1500, 1000, 600)}),
                {"zentak", "-a", "0x3c", "tune", "record", "--rest", "1500", "--hold", "1000",
                 "--gap", "600", recording});
    ASSERT_EQ(record.result.status, 0) << record.result.err;
    EXPECT_NE(record.result.out.find("touch key 3 now\nrelease key 3\n"), std::string::npos)
        << record.result.out;

    const RunResult suggested =
        run_plain({ZENTAK, "--json", "tune", "suggest", "--plot", plot, recording});
    ASSERT_EQ(suggested.status, 0) << suggested.out << suggested.err;
    const nlohmann::json s = nlohmann::json::parse(suggested.out);
    EXPECT_TRUE(s["found"].get<bool>());
    EXPECT_EQ(s["weakest"], 5);
    EXPECT_EQ(s["channels"][1]["verdict"], nlohmann::json({"noisy"}));
    EXPECT_EQ(s["channels"][4]["verdict"], nlohmann::json({"weak"}));
    EXPECT_EQ(s["channels"][6]["verdict"],
              nlohmann::json({"crosstalk into 6", "crosstalk into 8"}));
    EXPECT_EQ(s["channels"][0]["verdict"], nlohmann::json({"pass"}));
    const unsigned trigger = s["trigger"], hyst = s["hysteresis"], debounce = s["debounce"];
    // Between the leak of 30 % of 400 into 6 and 8 and the weak key's 260.
    EXPECT_GT(trigger - hyst, 120u);
    EXPECT_LT(trigger, 260u);
    EXPECT_GT(s["press_margin"].get<double>(), 0);
    EXPECT_GT(s["release_margin"].get<double>(), 0);
    EXPECT_NE(read_file(plot).find("<polyline"), std::string::npos);

    const EmuRun apply = emulate({"--state", state},
                                 {"zentak", "-a", "0x3c", "tune", "suggest", "--apply", recording});
    ASSERT_EQ(apply.result.status, 0) << apply.result.err;
    EXPECT_NE(apply.result.out.find("written to the module and read back"), std::string::npos);
    const std::map<std::string, unsigned> kept = settings_in(apply.report);
    EXPECT_EQ(kept.at("trigger"), trigger) << apply.report;
    EXPECT_EQ(kept.at("hyst"), hyst);
    EXPECT_EQ(kept.at("debounce"), debounce);

    const std::vector<std::string> watch = {"zentak",  "-a",        "0x3c", "keys",
                                            "--watch", "--timeout", "5.5"};
    const EmuRun tuned = emulate(with_panel({"--state", state, "--touch", sequence}), watch);
    ASSERT_EQ(tuned.result.status, 0) << tuned.result.err;
    EXPECT_EQ(watched_keys(tuned.result.out), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}))
        << tuned.result.out;

    // The module's own settings on the same panel: key 7's touch leaks past
    // trigger 100 into 6 and 8.
    const EmuRun factory = emulate(with_panel({"--touch", sequence}), watch);
    ASSERT_EQ(factory.result.status, 0) << factory.result.err;
    EXPECT_EQ(watched_keys(factory.result.out), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 6, 8, 8}))
        << factory.result.out;

    // A minute of the panel untouched, on the model in emulated time.
    std::vector<std::string> words = with_panel({"zentak_emu"});
    words.insert(words.end(), {"--", "/bin/true"});
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    emu::Options options;
    std::string error;
    ASSERT_TRUE(emu::parse_options(static_cast<int>(argv.size()), argv.data(), options, error));
    emu::Module module;
    emu::apply_options(options, module);
    for (const unsigned b : {0x91u, 18u, trigger >> 8, 0x91u, 19u, trigger & 0xFF, 0x91u, 20u, hyst,
                             0x91u, 23u, debounce})
        module.send_byte(static_cast<uint8_t>(b), 0);
    for (emu::Nanos t = 0; t <= emu::ms(60000); t += emu::ms(100)) module.advance(t);
    EXPECT_TRUE(module.keys().empty()) << module.keys().size() << " false keys";
}

// zentak_emu(1)'s rehearsal of tune record, run as written: its touches
// fall inside tune record's default prompts, so that every key is
// recorded and the suggestion is the README's.
TEST(TuneLoop, TheEmulatorsRehearsalMatchesTuneRecordsDefaults) {
    std::istringstream page(read_file(EMU_MAN_PAGE));
    std::string line;
    while (std::getline(page, line) && line.find("tune record panel.csv") == std::string::npos) {
    }
    ASSERT_FALSE(line.empty()) << "no tune record example in " << EMU_MAN_PAGE;
    for (size_t at; (at = line.find("\\-")) != std::string::npos;) line.replace(at, 2, "-");
    std::istringstream words(line);
    std::vector<std::string> options, program;
    std::string word;
    words >> word;
    ASSERT_EQ(word, "zentak_emu");
    while (words >> word && word != "--") options.push_back(word);
    const std::string recording = test_file("panel.csv");
    while (words >> word) program.push_back(word == "panel.csv" ? recording : word);
    const EmuRun record = emulate(options, program);
    ASSERT_EQ(record.result.status, 0) << record.result.err;
    const RunResult suggested = run_plain({ZENTAK, "--json", "tune", "suggest", recording});
    ASSERT_EQ(suggested.status, 0) << suggested.out << suggested.err;
    const nlohmann::json s = nlohmann::json::parse(suggested.out);
    for (int c = 0; c < 8; ++c) EXPECT_TRUE(s["channels"][c]["touched"].get<bool>()) << c + 1;
    EXPECT_EQ(s["weakest"], 5);
    EXPECT_EQ(s["trigger"], 156);
    EXPECT_EQ(s["hysteresis"], 23);
}

// A small recording: hands off for a second (deltas 0 and 2 in turn), key 2
// held at 300 for a second, hands off again.
std::string small_recording() {
    std::string csv = "ms,touching,delta1,delta2,delta3,delta4,delta5,delta6,delta7,delta8\n";
    for (int i = 0; i < 150; ++i) {
        const int ms = 20 * i, touching = ms >= 1000 && ms < 2000 ? 2 : 0;
        const int rest = i % 2 * 2, two = touching ? 300 : rest;
        csv += std::to_string(ms) + "," + std::to_string(touching) + "," + std::to_string(rest) +
               "," + std::to_string(two);
        for (int c = 3; c <= 8; ++c) csv += "," + std::to_string(rest);
        csv += "\n";
    }
    return csv;
}

// One channel's part of the picture.
std::string strip(const std::string &svg, int channel) {
    const std::string open = "<g class=\"channel\" id=\"channel" + std::to_string(channel) + "\">";
    const size_t from = svg.find(open);
    return from == std::string::npos ? "" : svg.substr(from, svg.find("</g>", from) - from);
}

TEST(TunePlot, DrawsEachChannelWithItsTriggerAndReleaseAndTheTouchesAndRenders) {
    const std::string recording = test_file("small.csv"), svg = test_file("small.svg"),
                      png = test_file("small.png");
    {
        std::ofstream out(recording);
        out << small_recording();
    }
    const RunResult run =
        run_plain({ZENTAK, "--json", "tune", "suggest", "--plot", svg, recording});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const nlohmann::json s = nlohmann::json::parse(run.out);
    const double trigger = s["trigger"], release = s["release"];
    const std::string picture = read_file(svg);

    // Strips of 84 from y 44, 96 apart, each on a scale of its own: from 0
    // to its highest delta or the trigger, and a tenth. Key 2's touch of 300
    // sets its strip's; the others' top is the trigger's.
    const auto y = [&](int channel, double v) {
        const double top = (channel == 2 ? 300 : std::max(2.0, trigger)) * 1.1;
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 44 + (channel - 1) * 96 + 84 * (1 - v / top));
        return std::string(text);
    };
    // Which dots and shading are which.
    EXPECT_NE(picture.find("shaded: the key asked for; dots: keys the module decoded while "
                           "recording (with its settings then)"),
              std::string::npos);
    for (int channel = 1; channel <= 8; ++channel) {
        const std::string part = strip(picture, channel);
        ASSERT_FALSE(part.empty()) << "no strip for channel " << channel;
        EXPECT_NE(
            part.find("class=\"trigger\" x1=\"70.0\" x2=\"880.0\" y1=\"" + y(channel, trigger)),
            std::string::npos)
            << part.substr(0, 600);
        EXPECT_NE(
            part.find("class=\"release\" x1=\"70.0\" x2=\"880.0\" y1=\"" + y(channel, release)),
            std::string::npos);
        // The touch of key 2 is shaded on its strip alone.
        EXPECT_EQ(part.find("class=\"touch\"") != std::string::npos, channel == 2);
        const size_t points = part.find("points=\"");
        ASSERT_NE(points, std::string::npos);
        const std::string list = part.substr(points, part.find("\"/>", points) - points);
        EXPECT_EQ(std::count(list.begin(), list.end(), ','), 150) << "one point a sample";
    }
    // Key 2's held readings at 300, drawn at that height.
    EXPECT_NE(strip(picture, 2).find("," + y(2, 300) + " "), std::string::npos);

    // In words, the same numbers and how to write them.
    const RunResult words = run_plain({ZENTAK, "tune", "suggest", recording});
    EXPECT_EQ(words.status, 0) << words.err;
    EXPECT_NE(words.out.find("to write them: --apply, or zentak set trigger=" +
                             std::to_string(s["trigger"].get<unsigned>()) +
                             " hyst=" + std::to_string(s["hysteresis"].get<unsigned>()) +
                             " debounce=" + std::to_string(s["debounce"].get<unsigned>()) + "\n"),
              std::string::npos)
        << words.out;
    // Noise far below the trigger: rare false keys in words, not a row of zeros.
    EXPECT_NE(words.out.find("false keys from the noise: fewer than one in a million hours\n"),
              std::string::npos)
        << words.out;

    const RunResult render = run_plain({"rsvg-convert", "-o", png, svg});
    ASSERT_EQ(render.status, 0) << render.err << " (rsvg-convert is in librsvg2-bin)";
    const std::string image = read_file(png);
    ASSERT_GT(image.size(), 24u);
    EXPECT_EQ(image.substr(1, 3), "PNG");
}

// A long recording (200 000 readings, keys decoded all through it) makes a
// picture no larger than a short one's: each line is drawn from the lowest
// and highest readings of its columns, so a lone spike still shows, and
// keys closer than a dot are one dot.
TEST(TunePlot, StaysSmallForALargeRecordingAndKeepsItsPeaks) {
    const std::string recording = test_file("large.csv"), svg = test_file("large.svg");
    {
        std::ofstream out(recording);
        out << "ms,touching,delta1,delta2,delta3,delta4,delta5,delta6,delta7,delta8,keys\n";
        for (int i = 0; i < 200000; ++i) {
            // Key 2 held for 40 s in every 400 s; channel 3 spikes once during a touch.
            const int touching = i % 20000 >= 10000 && i % 20000 < 12000 ? 2 : 0;
            const int rest = i % 2 * 2;
            out << 20 * i << "," << touching << "," << rest << "," << (touching ? 300 : rest) << ","
                << (i == 130001 ? 1000 : rest);
            for (int c = 4; c <= 8; ++c) out << "," << rest;
            out << "," << (touching && i % 10 == 0 ? "2 2 2 2 2" : "") << "\n";
        }
    }
    const RunResult run =
        run_plain({ZENTAK, "--json", "tune", "suggest", "--plot", svg, recording});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string picture = read_file(svg);
    EXPECT_LT(picture.size(), 400000u);
    ASSERT_NE(picture.find("</svg>"), std::string::npos);
    // The spike at the top of channel 3's strip: y 44 + 2 * 96 + 84 * (1 - 1000 / 1100).
    EXPECT_NE(strip(picture, 3).find(",243.6 "), std::string::npos);
    // Key 2's ten touches shaded on its strip, and its keys drawn there alone.
    const std::string two = strip(picture, 2);
    size_t touches = 0;
    for (size_t at = two.find("class=\"touch\""); at != std::string::npos;
         at = two.find("class=\"touch\"", at + 1))
        ++touches;
    EXPECT_EQ(touches, 10u);
    EXPECT_NE(two.find("class=\"key\""), std::string::npos);
    EXPECT_EQ(strip(picture, 1).find("class=\"key\""), std::string::npos);
}

// monitor --plot: its own samples, the stretches above the trigger shaded
// and the keys as dots, drawn when an interrupt ends an endless run.
TEST(MonitorPlot, DrawsTheSamplesOnInterruptWithTheTouchAndItsKey) {
    const std::string svg = test_file("monitor.svg"), png = test_file("monitor.png");
    const EmuRun run = emulate({"--touch", "3@400ms+500ms"},
                               {"timeout", "-s", "INT", "1.6", "zentak", "-a", "0x3c", "monitor",
                                "--interval", "50", "--plot", svg});
    EXPECT_EQ(run.result.status, 124) << run.result.err;  // timeout's own, having sent SIGINT
    const std::string picture = read_file(svg);
    ASSERT_NE(picture.find("</svg>"), std::string::npos) << "no picture after the interrupt";
    // No prompts here: what is shaded is only above the trigger, a touch or not.
    EXPECT_NE(picture.find("shaded: above the trigger; dots: keys decoded"), std::string::npos);
    for (int channel = 1; channel <= 8; ++channel) {
        const std::string part = strip(picture, channel);
        EXPECT_EQ(part.find("class=\"touch\"") != std::string::npos, channel == 3) << channel;
        EXPECT_EQ(part.find("class=\"key\"") != std::string::npos, channel == 3) << channel;
    }
    const RunResult render = run_plain({"rsvg-convert", "-o", png, svg});
    EXPECT_EQ(render.status, 0) << render.err;
}

// --apply cut by the bus after any of its transactions leaves settings that
// set would take: the trigger never 0, the hysteresis always below it. The
// small recording suggests trigger 180, hyst 27, debounce 2; each start
// needs another order: the trigger first, the hysteresis first, and a
// trigger coming down from 256, whose high byte written alone makes it 0.
struct CutCase : NamedCase {
    unsigned trigger, hyst;  // in the module before
};

class TuneApplyCut : public testing::TestWithParam<CutCase> {};

TEST_P(TuneApplyCut, LeavesUsableSettingsWhereverTheBusFails) {
    const CutCase &c = GetParam();
    const std::string recording = test_file("small.csv"), before = test_file("before"),
                      state = test_file("state");
    {
        std::ofstream out(recording);
        out << small_recording();
    }
    std::remove(before.c_str());
    const EmuRun set =
        emulate({"--state", before},
                {"zentak", "-a", "0x3c", "set", "--force", "trigger=" + std::to_string(c.trigger),
                 "hyst=" + std::to_string(c.hyst), "debounce=5"});
    ASSERT_EQ(set.result.status, 0) << set.result.err;
    bool whole = false;
    for (int n = 1; n <= 80 && !whole; ++n) {
        std::filesystem::copy_file(before, state,
                                   std::filesystem::copy_options::overwrite_existing);
        const EmuRun run =
            emulate({"--state", state, "--fail-after", std::to_string(n)},
                    {"zentak", "-a", "0x3c", "tune", "suggest", "--apply", recording});
        const std::map<std::string, unsigned> left = settings_in(run.report);
        EXPECT_NE(left.at("trigger"), 0u) << "cut at " << n << ": " << run.report;
        EXPECT_LT(left.at("hyst"), left.at("trigger")) << "cut at " << n << ": " << run.report;
        whole = run.result.status == 0;
        if (whole) {
            EXPECT_EQ(left.at("trigger"), 180u);
            EXPECT_EQ(left.at("hyst"), 27u);
            EXPECT_EQ(left.at("debounce"), 2u);
        } else {
            EXPECT_EQ(run.result.status, 2) << run.result.err;
        }
    }
    EXPECT_TRUE(whole) << "the writes never ran to their end";
}

INSTANTIATE_TEST_SUITE_P(Starts, TuneApplyCut,
                         testing::Values(CutCase{"TriggerFirst", 120, 100},
                                         CutCase{"HystFirst", 300, 200},
                                         CutCase{"DownPastTheHighByte", 256, 5}),
                         ByName());

// Touches alone: one line saying why, no numbers, and a failing status.
TEST(TuneSuggest, WithoutUntouchedReadingsSaysSoAndSuggestsNothing) {
    const std::string recording = test_file("touches.csv");
    {
        std::ofstream out(recording);
        out << "ms,touching,delta1,delta2,delta3,delta4,delta5,delta6,delta7,delta8\n";
        for (int i = 0; i < 50; ++i) out << 20 * i << ",1,400,1,1,1,1,1,1,1\n";
    }
    const RunResult run = run_plain({ZENTAK, "tune", "suggest", recording});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out,
              "no untouched readings in the recording: the hands must be off the keys for a "
              "while (zentak tune record begins so) for the noise to be measured\n");
    const RunResult json = run_plain({ZENTAK, "--json", "tune", "suggest", recording});
    EXPECT_EQ(json.status, 2);
    const nlohmann::json s = nlohmann::json::parse(json.out);
    EXPECT_FALSE(s["found"].get<bool>());
    EXPECT_EQ(s["trigger"], 0);
}

// A file past the largest recording is refused unread, in one line (a
// sparse file: nothing of it is written or read).
TEST(TuneSuggest, RefusesARecordingOverItsBound) {
    const std::string recording = test_file("huge.csv");
    {
        std::ofstream out(recording);
        out << "ms,delta1,delta2,delta3,delta4,delta5,delta6,delta7,delta8\n";
    }
    std::filesystem::resize_file(recording, (std::uintmax_t{256} << 20) + 1);
    const RunResult run = run_plain({ZENTAK, "tune", "suggest", recording});
    std::filesystem::remove(recording);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Error: the recording " + recording +
                           " is over 256 MiB: record a shorter one, or with a longer --interval\n");
}

// What suggest and record refuse, and what they leave in the module.
struct TuneMistake : NamedCase {
    std::string recording;  // written to the file the command names; "" for none
    std::vector<std::string> args;
    int status;
    std::string err;  // part of standard error
};

class TuneMistakes : public testing::TestWithParam<TuneMistake> {};

TEST_P(TuneMistakes, AreRefusedAndWriteNothing) {
    const TuneMistake &c = GetParam();
    const std::string file = test_file("recording.csv");
    if (!c.recording.empty()) {
        std::ofstream out(file);
        out << c.recording;
    }
    std::vector<std::string> program{"zentak", "-a", "0x3c", "tune"};
    for (const std::string &a : c.args) program.push_back(a == "FILE" ? file : a);
    const EmuRun run = emulate({}, program);
    EXPECT_EQ(run.result.status, c.status) << run.result.out;
    EXPECT_NE(run.result.err.find(c.err), std::string::npos) << run.result.err;
    EXPECT_NE(run.report.find("keypad settings: trigger 100, hyst 10, keyPtr 0, keySize 8, "
                              "debounce 3"),
              std::string::npos)
        << run.report;
}

// Key 2's touch and channel 5's noise overlap: no trigger lies between.
std::string overlapping() {
    std::string csv = small_recording();
    std::string out;
    std::istringstream lines(csv);
    std::string line;
    for (int n = 0; std::getline(lines, line); ++n) {
        if (n > 0 && n % 7 == 0) {
            // delta5 is the seventh field
            size_t at = 0;
            for (int f = 0; f < 6; ++f) at = line.find(',', at) + 1;
            line.replace(at, line.find(',', at) - at, "290");
        }
        out += line + "\n";
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, TuneMistakes,
    testing::Values(
        TuneMistake{"NoWhat", "", {}, 1, "tune needs record or suggest"},
        TuneMistake{"NoSuchWhat", "", {"play"}, 1, "tune has no \"play\""},
        TuneMistake{"RecordWithoutFile", "", {"record"}, 1, "tune record needs one FILE"},
        TuneMistake{"RecordKeyNine", "", {"record", "--keys", "2,9", "FILE"}, 1, "--keys"},
        TuneMistake{"SuggestMissingFile", "", {"suggest", "FILE"}, 1, "cannot read the recording"},
        TuneMistake{"SuggestNotARecording",
                    "a,b\n1,2\n",
                    {"suggest", "FILE"},
                    1,
                    "is no recording: line 1: the first line must name the columns"},
        TuneMistake{
            "ApplyWithoutTouches",
            "ms,delta1,delta2,delta3,delta4,delta5,delta6,delta7,delta8\n0,1,1,1,1,1,1,1,1\n",
            {"suggest", "--apply", "FILE"},
            2,
            "Error: nothing written: no touch"},
        TuneMistake{"ApplyWithoutUntouchedReadings",
                    "ms,touching,delta1,delta2,delta3,delta4,delta5,delta6,delta7,delta8\n"
                    "0,1,400,1,1,1,1,1,1,1\n20,1,400,1,1,1,1,1,1,1\n40,1,400,1,1,1,1,1,1,1\n",
                    {"suggest", "--apply", "FILE"},
                    2,
                    "Error: nothing written: no untouched readings in the recording"},
        TuneMistake{"ApplyWhenNoTriggerServes",
                    overlapping(),
                    {"suggest", "--apply", "FILE"},
                    2,
                    "Error: nothing written: no single trigger serves all channels: channel 5's "
                    "untouched delta reaches"}),
    ByName());

}  // namespace

// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// monitor: the channels' readings for tuning, redrawn in place on a terminal
// or one line a sample, with the keys decoded and a CSV of every sample.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "frontend/startup.h"
#include "tools/zentak/channel_stats.h"
#include "tools/zentak/commands.h"
#include "tools/zentak/glitches.h"
#include "tools/zentak/key_buffer.h"
#include "tools/zentak/plot.h"
#include "zentak/compound.hpp"
#include "zentak/zentak.h"

namespace cli {

namespace {

constexpr int channels = 8;
constexpr int bar_width = 40;
constexpr size_t keys_shown = 8;

struct Sample {
    uint16_t averages[channels];
    uint16_t deltas[channels];
    unsigned trigger, hysteresis;
    std::vector<uint8_t> keys;
};

// One sample into s; false after a failed look that the run rides
// through, with the milliseconds to wait before the next in wait.
bool take_sample(const Context &context, Glitches &glitches, long interval, Sample &s, long &wait) {
    s = Sample{};
    Session session(context);
    session.begin();
    // Read each time, so that a setting changed from another shell shows at once.
    const zentak::SettingRead trigger =
        zentak::read_keypad_setting(session.handle(), *zentak::find_keypad_setting("trigger"));
    const zentak::SettingRead hysteresis =
        zentak::read_keypad_setting(session.handle(), *zentak::find_keypad_setting("hyst"));
    int error = trigger.error ? trigger.error : hysteresis.error;
    const char *doing = "reading the keypad settings";
    if (error == 0) {
        s.trigger = trigger.value;
        s.hysteresis = hysteresis.value;
        average(session.handle(), s.averages);
        delta(session.handle(), s.deltas);
        error = zentak_error();
        doing = "reading the channels";
    }
    if (error != 0) {
        wait = glitches.failed(error, false, interval);
        if (wait < 0) session.fail_with(error, doing);
        return false;
    }
    glitches.reached();
    const uint32_t lost_before = Glitches::keys_lost(session.handle());
    TakenKeys taken = take_keys(session);
    if (taken.error == EPROTO) fail_key_drain(session, taken.error);
    s.keys = std::move(taken.codes);
    // The readings stand; codes taken before a failed take are shown with them.
    if (taken.error != 0) {
        if (glitches.failed(taken.error, Glitches::keys_lost(session.handle()) != lost_before,
                            interval) < 0)
            fail_key_drain(session, taken.error);
    } else {
        glitches.answered();
    }
    return true;
}

// The delta as a bar on a scale of twice the trigger: # up to the delta, the
// trigger as |, the release level (trigger - hysteresis) as :, > past the end.
std::string bar(unsigned value, unsigned trigger, unsigned hysteresis) {
    const unsigned scale = trigger > 0 ? 2 * trigger : 2;
    auto cell = [&](unsigned v) {
        return static_cast<int>(std::min<unsigned long>(bar_width, 1UL * v * bar_width / scale));
    };
    std::string out(bar_width, ' ');
    for (int i = 0; i < cell(value); ++i) out[i] = '#';
    if (value > scale) out[bar_width - 1] = '>';
    const int release = cell(hysteresis < trigger ? trigger - hysteresis : 0);
    if (release < bar_width) out[release] = ':';
    if (cell(trigger) < bar_width) out[cell(trigger)] = '|';
    return "[" + out + "]";
}

std::string key_list(const std::deque<uint8_t> &keys) {
    if (keys.empty()) return "-";
    std::string text;
    for (uint8_t k : keys) text += (text.empty() ? "" : " ") + std::to_string(k);
    return text;
}

// The figures beside a bar: noise sd and peak-to-peak, the last touch's
// peak and its signal-to-noise ratio; "-" for what has not been seen yet.
std::string figures_text(const ChannelStats::Figures &f) {
    char text[64];
    const std::string sd = f.has_noise ? decimal(f.noise.sd) : "-",
                      pp = f.has_noise ? decimal(f.noise.peak_to_peak, 0) : "-",
                      peak = f.has_touch ? decimal(f.peak, 0) : "-",
                      snr = f.has_touch && f.has_noise ? decimal(f.snr, 0) : "-";
    std::snprintf(text, sizeof text, "%6s %4s %5s %5s", sd.c_str(), pp.c_str(), peak.c_str(),
                  snr.c_str());
    return text;
}

void draw_screen(uint8_t address, long number, const Sample &s, const ChannelStats &stats,
                 const std::deque<uint8_t> &keys, bool redraw) {
    constexpr int lines = channels + 3;
    if (redraw) print_or_die("\x1b[%dA", lines);
    print_or_die("zentak monitor at 0x%02x: sample %ld, trigger %u, hysteresis %u\x1b[K\n", address,
                 number, s.trigger, s.hysteresis);
    print_or_die("channel  average  delta  %-42s %6s %4s %5s %5s\x1b[K\n", "(| trigger, : release)",
                 "noise", "p-p", "peak", "SNR");
    for (int c = 0; c < channels; ++c)
        print_or_die("%7d  %7u  %5u  %s %s%s\x1b[K\n", c + 1, s.averages[c], s.deltas[c],
                     bar(s.deltas[c], s.trigger, s.hysteresis).c_str(),
                     figures_text(stats.figures(c)).c_str(),
                     s.deltas[c] > s.trigger ? " above" : "");
    print_or_die("keys: %s\x1b[K\n", key_list(keys).c_str());
    flush_or_die();
}

void print_line(long number, const Sample &s) {
    std::string line = "sample " + std::to_string(number) + "  average";
    for (uint16_t v : s.averages) line += " " + std::to_string(v);
    line += "  delta";
    for (uint16_t v : s.deltas) line += " " + std::to_string(v);
    std::string above;
    for (int c = 0; c < channels; ++c)
        if (s.deltas[c] > s.trigger) above += (above.empty() ? "" : ",") + std::to_string(c + 1);
    line += "  above " + (above.empty() ? std::string("-") : above);
    line += "  keys " + key_list({s.keys.begin(), s.keys.end()});
    print_or_die("%s\n", line.c_str());
    flush_or_die();
}

// Opened with the first sample, not before: a run that cannot reach the
// module leaves an earlier recording in the file as it was.
class CsvFile {
  public:
    explicit CsvFile(const char *path) : path_(path) {}
    ~CsvFile() {
        if (file_) std::fclose(file_);
    }
    CsvFile(const CsvFile &) = delete;
    CsvFile &operator=(const CsvFile &) = delete;

    void add(long number, long ms, const Sample &s, const ChannelStats &stats) {
        if (!path_) return;
        if (!file_) open();
        std::string row = std::to_string(number) + "," + std::to_string(ms);
        for (uint16_t v : s.averages) row += "," + std::to_string(v);
        for (uint16_t v : s.deltas) row += "," + std::to_string(v);
        row += "," + std::to_string(s.trigger) + "," + std::to_string(s.hysteresis) + ",";
        for (size_t i = 0; i < s.keys.size(); ++i)
            row += (i ? " " : "") + std::to_string(s.keys[i]);
        // Empty where nothing was measured yet.
        std::array<ChannelStats::Figures, channels> f;
        for (int c = 0; c < channels; ++c) f[c] = stats.figures(c);
        for (const auto &x : f) row += "," + (x.has_noise ? decimal(x.noise.sd, 2) : "");
        for (const auto &x : f) row += "," + (x.has_noise ? decimal(x.noise.peak_to_peak, 0) : "");
        for (const auto &x : f) row += "," + (x.has_touch ? decimal(x.peak, 0) : "");
        for (const auto &x : f) row += "," + (x.has_touch && x.has_noise ? decimal(x.snr, 1) : "");
        write(row + "\n");
        flush();
    }

  private:
    void open() {
        file_ = std::fopen(path_, "w");
        if (!file_) fail_write();
        write("sample,ms");
        for (int c = 1; c <= channels; ++c) write(",average" + std::to_string(c));
        for (int c = 1; c <= channels; ++c) write(",delta" + std::to_string(c));
        write(",trigger,hyst,keys");
        for (const char *figure : {"noise_sd", "noise_pp", "peak", "snr"})
            for (int c = 1; c <= channels; ++c)
                write("," + std::string(figure) + std::to_string(c));
        write("\n");
        flush();
    }
    void write(const std::string &text) {
        if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) fail_write();
    }
    void flush() {
        if (std::fflush(file_) != 0) fail_write();
    }
    [[noreturn]] void fail_write() const {
        fail(exit_output, "cannot write the CSV file %s: %s; check the path and the free space",
             path_, std::strerror(errno));
    }

    const char *path_;
    std::FILE *file_ = nullptr;
};

volatile sig_atomic_t stopping = 0;

// Samples kept for the picture: the last quarter of a million at most.
constexpr size_t plotted_samples = 250000;

// What --plot draws at the end: the last samples, the keys and the
// module's levels as the last sample read them.
class PlottedRun {
  public:
    void add(long ms, const Sample &s) {
        zentak::tuning::Sample p;
        p.ms = double(ms);
        std::copy(std::begin(s.deltas), std::end(s.deltas), p.deltas.begin());
        samples_.push_back(p);
        if (samples_.size() > plotted_samples) samples_.pop_front();
        for (const uint8_t k : s.keys) keys_.push_back({double(ms), k});
        trigger_ = s.trigger;
        hysteresis_ = s.hysteresis;
    }

    void write(const char *path, uint8_t address) const {
        const std::vector<zentak::tuning::Sample> samples(samples_.begin(), samples_.end());
        char title[64];
        std::snprintf(title, sizeof title, "zentak monitor at 0x%02x", address);
        write_file_or_die(path, plot_svg(samples, keys_, trigger_, hysteresis_, title), "plot");
    }

  private:
    std::deque<zentak::tuning::Sample> samples_;
    std::vector<PlotKey> keys_;
    unsigned trigger_ = 0, hysteresis_ = 0;
};

long elapsed_ms(const timespec &start) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

}  // namespace

int run_monitor(const Context &context, int argc, char **argv) {
    long count = 0, interval = 200;
    const char *csv = nullptr, *plot = nullptr;
    const Option options[] = {
        {"count", 'n', "N"}, {"interval", 'i', "MS"}, {"csv", 'c', "FILE"}, {"plot", 'p', "SVG"}};
    const int first = parse_command_options(
        *find_command("monitor"), argc, argv, options, [&](int key_option, const char *value) {
            if (key_option == 'n') count = parse_number(value, 1, 100000000, "--count");
            if (key_option == 'i') interval = parse_number(value, 0, 60000, "--interval");
            if (key_option == 'c') csv = value;
            if (key_option == 'p') plot = value;
        });
    refuse_operands(*find_command("monitor"), argc, argv, first);
    const uint8_t address = require_address(context);
    CsvFile file(csv);
    const bool terminal = isatty(STDOUT_FILENO) == 1;
    std::deque<uint8_t> recent;
    ChannelStats stats;
    PlottedRun plotted;
    if (plot) {
        // Ctrl-C ends the run and still draws the picture.
        struct sigaction stop {};
        stop.sa_handler = [](int) { stopping = 1; };
        sigaction(SIGINT, &stop, nullptr);
        sigaction(SIGTERM, &stop, nullptr);
    }
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    Glitches glitches(address);
    for (long number = 1; (count == 0 || number <= count) && !stopping;) {
        Sample s;
        long wait = 0;
        if (!take_sample(context, glitches, interval, s, wait)) {
            const timespec pause{wait / 1000, wait % 1000 * 1000000};
            nanosleep(&pause, nullptr);
            continue;
        }
        const long ms = elapsed_ms(start);
        stats.add(s.deltas, s.trigger, s.hysteresis);
        file.add(number, ms, s, stats);
        if (plot) plotted.add(ms, s);
        if (terminal) {
            for (uint8_t k : s.keys) {
                recent.push_back(k);
                if (recent.size() > keys_shown) recent.pop_front();
            }
            draw_screen(address, number, s, stats, recent, number > 1);
        } else {
            print_line(number, s);
        }
        if (count != 0 && number == count) break;
        ++number;
        const timespec pause{interval / 1000, interval % 1000 * 1000000};
        nanosleep(&pause, nullptr);
    }
    if (plot) plotted.write(plot, address);
    return exit_ok;
}

}  // namespace cli

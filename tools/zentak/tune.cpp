// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// tune: record the channels untouched and key by key, then suggest the
// trigger, hysteresis and debounce from the recording (and write them).
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frontend/startup.h"
#include "tools/zentak/channel_stats.h"
#include "tools/zentak/commands.h"
#include "tools/zentak/key_buffer.h"
#include "tools/zentak/plot.h"
#include "tools/zentak/settings.h"
#include "zentak/tuning.h"
#include "zentak/zentak.h"

namespace cli {

namespace {

namespace tuning = zentak::tuning;

// The monotonic clock does not jump when the system time is set, which would otherwise end or
// stretch a phase. Its zero point means nothing, so use differences alone.
double now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

// Returns at once when the moment has passed. Otherwise the wait is split into whole seconds and
// the rest in nanoseconds: 1234.5 ms becomes 1 s and 234500000 ns, as nanosleep refuses a
// nanosecond part of a full second or more. A signal can end the sleep early, so the caller reads
// the clock again afterwards.
void sleep_until(double ms) {
    const double wait = ms - now_ms();
    if (wait <= 0) return;
    const timespec pause{static_cast<time_t>(wait / 1000),
                         static_cast<long>((wait - 1000 * std::floor(wait / 1000)) * 1e6)};
    nanosleep(&pause, nullptr);
}

// One stretch of the recording: hands off, or one key touched.
struct Phase {
    // The end belongs to the next phase, whose from equals this to, so the phases cover the
    // recording without gaps.
    double from, to;  // ms from the start
    int touching;     // 0 or the key
};

// Keeps the order given and any repeats, so "2,1,2" has key 2 touched twice. An empty text yields
// no items at all and is caught by the test after the loop.
std::vector<int> parse_keys(const char *text) {
    std::vector<int> keys;
    std::string item;
    std::istringstream in(text);
    while (std::getline(in, item, ','))
        keys.push_back(static_cast<int>(parse_number(item.c_str(), 1, 8, "--keys")));
    if (keys.empty()) fail(exit_usage, "--keys needs keys 1 to 8, e.g. --keys 1,2,3");
    return keys;
}

// The terminal of a recording run by hand. Keys typed on it cannot touch
// the panel: they are read while the prompts show (and said so, once)
// rather than echoed into the prompts and left for the shell to run after
// the recording; what is still unread at the end is dropped. The terminal's
// mode comes back on every way out: the end, a failure's exit, a signal
// that ends the program, and a stop (Ctrl-Z), after which it is taken again.
class TypedKeys {
  public:
    TypedKeys() {
        // Only the foreground may change the terminal: in the background it
        // would stop the program.
        if (isatty(STDIN_FILENO) != 1 || tcgetpgrp(STDIN_FILENO) != getpgrp() ||
            tcgetattr(STDIN_FILENO, &saved_) != 0)
            return;
        quiet_ = saved_;
        quiet_.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        quiet_.c_cc[VMIN] = 0;
        quiet_.c_cc[VTIME] = 0;
        std::atexit(give_back);
        struct sigaction on {};
        on.sa_handler = on_signal;
        sigemptyset(&on.sa_mask);
        for (const int number : ending_signals) sigaction(number, &on, nullptr);
        sigaction(SIGTSTP, &on, nullptr);
        taken_ = tcsetattr(STDIN_FILENO, TCSANOW, &quiet_) == 0;
    }
    ~TypedKeys() { give_back(); }
    TypedKeys(const TypedKeys &) = delete;
    TypedKeys &operator=(const TypedKeys &) = delete;

    // Whether a key was typed since the last look.
    bool typed() const {
        if (!taken_) return false;
        char keys[64];
        bool any = false;
        while (read(STDIN_FILENO, keys, sizeof keys) > 0) any = true;
        return any;
    }

    // Async-signal-safe: the unread keys dropped, the mode as it was.
    static void give_back() {
        if (!taken_) return;
        taken_ = false;
        tcflush(STDIN_FILENO, TCIFLUSH);
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }

  private:
    static constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

    static void on_signal(int number) {
        const int saved_errno = errno;
        const bool was_taken = taken_;
        give_back();
        signal(number, SIG_DFL);
        sigset_t just{};
        sigemptyset(&just);
        sigaddset(&just, number);
        sigprocmask(SIG_UNBLOCK, &just, nullptr);
        raise(number);
        // Back from a stop: the terminal taken again, the handler in place.
        struct sigaction on {};
        on.sa_handler = on_signal;
        sigemptyset(&on.sa_mask);
        sigaction(number, &on, nullptr);
        if (was_taken && tcgetpgrp(STDIN_FILENO) == getpgrp())
            taken_ = tcsetattr(STDIN_FILENO, TCSANOW, &quiet_) == 0;
        errno = saved_errno;
    }

    static inline termios saved_{}, quiet_{};
    static inline volatile sig_atomic_t taken_ = 0;
};

class RecordFile {
  public:
    // path_ is declared before file_ and so is set first, which fail_write needs when the open
    // fails. The path is kept as a pointer and must outlive the object; here it comes from argv.
    explicit RecordFile(const char *path) : path_(path), file_(std::fopen(path, "w")) {
        if (!file_) fail_write();
    }
    ~RecordFile() {
        if (file_) std::fclose(file_);
    }
    // A copy would hold the same FILE and close it a second time.
    RecordFile(const RecordFile &) = delete;
    RecordFile &operator=(const RecordFile &) = delete;

    // Flushes on each call, so the rows so far have left the program's buffer if a later step ends
    // the process, and a full disk shows at the row it hits.
    void write(const std::string &text) {
        if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() ||
            std::fflush(file_) != 0)
            fail_write();
    }
    // Clears file_ before closing, so the destructor cannot close it again. The result of fclose
    // is checked here, which the destructor does not do; a recording that ran to its end must
    // therefore go through this call.
    void close() {
        std::FILE *f = file_;
        file_ = nullptr;
        if (std::fclose(f) != 0) fail_write();
    }

  private:
    [[noreturn]] void fail_write() const {
        fail(exit_output, "cannot write the recording %s: %s; check the path and the free space",
             path_, std::strerror(errno));
    }
    const char *path_;
    std::FILE *file_;
};

// The phases of a recording: hands off for rest ms, then each key held for
// hold ms and let go for gap ms.
std::vector<Phase> record_phases(long rest, long hold, long gap, const std::vector<int> &keys) {
    std::vector<Phase> phases{{0, double(rest), 0}};
    for (const int k : keys) {
        const double from = phases.back().to;
        phases.push_back({from, from + double(hold), k});
        phases.push_back({from + double(hold), from + double(hold + gap), 0});
    }
    return phases;
}

// The module's settings that decode its keys while it is recorded.
struct KeySettings {
    unsigned trigger, hysteresis, debounce, timebase;
};

KeySettings read_key_settings(const Context &context) {
    const Session session(context);
    return {read_setting(session, *find_setting("trigger")),
            read_setting(session, *find_setting("hyst")),
            read_setting(session, *find_setting("debounce")),
            read_setting(session, *find_setting("timebase"))};
}

// The recording's first lines: those settings, then the columns.
void write_record_head(RecordFile &file, uint8_t address, const KeySettings &settings) {
    char about[128];
    std::snprintf(about, sizeof about,
                  "# zentak tune record at 0x%02x: trigger %u, hyst %u, debounce %u\n", address,
                  settings.trigger, settings.hysteresis, settings.debounce);
    file.write(about);
    std::string head = "sample,ms,touching,timebase";
    for (int c = 1; c <= tuning::channels; ++c) head += ",average" + std::to_string(c);
    for (int c = 1; c <= tuning::channels; ++c) head += ",delta" + std::to_string(c);
    file.write(head + ",keys\n");
}

// One sample of the module: ",averages...,deltas...,keys" of a row, the
// key codes taken out of the buffer.
std::string sample_row(const Context &context) {
    uint16_t averages[tuning::channels], deltas[tuning::channels];
    std::vector<uint8_t> codes;
    {
        const Session session(context);
        session.begin();
        average(session.handle(), averages);
        delta(session.handle(), deltas);
        session.check("reading the channels");
        TakenKeys taken = take_keys(session);
        if (taken.error != 0) fail_key_drain(session, taken.error);
        codes = std::move(taken.codes);
    }
    std::string row;
    for (const uint16_t v : averages) row += "," + std::to_string(v);
    for (const uint16_t v : deltas) row += "," + std::to_string(v);
    row += ",";
    for (size_t i = 0; i < codes.size(); ++i) row += (i ? " " : "") + std::to_string(codes[i]);
    return row;
}

int run_record(const Context &context, int argc, char **argv) {
    long rest = 3000, hold = 2000, gap = 1000, interval = 20;
    std::vector<int> keys{1, 2, 3, 4, 5, 6, 7, 8};
    const Option options[] = {{"keys", 'k', "LIST"},
                              {"rest", 'r', "MS"},
                              {"hold", 'H', "MS"},
                              {"gap", 'g', "MS"},
                              {"interval", 'i', "MS"}};
    const int first = parse_command_options(
        *find_command("tune"), argc, argv, options, [&](int o, const char *value) {
            if (o == 'k') keys = parse_keys(value);
            if (o == 'r') rest = parse_number(value, 500, 600000, "--rest");
            if (o == 'H') hold = parse_number(value, 300, 60000, "--hold");
            if (o == 'g') gap = parse_number(value, 300, 60000, "--gap");
            if (o == 'i') interval = parse_number(value, 1, 10000, "--interval");
        });
    if (argc - first != 1) fail(exit_usage, "tune record needs one FILE; zentak help tune");
    const char *path = argv[first];
    const uint8_t address = require_address(context);

    const std::vector<Phase> phases = record_phases(rest, hold, gap, keys);
    // Right after each prompt the finger is still on its way.
    const double settling = std::min(300.0, double(std::min(hold, gap)) / 4);

    const KeySettings settings = read_key_settings(context);
    RecordFile file(path);
    write_record_head(file, address, settings);

    const TypedKeys typing;
    bool told = false;
    print_or_die("Recording %s. Keep your hands off the keys for %.1f s.\n", path, rest / 1000.0);
    flush_or_die();
    const double start = now_ms();
    size_t phase = 0;
    long number = 0;
    for (long due = 0;; ++due) {
        sleep_until(start + double(due * interval));
        const double at = now_ms() - start;
        while (phase < phases.size() && at >= phases[phase].to) {
            ++phase;
            if (phase == phases.size()) break;
            const Phase &p = phases[phase];
            if (p.touching)
                print_or_die("touch key %d now\n", p.touching);
            else
                print_or_die("release key %d\n", phases[phase - 1].touching);
            flush_or_die();
        }
        if (phase == phases.size()) break;
        const Phase &p = phases[phase];
        const int touching = at - p.from < settling ? -1 : p.touching;
        char lead[64];
        std::snprintf(lead, sizeof lead, "%ld,%.0f,%d,%u", ++number, at, touching,
                      settings.timebase);
        file.write(lead + sample_row(context) + "\n");
        if (typing.typed() && !told) {
            print_or_die(
                "(keys typed here do not touch the panel: touch its keys themselves; under "
                "zentak_emu, --live makes keys 1 to 8 touches)\n");
            flush_or_die();
            told = true;
        }
    }
    TypedKeys::give_back();
    file.close();
    print_or_die("Recorded %ld samples; zentak tune suggest %s tells the settings.\n", number,
                 path);
    return exit_ok;
}

// The ordered type keeps the keys in the order written here. The release level is worked out in
// signed numbers, so it cannot wrap around as an unsigned difference would.
nlohmann::ordered_json to_json(const tuning::Suggestion &s) {
    nlohmann::ordered_json out = {{"found", s.found},
                                  {"trigger", s.trigger},
                                  {"hysteresis", s.hysteresis},
                                  {"release", int(s.trigger) - int(s.hysteresis)},
                                  {"debounce", s.debounce},
                                  {"weakest", s.weakest},
                                  {"weakest_level", s.weakest_level},
                                  {"press_margin", s.press_margin},
                                  {"release_margin", s.release_margin},
                                  {"false_keys_per_hour", s.false_keys_per_hour},
                                  {"why", s.why},
                                  {"notes", s.notes}};
    out["channels"] = nlohmann::ordered_json::array();
    for (const tuning::ChannelReport &c : s.channels)
        out["channels"].push_back({{"channel", c.channel},
                                   {"noise_sd", c.rest.sd},
                                   {"noise_peak_to_peak", c.rest.peak_to_peak},
                                   {"rest_mean", c.rest.mean},
                                   {"rest_max", c.rest.max},
                                   {"drift", c.drift},
                                   {"touched", c.touched},
                                   {"touch_level", c.touch_level},
                                   {"signal", c.signal},
                                   {"snr", c.snr},
                                   {"crosstalk", c.crosstalk},
                                   {"crosstalk_into", c.crosstalk_into},
                                   {"press_margin", c.press_margin},
                                   {"release_margin", c.release_margin},
                                   {"verdict", c.verdicts}});
    return out;
}

// A rate of false keys in words a person reads at a glance: rare ones as
// one in so many hours, rather than a row of zeros.
std::string false_key_rate(double per_hour) {
    char text[96];
    if (per_hour >= 1)
        std::snprintf(text, sizeof text, "about %.0f an hour", per_hour);
    else if (per_hour * 1e6 >= 1)
        std::snprintf(text, sizeof text, "about one in %.0f hours", 1 / per_hour);
    else
        std::snprintf(text, sizeof text, "fewer than one in a million hours");
    return text;
}

void print_report(const tuning::Suggestion &s) {
    // Without untouched readings the table's noise figures would be
    // zeros that nothing measured: only why nothing is suggested.
    if (std::none_of(s.channels.begin(), s.channels.end(),
                     [](const tuning::ChannelReport &c) { return c.rest_samples != 0; }) &&
        !s.channels.empty() && !s.found) {
        print_or_die("%s\n", s.why.c_str());
        return;
    }
    print_or_die("channel  noise sd  p-p  drift  touch  signal    SNR  verdict\n");
    for (const tuning::ChannelReport &c : s.channels) {
        if (c.touched)
            print_or_die("%7d  %8s  %3.0f  %5.0f  %5.0f  %6.0f  %5.0f  %s\n", c.channel,
                         decimal(c.rest.sd).c_str(), c.rest.peak_to_peak, c.drift, c.touch_level,
                         c.signal, c.snr, c.verdict().c_str());
        else
            print_or_die("%7d  %8s  %3.0f  %5.0f      -       -      -  %s\n", c.channel,
                         decimal(c.rest.sd).c_str(), c.rest.peak_to_peak, c.drift,
                         c.verdict().c_str());
    }
    if (s.weakest) print_or_die("\nweakest key: %d, its touch %.0f\n", s.weakest, s.weakest_level);
    if (!s.found) {
        print_or_die("\n%s\n", s.why.c_str());
    } else {
        print_or_die("\nsuggested: trigger %u, hyst %u (a key is let go below %u), debounce %u\n",
                     s.trigger, s.hysteresis, s.trigger - s.hysteresis, s.debounce);
        print_or_die(
            "margins: every touch stays %.0f above the trigger; every untouched reading stays "
            "%.0f below the release level\n",
            s.press_margin, s.release_margin);
        print_or_die("false keys from the noise: %s\n",
                     false_key_rate(s.false_keys_per_hour).c_str());
        print_or_die("to write them: --apply, or zentak set trigger=%u hyst=%u debounce=%u\n",
                     s.trigger, s.hysteresis, s.debounce);
    }
    for (const std::string &note : s.notes) print_or_die("note: %s\n", note.c_str());
}

constexpr size_t recording_bytes_most = size_t{256} << 20;

// Whether writing these changes in this order leaves settings that work
// after every transaction, so that a bus cut anywhere leaves none that set
// would refuse: a 16-bit setting goes high byte first, so between its two
// writes it holds the new high byte over the old low one.
bool cut_anywhere_leaves_usable(SettingValues values,
                                std::span<const zentak::SettingChange> changes,
                                const std::bitset<setting_count> &changed) {
    for (const zentak::SettingChange &c : changes) {
        unsigned &value = values[index_of(*c.setting)];
        if (c.setting->bytes == 2) {
            value = (c.value & 0xFF00u) | (value & 0xFFu);
            if (!settings_problems(values, changed).empty()) return false;
        }
        value = c.value;
        if (!settings_problems(values, changed).empty()) return false;
    }
    return true;
}

// The suggestion's writes in an order that never passes through settings
// that cannot work: the trigger first as ever where that is safe, else the
// hysteresis first; and a trigger coming down past a high byte goes by the
// old high byte with the new low one, so that its high byte's write lands
// on the new value whole.
std::vector<zentak::SettingChange> safe_writes(const SettingValues &now,
                                               const tuning::Suggestion &s,
                                               const std::bitset<setting_count> &changed) {
    const KeypadSetting *trigger = find_setting("trigger"), *hyst = find_setting("hyst"),
                        *debounce = find_setting("debounce");
    const unsigned old_trigger = now[index_of(*trigger)];
    std::vector<std::vector<zentak::SettingChange>> trigger_ways{
        {{trigger, static_cast<uint16_t>(s.trigger)}}};
    if ((s.trigger >> 8) < (old_trigger >> 8))
        trigger_ways.push_back(
            {{trigger, static_cast<uint16_t>((old_trigger & 0xFF00u) | (s.trigger & 0xFFu))},
             {trigger, static_cast<uint16_t>(s.trigger)}});
    const zentak::SettingChange hyst_change{hyst, static_cast<uint16_t>(s.hysteresis)},
        debounce_change{debounce, static_cast<uint16_t>(s.debounce)};
    std::vector<zentak::SettingChange> last;
    for (const bool hyst_first : {false, true}) {
        for (const std::vector<zentak::SettingChange> &way : trigger_ways) {
            last.clear();
            if (hyst_first) last.push_back(hyst_change);
            last.insert(last.end(), way.begin(), way.end());
            if (!hyst_first) last.push_back(hyst_change);
            last.push_back(debounce_change);
            if (cut_anywhere_leaves_usable(now, last, changed)) return last;
        }
    }
    // Settings that do not work already: the hysteresis first, as low as it goes.
    return last;
}

// The recording's text, at most recording_bytes_most of it.
std::string read_recording(const char *path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(exit_usage, "cannot read the recording %s: %s", path, std::strerror(errno));
    // Past the longest recording tune record makes (about 1.6 million rows
    // at its finest interval), so that a stray file cannot take the memory.
    const auto too_large = [&] {
        fail(exit_usage,
             "the recording %s is over %zu MiB: record a shorter one, or with a longer "
             "--interval",
             path, recording_bytes_most >> 20);
    };
    // A file says its size: refused unread, or read into room made once.
    std::error_code unknown;
    const uintmax_t size = std::filesystem::is_regular_file(path, unknown)
                               ? std::filesystem::file_size(path, unknown)
                               : 0;
    if (!unknown && size > recording_bytes_most) too_large();
    std::vector<char> chunk(size_t{1} << 16);
    std::string text;
    // A pipe's room too is made once: pages untouched cost nothing.
    text.reserve(size > 0 && !unknown ? static_cast<size_t>(size)
                                      : recording_bytes_most + chunk.size());
    while (text.size() <= recording_bytes_most &&
           in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())).gcount() > 0)
        text.append(chunk.data(), static_cast<size_t>(in.gcount()));
    if (in.bad()) fail(exit_usage, "cannot read the recording %s: %s", path, std::strerror(errno));
    if (text.size() > recording_bytes_most) too_large();
    return text;
}

// Writes the suggested trigger, hysteresis and debounce and reads them
// back: whether the module kept them.
bool apply_suggestion(const Context &context, const tuning::Suggestion &s) {
    const Session session(context);
    std::bitset<setting_count> changed;
    for (const char *name : {"trigger", "hyst", "debounce"})
        changed.set(index_of(*find_setting(name)));
    SettingValues now{};
    const std::bitset<setting_count> needed = settings_to_check(changed);
    for (size_t i = 0; i < setting_count; ++i)
        if (needed.test(i))
            now[i] = read_setting(session, zentak::keypad_settings[i],
                                  "reading the keypad settings (nothing was written)");
    std::vector<zentak::SettingChange> changes = safe_writes(now, s, changed);
    // A step on the way is written and read back on its own, so that
    // the read back of the whole holds each setting's final value.
    if (changes.size() > 3) {
        const auto step = std::find_if(changes.begin(), changes.end(), [&](const auto &c) {
            return c.setting == find_setting("trigger") && c.value != s.trigger;
        });
        std::vector<zentak::SettingChange> on_the_way(changes.begin(), step + 1);
        if (!write_settings(session, on_the_way)) return false;
        changes.erase(changes.begin(), step + 1);
    }
    return write_settings(session, changes);
}

int run_suggest(const Context &context, int argc, char **argv) {
    bool apply = false;
    const char *plot = nullptr;
    const Option options[] = {{"apply", 'A'}, {"plot", 'p', "SVG"}};
    const int first = parse_command_options(*find_command("tune"), argc, argv, options,
                                            [&](int o, const char *value) {
                                                if (o == 'A') apply = true;
                                                if (o == 'p') plot = value;
                                            });
    if (argc - first != 1) fail(exit_usage, "tune suggest needs one FILE; zentak help tune");
    const char *path = argv[first];
    const std::string text = read_recording(path);
    tuning::Recording recording;
    std::string error;
    if (!tuning::parse_recording(text, recording, error))
        fail(exit_usage, "%s is no recording: %s", path, error.c_str());
    const tuning::Suggestion s = tuning::suggest(recording);

    if (plot) {
        std::vector<PlotKey> keys;
        for (const tuning::RecordedKey &k : recording.keys) keys.push_back({k.ms, k.code});
        write_file_or_die(plot,
                          plot_svg(recording.samples, keys, s.trigger, s.hysteresis,
                                   std::string("zentak tune suggest ") + path +
                                       (s.found ? "" : " (no single trigger serves)")),
                          "plot");
    }
    const bool kept = !(apply && s.found) || apply_suggestion(context, s);
    const bool applied = apply && s.found && kept;
    if (context.json) {
        nlohmann::ordered_json out = to_json(s);
        out["applied"] = applied;
        print_or_die("%s\n", out.dump(2).c_str());
    } else {
        print_report(s);
        if (applied) print_or_die("written to the module and read back\n");
    }
    if (apply && !s.found) {
        flush_or_die();
        std::fprintf(stderr, "Error: nothing written: %s\n", s.why.c_str());
    }
    return s.found && kept ? exit_ok : exit_module;
}

}  // namespace

int run_tune(const Context &context, int argc, char **argv) {
    if (argc < 2) fail(exit_usage, "tune needs record or suggest; zentak help tune");
    const std::string what = argv[1];
    // Shifts the arguments by one, so record or suggest takes the place of the command name and
    // the option parsing starts after it.
    if (what == "record") return run_record(context, argc - 1, argv + 1);
    if (what == "suggest") return run_suggest(context, argc - 1, argv + 1);
    if (what == "--help" || what == "-h") {
        print_command_help(*find_command("tune"));
        return exit_ok;
    }
    fail(exit_usage, "tune has no \"%s\": record or suggest; zentak help tune", argv[1]);
}

}  // namespace cli

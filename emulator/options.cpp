// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

#include "emulator/options.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <utility>

#include "frontend/command_line.h"

namespace emu {

namespace {

// Turns zentak_emu's command line into an Options and then loads one Module from it. parse_options
// walks argv with getopt_long and hands each value to the take function of its row in option_rows,
// which checks it and stores it or fills in an error text. What depends on the whole command line
// waits: buses and addresses queue in o.placing, and lists aimed at a module in o.aimed, until
// place_modules settles both after the last option. apply_options comes after that, once for each
// module, and relies on the first module's keys and touches being in the Options itself instead of
// in o.modules. The usage is built from the same rows.
constexpr Nanos default_touch_length = ms(300);

// Reads a whole number that must fill the text and lie within min to max, both included. Base 0
// takes the usual C prefixes, so 0x3c is 60 and 010 is 8. value is overwritten even when the
// answer is false, so a caller must not count on its earlier content after a failure.
bool to_number(const std::string &text, long min, long max, long &value) {
    // strtol would read an empty text as 0 with nothing left over, which the test below would
    // accept wherever 0 is in range.
    if (text.empty()) return false;
    char *end = nullptr;
    // strtol reports an overflow only through errno and leaves it alone on success, so a value
    // left from an earlier call would look like a failure here.
    errno = 0;
    value = std::strtol(text.c_str(), &end, 0);
    return errno == 0 && *end == '\0' && value >= min && value <= max;
}

// Cuts the text at each separator and keeps empty parts, so "5,,6" gives three. An empty text
// gives no parts at all, and a parser that merely loops over them then accepts it and adds
// nothing.
std::vector<std::string> split(const std::string &text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    // getline yields nothing after a final separator. The empty part is added by hand so that "5,"
    // becomes "5" and "" and the number check refuses it, where otherwise the stray comma would
    // pass.
    if (!text.empty() && text.back() == separator) parts.push_back("");
    return parts;
}

// 1.2s, 700ms, or a bare number of seconds.
bool to_time(std::string text, Nanos &at) {
    // Times are counted in nanoseconds: a bare number or one with s is multiplied by 1e9, one with
    // ms by 1e6. So 1.2s becomes 1200000000 and 700ms becomes 700000000.
    double scale = 1e9;
    // The ms test has to come before the one for s, since 700ms ends in s as well: with only the s
    // removed, 700m would be left and refused. The size tests keep a unit with no number before it
    // from being cut down to an empty text.
    if (text.size() > 2 && text.compare(text.size() - 2, 2, "ms") == 0) {
        scale = 1e6;
        text.resize(text.size() - 2);
    } else if (text.size() > 1 && text.back() == 's') {
        text.pop_back();
    }
    if (text.empty()) return false;
    char *end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod also reads inf and nan, which isfinite turns away. The limit of 1e6 is on the number
    // as written, before scaling: a million seconds, but only a thousand seconds when given in ms.
    // The largest result is 1e15, well inside 64 bits.
    if (*end != '\0' || !std::isfinite(value) || value < 0 || value > 1e6) return false;
    // The cast drops any fraction of a nanosecond. at is written on success alone, so a default
    // the caller put there survives a refusal.
    at = static_cast<Nanos>(value * scale);
    return true;
}

bool parse_keys(const std::string &text, ModuleInput &o, std::string &error) {
    for (const std::string &item : split(text, ',')) {
        const size_t at_sign = item.find('@');
        long code = 0;
        // Without an @ at_sign is npos, and substr then takes the whole item, so one call covers
        // both forms.
        if (!to_number(item.substr(0, at_sign), 1, 255, code)) {
            error = "--keys: '" + item + "' is not a key code from 1 to 255";
            return false;
        }
        if (at_sign == std::string::npos) {
            o.keys.push_back(static_cast<uint8_t>(code));
            continue;
        }
        Nanos at = 0;
        if (!to_time(item.substr(at_sign + 1), at)) {
            error = "--keys: '" + item + "' needs a time such as 1.2s or 700ms after the @";
            return false;
        }
        o.timed_keys.push_back({static_cast<uint8_t>(code), at});
    }
    return true;
}

// CHANNEL@TIME[+DURATION], separated by commas.
bool parse_touches(const std::string &text, ModuleInput &o, std::string &error) {
    for (const std::string &item : split(text, ',')) {
        const size_t at_sign = item.find('@'), plus = item.find('+');
        long channel = 0;
        // The length starts at the default and is replaced only when a + follows.
        Nanos at = 0, length = default_touch_length;
        // The tests run in this order on purpose: no text is cut at the @ before it is known to
        // exist. For 3@1s+1s the @ is at 1 and the + at 4, so the time is the 4 - 1 - 1 = 2
        // characters from position 2, and the duration is what follows the +. Without a + the
        // count is npos, meaning to the end. A duration of 0 is refused.
        if (at_sign == std::string::npos ||
            !to_number(item.substr(0, at_sign), 1, Module::channels, channel) ||
            !to_time(
                item.substr(at_sign + 1, plus == std::string::npos ? plus : plus - at_sign - 1),
                at) ||
            (plus != std::string::npos &&
             (!to_time(item.substr(plus + 1), length) || length == 0))) {
            error = "--touch: '" + item +
                    "' is not CHANNEL@TIME[+DURATION], a channel from 1 to 8 and times such as "
                    "1.2s or 700ms";
            return false;
        }
        o.touches.push_back({static_cast<int>(channel), at, length});
    }
    return true;
}

// A list for one module: ADDR:LIST or BUS:ADDR:LIST names it (its items hold
// no colon), a bare LIST is the first module's.
bool parse_aimed(const char *option, const std::string &text, Options &o, std::string &error,
                 bool (*parse)(const std::string &, ModuleInput &, std::string &)) {
    // The last colon ends the target, since the list after it holds none. 3:0x3d:5@1s splits into
    // the target 3:0x3d and the list 5@1s, and the target is then split at its own first colon.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        // Parsed into a local input first, so a list with a bad item adds none of its good ones to
        // o. Repeated options append, in the order given.
        ModuleInput first;
        if (!parse(text, first, error)) return false;
        o.keys.insert(o.keys.end(), first.keys.begin(), first.keys.end());
        o.timed_keys.insert(o.timed_keys.end(), first.timed_keys.begin(), first.timed_keys.end());
        o.touches.insert(o.touches.end(), first.touches.begin(), first.touches.end());
        return true;
    }
    const std::string target = text.substr(0, colon);
    const size_t first_colon = target.find(':');
    // A bus of -1 means none was named; place_modules then looks for the address on every bus.
    // Real bus numbers start at 0, so the two cannot be confused.
    long bus = -1, address = 0;
    if ((first_colon != std::string::npos &&
         !to_number(target.substr(0, first_colon), 0, 255, bus)) ||
        !to_number(first_colon == std::string::npos ? target : target.substr(first_colon + 1), 0x03,
                   0x77, address)) {
        error = std::string(option) + ": '" + target +
                ":' does not name a module: ADDR: or BUS:ADDR:, e.g. 0x3d: or 3:0x3d:";
        return false;
    }
    // The target is not looked up yet, because an --address or --bus that creates it may still
    // follow on the command line. The option's name is kept so that a later error can say which
    // option was at fault.
    Options::Aimed aimed{static_cast<int>(bus), static_cast<uint8_t>(address), option, {}};
    if (!parse(text.substr(colon + 1), aimed.input, error)) return false;
    o.aimed.push_back(std::move(aimed));
    return true;
}

// Where the modules are: an --address before every --bus is on each bus,
// one after a --bus on that bus, and a bus with none of its own has those
// before, or 0x3c. Then the keys and touches aimed at one go to it.
bool place_modules(Options &o, std::string &error) {
    // buses and own run in parallel: own[i] holds the addresses given after the --bus that put
    // buses[i] there. Each branch that adds to one must add to the other.
    std::vector<int> buses;
    std::vector<uint8_t> everywhere;
    std::vector<std::vector<uint8_t>> own;
    // Each entry of placing has one real half and -1 in the other: (bus, -1) from --bus, (-1,
    // address) from --address. Their order is the order on the command line, and it decides which
    // bus an address belongs to. With --address 0x3d --bus 1 --bus 3 --address 0x3e, bus 1 gets
    // 0x3d and bus 3 gets 0x3e alone.
    for (const auto &[bus, address] : o.placing) {
        if (bus >= 0) {
            if (std::find(buses.begin(), buses.end(), bus) != buses.end()) {
                error = "--bus " + std::to_string(bus) + " is given twice";
                return false;
            }
            buses.push_back(bus);
            own.emplace_back();
        } else {
            (own.empty() ? everywhere : own.back()).push_back(static_cast<uint8_t>(address));
        }
    }
    // With no --bus there is one bus, number 1. Its own list stays empty, so the loop below gives
    // it the addresses collected in everywhere.
    if (buses.empty()) {
        buses.push_back(1);
        own.emplace_back();
    }
    o.modules.clear();
    for (size_t b = 0; b < buses.size(); ++b) {
        std::vector<uint8_t> addresses = own[b];
        if (addresses.empty()) addresses = everywhere;
        // This is the last fallback, so each bus ends up with at least one module and the calls to
        // front() below have something to return.
        if (addresses.empty()) addresses.push_back(0x3c);
        for (size_t i = 0; i < addresses.size(); ++i) {
            // Compares with the earlier addresses of this bus only; the same address on two buses
            // makes two separate modules.
            for (size_t j = 0; j < i; ++j)
                if (addresses[i] == addresses[j]) {
                    char text[64];
                    std::snprintf(text, sizeof text,
                                  "--address 0x%02x is given twice on /dev/i2c-%d", addresses[i],
                                  buses[b]);
                    error = text;
                    return false;
                }
            o.modules.push_back({buses[b], addresses[i], {}});
        }
    }
    // The first module is the first address on the first bus named. Its place is copied to these
    // single fields, as its keys and touches are further down.
    o.bus_number = o.modules.front().bus;
    o.address = o.modules.front().address;
    // Runs only once o.modules is complete, because target points into that vector and adding to
    // it could move its elements.
    for (Options::Aimed &aimed : o.aimed) {
        Options::Placed *target = nullptr;
        size_t matches = 0;
        for (Options::Placed &m : o.modules)
            if (m.address == aimed.address && (aimed.bus < 0 || m.bus == aimed.bus)) {
                // Keeps the first match but goes on counting: a bare 0x3d: with a module at 0x3d
                // on buses 1 and 3 gives 2, which is refused below as ambiguous. target is used
                // only when the count is exactly 1.
                if (matches++ == 0) target = &m;
            }
        char name[32];
        if (aimed.bus < 0)
            std::snprintf(name, sizeof name, "0x%02x", aimed.address);
        else
            std::snprintf(name, sizeof name, "%d:0x%02x", aimed.bus, aimed.address);
        if (matches != 1) {
            error =
                aimed.option + ": " +
                (matches == 0 ? std::string("no module at ") + name + " is served"
                              : std::string(name) + " is on several buses: name one, as BUS:ADDR:");
            return false;
        }
        // Appended after what earlier aimed options gave this module, so keys keep their order on
        // the command line.
        ModuleInput &in = target->input;
        in.keys.insert(in.keys.end(), aimed.input.keys.begin(), aimed.input.keys.end());
        in.timed_keys.insert(in.timed_keys.end(), aimed.input.timed_keys.begin(),
                             aimed.input.timed_keys.end());
        in.touches.insert(in.touches.end(), aimed.input.touches.begin(), aimed.input.touches.end());
    }
    // The first module's input lives in the fields of old.
    ModuleInput &first = o.modules.front().input;
    // Lists aimed at the first module by its address join the bare ones, after them: --keys 0x3c:6
    // --keys 5 leaves 5, 6 in o.keys when the first module is at 0x3c.
    o.keys.insert(o.keys.end(), first.keys.begin(), first.keys.end());
    o.timed_keys.insert(o.timed_keys.end(), first.timed_keys.begin(), first.timed_keys.end());
    o.touches.insert(o.touches.end(), first.touches.begin(), first.touches.end());
    // Emptied after the move so that the same keys and touches are not held in two places.
    first = {};
    // Both queues are used up here. Running this function again on the same Options would find no
    // placing and lay out the default single module, so it belongs once at the end of a parse.
    o.aimed.clear();
    o.placing.clear();
    return true;
}

// TIME+DURATION, separated by commas.
bool parse_outages(const std::string &text, Options &o, std::string &error) {
    // 10s+3s becomes a start of 10 seconds and a length of 3, not an end time. The time after the
    // + has no default here, unlike for a touch, and a length of 0 is refused.
    for (const std::string &item : split(text, ',')) {
        const size_t plus = item.find('+');
        Nanos from = 0, length = 0;
        if (plus == std::string::npos || !to_time(item.substr(0, plus), from) ||
            !to_time(item.substr(plus + 1), length) || length == 0) {
            error = "--outage: '" + item +
                    "' is not TIME+DURATION, times such as 1.2s or 700ms, e.g. 10s+3s";
            return false;
        }
        o.outages.push_back({from, length});
    }
    return true;
}

// A chance: 1%, 0.1% or a fraction such as 0.01.
bool to_rate(std::string text, double &rate) {
    double scale = 1;
    if (!text.empty() && text.back() == '%') {
        scale = 0.01;
        text.pop_back();
    }
    if (text.empty()) return false;
    char *end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    rate = value * scale;
    return *end == '\0' && std::isfinite(value) && rate >= 0 && rate <= 1;
}

// KIND:RATE[:write|:read][:COMMAND][:before|:after], separated by commas.
bool parse_errors(const std::string &text, Options &o, std::string &error) {
    const std::pair<const char *, int> kinds[] = {
        {"enxio", ENXIO}, {"eremoteio", EREMOTEIO}, {"eio", EIO}, {"etimedout", ETIMEDOUT}};
    for (const std::string &item : split(text, ',')) {
        const std::vector<std::string> fields = split(item, ':');
        ErrorRule rule;
        for (const auto &[name, code] : kinds)
            if (!fields.empty() && fields[0] == name) rule.error = code;
        // No acknowledge of the address: the module saw nothing. The others
        // come once the module had the bytes.
        rule.taken = rule.error != ENXIO;
        bool good = rule.error != 0 && fields.size() >= 2 && to_rate(fields[1], rule.rate);
        for (size_t i = 2; good && i < fields.size(); ++i) {
            const std::string &f = fields[i];
            long command = 0;
            if (f == "write" || f == "read")
                rule.half = f == "write" ? Half::write : Half::read;
            else if (f == "before" || f == "after")
                rule.taken = f == "after";
            else if (to_number(f, 0, 255, command))
                rule.command = static_cast<int>(command);
            else
                good = false;
        }
        if (!good) {
            error = "--errors: '" + item +
                    "' is not KIND:RATE[:write|read][:COMMAND][:before|after], KIND one of "
                    "enxio, eremoteio, eio, etimedout and RATE such as 1% or 0.01, e.g. "
                    "eio:1%:read:3";
            return false;
        }
        o.faults.errors.push_back(rule);
    }
    return true;
}

// TIME+DURATION, separated by commas, into windows.
bool parse_windows(const char *option, const std::string &text, std::vector<Window> &windows,
                   std::string &error) {
    for (const std::string &item : split(text, ',')) {
        const size_t plus = item.find('+');
        Window w;
        if (plus == std::string::npos || !to_time(item.substr(0, plus), w.from) ||
            !to_time(item.substr(plus + 1), w.length) || w.length == 0) {
            error = std::string(option) + ": '" + item +
                    "' is not TIME+DURATION, times such as 1.2s or 700ms, e.g. 10s+3s";
            return false;
        }
        windows.push_back(w);
    }
    return true;
}

// RATE[:STRETCH][:COMMAND].
bool parse_slow(const std::string &text, Options &o, std::string &error) {
    const std::vector<std::string> fields = split(text, ':');
    SlowReplies slow;
    bool good = !fields.empty() && to_rate(fields[0], slow.rate);
    for (size_t i = 1; good && i < fields.size(); ++i) {
        long command = 0;
        Nanos stretch = 0;
        if (to_number(fields[i], 0, 255, command))
            slow.command = static_cast<int>(command);
        else if (fields[i].find_first_of("ms") != std::string::npos &&
                 to_time(fields[i], stretch) && stretch > 0)
            slow.stretch = stretch;
        else
            good = false;
    }
    if (!good) {
        error = "--slow: '" + text +
                "' is not RATE[:STRETCH][:COMMAND], RATE such as 1% and STRETCH a time such as "
                "50ms, e.g. 2%:80ms";
        return false;
    }
    o.faults.slow = slow;
    return true;
}

// Fills all eight channels or returns false. 512,498,505 gives 512, 498 and then 505 six times.
bool parse_channel_list(const std::string &text, Module::Readings &values) {
    const std::vector<std::string> parts = split(text, ',');
    // An empty list has no last value to carry on, and would otherwise set each channel to 0
    // without a word. A ninth number is refused instead of being dropped.
    if (parts.empty() || parts.size() > Module::channels) return false;
    // Declared outside the loop because it has to keep the last number read for the channels past
    // the end of the list.
    long value = 0;
    for (size_t i = 0; i < Module::channels; ++i) {
        // A short list carries its last value to the remaining channels.
        if (i < parts.size() && !to_number(parts[i], 0, 65535, value)) return false;
        values[i] = static_cast<uint16_t>(value);
    }
    return true;
}

// Both halves are parsed before either is stored, so a bad one changes nothing in o. A slash with
// nothing after it is an error, as the empty half fails in parse_channel_list.
bool parse_readings(const std::string &text, Options &o, std::string &error) {
    const size_t slash = text.find('/');
    Module::Readings averages{}, deltas{};
    if (!parse_channel_list(text.substr(0, slash), averages) ||
        (slash != std::string::npos && !parse_channel_list(text.substr(slash + 1), deltas))) {
        error = "--readings: '" + text +
                "' is not AVERAGES[/DELTAS], each up to eight numbers 0-65535 with commas";
        return false;
    }
    o.averages = averages;
    // Left unset without a slash, which lets apply_options keep the deltas the module already has;
    // storing the zeros from above would overwrite them.
    if (slash != std::string::npos) o.deltas = deltas;
    return true;
}

// [CHANNEL:]VALUE separated by commas: a value without a channel is every
// channel's, and a later item overrides an earlier one.
struct PerChannel {
    const char *option, *what;  // e.g. "--noise", "SIGMA from 0 to 10000"
    // Both ends are allowed values.
    double low, high;
    bool whole;  // only whole numbers
    // A plain function pointer, so the lambdas given for it cannot capture anything; the model and
    // the number are all they get.
    void (*set)(ChannelModel &model, double value);
};

// The shared parser of --noise, --drift, --strength and --crosstalk; kind supplies the range, the
// wording of the error and the field to set. Items are applied as they are read, so 2,3:15 sets
// every channel to 2 and then channel 3 to 15, while 3:15,2 ends with 2 everywhere.
bool parse_per_channel(const PerChannel &kind, const std::string &text, Options &o,
                       std::string &error) {
    for (const std::string &item : split(text, ',')) {
        const size_t colon = item.find(':');
        // 0 stands for no channel named. to_number below accepts 1 to 8 only, so a typed 0: is an
        // error and not a way to say all channels.
        long channel = 0;
        const std::string number = colon == std::string::npos ? item : item.substr(colon + 1);
        char *end = nullptr;
        const double value = std::strtod(number.c_str(), &end);
        // An empty number needs its own test, since strtod would give 0 for it. isfinite comes
        // before the range because a nan compares false with both ends and would slip through.
        if ((colon != std::string::npos &&
             !to_number(item.substr(0, colon), 1, Module::channels, channel)) ||
            number.empty() || *end != '\0' || !std::isfinite(value) || value < kind.low ||
            value > kind.high || (kind.whole && value != std::floor(value))) {
            error = std::string(kind.option) + ": '" + item + "' is not [CHANNEL:]" + kind.what +
                    ", a channel from 1 to 8";
            return false;
        }
        // Channels count from 1 on the command line and the models from 0, hence c - 1.
        for (int c = 1; c <= Module::channels; ++c)
            if (channel == 0 || channel == c) kind.set(o.channel_models[c - 1], value);
    }
    return true;
}

// Each option: its row here gives getopt_long its entry and the usage its
// lines, so the two cannot drift apart.
struct OptionRow {
    const char *name;
    char letter;        // its short form, or 0
    const char *value;  // what the usage calls its value; nullptr for a flag
    const char *help;   // its lines in the usage, each ending in a line break
    // Gets an empty text for a flag. When it returns false it must have set error, as
    // parse_options passes that on unchanged.
    bool (*take)(const std::string &value, Options &o, std::string &error);
};

// The plain case for options that hold a single number: range check and message in one. what
// completes the sentence "is not ...".
bool take_number(const char *option, const std::string &value, long min, long max, const char *what,
                 long &number, std::string &error) {
    if (to_number(value, min, max, number)) return true;
    error = std::string(option) + ": '" + value + "' is not " + what;
    return false;
}

const OptionRow option_rows[] = {
    {"address", 0, "ADDR",
     "the module's 7-bit address, 0x03 to 0x77 (default 0x3c);\n"
     "a transaction to any other address fails with ENXIO, as\n"
     "nothing acknowledges it on a real bus. Repeated, a module\n"
     "at each address, each with its own state: with several\n"
     "--bus, one given after a --bus is on that bus, one before\n"
     "them all on every bus that has none of its own\n",
     [](const std::string &v, Options &o, std::string &error) {
         long n = 0;
         if (!take_number("--address", v, 0x03, 0x77, "a 7-bit address from 0x03 to 0x77", n,
                          error))
             return false;
         // Only queued, with -1 for the bus: which bus it means depends on the --bus options
         // around it and is settled in place_modules.
         o.placing.emplace_back(-1, n);
         return true;
     }},
    {"bus", 0, "N",
     "serve /dev/i2c-N instead of /dev/i2c-1, for a build fixed\n"
     "to that bus; other device nodes stay the machine's own.\n"
     "Repeated, each bus is served (a module at 0x3c on one\n"
     "given no --address), e.g. --bus 1 --bus 3\n",
     [](const std::string &v, Options &o, std::string &error) {
         long n = 0;
         if (!take_number("--bus", v, 0, 255, "a bus number from 0 to 255", n, error)) return false;
         o.placing.emplace_back(static_cast<int>(n), -1);
         return true;
     }},
    {"keys", 0, "LIST",
     "key codes, 1 to 255, separated by commas: CODE waits in\n"
     "the key buffer from the start; CODE@TIME is decoded TIME\n"
     "after the program started (1.2s, 700ms, or seconds bare),\n"
     "e.g. --keys 5,200  --keys 7@1.2s,9@1700ms; may be repeated.\n"
     "They are the first module's; ADDR:LIST or BUS:ADDR:LIST\n"
     "gives them to another, e.g. --keys 0x3d:5@1s\n",
     [](const std::string &v, Options &o, std::string &error) {
         return parse_aimed("--keys", v, o, error, parse_keys);
     }},
    {"touch", 0, "LIST",
     "touches of the sensing channels, CHANNEL@TIME[+DURATION]\n"
     "separated by commas (channel 1 to 8, element CHANNEL-1 of\n"
     "the readings; DURATION 300ms unless given): while it lasts\n"
     "the channel's delta rises by its strength (400 unless\n"
     "--strength says) and its average dips by an eighth of it,\n"
     "each over 20 ms; the module decodes key code CHANNEL from\n"
     "it with its keypad settings (below), once a touch,\n"
     "e.g. --touch 3@1s+1s,5@2.5s; may be repeated; ADDR: or\n"
     "BUS:ADDR: before the list aims it as for --keys\n",
     [](const std::string &v, Options &o, std::string &error) {
         return parse_aimed("--touch", v, o, error, parse_touches);
     }},
    {"noise", 0, "LIST",
     "noise on the deltas: [CHANNEL:]SIGMA separated by commas,\n"
     "SIGMA the standard deviation in counts (0 to 10000), a new\n"
     "value each millisecond, the same in every run of one\n"
     "--seed; without CHANNEL for every channel, e.g.\n"
     "--noise 2  --noise 3:15,5:4 (default: none)\n",
     [](const std::string &v, Options &o, std::string &error) {
         return parse_per_channel({"--noise", "SIGMA from 0 to 10000", 0, 10000, false,
                                   [](ChannelModel &m, double x) { m.noise = x; }},
                                  v, o, error);
     }},
    {"drift", 0, "LIST",
     "slow drift, [CHANNEL:]AMOUNT: the resting delta wanders\n"
     "up by AMOUNT (0 to 10000) and back once a minute, and the\n"
     "average sinks as far, as a baseline the module follows\n"
     "late (default: none)\n",
     [](const std::string &v, Options &o, std::string &error) {
         return parse_per_channel({"--drift", "AMOUNT from 0 to 10000", 0, 10000, false,
                                   [](ChannelModel &m, double x) { m.drift = x; }},
                                  v, o, error);
     }},
    {"strength", 0, "LIST",
     "how far a touch lifts the delta, [CHANNEL:]DELTA, 0 to\n"
     "65535: a weak key behind a thick panel has less, e.g.\n"
     "--strength 5:150 (default: 400 on every channel)\n",
     [](const std::string &v, Options &o, std::string &error) {
         // Whole numbers up to 65535 are demanded because the strength is stored in 16 bits; a
         // fraction would be lost in the cast and a larger value would not fit.
         return parse_per_channel(
             {"--strength", "DELTA, a whole number from 0 to 65535", 0, 65535, true,
              [](ChannelModel &m, double x) { m.strength = static_cast<uint16_t>(x); }},
             v, o, error);
     }},
    {"crosstalk", 0, "LIST",
     "a touch leaking into the neighbours, [CHANNEL:]PERCENT:\n"
     "a touch of CHANNEL lifts channels CHANNEL-1 and CHANNEL+1\n"
     "by PERCENT (0 to 100) of its own delta, e.g.\n"
     "--crosstalk 7:30 (default: none)\n",
     [](const std::string &v, Options &o, std::string &error) {
         // Given in percent but kept as a fraction: 30 is stored as 0.3.
         return parse_per_channel({"--crosstalk", "PERCENT from 0 to 100", 0, 100, false,
                                   [](ChannelModel &m, double x) { m.crosstalk = x / 100; }},
                                  v, o, error);
     }},
    {"seed", 0, "N",
     "the seed of the noise (default 1): the same seed gives the\n"
     "same readings at the same times\n",
     [](const std::string &v, Options &o, std::string &error) {
         long n = 0;
         if (!take_number("--seed", v, 0, 0x7FFFFFFF, "a seed from 0 to 2147483647", n, error))
             return false;
         o.seed = static_cast<uint64_t>(n);
         return true;
     }},
    {"readings", 0, "LIST",
     "the eight channel averages, optionally / and the eight\n"
     "deltas, each a comma list of 0..65535; a shorter list\n"
     "gives its last value to the remaining channels, e.g.\n"
     "--readings 512,498,505/0,0,40  --readings 500/0\n"
     "(default: averages 500, deltas 0)\n",
     parse_readings},
    {"rom", 0, "ROM",
     "the display's character ROM, a00 (Japanese, the usual one)\n"
     "or a02 (European): what the report, the live view and the\n"
     "snapshot show for codes 16 to 255 (default a00)\n",
     [](const std::string &v, Options &o, std::string &error) {
         const auto rom = zentak::rom::rom_named(v);
         if (!rom) {
             error = "--rom: '" + v + "' is no character ROM: a00 or a02";
             return false;
         }
         o.rom = *rom;
         return true;
     }},
    {"firmware", 0, "MAJ.MIN", "the firmware version it reports (default 1.0)\n",
     [](const std::string &v, Options &o, std::string &error) {
         const size_t point = v.find('.');
         long major = 0, minor = 0;
         if (point == std::string::npos || !to_number(v.substr(0, point), 0, 255, major) ||
             !to_number(v.substr(point + 1), 0, 255, minor)) {
             error = "--firmware: '" + v + "' is not MAJOR.MINOR, each 0 to 255";
             return false;
         }
         o.firmware =
             std::array<uint8_t, 2>{static_cast<uint8_t>(major), static_cast<uint8_t>(minor)};
         return true;
     }},
    {"id", 0, "ID", "the 16-bit device ID it reports (default 0x2d01)\n",
     [](const std::string &v, Options &o, std::string &error) {
         long n = 0;
         if (!take_number("--id", v, 0, 0xFFFF, "a 16-bit number", n, error)) return false;
         o.id = static_cast<uint16_t>(n);
         return true;
     }},
    {"fail-after", 0, "N",
     "the N-th transaction to the module (counting from 1) and\n"
     "every one after it fail with ENXIO, as a module that has\n"
     "stopped answering; the report counts them\n",
     [](const std::string &v, Options &o, std::string &error) {
         long n = 0;
         if (!take_number("--fail-after", v, 1, 0x7FFFFFFF, "a transaction number from 1 on", n,
                          error))
             return false;
         o.fail_after = static_cast<uint64_t>(n);
         return true;
     }},
    {"outage", 0, "LIST",
     "times while the module does not answer, TIME+DURATION\n"
     "separated by commas (ENXIO, as --fail-after), as a module\n"
     "that loses power for a while and comes back, e.g.\n"
     "--outage 10s+3s; may be repeated\n",
     parse_outages},
    {"errors", 0, "LIST",
     "transient errors at a rate, KIND:RATE with KIND enxio\n"
     "(no acknowledge of the address: the module saw nothing),\n"
     "eremoteio, eio or etimedout (after the module had the\n"
     "transaction: a write it acted on, a reply byte it handed\n"
     "out, a key code too, that never arrives), and RATE such\n"
     "as 1% or 0.01 a transaction (etimedout after the\n"
     "adapter's timeout); then :write or :read for\n"
     "one half of the exchanges, :COMMAND for one command's\n"
     "exchange (its command, arguments and reply), :before or\n"
     ":after to say whether the module had it; separated by\n"
     "commas, e.g. --errors eio:1%,enxio:0.5%:read:3; seeded\n"
     "by --seed; may be repeated\n",
     parse_errors},
    {"power-cut", 0, "LIST",
     "times while the module has no power, TIME+DURATION\n"
     "separated by commas: no answer (ENXIO) while it lasts,\n"
     "then the module as after power-on: display cleared and\n"
     "set up by the module, custom patterns lost (what RAM\n"
     "holds at power-on), backlight at defaultBL, contrast\n"
     "and mode at theirs, key buffer empty; the settings\n"
     "memory is kept. E.g. --power-cut 10s+200ms; may be\n"
     "repeated\n",
     [](const std::string &v, Options &o, std::string &error) {
         return parse_windows("--power-cut", v, o.faults.power_cuts, error);
     }},
    {"slow", 0, "RATE",
     "slow replies, RATE[:STRETCH][:COMMAND]: that share of\n"
     "the transactions (of one command's exchange) the module\n"
     "holds the clock for STRETCH (default 50ms); past the\n"
     "adapter's timeout the transaction fails with ETIMEDOUT\n"
     "after the module took it, e.g. --slow 2%:80ms\n",
     parse_slow},
    {"stuck", 0, "LIST",
     "times while the bus is stuck (a line held low),\n"
     "TIME+DURATION separated by commas: every transaction on\n"
     "the bus, to any address, fails with ETIMEDOUT after the\n"
     "adapter's timeout, e.g. --stuck 5s+1s; may be repeated\n",
     [](const std::string &v, Options &o, std::string &error) {
         return parse_windows("--stuck", v, o.faults.stuck, error);
     }},
    {"adapter-timeout", 0, "TIME",
     "how long the board's I2C controller waits for a held\n"
     "clock before it gives up (default 35ms, as the Raspberry\n"
     "Pi's driver sets it): for --slow and --stuck\n",
     [](const std::string &v, Options &o, std::string &error) {
         Nanos t = 0;
         if (!to_time(v, t) || t == 0) {
             error = "--adapter-timeout: '" + v + "' is not a time such as 35ms";
             return false;
         }
         o.faults.adapter_timeout = t;
         return true;
     }},
    {"state", 0, "FILE",
     "the module keeps its state from one run to the next, as a\n"
     "powered module does: read from FILE before the run (when\n"
     "it exists) and written back after it: display, custom\n"
     "patterns, settings memory, key buffer, backlight,\n"
     "contrast and mode. FILE is replaced atomically, and held\n"
     "for the run through FILE.lock: a second zentak_emu on the\n"
     "same FILE is refused while the first runs; no link is\n"
     "followed after the start, and a folder where other users\n"
     "may swap files is refused. With several modules it holds\n"
     "each one's state under its bus and address\n",
     [](const std::string &v, Options &o, std::string &) {
         o.state_file = v;
         return true;
     }},
    {"report", 0, "FILE",
     "write the report to FILE instead of standard error (FILE\n"
     "is opened before the program starts)\n",
     [](const std::string &v, Options &o, std::string &) {
         o.report_file = v;
         return true;
     }},
    {"snapshot", 0, "FILE",
     "draw the display as it is at the end into FILE, an SVG\n"
     "picture: the backlit panel, 5x8 dots a character; with\n"
     "several modules each display under its address\n",
     [](const std::string &v, Options &o, std::string &) {
         o.snapshot_file = v;
         return true;
     }},
    {"state-log", 0, "FILE",
     "write a line to FILE each time what a module shows\n"
     "changes, while the program runs: the time, the bus and\n"
     "address, the visible codes of both rows, the custom\n"
     "character memory, display control, the address counter,\n"
     "backlight, contrast and mode (see zentak_emu(1))\n",
     [](const std::string &v, Options &o, std::string &) {
         o.state_log_file = v;
         return true;
     }},
    {"live", 0, nullptr,
     "show the display on the terminal (/dev/tty) while the\n"
     "program runs, with the keys waiting, the last command and\n"
     "any pause too short; keys 1 to 8 touch that channel, q or\n"
     "Ctrl-C stops the program. The program's standard input is\n"
     "then /dev/null, and its standard output and error come\n"
     "through zentak_emu, below the display. With several\n"
     "modules each one is shown; Tab chooses whose channels\n"
     "the keys touch\n",
     [](const std::string &, Options &o, std::string &) {
         o.live = true;
         return true;
     }},
    {"help", 'h', nullptr, "this text, and exit\n",
     [](const std::string &, Options &o, std::string &) {
         o.help = true;
         return true;
     }},
    {"version", 0, nullptr, "zentak_emu's version, and exit\n",
     [](const std::string &, Options &o, std::string &) {
         o.version = true;
         return true;
     }},
};

// The options' lines of the usage, their texts from column 21 on.
std::string option_lines() {
    std::string lines;
    for (const OptionRow &row : option_rows) {
        std::string head = "  ";
        if (row.letter) head += std::string("-") + row.letter + ", ";
        head += std::string("--") + row.name;
        if (row.value) head += std::string(" ") + row.value;
        lines += frontend::usage_lines(head, row.help, 21, frontend::LongHead::same_line);
    }
    return lines;
}

}  // namespace

namespace {

// The folder part of a path made absolute and free of links, with its last
// part: how two names of one file that may not exist yet compare.
std::string resolved(const std::string &path) {
    // The folder keeps its slash, so /x has the folder / and not an empty one. A bare name is
    // taken from the current folder: in /tmp/w both out.svg and ./out.svg become /tmp/w/out.svg.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char *real = realpath(folder.empty() ? "/" : folder.c_str(), nullptr);
    // A folder that cannot be resolved leaves the path as typed, so two such paths match only when
    // spelled alike.
    if (real == nullptr) return path;
    std::string whole = std::string(real) + "/" + name;
    // realpath allocates the result itself when given nullptr, and the caller has to free it.
    std::free(real);
    return whole;
}

// An empty path means the option was not given, so two options left out do not count as a clash.
bool same_file(const std::string &a, const std::string &b) {
    if (a.empty() || b.empty()) return false;
    if (a == b) return true;
    struct stat sa {
    }, sb{};
    // Device and inode together identify an existing file, also through symbolic or hard links
    // that the names would not show. If either file is not there yet, the names are compared
    // instead.
    if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return resolved(a) == resolved(b);
}

}  // namespace

bool parse_options(int argc, char **argv, Options &o, std::string &error) {
    // Stop at the program; report a missing value apart.
    frontend::OptionScanner scanner(option_rows, "+:");
    for (;;) {
        const int row = scanner.next(argc, argv, error);
        if (row == frontend::OptionScanner::end) break;
        if (row == frontend::OptionScanner::mistake) return false;
        if (!option_rows[static_cast<size_t>(row)].take(optarg ? optarg : "", o, error))
            return false;
        if (o.help || o.version) return true;
    }
    const int before = scanner.before();
    // getopt_long steps over a "--" that ends the options; anything else it
    // stopped at is a program given without one.
    const bool dashes = optind == before + 1 && std::string(argv[optind - 1]) == "--";
    if (!dashes && optind < argc) {
        error = std::string("'") + argv[optind] + "' is not an option; put the program after --";
        return false;
    }
    for (int i = optind; i < argc; ++i) o.program.emplace_back(argv[i]);
    if (!place_modules(o, error)) return false;
    // Two outputs in one file would each spoil the other (and the state
    // file is read back next run).
    const std::pair<const char *, const std::string *> files[] = {
        {"--state", &o.state_file},
        {"--report", &o.report_file},
        {"--snapshot", &o.snapshot_file},
        {"--state-log", &o.state_log_file}};
    for (size_t i = 0; i < std::size(files); ++i)
        for (size_t j = i + 1; j < std::size(files); ++j)
            if (same_file(*files[i].second, *files[j].second)) {
                error =
                    std::string(files[i].first) + " and " + files[j].first + " name the same file";
                return false;
            }
    o.faults.seed = o.seed;
    if (o.program.empty()) {
        error = "no program to run: zentak_emu [options] -- PROGRAM [ARGS...]";
        return false;
    }
    return true;
}

// index is the module's position in o.modules. Keys and touches differ from module to module,
// while version, ID, readings, channel models, seed and ROM are the same for all of them.
void apply_options(const Options &o, Module &module, size_t index) {
    const ModuleInput first{o.keys, o.timed_keys, o.touches};
    // place_modules moved the first module's input into the Options fields and emptied its own, so
    // index 0 reads those. For the others, at() throws if the index is beyond the modules placed.
    const ModuleInput &input = index == 0 ? first : o.modules.at(index).input;
    if (o.firmware) module.set_version((*o.firmware)[0], (*o.firmware)[1]);
    if (o.id) module.set_id(*o.id);
    // set_readings takes both sets at once, so the one not given is filled with what the module
    // holds now. --readings 500 thus changes the averages and keeps the deltas.
    if (o.averages || o.deltas)
        module.set_readings(o.averages.value_or(module.averages()),
                            o.deltas.value_or(module.deltas()));
    // These wait in the buffer from the start, in the order given; the timed ones below are handed
    // over with the time at which they are decoded.
    for (const uint8_t code : input.keys) module.press(code);
    for (const TimedKey &k : input.timed_keys) module.press_at(k.code, k.at);
    for (const Module::Touch &t : input.touches) module.touch(t);
    for (int c = 1; c <= Module::channels; ++c) {
        module.sensing().set_model(c, o.channel_models[c - 1]);
    }
    module.sensing().set_seed(o.seed);
    module.set_rom(o.rom);
}

// The macro is joined to the texts beside it by the compiler, so it has to be a string literal.
std::string version_text() { return "zentak_emu " ZENTAK_EMU_VERSION "\n"; }

// Puts option_lines between two fixed texts. Only the option list follows option_rows; the
// commands, settings addresses, pauses and exit codes described around it are written out by hand,
// so a change to any of them has to be made here as well.
std::string usage() {
    return R"(Usage: zentak_emu [options] -- PROGRAM [ARGS...]
       zentak_emu --help | --version

Runs PROGRAM against an emulated zentak module on an emulated I2C bus, with no
hardware: the program opens /dev/i2c-1 and makes its i2c-dev ioctls as on the
board, unchanged (it must be dynamically linked and not setuid: umockdev's
preload library serves the device node). PROGRAM's standard output, standard
error and exit status pass through. Then what the module holds is printed to
standard error: the display as two lines of sixteen characters between | marks
as far as they are visible given the display shift (each code as the display's
character ROM shows it; custom characters as their slot, circled, with their
5x8 patterns drawn below), backlight, contrast and mode, the key codes left in
the buffer, the keypad settings, how many transactions were made, and every
pause after a slow command that was too short.

Options (a value may also follow an =, as in --address=0x3d):
)" + option_lines() +
           R"(
The module answers as a zentak module does: command 3 hands out each waiting
key code once and then 0, 2 gives the count, 1 empties the buffer; 10 and 11
give the averages and deltas high byte first; 0x90/0x91 read and write the
settings memory (keypad settings at 18 to 27); 0xA0 and 0xA1 give version and
ID; 0x95 resets it; 20 restores the default settings; 21 sends it to sleep
until the next transaction; 4 and 5 reply with a bit for each channel whose
delta is above the trigger setting; it scans the channels every timebase
setting's milliseconds and decodes key code N when channel N's delta has been
above the trigger for debounce scans in a row, and lets the key go after as
many scans below trigger - hyst (a channel above the trigger at the first
scan counts as held since power-on and gives no key until let go); 30, 31 and 32 reach an HD44780 model;
36, 37, 38 set backlight, contrast and mode; it acknowledges its address alone
(SMBus quick write), so i2cdetect finds it. It checks the pauses it needs:
250 us after 1, 1 ms after 0x95, 350 ms after 30, 30 ms after display clear
or home, 5 ms per character after a text (before the next command that is no
character; characters that had their whole time before the next one came are
a text of their own), 30 us after a CGRAM address and after each pattern byte. A run in
which the program made no transaction ends with a warning saying why that may
be.

SIGINT, SIGTERM, SIGHUP and SIGQUIT sent to zentak_emu go to PROGRAM;
zentak_emu waits for it to end, then reports and saves the state as after any
run. PROGRAM starts with the default action for SIGPIPE.

Exit status: PROGRAM's own (128 + N when signal N ended it); 125 for a
mistake in the options or a failure of the emulator itself, also when PROGRAM
ended with 0 but the report, the state or the snapshot could not be written (a
PROGRAM that failed keeps its own status; the message says it); 127 when
PROGRAM cannot be run.
)";
}

}  // namespace emu

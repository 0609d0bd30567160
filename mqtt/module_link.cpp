// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Commands as library calls, each sequence held as one unit on the bus.
#include "mqtt/module_link.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include "zentak/zentak.h"

namespace mqtt {

namespace {

// The display's instruction that sets the cursor in a row's line.
constexpr uint8_t set_address_row1 = 0x80, set_address_row2 = 0xC0;

// Runs calls with the module held; the first failed transaction's errno, or 0.
template <class Calls>
int held(int handle, Calls calls) {
    zentak_clearError();
    if (zentak_hold(handle) != 0) {
        const int error = errno;
        return zentak_error() != 0 ? zentak_error() : (error != 0 ? error : EIO);
    }
    calls();
    const int error = zentak_error();
    zentak_release(handle);
    return error;
}

struct Counts {
    uint32_t display = 0, settings = 0;
};

// None where the library cannot know them (no record to trust).
std::optional<Counts> write_counts(int handle) {
    Counts c;
    if (zentak_write_counts(handle, &c.display, &c.settings) != 0) return std::nullopt;
    return c;
}

}  // namespace

void ModuleLink::check_picture() {
    const std::optional<Counts> now = write_counts(handle_);
    if (!now || !display_seen_ || now->display != *display_seen_) lose_picture();
}

void ModuleLink::lose_picture() {
    lines_[0] = lines_[1] = unknown_line();
    // A module that was reset is unshifted again; one that another program
    // wrote to may still be shifted as the bridge left it.
    if (shift_ != 0) shift_known_ = false;
}

std::optional<std::string> ModuleLink::shown(int row, int shift) const {
    std::string out;
    for (size_t c = 0; c < 16; ++c) {
        const int cell = lines_[row][(c + size_t(shift)) % line_cells];
        if (cell < 0) return std::nullopt;
        out += char(cell);
    }
    return out;
}

std::vector<ModuleLink::Run> ModuleLink::runs(int row, const std::string &codes, int shift) const {
    // As changed_runs, but in the line's addresses, where a run also ends
    // at the line's end (the next address there is the other row's).
    std::vector<Run> out;
    bool open = false;
    for (size_t c = 0; c < codes.size(); ++c) {
        const int address = int((c + size_t(shift)) % line_cells);
        if (lines_[row][size_t(address)] == int(uint8_t(codes[c]))) {
            open = false;
            continue;
        }
        if (!open || address == 0) out.push_back({address, ""});
        out.back().codes += codes[c];
        open = true;
    }
    return out;
}

void ModuleLink::send(int row, const Run &run, unsigned &cells_sent) {
    if (run.address < 16) {
        lcd_string(handle_, row + 1, run.address + 1, run.codes.c_str());
    } else {
        // Past the 16 cells lcd_string addresses: the cursor set here, and
        // the same 5 ms a character after the text.
        const uint8_t base = row == 0 ? set_address_row1 : set_address_row2;
        lcd_cmd(handle_, uint8_t(base + run.address));
        for (const char code : run.codes) lcd_write(handle_, uint8_t(code));
        const std::chrono::milliseconds text(5 * run.codes.size());
        if (pause_)
            pause_(text);
        else
            std::this_thread::sleep_for(text);
    }
    if (zentak_error() != 0) return;
    for (size_t i = 0; i < run.codes.size() && size_t(run.address) + i < line_cells; ++i)
        lines_[row][size_t(run.address) + i] = int(uint8_t(run.codes[i]));
    cells_sent += unsigned(run.codes.size());
}

void ModuleLink::home() {
    lcd_home(handle_);
    if (zentak_error() != 0) return;
    shift_ = 0;
    shift_known_ = true;
}

void ModuleLink::display_written() {
    const std::optional<Counts> now = write_counts(handle_);
    display_seen_.reset();
    if (now) display_seen_ = now->display;
}

bool ModuleLink::settings_written_elsewhere() {
    const std::optional<Counts> now = write_counts(handle_);
    if (now) return !settings_seen_ || now->settings != *settings_seen_;
    // Not to be known: read again now and then rather than at every poll.
    const auto at = std::chrono::steady_clock::now();
    if (at - unknown_look_ < std::chrono::seconds(5)) return false;
    unknown_look_ = at;
    return true;
}

void ModuleLink::settings_read() {
    const std::optional<Counts> now = write_counts(handle_);
    settings_seen_.reset();
    if (now) settings_seen_ = now->settings;
}

int ModuleLink::identity(Identity &out) {
    char version[8] = "";
    uint16_t id = 0;
    const int error = held(handle_, [&] {
        sv3_Version(handle_, version);
        id = sv3_deviceID(handle_);
    });
    if (error == 0) out = {version, id};
    return error;
}

int ModuleLink::write_row(int row, const std::string &codes, unsigned &cells_sent) {
    wanted_[row] = codes;
    cells_sent = 0;
    bool redrawn[2] = {false, false};
    const int error = held(handle_, [&] {
        check_picture();
        if (!shift_known_ || shift_ != 0) home();
        for (int r = 0; r < 2 && zentak_error() == 0; ++r) {
            // The other row only when its picture went and the bridge has its text.
            // The other row only when it does not show the bridge's text (its
            // picture went, or the shift was undone beneath it).
            if (r != row && (!wanted_[r] || shown(r, 0) == wanted_[r])) continue;
            for (const CellRun &run : changed_runs(shown(r, 0), *wanted_[r])) {
                send(r, {run.column - 1, run.codes}, cells_sent);
                if (zentak_error() != 0) break;
            }
            redrawn[r] = true;
        }
        display_written();
    });
    for (int r = 0; r < 2; ++r)
        if (redrawn[r] && error != 0) lines_[r] = unknown_line();
    return error;
}

int ModuleLink::write_rows(const std::array<std::string, 2> &codes, bool scrolling,
                           unsigned &cells_sent, bool &shifted) {
    wanted_[0] = codes[0], wanted_[1] = codes[1];
    cells_sent = 0;
    shifted = false;
    const auto cells = [&](int shift) {
        size_t n = 0;
        for (int r = 0; r < 2; ++r)
            for (const Run &run : runs(r, codes[size_t(r)], shift)) n += run.codes.size();
        return n;
    };
    const int error = held(handle_, [&] {
        check_picture();
        const int step = (shift_ + 1) % line_cells;
        if (scrolling && shift_known_ && cells(step) < cells(shift_)) {
            lcd_scrollDisplayLeft(handle_);
            if (zentak_error() != 0) return;
            shift_ = step;
            shifted = true;
        } else if (!shift_known_ || (shift_ != 0 && !scrolling)) {
            home();
        }
        for (int r = 0; r < 2 && zentak_error() == 0; ++r)
            for (const Run &run : runs(r, codes[size_t(r)], shift_)) {
                send(r, run, cells_sent);
                if (zentak_error() != 0) break;
            }
        display_written();
    });
    if (error != 0) lose_picture();
    return error;
}

int ModuleLink::load_icon(size_t slot, const std::array<uint8_t, 8> &rows) {
    return held(handle_, [&] { lcd_createChar(handle_, uint8_t(slot), rows.data()); });
}

int ModuleLink::clear() {
    const int error = held(handle_, [&] {
        check_picture();
        lcd_clear(handle_);
        display_written();
    });
    for (int r = 0; r < 2; ++r) {
        wanted_[r] = std::string(16, ' ');
        // A clear blanks the whole line and undoes the shift.
        lines_[r] = unknown_line();
        if (error == 0) lines_[r].fill(' ');
    }
    if (error == 0) shift_ = 0, shift_known_ = true;
    return error;
}

int ModuleLink::backlight(uint8_t value) {
    return held(handle_, [&] {
        check_picture();
        lcd_bl(handle_, value);
        display_written();
    });
}

int ModuleLink::contrast(uint8_t value) {
    return held(handle_, [&] {
        check_picture();
        lcd_contrast(handle_, value);
        display_written();
    });
}

int ModuleLink::read_setting(const zentak::KeypadSetting &setting, uint16_t &value) {
    const zentak::SettingRead read = zentak::read_keypad_setting(handle_, setting);
    if (read.error == 0) value = read.value;
    return read.error;
}

int ModuleLink::write_setting(const zentak::KeypadSetting &setting, uint16_t value,
                              uint16_t &read_back) {
    zentak::SettingChange change{&setting, value};
    zentak::SettingsWritten done{};
    const int error = held(handle_, [&] {
        // What another program wrote before is left for the next look to find.
        const bool elsewhere = settings_written_elsewhere();
        done = zentak::write_keypad_settings(handle_, {&change, 1});
        if (!elsewhere) settings_read();
    });
    if (error == 0 && done.error == 0) read_back = change.read_back;
    return done.error != 0 ? done.error : error;
}

int ModuleLink::restore_defaults() {
    // The bridge reads every setting after it.
    return held(handle_, [&] {
        EEreset(handle_);
        settings_read();
    });
}

int ModuleLink::readings(std::array<uint16_t, 8> &averages, std::array<uint16_t, 8> &deltas) {
    return held(handle_, [&] {
        average(handle_, averages.data());
        delta(handle_, deltas.data());
    });
}

}  // namespace mqtt

// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Commands as library calls, each sequence held as one unit on the bus.
#include "mqtt/module_link.h"

#include <cerrno>
#include <chrono>

#include "zentak/zentak.h"

namespace mqtt {

namespace {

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
    if (!now || !display_seen_ || now->display != *display_seen_)
        rows_[0].reset(), rows_[1].reset();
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
        for (int r = 0; r < 2 && zentak_error() == 0; ++r) {
            // The other row only when its picture went and the bridge has its text.
            if (r != row && (rows_[r] || !wanted_[r])) continue;
            for (const CellRun &run : changed_runs(rows_[r], *wanted_[r])) {
                lcd_string(handle_, r + 1, run.column, run.codes.c_str());
                cells_sent += static_cast<unsigned>(run.codes.size());
                if (zentak_error() != 0) break;
            }
            redrawn[r] = true;
        }
        display_written();
    });
    for (int r = 0; r < 2; ++r) {
        if (!redrawn[r]) continue;
        if (error == 0)
            rows_[r] = wanted_[r];
        else
            rows_[r].reset();
    }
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
        if (error == 0)
            rows_[r] = wanted_[r];
        else
            rows_[r].reset();
    }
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

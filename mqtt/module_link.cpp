// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Commands as library calls, each sequence held as one unit on the bus.
#include "mqtt/module_link.h"

#include <cerrno>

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

}  // namespace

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
    const std::vector<CellRun> runs = changed_runs(rows_[row], codes);
    cells_sent = 0;
    const int error = held(handle_, [&] {
        for (const CellRun &run : runs) {
            lcd_string(handle_, row + 1, run.column, run.codes.c_str());
            cells_sent += static_cast<unsigned>(run.codes.size());
            if (zentak_error() != 0) break;
        }
    });
    if (error == 0)
        rows_[row] = codes;
    else
        rows_[row].reset();
    return error;
}

int ModuleLink::load_icon(size_t slot, const std::array<uint8_t, 8> &rows) {
    return held(handle_, [&] { lcd_createChar(handle_, uint8_t(slot), rows.data()); });
}

int ModuleLink::clear() {
    const int error = held(handle_, [&] { lcd_clear(handle_); });
    for (auto &row : rows_) {
        if (error == 0)
            row = std::string(16, ' ');
        else
            row.reset();
    }
    return error;
}

int ModuleLink::backlight(uint8_t value) {
    return held(handle_, [&] { lcd_bl(handle_, value); });
}

int ModuleLink::contrast(uint8_t value) {
    return held(handle_, [&] { lcd_contrast(handle_, value); });
}

int ModuleLink::read_setting(const zentak::KeypadSetting &setting, uint16_t &value) {
    const zentak::SettingRead read = zentak::read_keypad_setting(handle_, setting);
    if (read.error == 0) value = read.value;
    return read.error;
}

int ModuleLink::write_setting(const zentak::KeypadSetting &setting, uint16_t value,
                              uint16_t &read_back) {
    zentak::SettingChange change{&setting, value};
    const zentak::SettingsWritten done = zentak::write_keypad_settings(handle_, {&change, 1});
    if (done.error == 0) read_back = change.read_back;
    return done.error;
}

int ModuleLink::restore_defaults() {
    return held(handle_, [&] { EEreset(handle_); });
}

int ModuleLink::readings(std::array<uint16_t, 8> &averages, std::array<uint16_t, 8> &deltas) {
    return held(handle_, [&] {
        average(handle_, averages.data());
        delta(handle_, deltas.data());
    });
}

}  // namespace mqtt

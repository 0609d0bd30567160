// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The bridge's side of the module: each command as one held sequence of
// library calls, what the bridge wrote to the display (until another program
// writes to it, which the library's write counts tell), and whether the
// module answers. Every call says by its errno whether the module answered
// (0) or not.
#ifndef ZENTAK_MQTT_MODULE_LINK_H
#define ZENTAK_MQTT_MODULE_LINK_H

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mqtt/cells.h"
#include "mqtt/topics.h"

namespace mqtt {

struct Identity {
    std::string firmware;  // "1.0"
    uint16_t id = 0;
};

class ModuleLink {
  public:
    explicit ModuleLink(int handle) : handle_(handle) {}

    int identity(Identity &out);
    // The row (0 or 1) as codes, writing only the cells that differ from
    // what the bridge last wrote there; a failure leaves the row unknown.
    // After another program wrote to the display, both rows the bridge was
    // given go out whole.
    int write_row(int row, const std::string &codes, unsigned &cells_sent);
    int clear();
    // A custom character: slot 0-7, eight rows of five pixels.
    int load_icon(size_t slot, const std::array<uint8_t, 8> &rows);
    int backlight(uint8_t value);
    int contrast(uint8_t value);
    // Writes the setting and reads it back into read_back.
    int write_setting(const zentak::KeypadSetting &setting, uint16_t value, uint16_t &read_back);
    int read_setting(const zentak::KeypadSetting &setting, uint16_t &value);
    int restore_defaults();
    // True when another program may have written the settings since the
    // bridge last read or wrote them: always where that cannot be known.
    bool settings_written_elsewhere();
    // The settings the bridge holds are as the module has them now.
    void settings_read();
    int readings(std::array<uint16_t, 8> &averages, std::array<uint16_t, 8> &deltas);
    // The module may have been reset while it did not answer.
    void forget_display() { rows_[0].reset(), rows_[1].reset(), display_seen_.reset(); }

  private:
    // With the module held: the picture goes when the display's count is not
    // the one the bridge saw after its own last write; and that count after it.
    void check_picture();
    void display_written();

    int handle_;
    std::optional<std::string> rows_[2];    // what the display shows
    std::optional<std::string> wanted_[2];  // what the bridge was given
    std::optional<uint32_t> display_seen_, settings_seen_;
    std::chrono::steady_clock::time_point unknown_look_{};
};

}  // namespace mqtt

#endif

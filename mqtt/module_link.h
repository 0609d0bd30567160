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
#include <functional>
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
    // The wait a text written past lcd_string's reach needs (5 ms a
    // character): real time unless a test's clock says otherwise.
    using Pause = std::function<void(std::chrono::milliseconds)>;
    explicit ModuleLink(int handle, Pause pause = nullptr)
        : handle_(handle), pause_(std::move(pause)) {}

    int identity(Identity &out);
    // The row (0 or 1) as codes, writing only the cells that differ from
    // what the bridge last wrote there; a failure leaves the row unknown.
    // After another program wrote to the display, both rows the bridge was
    // given go out whole.
    int write_row(int row, const std::string &codes, unsigned &cells_sent);
    // Both rows at once (the panel's): the cells that differ, or, for a
    // scrolling text where that costs fewer characters, one display shift
    // step and the cells that still differ after it (the one coming in).
    // A write while nothing scrolls undoes the shift first (home), so that
    // the display is unshifted then. shifted: whether it took a step.
    int write_rows(const std::array<std::string, 2> &codes, bool scrolling, unsigned &cells_sent,
                   bool &shifted);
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
    void forget_display() { lose_picture(), display_seen_.reset(); }
    // The display shift the bridge left (0: none).
    int display_shift() const { return shift_; }

  private:
    // With the module held: the picture goes when the display's count is not
    // the one the bridge saw after its own last write; and that count after it.
    void check_picture();
    void display_written();

    // The display's memory: a line of 40 cells a row, of which the 16 from
    // the shift on show. A cell is its code, or -1 where not known.
    static constexpr int line_cells = 40;
    using Line = std::array<int, line_cells>;
    struct Run {
        int address;  // in the line, 0-39
        std::string codes;
    };
    // What the display shows of a row at a shift, where every cell is known.
    std::optional<std::string> shown(int row, int shift) const;
    // The runs of cells of a row that differ from codes at a shift.
    std::vector<Run> runs(int row, const std::string &codes, int shift) const;
    void send(int row, const Run &run, unsigned &cells_sent);
    // The shift back to none, the memory kept.
    void home();
    void lose_picture();

    int handle_;
    Pause pause_;
    Line lines_[2] = {unknown_line(), unknown_line()};
    int shift_ = 0;
    bool shift_known_ = true;  // a display the bridge did not shift is taken as unshifted
    static constexpr Line unknown_line() {
        Line l{};
        for (int &c : l) c = -1;
        return l;
    }
    std::optional<std::string> wanted_[2];  // what the bridge was given
    std::optional<uint32_t> display_seen_, settings_seen_;
    std::chrono::steady_clock::time_point unknown_look_{};
};

}  // namespace mqtt

#endif

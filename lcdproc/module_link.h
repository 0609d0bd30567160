// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The driver's connection to the module through the library: a flush sends
// only what the display lacks, the module held for the whole of it, and a
// failed flush, or another program's write to the display, leaves everything
// to be sent again.
#ifndef ZENTAK_LCDPROC_MODULE_LINK_H
#define ZENTAK_LCDPROC_MODULE_LINK_H

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "lcdproc/custom_chars.h"
#include "lcdproc/screen.h"

namespace zentak_lcdd {

enum class CursorShape { off, underline, block };

// What the display should be set to besides its cells.
struct Controls {
    uint8_t backlight = 0;
    std::optional<uint8_t> contrast;  // none: leave the module's own
    CursorShape cursor = CursorShape::off;
    int cursor_column = 1, cursor_row = 1;

    bool operator==(const Controls &) const = default;
};

class ModuleLink {
  public:
    ModuleLink() = default;
    ModuleLink(const ModuleLink &) = delete;
    ModuleLink &operator=(const ModuleLink &) = delete;
    ~ModuleLink() { close(); }

    // Joins the module and checks that it answers; 0, or the errno with a
    // message naming the bus device and the cause. With answered false, a
    // module that does not answer leaves the connection open (firmware
    // "unknown"), for a driver that starts anyway and sends the whole screen
    // once it answers.
    int open(const std::string &bus, uint8_t address, std::string &error, bool answered = true);
    void close();
    bool is_open() const { return handle_ >= 0; }
    const std::string &bus_path() const { return bus_path_; }
    const std::string &firmware() const { return firmware_; }

    // Clears the display, so that the screen is known to be blank.
    int clear_display(Screen &screen);
    // Sends the patterns, cells and controls the display lacks; 0, or the
    // errno of the first failure, after which nothing is taken as shown.
    int flush(Screen &screen, CustomChars &chars, const Controls &controls);
    // Every flush this long after the last whole one sends all again (0: never).
    void refresh_every(std::chrono::seconds interval) { refresh_ = interval; }
    // One key code from the module's buffer (0: none); 0, or the errno.
    // EBUSY: another program takes the module's keys (keys_note() says who);
    // the display is not touched by that.
    int read_key(uint8_t &code);
    std::string keys_note() const;
    // Key takes whose reply was lost so far: a code may be gone with each.
    uint32_t keys_lost() const;

  private:
    // After a failure nothing on the display is known: the next flush sends all.
    void lost() {
        lost_ = true;
        shown_.reset();
    }
    void send_controls(const Controls &controls, bool cells_written);

    // LCDd calls the driver from its signal handler too (its goodbye screen
    // on SIGTERM), so a flush may begin while another is stopped halfway.
    struct Nesting {
        int depth = 0;
        std::chrono::microseconds owed{0};  // the module's pause, should the flush stop now
        bool interrupted = false;           // a flush ran inside this one
    };
    void enter_flush(Screen &screen, CustomChars &chars);

    int handle_ = -1;
    Nesting nesting_;
    std::string bus_path_, firmware_;
    std::optional<Controls> shown_;  // none: not known
    bool lost_ = false;
    // The library's count of display writes after this driver's last: another
    // program wrote to the display when it is not the count now.
    std::optional<uint32_t> written_;
    bool lost_elsewhere_ = false;
    std::chrono::steady_clock::time_point whole_at_{};  // the last frame sent whole for that
    std::chrono::seconds refresh_{0};
};

}  // namespace zentak_lcdd

#endif

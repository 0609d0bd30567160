// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Flushing the frame to the module with the library's operations.
#include "lcdproc/module_link.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "frontend/frontend.h"
#include "zentak/compound.hpp"
#include "zentak/zentak.h"

namespace zentak_lcdd {

namespace {

// The first failure of the library's calls since the status was cleared.
int failure() { return zentak_error(); }

std::string describe(int error) { return std::strerror(error); }

// The library's count of display writes by every program; none where it
// cannot be known.
std::optional<uint32_t> display_writes(int handle) {
    uint32_t display = 0, settings = 0;
    if (zentak_write_counts(handle, &display, &settings) != 0) return std::nullopt;
    return display;
}

const frontend::Advice advice{"i2cdetect", "Bus=N in LCDd.conf chooses one",
                              "add LCDd's user to the i2c group", nullptr};

}  // namespace

int ModuleLink::open(const std::string &bus, uint8_t address, std::string &error, bool answered) {
    close();
    char path[256];
    frontend::Message cannot;
    int status = 0;
    handle_ = frontend::join_module(bus.c_str(), "Bus", address, advice, path, sizeof path, cannot,
                                    status);
    bus_path_ = path;
    if (handle_ < 0) {
        error = cannot.text;
        return cannot.error != 0 ? cannot.error : EINVAL;
    }
    zentak_clearError();
    char version[8] = "";
    Version(handle_, version);
    if (const int e = failure()) {
        char where[64];
        std::snprintf(where, sizeof where, "no module answers at address 0x%02x on ", address);
        error = where + bus_path_ + ": " + describe(e);
        if (!answered) {
            firmware_ = "unknown";
            lost();
            return e;
        }
        close();
        return e;
    }
    firmware_ = version;
    shown_.reset();
    return 0;
}

void ModuleLink::close() {
    if (handle_ >= 0) zentak_close(handle_);
    handle_ = -1;
}

int ModuleLink::clear_display(Screen &screen) {
    zentak_clearError();
    const bool held = zentak_hold(handle_) == 0;
    // Before this driver's first write there is no picture to lose.
    const bool others_wrote = written_ && display_writes(handle_) != written_;
    lcd_clear(handle_);
    written_ = display_writes(handle_);
    if (held) zentak_release(handle_);
    if (const int e = failure()) {
        screen.forget();
        return e;
    }
    // Only the cells are known blank now: the rest goes out again.
    if (others_wrote) lost_elsewhere_ = true;
    screen.cleared();
    return 0;
}

// A flush inside another owes the module the pause the outer one was in (or
// was about to begin), and sends everything: what the outer one left on the
// display is not known.
void ModuleLink::enter_flush(Screen &screen, CustomChars &chars) {
    if (nesting_.depth++ > 0) {
        std::this_thread::sleep_for(nesting_.owed);  // sleeps on through signals
        nesting_.interrupted = true;
        lost();
    }
    if (lost_) {
        screen.forget();
        chars.forget();
        lost_ = false;
    }
}

int ModuleLink::flush(Screen &screen, CustomChars &chars, const Controls &controls) {
    enter_flush(screen, chars);
    struct Leave {
        Nesting &n;
        ~Leave() {
            --n.depth;
            n.owed = std::chrono::microseconds{0};
        }
    } leave{nesting_};

    zentak_clearError();
    if (zentak_hold(handle_) != 0) {
        const int e = errno;
        screen.forget();
        chars.forget();
        lost();
        return e;
    }
    // Another program wrote to the display: what it shows is not what this
    // driver sent, so all of it goes out again. Where nobody can tell, that
    // is once a second: every frame whole would leave LCDd no time for its
    // clients.
    const std::optional<uint32_t> now = display_writes(handle_);
    const auto at = std::chrono::steady_clock::now();
    const bool unknown_due = !now && at - whole_at_ >= std::chrono::seconds(1);
    // A module that lost power between two flushes shows no failure: with
    // Refresh= the whole screen goes again on a timer.
    const bool refresh_due = refresh_.count() > 0 && at - whole_at_ >= refresh_;
    if (lost_elsewhere_ || unknown_due || refresh_due || (now && now != written_)) {
        whole_at_ = at;
        lost_elsewhere_ = false;
        screen.forget();
        chars.forget();
        shown_.reset();
    }
    for (int slot = 0; slot < CustomChars::slots; ++slot) {
        if (!chars.needs_sending(slot)) continue;
        nesting_.owed = std::chrono::microseconds{30};
        lcd_createChar(handle_, slot, chars.pattern(slot).data());
    }
    const Changes changes = screen.changes();
    for (const Run &run : changes) {
        // lcd_string waits the module's 5 ms a character once the run is in.
        nesting_.owed = std::chrono::milliseconds{5 * run.length};
        lcd_string(handle_, run.row, run.column, run.codes.data());
    }
    nesting_.owed = std::chrono::microseconds{0};
    send_controls(controls, !changes.empty());
    written_ = display_writes(handle_);
    zentak_release(handle_);

    if (nesting_.depth == 1 && nesting_.interrupted) {
        // The display shows the inner flush's frame, not this one.
        nesting_.interrupted = false;
        screen.forget();
        chars.forget();
        lost();
        return 0;
    }
    if (const int e = failure()) {
        screen.forget();
        chars.forget();
        lost();
        return e;
    }
    screen.sent();
    for (int slot = 0; slot < CustomChars::slots; ++slot)
        if (chars.needs_sending(slot)) chars.sent(slot);
    shown_ = controls;
    return 0;
}

void ModuleLink::send_controls(const Controls &controls, bool cells_written) {
    const bool known = shown_.has_value();
    if (!known || shown_->backlight != controls.backlight) lcd_bl(handle_, controls.backlight);
    if (controls.contrast && (!known || shown_->contrast != controls.contrast))
        lcd_contrast(handle_, *controls.contrast);
    if (!known || shown_->cursor != controls.cursor) {
        switch (controls.cursor) {
            case CursorShape::off:
                lcd_noCursor(handle_);
                break;
            case CursorShape::underline:
                lcd_cursor(handle_);
                break;
            case CursorShape::block:
                lcd_blink(handle_);
                break;
        }
    }
    // Writing cells moves the address counter, and with it a visible cursor.
    if (controls.cursor != CursorShape::off &&
        (cells_written || !known || shown_->cursor_column != controls.cursor_column ||
         shown_->cursor_row != controls.cursor_row))
        lcd_setCursor(handle_, static_cast<int8_t>(controls.cursor_column),
                      static_cast<int8_t>(controls.cursor_row));
}

int ModuleLink::read_key(uint8_t &code) {
    // LCDd asks for one key at a time.
    code = 0;
    const zentak::KeysTaken taken = zentak::take_keys(
        handle_, [&](uint8_t taken_code) { code = taken_code; }, 1);
    if (taken.error != 0) {
        // Another program taking the keys (EBUSY) says nothing of the display.
        if (taken.error != EBUSY) lost();
        return taken.error;
    }
    return 0;
}

uint32_t ModuleLink::keys_lost() const {
    zentak_fault_counts counts{};
    return zentak_faults(handle_, &counts) == 0 ? counts.keys_lost : 0;
}

std::string ModuleLink::keys_note() const {
    char text[512];
    if (zentak_keys_note(handle_, text, sizeof text) == 1) return text;
    return "another program takes the module's keys";
}

}  // namespace zentak_lcdd

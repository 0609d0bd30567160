// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The module on the terminal while the program runs (zentak_emu --live): the
// display in a frame as it changes, lit or dark with the backlight, custom
// characters drawn from their patterns beside it, and a status line. Keys 1
// to 8 touch that channel, q and Ctrl-C stop the program.
//
// The view is drawn on /dev/tty at the top of the screen. The program's
// standard output and error come through zentak_emu, which writes them to its
// own, and where that is the same terminal, into the scrolling region below
// the view, so that the program's lines and the view never overwrite each
// other: there they come through a pseudo-terminal of the region's size, so
// that the program sees a terminal as it would without the view; elsewhere
// through pipes. The program's standard input is /dev/null: the keyboard is the
// module's keypad.
#ifndef ZENTAK_EMULATOR_LIVE_VIEW_H
#define ZENTAK_EMULATOR_LIVE_VIEW_H

#include <termios.h>

#include <string>
#include <vector>

#include "emulator/bus.h"
#include "emulator/i2cdev_server.h"
#include "emulator/supervisor.h"

namespace emu {

class LiveView : public Supervisor::Watcher {
  public:
    // A module the view shows: its label (empty for the one module of a
    // run) and where it is served.
    struct Shown {
        std::string label;
        Bus *bus;
        size_t index;
    };
    // With several modules each is drawn below the other under its label;
    // Tab chooses the one whose channels keys 1 to 8 touch.
    LiveView(std::vector<Shown> modules, const I2cDevServer &clock, const Supervisor &supervisor);
    ~LiveView() override;  // gives the terminal back as it was
    LiveView(const LiveView &) = delete;
    LiveView &operator=(const LiveView &) = delete;

    // Takes the terminal; false with the reason when there is none.
    bool open(std::string &error);
    // The program's streams go through the view (see above), after open.
    void prepare(launch::Plan &plan) const;
    // What is left in the program's streams once it has ended, then the
    // terminal back to normal.
    void close();

    void started(const launch::Child &child) override;
    std::vector<int> descriptors() const override;
    void ready(int fd) override;
    int tick_ms() const override { return 50; }
    void tick() override { draw(false); }

  private:
    void draw(bool always);
    void key(char c);
    void pass_on(int from, int to);
    void write_tty(const std::string &text) const;
    std::string frame() const;
    std::vector<std::string> block(const Shown &shown, bool chosen) const;
    int header_rows() const;

    std::vector<Shown> modules_;
    size_t chosen_ = 0;  // whose channels the keys touch
    const I2cDevServer &clock_;
    const Supervisor &supervisor_;
    int tty_ = -1;
    termios saved_{};
    bool raw_ = false;
    int rows_ = 24, columns_ = 80;
    int out_ = -1, err_ = -1;  // the program's streams
    bool out_on_tty_ = false, err_on_tty_ = false;
    std::string shown_;  // the frame on the screen
};

}  // namespace emu

#endif

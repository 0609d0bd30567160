// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The live view drawn with ANSI control sequences (cursor position, scrolling
// region, colours) on a terminal of the size the kernel gives.
#include "emulator/live_view.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include "emulator/report.h"
#include "emulator/write_all.h"

namespace emu {

namespace {

// The frame (four rows) with the custom characters' patterns beside it and
// their slots under them, then the status line: a module's block, under its
// label when there are several. The keys' help below the blocks.
constexpr int view_rows = 5;
constexpr Nanos touch_length = ms(300);

const char *const lit_glass = "\x1b[30;102m", *const dark_glass = "\x1b[37;100m",
                  *const plain = "\x1b[0m";

std::string at(int row, int column) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// Whether the descriptor is this session's controlling terminal, the one
// /dev/tty opens. Their device numbers cannot tell: /dev/tty has its own
// (5:0), whatever terminal it stands for. The kernel answers TIOCGSID only
// for a process's own controlling terminal.
bool controlling_terminal(int fd) {
    if (!isatty(fd)) return false;
    const pid_t session = tcgetsid(fd);
    return session >= 0 && session == getsid(0);
}

// Four text rows of a 5x8 pattern, two dot rows in each.
std::vector<std::string> half_blocks(const std::array<uint8_t, Hd44780::pattern_rows> &rows) {
    std::vector<std::string> out;
    for (int r = 0; r < Hd44780::pattern_rows; r += 2) {
        std::string line;
        for (int dot = 4; dot >= 0; --dot) {
            const bool top = (rows[r] >> dot) & 1, bottom = (rows[r + 1] >> dot) & 1;
            line += top && bottom ? "█" : top ? "▀" : bottom ? "▄" : " ";
        }
        out.push_back(line);
    }
    return out;
}

}  // namespace

LiveView::LiveView(std::vector<Shown> modules, const I2cDevServer &clock,
                   const Supervisor &supervisor)
    : modules_(std::move(modules)), clock_(clock), supervisor_(supervisor) {}

int LiveView::header_rows() const {
    const int block_rows = view_rows + 1 + (modules_.size() > 1 ? 1 : 0);
    return static_cast<int>(modules_.size()) * block_rows + 1;
}

LiveView::~LiveView() { close(); }

bool LiveView::open(std::string &error) {
    tty_ = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty_ < 0 || tcgetattr(tty_, &saved_) != 0) {
        error =
            std::string("--live needs a terminal: cannot use /dev/tty: ") + std::strerror(errno);
        return false;
    }
    winsize size{};
    if (ioctl(tty_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) {
        rows_ = size.ws_row;
        columns_ = size.ws_col;
    }
    if (rows_ < header_rows() + 3 || columns_ < 40) {
        error = "--live needs a terminal of at least 40 columns and " +
                std::to_string(header_rows() + 3) + " rows (this one has " +
                std::to_string(columns_) + " by " + std::to_string(rows_) + ")";
        return false;
    }
    // Keys one at a time, unechoed; Ctrl-C is a key for the view to handle.
    termios raw = saved_;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    raw_ = tcsetattr(tty_, TCSANOW, &raw) == 0;
    out_on_tty_ = controlling_terminal(STDOUT_FILENO);
    err_on_tty_ = controlling_terminal(STDERR_FILENO);
    // The screen cleared, the program's lines in the region below the view,
    // starting at its top.
    write_tty("\x1b[2J\x1b[" + std::to_string(header_rows() + 1) + ";" + std::to_string(rows_) +
              "r" + at(header_rows() + 1, 1) +
              "\x1b"
              "7\x1b[?25l");
    draw(true);
    return true;
}

void LiveView::prepare(launch::Plan &plan) const {
    plan.in = launch::Stream::null;
    // A stream that lands on this terminal is one for the program too, so
    // that it draws as it would there (monitor's bars), in the region below
    // the view, of that region's size.
    plan.out = out_on_tty_ ? launch::Stream::terminal : launch::Stream::capture;
    plan.err = err_on_tty_ ? launch::Stream::terminal : launch::Stream::capture;
    plan.terminal_rows = static_cast<unsigned short>(rows_ - header_rows());
    plan.terminal_columns = static_cast<unsigned short>(columns_);
}

void LiveView::started(const launch::Child &child) {
    out_ = child.out_fd();
    err_ = child.err_fd();
}

std::vector<int> LiveView::descriptors() const {
    std::vector<int> fds;
    if (tty_ >= 0) fds.push_back(tty_);
    for (const int fd : {out_, err_})
        if (fd >= 0) fds.push_back(fd);
    return fds;
}

void LiveView::ready(int fd) {
    if (fd == tty_) {
        char keys[64];
        const ssize_t n = read(tty_, keys, sizeof keys);
        for (ssize_t i = 0; i < n; ++i) key(keys[i]);
        draw(false);
    } else if (fd == out_) {
        pass_on(out_, STDOUT_FILENO);
    } else if (fd == err_) {
        pass_on(err_, STDERR_FILENO);
    }
}

void LiveView::key(char c) {
    if (c >= '1' && c <= '8') {
        const Nanos now = clock_.elapsed();
        const Shown &shown = modules_[chosen_];
        shown.bus->with_module(
            [&](Module &m) {
                m.touch({c - '0', now, touch_length});
                return 0;
            },
            shown.index);
    } else if (c == '\t') {
        chosen_ = (chosen_ + 1) % modules_.size();
    } else if (c == 'q') {
        supervisor_.signal_program(SIGTERM);
    } else if (c == 3) {  // Ctrl-C, which the terminal no longer turns into SIGINT
        supervisor_.signal_program(SIGINT);
    }
}

void LiveView::pass_on(int from, int to) {
    char buffer[4096];
    const ssize_t n = read(from, buffer, sizeof buffer);
    if (n <= 0) {
        if (n < 0 && errno == EINTR) return;
        (from == out_ ? out_ : err_) = -1;  // the program's end of it is closed
        return;
    }
    const std::string text(buffer, static_cast<size_t>(n));
    if ((to == STDOUT_FILENO ? out_on_tty_ : err_on_tty_) && tty_ >= 0) {
        // Where the program's last line ended, then back there next time.
        write_tty(
            "\x1b"
            "8" +
            text +
            "\x1b"
            "7");
        return;
    }
    // Where it cannot go, it is lost, as the program's own write would fail.
    write_all(to, text);
}

std::vector<std::string> LiveView::block(const Shown &shown, bool chosen) const {
    return shown.bus->with_module(
        [&](Module &m) {
            m.advance(clock_.elapsed());
            const Hd44780 &d = m.display();
            const bool lit = m.backlight() > 0;
            const char *glass = lit ? lit_glass : dark_glass;
            std::vector<std::string> lines(view_rows);
            lines[0] = "┌────────────────┐";
            std::string text = display_lines(d);
            for (int row = 0; row < Hd44780::rows; ++row) {
                const size_t end = text.find('\n');
                std::string inner = text.substr(0, end);
                text.erase(0, end + 1);
                // Between the | marks: the sixteen characters.
                inner = inner.substr(1, inner.size() - 2);
                lines[1 + row] = "│" + std::string(glass) + inner + plain + "│";
            }
            lines[3] = "└────────────────┘";
            // The custom characters in view, drawn from their patterns.
            unsigned slots = 0;
            for (int row = 0; row < Hd44780::rows; ++row)
                for (int column = 0; column < Hd44780::visible_columns; ++column)
                    if (d.visible_code(row, column) < 16)
                        slots |= 1u << (d.visible_code(row, column) % Hd44780::pattern_slots);
            for (int slot = 0; slot < Hd44780::pattern_slots; ++slot) {
                if (!(slots & (1u << slot))) continue;
                const std::vector<std::string> dots = half_blocks(d.pattern(slot));
                for (int r = 0; r < 4; ++r) lines[r] += "  " + std::string(glass) + dots[r] + plain;
                if (lines[4].empty()) lines[4] = std::string(18, ' ');
                lines[4] += "  " + shown_as(static_cast<uint8_t>(slot)) + "    ";
            }
            // The last command at the end, where a narrow terminal cuts it short.
            const std::vector<PauseViolation> &short_pauses = m.pause_violations();
            const std::string status =
                std::string("backlight ") + (lit ? "on" : "off") + " (" +
                std::to_string(m.backlight()) + "), keys waiting " +
                std::to_string(m.keys().size()) +
                (short_pauses.empty()
                     ? ", pauses all long enough"
                     : ", pauses too short: " + std::to_string(short_pauses.size()) +
                           " (the last after " + short_pauses.back().after + ")") +
                ", last: " + (m.last_transaction().empty() ? "none" : m.last_transaction());
            lines.push_back(status.substr(0, static_cast<size_t>(columns_)));
            if (!shown.label.empty())
                lines.insert(lines.begin(), (chosen ? "> " : "  ") + shown.label +
                                                (chosen ? " (keys 1-8 touch it)" : ""));
            return lines;
        },
        shown.index);
}

std::string LiveView::frame() const {
    std::string out;
    int row = 1;
    for (size_t i = 0; i < modules_.size(); ++i)
        for (const std::string &line : block(modules_[i], i == chosen_))
            out += at(row++, 1) + "\x1b[2K" + line;
    out += at(row, 1) + "\x1b[2K" +
           (modules_.size() > 1
                ? "keys 1-8 touch that channel, Tab the next module, q or Ctrl-C stops the program"
                : "keys 1-8 touch that channel, q or Ctrl-C stops the program");
    return out;
}

void LiveView::draw(bool always) {
    if (tty_ < 0) return;
    // A terminal made larger or smaller: the region below the view follows,
    // and the program's next line goes at its foot.
    winsize size{};
    if (ioctl(tty_, TIOCGWINSZ, &size) == 0 && size.ws_row > header_rows() &&
        (size.ws_row != rows_ || size.ws_col != columns_)) {
        rows_ = size.ws_row;
        columns_ = size.ws_col;
        write_tty("\x1b[2J\x1b[" + std::to_string(header_rows() + 1) + ";" + std::to_string(rows_) +
                  "r" + at(rows_, 1) +
                  "\x1b"
                  "7");
        always = true;
    }
    const std::string now = frame();
    if (!always && now == shown_) return;
    shown_ = now;
    // Drawn with absolute moves, then back to where the program's output goes.
    write_tty(now +
              "\x1b"
              "8");
}

void LiveView::write_tty(const std::string &text) const { write_all(tty_, text); }

void LiveView::close() {
    if (tty_ < 0) return;
    while (out_ >= 0) pass_on(out_, STDOUT_FILENO);
    while (err_ >= 0) pass_on(err_, STDERR_FILENO);
    draw(false);
    // The whole screen scrolls again; the cursor below what the program wrote.
    write_tty(
        "\x1b[r\x1b"
        "8\r\n\x1b[?25h");
    if (raw_) tcsetattr(tty_, TCSANOW, &saved_);
    ::close(tty_);
    tty_ = -1;
}

}  // namespace emu

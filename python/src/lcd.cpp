// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// module.lcd: the display, with text in Python's str mapped to the
// display's character ROM.
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "frontend/frontend.h"
#include "python/src/binding.h"
#include "zentak/display_text.h"

namespace zentak_python {
namespace {

struct Lcd {
    Module &module;
};

// Rows and columns outside the display go to its nearest edge, however far
// out: the library does that within its 8-bit range, so clamp to it first.
int8_t position(const py::int_ &value) {
    int overflow = 0;
    const long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    if (number == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (overflow > 0 || number > 127) return 127;
    // -128 would wrap to the far edge.
    if (overflow < 0 || number < -127) return -127;
    return static_cast<int8_t>(number);
}

// A row of the display's memory: 16 cells show at a time, the rest by
// shifting the display (scroll_left).
constexpr int row_cells = 40;
constexpr int display_rows = 2;

// A str laid out as the zentak command does it (line breaks, named custom
// characters, characters the ROM lacks as '?'); bytes-like objects as they
// are, on one row. Either is cut at the end of the row's memory.
zentak::rom::Layout lay_out(const py::object &text, int row, int column, zentak::rom::Rom rom) {
    const zentak::rom::Area area{row, column, display_rows, row_cells, false, true, rom};
    // Encoded by Python itself, so that a lone surrogate raises the
    // UnicodeEncodeError that any other encoding of it gives.
    if (py::isinstance<py::str>(text))
        return zentak::rom::lay_out(text.attr("encode")("utf-8").cast<std::string>(), area);
    if (py::isinstance<py::bytes>(text) || py::isinstance<py::bytearray>(text) ||
        py::isinstance<py::memoryview>(text)) {
        const py::object bytes = py::reinterpret_steal<py::object>(PyBytes_FromObject(text.ptr()));
        if (!bytes) throw py::error_already_set();
        const std::string codes = bytes.cast<std::string>();
        // The library sends text up to its terminator.
        if (codes.find('\0') != std::string::npos)
            throw py::value_error(
                "lcd.write(): a zero byte cannot be sent as text; custom character 0 is also "
                "code 8");
        zentak::rom::Area one_row = area;
        one_row.line_breaks = false;
        return zentak::rom::lay_out_codes(codes, one_row);
    }
    throw py::type_error("text: a str or a bytes-like object");
}

// Ctrl-C must not wait for a whole row (200 ms of pause): a text goes in
// pieces, each a text of its own (its address, its characters, its 5 ms a
// character), with a look for signals between them.
constexpr size_t piece_length = 8;

// A piece from a column the cursor command cannot reach (it stops at 16):
// the same display instruction by address, the characters, the pause.
void text_past_column_16(zentak::Module &mod, int row, int column, std::string_view piece) {
    constexpr uint8_t set_address = 0x80, row_2 = 0x40;
    mod.lcd_command(static_cast<uint8_t>(set_address | (row == 1 ? 0 : row_2) | (column - 1)));
    for (const char c : piece) mod.lcd_data(static_cast<uint8_t>(c));
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * piece.size()));
}

// What a failure's message calls the method.
std::string label_of(const char *name) { return std::string("lcd.") + name + "()"; }

using Step = void (zentak::Module::*)();

// What an instruction leaves the text direction as: an entry mode sets it,
// a clear or a reset brings back left to right, the others keep it.
enum class Direction { kept, rightwards, leftwards };

void note_direction(Module &m, Direction d) {
    if (d != Direction::kept) m.set_text_runs_left(d == Direction::leftwards);
}

void step(py::class_<Lcd> &c, const char *name, Step action, const char *doc,
          Direction after = Direction::kept) {
    c.def(
        name,
        [label = label_of(name), action, after](Lcd &l) {
            l.module.call(label.c_str(), [&](zentak::Module &m) { std::invoke(action, m); });
            note_direction(l.module, after);
        },
        doc);
}

// A shortcut pair, on and off, as one method with a flag.
void switch_step(py::class_<Lcd> &c, const char *name, Step on, Step off, const char *doc,
                 Direction after = Direction::kept) {
    c.def(
        name,
        [label = label_of(name), on, off, after](Lcd &l, bool enable) {
            l.module.call(label.c_str(),
                          [&](zentak::Module &m) { std::invoke(enable ? on : off, m); });
            note_direction(l.module, after);
        },
        py::arg("on") = true, doc);
}

using ByteStep = void (zentak::Module::*)(uint8_t);

void byte_step(py::class_<Lcd> &c, const char *name, ByteStep action, const char *doc) {
    c.def(
        name,
        [name, label = label_of(name), action](Lcd &l, const py::int_ &value) {
            const uint8_t byte = byte_value(value, name);
            l.module.call(label.c_str(), [&](zentak::Module &m) { std::invoke(action, m, byte); });
        },
        py::arg("value"), doc);
}

}  // namespace

void bind_lcd(py::module_ &python_module) {
    using Cpp = zentak::Module;
    py::class_<Lcd> c(python_module, "Lcd", "The module's 2x16 character display.");
    step(c, "clear", &Cpp::clear, "Blank the display and put the cursor home (30 ms).",
         Direction::rightwards);
    step(c, "home", &Cpp::home, "Cursor and display shift back home (30 ms).");
    step(c, "reset", &Cpp::lcd_reset, "Reset the display controller (350 ms).",
         Direction::rightwards);
    c.def(
        "write",
        [](Lcd &l, const py::object &text, const py::int_ &row, const py::int_ &column) {
            // Where the library puts it: outside goes to the nearest edge.
            const int8_t r = position(row), col = position(column);
            const int first_row = std::clamp<int>(r, 1, display_rows);
            const int first_column = std::clamp<int>(col, 1, 16);
            const zentak::rom::Layout laid = lay_out(text, first_row, first_column, l.module.rom());
            if (first_row + static_cast<int>(laid.lines) - 1 > display_rows)
                throw py::value_error("lcd.write(): the text has " + std::to_string(laid.lines) +
                                      " lines from row " + std::to_string(first_row) +
                                      ", and the display has 2 rows");
            if (laid.cut > 0) {
                const std::string warning =
                    "lcd.write(): the text does not fit: " + std::to_string(laid.cut) +
                    (laid.cut == 1 ? " character" : " characters") + " past the end of the row (" +
                    std::to_string(row_cells) + " cells) not sent";
                if (PyErr_WarnEx(PyExc_UserWarning, warning.c_str(), 1) != 0)
                    throw py::error_already_set();
            }
            // Held across the pieces: no other program's byte lands between two.
            Hold whole(l.module, "lcd.write()");
            whole.enter();
            for (size_t i = 0; i < laid.rows.size(); ++i) {
                const std::string_view line = laid.rows[i];
                if (i > 0 && line.empty()) continue;
                const int row_number = first_row + static_cast<int>(i);
                const int from = i == 0 ? first_column : 1;
                // Each piece is placed by its address, rightwards.
                const size_t length =
                    l.module.text_runs_left() ? std::max<size_t>(line.size(), 1) : piece_length;
                for (size_t at = 0; at == 0 || at < line.size(); at += length) {
                    const std::string_view piece = line.substr(at, length);
                    const int cell = from + static_cast<int>(at);
                    l.module.call("lcd.write()", [&](Cpp &mod) {
                        // The first piece as ever: the library brings the
                        // row and column given into the display.
                        if (at == 0)
                            mod.write(i == 0 ? r : row_number, i == 0 ? col : 1, piece);
                        else if (cell <= 16)
                            mod.write(row_number, cell, piece);
                        else
                            text_past_column_16(mod, row_number, cell, piece);
                    });
                    // What is written stays; the hold ends as the exception leaves.
                    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
                }
            }
            whole.exit();
        },
        py::arg("text"), py::arg("row") = 1, py::arg("column") = 1,
        "Write text from row (1 or 2) and column (1 to 16) on; outside goes to the nearest "
        "edge. A str is mapped to the display's character ROM, with '?' for characters it "
        "lacks (control characters too); a line break starts row 2, and a backslash with a "
        "slot, '\\\\1' (r'\\1') to '\\\\7' and '\\\\0', shows that custom character, as "
        "the zentak command does. bytes go unchanged, on one row, and bytes holding a zero byte "
        "raise ValueError. A row holds 40 characters, 16 of them shown at a time "
        "(scroll_left() shows the others); what is past its end is not sent, with a "
        "UserWarning saying how many characters were cut. 5 ms a character; Ctrl-C stops a "
        "long text between pieces of 8 characters, and what was written stays.");
    // By name only, in write()'s order: set_cursor(5, 2) once meant column 5,
    // and must not now quietly mean row 5.
    c.def(
        "set_cursor",
        [](Lcd &l, const py::int_ &row, const py::int_ &column) {
            const int8_t r = position(row), col = position(column);
            l.module.call("lcd.set_cursor()", [&](Cpp &mod) { mod.set_cursor(col, r); });
        },
        py::kw_only(), py::arg("row") = 1, py::arg("column") = 1,
        "Move the cursor to row (1 or 2) and column (1 to 16), given by name as for write(): "
        "set_cursor(row=2, column=5). Outside goes to the nearest edge.");
    c.def(
        "create_char",
        [](Lcd &l, const py::int_ &slot, const std::vector<py::int_> &rows) {
            const uint8_t at = static_cast<uint8_t>(in_range(slot, 0, 7, "slot"));
            if (rows.size() != 8) throw py::value_error("rows: eight pattern rows, top first");
            std::array<uint8_t, 8> pattern{};
            for (size_t i = 0; i < 8; ++i) pattern[i] = byte_value(rows[i], "rows");
            l.module.call("lcd.create_char()", [&](Cpp &mod) { mod.create_char(at, pattern); });
        },
        py::arg("slot"), py::arg("rows"),
        "Load custom character slot (0 to 7) with eight pattern rows, top first (the low five "
        "bits are the dots). Shown by codes slot and slot + 8.");
    c.def(
        "command",
        [](Lcd &l, const py::int_ &value) {
            const uint8_t byte = byte_value(value, "command");
            l.module.call("lcd.command()", [&](Cpp &m) { m.lcd_command(byte); });
            constexpr uint8_t clear = 0x01, entry_mode = 0x04, increment = 0x02;
            if (byte == clear) note_direction(l.module, Direction::rightwards);
            if ((byte & 0xFC) == entry_mode)
                note_direction(l.module, (byte & increment) != 0 ? Direction::rightwards
                                                                 : Direction::leftwards);
        },
        py::arg("value"), "Send one HD44780 instruction byte as it is.");
    byte_step(c, "data", &Cpp::lcd_data, "Send one character data byte as it is.");
    byte_step(c, "backlight", &Cpp::backlight, "Set the display's backlight (0 to 255).");
    byte_step(c, "contrast", &Cpp::contrast, "Set the display's contrast (0 to 255).");
    byte_step(c, "mode", &Cpp::mode, "Set the display channel's mode byte.");
    switch_step(c, "cursor", &Cpp::cursor, &Cpp::no_cursor, "Show (or hide) the cursor line.");
    switch_step(c, "blink", &Cpp::blink, &Cpp::no_blink, "Blink (or stop blinking) the cursor.");
    switch_step(c, "display", &Cpp::display, &Cpp::no_display,
                "Turn the display on (or off); its memory stays.");
    switch_step(c, "autoscroll", &Cpp::autoscroll, &Cpp::no_autoscroll,
                "Shift the display with each character (or stop).", Direction::rightwards);
    step(c, "scroll_left", &Cpp::scroll_display_left, "Shift the whole display one left.");
    step(c, "scroll_right", &Cpp::scroll_display_right, "Shift the whole display one right.");
    step(c, "left_to_right", &Cpp::left_to_right, "Text runs left to right.",
         Direction::rightwards);
    step(c, "right_to_left", &Cpp::right_to_left,
         "Text runs right to left. write() then sends a row as one text, which Ctrl-C does not "
         "cut short.",
         Direction::leftwards);

    c.def("__repr__", [](const Lcd &l) {
        return std::string("<zentak.Lcd of ") + frontend::hex_address(l.module.address()).text +
               " on " + l.module.bus() + ">";
    });

    auto module = py::reinterpret_borrow<py::class_<Module>>(python_module.attr("Module"));
    module.def_property_readonly(
        "lcd", py::cpp_function([](Module &self) { return Lcd{self}; }, py::keep_alive<0, 1>()),
        "The display.");
}

}  // namespace zentak_python

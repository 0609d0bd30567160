// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The recorder's log lines, and expectations shared by the tool tests.
#ifndef ZENTAK_TESTS_LOG_LINES_H
#define ZENTAK_TESTS_LOG_LINES_H

#include <cstdio>
#include <string>
#include <vector>

inline std::string hex(int byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", byte);
    return text;
}

// A display instruction [31, byte] and a display data byte [32, byte].
inline std::string instruction_line(int byte) { return "write 0x1f " + hex(byte); }
inline std::string data_line(int byte) { return "write 0x20 " + hex(byte); }

// Start-up of a tool at 0x3c whose module reports version 2.10.
inline const std::vector<std::string> version_log = {"setup 0x3c", "write 0xa0", "read 0x02",
                                                     "read 0x0a"};

// The end of the error a tool prints when the recorder fails a transaction.
inline const std::string no_answer_hint =
    ": Remote I/O error; check the wiring, the power and the address (i2cdetect lists what "
    "answers)\n";

#endif

// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Log lines for a terminal or for the journal.
#include "daemon/log.h"

#include <sys/stat.h>

#include <cinttypes>
#include <cstdlib>

namespace zentak::daemon {

namespace {

const char *word(Level level) {
    switch (level) {
        case Level::error:
            return "Error";
        case Level::warning:
            return "Warning";
        case Level::notice:
            return "Notice";
        case Level::info:
            break;
    }
    return "Info";
}

}  // namespace

std::string log_line(Level level, const std::string &message, bool journal) {
    std::string line;
    if (journal) line = "<" + std::to_string(static_cast<int>(level)) + ">";
    return line + word(level) + ": " + message;
}

bool is_journal(std::FILE *stream) {
    // systemd sets it for a service whose output goes to the journal; a
    // program started from there with its standard error elsewhere must not
    // take it on trust, hence the comparison with the descriptor itself.
    const char *names = std::getenv("JOURNAL_STREAM");
    if (names == nullptr) return false;
    uintmax_t device = 0, inode = 0;
    if (std::sscanf(names, "%" SCNuMAX ":%" SCNuMAX, &device, &inode) != 2) return false;
    struct stat st {};
    if (fstat(fileno(stream), &st) != 0) return false;
    return st.st_dev == device && st.st_ino == inode;
}

void Log::write(Level level, const std::string &message) {
    std::fprintf(stream_, "%s\n", log_line(level, message, journal_).c_str());
    std::fflush(stream_);
}

}  // namespace zentak::daemon

// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The daemons' log: one line a message on standard error, "Error: ...",
// "Warning: ...", "Notice: ..." or "Info: ...". When standard error is the
// journal (systemd's JOURNAL_STREAM names it), each line also starts with
// the level as "<N>", which the journal takes as the priority.
#ifndef ZENTAK_DAEMON_LOG_H
#define ZENTAK_DAEMON_LOG_H

#include <cstdio>
#include <string>

namespace zentak::daemon {

// syslog's numbers, as the journal reads them.
enum class Level { error = 3, warning = 4, notice = 5, info = 6 };

// The line for a message, without its newline.
std::string log_line(Level level, const std::string &message, bool journal);

// Whether the stream is the one that JOURNAL_STREAM ("DEVICE:INODE") names.
bool is_journal(std::FILE *stream);

class Log {
  public:
    explicit Log(std::FILE *stream = stderr) : stream_(stream), journal_(is_journal(stream)) {}
    void write(Level level, const std::string &message);

  private:
    std::FILE *stream_;
    bool journal_;
};

}  // namespace zentak::daemon

#endif

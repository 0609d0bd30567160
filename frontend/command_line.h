// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// getopt_long over a program's own table of options, and what it
// complained about, said the one way in every program that reads a command
// line. It knows nothing of the library, so the emulator uses it too.
#ifndef ZENTAK_FRONTEND_COMMAND_LINE_H
#define ZENTAK_FRONTEND_COMMAND_LINE_H

#include <getopt.h>

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace frontend {

// Rows are a program's own: any struct with `name` (the long form),
// `letter` (the short one, or 0) and `value` (what its value is called;
// nullptr for a flag). A row's getopt_long value is 256 and up, its index.
class OptionScanner {
  public:
    static constexpr int end = -1;      // no more options: the rest is from optind on
    static constexpr int mistake = -2;  // the message is in next()'s error

    // flags open getopt's short-option string: ":" reports a missing value
    // apart; "+:" stops at the first word that is no option too.
    template <class Row, size_t N>
    OptionScanner(const Row (&rows)[N], const char *flags)
        : OptionScanner(std::span<const Row>(rows), flags) {}
    // Rows joined at run time, e.g. a command's own and those every command
    // takes.
    template <class Row>
    OptionScanner(std::span<const Row> rows, const char *flags) : short_options_(flags) {
        for (const Row &row : rows) add(row.name, row.letter, row.value != nullptr);
        long_options_.push_back({nullptr, 0, nullptr, 0});
        optind = 0;  // from the start, also when called again (tests)
        opterr = 0;  // the messages are ours
    }

    // The next option: its row's index (optarg holds its value), end, or
    // mistake with error saying which option was wrong and how.
    int next(int argc, char **argv, std::string &error);
    // optind as it was before the last next(): where that option began.
    int before() const { return before_; }
    // Whether the last mistake was an option without its value, for a
    // program that words its complaints its own way.
    bool missing_value() const { return missing_value_; }
    // The option of the last mistake: a short one by its letter (also
    // inside a group such as -xh), a long one as its word, =value and all.
    std::string written(char **argv) const;

  private:
    void add(const char *name, char letter, bool takes_value);

    std::string short_options_;
    std::vector<option> long_options_;
    std::vector<char> letters_;
    int before_ = 1;
    bool missing_value_ = false;
};

// An option's lines in a usage: its head ("  -b, --bus BUS"), then its help
// (lines that each end in a line break) from column on. A head that
// reaches the column stands on a line of its own (LongHead::own_line) or
// is parted from the help by a space (LongHead::same_line).
enum class LongHead { own_line, same_line };
// A head with the short forms in a column of their own: "  -b, --bus BUS",
// "      --all".
std::string option_head(char letter, const char *name, const char *value);
std::string usage_lines(std::string head, const std::string &help, size_t column,
                        LongHead long_head);

}  // namespace frontend

#endif

// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// What getopt_long leaves in optopt and optind after a complaint, turned
// back into the option as the user wrote it.
#include "frontend/command_line.h"

namespace frontend {

namespace {

constexpr int first_row_value = 256;

// The option getopt_long complained about: a short one by its letter (it
// may sit inside a group such as -xh), a long one as it was written.
std::string culprit(char **argv, int before) {
    const bool short_option = optopt > 0 && optopt < first_row_value;
    if (optind == before && short_option) return std::string("-") + static_cast<char>(optopt);
    const std::string last = argv[optind - 1];
    if (last.rfind("--", 0) == 0) return last.substr(0, last.find('='));
    return short_option ? std::string("-") + static_cast<char>(optopt) : last;
}

}  // namespace

void OptionScanner::add(const char *name, char letter, bool takes_value) {
    long_options_.push_back({name, takes_value ? required_argument : no_argument, nullptr,
                             first_row_value + static_cast<int>(letters_.size())});
    letters_.push_back(letter);
    if (letter) short_options_ += std::string(1, letter) + (takes_value ? ":" : "");
}

int OptionScanner::next(int argc, char **argv, std::string &error) {
    before_ = optind == 0 ? 1 : optind;
    const int c = getopt_long(argc, argv, short_options_.c_str(), long_options_.data(), nullptr);
    if (c == -1) return end;
    for (size_t i = 0; i < letters_.size(); ++i)
        if (c == first_row_value + static_cast<int>(i) || (c == letters_[i] && c))
            return static_cast<int>(i);
    missing_value_ = c == ':';
    if (c == ':') {
        error = culprit(argv, before_) + " needs a value";
    } else if (optopt != 0 && optind != before_ &&
               std::string(argv[optind - 1]).rfind("--", 0) == 0) {
        // getopt_long names the option it knows but that came with "=value".
        error = culprit(argv, before_) + " takes no value";
    } else {
        error = "unknown option " + culprit(argv, before_);
    }
    return mistake;
}

std::string OptionScanner::written(char **argv) const {
    if (optopt > 0 && optopt < first_row_value) return std::string("-") + static_cast<char>(optopt);
    return argv[optind - 1];
}

std::string option_head(char letter, const char *name, const char *value) {
    std::string head = letter ? std::string("  -") + letter + ", " : "      ";
    head += std::string("--") + name;
    if (value) head += std::string(" ") + value;
    return head;
}

std::string usage_lines(std::string head, const std::string &help, size_t column,
                        LongHead long_head) {
    if (head.size() < column)
        head.resize(column, ' ');
    else
        head += long_head == LongHead::own_line ? "\n" + std::string(column, ' ') : " ";
    std::string lines = head;
    for (size_t from = 0; from < help.size();) {
        const size_t to = help.find('\n', from);
        if (from > 0) lines += std::string(column, ' ');
        lines += help.substr(from, to - from + 1);
        from = to + 1;
    }
    return lines;
}

}  // namespace frontend

// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Page rotation.
#include "mqtt/panel/pages.h"

namespace mqtt::panel {

Pages::Pages(const std::vector<PageConfig> &pages, std::function<bool(size_t)> shown)
    : pages_(pages), shown_(std::move(shown)) {}

std::optional<size_t> Pages::step_from(size_t from, int step) const {
    const size_t n = pages_.size();
    for (size_t k = 1; k <= n; ++k) {
        const size_t i = step > 0 ? (from + k) % n : (from + n - k % n) % n;
        if (shown_(i)) return i;
    }
    return std::nullopt;
}

void Pages::update(Steady::time_point now) {
    if (!started_) {
        started_ = true;
        current_.reset();
        for (size_t i = 0; i < pages_.size(); ++i)
            if (shown_(i)) {
                current_ = i;
                break;
            }
        since_ = now;
        return;
    }
    if (!current_) {
        // Nothing was shown: the first page that may be, from the top.
        for (size_t i = 0; i < pages_.size(); ++i)
            if (shown_(i)) {
                current_ = i;
                since_ = now;
                return;
            }
        return;
    }
    if (!shown_(*current_)) {
        current_ = step_from(*current_, 1);
        since_ = now;
        return;
    }
    const unsigned dwell = pages_[*current_].dwell_s;
    if (dwell == 0 || now - since_ < std::chrono::seconds(dwell)) return;
    if (const auto next = step_from(*current_, 1)) current_ = next;
    // The time a turn was due, unless the bridge was far behind: a page
    // keeps its dwell on average without drifting.
    since_ += std::chrono::seconds(dwell);
    if (now - since_ >= std::chrono::seconds(dwell)) since_ = now;
}

void Pages::turn(int step, Steady::time_point now) {
    if (!started_) update(now);
    if (current_) {
        if (const auto next = step_from(*current_, step)) current_ = next;
    } else {
        update(now);
    }
    since_ = now;
}

bool Pages::show(size_t i, Steady::time_point now) {
    if (i >= pages_.size() || !shown_(i)) return false;
    started_ = true;
    current_ = i;
    since_ = now;
    return true;
}

std::optional<Steady::time_point> Pages::next_turn() const {
    if (!current_ || pages_[*current_].dwell_s == 0) return std::nullopt;
    return since_ + std::chrono::seconds(pages_[*current_].dwell_s);
}

}  // namespace mqtt::panel

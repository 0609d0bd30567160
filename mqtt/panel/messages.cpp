// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Messages: the queue, the layout on two rows, and scrolling.
#include "mqtt/panel/messages.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "mqtt/panel/template.h"

namespace mqtt::panel {

namespace {

using std::chrono::milliseconds;

constexpr size_t max_message_text = 512;    // UTF-8 bytes, a long scroll
constexpr milliseconds scroll_pause{1000};  // the start of a scrolling row, still
constexpr size_t scroll_gap = 4;            // spaces between the end and the start again

// Words of at most 16 cells each on two rows, if they fit.
std::optional<std::array<std::string, 2>> wrapped(const std::string &codes) {
    if (codes.size() > 2 * row_cells) return std::nullopt;
    for (size_t cut = std::min(codes.size(), row_cells); cut > 0; --cut) {
        if (cut != codes.size() && codes[cut] != ' ') continue;
        std::string first = codes.substr(0, cut),
                    second = codes.substr(std::min(codes.size(), cut + 1));
        if (second.size() <= row_cells) return std::array<std::string, 2>{first, second};
        return std::nullopt;
    }
    return std::nullopt;
}

std::string window(const std::string &codes, size_t step) {
    if (codes.size() <= row_cells) {
        std::string row = codes;
        row.resize(row_cells, ' ');
        return row;
    }
    const std::string loop = codes + std::string(scroll_gap, ' ');
    const size_t at = step % loop.size();
    return (loop + loop).substr(at, row_cells);
}

}  // namespace

std::optional<PanelMessage> message_from_payload(const std::string &payload,
                                                 const MessageDefaults &defaults,
                                                 std::string &error) {
    PanelMessage m;
    m.seconds = defaults.seconds;
    m.priority = defaults.priority;
    const nlohmann::json doc =
        payload.size() <= 4 * max_message_text && !payload.empty() && payload.front() == '{'
            ? nlohmann::json::parse(payload, nullptr, false)
            : nlohmann::json();
    if (doc.is_object()) {
        const auto text = doc.find("text"), title = doc.find("title");
        if (text == doc.end() || !text->is_string()) {
            error = "a message in JSON needs \"text\", a string";
            return std::nullopt;
        }
        m.text = text->get<std::string>();
        if (title != doc.end()) {
            if (!title->is_string()) {
                error = "\"title\" must be a string";
                return std::nullopt;
            }
            m.title = title->get<std::string>();
        }
        if (const auto s = doc.find("seconds"); s != doc.end()) {
            if (!s->is_number_unsigned() || s->get<uint64_t>() > 3600) {
                error = "\"seconds\" must be a whole number from 0 (until a key) to 3600";
                return std::nullopt;
            }
            m.seconds = unsigned(s->get<uint64_t>());
        }
        if (const auto p = doc.find("priority"); p != doc.end()) {
            if (!p->is_number_integer() || p->get<int64_t>() < -100 || p->get<int64_t>() > 100) {
                error = "\"priority\" must be a whole number from -100 to 100";
                return std::nullopt;
            }
            m.priority = int(p->get<int64_t>());
        }
    } else {
        m.text = payload;
    }
    if (m.text.empty() && m.title.empty()) {
        error = "the message is empty";
        return std::nullopt;
    }
    if (m.text.size() > max_message_text || m.title.size() > max_message_text) {
        error = "the message is longer than " + std::to_string(max_message_text) + " bytes";
        return std::nullopt;
    }
    return m;
}

void Messages::add(PanelMessage message, Steady::time_point now) {
    update(now);
    if (shown_ && message.priority > shown_->message.priority) {
        // The one shown gives way and comes again, whole, after.
        queue_.insert(queue_.begin(), shown_->message);
        shown_.reset();
    }
    const auto at = std::find_if(queue_.begin(), queue_.end(), [&](const PanelMessage &q) {
        return q.priority < message.priority;
    });
    queue_.insert(at, std::move(message));
    if (queue_.size() > max_queued_messages) queue_.pop_back();  // the lowest, the latest
    if (!shown_) show_next(now);
}

void Messages::show_next(Steady::time_point now) {
    shown_.reset();
    if (queue_.empty()) return;
    Shown s{queue_.front(), {}, now};
    queue_.erase(queue_.begin());
    const auto codes = [&](const std::string &t) {
        return zentak::rom::from_utf8(t, '?', rom_).bytes;
    };
    const std::string text = codes(s.message.text);
    if (!s.message.title.empty()) {
        s.rows[0] = codes(s.message.title).substr(0, row_cells);
        s.rows[1] = text;
    } else if (const auto two = text.size() > row_cells ? wrapped(text) : std::nullopt) {
        s.rows[0] = (*two)[0], s.rows[1] = (*two)[1];
    } else {
        s.rows[0] = text;  // one row's worth, or one that scrolls
    }
    shown_ = std::move(s);
}

Steady::duration Messages::pass(const std::string &row) const {
    if (row.size() <= row_cells) return Steady::duration::zero();
    return scroll_pause + milliseconds(defaults_.scroll_ms) * (row.size() + scroll_gap);
}

Steady::time_point Messages::ends(const Shown &s) const {
    // A scrolling row is read through once at least.
    const Steady::duration shown = std::max<Steady::duration>(
        std::chrono::seconds(s.message.seconds), std::max(pass(s.rows[0]), pass(s.rows[1])));
    return s.since + shown;
}

bool Messages::take_key(Steady::time_point now) {
    update(now);
    if (!shown_) return false;
    show_next(now);
    return true;
}

void Messages::update(Steady::time_point now) {
    while (shown_ && shown_->message.seconds > 0 && now >= ends(*shown_)) show_next(now);
}

bool Messages::scrolling() const {
    return shown_ && (shown_->rows[0].size() > row_cells || shown_->rows[1].size() > row_cells);
}

std::array<std::string, 2> Messages::rows(Steady::time_point now) const {
    std::array<std::string, 2> out{std::string(row_cells, ' '), std::string(row_cells, ' ')};
    if (!shown_) return out;
    const auto elapsed = now - shown_->since;
    const size_t step =
        elapsed < scroll_pause
            ? 0
            : size_t((elapsed - scroll_pause) / milliseconds(defaults_.scroll_ms)) + 1;
    for (size_t r = 0; r < 2; ++r) out[r] = window(shown_->rows[r], step);
    return out;
}

std::optional<Steady::time_point> Messages::next_change(Steady::time_point now) const {
    if (!shown_) return std::nullopt;
    std::optional<Steady::time_point> at;
    if (shown_->message.seconds > 0) at = ends(*shown_);
    if (shown_->rows[0].size() > row_cells || shown_->rows[1].size() > row_cells) {
        const auto elapsed = now - shown_->since;
        Steady::time_point step = shown_->since + scroll_pause;
        if (elapsed >= scroll_pause) {
            const auto steps = (elapsed - scroll_pause) / milliseconds(defaults_.scroll_ms) + 1;
            step = shown_->since + scroll_pause + milliseconds(defaults_.scroll_ms) * steps;
        }
        at = at ? std::min(*at, step) : step;
    }
    return at;
}

}  // namespace mqtt::panel

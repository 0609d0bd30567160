// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The panel: values from their topics, the page shown, its rows rendered.
#include "mqtt/panel/panel.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include <nlohmann/json.hpp>

namespace mqtt::panel {

namespace {

// A value's text is for a row of 16 cells; a longer payload is kept only in part.
constexpr size_t max_value_text = 256;
constexpr size_t max_json_payload = 64 * 1024;

std::tm local_time(Wall::time_point t) {
    const std::time_t seconds = Wall::to_time_t(t);
    std::tm out{};
    localtime_r(&seconds, &out);
    return out;
}

}  // namespace

std::optional<std::string> value_from_payload(const ValueConfig &value,
                                              const std::string &payload) {
    if (payload.empty()) return std::nullopt;
    if (value.field.empty()) return payload.substr(0, max_value_text);
    if (payload.size() > max_json_payload) return std::nullopt;
    const nlohmann::json doc = nlohmann::json::parse(payload, nullptr, false);
    const nlohmann::json *at = &doc;
    for (const std::string &part : value.field) {
        if (!at->is_object()) return std::nullopt;
        const auto found = at->find(part);
        if (found == at->end()) return std::nullopt;
        at = &*found;
    }
    if (at->is_null() || at->is_discarded() || at->is_object() || at->is_array())
        return std::nullopt;
    if (at->is_string()) return at->get<std::string>().substr(0, max_value_text);
    return at->dump();
}

Panel::Panel(PanelConfig config, std::string board, zentak::rom::Rom rom, const std::string &prefix)
    : config_(std::move(config)),
      board_(std::move(board)),
      rom_(rom),
      values_(config_.values.size()),
      pages_(config_.pages, [this](size_t i) { return holds(i); }),
      messages_(config_.messages.defaults, rom),
      menu_(config_.menu, rom,
            [this](int i) -> const std::optional<std::string> & { return values_[size_t(i)]; }),
      backlight_(config_.backlight),
      notify_topic_(config_.messages.notify ? prefix + "/panel/message/set" : ""),
      prefix_(prefix) {}

std::string Panel::page_name() const {
    const std::optional<size_t> page = pages_.current();
    return page ? config_.pages[*page].name : "";
}

bool Panel::holds(size_t page) const {
    const std::optional<Condition> &when = config_.pages[page].when;
    if (!when) return true;
    const std::optional<std::string> &v = values_[size_t(when->value)];
    if (!v) return false;
    switch (when->op) {
        case Condition::Op::equals:
            return *v == when->text;
        case Condition::Op::not_equals:
            return *v != when->text;
        case Condition::Op::above:
        case Condition::Op::below: {
            char *end = nullptr;
            const double x = std::strtod(v->c_str(), &end);
            if (end == v->c_str()) return false;
            return when->op == Condition::Op::above ? x > when->number : x < when->number;
        }
    }
    return false;
}

std::vector<std::string> Panel::topics() const {
    std::vector<std::string> out;
    for (const ValueConfig &v : config_.values)
        if (std::find(out.begin(), out.end(), v.topic) == out.end()) out.push_back(v.topic);
    const std::string &m = config_.messages.topic;
    if (!m.empty() && std::find(out.begin(), out.end(), m) == out.end()) out.push_back(m);
    return out;
}

bool Panel::take_message(const std::string &topic, const std::string &payload, bool retained,
                         Now now, std::string &error) {
    bool ours = false;
    if (topic == page_command_topic()) {
        if (retained) {
            error =
                "a retained page command would act again at every start; publish it without "
                "retain";
            return true;
        }
        for (size_t i = 0; i < config_.pages.size(); ++i)
            if (config_.pages[i].name == payload) {
                if (!pages_.show(i, now.steady))
                    error =
                        "the page '" + payload + "' is not shown now: its condition does not hold";
                return true;
            }
        error = "no page is called '" + payload.substr(0, 64) + "'";
        return true;
    }
    if ((!notify_topic_.empty() && topic == notify_topic_) ||
        (!config_.messages.topic.empty() && topic == config_.messages.topic)) {
        ours = true;
        if (retained) {
            error = "a retained message would show again at every start; publish it without retain";
        } else if (std::optional<PanelMessage> m =
                       message_from_payload(payload, config_.messages.defaults, error)) {
            messages_.add(std::move(*m), now.steady);
        }
    }
    for (size_t i = 0; i < config_.values.size(); ++i) {
        if (config_.values[i].topic != topic) continue;
        ours = true;
        values_[i] = value_from_payload(config_.values[i], payload);
    }
    if (ours) pages_.update(now.steady);
    return ours;
}

bool Panel::take_key(int key, Now now) {
    if (key < 0) return false;
    // A touch that only wakes the backlight does nothing else.
    if (backlight_.take_key(now.steady, local_time(now.wall))) return true;
    if (messages_.take_key(now.steady)) return true;
    const bool was_open = menu_.open();
    const bool menu_used = menu_.take_key(key, now.steady);
    after_menu(now);
    if (menu_used) return !config_.menu.pass_keys;
    if (was_open) return false;  // not the menu's: an event, and no page turns beneath it
    int step = 0;
    if (key == config_.next_key) step = 1;
    if (key == config_.previous_key) step = -1;
    if (step == 0) return false;
    pages_.turn(step, now.steady);
    return !config_.pass_keys;
}

// Back to the page that was shown when the menu opened, its dwell anew.
void Panel::after_menu(Now now) {
    if (menu_.open() && !menu_was_open_) page_under_menu_ = pages_.current();
    if (!menu_.open() && menu_was_open_ && page_under_menu_)
        pages_.show(*page_under_menu_, now.steady);
    menu_was_open_ = menu_.open();
}

std::optional<unsigned> Panel::backlight(Now now) {
    if (!config_.backlight.on) return std::nullopt;
    backlight_.begin(now.steady);
    return backlight_.level(now.steady, local_time(now.wall));
}

std::array<std::string, 2> Panel::rows(Now now) {
    menu_.update(now.steady);
    after_menu(now);
    if (!menu_.open()) pages_.update(now.steady);
    messages_.update(now.steady);
    if (messages_.showing()) return messages_.rows(now.steady);
    if (menu_.open()) return menu_.rows();
    std::array<std::string, 2> out{std::string(row_cells, ' '), std::string(row_cells, ' ')};
    const std::optional<size_t> page = pages_.current();
    if (!page) return out;
    Context context;
    context.value = [this](int i) -> const std::optional<std::string> & {
        return values_[size_t(i)];
    };
    context.local = local_time(now.wall);
    context.board = board_;
    context.rom = rom_;
    for (int r = 0; r < 2; ++r) out[size_t(r)] = render(config_.pages[*page].rows[r], context);
    return out;
}

Steady::time_point Panel::next_change(Now now) const {
    Steady::time_point at = now.steady + std::chrono::hours(1);
    if (config_.backlight.on) {
        if (const auto dims = backlight_.next_change(now.steady)) at = std::min(at, *dims);
        if (config_.backlight.off_from != config_.backlight.off_to) {
            // The schedule turns at a whole minute.
            const auto minute = std::chrono::duration_cast<Wall::duration>(std::chrono::minutes(1));
            const auto left = minute - now.wall.time_since_epoch() % minute;
            at = std::min(at, now.steady + std::chrono::ceil<Steady::duration>(left));
        }
    }
    if (menu_.open()) {
        if (const auto closes = menu_.closes_at()) at = std::min(at, *closes);
        if (const auto change = messages_.next_change(now.steady)) at = std::min(at, *change);
        return at;
    }
    if (messages_.showing()) {
        // The pages go on turning beneath.
        if (const auto change = messages_.next_change(now.steady)) at = std::min(at, *change);
        if (const auto turn = pages_.next_turn()) at = std::min(at, *turn);
        return at;
    }
    if (const auto turn = pages_.next_turn()) at = std::min(at, *turn);
    if (const auto page = pages_.current()) {
        const PageConfig &p = config_.pages[*page];
        const bool seconds = p.rows[0].ticks_each_second() || p.rows[1].ticks_each_second();
        if (seconds || p.rows[0].uses_clock() || p.rows[1].uses_clock()) {
            // The next whole second or minute of the wall clock.
            const auto since_epoch = now.wall.time_since_epoch();
            const auto unit =
                seconds ? std::chrono::duration_cast<Wall::duration>(std::chrono::seconds(1))
                        : std::chrono::duration_cast<Wall::duration>(std::chrono::minutes(1));
            const auto left = unit - since_epoch % unit;
            at = std::min(at, now.steady + std::chrono::ceil<Steady::duration>(left));
        }
    }
    return at;
}

}  // namespace mqtt::panel

// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The backlight's level from the keys, the time without them and the schedule.
#include "mqtt/panel/backlight.h"

#include <algorithm>

namespace mqtt::panel {

bool Backlight::scheduled_off(const std::tm &local) const {
    if (config_.off_from == config_.off_to) return false;
    const unsigned minute = unsigned(local.tm_hour * 60 + local.tm_min);
    if (config_.off_from < config_.off_to)
        return minute >= config_.off_from && minute < config_.off_to;
    return minute >= config_.off_from || minute < config_.off_to;
}

// A touch in the off hours lights it for the idle time (or a minute).
bool Backlight::awake_in_schedule(Steady::time_point now) const {
    const auto awake = std::chrono::seconds(config_.idle_s > 0 ? config_.idle_s : 60);
    return last_key_ && now - *last_key_ < awake;
}

unsigned Backlight::level(Steady::time_point now, const std::tm &local) const {
    if (!config_.on) return lit_;
    if (off_) return last_key_ && *last_key_ > off_at_ && awake_in_schedule(now) ? lit_ : 0;
    if (scheduled_off(local)) return awake_in_schedule(now) ? lit_ : 0;
    if (config_.idle_s == 0) return lit_;
    if (!last_key_) return lit_;  // not begun
    // Dimmed, never brighter than lit.
    return now - *last_key_ < std::chrono::seconds(config_.idle_s)
               ? lit_
               : std::min(lit_, config_.dim_level);
}

void Backlight::command(std::optional<bool> on, std::optional<unsigned> level,
                        Steady::time_point now) {
    if (level && *level > 0) lit_ = *level;
    if ((on && !*on) || (level && *level == 0)) {
        off_ = true;
        off_at_ = now;
        return;
    }
    off_ = false;
    last_key_ = now;
}

bool Backlight::take_key(Steady::time_point now, const std::tm &local) {
    const bool was_lit = level(now, local) == lit_;
    last_key_ = now;
    return config_.on && config_.wake_only && !was_lit;
}

std::optional<Steady::time_point> Backlight::next_change(Steady::time_point now) const {
    if (!config_.on || !last_key_) return std::nullopt;
    const auto awake = std::chrono::seconds(config_.idle_s > 0 ? config_.idle_s : 60);
    const Steady::time_point at = *last_key_ + awake;
    if (at <= now) return std::nullopt;
    return at;
}

}  // namespace mqtt::panel

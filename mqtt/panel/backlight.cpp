// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The backlight's level from the keys, the time without them and the schedule.
#include "mqtt/panel/backlight.h"

namespace mqtt::panel {

bool Backlight::scheduled_off(const std::tm &local) const {
    if (spec_.off_from == spec_.off_to) return false;
    const unsigned minute = unsigned(local.tm_hour * 60 + local.tm_min);
    if (spec_.off_from < spec_.off_to) return minute >= spec_.off_from && minute < spec_.off_to;
    return minute >= spec_.off_from || minute < spec_.off_to;
}

// A touch in the off hours lights it for the idle time (or a minute).
bool Backlight::awake_in_schedule(Steady::time_point now) const {
    const auto awake = std::chrono::seconds(spec_.idle_s > 0 ? spec_.idle_s : 60);
    return last_key_ && now - *last_key_ < awake;
}

unsigned Backlight::level(Steady::time_point now, const std::tm &local) const {
    if (!spec_.on) return spec_.level;
    if (scheduled_off(local)) return awake_in_schedule(now) ? spec_.level : 0;
    if (spec_.idle_s == 0) return spec_.level;
    if (!last_key_) return spec_.level;  // not begun
    return now - *last_key_ < std::chrono::seconds(spec_.idle_s) ? spec_.level : spec_.dim_level;
}

bool Backlight::take_key(Steady::time_point now, const std::tm &local) {
    const bool was_lit = level(now, local) == spec_.level;
    last_key_ = now;
    return spec_.on && spec_.wake_only && !was_lit;
}

std::optional<Steady::time_point> Backlight::next_change(Steady::time_point now) const {
    if (!spec_.on || !last_key_) return std::nullopt;
    const auto awake = std::chrono::seconds(spec_.idle_s > 0 ? spec_.idle_s : 60);
    const Steady::time_point at = *last_key_ + awake;
    if (at <= now) return std::nullopt;
    return at;
}

}  // namespace mqtt::panel

// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// A bridge built without yaml-cpp: everything but panel files.
#include "mqtt/panel/panel_file.h"

namespace mqtt::panel {

std::optional<PanelConfig> parse_panel_text(std::string_view, const std::string &name,
                                            std::string &error) {
    error = name +
            ": this zentak-mqtt was built without yaml-cpp (libyaml-cpp-dev), which panel "
            "files need";
    return std::nullopt;
}

std::optional<PanelConfig> load_panel_file(const std::string &path, std::string &error) {
    return parse_panel_text("", path, error);
}

}  // namespace mqtt::panel

// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The panel file through yaml-cpp: each mapping is checked against the keys
// it may hold, so that a misspelt key is an error rather than a default.
#include "mqtt/panel/panel_file.h"

#include <libevdev/libevdev.h>
#include <yaml-cpp/yaml.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "mqtt/payloads.h"

namespace mqtt::panel {

namespace {

struct Mistake {
    int line;  // 1-based; 0: none known
    std::string what;
};

[[noreturn]] void fail(const YAML::Node &at, const std::string &what) {
    const YAML::Mark mark = at.Mark();
    throw Mistake{mark.is_null() ? 0 : mark.line + 1, what};
}

// The same with the message in parts, joined only when it is thrown: the
// loops over a file's entries build no text on the way.
template <typename... Parts>
[[noreturn]] void fail(const YAML::Node &at, const Parts &...parts) {
    std::string what;
    ((what += parts), ...);
    fail(at, what);
}

const char *kind_of(const YAML::Node &n) {
    if (n.IsMap()) return "a mapping";
    if (n.IsSequence()) return "a list";
    if (n.IsNull()) return "nothing";
    return "a text";
}

void expect_map(const YAML::Node &n, const std::string &what) {
    if (!n.IsMap()) fail(n, what + " must be a mapping (key: value lines), not " + kind_of(n));
}

// The mapping's keys, each once and each one of allowed.
std::map<std::string, YAML::Node> keys_of(const YAML::Node &n, const std::string &what,
                                          const std::set<std::string> &allowed) {
    expect_map(n, what);
    std::map<std::string, YAML::Node> out;
    for (const auto &kv : n) {
        if (!kv.first.IsScalar()) fail(kv.first, what + " has a key that is not a text");
        const std::string key = kv.first.Scalar();
        if (!allowed.count(key)) {
            std::string list;
            for (const std::string &a : allowed) {
                if (!list.empty()) list += ", ";
                list += a;
            }
            fail(kv.first, "unknown key '", key, "' in ", what, " (it takes ", list, ")");
        }
        if (!out.emplace(key, kv.second).second)
            fail(kv.first, "'", key, "' is given twice in ", what);
    }
    return out;
}

std::string text_of(const YAML::Node &n, const std::string &what) {
    if (!n.IsScalar()) fail(n, what + " must be a text, not " + kind_of(n));
    return n.Scalar();
}

long number_of(const YAML::Node &n, const std::string &what, long min, long max) {
    const std::string t = text_of(n, what);
    char *end = nullptr;
    errno = 0;
    const long v = std::strtol(t.c_str(), &end, 10);
    if (t.empty() || *end != '\0' || errno != 0)
        fail(n, what + " must be a whole number, not '" + t + "'");
    if (v < min || v > max)
        fail(n, what + " must be from " + std::to_string(min) + " to " + std::to_string(max) +
                    ", not " + t);
    return v;
}

double real_of(const YAML::Node &n, const std::string &what) {
    const std::string t = text_of(n, what);
    char *end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (t.empty() || *end != '\0' || !std::isfinite(v))
        fail(n, what + " must be a number, not '" + t + "'");
    return v;
}

bool bool_of(const YAML::Node &n, const std::string &what) {
    const std::string t = text_of(n, what);
    for (const char *yes : {"yes", "on", "true"})
        if (t == yes) return true;
    for (const char *no : {"no", "off", "false"})
        if (t == no) return false;
    fail(n, what + " must be yes or no, not '" + t + "'");
}

int key_of(const YAML::Node &n, const std::string &what) {
    const std::string t = text_of(n, what);
    const int key = t.rfind("KEY_", 0) == 0 || t.rfind("BTN_", 0) == 0
                        ? libevdev_event_code_from_name(EV_KEY, t.c_str())
                        : -1;
    if (key < 0) fail(n, what + ": '" + t + "' is no key name (KEY_ENTER, KEY_1, ...)");
    return key;
}

// A name used in templates: letters, digits and '_', not a built-in.
std::string name_of(const YAML::Node &n, const std::string &what) {
    std::string t = text_of(n, what);
    bool ok = !t.empty() && t.size() <= 32;
    for (const char c : t)
        ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_');
    if (!ok) fail(n, what + " '" + t + "' must be 1 to 32 letters, digits or '_'");
    if (t == "time" || t == "date" || t == "board")
        fail(n, what + " '" + t + "' is a built-in's name");
    return t;
}

ValueConfig value_of(const std::string &name, const YAML::Node &n) {
    ValueConfig v;
    v.name = name;
    const std::string what = "the value '" + name + "'";
    if (n.IsScalar()) {
        v.topic = n.Scalar();
    } else {
        auto k = keys_of(n, what, {"topic", "field"});
        if (!k.count("topic")) fail(n, what + " has no topic");
        v.topic = text_of(k["topic"], what + "'s topic");
        if (k.count("field")) {
            const std::string field = text_of(k["field"], what + "'s field");
            std::stringstream parts(field);
            for (std::string part; std::getline(parts, part, '.');) {
                if (part.empty())
                    fail(k["field"], what, "'s field '", field, "' has an empty part");
                v.field.push_back(part);
            }
            if (v.field.empty()) fail(k["field"], what + "'s field is empty");
        }
    }
    if (v.topic.empty() || v.topic.find_first_of("+#") != std::string::npos)
        fail(n, what + "'s topic must be one topic, without wildcards");
    return v;
}

IconConfig icon_of(const std::string &name, const YAML::Node &n) {
    IconConfig icon;
    icon.name = name;
    const std::string what = "the icon '" + name + "'";
    if (!n.IsSequence() || n.size() != 8)
        fail(n, what + " must be a list of 8 rows of 5 pixels (\"01110\"), top first");
    for (size_t r = 0; r < 8; ++r) {
        const std::string row = text_of(n[r], what + "'s row");
        if (row.size() != 5 || row.find_first_not_of("01.#") != std::string::npos)
            fail(n[r], what, "'s row '", row, "' must be 5 pixels of 0 and 1 (or . and #)");
        for (const char c : row) icon.rows[r] = uint8_t(icon.rows[r] << 1 | (c == '1' || c == '#'));
    }
    return icon;
}

Condition condition_of(const YAML::Node &n, const std::string &what,
                       const std::map<std::string, Name> &names) {
    auto k = keys_of(n, what, {"value", "equals", "not", "above", "below"});
    if (!k.count("value")) fail(n, what + " names no value (value: NAME)");
    const std::string name = text_of(k["value"], what + "'s value");
    const auto found = names.find(name);
    if (found == names.end() || found->second.kind != Name::Kind::value)
        fail(k["value"], what + ": '" + name + "' is no value of the file's values");
    Condition c;
    c.value = found->second.index;
    int tests = 0;
    if (k.count("equals"))
        c.op = Condition::Op::equals, c.text = text_of(k["equals"], what), ++tests;
    if (k.count("not")) c.op = Condition::Op::not_equals, c.text = text_of(k["not"], what), ++tests;
    if (k.count("above"))
        c.op = Condition::Op::above, c.number = real_of(k["above"], what), ++tests;
    if (k.count("below"))
        c.op = Condition::Op::below, c.number = real_of(k["below"], what), ++tests;
    if (tests != 1) fail(n, what + " needs exactly one of equals, not, above or below");
    return c;
}

std::string topic_of(const YAML::Node &n, const std::string &what) {
    std::string t = text_of(n, what);
    if (t.empty() || t.find_first_of("+#") != std::string::npos)
        fail(n, what + " must be one topic, without wildcards");
    return t;
}

int state_of(const YAML::Node &n, const std::string &what,
             const std::map<std::string, Name> &names) {
    const std::string name = text_of(n, what);
    const auto found = names.find(name);
    if (found == names.end() || found->second.kind != Name::Kind::value)
        fail(n, what + ": '" + name + "' is no value of the file's values");
    return found->second.index;
}

void menu_items_of(const YAML::Node &list, const std::string &where, size_t depth,
                   std::vector<MenuItem> &out, size_t &count,
                   const std::map<std::string, Name> &names) {
    if (depth > max_menu_depth)
        fail(list, "menus nest deeper than " + std::to_string(max_menu_depth) +
                       " levels (does a submenu hold itself?)");
    if (!list.IsSequence() || list.size() == 0)
        fail(list, where + "'s items must be a list of at least one item");
    for (const YAML::Node &n : list) {
        if (++count > max_menu_items)
            fail(n, "more than " + std::to_string(max_menu_items) + " menu items");
        auto k = keys_of(n, "a menu item of " + where,
                         {"name", "items", "action", "switch", "number", "select"});
        MenuItem item;
        if (!k.count("name")) fail(n, "a menu item of " + where + " has no name");
        item.name = text_of(k["name"], "a menu item's name");
        const std::string what = "the menu item '" + item.name + "'";
        int kinds = 0;
        for (const char *kind : {"items", "action", "switch", "number", "select"})
            kinds += int(k.count(kind));
        if (kinds != 1)
            fail(n, what + " needs exactly one of items, action, switch, number or select");
        if (k.count("items")) {
            item.kind = MenuItem::Kind::submenu;
            menu_items_of(k["items"], what, depth + 1, item.items, count, names);
        } else if (k.count("action")) {
            auto a = keys_of(k["action"], what + "'s action", {"topic", "payload"});
            if (!a.count("topic") || !a.count("payload"))
                fail(k["action"], what + "'s action needs a topic and a payload");
            item.topic = topic_of(a["topic"], what + "'s topic");
            item.payload = text_of(a["payload"], what + "'s payload");
        } else if (k.count("switch")) {
            item.kind = MenuItem::Kind::toggle;
            auto a = keys_of(k["switch"], what + "'s switch", {"topic", "state", "on", "off"});
            if (!a.count("topic")) fail(k["switch"], what + "'s switch needs a topic");
            item.topic = topic_of(a["topic"], what + "'s topic");
            if (a.count("state")) item.state = state_of(a["state"], what + "'s state", names);
            if (a.count("on")) item.on = text_of(a["on"], what + "'s on");
            if (a.count("off")) item.off = text_of(a["off"], what + "'s off");
            if (item.on == item.off) fail(k["switch"], what + "'s on and off are the same");
        } else if (k.count("number")) {
            item.kind = MenuItem::Kind::number;
            auto a = keys_of(k["number"], what + "'s number",
                             {"topic", "state", "min", "max", "step", "unit"});
            if (!a.count("topic") || !a.count("min") || !a.count("max"))
                fail(k["number"], what + "'s number needs a topic, min and max");
            item.topic = topic_of(a["topic"], what + "'s topic");
            if (a.count("state")) item.state = state_of(a["state"], what + "'s state", names);
            item.min = real_of(a["min"], what + "'s min");
            item.max = real_of(a["max"], what + "'s max");
            if (a.count("step")) item.step = real_of(a["step"], what + "'s step");
            if (a.count("unit")) item.unit = text_of(a["unit"], what + "'s unit");
            if (item.min >= item.max) fail(a["max"], what + "'s max must be above its min");
            if (item.step <= 0 || item.step > item.max - item.min)
                fail(a.count("step") ? a["step"] : k["number"],
                     what + "'s step must be above 0 and at most max - min");
            // Decimals as the step has them: 0.5 shows and sends one.
            const std::string step = a.count("step") ? a["step"].Scalar() : "1";
            const size_t dot = step.find('.');
            item.precision =
                dot == std::string::npos ? 0 : int(std::min<size_t>(step.size() - dot - 1, 6));
        } else {
            item.kind = MenuItem::Kind::selection;
            auto a = keys_of(k["select"], what + "'s select", {"topic", "state", "options"});
            if (!a.count("topic") || !a.count("options") || !a["options"].IsSequence() ||
                a["options"].size() == 0)
                fail(k["select"], what + "'s select needs a topic and options, a list");
            item.topic = topic_of(a["topic"], what + "'s topic");
            if (a.count("state")) item.state = state_of(a["state"], what + "'s state", names);
            for (const YAML::Node &o : a["options"])
                item.options.push_back(text_of(o, what + "'s option"));
        }
        out.push_back(std::move(item));
    }
}

MenuConfig menu_of(const YAML::Node &n, const std::map<std::string, Name> &names) {
    auto k =
        keys_of(n, "menu", {"open", "up", "down", "select", "back", "timeout", "pass", "items"});
    MenuConfig m;
    for (const auto &[key, field] :
         {std::pair{"open", &MenuConfig::open_key}, std::pair{"up", &MenuConfig::up},
          std::pair{"down", &MenuConfig::down}, std::pair{"select", &MenuConfig::select},
          std::pair{"back", &MenuConfig::back}}) {
        if (!k.count(key)) fail(n, std::string("the menu needs its ") + key + " key");
        m.*field = key_of(k[key], std::string("the menu's ") + key);
    }
    const int walk[] = {m.up, m.down, m.select, m.back};
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = i + 1; j < 4; ++j)
            if (walk[i] == walk[j])
                fail(n, "the menu's up, down, select and back must be four keys");
    if (k.count("timeout"))
        m.timeout_s = unsigned(number_of(k["timeout"], "the menu's timeout", 0, 3600));
    if (k.count("pass")) m.pass_keys = bool_of(k["pass"], "the menu's pass");
    if (!k.count("items")) fail(n, "the menu needs items");
    size_t count = 0;
    menu_items_of(k["items"], "the menu", 1, m.items, count, names);
    return m;
}

unsigned minute_of(const YAML::Node &n, const std::string &what) {
    const std::string t = text_of(n, what);
    unsigned h = 0, m = 0;
    char end = 0;
    if (std::sscanf(t.c_str(), "%2u:%2u%c", &h, &m, &end) != 2 || h > 23 || m > 59 || t.size() != 5)
        fail(n, what + " must be a time of day, HH:MM, not '" + t + "'");
    return h * 60 + m;
}

BacklightConfig backlight_of(const YAML::Node &n) {
    auto k = keys_of(n, "backlight", {"level", "dim", "idle", "off", "wake_only"});
    BacklightConfig b;
    b.on = true;
    if (k.count("level"))
        b.level = unsigned(number_of(k["level"], "the backlight's level", 1, 255));
    if (k.count("dim")) b.dim_level = unsigned(number_of(k["dim"], "the backlight's dim", 0, 255));
    if (b.dim_level > b.level) fail(k["dim"], "the backlight's dim is above its level");
    if (k.count("idle"))
        b.idle_s = unsigned(number_of(k["idle"], "the backlight's idle", 0, 86400));
    if (k.count("off")) {
        auto o = keys_of(k["off"], "the backlight's off", {"from", "to"});
        if (!o.count("from") || !o.count("to"))
            fail(k["off"], "the backlight's off needs from and to (HH:MM)");
        b.off_from = minute_of(o["from"], "the backlight's off from");
        b.off_to = minute_of(o["to"], "the backlight's off to");
    }
    if (k.count("wake_only")) b.wake_only = bool_of(k["wake_only"], "the backlight's wake_only");
    return b;
}

PanelConfig parse(const YAML::Node &root) {
    PanelConfig config;
    if (root.IsNull()) fail(root, "the panel file is empty: it needs at least one page");
    auto top = keys_of(root, "the panel file",
                       {"values", "icons", "pages", "keys", "messages", "menu", "backlight"});

    std::map<std::string, Name> names;
    if (top.count("values")) {
        expect_map(top["values"], "values");
        for (const auto &kv : top["values"]) {
            const std::string name = name_of(kv.first, "the value's name");
            if (config.values.size() >= max_values)
                fail(kv.first, "more than " + std::to_string(max_values) + " values");
            if (!names.emplace(name, Name{Name::Kind::value, int(config.values.size())}).second)
                fail(kv.first, "the name '" + name + "' is given twice");
            config.values.push_back(value_of(name, kv.second));
        }
    }
    if (top.count("icons")) {
        expect_map(top["icons"], "icons");
        for (const auto &kv : top["icons"]) {
            const std::string name = name_of(kv.first, "the icon's name");
            if (config.icons.size() >= max_icons)
                fail(kv.first, "more than " + std::to_string(max_icons) +
                                   " icons: the display has 8 custom characters");
            if (!names.emplace(name, Name{Name::Kind::icon, int(config.icons.size())}).second)
                fail(kv.first, "the name '" + name + "' is given twice");
            config.icons.push_back(icon_of(name, kv.second));
        }
    }
    if (top.count("keys")) {
        auto k = keys_of(top["keys"], "keys", {"next", "previous", "pass"});
        if (k.count("next")) config.next_key = key_of(k["next"], "keys' next");
        if (k.count("previous")) config.previous_key = key_of(k["previous"], "keys' previous");
        if (k.count("pass")) config.pass_keys = bool_of(k["pass"], "keys' pass");
        if (config.next_key >= 0 && config.next_key == config.previous_key)
            fail(top["keys"], "keys' next and previous are the same key");
    }
    if (top.count("messages")) {
        auto k = keys_of(top["messages"], "messages",
                         {"topic", "notify", "seconds", "priority", "scroll"});
        MessagesConfig &m = config.messages;
        if (k.count("topic")) {
            m.topic = text_of(k["topic"], "messages' topic");
            if (m.topic.empty() || m.topic.find_first_of("+#") != std::string::npos)
                fail(k["topic"], "messages' topic must be one topic, without wildcards");
        }
        if (k.count("notify")) m.notify = bool_of(k["notify"], "messages' notify");
        if (k.count("seconds"))
            m.defaults.seconds = unsigned(number_of(k["seconds"], "messages' seconds", 0, 3600));
        if (k.count("priority"))
            m.defaults.priority = int(number_of(k["priority"], "messages' priority", -100, 100));
        if (k.count("scroll"))
            m.defaults.scroll_ms =
                unsigned(number_of(k["scroll"], "messages' scroll (ms a step)", 100, 5000));
    }
    if (top.count("menu")) config.menu = menu_of(top["menu"], names);
    if (top.count("backlight")) config.backlight = backlight_of(top["backlight"]);
    if (!top.count("pages") || !top["pages"].IsSequence() || top["pages"].size() == 0)
        fail(top.count("pages") ? top["pages"] : root,
             "the panel file needs pages: a list of at least one page");
    const NameLookup lookup = [&](std::string_view name) -> std::optional<Name> {
        const auto found = names.find(std::string(name));
        if (found == names.end()) return std::nullopt;
        return found->second;
    };
    std::set<std::string> page_names;
    for (const YAML::Node &p : top["pages"]) {
        if (config.pages.size() >= max_pages)
            fail(p, "more than " + std::to_string(max_pages) + " pages");
        PageConfig page;
        page.name = "page " + std::to_string(config.pages.size() + 1);
        auto k = keys_of(p, page.name, {"name", "rows", "dwell", "when"});
        if (k.count("name")) page.name = text_of(k["name"], page.name + "'s name");
        if (page.name.empty() || !page_names.insert(page.name).second)
            fail(k.count("name") ? k["name"] : p,
                 "the page name '" + page.name + "' is given twice");
        const std::string what = "the page '" + page.name + "'";
        if (!k.count("rows") || !k["rows"].IsSequence() || k["rows"].size() < 1 ||
            k["rows"].size() > 2)
            fail(k.count("rows") ? k["rows"] : p,
                 what + " needs rows: a list of one or two templates");
        for (size_t r = 0; r < k["rows"].size(); ++r) {
            const YAML::Node &row = k["rows"][r];
            const std::string text = text_of(row, what + "'s row " + std::to_string(r + 1));
            std::string error;
            if (!parse_template(text, lookup, page.rows[r], error))
                fail(row, what, ", row ", std::to_string(r + 1), ": ", error);
            if (page.rows[r].least_cells() > row_cells)
                fail(row, what + ", row " + std::to_string(r + 1) + " takes at least " +
                              std::to_string(page.rows[r].least_cells()) + " cells; a row has " +
                              std::to_string(row_cells));
        }
        if (k.count("dwell"))
            page.dwell_s = unsigned(number_of(k["dwell"], what + "'s dwell", 0, 3600));
        if (k.count("when")) page.when = condition_of(k["when"], what + "'s when", names);
        config.pages.push_back(std::move(page));
    }
    return config;
}

}  // namespace

std::optional<PanelConfig> parse_panel_text(std::string_view text, const std::string &name,
                                            std::string &error) {
    const auto at = [&](int line, const std::string &what) {
        error = name + (line > 0 ? ":" + std::to_string(line) : "") + ": " + what;
    };
    if (text.size() > max_panel_file_size) {
        at(0, "more than " + std::to_string(max_panel_file_size / 1024) +
                  " KiB; a panel file is far smaller");
        return std::nullopt;
    }
    if (!is_utf8(text)) {
        // The line of the first ill-formed sequence.
        std::string_view rest = text;
        size_t line = 1;
        while (!rest.empty()) {
            const std::string_view before = rest;
            const char32_t c = zentak::rom::next_code_point(rest);
            const size_t used = before.size() - rest.size();
            if (c == 0xFFFD && before.substr(0, used) != "\xEF\xBF\xBD") break;
            line += c == '\n';
        }
        at(int(line), "not UTF-8 text");
        return std::nullopt;
    }
    try {
        const YAML::Node root = YAML::Load(std::string(text));
        PanelConfig config = parse(root);
        config.file = name;
        return config;
    } catch (const Mistake &m) {
        at(m.line, m.what);
    } catch (const YAML::Exception &e) {
        at(e.mark.is_null() ? 0 : e.mark.line + 1, e.msg);
    }
    return std::nullopt;
}

std::optional<PanelConfig> load_panel_file(const std::string &path, std::string &error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the panel file " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::string text(max_panel_file_size + 1, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    return parse_panel_text(text, path, error);
}

}  // namespace mqtt::panel

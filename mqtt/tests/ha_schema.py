# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""Home Assistant's MQTT discovery schema as its documentation gives it
(home-assistant.io/integrations/<platform>.mqtt/, "Configuration Variables";
device triggers: device_trigger.mqtt; the device-based form: mqtt/, "Device
discovery payload"), for the platforms zentak-mqtt uses: every key a config
may carry, its type, the keys it must carry and the values an enumerated key
may take."""

STRING, INT, NUMBER, BOOL, LIST, MAP, TEMPLATE = "string", "int", "number", "bool", "list", "map", "template"

ENTITY_CATEGORIES = {"config", "diagnostic"}

# Keys every MQTT entity takes.
COMMON = {
    "availability": LIST, "availability_mode": STRING, "availability_template": TEMPLATE,
    "availability_topic": STRING, "device": MAP, "enabled_by_default": BOOL, "encoding": STRING,
    "entity_category": STRING, "entity_picture": STRING, "icon": STRING,
    "json_attributes_template": TEMPLATE, "json_attributes_topic": STRING, "name": STRING,
    "object_id": STRING, "default_entity_id": STRING, "origin": MAP, "payload_available": STRING,
    "payload_not_available": STRING, "platform": STRING, "qos": INT, "unique_id": STRING,
}

PLATFORMS = {
    "text": {
        "keys": {"command_template": TEMPLATE, "command_topic": STRING, "max": INT, "min": INT,
                 "mode": STRING, "pattern": STRING, "retain": BOOL, "state_topic": STRING,
                 "value_template": TEMPLATE},
        "required": {"command_topic"},
        "enums": {"mode": {"text", "password"}},
    },
    "number": {
        "keys": {"command_template": TEMPLATE, "command_topic": STRING, "device_class": STRING,
                 "max": NUMBER, "min": NUMBER, "mode": STRING, "optimistic": BOOL,
                 "payload_reset": STRING, "retain": BOOL, "state_topic": STRING, "step": NUMBER,
                 "unit_of_measurement": STRING, "value_template": TEMPLATE},
        "required": {"command_topic"},
        "enums": {"mode": {"auto", "box", "slider"}},
    },
    "button": {
        "keys": {"command_template": TEMPLATE, "command_topic": STRING, "device_class": STRING,
                 "payload_press": STRING, "retain": BOOL},
        "required": {"command_topic"},
        "enums": {"device_class": {"identify", "restart", "update"}},
    },
    # home-assistant.io/integrations/select.mqtt/
    "select": {
        "keys": {"command_template": TEMPLATE, "command_topic": STRING, "optimistic": BOOL,
                 "options": LIST, "retain": BOOL, "state_topic": STRING,
                 "value_template": TEMPLATE},
        "required": {"command_topic", "options"},
        "enums": {},
    },
    # home-assistant.io/integrations/notify.mqtt/: send_message's text is the payload.
    "notify": {
        "keys": {"command_template": TEMPLATE, "command_topic": STRING, "retain": BOOL,
                 "message_expiry_interval": MAP, "visible_by_default": BOOL},
        "required": set(),
        "enums": {},
    },
    # home-assistant.io/integrations/light.mqtt/, the default schema.
    "light": {
        "keys": {"brightness_command_template": TEMPLATE, "brightness_command_topic": STRING,
                 "brightness_scale": INT, "brightness_state_topic": STRING,
                 "brightness_value_template": TEMPLATE, "color_mode_state_topic": STRING,
                 "color_mode_value_template": TEMPLATE, "color_temp_command_template": TEMPLATE,
                 "color_temp_command_topic": STRING, "color_temp_kelvin": BOOL,
                 "color_temp_state_topic": STRING, "color_temp_value_template": TEMPLATE,
                 "command_topic": STRING, "effect_command_template": TEMPLATE,
                 "effect_command_topic": STRING, "effect_list": LIST, "effect_state_topic": STRING,
                 "effect_value_template": TEMPLATE, "hs_command_template": TEMPLATE,
                 "hs_command_topic": STRING, "hs_state_topic": STRING, "hs_value_template": TEMPLATE,
                 "max_kelvin": INT, "max_mireds": INT, "min_kelvin": INT, "min_mireds": INT,
                 "on_command_type": STRING, "optimistic": BOOL, "payload_off": STRING,
                 "payload_on": STRING, "retain": BOOL, "rgb_command_template": TEMPLATE,
                 "rgb_command_topic": STRING, "rgb_state_topic": STRING,
                 "rgb_value_template": TEMPLATE, "rgbw_command_template": TEMPLATE,
                 "rgbw_command_topic": STRING, "rgbw_state_topic": STRING,
                 "rgbw_value_template": TEMPLATE, "rgbww_command_template": TEMPLATE,
                 "rgbww_command_topic": STRING, "rgbww_state_topic": STRING,
                 "rgbww_value_template": TEMPLATE, "schema": STRING, "state_topic": STRING,
                 "state_value_template": TEMPLATE, "supported_color_modes": LIST,
                 "white_command_topic": STRING, "white_scale": INT, "xy_command_template": TEMPLATE,
                 "xy_command_topic": STRING, "xy_state_topic": STRING,
                 "xy_value_template": TEMPLATE},
        "required": {"command_topic"},
        "enums": {"on_command_type": {"last", "first", "brightness"}, "schema": {"default"}},
    },
    "event": {
        "keys": {"device_class": STRING, "event_types": LIST, "state_topic": STRING,
                 "value_template": TEMPLATE},
        "required": {"state_topic", "event_types"},
        "enums": {"device_class": {"button", "doorbell", "motion"}},
    },
    "sensor": {
        "keys": {"device_class": STRING, "expire_after": INT, "force_update": BOOL,
                 "last_reset_value_template": TEMPLATE, "options": LIST,
                 "suggested_display_precision": INT, "state_class": STRING,
                 "state_topic": STRING, "unit_of_measurement": STRING,
                 "value_template": TEMPLATE},
        "required": {"state_topic"},
        "enums": {"state_class": {"measurement", "measurement_angle", "total", "total_increasing"},
                  # A sensor cannot be a setting: Home Assistant refuses "config" here.
                  "entity_category": {"diagnostic"}},
    },
}

# A device trigger is no entity: none of the entity keys above (no name,
# unique_id or availability), and a device it belongs to.
DEVICE_TRIGGER = {
    "keys": {"automation_type": STRING, "device": MAP, "payload": STRING, "platform": STRING,
             "qos": INT, "subtype": STRING, "topic": STRING, "type": STRING,
             "value_template": TEMPLATE},
    "required": {"automation_type", "topic", "type", "subtype", "device"},
    "enums": {"automation_type": {"trigger"}},
}
# Types and subtypes the frontend words itself ("Key 1" pressed); others show as they are.
TRIGGER_TYPES = {"button_short_press", "button_short_release", "button_long_press",
                 "button_long_release", "button_double_press", "button_triple_press",
                 "button_quadruple_press", "button_quintuple_press"}

# The device-based form: device and origin once, options its components
# share, and the components by their IDs, each naming its platform.
DEVICE_BASED_KEYS = {
    "device": MAP, "origin": MAP, "components": MAP, "availability": LIST,
    "availability_mode": STRING, "availability_template": TEMPLATE, "availability_topic": STRING,
    "payload_available": STRING, "payload_not_available": STRING, "command_topic": STRING,
    "state_topic": STRING, "qos": INT, "encoding": STRING,
}
SHARED_WITH_ENTITIES = set(DEVICE_BASED_KEYS) - {"components"}
COMPONENT_ID = r"^[a-zA-Z0-9_-]+$"

DEVICE_KEYS = {"configuration_url", "connections", "hw_version", "identifiers", "manufacturer",
               "model", "model_id", "name", "serial_number", "suggested_area", "sw_version",
               "via_device"}
ORIGIN_KEYS = {"name", "sw_version", "support_url"}
AVAILABILITY_KEYS = {"topic", "payload_available", "payload_not_available", "value_template"}


def _type_ok(kind, value):
    if kind in (STRING, TEMPLATE):
        return isinstance(value, str)
    if kind == INT:
        return isinstance(value, int) and not isinstance(value, bool)
    if kind == NUMBER:
        return isinstance(value, (int, float)) and not isinstance(value, bool)
    if kind == BOOL:
        return isinstance(value, bool)
    if kind == LIST:
        return isinstance(value, list)
    return isinstance(value, dict)


def check_config(platform, config):
    """What is wrong with a discovery config, as a list of messages ([] when nothing)."""
    schema = PLATFORMS.get(platform)
    if schema is None:
        return [f"platform {platform} is not one zentak-mqtt should use"]
    keys = dict(COMMON, **schema["keys"])
    problems = [f"unknown key {k}" for k in config if k not in keys]
    problems += [f"{k}: not a {keys[k]}" for k, v in config.items() if k in keys and not _type_ok(keys[k], v)]
    problems += [f"missing {k}" for k in schema["required"] if k not in config]
    enums = dict({"entity_category": ENTITY_CATEGORIES, "availability_mode": {"all", "any", "latest"}},
                 **schema["enums"])
    problems += [f"{k}: {config[k]!r} not one of {sorted(v)}" for k, v in enums.items()
                 if k in config and config[k] not in v]
    if not 0 <= config.get("qos", 0) <= 2:
        problems.append("qos outside 0-2")
    if "availability" in config and "availability_topic" in config:
        problems.append("availability and availability_topic together")
    for entry in config.get("availability", []):
        if "topic" not in entry or set(entry) - AVAILABILITY_KEYS:
            problems.append(f"availability entry {entry}")
    device = config.get("device", {})
    problems += [f"device: unknown key {k}" for k in device if k not in DEVICE_KEYS]
    if "device" in config and not device.get("identifiers") and not device.get("connections"):
        problems.append("device without identifiers or connections")
    for k in ("identifiers", "name", "model", "sw_version", "hw_version"):
        if k not in device:
            problems.append(f"device block without {k}")
    origin = config.get("origin")
    if origin is not None and ("name" not in origin or set(origin) - ORIGIN_KEYS):
        problems.append(f"origin {origin}")
    if "unique_id" not in config:
        problems.append("no unique_id: Home Assistant could not keep the entity's settings")
    if platform in ("text", "number") and "min" in config and "max" in config and config["min"] > config["max"]:
        problems.append("min above max")
    if platform == "text" and not 0 <= config.get("max", 255) <= 255:
        problems.append("text max outside 0-255")
    if platform == "event" and (not config.get("event_types") or
                                not all(isinstance(t, str) for t in config["event_types"])):
        problems.append("event_types must be a list of names")
    return problems


def check_device_trigger(config):
    problems = [f"unknown key {k}" for k in config if k not in DEVICE_TRIGGER["keys"]]
    problems += [f"{k}: not a {DEVICE_TRIGGER['keys'][k]}" for k, v in config.items()
                 if k in DEVICE_TRIGGER["keys"] and not _type_ok(DEVICE_TRIGGER["keys"][k], v)]
    problems += [f"missing {k}" for k in DEVICE_TRIGGER["required"] if k not in config]
    if config.get("automation_type", "trigger") != "trigger":
        problems.append("automation_type must be trigger")
    if config.get("type") not in TRIGGER_TYPES:
        problems.append(f"type {config.get('type')!r} is not one the frontend words")
    device = config.get("device", {})
    if not device.get("identifiers") and not device.get("connections"):
        problems.append("device without identifiers or connections")
    return problems


def check_device_config(config):
    """What is wrong with a device-based discovery config ([] when nothing):
    the shared part, then each component as Home Assistant sees it (an entity
    with the shared options it does not set itself; a trigger as given, with
    the device)."""
    import re
    problems = [f"unknown key {k}" for k in config if k not in DEVICE_BASED_KEYS]
    problems += [f"{k}: not a {DEVICE_BASED_KEYS[k]}" for k, v in config.items()
                 if k in DEVICE_BASED_KEYS and not _type_ok(DEVICE_BASED_KEYS[k], v)]
    problems += [f"missing {k}" for k in ("device", "origin", "components") if k not in config]
    triggers = set()
    for cid, component in config.get("components", {}).items():
        where = f"component {cid}: "
        if not re.match(COMPONENT_ID, cid):
            problems.append(where + "ID outside [a-zA-Z0-9_-]")
        platform = component.get("platform")
        if platform is None:
            problems.append(where + "no platform")
            continue
        if set(component) == {"platform"}:
            continue  # a component removed from the device: its platform alone
        if platform == "device_automation":
            problems += [where + p for p in check_device_trigger(dict(component, device=config.get("device", {})))]
            key = (component.get("type"), component.get("subtype"))
            if key in triggers:
                problems.append(where + f"a second trigger {key}: type and subtype must be unique on a device")
            triggers.add(key)
            continue
        merged = {k: v for k, v in config.items() if k in SHARED_WITH_ENTITIES}
        merged.update(component)
        problems += [where + p for p in check_config(platform, merged)]
    return problems

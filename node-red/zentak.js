// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Node-RED nodes for a zentak module on MQTT, as zentak-mqtt publishes it:
// a board (its broker and topic prefix) and the keys, display and settings
// nodes that use it. Plain JavaScript over the mqtt package: nothing native
// to rebuild when Node.js is upgraded.
"use strict";

const mqtt = require("mqtt");

// The names of zentak-mqtt(8): either spelling of each setting, and its
// state topic under the first.
const SETTINGS = {
    trigger: "trigger", hyst: "hyst", keyPtr: "keyPtr", key_ptr: "keyPtr",
    keySize: "keySize", key_size: "keySize", debounce: "debounce", repeat: "repeat",
    timebase: "timebase", defaultBL: "defaultBL", default_bl: "defaultBL",
};

function boardName(prefix) {
    return prefix.split("/").filter(Boolean).pop() || prefix;
}

module.exports = function (RED) {
    // One connection a board, shared by its nodes; each subscription is
    // kept so that it is made again after a reconnect.
    function ZentakBoard(config) {
        RED.nodes.createNode(this, config);
        const node = this;
        node.prefix = (config.prefix || "").replace(/\/+$/, "");
        node.board = boardName(node.prefix);
        node.handlers = new Map();  // topic -> [callback]
        node.users = new Set();
        const options = {
            clientId: "node-red-zentak-" + node.id + "-" + Math.random().toString(16).slice(2, 8),
            reconnectPeriod: 2000,
            connectTimeout: 10000,
            protocolVersion: 5,
        };
        if (node.credentials && node.credentials.username) options.username = node.credentials.username;
        if (node.credentials && node.credentials.password) options.password = node.credentials.password;
        node.client = mqtt.connect(config.broker || "mqtt://localhost:1883", options);
        const status = (fill, text) => {
            for (const user of node.users) user.status({fill, shape: "dot", text});
        };
        node.client.on("connect", () => {
            status("green", node.board);
            for (const topic of node.handlers.keys()) node.client.subscribe(topic, {qos: 1});
        });
        node.client.on("close", () => status("red", "no broker"));
        node.client.on("error", (err) => node.warn("zentak board " + node.prefix + ": " + err.message));
        node.client.on("message", (topic, payload, packet) => {
            for (const callback of node.handlers.get(topic) || []) callback(payload.toString("utf8"), packet);
        });
        node.subscribe = (suffix, callback) => {
            const topic = node.prefix + "/" + suffix;
            if (!node.handlers.has(topic)) {
                node.handlers.set(topic, []);
                if (node.client.connected) node.client.subscribe(topic, {qos: 1});
            }
            node.handlers.get(topic).push(callback);
        };
        // Commands are never retained: a retained one would act again at
        // every start of the bridge.
        node.command = (suffix, payload) =>
            node.client.publish(node.prefix + "/" + suffix + "/set", String(payload), {qos: 1, retain: false});
        node.use = (user) => {
            node.users.add(user);
            user.status(node.client.connected ? {fill: "green", shape: "dot", text: node.board}
                                              : {fill: "red", shape: "ring", text: "connecting"});
        };
        node.on("close", (done) => node.client.end(false, {}, done));
    }
    RED.nodes.registerType("zentak-board", ZentakBoard, {
        credentials: {username: {type: "text"}, password: {type: "password"}},
    });

    function boardOf(node, config) {
        const board = RED.nodes.getNode(config.board);
        if (!board) {
            node.status({fill: "red", shape: "ring", text: "no board"});
            return null;
        }
        board.use(node);
        return board;
    }

    // A message per key: {code, name, board}; code is null for a key that
    // came from zentak_keyd's input device, which gives no module code.
    function ZentakKeys(config) {
        RED.nodes.createNode(this, config);
        const node = this;
        const board = boardOf(node, config);
        if (!board) return;
        board.subscribe("key", (text, packet) => {
            if (packet.retain) return;  // keys are events; an old one is no press
            let event;
            try {
                event = JSON.parse(text);
            } catch (err) {
                return node.warn("not a key event: " + text);
            }
            const code = Number.isInteger(event.code) ? event.code : null;
            node.send({topic: board.prefix + "/key",
                       payload: {code, name: event.event_type, board: board.board}});
        });
    }
    RED.nodes.registerType("zentak keys", ZentakKeys);

    // Text to a row (msg.row 1 or 2 overrides the node's), msg.clear to clear
    // both rows, msg.backlight 0 to 255.
    function ZentakDisplay(config) {
        RED.nodes.createNode(this, config);
        const node = this;
        const board = boardOf(node, config);
        if (!board) return;
        node.on("input", (msg, send, done) => {
            if (msg.clear === true || msg.payload === "clear" && msg.topic === "clear") {
                board.command("display/clear", "PRESS");
            } else if (msg.backlight !== undefined) {
                const value = Number(msg.backlight);
                if (!Number.isInteger(value) || value < 0 || value > 255)
                    return done("backlight must be 0 to 255, not " + msg.backlight);
                board.command("display/backlight", value);
            } else {
                const row = Number(msg.row !== undefined ? msg.row : config.row || 1);
                if (row !== 1 && row !== 2) return done("row must be 1 or 2, not " + msg.row);
                board.command("display/row" + row,
                              typeof msg.payload === "string" ? msg.payload : JSON.stringify(msg.payload));
            }
            done();
        });
    }
    RED.nodes.registerType("zentak display", ZentakDisplay);

    // A number in writes the setting; the value the module reads back comes
    // out, whoever wrote it.
    function ZentakSetting(config) {
        RED.nodes.createNode(this, config);
        const node = this;
        const board = boardOf(node, config);
        if (!board) return;
        const fixed = SETTINGS[config.setting];
        if (fixed) {
            board.subscribe("setting/" + fixed, (text) =>
                node.send({topic: fixed, payload: Number(text), board: board.board}));
        }
        node.on("input", (msg, send, done) => {
            const name = SETTINGS[msg.setting !== undefined ? msg.setting : config.setting];
            if (!name) return done("no such setting: " + (msg.setting || config.setting));
            const value = Number(msg.payload);
            if (!Number.isInteger(value) || value < 0) return done("not a setting value: " + msg.payload);
            board.command("setting/" + name, value);
            done();
        });
    }
    RED.nodes.registerType("zentak setting", ZentakSetting);
};

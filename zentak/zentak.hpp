// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// The C++ interface: zentak::Module owns one connection to a module and has a
// method for every operation, each a call of the C interface in zentak.h with
// exactly its transactions and pauses. Header-only, so it adds nothing to the
// library's ABI.
//
// A failed transaction becomes a zentak::BusError (a std::system_error
// carrying its errno and the failure's class), thrown
// once the operation has run to its end (as in C, the rest of its
// transactions and its pause still go out). Each method clears the thread's
// failure status (zentak_clearError()) before its call and reads it after.
//
// Several threads may call one Module's methods at once (the library keeps
// each operation whole); closing, moving or destroying it must not overlap
// them.
#ifndef ZENTAK_ZENTAK_HPP
#define ZENTAK_ZENTAK_HPP

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "zentak/compound.hpp"
#include "zentak/zentak.h"

namespace zentak {

class Hold;

// A failure of the bus or the module: a std::system_error with the class
// zentak_fault_class() gives its errno (ZENTAK_FAULT_TRANSIENT, ...).
class BusError : public std::system_error {
  public:
    BusError(int error, const std::string &what)
        : std::system_error(error, std::generic_category(), what) {}
    int fault_class() const noexcept { return zentak_fault_class(code().value()); }
    // "transient", "no answer", ...
    const char *fault_name() const noexcept { return zentak_fault_name(fault_class()); }
};

// What a connection met since it was made (zentak_faults()).
struct FaultCounts {
    std::array<uint32_t, ZENTAK_FAULT_CLASSES> failures{};  // by class
    uint32_t retries = 0;
    uint32_t recovered = 0;
    uint32_t keys_lost = 0;
    uint32_t display_failed = 0;
};

// Text as display codes, as zentak_map_text() gives them.
struct MappedText {
    std::vector<uint8_t> codes;  // one per character, '?' for what the ROM lacks
    size_t missing = 0;          // characters the ROM lacks, and ill-formed sequences
};

// UTF-8 text as the codes of rom (ZENTAK_ROM_A00 or ZENTAK_ROM_A02);
// std::invalid_argument for another rom.
inline MappedText map_text(std::string_view text, int rom = ZENTAK_ROM_A00) {
    MappedText out;
    out.codes.resize(text.size());  // never more codes than bytes
    size_t count = 0;
    if (zentak_map_text(text.data(), text.size(), rom, out.codes.data(), out.codes.size(), &count,
                        &out.missing) != 0)
        throw std::invalid_argument("zentak: no such character ROM: " + std::to_string(rom));
    out.codes.resize(count);
    return out;
}

class Module {
  public:
    // The module at address on the default bus (ZENTAK_I2C_BUS, else the
    // build's bus, else /dev/i2c-1 or /dev/i2c-0).
    explicit Module(uint8_t address) : Module(std::string_view{}, address) {}

    // The module at address on a named bus: "3" or "/dev/i2c-3"; empty for
    // the default bus. Joining sends nothing: a missing module shows in the
    // first operation.
    Module(std::string_view bus, uint8_t address) : address_(address) {
        const std::string bus_text(bus);
        char path[PATH_MAX];
        if (zentak_bus_path(bus_text.c_str(), path, sizeof path) != 0) {
            const int error = errno;  // before the message is built
            throw std::system_error(error, std::generic_category(),
                                    "zentak: no bus device for \"" + bus_text + "\"");
        }
        bus_path_ = path;
        handle_ = zentak_join_bus(bus_text.c_str(), address);
        if (handle_ < 0) {
            const int error = errno;
            throw BusError(error, "zentak: joining the module at " + where());
        }
    }

    Module(const Module &) = delete;
    Module &operator=(const Module &) = delete;
    Module(Module &&other) noexcept
        : handle_(std::exchange(other.handle_, -1)),
          address_(other.address_),
          bus_path_(std::move(other.bus_path_)) {}
    Module &operator=(Module &&other) noexcept {
        if (this != &other) {
            close_quietly();
            handle_ = std::exchange(other.handle_, -1);
            address_ = other.address_;
            bus_path_ = std::move(other.bus_path_);
        }
        return *this;
    }
    ~Module() { close_quietly(); }

    // Ends the connection now; later operations throw EBADF. Closing a
    // closed module does nothing. Throws (EBUSY) while this thread holds it.
    void close() {
        if (handle_ < 0) return;
        if (zentak_close(handle_) != 0) fail("close()", errno);
        handle_ = -1;
    }

    // The C interface's handle (-1 once closed), for calls of zentak.h.
    int handle() const noexcept { return handle_; }
    uint8_t address() const noexcept { return address_; }
    // The bus device the connection was opened on, e.g. "/dev/i2c-1".
    const std::string &bus() const noexcept { return bus_path_; }
    bool is_open() const noexcept { return handle_ >= 0; }

    // --- Bus faults (see zentak.h) --------------------------------------------

    // How many times at most an exchange whose repeat is harmless is made
    // again (0 to 10, 0: never; -1: the process's default).
    void set_retry(int repeats) {
        if (handle_ < 0) fail("set_retry()", EBADF);
        if (zentak_set_retry(handle_, repeats) != 0) fail("set_retry()", errno);
    }
    int retry() const {
        if (handle_ < 0) fail("retry()", EBADF);
        const int repeats = zentak_retry(handle_);
        if (repeats < 0) fail("retry()", errno);
        return repeats;
    }
    FaultCounts faults() const {
        if (handle_ < 0) fail("faults()", EBADF);
        zentak_fault_counts c{};
        if (zentak_faults(handle_, &c) != 0) fail("faults()", errno);
        FaultCounts out;
        std::copy(std::begin(c.failures), std::end(c.failures), out.failures.begin());
        out.retries = c.retries;
        out.recovered = c.recovered;
        out.keys_lost = c.keys_lost;
        out.display_failed = c.display_failed;
        return out;
    }

    // Keeps the module for a sequence of operations until the guard ends.
    [[nodiscard]] Hold hold();

    struct WriteCounts {
        uint32_t display = 0, settings = 0;
        bool operator==(const WriteCounts &) const = default;
    };
    // The counts of display and settings writes by every program (see
    // zentak_write_counts()); none where they cannot be known, when a picture
    // of the display is to be taken as unknown.
    std::optional<WriteCounts> write_counts() const {
        if (handle_ < 0) fail("write_counts()", EBADF);
        WriteCounts counts;
        if (zentak_write_counts(handle_, &counts.display, &counts.settings) == 0) return counts;
        if (errno != ENOENT) fail("write_counts()", errno);
        return std::nullopt;
    }

    // --- The key claim (see zentak.h) ---------------------------------------
    //
    // key(), key_in() and clear_keys() throw EBUSY, naming who reads the
    // keys, while another process holds the claim; they send nothing then.

    // Takes the claim now; throws EBUSY while another process holds it.
    void claim_keys() {
        if (handle_ < 0) fail("claim_keys()", EBADF);
        if (zentak_claim_keys(handle_) != 0) fail("claim_keys()", errno);
    }
    void release_keys() {
        if (handle_ < 0) fail("release_keys()", EBADF);
        if (zentak_release_keys(handle_) != 0) fail("release_keys()", errno);
    }
    struct KeysHolder {
        int32_t pid = 0;   // 0 where it cannot be told
        std::string name;  // the program's name, "" where it cannot be told
    };
    // The other process that takes this module's keys, if one does.
    std::optional<KeysHolder> keys_holder() const {
        if (handle_ < 0) fail("keys_holder()", EBADF);
        KeysHolder holder;
        char name[64] = "";
        const int held = zentak_keys_holder(handle_, &holder.pid, name, sizeof name);
        if (held < 0) fail("keys_holder()", errno);
        if (held == 0) return std::nullopt;
        holder.name = name;
        return holder;
    }
    // The stable path of the input device zentak_keyd makes for this module
    // ("/dev/input/by-zentak/i2c-1-3c"); it exists while keyd runs.
    std::string key_device() const {
        if (handle_ < 0) fail("key_device()", EBADF);
        char path[PATH_MAX];
        if (zentak_key_device(handle_, path, sizeof path) != 0) fail("key_device()", errno);
        return path;
    }

    // --- Settings memory, identity, reset ----------------------------------

    // The firmware version, "major.minor" (e.g. "2.10").
    std::string version() {
        char text[8];
        run("version()", [&] { sv3_Version(handle_, text); });
        return text;
    }
    uint16_t device_id() {
        return run("device_id()", [&] { return sv3_deviceID(handle_); });
    }
    uint8_t ee_read(uint8_t address) {
        return run("ee_read()", [&] { return sv3_eeread(handle_, address); });
    }
    void ee_write(uint8_t address, uint8_t value) {
        run("ee_write()", [&] { sv3_eewrite(handle_, address, value); });
    }
    // The module's reset, with its 1 ms pause.
    void reset() {
        run("reset()", [&] { sv3_reset(handle_); });
    }

    // --- Keypad --------------------------------------------------------------

    // The eight 16-bit replies to command, channel 0 first.
    std::array<uint16_t, 8> get16(uint8_t command) {
        std::array<uint16_t, 8> values{};
        get16(command, values);
        return values;
    }
    void get16(uint8_t command, std::span<uint16_t, 8> values) {
        run("get16()", [&] { ::get16(handle_, values.data(), command); });
    }
    std::array<uint16_t, 8> averages() {
        std::array<uint16_t, 8> values{};
        averages(values);
        return values;
    }
    void averages(std::span<uint16_t, 8> values) {
        run("averages()", [&] { average(handle_, values.data()); });
    }
    std::array<uint16_t, 8> deltas() {
        std::array<uint16_t, 8> values{};
        deltas(values);
        return values;
    }
    void deltas(std::span<uint16_t, 8> values) {
        run("deltas()", [&] { delta(handle_, values.data()); });
    }

    // The next code from the key buffer, 0 when it is empty.
    uint8_t key() {
        return run("key()", [&] { return ::key(handle_); });
    }
    // Every code waiting in the key buffer, oldest first, or at most limit
    // of them (zentak::take_keys). each(code) gets each code as soon as it is
    // taken, so a failure part-way (thrown once the drain ends) loses none;
    // a buffer that never empties throws EPROTO after 255 codes. Returns how
    // many were taken.
    template <class Each>
    unsigned take_keys(Each &&each, unsigned limit = all_waiting_keys) {
        if (handle_ < 0) fail("take_keys()", EBADF);
        const KeysTaken taken = zentak::take_keys(handle_, std::forward<Each>(each), limit);
        if (taken.error == EPROTO)
            fail("take_keys()", EPROTO,
                 "it keeps giving key codes, more than the 255 its buffer holds; check the "
                 "address");
        if (taken.error != 0) fail_with("take_keys()", taken.error);
        return taken.count;
    }
    std::vector<uint8_t> take_keys(unsigned limit = all_waiting_keys) {
        std::vector<uint8_t> codes;
        take_keys([&](uint8_t code) { codes.push_back(code); }, limit);
        return codes;
    }
    uint8_t keys_waiting() {
        return run("keys_waiting()", [&] { return keysBuf(handle_); });
    }
    void clear_keys() {
        run("clear_keys()", [&] { clrBuf(handle_); });
    }
    uint8_t key_in(uint8_t value) {
        return run("key_in()", [&] { return keyIn(handle_, value); });
    }
    uint8_t scan() {
        return run("scan()", [&] { return ::scan(handle_); });
    }
    void keypad_backlight(uint8_t value) {
        run("keypad_backlight()", [&] { bl(handle_, value); });
    }
    // The module's default keypad settings back in its settings memory.
    void restore_defaults() {
        run("restore_defaults()", [&] { EEreset(handle_); });
    }
    void sleep() {
        run("sleep()", [&] { zentak_sleep(handle_); });
    }

    // --- Keypad settings (written to the settings memory) --------------------

    void set_trigger(uint16_t value) {
        run("set_trigger()", [&] { trigger(handle_, value); });
    }
    void set_hysteresis(uint8_t value) {
        run("set_hysteresis()", [&] { hyst(handle_, value); });
    }
    void set_key_pointer(uint8_t value) {
        run("set_key_pointer()", [&] { keyPtr(handle_, value); });
    }
    void set_key_size(uint8_t value) {
        run("set_key_size()", [&] { keySize(handle_, value); });
    }
    void set_debounce(uint8_t value) {
        run("set_debounce()", [&] { ::debounce(handle_, value); });
    }
    void set_repeat(uint16_t value) {
        run("set_repeat()", [&] { ::repeat(handle_, value); });
    }
    void set_timebase(uint8_t value) {
        run("set_timebase()", [&] { ::timebase(handle_, value); });
    }
    void set_default_backlight(uint8_t value) {
        run("set_default_backlight()", [&] { defaultBL(handle_, value); });
    }

    // A setting of the table in compound.hpp, from the settings memory (a
    // 16-bit one in two reads under one hold).
    uint16_t read_setting(const KeypadSetting &setting) {
        if (handle_ < 0) fail("read_setting()", EBADF);
        const SettingRead read = read_keypad_setting(handle_, setting);
        if (read.error != 0) fail_with("read_setting()", read.error);
        return read.value;
    }
    // Writes it with its setter (the value cut to the setting's width).
    void write_setting(const KeypadSetting &setting, uint16_t value) {
        run("write_setting()", [&] { setting.write(handle_, value); });
    }

    // --- Display ---------------------------------------------------------------

    // The display's reset, with its 350 ms pause.
    void lcd_reset() {
        run("lcd_reset()", [&] { ::lcd_reset(handle_); });
    }
    // One HD44780 instruction, sent as it is.
    void lcd_command(uint8_t instruction) {
        run("lcd_command()", [&] { lcd_cmd(handle_, instruction); });
    }
    // One byte of character data at the cursor, sent as it is.
    void lcd_data(uint8_t data) {
        run("lcd_data()", [&] { lcd_write(handle_, data); });
    }
    void clear() {
        run("clear()", [&] { lcd_clear(handle_); });
    }
    void home() {
        run("home()", [&] { lcd_home(handle_); });
    }
    // Column 1..16, row 1..2; anything outside goes to the nearest edge.
    void set_cursor(int8_t column, int8_t row) {
        run("set_cursor()", [&] { lcd_setCursor(handle_, column, row); });
    }

    // The bytes of text from row, column on (the bytes unchanged, one pause
    // of 5 ms a byte after them). A zero byte cannot go through the C call,
    // which takes text up to its terminator: a text that holds one throws
    // std::invalid_argument and nothing is sent. Custom character 0 is also
    // code 8.
    void write(int row, int column, std::string_view text) {
        if (text.find('\0') != std::string_view::npos)
            throw std::invalid_argument("zentak: write() text holds a zero byte");
        // A display line's worth without allocating; longer texts are rare.
        char line[64];
        if (text.size() < sizeof line) {
            std::memcpy(line, text.data(), text.size());
            line[text.size()] = '\0';
            run("write()", [&] { lcd_string(handle_, row, column, line); });
        } else {
            const std::string copy(text);
            run("write()", [&] { lcd_string(handle_, row, column, copy.c_str()); });
        }
    }

    // Eight pattern rows, top first, into custom character slot & 7.
    void create_char(uint8_t slot, std::span<const uint8_t, 8> pattern) {
        run("create_char()", [&] { lcd_createChar(handle_, slot, pattern.data()); });
    }

    void backlight(uint8_t value) {
        run("backlight()", [&] { lcd_bl(handle_, value); });
    }
    void contrast(uint8_t value) {
        run("contrast()", [&] { lcd_contrast(handle_, value); });
    }
    void mode(uint8_t value) {
        run("mode()", [&] { lcd_mode(handle_, value); });
    }

    void cursor() { shortcut("cursor()", ::lcd_cursor); }
    void no_cursor() { shortcut("no_cursor()", ::lcd_noCursor); }
    void blink() { shortcut("blink()", ::lcd_blink); }
    void no_blink() { shortcut("no_blink()", ::lcd_noBlink); }
    void display() { shortcut("display()", ::lcd_display); }
    void no_display() { shortcut("no_display()", ::lcd_noDisplay); }
    void scroll_display_left() { shortcut("scroll_display_left()", ::lcd_scrollDisplayLeft); }
    void scroll_display_right() { shortcut("scroll_display_right()", ::lcd_scrollDisplayRight); }
    void autoscroll() { shortcut("autoscroll()", ::lcdautoscroll); }
    void no_autoscroll() { shortcut("no_autoscroll()", ::lcd_noAutoscroll); }
    void left_to_right() { shortcut("left_to_right()", ::lcd_leftToRight); }
    void right_to_left() { shortcut("right_to_left()", ::lcd_rightToLeft); }

  private:
    friend class Hold;

    // "0x3c on /dev/i2c-1", for messages.
    std::string where() const {
        char address[8];
        std::snprintf(address, sizeof address, "0x%02x", address_);
        return std::string(address) + " on " + bus_path_;
    }

    [[noreturn]] void fail(const char *operation, int error, const char *why = nullptr) const {
        throw BusError(error, std::string("zentak: ") + operation + " on the module at " + where() +
                                  (why ? std::string(": ") + why : ""));
    }

    // One C call with the failure status cleared before and read after. A
    // closed module sends nothing.
    template <class Call>
    std::invoke_result_t<Call> run(const char *operation, Call call) {
        if (handle_ < 0) fail(operation, EBADF);
        zentak_clearError();
        if constexpr (std::is_void_v<std::invoke_result_t<Call>>) {
            call();
            check(operation);
        } else {
            const auto result = call();
            check(operation);
            return result;
        }
    }

    void check(const char *operation) const {
        if (const int error = zentak_error()) fail_with(operation, error);
    }

    // A failure the library reported: EBUSY from the key claim names who
    // reads the keys.
    [[noreturn]] void fail_with(const char *operation, int error) const {
        char note[512];
        if (error == EBUSY && zentak_keys_note(handle_, note, sizeof note) == 1)
            throw BusError(error, std::string("zentak: ") + operation + ": " + note);
        fail(operation, error);
    }

    void shortcut(const char *operation, void (*instruction)(int)) {
        run(operation, [&] { instruction(handle_); });
    }

    void close_quietly() noexcept {
        if (handle_ >= 0) zentak_close(handle_);
        handle_ = -1;
    }

    int handle_ = -1;
    uint8_t address_ = 0;
    std::string bus_path_;
};

// Holds the module (zentak_hold) from construction until destruction or
// release() (zentak_release), on the thread that made it. Holds nest; the
// holder's own operations do not wait. It must end before its Module does.
class Hold {
  public:
    explicit Hold(Module &module) : handle_(module.handle_), address_(module.address_) {
        if (handle_ < 0) module.fail("hold()", EBADF);
        if (zentak_hold(handle_) != 0) module.fail("hold()", errno);
    }
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;
    Hold(Hold &&other) noexcept
        : handle_(std::exchange(other.handle_, -1)), address_(other.address_) {}
    Hold &operator=(Hold &&) = delete;
    ~Hold() {
        if (handle_ >= 0) zentak_release(handle_);
    }

    // Lets the module go before the guard ends.
    void release() {
        const int handle = std::exchange(handle_, -1);
        if (handle >= 0 && zentak_release(handle) != 0) {
            const int error = errno;
            char text[48];
            std::snprintf(text, sizeof text, "zentak: release() on the module at 0x%02x", address_);
            throw BusError(error, text);
        }
    }

  private:
    int handle_;
    uint8_t address_;
};

inline Hold Module::hold() { return Hold(*this); }

}  // namespace zentak

#endif

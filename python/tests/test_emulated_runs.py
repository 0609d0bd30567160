# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""zentak in programs under a fresh emulated module each: what each method
gives back, what it leaves in the module, and failures as BusError."""
import errno
import os
import pathlib
import re
import subprocess

import pytest
from zentak_testing import emulator_argv

EXAMPLES = pathlib.Path(__file__).parents[2] / "examples" / "python"

BLANK = " " * 16


def display(row1: str, row2: str) -> str:
    return f"|{row1:<16}|\n|{row2:<16}|\n"


# The module's default keypad settings, as the report shows them.
DEFAULTS = ("trigger 100, hyst 10, keyPtr 0, keySize 8, debounce 3, repeat 500, timebase 10, "
            "defaultBL 128")


@pytest.mark.parametrize("expression, options, printed", [
    ("module.version()", ["--firmware", "2.10"], "'2.10'"),
    ("hex(module.device_id())", ["--id", "0x1234"], "'0x1234'"),
    ("module.averages()", ["--readings", "512,498,65535/0,40"],
     "(512, 498, 65535, 65535, 65535, 65535, 65535, 65535)"),
    ("module.deltas()", ["--readings", "512/0,40"], "(0, 40, 40, 40, 40, 40, 40, 40)"),
    ("module.get16(10)", ["--readings", "7,8"], "(7, 8, 8, 8, 8, 8, 8, 8)"),
    ("[module.key(), module.key(), module.key()]", ["--keys", "5,200"], "[5, 200, 0]"),
    ("module.keys(), module.keys()", ["--keys", "5,200,7"], "((5, 200, 7), ())"),
    ("module.keys_waiting()", ["--keys", "5,200"], "2"),
    ("module.clear_keys(), module.keys_waiting()", ["--keys", "5,200"], "(None, 0)"),
    # A bit for each channel whose delta is above the trigger (100).
    ("module.scan(), module.key_in(9)", ["--readings", "500/0,200,0,0,0,0,0,300"], "(130, 130)"),
    ("module.read_setting(18), module.read_setting(19), module.read_setting(27)", [],
     "(0, 100, 128)"),
])
def test_results_come_from_the_module(emulate, expression, options, printed):
    run = emulate(f"print(repr(({expression})))", *options)
    assert (run.out, run.err, run.status) == (printed + "\n", "", 0), run.report
    assert "pauses: all long enough" in run.report


@pytest.mark.parametrize("program, shown", [
    # Python's str through the character ROM: ü is 0xf5, ß the β of 0xe2, ° is 0xdf, ¥ is 0x5c.
    ("module.lcd.write('Grüße 20°C ¥5')",
     [display("Grüβe 20°C ¥5", BLANK), "row 1 column 3: code 0xf5",
      "row 1 column 9: code 0xdf"]),
    # bytes go unchanged; rows and columns count from 1.
    ("module.lcd.write(b'\\x7e\\xff', row=2, column=3)",
     [display("", "  →█"), "row 2 column 4: code 0xff"]),
    ("module.lcd.write('x', row=1000, column=-1000)", [display("", "x")]),
    # A character without a glyph, a control character among them, shows as '?';
    # a line break starts row 2, as in the zentak command.
    ("module.lcd.write('a\\0b\\n€')", [display("a?b", "?")]),
    ("module.lcd.write('a\\nb', column=5)", [display("    a", "b")]),
    # Custom characters named by a backslash and the slot; slot 0 goes as code 8.
    ("module.lcd.write(r'Up \\1 \\0')", [display("Up ① ⓪", ""), "row 1 column 6: code 0x08"]),
    # A row's 40 cells hold it, 16 shown: nothing runs onto the other row.
    # In pieces of 8, each placed by its own address (Ctrl-C waits at most one).
    ("module.lcd.write('x' * 40, row=2)", [display("", "x" * 16), "transactions: 45\n"]),
    ("module.lcd.write('end', 1, 10**30)", [display(" " * 15 + "e", "")]),
    ("module.lcd.write('Old text'); module.lcd.clear(); module.lcd.write('New')",
     [display("New", "")]),
    ("module.lcd.write('ab'); module.lcd.home(); module.lcd.data(0x41)", [display("Ab", "")]),
    ("module.lcd.set_cursor(row=2, column=5); module.lcd.data(0x42)", [display("", "    B")]),
    ("module.lcd.set_cursor(column=3); module.lcd.data(0x42)", [display("  B", "")]),
    ("module.lcd.command(0xC0 + 7); module.lcd.data(0x43)", [display("", "       C")]),
    ("module.lcd.create_char(1, [0x1f, 0x11, 0x0a, 0x04, 0x00, 0xff, 0x80, 0x15]);"
     "module.lcd.write(bytes([1, 9]))",
     [display("①①", ""), "slot 1\n  #####\n  #...#\n  .#.#.\n  ..#..\n  .....\n  #####\n"
      "  .....\n  #.#.#\n"]),
    ("module.lcd.backlight(9); module.lcd.contrast(33); module.lcd.mode(1)",
     ["backlight 9, contrast 33, mode 1"]),
    ("module.lcd.cursor()", ["display on, cursor on, blink off"]),
    ("module.lcd.cursor(); module.lcd.cursor(False)", ["display on, cursor off, blink off"]),
    ("module.lcd.blink()", ["display on, cursor off, blink on"]),
    ("module.lcd.blink(); module.lcd.blink(on=False)", ["display on, cursor off, blink off"]),
    ("module.lcd.display(False)", ["display off"]),
    ("module.lcd.display(False); module.lcd.display()", ["display on"]),
    ("module.lcd.right_to_left()", ["entry decrement"]),
    ("module.lcd.right_to_left(); module.lcd.left_to_right()", ["entry increment;"]),
    ("module.lcd.autoscroll()", ["entry increment with display shift"]),
    ("module.lcd.autoscroll(); module.lcd.autoscroll(False)", ["entry increment;"]),
    ("module.lcd.scroll_left(); module.lcd.scroll_left(); module.lcd.scroll_right()",
     ["display shift 1"]),
    ("module.lcd.write('gone'); module.lcd.reset()", [display("", "")]),
    ("module.keypad_backlight(9)", ["keypad value (command 4) 9"]),
    ("module.sleep()", ["asleep (command 21)"]),
    ("module.reset()", ["transactions: 1\n"]),
])
def test_operations_leave_the_module_as_expected(emulate, program, shown):
    run = emulate(program)
    assert (run.out, run.err, run.status) == ("", "", 0)
    for part in shown:
        assert part in run.report, run.report
    assert "pauses: all long enough" in run.report



def test_settings_written_read_back_and_kept(emulate):
    run = emulate("""
s = module.settings
s.trigger, s.hyst, s.key_ptr, s.key_size = 0x1234, 5, 1, 6
s.debounce, s.repeat, s.timebase, s.default_bl = 7, 0xabcd, 11, 12
print(s.trigger, s.hyst, s.key_ptr, s.key_size, s.debounce, s.repeat, s.timebase, s.default_bl)
""")
    assert (run.out, run.err, run.status) == ("4660 5 1 6 7 43981 11 12\n", "", 0)
    assert ("keypad settings: trigger 4660, hyst 5, keyPtr 1, keySize 6, debounce 7, "
            "repeat 43981, timebase 11, defaultBL 12") in run.report
    # 16-bit settings high byte first, at 18..27 of the settings memory.
    assert run.settings_memory()[18:28] == bytes([0x12, 0x34, 5, 1, 6, 7, 0xab, 0xcd, 11, 12])

    # The next run finds them in the module, and restore_defaults() undoes them.
    again = emulate("print(module.settings.repeat); module.restore_defaults();"
                    "print(module.settings.repeat)", state=run.state)
    assert (again.out, again.status) == ("43981\n500\n", 0)
    assert "keypad settings: " + DEFAULTS in again.report


def test_write_setting_changes_only_its_address(emulate):
    before = emulate("pass").settings_memory()
    run = emulate("module.write_setting(100, 7); print(module.read_setting(100))")
    assert (run.out, run.status) == ("7\n", 0)
    after = run.settings_memory()
    assert after[100] == 7
    assert after[:100] + after[101:] == before[:100] + before[101:]


LOST_NOTE = "; a key code may be lost (the module handed it out, its reply did not arrive)"


@pytest.mark.parametrize("program, fail_after, operation, note", [
    ("module.version()", 1, "version()", ""),
    ("module.version()", 3, "version()", ""),  # the command goes, its second reply does not
    ("module.averages()", 10, "averages()", ""),
    # The reply went missing: a code may have gone with it, and the message says so.
    ("module.key()", 2, "key()", LOST_NOTE),
    ("module.settings.trigger", 4, "settings.trigger", ""),
    ("module.settings.trigger = 300", 5, "settings.trigger", ""),
    ("module.lcd.clear(); module.lcd.write('Hello')", 4, "lcd.write()", ""),
    ("module.lcd.cursor(False)", 1, "lcd.cursor()", ""),
    ("module.read_setting(5)", 1, "read_setting()", ""),
])
def test_a_failed_transaction_raises_bus_error(emulate, program, fail_after, operation, note):
    run = emulate(f"""
import errno
try:
    {program}
except zentak.BusError as e:
    assert isinstance(e, OSError)
    print(errno.errorcode[e.errno], e.strerror)
""", "--fail-after", str(fail_after))
    assert run.out == (f"ENXIO zentak: {operation} on the module at 0x3c on /dev/i2c-1: "
                       f"No such device or address{note}\n"), run.err
    assert run.status == 0


def key_drain_cases():
    """The one table of key drains (tests/key_drain_cases.txt)."""
    path = pathlib.Path(__file__).resolve().parents[2] / "tests" / "key_drain_cases.txt"

    def codes(text):
        if text in ("-", "empty"):
            return []
        out = []
        for item in text.replace(",", " ").split():
            code, _, times = item.partition("x")
            out += [int(code)] * int(times or 1)
        return out

    cases = []
    for line in path.read_text().splitlines():
        if not line or line.startswith("#"):
            continue
        name, options, handed, error, left = (f.strip() for f in line.split("|"))
        words = [",".join(map(str, codes(w))) if "x" in w and not w.startswith("--") else w
                 for w in options.split()]
        cases.append(pytest.param(words, codes(handed), getattr(errno, error, 0),
                                  " ".join(map(str, codes(left))) or "empty", id=name))
    return cases


@pytest.mark.parametrize("options, handed, error, left", key_drain_cases())
def test_keys_takes_the_whole_buffer_and_keeps_what_a_failure_took(emulate, options, handed,
                                                                   error, left):
    run = emulate("""
try:
    print("keys", *module.keys())
except zentak.BusError as e:
    print("error", e.errno, *e.keys)
""", *options)
    assert run.out == ("keys" if error == 0 else f"error {error}") + "".join(
        f" {code}" for code in handed) + "\n", run.err
    assert f"key buffer: {left}\n" in run.report


def test_settings_go_by_both_names(emulate):
    run = emulate("""
module.settings.keySize = 4
module.settings.default_bl = 7
print(module.settings.key_size, module.settings.defaultBL, module.settings.keyPtr)
print(type(module).settings.__doc__ is not None, zentak.Settings.key_size.__doc__)
""")
    assert run.out.splitlines() == [
        "4 7 0", "True Key buffer size: how many codes it keeps; 0 to 255 codes."], run.err


def test_keys_with_a_limit_leaves_the_rest_waiting(emulate):
    run = emulate("print(module.keys(limit=1), module.keys(2), module.keys())",
                  "--keys", "4,5,6,7")
    assert run.out == "(4,) (5, 6) (7,)\n", run.err


def test_out_of_range_values_raise_value_error_and_send_nothing(emulate):
    run = emulate("""
cases = [
    lambda: zentak.Module(0x02), lambda: zentak.Module(0x78), lambda: zentak.Module(-1),
    lambda: setattr(module.settings, "hyst", 256), lambda: setattr(module.settings, "hyst", -1),
    lambda: setattr(module.settings, "trigger", 65536),
    lambda: setattr(module.settings, "repeat", 2**70),
    lambda: module.write_setting(0, 256), lambda: module.read_setting(256),
    lambda: module.lcd.backlight(300), lambda: module.key_in(-1),
    lambda: module.lcd.create_char(8, [0] * 8), lambda: module.lcd.create_char(0, [0] * 7),
    lambda: module.lcd.create_char(0, [0] * 7 + [256]),
    lambda: module.lcd.write(b"a\\0b"), lambda: module.lcd.write(bytearray(b"\\0")),
    lambda: module.lcd.write(b"x" * 50 + b"\\0"), lambda: module.lcd.write("a\\nb", row=2),
    lambda: module.lcd.write("a\\nb\\nc"),
]
for case in cases:
    try:
        case()
        print("accepted")
    except ValueError:
        pass
# set_cursor(5, 2) once meant column 5: now by name only, in write()'s order.
for wrong_type in (lambda: module.lcd.write(5), lambda: setattr(module.settings, "hyst", 1.5),
                   lambda: setattr(module.settings, "trigger", "7"),
                   lambda: module.lcd.set_cursor(5, 2),
                   lambda: zentak.Module(0x3c, bus=1.5)):
    try:
        wrong_type()
        print("accepted")
    except TypeError:
        pass
""")
    assert (run.out, run.err, run.status) == ("", "", 0)
    assert "transactions: 0\n" in run.report


@pytest.mark.parametrize("bus, options, joined", [
    ("4", ["--bus", "4"], "/dev/i2c-4"),
    ("'/dev/i2c-4'", ["--bus", "4"], "/dev/i2c-4"),
    ("__import__('pathlib').Path('/dev/i2c-4')", ["--bus", "4"], "/dev/i2c-4"),
    ("None", [], "/dev/i2c-1"),
    # Paths as anywhere in Python: bytes, and a PathLike of bytes.
    ("b'/dev/i2c-4'", ["--bus", "4"], "/dev/i2c-4"),
    ("type('P', (), {'__fspath__': lambda self: b'/dev/i2c-4'})()", ["--bus", "4"], "/dev/i2c-4"),
])
def test_the_bus_by_number_path_or_default(emulate, bus, options, joined):
    run = emulate(f"""# no module
with zentak.Module(0x3c, bus={bus}) as m:
    m.lcd.write("on " + m.bus)
""", *options)
    assert (run.err, run.status) == ("", 0)
    assert display("on " + joined, "") in run.report


@pytest.mark.parametrize("text, row, shown, cut", [
    ("'y' * 20000", 1, display("y" * 16, ""), 19960),
    ("'z' * 45", 2, display("", "z" * 16), 5),
    ("b'w' * 41", 1, display("w" * 16, ""), 1),
])
def test_what_is_past_the_row_is_not_sent_and_said(emulate, text, row, shown, cut):
    run = emulate(f"""
import warnings
with warnings.catch_warnings(record=True) as caught:
    warnings.simplefilter("always")
    module.lcd.write({text}, row={row})
for w in caught:
    print(w.category.__name__, w.message)
""")
    plural = "character" if cut == 1 else "characters"
    assert run.out == (f"UserWarning lcd.write(): the text does not fit: {cut} {plural} past the "
                       "end of the row (40 cells) not sent\n"), run.err
    assert shown in run.report, run.report
    # Forty characters of one transaction each, in five pieces of eight,
    # each placed by its own address.
    assert "transactions: 45\n" in run.report, run.report


def test_a_bus_path_with_a_zero_byte_and_a_lone_surrogate_fail_as_python_does(emulate):
    run = emulate("""# no module
for bus in ("/dev/i2c-1\\0x", b"/dev/i2c-1\\0x"):
    try:
        zentak.Module(0x3c, bus=bus)
        print("accepted")
    except ValueError as e:
        print("ValueError", e)
with zentak.Module(0x3c) as m:
    try:
        m.lcd.write("a\\udc80")
        print("accepted")
    except UnicodeEncodeError as e:
        print(type(e).__name__, e.reason)
""")
    assert (run.out, run.err, run.status) == (
        "ValueError bus: embedded null byte\n" * 2 + "UnicodeEncodeError surrogates not allowed\n",
        "", 0), run.report
    assert "transactions: 0\n" in run.report


def test_a_text_with_a_zero_byte_is_refused_with_a_hint(emulate):
    run = emulate("""
try:
    module.lcd.write(b"ab\\0")
except ValueError as e:
    print(e)
""")
    assert run.out == ("lcd.write(): a zero byte cannot be sent as text; custom character 0 is "
                       "also code 8\n"), run.err
    assert "transactions: 0\n" in run.report


def test_repr_shows_address_bus_and_values(emulate):
    run = emulate("""# no module
m = zentak.Module(0x3c, bus=4)
print(repr(m)); print(repr(m.lcd)); print(repr(m.settings))
m.settings.hyst, m.settings.repeat = 7, 0x1234
print(repr(m.settings))
again = eval(repr(m), {"zentak": zentak})
print(again.address == m.address and again.bus == m.bus)
m.close(); print(repr(m)); print(repr(m.settings))
""", "--bus", "4")
    assert run.out.splitlines() == [
        "zentak.Module(address=0x3c, bus='/dev/i2c-4')",
        "<zentak.Lcd of 0x3c on /dev/i2c-4>",
        "<zentak.Settings of 0x3c on /dev/i2c-4: trigger=100, hyst=10, key_ptr=0, key_size=8, "
        "debounce=3, repeat=500, timebase=10, default_bl=128>",
        "<zentak.Settings of 0x3c on /dev/i2c-4: trigger=100, hyst=7, key_ptr=0, key_size=8, "
        "debounce=3, repeat=4660, timebase=10, default_bl=128>",
        "True",
        "<closed zentak.Module(address=0x3c, bus='/dev/i2c-4')>",
        "<zentak.Settings of 0x3c on /dev/i2c-4, closed>",
    ], run.err


def test_repr_of_settings_says_when_the_module_does_not_answer(emulate):
    run = emulate("print(repr(module.settings))", "--fail-after", "1")
    assert (run.out, run.status) == ("<zentak.Settings of 0x3c on /dev/i2c-1: not readable "
                                     "(No such device or address)>\n", 0), run.err


def test_a_missing_bus_names_its_device_and_says_what_to_do(emulate):
    run = emulate("""# no module
try:
    zentak.Module(0x3c, bus=7)
except zentak.BusError as e:
    print(e.errno, e.strerror)
""")
    # The buses there are, and how Python names another (the command: -b N).
    assert run.out == (f"{errno.ENOENT} zentak: joining the module at 0x3c on /dev/i2c-7: "
                       "No such file or directory; the buses here are: 1 "
                       "(Module(ADDRESS, bus=N) chooses one)\n")


def test_the_zentak_command_gives_a_missing_bus_the_same_hint():
    command = os.environ.get("ZENTAK")
    if not command:
        pytest.fail("ZENTAK must name the zentak command (ctest sets it)")
    said = subprocess.run(emulator_argv([command, "-b", "7", "-a", "0x3c", "info"], report="/dev/null"),
                          capture_output=True, text=True, timeout=30, check=False)
    assert said.stderr.startswith("Error: cannot open the I2C bus /dev/i2c-7: No such file or "
                                  "directory; the buses here are: 1 (-b N chooses one)\n"), \
        said.stderr


def test_example_key_display_shows_each_key(emulate):
    run = emulate("", "--keys", "5,200@300ms", script=EXAMPLES / "key_display.py",
                  args=["0x3c", "2"])
    assert (run.out, run.err, run.status) == ("5\n200\n", "", 0)
    assert display("Press a key", "Key 200 (2 of 2)") in run.report
    assert "pauses: all long enough" in run.report


def test_example_key_display_says_why_it_stops(emulate):
    run = emulate("", "--fail-after", "1", script=EXAMPLES / "key_display.py", args=["0x3c", "1"])
    assert (run.out, run.status) == ("", 2)
    assert run.err.startswith("Error: zentak: lcd.clear() on the module at 0x3c on /dev/i2c-1: ")


def test_example_settings_changes_and_lists(emulate):
    run = emulate("", script=EXAMPLES / "settings.py", args=["0x3c", "trigger=120", "repeat=0x300"])
    assert run.out.splitlines() == ["trigger 120", "hyst 10", "key_ptr 0", "key_size 8",
                                    "debounce 3", "repeat 768", "timebase 10", "default_bl 128"]
    assert run.status == 0
    bad = emulate("", script=EXAMPLES / "settings.py", args=["0x3c", "hyst=300"])
    assert (bad.out, bad.err, bad.status) == ("", "Error: hyst must be 0 to 255, not 300\n", 1)


def test_keys_beside_keyd_are_refused_with_its_name_and_none_is_lost(emulate):
    if not os.environ.get("ZENTAK_KEYD"):
        pytest.skip("zentak_keyd is not built (ZENTAK_KEYD=OFF)")
    program = """
import errno, os, subprocess, time
keyd = subprocess.Popen([os.environ["ZENTAK_KEYD"], "--dry-run", "--interval", "10"],
                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
time.sleep(0.3)
print(module.key_device())
print(module.keys_holder() == (keyd.pid, "zentak_keyd"))
try:
    module.keys()
except zentak.BusError as e:
    print(e.errno == errno.EBUSY)
    print(e)
time.sleep(0.6)
keyd.send_signal(2)
print([line for line in keyd.communicate()[0].splitlines() if line.endswith("press")])
print(module.keys_holder(), module.keys())
time.sleep(0.6)
print(module.keys())
"""
    run = emulate(program, "--keys", "5@0.5s,6@0.7s,7@1.4s")
    lines = run.out.splitlines()
    assert run.status == 0, run.err
    assert lines[0] == "/dev/input/by-zentak/i2c-1-3c"
    assert lines[1] == "True"
    assert lines[2] == "True"
    assert re.fullmatch(r"\[Errno 16\] zentak: keys\(\): the keys of 0x3c on /dev/i2c-1 are "
                        r"read by zentak_keyd \(pid \d+\); stop it to read them here: Device or "
                        r"resource busy", lines[3]), lines[3]
    # keyd took 5 and 6; once it ended, the program takes 7 itself.
    assert lines[4:] == ["['code 5: KEY_5 press', 'code 6: KEY_6 press']", "None ()", "(7,)"], run.out


def test_close_during_another_threads_hold_waits_for_it_and_deadlocks_nothing(emulate):
    # faulthandler is the watchdog: a hang ends the program with its traceback.
    run = emulate("""
import errno, faulthandler, threading, time
faulthandler.dump_traceback_later(10, exit=True)
entered = threading.Event()
def holder():
    with module.hold():
        entered.set()
        time.sleep(0.3)
        print("inside", module.key())
thread = threading.Thread(target=holder)
thread.start()
entered.wait()
module.close()
print("closed", module.closed)
thread.join()
try:
    module.key()
except zentak.BusError as e:
    print("after", errno.errorcode[e.errno])
other = zentak.Module(0x3c)
with other.hold():
    try:
        other.close()
    except zentak.BusError as e:
        print("own hold", errno.errorcode[e.errno])
other.close()
print("done")
""")
    assert (run.out, run.err, run.status) == (
        "inside 0\nclosed True\nafter EBADF\nown hold EBUSY\ndone\n", "", 0), run.report


def test_ctrl_c_while_waiting_for_a_hold_raises_keyboard_interrupt_at_once(emulate):
    # Another thread keeps the module for 3 s; Ctrl-C 0.2 s into the wait.
    run = emulate("""
import faulthandler, os, signal, threading, time
faulthandler.dump_traceback_later(10, exit=True)
entered, done = threading.Event(), threading.Event()
def holder():
    with module.hold():
        entered.set()
        done.wait(3)
thread = threading.Thread(target=holder)
thread.start()
entered.wait()
sent = []
def interrupt():
    sent.append(time.monotonic())
    os.kill(os.getpid(), signal.SIGINT)
threading.Timer(0.2, interrupt).start()
try:
    with module.hold():
        print("held")
except KeyboardInterrupt:
    late = time.monotonic() - sent[0]
    print("interrupted", "soon" if late < 0.1 else f"{late:.2f} s late")
done.set()
thread.join()
with module.hold():
    print("held after", module.key())
""")
    assert (run.out, run.err, run.status) == ("interrupted soon\nheld after 0\n", "", 0), run.report


def test_ctrl_c_during_a_long_write_stops_it_between_pieces(emulate):
    # Both rows' 40 cells: 80 characters and 400 ms of pause; Ctrl-C 0.1 s in.
    text = "0123456789abcdefghijklmnopqrstuvwxyzABCD"
    run = emulate(f"""
import faulthandler, os, signal, threading, time
faulthandler.dump_traceback_later(10, exit=True)
sent = []
def interrupt():
    sent.append(time.monotonic())
    os.kill(os.getpid(), signal.SIGINT)
threading.Timer(0.1, interrupt).start()
try:
    module.lcd.write("{text}\\n{text.lower()}")
    print("not interrupted")
except KeyboardInterrupt:
    late = time.monotonic() - sent[0]
    print("interrupted", "soon" if late < 0.1 else "late")
    print(f"{{late * 1000:.1f}} ms")
# Whole and free: the next operation works, and no pause was cut.
module.lcd.data(0x2a)
""")
    lines = run.out.splitlines()
    print("from Ctrl-C to KeyboardInterrupt:", lines[1:2])
    assert (lines[:1], run.err, run.status) == (["interrupted soon"], "", 0), run.out + run.report
    assert "pauses: all long enough" in run.report, run.report
    rows = {line.split()[0]: bytes.fromhex(line.split()[1]).decode()
            for line in run.state.splitlines() if line.startswith("ddram")}
    # Whole pieces of 8 from the start, then the '*' sent after, then blank.
    written = rows["ddram0"].index("*")
    assert 0 < written < 40 and written % 8 == 0, rows
    assert rows["ddram0"] == text[:written] + "*" + " " * (39 - written), rows
    assert rows["ddram1"] == " " * 40, rows


def test_a_text_in_pieces_lands_as_one_text_would(emulate):
    # Pieces past column 16 are placed by address: each cell as one text puts it.
    text = "0123456789abcdefghijklmnopqrstuvwxyzABCD"
    run = emulate(f"module.lcd.write('{text[:31]}', column=10); module.lcd.write('{text}', row=2)")
    assert (run.out, run.err, run.status) == ("", "", 0), run.report
    assert "pauses: all long enough" in run.report, run.report
    rows = {line.split()[0]: bytes.fromhex(line.split()[1]).decode()
            for line in run.state.splitlines() if line.startswith("ddram")}
    assert rows == {"ddram0": " " * 9 + text[:31], "ddram1": text}, rows


@pytest.mark.parametrize("ending, taker_ends_first", [
    ("held.pop().__exit__(None, None, None)", True),
    ("held.clear(); gc.collect()", True),
    ("held.clear(); gc.collect()", False),
])
def test_a_hold_ended_on_another_thread_lets_the_module_go(emulate, ending, taker_ends_first):
    # faulthandler is the watchdog; the other program waits for the module
    # for as long as something holds it, so it has 5 s.
    run = emulate(f"""
import faulthandler, gc, subprocess, sys, threading
faulthandler.dump_traceback_later(10, exit=True)
held, entered, done = [], threading.Event(), threading.Event()
def take():
    held.append(module.hold())
    held[0].__enter__()
    print("held", module.key())
    entered.set()
    done.wait()
taker = threading.Thread(target=take)
taker.start()
entered.wait()
if {taker_ends_first}:
    done.set()
    taker.join()
def end():
    {ending}
ender = threading.Thread(target=end)
ender.start()
ender.join()
other = subprocess.run(
    [sys.executable, "-c", "import zentak; zentak.Module(0x3c).lcd.write('other')"],
    capture_output=True, text=True, timeout=5)
print("other program", other.returncode, other.stderr)
print("this thread", module.key())
done.set()
taker.join()
with module.hold():
    print("held again", module.key())
""", "--keys", "5,7")
    assert (run.out, run.err, run.status) == (
        "held 5\nother program 0 \nthis thread 7\nheld again 0\n", "", 0), run.report
    assert display("other", "") in run.report, run.report


def test_a_child_forked_inside_a_hold_leaves_it_and_holds_its_own(emulate):
    run = emulate("""
import faulthandler, os, traceback
faulthandler.dump_traceback_later(10, exit=True)
with module.hold():
    print("parent", module.key(), flush=True)
    pid = os.fork()
if pid == 0:
    try:
        with zentak.Module(0x3c) as mine, mine.hold():
            mine.lcd.write("child")
        os._exit(0)
    except BaseException:
        traceback.print_exc()
        os._exit(1)
print("child ended", os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]))
with module.hold():
    print("parent again", module.key())
""", "--keys", "5,7")
    assert (run.out, run.err, run.status) == (
        "parent 5\nchild ended 0\nparent again 7\n", "", 0), run.report
    assert display("child", "") in run.report, run.report


@pytest.mark.parametrize("rom, emu_rom, shown", [
    # The same text through each ROM: ß is its own glyph on A02, the β of 0xe2 on A00.
    ("a02", "a02", [display("Grüße 20°C Ж~\\", BLANK), "row 1 column 3: code 0xfc",
                    "row 1 column 4: code 0xdf (ß)", "row 1 column 12: code 0x82 (Ж)"]),
    ("A02", "a02", [display("Grüße 20°C Ж~\\", BLANK)]),
    ("a00", "a00", [display("Grüβe 20°C ???", BLANK)]),
])
def test_lcd_write_maps_to_the_displays_rom(emulate, rom, emu_rom, shown):
    run = emulate(f"""# no module
module = zentak.Module(0x3c, rom={rom!r})
print(module.rom, repr(module))
module.lcd.write('Grüße 20°C Ж~\\\\')
""", "--rom", emu_rom)
    assert run.err == "" and run.status == 0, run.err
    expected_repr = "zentak.Module(address=0x3c, bus='/dev/i2c-1'" + (
        ", rom='a02')" if rom.lower() == "a02" else ")")
    assert run.out == f"{rom.lower()} {expected_repr}\n"
    for part in shown:
        assert part in run.report, run.report


def test_an_unknown_rom_is_refused_before_joining(emulate):
    run = emulate("""# no module
for rom in ("a01", "", 2):
    try:
        zentak.Module(0x3c, rom=rom)
    except (ValueError, TypeError) as e:
        print(type(e).__name__, e)
""")
    assert run.out.splitlines() == [
        "ValueError rom: 'a01' is no character ROM: 'a00' (the usual Japanese one) or 'a02' "
        "(the European one)",
        "ValueError rom: '' is no character ROM: 'a00' (the usual Japanese one) or 'a02' "
        "(the European one)",
        "TypeError rom: a str, 'a00' or 'a02'",
    ], run.err
    assert "transactions: 0\n" in run.report


@pytest.mark.parametrize("leftwards", [
    "module.lcd.right_to_left()",
    "module.lcd.command(0x04)",
    "module.lcd.left_to_right(); module.lcd.right_to_left()",
], ids=["right_to_left", "entry_mode_command", "set_again"])
def test_text_running_right_to_left_lands_as_one_text_would(emulate, leftwards):
    # Pieces placed by address would run the wrong way: the row goes as one
    # text, leftwards from where it starts, and the pause after it is whole.
    text = "0123456789abcdefghijklmnopq"

    def cells(program):
        run = emulate(f"{leftwards}\n{program}\nmodule.lcd.home()")
        assert (run.out, run.err, run.status) == ("", "", 0), run.report
        assert "pauses: all long enough" in run.report, run.report
        return {line.split()[0]: bytes.fromhex(line.split()[1]).decode()
                for line in run.state.splitlines() if line.startswith("ddram")}

    written = cells(f"module.lcd.write('{text}', row=2, column=12)")
    one_text = cells("module.lcd.set_cursor(row=2, column=12)\n"
                     f"for c in b'{text}': module.lcd.data(c)\n"
                     f"import time; time.sleep(0.005 * {len(text)})")
    assert written == one_text
    assert written["ddram1"][:12] == text[11::-1], written


def test_a_clear_brings_pieces_back_after_right_to_left(emulate):
    # A clear sets the display's text direction back to left to right.
    run = emulate("module.lcd.right_to_left(); module.lcd.clear(); "
                  "module.lcd.write('0123456789abcdefghij')")
    assert "pauses: all long enough" in run.report, run.report
    assert "|0123456789abcdef|" in run.report, run.report


def test_reads_get_through_a_glitching_bus_and_the_counts_say_what_it_took(emulate):
    run = emulate("""
for _ in range(50):
    module.device_id(); module.averages(); module.read_setting(20)
faults = module.faults()
print(faults["retries"] > 0, faults["recovered"] == faults["retries"],
      faults["failures"]["transient"] >= faults["retries"], faults["retry"])
module.set_retry(0)
try:
    for _ in range(200):
        module.averages()
    print("no failure")
except zentak.TransientError as e:
    print(isinstance(e, zentak.BusError), e.fault)
""", "--errors", "eio:0.5%:read", "--seed", "5")
    assert run.out == "True True True 2\nTrue transient\n", run.err
    assert run.status == 0


def test_a_module_that_stops_answering_raises_no_answer_error(emulate):
    run = emulate("""
try:
    module.version()
except zentak.NoAnswerError as e:
    print(e.fault, module.faults()["retries"])
""", "--fail-after", "1")
    assert run.out == "no answer 2\n", run.err


@pytest.mark.parametrize("errors, wait, raised, note, counted, lost", [
    # The module handed key 5 out and its reply never came.
    ("eio:100%:read:3", "module.wait_key(1)", "TransientError", True, 1, 1),
    ("eio:100%:read:3", "asyncio.run(zentak.aio.Module(module).wait_key(1))",
     "TransientError", True, 1, 1),
    ("eremoteio:100%:read:3", "module.keys()", "NoAnswerError", True, 1, 1),
    # The command itself not acknowledged once the module had it: it took
    # the code out, and the reply read after it is not trusted as a key.
    ("eremoteio:100%:write:3", "module.wait_key(1)", "NoAnswerError", True, 1, 1),
    # Nobody took the command: the code is still in the buffer, nothing to say.
    ("enxio:100%:write:3:before", "module.wait_key(1)", "NoAnswerError", False, 0, 0),
])
def test_a_failed_key_read_says_a_key_may_be_lost_and_counts_it(
        emulate, errors, wait, raised, note, counted, lost):
    run = emulate(f"""
import asyncio, zentak.aio
try:
    print("no failure", {wait})
except zentak.BusError as e:
    print(type(e).__name__, e.fault, module.faults()["keys_lost"])
    print(e)
""", "--keys", "5", "--errors", errors)
    first, message = run.out.splitlines()
    assert first.split()[0] == raised and first.split()[-1] == str(counted), run.out + run.err
    assert message.endswith(LOST_NOTE) == note, message
    assert f"key codes lost: {lost}" in run.report if lost else "key codes lost" not in run.report

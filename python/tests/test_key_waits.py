# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""wait_key() and iter_keys() under a fresh emulated module each: keys as
they arrive, timeouts, the ways a wait ends early, and what a wait costs."""
import os
import signal
import subprocess
import sys
import time

import pytest
from zentak_testing import emulator_argv

import zentak

POLL = zentak.KEY_POLL_INTERVAL


def test_keys_arriving_over_time_come_in_order(emulate):
    run = emulate("""
import time
start = time.monotonic()
got = []
for _ in range(3):
    got.append((module.wait_key(timeout=5), time.monotonic() - start))
print([code for code, _ in got])
print(" ".join(f"{at:.3f}" for _, at in got))
print(module.wait_key(timeout=0))
""", "--keys", "5@300ms,200@500ms,7@800ms")
    assert run.status == 0, run.err
    codes, times, last = run.out.splitlines()
    assert (codes, last) == ("[5, 200, 7]", "None")
    # Each wait returned with its key rather than at its timeout of 5 s
    # (bench/python_key_wait.py prints how soon a key is seen); the looks a
    # poll apart, 0.8 s of them, and one at the start of each wait.
    assert float(times.split()[-1]) < 0.8 + 1.0, times
    transactions = int(run.report.split("transactions: ")[1].split()[0])
    assert transactions <= 2 * (round(0.8 / POLL) + 1 + 4), run.report


def test_iter_keys_yields_each_code_then_ends_after_a_quiet_timeout(emulate):
    run = emulate("""
import time
start = time.monotonic()
print(list(module.iter_keys(timeout=0.4)), f"{time.monotonic() - start:.3f}")
for code in module.iter_keys():
    print(code)
    break
""", "--keys", "9,4@200ms,6@400ms,8@1.4s")
    assert run.status == 0, run.err
    first, last = run.out.splitlines()
    codes, took = first.rsplit(" ", 1)
    assert (codes, last) == ("[9, 4, 6]", "8")
    # The last key, then 0.4 s with none.
    assert float(took) >= 0.4


@pytest.mark.parametrize("timeout, looks", [(0, 1), (0.02, 2), (0.3, 7)])
def test_the_timeout_is_kept_with_a_look_at_its_end(emulate, timeout, looks):
    # The looks the emulator counts (two transactions each): one at the
    # start and one a poll apart after it, the last at the timeout, none
    # past it. The wall clock only in seconds; bench/python_key_wait.py
    # prints how late the timeout returns.
    run = emulate(f"""
import time
start = time.monotonic()
code = module.wait_key(timeout={timeout})
print(code, f"{{time.monotonic() - start:.4f}}")
""")
    code, took = run.out.split()
    assert (code, run.status) == ("None", 0), run.err
    assert timeout <= float(took) < timeout + 1.0, took
    transactions = int(run.report.split("transactions: ")[1].split()[0])
    # A machine that loses time makes fewer looks, never more.
    assert 2 <= transactions <= 2 * looks, run.report


def test_a_wait_looks_once_a_poll_interval(emulate):
    # One key() is two transactions; a busy loop would make thousands.
    run = emulate("module.wait_key(timeout=1.0)")
    assert run.status == 0, run.err
    transactions = int(run.report.split("transactions: ")[1].split()[0])
    looks = 1.0 / POLL + 1
    assert 2 * looks * 0.5 <= transactions <= 2 * (looks + 1), run.report


def test_waiting_costs_almost_no_cpu(emulate):
    # The figure (bench/python_key_wait.py prints it): well under 0.5 % of a
    # core on the board; asserted loosely here, where the emulator's ioctls
    # are dearer and the machine is shared.
    run = emulate("""
import time
cpu, wall = time.process_time(), time.monotonic()
module.wait_key(timeout=2)
print(100 * (time.process_time() - cpu) / (time.monotonic() - wall))
""")
    assert run.status == 0, run.err
    assert float(run.out) < 5, f"{float(run.out):.2f} % of a core while waiting"


@pytest.mark.parametrize("ender, printed", [
    # stop, an Event set by another thread: the wait gives None.
    ("stop.set()", "None"),
    # close() from another thread ends the wait rather than wait for it.
    ("module.close()", "BusError EBADF zentak: wait_key() on the module at 0x3c on /dev/i2c-1: "
                       "Bad file descriptor"),
    # A signal whose handler raises, as Ctrl-C's does.
    ("signal.pthread_kill(main, signal.SIGUSR1)", "Stopped"),
])
def test_a_wait_ends_early_when_asked(emulate, ender, printed):
    run = emulate(f"""
import errno, signal, threading, time
stop, main = threading.Event(), threading.get_ident()
class Stopped(Exception): pass
def stopped(*_): raise Stopped()
signal.signal(signal.SIGUSR1, stopped)
threading.Timer(0.2, lambda: {ender}).start()
start = time.monotonic()
try:
    print(module.wait_key(timeout=10, stop=stop))
except zentak.BusError as e:
    print("BusError", errno.errorcode[e.errno], e.strerror)
except Stopped:
    print("Stopped")
print(f"{{time.monotonic() - start:.3f}}")
""")
    assert run.status == 0, run.err
    outcome, took = run.out.splitlines()
    assert outcome == printed
    # Well before the wait's 10 s.
    assert float(took) < 0.2 + 1.0, took


@pytest.mark.parametrize("wait", ["module.wait_key(timeout=10)",
                                  # In a hold the wait runs on the hold's stand-in thread.
                                  "with module.hold(): module.wait_key(timeout=10)"])
def test_ctrl_c_ends_a_long_wait_at_once(tmp_path, wait):
    """SIGINT from outside, as a terminal sends it: KeyboardInterrupt well
    before the wait's 10 s, measured on the one monotonic clock of both
    processes (bench/python_key_wait.py prints how soon)."""
    program = f"""
import os, sys, time
import zentak
module = zentak.Module(0x3c)
print(os.getpid(), flush=True)
try:
    {wait}
    print("no interrupt")
except KeyboardInterrupt:
    print(time.monotonic())
"""
    child = subprocess.Popen(emulator_argv([sys.executable, "-c", program], report=tmp_path / "report"),
                             stdout=subprocess.PIPE, text=True)
    try:
        pid = int(child.stdout.readline())
        time.sleep(0.3)  # well into the wait, between two looks
        sent = time.monotonic()
        os.kill(pid, signal.SIGINT)
        out, _ = child.communicate(timeout=10)
    finally:
        child.kill()
        child.wait()
    late = float(out) - sent
    assert 0 <= late < 1.0, f"KeyboardInterrupt {late * 1000:.1f} ms after SIGINT"


def test_wrong_timeouts_and_stops_are_refused_before_any_transaction(emulate):
    run = emulate("""
for call, error in [(lambda: module.wait_key(-1), ValueError),
                    (lambda: module.wait_key(float("nan")), ValueError),
                    (lambda: module.wait_key("1"), TypeError),
                    (lambda: module.wait_key(True), TypeError),
                    (lambda: module.wait_key(stop=object()), TypeError),
                    (lambda: module.iter_keys(-0.5), ValueError)]:
    try:
        call()
        print("accepted")
    except error:
        pass
""")
    assert (run.out, run.err, run.status) == ("", "", 0)
    assert "transactions: 0\n" in run.report


def test_a_failed_look_raises_bus_error_naming_the_wait(emulate):
    run = emulate("""
import errno
try:
    module.wait_key(timeout=1)
except zentak.BusError as e:
    print(errno.errorcode[e.errno], e.strerror)
""", "--fail-after", "4")
    # The reply of the key command failed: a code may have gone with it.
    assert run.out == ("ENXIO zentak: wait_key() on the module at 0x3c on /dev/i2c-1: "
                       "No such device or address; a key code may be lost (the module handed it "
                       "out, its reply did not arrive)\n"), run.err


# Another program holding the keys, as zentak_keyd does; it prints a line
# once it has them and keeps them until its standard input ends.
HOLDER = """
import subprocess, sys
holder = subprocess.Popen(
    [sys.executable, "-c", "import sys, zentak; m = zentak.Module(0x3c); m.claim_keys(); "
     "print(flush=True); sys.stdin.read()"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
holder.stdout.readline()
"""


def test_while_another_program_holds_the_keys_they_come_from_its_input_device(emulate):
    run = emulate(HOLDER + """
import os, struct, threading
event = struct.Struct("llHHi")  # struct input_event

def press(code):  # as zentak_keyd reports one: the scan code, then KEY_5 down and up
    return b"".join(event.pack(0, 0, *e) for e in
                    [(4, 4, code), (1, 6, 1), (0, 0, 0), (1, 6, 0), (0, 0, 0)])

# The device keyd would make, served by umockdev: a FIFO in its testbed.
device = os.environ["UMOCKDEV_DIR"] + "/dev/input/by-zentak/i2c-1-3c"
os.makedirs(os.path.dirname(device))
os.mkfifo(device)
writer = os.open(device, os.O_RDWR)
print(module.keys_holder()[0] == holder.pid)
os.write(writer, press(5))
threading.Timer(0.2, lambda: os.write(writer, press(200))).start()
print(module.wait_key(timeout=2), module.wait_key(timeout=2), module.wait_key(timeout=0.1))
# keyd ends and its device goes: the module's own buffer is read again.
holder.stdin.close()
holder.wait()
os.close(writer)
print(module.wait_key(timeout=1))
""", "--keys", "9")
    assert (run.out, run.status) == ("True\n5 200 None\n9\n", 0), run.err
    assert "key buffer: empty" in run.report


def test_keys_held_elsewhere_with_no_device_to_read_raise_bus_error_saying_who(emulate):
    run = emulate(HOLDER + """
import errno
try:
    module.wait_key(timeout=1)
except zentak.BusError as e:
    print(errno.errorcode[e.errno], e.strerror)
holder.stdin.close()
holder.wait()
""", "--keys", "9")
    assert run.status == 0, run.err
    # The holder's program name as the kernel has it (python3, or python in a venv).
    name = os.path.basename(sys.executable)[:15]
    assert run.out.startswith("EBUSY zentak: wait_key(): the keys of 0x3c on /dev/i2c-1 are read "
                              f"by {name} (pid "), run.out
    assert "key buffer: 9" in run.report


def test_the_timeout_counts_the_wait_for_another_threads_hold(emulate):
    # The thread holds for 1.5 s; the key pressed meanwhile comes once it lets go.
    run = emulate("""
import threading, time
held = threading.Event()
def hold():
    with module.hold():
        held.set()
        time.sleep(1.5)
threading.Thread(target=hold).start()
held.wait()
start = time.monotonic()
print(module.wait_key(timeout=0.3), f"{time.monotonic() - start:.3f}")
print(module.wait_key(timeout=0), f"{time.monotonic() - start:.3f}")
print(module.wait_key(timeout=10), f"{time.monotonic() - start:.3f}")
""", "--keys", "6")
    assert run.status == 0, run.err
    (first, took), (second, looked), (third, came) = (line.split() for line in run.out.splitlines())
    assert (first, second, third) == ("None", "None", "6")
    # Bounds of the hold's length, not of milliseconds: the waits ended
    # while the module was still held, the last once it no longer was.
    assert 0.3 <= float(took) <= float(looked) < 1.2 <= float(came), run.out
    assert "key buffer: empty" in run.report

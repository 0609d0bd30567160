# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""zentak in one program under zentak_emu, run as
    zentak_emu --readings 512,498,505/0,40 --keys 5,200 -- python3 -m pytest test_live_module.py
threads during the module's pauses, and the connection's life."""
import errno
import gc
import os
import threading
import time

import pytest

import zentak


@pytest.fixture
def module():
    with zentak.Module(0x3c) as m:
        yield m


def test_the_emulated_module_answers(module):
    assert module.version() == "1.0"
    assert module.averages() == (512, 498, 505, 505, 505, 505, 505, 505)
    assert module.deltas() == (0, 40, 40, 40, 40, 40, 40, 40)


def test_other_threads_run_during_a_display_reset(module):
    ticks = 0
    stop = threading.Event()

    def count():
        nonlocal ticks
        while not stop.is_set():
            ticks += 1
            time.sleep(0.001)

    counter = threading.Thread(target=count)
    counter.start()
    try:
        time.sleep(0.02)
        before = ticks
        started = time.monotonic()
        module.lcd.reset()
        took = time.monotonic() - started
        during = ticks - before
    finally:
        stop.set()
        counter.join()
    assert took >= 0.35
    # With the interpreter lock held for the pause, the counter would stand
    # still; with it released, it ticks about once a millisecond.
    assert during >= 50, f"{during} ticks in {took:.3f} s"


def test_threads_on_one_module_get_whole_answers(module):
    wrong = []

    def ask(times):
        for _ in range(times):
            if module.version() != "1.0" or module.device_id() != 0x2d01:
                wrong.append(1)
            if module.read_setting(19) != 100:
                wrong.append(1)

    threads = [threading.Thread(target=ask, args=(200,)) for _ in range(3)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not wrong


def test_the_context_manager_closes_the_connection():
    with zentak.Module(0x3c) as m:
        handle = m.handle
        os.fstat(handle)
        assert not m.closed
    assert m.closed and m.handle == -1
    with pytest.raises(OSError) as gone:
        os.fstat(handle)
    assert gone.value.errno == errno.EBADF
    with pytest.raises(zentak.BusError) as failed:
        m.key()
    assert failed.value.errno == errno.EBADF
    m.close()  # closing again does nothing


def test_an_unreferenced_module_closes_its_connection():
    m = zentak.Module(0x3c)
    handle = m.handle
    del m
    gc.collect()
    with pytest.raises(OSError):
        os.fstat(handle)


def test_a_held_module_stays_open_until_the_hold_ends(module):
    with module.hold():
        with module.hold():  # holds nest
            module.lcd.write("held")
        with pytest.raises(zentak.BusError) as busy:
            module.close()
        assert busy.value.errno == errno.EBUSY
        assert not module.closed
    module.close()
    assert module.closed


def test_a_hold_keeps_its_module_alive():
    hold = zentak.Module(0x3c).hold()
    gc.collect()
    with hold:
        pass


def test_a_hold_waits_for_another_threads_hold(module):
    order = []
    holding = threading.Event()

    def other():
        with module.hold():
            holding.set()
            time.sleep(0.1)
            order.append("other done")

    t = threading.Thread(target=other)
    t.start()
    holding.wait()
    with module.hold():
        order.append("main held")
    t.join()
    assert order == ["other done", "main held"]


def test_keys_drains_the_buffer(module):
    # --keys 5,200 for the session; no other test reads the key buffer.
    assert module.keys() == (5, 200)
    assert module.keys() == ()

# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""zentak.aio in one program under zentak_emu, run as
    zentak_emu --keys 5@1500ms,200@1800ms,7@2100ms -- python3 -m pytest test_aio.py
the event loop going on while keys are awaited and the display written."""
import asyncio
import logging
import re
import threading
import time

import pytest
import pytest_asyncio

import zentak
import zentak.aio

pytestmark = pytest.mark.asyncio

# The loop is blocked by the module if any of its calls runs on the loop's
# thread: checked call by call, which is what catches it. How long each loop
# callback ran is measured too (asyncio's debug mode logs those over SLOW)
# and printed; it is bounded only in seconds, as a machine that loses time
# to its host stalls any callback for tens of milliseconds.
# bench/python_key_wait.py prints the loop's longest stall.
SLOW = 0.005
LOOSE = 1.0


def record_calls(monkeypatch, threads):
    """Every call into the blocking module, with the thread it ran on."""
    for cls in (zentak.Module, zentak.Lcd):
        for name in [n for n in dir(cls) if not n.startswith("_") and callable(getattr(cls, n))]:
            def recorded(self, *args, _original=getattr(cls, name), _name=name, **kwargs):
                threads.append((_name, threading.get_ident()))
                return _original(self, *args, **kwargs)
            monkeypatch.setattr(cls, name, recorded)


@pytest_asyncio.fixture
async def watched(caplog, monkeypatch):
    """(loop, module): a module joined (off the loop), then the loop watched
    while the test runs: the module's calls never on its thread, and no
    callback of it longer than LOOSE (the longest over SLOW is printed)."""
    loop = asyncio.get_running_loop()
    module = await zentak.aio.open(0x3c)
    threads = []
    record_calls(monkeypatch, threads)
    loop.set_debug(True)
    loop.slow_callback_duration = SLOW
    caplog.set_level(logging.WARNING, logger="asyncio")
    yield loop, module
    loop.set_debug(False)
    await module.close()
    on_the_loop = [name for name, thread in threads if thread == threading.get_ident()]
    assert threads and not on_the_loop, on_the_loop
    slow = [float(re.search(r"took ([0-9.]+) seconds", r.getMessage()).group(1))
            for r in caplog.get_records("call") if r.name == "asyncio" and "took" in r.getMessage()]
    print(f"{len(threads)} calls off the loop; callbacks over {SLOW * 1000:.0f} ms: "
          f"{', '.join(f'{t * 1000:.1f} ms' for t in slow) or 'none'}")
    assert all(t < LOOSE for t in slow), slow


async def ticking(loop, gaps):
    last = loop.time()
    while True:
        await asyncio.sleep(0.001)
        now = loop.time()
        gaps.append(now - last)
        last = now


# First in the file: the keys of the session come while it runs (or have
# come, on a slow start; either way in order).
async def test_ticks_go_on_while_keys_are_awaited_and_the_display_written(watched):
    loop, module = watched
    gaps = []
    ticker = asyncio.ensure_future(ticking(loop, gaps))
    codes, wrote = [], []
    await module.lcd.clear()
    stream = module.keys_stream(timeout=5)
    async for code in stream:
        codes.append(code)
        started = time.monotonic()
        await module.lcd.write(f"Key {code:<3}", row=2)
        wrote.append(time.monotonic() - started)
        if len(codes) == 3:
            break
    await stream.aclose()
    ticker.cancel()
    assert codes == [5, 200, 7]
    # The writes were made (7 characters, 5 ms each), off the loop.
    assert min(wrote) >= 0.035
    print(f"{len(gaps)} ticks, the longest gap {max(gaps) * 1000:.1f} ms")
    # The loop went on throughout: a wait on it would stop the ticks until
    # each key came, 0.3 s apart.
    assert len(gaps) > 100 and max(gaps) < 1.0


async def test_a_cancelled_wait_ends_in_its_worker_within_a_poll(watched):
    _, module = watched
    waiting = asyncio.ensure_future(module.wait_key())
    await asyncio.sleep(0.2)
    waiting.cancel()
    with pytest.raises(asyncio.CancelledError):
        await waiting
    # The key worker is free again once the cancelled wait, which had no
    # timeout, has looked for the last time.
    started = time.monotonic()
    assert await module.wait_key(timeout=0) is None
    assert time.monotonic() - started < 1.0


async def test_closing_ends_a_wait_and_later_calls_raise_bus_error(watched):
    _, module = watched
    waiting = asyncio.ensure_future(module.wait_key(timeout=10))
    await asyncio.sleep(0.1)
    started = time.monotonic()
    await module.close()
    assert await waiting is None
    # Well before the wait's 10 s.
    assert time.monotonic() - started < 1.0
    assert module.closed and repr(module).startswith("<closed zentak.aio.Module(address=0x3c")
    with pytest.raises(zentak.BusError) as failed:
        await module.lcd.write("gone")
    assert "lcd.write()" in failed.value.strerror


async def test_calls_run_in_the_order_awaited_and_give_their_results(watched):
    _, module = watched
    await module.write_setting(100, 1)
    # Started together: the write reaches the module before the read.
    _, value, version = await asyncio.gather(
        module.write_setting(100, 42), module.read_setting(100), module.version())
    assert (value, version) == (42, "1.0")
    assert await module.run(lambda m: m.settings.hyst) == 10
    assert len(await module.averages()) == 8


async def test_a_module_joined_before_can_be_wrapped():
    with zentak.Module(0x3c) as blocking:
        module = zentak.aio.Module(blocking)
        assert module.sync is blocking and repr(module.lcd) == "<zentak.aio.Lcd of 0x3c on /dev/i2c-1>"
        assert await module.device_id() == 0x2d01
        with pytest.raises(TypeError):
            zentak.aio.Module(blocking, bus=2)


async def test_settings_and_holds_as_the_blocking_module_has_them(watched):
    _, module = watched
    trigger = await module.settings.trigger
    await module.settings.set(trigger=trigger + 20, keySize=8)
    assert (await module.settings.trigger, await module.settings.key_size) == (trigger + 20, 8)
    assert await module.run(lambda m: m.settings.trigger) == trigger + 20
    for wrong, error in [({"hyst": 70000}, ValueError), ({"nonsense": 1}, TypeError),
                         ({"trigger": "120"}, TypeError)]:
        with pytest.raises(error):
            await module.settings.set(**wrong)
    with pytest.raises(AttributeError):
        module.settings.trigger = 5
    await module.settings.set(trigger=trigger)
    # A hold keeps other tasks' calls out until its block ends.
    order = []

    async def other():
        await module.version()
        order.append("other")

    async with module.hold():
        task = asyncio.ensure_future(other())
        await asyncio.sleep(0.1)
        order.append("held")
        assert await module.version() == "1.0"
    await task
    assert order == ["held", "other"]


async def test_open_takes_the_rom_as_the_blocking_module_does():
    async with await zentak.aio.open(0x3c, rom="a02") as module:
        assert module.rom == "a02" and module.handle >= 0
    assert module.handle == -1

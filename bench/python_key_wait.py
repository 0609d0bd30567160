#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""What Module.wait_key() costs while it waits, how late its timeout
returns, how soon Ctrl-C ends it, and zentak.aio's event loop beside its key
waits (the longest stall, how soon a cancelled or closed wait lets go), on
the emulated module.

    PYTHONPATH=BUILD/python zentak_emu -- python3 python_key_wait.py [SECONDS]

Each look at the key buffer is two transactions; under zentak_emu each is an
ioctl that umockdev serves through a socket, dearer than the board's
i2c-dev. Prints the figures; judges nothing.
"""
import asyncio
import os
import signal
import statistics
import sys
import threading
import time

import zentak
import zentak.aio


def ms(seconds: float) -> str:
    return f"{seconds * 1000:.2f} ms"


def ctrl_c_latency(module: zentak.Module, times: int = 5) -> list:
    """From SIGINT (sent by another thread, between two looks) to the
    KeyboardInterrupt of a long wait."""
    # Python leaves SIGINT ignored where it started so (a background job of a
    # shell without job control, as some CI runners start the stages): the
    # measurement wants Python's own handler.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    late = []
    for _ in range(times):
        sent = []

        def interrupt() -> None:
            sent.append(time.monotonic())
            os.kill(os.getpid(), signal.SIGINT)

        threading.Timer(0.125, interrupt).start()
        try:
            module.wait_key(timeout=10)
        except KeyboardInterrupt:
            late.append(time.monotonic() - sent[0])
    return late


async def aio_figures() -> None:
    loop = asyncio.get_running_loop()
    gaps = []

    async def tick() -> None:
        last = loop.time()
        while True:
            await asyncio.sleep(0.001)
            now = loop.time()
            gaps.append(now - last)
            last = now

    module = await zentak.aio.open(0x3c)
    ticker = asyncio.ensure_future(tick())
    waits = [asyncio.ensure_future(module.wait_key(timeout=1.0)) for _ in range(50)]
    for n in range(20):
        await module.lcd.write(f"tick {n:<3}", row=2)
    await asyncio.gather(*waits)
    ticker.cancel()
    print(f"asyncio: the longest event-loop gap {ms(max(gaps))} over {len(gaps)} ticks "
          f"(50 key waits of 1 s and 20 display writes under way; median "
          f"{ms(statistics.median(gaps))})")

    freed, closed = [], []
    for _ in range(5):
        waiting = asyncio.ensure_future(module.wait_key())
        await asyncio.sleep(0.12)
        started = time.monotonic()
        waiting.cancel()
        await asyncio.gather(waiting, return_exceptions=True)
        await module.wait_key(timeout=0)
        freed.append(time.monotonic() - started)
    for _ in range(3):
        other = await zentak.aio.open(0x3c)
        waiting = asyncio.ensure_future(other.wait_key(timeout=10))
        await asyncio.sleep(0.12)
        started = time.monotonic()
        await other.close()
        await waiting
        closed.append(time.monotonic() - started)
    await module.close()
    print(f"asyncio: a cancelled wait frees the key worker for a look after {ms(min(freed))} to "
          f"{ms(max(freed))}; close() ends a wait in {ms(min(closed))} to {ms(max(closed))} "
          f"(a poll is {ms(zentak.KEY_POLL_INTERVAL)})")


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 5.0
    module = zentak.Module(0x3c)
    cpu, wall = time.process_time(), time.monotonic()
    module.wait_key(timeout=seconds)
    share = 100 * (time.process_time() - cpu) / (time.monotonic() - wall)
    print(f"CPU while waiting {seconds:g} s: {share:.2f} % of a core "
          f"({1 / zentak.KEY_POLL_INTERVAL:.0f} looks a second)")

    late = []
    for timeout in (0, 0.01, 0.03, 0.1, 0.25) * 4:
        started = time.monotonic()
        module.wait_key(timeout=timeout)
        late.append(time.monotonic() - started - timeout)
    print(f"timeout kept: returned {min(late) * 1000:.2f} to {max(late) * 1000:.2f} ms after it "
          f"(median {statistics.median(late) * 1000:.2f} ms, {len(late)} waits of 0 to 250 ms)")

    late = ctrl_c_latency(module)
    if late:
        print(f"Ctrl-C: KeyboardInterrupt {ms(min(late))} to {ms(max(late))} after SIGINT "
              f"({len(late)} waits of 10 s)")
    else:
        print("Ctrl-C: no KeyboardInterrupt came in 5 waits of 10 s")
    module.close()
    asyncio.run(aio_figures())


if __name__ == "__main__":
    main()

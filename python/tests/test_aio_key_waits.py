# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""zentak.aio's key waits under a fresh emulated module each: cancelled
waits take no key, many waits keep their own timeouts, and a timeout counts
the wait for another thread's hold. Times are judged by bounds of seconds
against what the emulator counts; bench/python_key_wait.py prints the fine
figures."""

PRELUDE = """
import asyncio, time
import zentak.aio
"""


def test_waits_cut_short_by_wait_for_take_no_key(emulate):
    # 120 keys a few milliseconds apart, read by waits that wait_for() cuts
    # after 1 to 13 ms: many end just as their key is taken.
    keys = ",".join(f"{1 + n % 250}@{300 + 9 * n}ms" for n in range(120))
    run = emulate(PRELUDE + """
async def main():
    module = await zentak.aio.open(0x3c)
    got, timeouts, n = [], 0, 0
    start = time.monotonic()
    while len(got) < 120 and time.monotonic() - start < 20:
        n += 1
        try:
            got.append(await asyncio.wait_for(module.wait_key(), 0.001 * (1 + n % 13)))
        except asyncio.TimeoutError:
            timeouts += 1
    print(got == [1 + n % 250 for n in range(120)], len(got), timeouts)
    print(await module.keys_waiting(), await module.wait_key(timeout=0))
    await module.close()
asyncio.run(main())
""", "--keys", keys)
    assert run.status == 0, run.err
    same, received, timeouts = run.out.splitlines()[0].split()
    assert (same, received) == ("True", "120"), run.out
    # The waits were cut short often enough to matter.
    assert int(timeouts) > 50, run.out
    assert run.out.splitlines()[1] == "0 None"
    assert "key buffer: empty" in run.report


def test_a_key_taken_as_its_wait_is_cut_short_goes_to_the_next_wait(emulate):
    # The look that takes each key returns only after wait_for() has cut its
    # wait (a slow bus), every time.
    run = emulate(PRELUDE + """
class SlowLooks:
    def __init__(self, sync):
        self.sync = sync
    def __getattr__(self, name):
        return getattr(self.sync, name)
    def wait_key(self, timeout=None, stop=None):
        code = self.sync.wait_key(timeout, stop=stop)
        if code is not None:
            time.sleep(0.05)
        return code

async def main():
    module = await zentak.aio.open(0x3c)
    module.sync = SlowLooks(module.sync)
    got = []
    for _ in range(40):
        try:
            got.append(await asyncio.wait_for(module.wait_key(), 0.02))
        except asyncio.TimeoutError:
            pass
        if len(got) == 3:
            break
    print(got)
    await module.close()
asyncio.run(main())
""", "--keys", "5,6,7")
    assert (run.out, run.status) == ("[5, 6, 7]\n", 0), run.err
    assert "key buffer: empty" in run.report


def test_fifty_waits_keep_their_own_timeouts_and_keys_go_to_the_longest_waiting(emulate):
    run = emulate(PRELUDE + """
async def main():
    module = await zentak.aio.open(0x3c)
    start = time.monotonic()
    waits = []
    for _ in range(50):
        waits.append(asyncio.ensure_future(module.wait_key(timeout=1.0)))
        await asyncio.sleep(0.002)
    got = await asyncio.gather(*waits)
    print(time.monotonic() - start)
    print(got)
    await module.close()
asyncio.run(main())
""", "--keys", "5@600ms,6@700ms,7@800ms")
    assert run.status == 0, run.err
    took, got = run.out.splitlines()
    # One after another they would take 50 s; together, their 1 s and the
    # 0.1 s they were started over.
    assert 1.0 <= float(took) < 3.0, took
    assert got == str([5, 6, 7] + [None] * 47)
    # The keys were looked for a poll apart while the waits lasted, not once
    # a wait: 2 transactions a look, 20 looks a second, and one look more
    # after each key.
    transactions = int(run.report.split("transactions: ")[1].split()[0])
    assert transactions <= 2 * (float(took) / 0.05 + 2 + 3), run.report


def test_a_timeout_counts_the_wait_for_another_threads_hold(emulate):
    run = emulate(PRELUDE + """
import threading
async def main():
    module = await zentak.aio.open(0x3c)
    held = threading.Event()
    def hold():
        with module.sync.hold():
            held.set()
            time.sleep(1.5)
    threading.Thread(target=hold).start()
    await asyncio.get_running_loop().run_in_executor(None, held.wait)
    start = time.monotonic()
    print(await module.wait_key(timeout=0.3), time.monotonic() - start)
    print(await module.wait_key(timeout=10), time.monotonic() - start)
    await module.close()
asyncio.run(main())
""", "--keys", "6")
    assert run.status == 0, run.err
    (first, took), (second, came) = (line.split() for line in run.out.splitlines())
    assert (first, second) == ("None", "6")
    assert 0.3 <= float(took) < 1.2 <= float(came), run.out


def test_a_wait_of_zero_looks_once(emulate):
    run = emulate(PRELUDE + """
async def main():
    module = await zentak.aio.open(0x3c)
    print([await module.wait_key(0) for _ in range(10)])
    await module.close()
asyncio.run(main())
""", "--keys", "4,5")
    assert (run.out, run.status) == (str([4, 5] + [None] * 8) + "\n", 0), run.err
    # Two transactions a look, one look each.
    assert "transactions: 20\n" in run.report

# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""The zentak module for asyncio: every operation awaitable, keys as a stream.

    import asyncio
    import zentak.aio

    async def main():
        async with await zentak.aio.open(0x3c) as module:
            await module.lcd.write("Press a key")
            async for code in module.keys_stream():
                await module.lcd.write(f"Key {code:<3}", row=2)

    asyncio.run(main())

The module gives no signal when a key comes (there is no file descriptor to
watch), and each library call blocks for its transactions and pauses, with
the interpreter lock released. So each call runs in a worker thread of the
module's own, and the event loop goes on meanwhile: one worker for the
display, settings and readings, in the order they were awaited, and one that
looks for keys while any task awaits one, so that waiting for a key never
holds up the display. Each key goes to the task that has waited longest;
each wait keeps its own timeout however many wait, and a wait that is
cancelled (asyncio.wait_for() too) takes no key: one that came for it goes
to the next wait.
"""
import asyncio
import collections
import concurrent.futures
import functools
import math
import numbers
import threading
from concurrent.futures import ThreadPoolExecutor
from typing import (Any, AsyncIterator, Callable, Deque, Optional, Sequence, Tuple, TypeVar,
                    Union)

from . import _zentak

T = TypeVar("T")


class _Stop:
    """Ends the key worker's look: once no task awaits a key any more, or
    once the interpreter is ending (its main thread has finished), so that no
    forgotten wait keeps the program from exiting."""

    def __init__(self) -> None:
        self._event = threading.Event()

    def set(self) -> None:
        self._event.set()

    def is_set(self) -> bool:
        return self._event.is_set() or not threading.main_thread().is_alive()


def _give(waiter: asyncio.Future, result: Any) -> None:
    if not waiter.done():
        waiter.set_result(result)


def _soon(loop: asyncio.AbstractEventLoop, function: Callable[..., Any], *args: Any) -> None:
    """function(*args) on the event loop, from a worker; nothing once the loop
    has closed (the codes taken stay in _taken for a later wait)."""
    try:
        loop.call_soon_threadsafe(function, *args)
    except RuntimeError:
        pass


def _check_timeout(timeout: Any) -> None:
    """As zentak.Module.wait_key() checks it, before anything is awaited."""
    if timeout is None:
        return
    if isinstance(timeout, bool) or not isinstance(timeout, numbers.Real):
        raise TypeError("timeout: seconds as a number, or None")
    if math.isnan(timeout) or timeout < 0:
        raise ValueError(f"timeout must be 0 or more seconds, or None, not {timeout!r}")


def _mirrors(name: str, cls: type) -> Callable[[Callable[..., Any]], Callable[..., Any]]:
    """The blocking method's documentation on its awaitable twin."""

    def document(method: Callable[..., Any]) -> Callable[..., Any]:
        method.__doc__ = f"Awaitable {cls.__name__}.{name}(): " + (
            getattr(cls, name).__doc__ or "").split("\n\n", 1)[-1]
        return method

    return document


class Module:
    """A zentak module for asyncio: Module(address, bus=None, rom="a00") as for
    zentak.Module, or Module(module) around one already joined. `sync` is the
    blocking zentak.Module underneath; run() calls anything on it in the
    worker."""

    def __init__(self, address: Union[int, _zentak.Module], bus: Any = None,
                 rom: Optional[str] = None) -> None:
        if isinstance(address, _zentak.Module):
            if bus is not None:
                raise TypeError("bus: not with a zentak.Module, which has its bus")
            if rom is not None:
                raise TypeError("rom: not with a zentak.Module, which has its ROM")
            self.sync = address
        else:
            self.sync = _zentak.Module(address, bus, "a00" if rom is None else rom)
        self._calls = ThreadPoolExecutor(1, thread_name_prefix="zentak-calls")
        self._waits = ThreadPoolExecutor(1, thread_name_prefix="zentak-keys")
        # Started now: starting a thread waits for it to run, which the
        # first call would otherwise do on the event loop.
        for workers in (self._calls, self._waits):
            workers.submit(int).result()
        # The tasks awaiting a key, longest first; the codes the key worker
        # took that no wait has returned yet (its wait ended meanwhile).
        self._waiters: Deque[asyncio.Future] = collections.deque()
        self._taken: Deque[int] = collections.deque()
        self._look: Optional[_Stop] = None
        self._first_look_for: list = []
        self._holder: Optional[Hold] = None
        self._lcd = Lcd(self)
        self._settings = Settings(self)

    async def __aenter__(self) -> "Module":
        return self

    async def __aexit__(self, *exc_info: Any) -> None:
        await self.close()

    def __repr__(self) -> str:
        closed = "closed " if self.sync.closed else ""
        return f"<{closed}zentak.aio.Module(address=0x{self.address:02x}, bus={self.bus!r})>"

    @property
    def address(self) -> int:
        """The module's 7-bit address."""
        return self.sync.address

    @property
    def rom(self) -> str:
        """The display's character ROM that lcd.write() maps text to."""
        return self.sync.rom

    @property
    def bus(self) -> str:
        """The bus device, e.g. '/dev/i2c-1'."""
        return self.sync.bus

    @property
    def closed(self) -> bool:
        """True once the connection has ended."""
        return self.sync.closed

    @property
    def lcd(self) -> "Lcd":
        """The display: zentak.Lcd's methods, awaitable."""
        return self._lcd

    @property
    def settings(self) -> "Settings":
        """The keypad settings: `await module.settings.trigger`, and
        `await module.settings.set(trigger=120)` to write."""
        return self._settings

    @property
    def handle(self) -> int:
        """The library's handle of the connection (-1 once closed), for the C interface."""
        return self.sync.handle

    def hold(self) -> "Hold":
        """`async with module.hold():` keeps the module for the block, as
        zentak.Module.hold() does: other programs and threads wait until it
        ends, and so do the module's calls from other tasks."""
        return Hold(self)

    async def run(self, function: Callable[..., T], *args: Any, **kwargs: Any) -> T:
        """function(module.sync, *args, **kwargs) in the worker, after the
        calls awaited before it: for settings, holds and sequences, e.g.
        `await module.run(lambda m: m.settings.trigger)`."""
        return await self._call(function, self.sync, *args, **kwargs)

    async def _call(self, function: Callable[..., T], *args: Any, **kwargs: Any) -> T:
        await self._not_held_by_another_task()
        loop = asyncio.get_running_loop()
        return await loop.run_in_executor(self._calls, functools.partial(function, *args, **kwargs))

    async def _not_held_by_another_task(self) -> None:
        while self._holder is not None and self._holder.task is not asyncio.current_task():
            await self._holder.ended.wait()

    async def wait_key(self, timeout: Optional[float] = None) -> Optional[int]:
        """The next key code, or None once timeout seconds have passed (None:
        until a key comes; 0: one look), as zentak.Module.wait_key() gives
        it. The task that has waited longest gets the next key; cancelling
        the task ends its wait, and a key that came for it meanwhile goes to
        the next wait."""
        _check_timeout(timeout)
        if self._taken:
            return self._taken.popleft()
        if timeout == 0 and self._look is not None and self._waiting():
            # The looks under way are for older waits, which a key goes to first.
            return None
        loop = asyncio.get_running_loop()
        waiter = loop.create_future()
        self._waiters.append(waiter)
        timer = None
        if timeout == 0:
            self._first_look_for.append(waiter)
        elif timeout is not None:
            timer = loop.call_later(timeout, _give, waiter, None)
        self._keep_looking(loop)
        try:
            return await waiter
        except asyncio.CancelledError:
            # Cancelled once the key had come for it: the next wait has it.
            if (waiter.done() and not waiter.cancelled() and waiter.exception() is None
                    and waiter.result() is not None):
                self._taken.appendleft(waiter.result())
            raise
        finally:
            if timer is not None:
                timer.cancel()
            waiter.cancel()
            self._stop_looking_if_unwanted()

    def _waiting(self) -> bool:
        while self._waiters and self._waiters[0].done():
            self._waiters.popleft()
        return bool(self._waiters)

    def _stop_looking_if_unwanted(self) -> None:
        if self._look is not None and not self._waiting():
            self._look.set()

    def _keep_looking(self, loop: asyncio.AbstractEventLoop) -> None:
        """Looks for keys in the key worker while any task waits for one."""
        if self._look is not None or not self._waiting():
            return
        stop = self._look = _Stop()
        first_look_for, self._first_look_for = self._first_look_for, []
        # Only waits of 0: one look is all they want.
        if all(w in first_look_for for w in self._waiters if not w.done()):
            stop.set()
        work = self._waits.submit(self._looks, loop, stop, first_look_for)
        work.add_done_callback(lambda done: _soon(loop, self._looked, loop, stop, done))

    def _looks(self, loop: asyncio.AbstractEventLoop, stop: _Stop,
               first_look_for: list) -> None:
        """In the key worker: a look at once, then a poll apart until stopped.
        A code taken goes into _taken at once, so that none is lost with the
        loop, and the loop hands it to the longest wait."""
        first = True
        while first or not stop.is_set():
            code = self.sync.wait_key(0 if first else None, stop=stop)
            if code is not None:
                self._taken.append(code)
            if first or code is not None:
                _soon(loop, self._arrived, first_look_for if first else [])
            first = False

    def _arrived(self, first_look_for: list) -> None:
        while self._taken and self._waiting():
            self._waiters.popleft().set_result(self._taken.popleft())
        # Waits of 0 that got no key from their one look.
        for waiter in first_look_for:
            _give(waiter, None)
        self._stop_looking_if_unwanted()

    def _looked(self, loop: asyncio.AbstractEventLoop, stop: _Stop,
                done: "concurrent.futures.Future[None]") -> None:
        if self._look is stop:
            self._look = None
        error = done.exception()
        if error is not None:
            # The waits under way get the failure (BusError) rather than hang.
            while self._waiters:
                waiter = self._waiters.popleft()
                if not waiter.done():
                    waiter.set_exception(error)
            return
        self._arrived([])
        self._keep_looking(loop)

    async def keys_stream(self, timeout: Optional[float] = None) -> AsyncIterator[int]:
        """`async for code in module.keys_stream():` each code as it arrives;
        with a timeout, the stream ends once that many seconds pass without a
        key, as zentak.Module.iter_keys() does."""
        while True:
            code = await self.wait_key(timeout)
            if code is None:
                return
            yield code

    async def close(self) -> None:
        """End the waits under way (they give None), then the connection,
        after the calls awaited before it."""
        while self._waiters:
            _give(self._waiters.popleft(), None)
        if self._look is not None:
            self._look.set()
        # The workers stay: later calls raise BusError (EBADF) as the
        # blocking module's do, and idle workers end with their module.
        await self._call(self.sync.close)

    @_mirrors("version", _zentak.Module)
    async def version(self) -> str:
        return await self._call(self.sync.version)

    @_mirrors("device_id", _zentak.Module)
    async def device_id(self) -> int:
        return await self._call(self.sync.device_id)

    @_mirrors("read_setting", _zentak.Module)
    async def read_setting(self, address: int) -> int:
        return await self._call(self.sync.read_setting, address)

    @_mirrors("write_setting", _zentak.Module)
    async def write_setting(self, address: int, value: int) -> None:
        await self._call(self.sync.write_setting, address, value)

    @_mirrors("reset", _zentak.Module)
    async def reset(self) -> None:
        await self._call(self.sync.reset)

    @_mirrors("set_retry", _zentak.Module)
    async def set_retry(self, repeats: int) -> None:
        await self._call(self.sync.set_retry, repeats)

    @_mirrors("faults", _zentak.Module)
    async def faults(self) -> dict:
        return await self._call(self.sync.faults)

    @_mirrors("averages", _zentak.Module)
    async def averages(self) -> Sequence[int]:
        return await self._call(self.sync.averages)

    @_mirrors("deltas", _zentak.Module)
    async def deltas(self) -> Sequence[int]:
        return await self._call(self.sync.deltas)

    @_mirrors("get16", _zentak.Module)
    async def get16(self, command: int) -> Sequence[int]:
        return await self._call(self.sync.get16, command)

    @_mirrors("key", _zentak.Module)
    async def key(self) -> int:
        return await self._call(self.sync.key)

    @_mirrors("keys", _zentak.Module)
    async def keys(self, limit: Optional[int] = None) -> Sequence[int]:
        return await self._call(self.sync.keys, limit)

    @_mirrors("claim_keys", _zentak.Module)
    async def claim_keys(self) -> None:
        await self._call(self.sync.claim_keys)

    @_mirrors("release_keys", _zentak.Module)
    async def release_keys(self) -> None:
        await self._call(self.sync.release_keys)

    @_mirrors("keys_holder", _zentak.Module)
    async def keys_holder(self) -> Optional[Tuple[int, str]]:
        return await self._call(self.sync.keys_holder)

    @_mirrors("key_device", _zentak.Module)
    async def key_device(self) -> str:
        return await self._call(self.sync.key_device)

    @_mirrors("keys_waiting", _zentak.Module)
    async def keys_waiting(self) -> int:
        return await self._call(self.sync.keys_waiting)

    @_mirrors("clear_keys", _zentak.Module)
    async def clear_keys(self) -> None:
        await self._call(self.sync.clear_keys)

    @_mirrors("key_in", _zentak.Module)
    async def key_in(self, value: int) -> int:
        return await self._call(self.sync.key_in, value)

    @_mirrors("scan", _zentak.Module)
    async def scan(self) -> int:
        return await self._call(self.sync.scan)

    @_mirrors("keypad_backlight", _zentak.Module)
    async def keypad_backlight(self, value: int) -> None:
        await self._call(self.sync.keypad_backlight, value)

    @_mirrors("restore_defaults", _zentak.Module)
    async def restore_defaults(self) -> None:
        await self._call(self.sync.restore_defaults)

    @_mirrors("sleep", _zentak.Module)
    async def sleep(self) -> None:
        await self._call(self.sync.sleep)


async def open(address: int, bus: Any = None, rom: Optional[str] = None) -> Module:
    """Module(address, bus, rom) made in a worker thread: joining opens the
    bus device, and the module starts its workers, neither of which the event
    loop should wait for. `async with await zentak.aio.open(0x3c) as module:`"""
    loop = asyncio.get_running_loop()
    return await loop.run_in_executor(None, Module, address, bus, rom)


class Hold:
    """`async with module.hold():` the module held for the block, as
    zentak.Hold: taken in the module's worker, where its calls run, and
    other tasks' calls wait until the block ends."""

    def __init__(self, module: Module) -> None:
        self._module = module
        self._hold: Any = None
        self.task: Optional["asyncio.Task[Any]"] = None
        self.ended = asyncio.Event()

    async def __aenter__(self) -> "Hold":
        module = self._module
        if module._holder is not None and module._holder.task is asyncio.current_task():
            raise RuntimeError("hold(): this task holds the module already")
        await module._not_held_by_another_task()
        module._holder, self.task = self, asyncio.current_task()
        def take(sync: _zentak.Module) -> Any:
            hold = sync.hold()
            hold.__enter__()
            return hold

        try:
            self._hold = await module.run(take)
        except BaseException:
            self._end()
            raise
        return self

    async def __aexit__(self, *exc_info: Any) -> None:
        try:
            await self._module._call(self._hold.__exit__, None, None, None)
        finally:
            self._end()

    def _end(self) -> None:
        if self._module._holder is self:
            self._module._holder = None
        self.ended.set()


class Settings:
    """module.settings of a zentak.aio.Module: zentak.Settings's attributes,
    awaitable: `await module.settings.trigger` reads one in the module's
    worker; `await module.settings.set(trigger=120, hyst=20)` writes them in
    the order given, under one hold, as assigning them to zentak.Settings
    does (out-of-range values raise ValueError)."""

    def __init__(self, module: Module) -> None:
        self._module = module

    def __repr__(self) -> str:
        return f"<zentak.aio.Settings of 0x{self._module.address:02x} on {self._module.bus}>"

    def __setattr__(self, name: str, value: Any) -> None:
        if name in _SETTINGS:
            raise AttributeError(f"settings.{name}: `await module.settings.set({name}=...)` "
                                 "writes it")
        super().__setattr__(name, value)

    async def set(self, **values: int) -> None:
        """Writes each setting given by name (key_size or keySize), in order."""
        unknown = [name for name in values if name not in _SETTINGS]
        if unknown:
            raise TypeError(f"settings.set(): no setting {unknown[0]!r}; the settings are "
                            + ", ".join(sorted(_SETTINGS)))

        def write(module: _zentak.Module) -> None:
            with module.hold():
                for name, value in values.items():
                    setattr(module.settings, name, value)

        await self._module.run(write)


_SETTINGS = {n for n in dir(_zentak.Settings) if not n.startswith("_")}


def _setting(name: str) -> property:
    async def read(settings: Settings) -> int:
        return await settings._module._call(getattr, settings._module.sync.settings, name)

    def get(settings: Settings) -> Any:
        return read(settings)

    return property(get, doc=f"Awaitable: {getattr(_zentak.Settings, name).__doc__}")


for _name in _SETTINGS:
    setattr(Settings, _name, _setting(_name))
del _name


class Lcd:
    """The display of a zentak.aio.Module: zentak.Lcd's methods, awaitable,
    run in the module's worker in the order they were awaited."""

    def __init__(self, module: Module) -> None:
        self._module = module
        self._lcd = module.sync.lcd

    def __repr__(self) -> str:
        return f"<zentak.aio.Lcd of 0x{self._module.address:02x} on {self._module.bus}>"

    async def _call(self, name: str, *args: Any, **kwargs: Any) -> None:
        await self._module._call(getattr(self._lcd, name), *args, **kwargs)

    @_mirrors("write", _zentak.Lcd)
    async def write(self, text: Union[str, bytes, bytearray, memoryview], row: int = 1,
                    column: int = 1) -> None:
        await self._call("write", text, row, column)

    @_mirrors("set_cursor", _zentak.Lcd)
    async def set_cursor(self, *, row: int = 1, column: int = 1) -> None:
        await self._call("set_cursor", row=row, column=column)

    @_mirrors("create_char", _zentak.Lcd)
    async def create_char(self, slot: int, rows: Sequence[int]) -> None:
        await self._call("create_char", slot, rows)

    @_mirrors("clear", _zentak.Lcd)
    async def clear(self) -> None:
        await self._call("clear")

    @_mirrors("home", _zentak.Lcd)
    async def home(self) -> None:
        await self._call("home")

    @_mirrors("reset", _zentak.Lcd)
    async def reset(self) -> None:
        await self._call("reset")

    @_mirrors("command", _zentak.Lcd)
    async def command(self, value: int) -> None:
        await self._call("command", value)

    @_mirrors("data", _zentak.Lcd)
    async def data(self, value: int) -> None:
        await self._call("data", value)

    @_mirrors("backlight", _zentak.Lcd)
    async def backlight(self, value: int) -> None:
        await self._call("backlight", value)

    @_mirrors("contrast", _zentak.Lcd)
    async def contrast(self, value: int) -> None:
        await self._call("contrast", value)

    @_mirrors("mode", _zentak.Lcd)
    async def mode(self, value: int) -> None:
        await self._call("mode", value)

    @_mirrors("cursor", _zentak.Lcd)
    async def cursor(self, on: bool = True) -> None:
        await self._call("cursor", on)

    @_mirrors("blink", _zentak.Lcd)
    async def blink(self, on: bool = True) -> None:
        await self._call("blink", on)

    @_mirrors("display", _zentak.Lcd)
    async def display(self, on: bool = True) -> None:
        await self._call("display", on)

    @_mirrors("autoscroll", _zentak.Lcd)
    async def autoscroll(self, on: bool = True) -> None:
        await self._call("autoscroll", on)

    @_mirrors("scroll_left", _zentak.Lcd)
    async def scroll_left(self) -> None:
        await self._call("scroll_left")

    @_mirrors("scroll_right", _zentak.Lcd)
    async def scroll_right(self) -> None:
        await self._call("scroll_right")

    @_mirrors("left_to_right", _zentak.Lcd)
    async def left_to_right(self) -> None:
        await self._call("left_to_right")

    @_mirrors("right_to_left", _zentak.Lcd)
    async def right_to_left(self) -> None:
        await self._call("right_to_left")

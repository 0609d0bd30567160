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
display, settings and readings, in the order they were awaited, and one for
key waits, so that waiting for a key never holds up the display. A key wait
is zentak.Module.wait_key() in its worker; cancelling the awaiting task ends
it there within one poll interval (zentak.KEY_POLL_INTERVAL).
"""
import asyncio
import functools
import threading
from concurrent.futures import ThreadPoolExecutor
from typing import Any, AsyncIterator, Callable, Optional, Sequence, Set, Tuple, TypeVar, Union

from . import _zentak

T = TypeVar("T")


class _Stop:
    """Ends a key wait in its worker: once the awaiting task is done with it
    (cancelled too), or once the interpreter is ending (its main thread has
    finished), so that no forgotten wait keeps the program from exiting."""

    def __init__(self) -> None:
        self._event = threading.Event()

    def set(self) -> None:
        self._event.set()

    def is_set(self) -> bool:
        return self._event.is_set() or not threading.main_thread().is_alive()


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
    blocking zentak.Module underneath, for attributes such as `settings`; run()
    calls anything on it in the worker."""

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
        self._stops: Set[_Stop] = set()
        self.lcd = Lcd(self)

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

    async def run(self, function: Callable[..., T], *args: Any, **kwargs: Any) -> T:
        """function(module.sync, *args, **kwargs) in the worker, after the
        calls awaited before it: for settings, holds and sequences, e.g.
        `await module.run(lambda m: m.settings.trigger)`."""
        return await self._call(function, self.sync, *args, **kwargs)

    async def _call(self, function: Callable[..., T], *args: Any, **kwargs: Any) -> T:
        loop = asyncio.get_running_loop()
        return await loop.run_in_executor(self._calls, functools.partial(function, *args, **kwargs))

    async def wait_key(self, timeout: Optional[float] = None) -> Optional[int]:
        """The next key code, or None once timeout seconds have passed (None:
        until a key comes), as zentak.Module.wait_key() gives it, awaited in
        the key worker. Cancelling the task ends the wait."""
        stop = _Stop()
        self._stops.add(stop)
        loop = asyncio.get_running_loop()
        try:
            return await loop.run_in_executor(
                self._waits, functools.partial(self.sync.wait_key, timeout, stop=stop))
        finally:
            stop.set()
            self._stops.discard(stop)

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
        """End the waits under way, then the connection, after the calls
        awaited before it."""
        for stop in list(self._stops):
            stop.set()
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
    async def keys(self) -> Sequence[int]:
        return await self._call(self.sync.keys)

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


async def open(address: int, bus: Any = None) -> Module:
    """Module(address, bus) made in a worker thread: joining opens the bus
    device, and the module starts its workers, neither of which the event
    loop should wait for. `async with await zentak.aio.open(0x3c) as module:`"""
    loop = asyncio.get_running_loop()
    return await loop.run_in_executor(None, Module, address, bus)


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

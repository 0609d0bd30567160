# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""The zentak keypad-display module on an I2C bus.

    import zentak
    with zentak.Module(0x3c) as module:
        module.lcd.write("Hello", row=1, column=1)
        print(module.version(), module.keys())

A failed transaction raises zentak.BusError, an OSError with errno, or one of
its subclasses for a class of failure a program can act on (TransientError,
NoAnswerError, AdapterGoneError, NotI2cAdapterError); e.fault names the class.
"""
from ._zentak import (KEY_POLL_INTERVAL, AdapterGoneError, BusError, Hold, KeyIterator, Lcd,
                      Module, NoAnswerError, NotI2cAdapterError, Settings, TransientError,
                      __version__)

__all__ = ["KEY_POLL_INTERVAL", "AdapterGoneError", "BusError", "Hold", "KeyIterator", "Lcd",
           "Module", "NoAnswerError", "NotI2cAdapterError", "Settings", "TransientError",
           "__version__"]

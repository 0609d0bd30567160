# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""Keypad tuning: the noise and signal of each channel in a recording of
deltas, and the trigger, hysteresis and debounce that keep touches and noise
apart on every channel. The same arithmetic as `zentak tune suggest`.

    import zentak, zentak.tuning
    samples = []
    with zentak.Module(0x3c) as module:
        ...  # hands off, then each key touched in turn
        samples.append(zentak.tuning.Sample(ms, module.deltas(), touching=key))
    s = zentak.tuning.suggest(samples, timebase=module.settings.timebase)
    print(s.trigger, s.hysteresis, s.debounce, s.weakest)
    for c in s.channels:
        print(c.channel, c.rest.sd, c.snr, c.verdict)
"""
from . import _zentak

_tuning = _zentak.tuning
SNR_PASS = _tuning.SNR_PASS
ChannelReport = _tuning.ChannelReport
Noise = _tuning.Noise
Recording = _tuning.Recording
Sample = _tuning.Sample
Suggestion = _tuning.Suggestion
noise = _tuning.noise
parse_recording = _tuning.parse_recording
snr = _tuning.snr
suggest = _tuning.suggest

__all__ = ["SNR_PASS", "ChannelReport", "Noise", "Recording", "Sample", "Suggestion", "noise",
           "parse_recording", "snr", "suggest"]

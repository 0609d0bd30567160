# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""zentak.tuning: the analysis of zentak tune suggest, from Python: the same
numbers as the command on one recording, and a recording made by a Python
program on an emulated panel."""
import json
import os
import random
import subprocess

import pytest

import zentak.tuning as tuning


def recording_text() -> str:
    """Hands off for 2 s, then keys 1 to 8 each held for a second; channel 4
    noisy, key 6 weak, key 2 leaking a third of its touch into 1 and 3."""
    rng = random.Random(5)
    rows = ["# made by test_tuning.py", "ms,touching,timebase," +
            ",".join(f"delta{c}" for c in range(1, 9))]
    ms = 0
    phases = [(0, 100)] + [p for k in range(1, 9) for p in ((-1, 10), (k, 50), (-1, 10), (0, 20))]
    for touching, count in phases:
        for _ in range(count):
            deltas = []
            for c in range(1, 9):
                v = 10 + rng.gauss(0, 15 if c == 4 else 1.5)
                if touching == c:
                    v += 200 if c == 6 else 400
                elif touching == 2 and c in (1, 3):
                    v += 400 / 3
                deltas.append(str(max(0, round(v))))
            rows.append(f"{ms},{touching},10," + ",".join(deltas))
            ms += 20
    return "\n".join(rows) + "\n"


def test_the_same_numbers_as_zentak_tune_suggest(tmp_path):
    zentak = os.environ.get("ZENTAK")
    if not zentak:
        pytest.fail("ZENTAK must name the zentak command (ctest sets it)")
    path = tmp_path / "panel.csv"
    path.write_text(recording_text())
    done = subprocess.run([zentak, "--json", "tune", "suggest", str(path)], capture_output=True,
                          text=True, timeout=30, check=False)
    assert done.returncode == 0, done.stderr
    command = json.loads(done.stdout)
    s = tuning.suggest(tuning.parse_recording(path.read_text()))
    assert (s.found, s.trigger, s.hysteresis, s.debounce, s.weakest) == (
        command["found"], command["trigger"], command["hysteresis"], command["debounce"],
        command["weakest"])
    assert [c.verdicts for c in s.channels] == [c["verdict"] for c in command["channels"]]
    assert [c.rest.sd for c in s.channels] == pytest.approx(
        [c["noise_sd"] for c in command["channels"]])
    assert s.channels[1].verdicts == ["crosstalk into 1", "crosstalk into 3"]
    assert s.channels[3].verdicts == ["noisy"]
    assert s.channels[5].verdicts == ["weak"] and s.weakest == 6


def test_samples_recordings_and_their_mistakes():
    samples = [tuning.Sample(20 * i, [i % 3] * 8) for i in range(100)]
    samples += [tuning.Sample(2000 + 20 * i, [250 if c == 4 else 1 for c in range(8)], touching=5)
                for i in range(40)]
    by_list = tuning.suggest(samples, timebase=20)
    by_recording = tuning.suggest(tuning.Recording(samples, timebase=20))
    assert by_list.found and by_list.weakest == 5
    assert (by_list.trigger, by_list.debounce) == (by_recording.trigger, by_recording.debounce)
    assert 125 <= by_list.trigger <= 175
    assert by_list.channels[0].verdict == "not touched"
    assert tuning.suggest([]).why == "the recording is empty"
    n = tuning.noise([10, 12, 8, 10])
    assert (n.mean, n.peak_to_peak, n.max) == (10, 4, 12)
    assert n.sd == pytest.approx(2 ** 0.5)
    assert tuning.snr(100, 20) == 5 == tuning.SNR_PASS
    with pytest.raises(ValueError, match="touching"):
        tuning.Sample(0, [0] * 8, touching=9)
    with pytest.raises(TypeError):
        tuning.Sample(0, [0] * 7)
    with pytest.raises(ValueError, match="line 2: delta3 is not a number"):
        tuning.parse_recording("ms," + ",".join(f"delta{c}" for c in range(1, 9)) +
                               "\n0,1,2,x,4,5,6,7,8\n")


# A Python program's own recording on a panel where key 3 leaks into 2 and
# 4: hands off, then keys 2 and 3, each touched for 1.5 s. The program
# labels only what lies well inside a touch or well away from one, counted
# from where it first saw each touch, so that a slow start-up or a stall (a
# loaded machine) still puts each label where it belongs.
RECORDER = """
import time
import zentak.tuning as tuning
start = time.monotonic()
raw = []
while (ms := (time.monotonic() - start) * 1000) < 7000:
    raw.append((ms, module.deltas()))
    time.sleep(0.005)
# The touches are timed from the emulator's start, which a loaded machine may
# reach this program's first line a second after, and may stall it for a
# while at any moment. So each touch is placed where this program first read
# it, as a person's own recording would be labelled by what they saw.
def onset(channel):
    return next((ms for ms, d in raw if d[channel] > 200), 1e9)
touches = [(2, onset(1)), (3, onset(2))]
def label(ms):
    for key, at in touches:
        if at <= ms < at + 500:
            return key
        # A touch lasts 1.5 s and takes a moment to let go.
        if at - 500 <= ms < at + 2000:
            return -1
    return 0
samples = [tuning.Sample(ms, d, label(ms)) for ms, d in raw]
s = tuning.suggest(samples, timebase=module.settings.timebase)
print(s.found, s.weakest, s.trigger, s.hysteresis)
print(s.channels[2].verdict)
print(s.channels[0].verdict)
print(s.channels[4].rest.sd)
"""


def test_a_python_program_records_and_gets_the_settings(emulate):
    run = emulate(RECORDER, "--noise", "1,5:6", "--readings", "500/0,0,0,0,100,0,0,0",
                  "--crosstalk", "3:30",
                  "--touch", "2@1500ms+1500ms,3@4500ms+1500ms")
    assert run.status == 0, run.err
    head, three, one, noise = run.out.splitlines()
    found, weakest, trigger, hysteresis = head.split()
    assert found == "True" and weakest in ("2", "3"), run.out
    # Above the leak of 120 into 2 and 4 with its release level, below the touches' 400.
    assert 120 < int(trigger) - int(hysteresis) and int(trigger) < 400, run.out
    assert three == "crosstalk into 2, crosstalk into 4"
    assert one == "not touched"
    # Noise of 6 on channel 5, resting at 100 where nothing cuts it short. The
    # recording's length is the emulator's clock, so a loaded machine takes
    # fewer samples: the estimate's spread is then about a tenth either way.
    assert 4.5 < float(noise) < 7.5, run.out


def test_the_stubs_list_what_zentak_tuning_has():
    import ast
    import pathlib
    stubs = ast.parse((pathlib.Path(tuning.__file__).parent / "tuning.pyi").read_text())
    named = {n.name if hasattr(n, "name") else n.target.id for n in stubs.body
             if isinstance(n, (ast.ClassDef, ast.FunctionDef, ast.AnnAssign))}
    assert named == set(tuning.__all__)
    for node in stubs.body:
        if isinstance(node, ast.ClassDef):
            runtime = {n for n in dir(getattr(tuning, node.name)) if not n.startswith("_")}
            stubbed = {m.name for m in node.body if isinstance(m, ast.FunctionDef)}
            assert stubbed - {"__init__"} == runtime, node.name
            assert all(getattr(getattr(tuning, node.name), n).__doc__ for n in runtime), node.name

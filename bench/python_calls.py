#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""The Python binding's cost per call beside the C++ call, on a bus that
answers at once with pauses that return at once.

    PYTHONPATH=BUILD/bench/python python_calls.py CPP_JSON [SECONDS]

CPP_JSON is zentak_bench_module_calls's --benchmark_format=json output (with
repetitions, the best counts); the
zentak module on PYTHONPATH must be the one built on the null bus. Prints a
table; judges nothing.
"""
import json
import os
import sys
import timeit

CALLS = {
    "key": "module.key()",
    "version": "module.version()",
    "averages": "module.averages()",
    "lcd.data": "lcd.data(0x41)",
    "lcd.write": "lcd.write('0123456789ABCDEF')",
}


def per_call_ns(statement, names, seconds):
    timer = timeit.Timer(statement, globals=names)
    number, _ = timer.autorange()
    repeats = max(3, int(seconds / max(timer.timeit(number), 1e-6)))
    return min(timer.repeat(repeat=min(repeats, 20), number=number)) / number * 1e9


def main():
    cpp_json, seconds = sys.argv[1], float(sys.argv[2]) if len(sys.argv) > 2 else 0.2
    cpp = {}
    with open(cpp_json) as f:
        # The best of the repetitions, as for the Python calls.
        for b in json.load(f)["benchmarks"]:
            if b.get("run_type", "iteration") == "iteration" and b.get("time_unit") == "ns":
                name = b.get("run_name", b["name"])
                cpp[name] = min(cpp.get(name, float("inf")), b["real_time"])
    # The null bus hands out descriptor 3: make it one of ours.
    null = os.open("/dev/null", os.O_RDWR)
    if null != 3:
        os.dup2(null, 3)
    import zentak
    module = zentak.Module(0x3c)
    names = {"module": module, "lcd": module.lcd}
    print(f"{'operation':<12} {'C++ ns/call':>12} {'Python ns/call':>15} {'binding ns':>11}")
    for name, statement in CALLS.items():
        python_ns = per_call_ns(statement, names, seconds)
        cpp_ns = cpp.get(name, float("nan"))
        print(f"{name:<12} {cpp_ns:>12.0f} {python_ns:>15.0f} {python_ns - cpp_ns:>11.0f}")
    print("goal: the binding's cost within 2000 ns a call (one transaction at 100 kHz "
          "takes about 190000 ns)")


if __name__ == "__main__":
    main()

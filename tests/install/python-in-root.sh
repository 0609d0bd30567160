#!/bin/bash
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# Runs inside a fresh Debian root that has only what the README's Python
# section asks for (the compiler, CMake, libi2c-dev, python3-dev,
# python3-venv, pybind11, Debian's build backend), Debian's pytest, and
# umockdev for zentak_emu: the zentak source tree in /tmp/src, zentak_emu in
# /tmp. As a user does it, with no network: a fresh venv (no system site
# packages) and `pip install --no-build-isolation` of the tree; then
# `python3 -m build` makes an sdist and a wheel, twine checks both, and the
# wheel goes into a second venv. The Python tests run against each install.
set -euo pipefail
export PIP_DISABLE_PIP_VERSION_CHECK=1 PIP_ROOT_USER_ACTION=ignore PYTHONDONTWRITEBYTECODE=1
emu=/tmp/zentak_emu
tests=/tmp/src/python/tests
step() { echo "--- in the root: $*"; }

# Only the venv's own site-packages: pytest and pytest-asyncio come from
# Debian's, put after it, and zentak must be the venv's.
run_tests() {  # run_tests VENV
  local python=$1/bin/python runner=/tmp/run-pytest.py
  cat >"$runner" <<'PY'
import sys
sys.path.append("/usr/lib/python3/dist-packages")
sys.path.append("/tmp/src/tests/support/python")  # the tests' own support, from the tree
import pytest
import zentak
assert zentak.__file__.startswith(sys.prefix + "/"), zentak.__file__
sys.exit(pytest.main(["-q", "-p", "no:cacheprovider", *sys.argv[1:]]))
PY
  # A tuning test and a join's hint compare with the zentak command, which
  # is not in this root (it needs the C++ build and libzentak1); the rest run.
  (cd / && ZENTAK_EMU=$emu "$python" "$runner" "$tests/test_emulated_runs.py" \
    "$tests/test_stubs.py" "$tests/test_key_waits.py" "$tests/test_aio_key_waits.py" \
    "$tests/test_tuning.py" \
    -k "not test_the_same_numbers_as_zentak_tune_suggest and not test_the_zentak_command_gives")
  (cd / && "$emu" --report /dev/null --readings 512,498,505/0,40 --keys 5,200 -- \
    "$python" "$runner" "$tests/test_live_module.py")
  (cd / && "$emu" --report /dev/null --keys 5@1500ms,200@1800ms,7@2100ms -- \
    "$python" "$runner" "$tests/test_aio.py")
}

step "a venv without system site packages; pip install --no-build-isolation of the tree"
python3 -m venv /tmp/venv-tree
/tmp/venv-tree/bin/python -c 'import sys; assert "/usr/lib/python3/dist-packages" not in sys.path'
# The backend from Debian's wheels (python3-setuptools-whl, python3-wheel-whl).
/tmp/venv-tree/bin/pip install -q --no-index --find-links /usr/share/python-wheels wheel
/tmp/venv-tree/bin/pip install -q --no-index --no-build-isolation /tmp/src
# setuptools' own build folders go elsewhere: the tree keeps only its files.
left=$(cd /tmp/src && ls -d build/bdist.* build/lib.* build/temp.* python/*.egg-info 2>/dev/null || true)
[ -z "$left" ] || { echo "FAILED: pip's build left in the source tree: $left"; exit 1; }
(cd / && /tmp/venv-tree/bin/python -c "import zentak; print('ok: import zentak from', zentak.__file__)")
run_tests /tmp/venv-tree
echo "ok: the tests pass on the venv's install of the tree"

step "python3 -m build: an sdist, and a wheel built from it"
rm -rf /tmp/dist
(cd /tmp/src && python3 -m build --no-isolation --outdir /tmp/dist . >/tmp/build.log 2>&1) ||
  { tail -40 /tmp/build.log; echo "FAILED: python3 -m build"; exit 1; }
sdist=$(echo /tmp/dist/zentak-*.tar.gz) wheel=$(echo /tmp/dist/zentak-*.whl)
[ -f "$sdist" ] && [ -f "$wheel" ] || { ls -l /tmp/dist; echo "FAILED: no sdist and wheel"; exit 1; }
twine check --strict "$sdist" "$wheel"
# The wheel was built from the sdist; the tests, which need zentak_emu and
# tests/support, stay in the source tree.
! tar -tzf "$sdist" | grep -E '/python/tests/|/docs/(run_examples\.py|check_man_pages\.sh)$' ||
  { echo "FAILED: tests in the sdist"; exit 1; }

step "the wheel in a second venv"
python3 -m venv /tmp/venv-wheel
/tmp/venv-wheel/bin/pip install -q --no-index "$wheel"
# What pip knows of it, and what the extension loads: the library is built
# in, so no libzentak.so.1 is needed (none is installed here).
(cd / && /tmp/venv-wheel/bin/python - "$wheel") <<'PY'
import importlib.metadata as metadata
import sys
import zentak
meta = metadata.metadata("zentak")
assert meta["Version"] == zentak.__version__, (meta["Version"], zentak.__version__)
assert meta["Requires-Python"] == ">=3.9" and meta["License"] == "GPL-2.0-or-later", meta
assert "License :: OSI Approved :: GNU General Public License v2 or later (GPLv2+)" in \
    meta.get_all("Classifier")
with open("/proc/self/maps") as maps:
    assert not [line for line in maps if "libzentak.so" in line]
print("ok: zentak", meta["Version"], "from the wheel", sys.argv[1].rsplit("/", 1)[-1])
PY
run_tests /tmp/venv-wheel
echo "ok: the tests pass on the wheel's install"

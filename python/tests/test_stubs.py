# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""The type stubs list what the module has, no more and no less, and every
public method has a docstring."""
import ast
import inspect
import pathlib

import pytest

import zentak
import zentak.aio

STUBS = ast.parse((pathlib.Path(zentak.__file__).parent / "__init__.pyi").read_text())
STUB_CLASSES = {node.name: node for node in STUBS.body if isinstance(node, ast.ClassDef)}


def stub_members(node: ast.ClassDef) -> set:
    names = set()
    for item in node.body:
        if isinstance(item, ast.FunctionDef):
            names.add(item.name)
        elif isinstance(item, ast.AnnAssign) and isinstance(item.target, ast.Name):
            names.add(item.target.id)
    return {n for n in names if not n.startswith("_")}


def test_the_stubs_name_every_class_the_module_exports():
    assert set(STUB_CLASSES) == {n for n in zentak.__all__ if isinstance(getattr(zentak, n), type)}


@pytest.mark.parametrize("name", ["Module", "Lcd", "Settings", "Hold"])
def test_the_stubs_list_every_public_member(name):
    runtime = {n for n in dir(getattr(zentak, name)) if not n.startswith("_")}
    assert stub_members(STUB_CLASSES[name]) == runtime


@pytest.mark.parametrize("name", ["Module", "Lcd", "Settings"])
def test_every_public_member_has_a_docstring(name):
    cls = getattr(zentak, name)
    undocumented = [n for n in dir(cls) if not n.startswith("_") and not getattr(cls, n).__doc__]
    assert not undocumented


# A hold belongs to the thread that takes it (run() takes one in the worker);
# iter_keys()'s twin is keys_stream().
NOT_AWAITABLE = {"hold", "iter_keys"}


@pytest.mark.parametrize("blocking, awaitable", [(zentak.Module, zentak.aio.Module),
                                                 (zentak.Lcd, zentak.aio.Lcd)])
def test_aio_has_an_awaitable_twin_of_every_operation(blocking, awaitable):
    operations = {n for n in dir(blocking) if not n.startswith("_") and callable(getattr(blocking, n))}
    missing = [n for n in sorted(operations - NOT_AWAITABLE)
               if not inspect.iscoroutinefunction(getattr(awaitable, n, None))]
    assert not missing
    assert inspect.isasyncgenfunction(zentak.aio.Module.keys_stream)

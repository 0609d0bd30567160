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


# iter_keys()'s twin is keys_stream(); asyncio ends a wait by cancelling its
# task rather than by wait_key()'s stop.
RENAMED = {"iter_keys": "keys_stream"}
NOT_IN_AIO = {("Module", "wait_key"): {"stop"}}


def stub_parameters(function: ast.FunctionDef) -> list:
    """(name, default, keyword only) of each parameter after self."""
    arguments = function.args
    positional = arguments.posonlyargs + arguments.args
    defaults = [None] * (len(positional) - len(arguments.defaults)) + arguments.defaults
    out = [(a.arg, d and ast.unparse(d), False) for a, d in zip(positional, defaults)]
    out += [(a.arg, d and ast.unparse(d), True)
            for a, d in zip(arguments.kwonlyargs, arguments.kw_defaults)]
    return out[1:]


def runtime_parameters(function, without=()) -> list:
    return [(p.name, None if p.default is p.empty else repr(p.default),
             p.kind is p.KEYWORD_ONLY)
            for p in list(inspect.signature(function).parameters.values())[1:]
            if p.name not in without]


@pytest.mark.parametrize("name", ["Module", "Lcd", "Settings"])
def test_aio_offers_every_member_of_the_blocking_module_with_its_parameters(name):
    blocking, awaitable = STUB_CLASSES[name], getattr(zentak.aio, name)
    missing = sorted(m for m in stub_members(blocking)
                     if not hasattr(awaitable, RENAMED.get(m, m)))
    assert not missing
    for item in blocking.body:
        if not isinstance(item, ast.FunctionDef) or item.name.startswith("_"):
            continue
        twin = getattr(awaitable, RENAMED.get(item.name, item.name))
        if isinstance(twin, property):
            assert any(ast.unparse(d) == "property" for d in item.decorator_list), item.name
            continue
        if item.name == "hold":
            assert not inspect.iscoroutinefunction(twin)
        elif item.name in RENAMED:
            assert inspect.isasyncgenfunction(twin)
        else:
            assert inspect.iscoroutinefunction(twin), item.name
        without = NOT_IN_AIO.get((name, item.name), ())
        expected = [p for p in stub_parameters(item) if p[0] not in without]
        assert runtime_parameters(twin) == expected, item.name


def test_aio_open_takes_what_module_takes():
    init = next(i for i in STUB_CLASSES["Module"].body
                if isinstance(i, ast.FunctionDef) and i.name == "__init__")
    assert [p[0] for p in stub_parameters(init)] == list(inspect.signature(zentak.aio.open).parameters)
    assert list(inspect.signature(zentak.aio.Module).parameters) == ["address", "bus", "rom"]

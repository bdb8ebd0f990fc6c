"""The installed package is the build it claims to be: one extension for the
stable ABI of CPython 3.8 and later, the library's version, stubs that
describe what is there, and no need for Django."""

import ast
import dataclasses
import re
import subprocess
import sys
import zipfile
from importlib import metadata
from pathlib import Path

import pytest

import phrasemeter
from phrasemeter import _native


def test_the_extension_is_built_against_the_stable_abi_of_3_8():
    assert _native.LIMITED_API == 0x03080000
    assert Path(_native.__file__).name == "_native.abi3.so"


def test_the_wheel_is_tagged_for_cpython_3_8_and_later(request):
    wheel = request.config.getoption("--wheel")
    if wheel is None:
        pytest.skip("no --wheel given")
    version = phrasemeter.__version__
    assert re.fullmatch(rf"phrasemeter-{re.escape(version)}-cp38-abi3-\w+\.whl", Path(wheel).name)
    with zipfile.ZipFile(wheel) as archive:
        names = set(archive.namelist())
        tags = archive.read(f"phrasemeter-{version}.dist-info/WHEEL").decode()
    assert re.search(r"^Tag: cp38-abi3-\w+$", tags, re.M)
    assert "Root-Is-Purelib: false" in tags
    assert {
        "phrasemeter/_native.abi3.so",
        "phrasemeter/__init__.pyi",
        "phrasemeter/py.typed",
        "phrasemeter/django.py",
    } <= names


def test_the_version_is_the_librarys(program):
    run = subprocess.run([str(program.path), "--version"], capture_output=True, text=True, check=True)
    assert run.stdout.split() == ["phrasemeter", phrasemeter.__version__]
    assert metadata.version("phrasemeter") == phrasemeter.__version__
    assert metadata.metadata("phrasemeter")["License"] == "MIT"


def stub_names():
    stub = ast.parse((Path(phrasemeter.__file__).parent / "__init__.pyi").read_text())
    top = {}
    for node in stub.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            top[node.name] = node
        elif isinstance(node, ast.AnnAssign):
            top[node.target.id] = node
    return top


def test_the_stubs_describe_what_the_package_has():
    stubs = stub_names()

    assert set(phrasemeter.__all__) <= set(stubs)
    stubbed_methods = {node.name for node in stubs["Meter"].body if isinstance(node, ast.FunctionDef)}
    methods = {name for name in vars(phrasemeter.Meter) if not name.startswith("_")}
    assert stubbed_methods - {"__init__"} == methods | {"__copy__", "__deepcopy__"}
    for record in ("Options", "Result"):
        fields = [node.target.id for node in stubs[record].body if isinstance(node, ast.AnnAssign)]
        assert fields == [field.name for field in dataclasses.fields(getattr(phrasemeter, record))]


def test_phrasemeter_is_imported_without_django():
    blocked = "import sys; sys.modules['django'] = None\n"
    without = subprocess.run(
        [sys.executable, "-c", blocked + "import phrasemeter; print(phrasemeter.check_entropy('abcd'))"],
        capture_output=True,
        text=True,
    )
    assert (without.returncode, without.stdout) == (0, "2\n")
    validator = subprocess.run(
        [sys.executable, "-c", blocked + "import phrasemeter.django"], capture_output=True, text=True
    )
    assert validator.returncode != 0 and "ModuleNotFoundError" in validator.stderr

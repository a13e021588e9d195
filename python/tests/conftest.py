"""The module under test is the build's (PYTHONPATH=<build>/python), checked
against the batch tool of the same build (AMBIMINT_CONVERT)."""

import os
import pathlib
import subprocess

import pytest

SOURCE = pathlib.Path(__file__).resolve().parents[2]
DATA = SOURCE / "tests" / "data"


@pytest.fixture(scope="session")
def tool():
    path = os.environ.get("AMBIMINT_CONVERT", str(SOURCE / "build" / "cli" / "ambimint-convert"))
    assert os.access(path, os.X_OK), f"no batch tool at {path}: set AMBIMINT_CONVERT"
    return path


@pytest.fixture(scope="session")
def run_tool(tool):
    def run(*args, input=None):
        return subprocess.run([tool, *args], input=input, capture_output=True, check=False)
    return run

"""What the tests share: the phrasemeter program, which gives the library's
own measure of any bytes and is the reference every answer is held to."""

import json
import subprocess
from pathlib import Path
from typing import List, Sequence

import pytest


def pytest_addoption(parser: pytest.Parser) -> None:
    parser.addoption(
        "--program",
        required=True,
        help="path of the phrasemeter command-line program, the reference measure",
    )
    parser.addoption("--wheel", help="path of the wheel the package was installed from")


class Program:
    """Measures inputs with the phrasemeter program, each file whole."""

    def __init__(self, path: Path, folder: Path) -> None:
        self.path = path
        self.folder = folder
        self.written = 0

    def measure(self, inputs: Sequence[bytes]) -> List[int]:
        files = []
        for data in inputs:
            self.written += 1
            file = self.folder / f"{self.written}.bin"
            file.write_bytes(data)
            files.append(str(file))
        # --min 0 switches the verdict off and still shows the measure.
        run = subprocess.run(
            [str(self.path), "--whole", "--min", "0", "--format", "json", "--", *files],
            stdin=subprocess.DEVNULL,
            capture_output=True,
            check=True,
        )
        for file in files:
            Path(file).unlink()
        measures = [json.loads(line)["entropy"] for line in run.stdout.splitlines()]
        assert len(measures) == len(inputs)
        return measures


@pytest.fixture(scope="session")
def program(request: pytest.FixtureRequest, tmp_path_factory: pytest.TempPathFactory) -> Program:
    path = Path(request.config.getoption("--program")).resolve()
    return Program(path, tmp_path_factory.mktemp("reference"))

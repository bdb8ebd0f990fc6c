"""A Meter as a value: files read into it, copies that are snapshots."""

import copy
import io
import os
import random
import sys

import pytest

import phrasemeter
from seeded import random_bytes

MIB = 1 << 20


def test_measure_reads_a_file_to_its_end(program, tmp_path):
    content = random_bytes(random.Random(1), 5 * MIB // 2, b"abcdefghijklmnopqrstuvwxyz")
    path = tmp_path / "passphrase"
    path.write_bytes(content)
    text = "\u00e9t\u00e9 \u20ac " * 300_000
    (expected_file, expected_text) = program.measure([content, text.encode("utf-8")])

    meter = phrasemeter.Meter()
    with path.open("rb") as file:
        assert meter.measure(file) is meter
    assert meter.check_entropy() == expected_file
    with path.open("rb", buffering=0) as file:
        assert phrasemeter.Meter().measure(file).check_entropy() == expected_file
    assert phrasemeter.Meter().measure(io.StringIO(text)).check_entropy() == expected_text


def test_measure_adds_after_what_the_meter_holds():
    meter = phrasemeter.Meter()
    meter.add(b"ab")
    meter.measure(io.BytesIO(b"cd"))
    assert meter.check_entropy() == phrasemeter.check_entropy(b"abcd") == 2


class FailingFile:
    """Gives a large first block, then fails."""

    def __init__(self):
        self.reads = 0

    def read(self, size):
        self.reads += 1
        if self.reads == 1:
            return bytes(range(256)) * (size // 256)
        raise OSError("the disk went away")


def test_a_read_that_fails_adds_nothing():
    meter = phrasemeter.Meter()
    meter.add(b"aaaa")
    with pytest.raises(OSError, match="the disk went away"):
        meter.measure(FailingFile())
    assert meter.check_entropy() == 0


def test_a_non_blocking_file_with_no_data_is_refused():
    reader, writer = os.pipe()
    os.set_blocking(reader, False)
    with open(reader, "rb", buffering=0) as file, open(writer, "wb"):
        with pytest.raises(BlockingIOError, match="non-blocking"):
            phrasemeter.Meter().measure(file)


class ReadsNumbers:
    def read(self, size):
        return 7


@pytest.mark.parametrize(
    "file, message",
    [
        (3, "phrasemeter: file must be a file object with a read method, not int"),
        (ReadsNumbers(), "phrasemeter: file.read() must return bytes, a buffer or str, not int"),
    ],
)
def test_measure_refuses_what_is_not_a_file(file, message):
    with pytest.raises(TypeError) as caught:
        phrasemeter.Meter().measure(file)
    assert str(caught.value) == message


@pytest.mark.parametrize(
    "take_copy",
    [phrasemeter.Meter.copy, copy.copy, copy.deepcopy],
    ids=["copy", "copy.copy", "copy.deepcopy"],
)
def test_a_copy_is_a_snapshot(take_copy):
    original = phrasemeter.Meter()
    original.add(b"ab")

    snapshot = take_copy(original)
    original.add(b"cd")
    snapshot.add(b"aaaaaaaa")

    assert type(snapshot) is phrasemeter.Meter
    assert original.check_entropy() == phrasemeter.check_entropy(b"abcd")
    assert snapshot.check_entropy() == phrasemeter.check_entropy(b"abaaaaaaaa")


def test_a_meter_takes_no_arguments():
    with pytest.raises(TypeError):
        phrasemeter.Meter(b"abcd")


def test_meters_that_are_dropped_release_their_type():
    def use_meters(count):
        for _ in range(count):
            meter = phrasemeter.Meter()
            if meter.measure(io.BytesIO(b"abcd")) is not meter:
                raise AssertionError("measure() returns another meter")
            meter.copy()

    # The first use may make what lasts, such as cached attribute lookups.
    use_meters(1)
    held = sys.getrefcount(phrasemeter.Meter)
    use_meters(1000)
    after = sys.getrefcount(phrasemeter.Meter)
    assert after == held

"""The module measures what the library measures: every answer is held to the
phrasemeter program's on the same bytes, for every type of input and every
way of feeding a meter."""

import array
import ctypes
import random
import tracemalloc
from typing import Callable, Dict, Iterator, List, Sequence

import pytest

import phrasemeter
from seeded import random_bytes

SEED = 20261231
MIB = 1 << 20
# Larger than the pieces (1 MiB) that text and buffers are copied in, and
# than the size (64 KiB) from which counting lets other threads run.
LARGE = 3 * MIB + 17

CODE_POINTS = "abcdefghij klmnop\x00\t\u00e9\u00df\u00f8\u20ac\u4e2d\u6587\U0001f600\U0001f40d\U0010ffff"


def near_whole_splits() -> Iterator[bytes]:
    """Every one of 2**k values equally often (k bits exactly), the same with
    one byte moved from one value to another (just under k bits) and with
    one byte of a new value added (just over k bits): the shares where
    truncation is most fragile, for counts below 256 and above it."""
    for bits in range(9):
        values = bytes(range(2**bits))
        for times in (1, 5, 300):
            uniform = values * times
            yield uniform
            if bits > 0 and times > 1:
                yield b"\x01" + uniform[1:]
            if bits < 8:
                yield uniform + bytes([2**bits])


def random_passphrases(rng: random.Random, count: int) -> Iterator[bytes]:
    for _ in range(count):
        alphabet = rng.sample(range(256), rng.randint(1, 256))
        yield bytes(rng.choices(alphabet, k=rng.randint(0, 3000)))


def random_text(rng: random.Random, count: int, longest: int) -> Iterator[str]:
    for _ in range(count):
        yield "".join(rng.choices(CODE_POINTS, k=rng.randint(0, longest)))


def cut(rng: random.Random, data: Sequence) -> List:
    """data in consecutive pieces, at random places (empty pieces included)."""
    cuts = sorted(rng.choices(range(len(data) + 1), k=rng.randint(0, 8)))
    return [data[start:end] for start, end in zip([0, *cuts], [*cuts, len(data)])]


def test_bytes_measure_as_the_program_measures_them(program):
    rng = random.Random(SEED)
    inputs = [b"", b"a", b"abc", b"abcd", b"\x00" * 10, bytes(range(256))]
    inputs += list(near_whole_splits()) + list(random_passphrases(rng, 60))
    inputs.append(random_bytes(rng, LARGE))

    expected = program.measure(inputs)

    assert [phrasemeter.check_entropy(data) for data in inputs] == expected
    for data, measure in zip(inputs, expected):
        minimum = rng.randint(1, 8)
        result = phrasemeter.validate(data, minimum)
        assert (result.ok, result.entropy) == (measure > minimum, measure)


def test_text_measures_as_its_utf8(program):
    rng = random.Random(SEED + 1)
    # The last is longer than a piece of text (256 Ki code points), so it is
    # encoded piece by piece, cut between code points.
    texts = ["", "\u00e9", "correct horse battery staple"]
    texts += list(random_text(rng, 40, 500)) + ["".join(rng.choices(CODE_POINTS, k=600_000))]

    expected = program.measure([text.encode("utf-8") for text in texts])

    assert [phrasemeter.check_entropy(text) for text in texts] == expected
    assert [phrasemeter.validate(text, 1).entropy for text in texts] == expected


def buffers() -> Dict[str, Callable[[], object]]:
    text = random_bytes(random.Random(SEED + 2), LARGE, b"abcdefghijklmnopqrstuvwxyz .,")
    return {
        "bytearray": lambda: bytearray(text[:1000]),
        "large bytearray": lambda: bytearray(text),
        "memoryview": lambda: memoryview(text[:1000]),
        "large memoryview": lambda: memoryview(text),
        "large memoryview slice": lambda: memoryview(text)[5 : 2 * MIB + 7],
        "array of shorts": lambda: array.array("H", text[:2000]),
        "large array of doubles": lambda: array.array("d", text[: 8 * (LARGE // 8)]),
        "strided memoryview": lambda: memoryview(text[:999])[::2],
        "large strided memoryview": lambda: memoryview(text)[::3],
        "large strided rows": lambda: memoryview(text[: 800 * 3000]).cast("B", [800, 3000])[::2],
        "strided rows longer than a piece": lambda: memoryview(text[: 3 * (MIB + 5)]).cast(
            "B", [3, MIB + 5]
        )[::2],
        "ctypes array": lambda: (ctypes.c_int32 * 1000)(*range(1000)),
        "large ctypes array": lambda: (ctypes.c_uint16 * (LARGE // 2)).from_buffer_copy(text),
        "ctypes scalar": lambda: ctypes.c_double(-1.5),
        "empty two-dimensional memoryview": lambda: memoryview(bytes(12)).cast("B", [3, 4])[0:0],
    }


@pytest.mark.parametrize("make", buffers().values(), ids=buffers().keys())
def test_buffers_measure_as_their_bytes(program, make):
    data = make()
    (expected,) = program.measure([bytes(memoryview(data))])

    assert phrasemeter.check_entropy(data) == expected
    assert phrasemeter.validate(data, 1).entropy == expected
    meter = phrasemeter.Meter()
    meter.add(data)
    assert meter.check_entropy() == expected


def test_meters_fed_in_random_pieces_measure_the_whole(program):
    rng = random.Random(SEED + 3)
    # Pieces of every size: a few bytes, past 64 KiB and past a MiB.
    inputs = list(near_whole_splits()) + list(random_passphrases(rng, 30))
    inputs += [random_bytes(rng, 5 * MIB, b"abcdefgh"), random_bytes(rng, LARGE)]
    texts = list(random_text(rng, 30, 400)) + ["".join(rng.choices(CODE_POINTS, k=400_000))]
    expected = program.measure(inputs + [text.encode("utf-8") for text in texts])

    kinds = [bytes, bytearray, memoryview, lambda piece: array.array("B", piece)]
    measures = []
    for data in inputs:
        meter = phrasemeter.Meter()
        for piece in cut(rng, data):
            meter.add(rng.choice(kinds)(piece))
        measures.append(meter.check_entropy())
    for text in texts:
        meter = phrasemeter.Meter()
        for piece in cut(rng, text):
            meter.add(piece)
        measures.append(meter.check_entropy())

    assert measures == expected


def test_meters_of_consecutive_pieces_joined_in_order_measure_the_whole(program):
    rng = random.Random(SEED + 4)
    inputs = list(near_whole_splits())[::3] + list(random_passphrases(rng, 10))
    expected = program.measure(inputs + [data + data for data in inputs])

    joined = []
    for data in inputs:
        meters = []
        for piece in cut(rng, data):
            meters.append(phrasemeter.Meter())
            meters[-1].add(piece)
        whole = phrasemeter.Meter()
        for meter in meters:
            whole.add(meter)
        joined.append(whole.check_entropy())
    doubled = []
    for data in inputs:
        meter = phrasemeter.Meter()
        meter.add(data)
        meter.add(meter)
        doubled.append(meter.check_entropy())

    assert joined + doubled == expected


def test_64_mib_inputs_of_every_type(program):
    # All 256 values equally often with one byte moved: just under 8 bits.
    data = bytearray(bytes(range(256)) * (64 * MIB // 256))
    data[-1] = 0
    whole = bytes(data)
    # Eight letters equally often with one moved: just under 3 bits.
    text = "b" + "abcdefgh" * (8 * MIB)
    text = text[: len(text) - 1]

    expected = program.measure([whole, text.encode("ascii")])
    assert expected == [7, 2]

    meter = phrasemeter.Meter()
    for piece in (memoryview(whole)[: 5 * MIB + 3], whole[5 * MIB + 3 :]):
        meter.add(piece)
    assert [
        phrasemeter.check_entropy(whole),
        phrasemeter.check_entropy(data),
        phrasemeter.check_entropy(memoryview(whole)),
        phrasemeter.validate(whole, 6).entropy,
        meter.check_entropy(),
    ] == [expected[0]] * 5
    assert phrasemeter.check_entropy(text) == expected[1]


def test_text_and_buffers_are_read_in_bounded_pieces():
    text = "\U0001f40d\u00e9x" * (11 * MIB)
    strided = memoryview(bytes(range(256)) * (96 * MIB // 256))[::3]
    contiguous = array.array("d", bytes(32 * MIB))
    meter = phrasemeter.Meter()

    tracemalloc.start()
    try:
        phrasemeter.check_entropy(text)
        phrasemeter.check_entropy(strided)
        phrasemeter.validate(contiguous, 3)
        meter.add(text)
        meter.add(contiguous)
        peak = tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()

    # A piece of each at a time: a MiB of bytes, and the text it came from.
    assert peak < 4 * MIB

"""Threads measuring at once, apart and on one shared meter. Large inputs are
counted with the GIL released, so these calls do overlap."""

import random
import threading
from concurrent.futures import ThreadPoolExecutor

import phrasemeter
from seeded import random_bytes

MIB = 1 << 20
THREADS = 4


def test_threads_measuring_large_inputs_at_once_get_the_right_answers(program):
    rng = random.Random(7)
    inputs = [
        random_bytes(rng, 16 * MIB),
        random_bytes(rng, 16 * MIB, b"abcdefghijklmnop"),
        bytes(range(256)) * (16 * MIB // 256),
        random_bytes(rng, 16 * MIB, b"01"),
    ]
    texts = [data.decode("latin-1") for data in inputs]
    expected = program.measure(inputs + [text.encode("utf-8") for text in texts])
    # Each input read in place, through a memoryview in pieces, and as text.
    arguments = inputs + [bytearray(data) for data in inputs] + [memoryview(data) for data in inputs]
    arguments += texts
    expected = expected[:4] * 3 + expected[4:]

    with ThreadPoolExecutor(THREADS) as pool:
        answers = list(pool.map(phrasemeter.check_entropy, arguments * 2))

    assert answers == expected * 2


def test_threads_sharing_a_meter_see_every_add_whole():
    # Four threads add to one meter, in pieces large enough for the adds,
    # each counted with the GIL released, to overlap; a fifth takes
    # snapshots meanwhile.
    piece = bytes(range(256)) * (4 * MIB // 256)
    meter = phrasemeter.Meter()
    start = threading.Barrier(THREADS + 1)
    adding = threading.Event()
    adding.set()

    def add(form):
        start.wait()
        for _ in range(10):
            meter.add(form(piece))

    def watch():
        start.wait()
        seen = set()
        while adding.is_set():
            seen.add(meter.copy().check_entropy())
        return seen

    with ThreadPoolExecutor(THREADS + 1) as pool:
        watcher = pool.submit(watch)
        try:
            adders = [pool.submit(add, form) for form in (bytes, bytearray, memoryview, bytes)]
            for adder in adders:
                adder.result()
        finally:
            adding.clear()

    # All 256 values equally often measure exactly 8: one count lost or
    # counted twice would measure 7. Each add() applies whole, as if the
    # calls came one after another, so every snapshot holds whole pieces.
    assert meter.check_entropy() == 8
    assert watcher.result() <= {0, 8}


def test_a_bytearray_cannot_be_resized_while_it_is_counted():
    # Counted in place with the GIL released, it is held by a memoryview
    # meanwhile, so that a resize fails rather than move its bytes.
    data = bytearray(bytes(range(256)) * (128 * MIB // 256))
    answers = []
    counting = threading.Thread(target=lambda: answers.append(phrasemeter.check_entropy(data)))
    refused = 0
    counting.start()
    while counting.is_alive():
        try:
            data.append(0)
        except BufferError:
            refused += 1
        else:
            data.pop()
    counting.join()

    assert refused > 0
    assert answers[0] in (7, 8)

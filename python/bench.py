"""Times phrasemeter from Python: one call of check_entropy on the 12-byte
sample and on 16 MiB, and threads measuring large inputs at once against one
thread measuring them in turn, which shows that counting lets go of the GIL.

Run it with a Python that has phrasemeter installed (python/run_tests.sh
shows how to make one):

    env/bin/python python/bench.py

Each figure is the best of several repetitions, the one that the machine's
other work disturbs least.
"""

import os
import random
import sys
import threading
import time
import timeit

# This script's folder holds the package's sources, without the extension:
# the installed package is the one to time.
sys.path.remove(os.path.dirname(os.path.abspath(__file__)))

import phrasemeter  # noqa: E402

MIB = 1 << 20
SAMPLE = "k3vq7mzt52wh"
LARGE = 64 * MIB
REPETITIONS = 7


def per_call(statement: str, number: int, **names: object) -> float:
    timer = timeit.Timer(statement, globals={"phrasemeter": phrasemeter, **names})
    return min(timer.repeat(repeat=REPETITIONS, number=number)) / number


def measure_in_threads(inputs, threads: int) -> float:
    """Seconds for `threads` threads to measure `inputs` between them."""
    shares = [inputs[start::threads] for start in range(threads)]
    start = threading.Barrier(threads + 1)

    def work(share):
        start.wait()
        for data in share:
            phrasemeter.check_entropy(data)

    workers = [threading.Thread(target=work, args=(share,)) for share in shares]
    for worker in workers:
        worker.start()
    began = time.perf_counter()
    start.wait()
    for worker in workers:
        worker.join()
    return time.perf_counter() - began


def best(run) -> float:
    return min(run() for _ in range(REPETITIONS))


def main() -> None:
    rng = random.Random(1)
    sixteen = rng.getrandbits(8 * 16 * MIB).to_bytes(16 * MIB, "little")
    large = [rng.getrandbits(8 * LARGE).to_bytes(LARGE, "little") for _ in range(4)]

    sample = SAMPLE.encode()
    rows = [
        ("check_entropy, the 12-byte sample as bytes", "check_entropy(data)", 200_000, sample),
        ("check_entropy, the 12-byte sample as str", "check_entropy(data)", 200_000, SAMPLE),
        ("validate, the 12-byte sample as str", "validate(data, 3)", 100_000, SAMPLE),
        ("check_entropy, 16 MiB of random bytes", "check_entropy(data)", 3, sixteen),
        (
            "check_entropy, 16 MiB as a memoryview (copied a MiB at a time)",
            "check_entropy(memoryview(data))",
            3,
            sixteen,
        ),
    ]
    print(f"phrasemeter {phrasemeter.__version__}, {len(os.sched_getaffinity(0))} cores to run on")
    print()
    print("| call | time | throughput |")
    print("| --- | --- | --- |")
    for name, statement, number, data in rows:
        seconds = per_call(f"phrasemeter.{statement}", number, data=data)
        size = len(data)
        shown = f"{seconds * 1e9:.0f} ns" if seconds < 1e-4 else f"{seconds * 1e3:.2f} ms"
        print(f"| {name} | {shown} | {size / seconds / (1 << 30):.2f} GiB/s |")

    print()
    print("Four inputs of 64 MiB of random bytes, measured by N threads between them:")
    print()
    print("| threads | time | speed-up |")
    print("| --- | --- | --- |")
    alone = best(lambda: measure_in_threads(large, 1))
    for threads in (1, 2, 4):
        seconds = alone if threads == 1 else best(lambda: measure_in_threads(large, threads))
        print(f"| {threads} | {seconds * 1e3:.1f} ms | {alone / seconds:.2f} |")


if __name__ == "__main__":
    main()

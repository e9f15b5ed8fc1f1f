"""Calls from several Python threads at once: the GIL is released while the library works, and
each thread gets its own results and its own failures."""
import sys
import threading
import time
from fractions import Fraction

import numpy as np

import kro


def test_the_gil_is_released_during_a_call():
    src = np.random.default_rng(3).random((600, 600)).astype(np.float32)
    window = {}
    ticks = []
    done = threading.Event()

    def work():
        window["start"] = time.perf_counter()
        for _ in range(4):
            kro.zoom(src, 3, "cubic")
        window["end"] = time.perf_counter()
        done.set()

    # With a long switch interval neither thread takes the GIL from the other: the main thread
    # runs while the worker is inside its call only if the call lets go of the GIL, and it lets
    # go itself between its ticks so that the worker can finish.
    previous = sys.getswitchinterval()
    sys.setswitchinterval(5.0)
    try:
        worker = threading.Thread(target=work)
        worker.start()
        while not done.is_set():
            ticks.append(time.perf_counter())
            time.sleep(0.0005)
        worker.join()
    finally:
        sys.setswitchinterval(previous)
    assert any(window["start"] < t < window["end"] for t in ticks)


def test_threads_get_their_own_results_and_failures():
    rng = np.random.default_rng(4)
    images = [rng.integers(0, 256, (90, 70, 3)).astype(np.uint8) for _ in range(6)]
    expected = [kro.zoom(a, Fraction(7, 3), "cubic") for a in images]
    results, failures = {}, {}

    def work(i):
        for _ in range(10):
            if i % 2:
                try:
                    kro.decimate(images[i], 3)
                except kro.KroError as e:
                    failures.setdefault(i, []).append(e.context)
            got = kro.zoom(images[i], Fraction(7, 3), "cubic")
            if not np.array_equal(got, expected[i]):
                results[i] = "differs"
                return
        results[i] = "same"

    threads = [threading.Thread(target=work, args=(i,)) for i in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == {i: "same" for i in range(6)}
    assert failures == {i: ["xDst > xSrc"] * 10 for i in (1, 3, 5)}

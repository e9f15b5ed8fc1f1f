"""Calls from several Python threads at once: the GIL is released while the library works, and
each thread gets its own results and its own failures; the library's thread setting, whose
count never changes a byte."""
import os
import subprocess
import sys
import threading
import time
from fractions import Fraction

import numpy as np
import pytest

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


def test_bytes_are_the_same_at_any_thread_count():
    rng = np.random.default_rng(6)
    rgb = rng.integers(0, 256, (700, 900, 3)).astype(np.uint8)
    gray16 = rng.integers(0, 65536, (640, 800)).astype(np.uint16)
    calls = [lambda: kro.zoom(rgb, Fraction(7, 3), "cubic"),
             lambda: kro.decimate(gray16, Fraction(2, 5), "super"),
             lambda: kro.resize(rgb, (Fraction(3, 2), Fraction(1, 3)), "linear")]
    with kro.num_threads(1):
        expected = [call() for call in calls]
    for n in (2, 3, 8):
        with kro.num_threads(n):
            assert kro.get_num_threads() == n
            for call, want in zip(calls, expected):
                assert call().tobytes() == want.tobytes(), n


def test_num_threads_blocks_nest_and_overlap():
    before = kro.get_num_threads()
    with kro.num_threads(3):
        with kro.num_threads(5):
            assert kro.get_num_threads() == 5
        assert kro.get_num_threads() == 3
    assert kro.get_num_threads() == before
    # Blocks entered from several threads (tasks on one worker) hold their count until the
    # last one closes, then the setting from before them comes back.
    inside, leave = threading.Barrier(4), threading.Event()
    seen = []

    def task():
        with kro.num_threads(1):
            inside.wait()
            leave.wait()
            seen.append(kro.get_num_threads())

    workers = [threading.Thread(target=task) for _ in range(3)]
    for w in workers:
        w.start()
    inside.wait()
    assert kro.get_num_threads() == 1
    leave.set()
    for w in workers:
        w.join()
    assert seen == [1, 1, 1]
    assert kro.get_num_threads() == before


def test_thread_settings_refused():
    for bad, error in ((0, ValueError), (-2, ValueError), (1.5, TypeError), (True, TypeError)):
        with pytest.raises(error, match="set_num_threads: "):
            kro.set_num_threads(bad)


@pytest.mark.parametrize("cpus, env, expected", [
    ({0}, None, 1),
    ({0, 1}, None, 2),
    ({0, 1}, "3", 3),   # KRO_NUM_THREADS wins over the process's cores
])
def test_the_default_is_the_cores_the_process_may_use(cpus, env, expected):
    if not set(cpus) <= os.sched_getaffinity(0):
        pytest.skip("this process may not run on those processors")
    code = (f"import os; os.sched_setaffinity(0, {cpus!r}); import kro; "
            f"print(kro.get_num_threads())")
    environment = {k: v for k, v in os.environ.items() if k != "KRO_NUM_THREADS"}
    if env is not None:
        environment["KRO_NUM_THREADS"] = env
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          env=environment, cwd=os.path.dirname(__file__), timeout=60)
    assert done.returncode == 0, done.stderr
    assert int(done.stdout) == expected

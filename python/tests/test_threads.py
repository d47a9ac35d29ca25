"""Several requests at once, fork while one runs, and the default thread
count: what the package promises about threads."""

import multiprocessing
import os
import subprocess
import sys
import threading
import time

import numpy
import pytest

import duviza
from duviza import _native

from helpers import gradient

PICTURE = gradient(60, 80, seed=2)


def test_two_requests_run_at_the_same_time():
    # Each request's progress callable waits, at its first report, until
    # the other request has reported too: with one request at a time in the
    # process the first would wait in vain.
    started = {"a": threading.Event(), "b": threading.Event()}
    met = {}

    def progress_of(me, other):
        def progress(percent):
            started[me].set()
            if me not in met:
                met[me] = started[other].wait(timeout=20)
        return progress

    def work(me, other, seed):
        duviza.quantize_array(gradient(300, 400, seed=seed), colors=64, threads=1,
                              progress=progress_of(me, other))

    threads = [threading.Thread(target=work, args=("a", "b", 1)),
               threading.Thread(target=work, args=("b", "a", 2))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert met == {"a": True, "b": True}


MANY = [("one thread each", 1), ("two threads each", 2), ("the default", None)]


@pytest.mark.parametrize("name,threads", MANY, ids=[m[0] for m in MANY])
def test_requests_at_once_give_the_results_of_each_alone(name, threads):
    pictures = [gradient(90 + 7 * s, 120 - 5 * s, seed=s) for s in range(8)]
    calls = [lambda p: duviza.quantize_array(p, colors=48, threads=threads),
             lambda p: duviza.quantize_array(p, colors=16, dither="none", threads=threads)]
    expected = [[call(p) for call in calls] for p in pictures]
    got = [None] * len(pictures)

    def work(i):
        got[i] = [call(pictures[i]) for call in calls for _ in range(2)][::2]

    threads_ = [threading.Thread(target=work, args=(i,)) for i in range(len(pictures))]
    for t in threads_:
        t.start()
    for t in threads_:
        t.join()
    for want, have in zip(expected, got):
        for (want_indices, want_palette), (indices, palette) in zip(want, have):
            numpy.testing.assert_array_equal(indices, want_indices)
            numpy.testing.assert_array_equal(palette, want_palette)


def _wait_for(pid, seconds):
    """The child's exit status, or None if it has not ended in time."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done == pid:
            return status
        time.sleep(0.02)
    os.kill(pid, 9)
    os.waitpid(pid, 0)
    return None


@pytest.mark.skipif(not hasattr(os, "fork"), reason="no fork here")
def test_fork_while_another_thread_is_in_a_request():
    inside = threading.Event()
    finished = threading.Event()
    big = gradient(1200, 1600, seed=5)

    def work():
        duviza.quantize_array(big, colors=256, progress=lambda percent: inside.set())
        finished.set()

    worker = threading.Thread(target=work)
    worker.start()
    assert inside.wait(timeout=30)
    pid = os.fork()
    if pid == 0:
        # The child: a request of its own must run to its end.
        try:
            indices, palette = duviza.quantize_array(PICTURE, colors=8)
            os._exit(0 if indices.shape == PICTURE.shape[:2] and len(palette) <= 8 else 3)
        except BaseException:
            os._exit(4)
    worker.join()
    assert finished.is_set()
    status = _wait_for(pid, 60)
    assert status is not None, "the child hung"
    assert os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, status
    # And the parent goes on serving requests.
    assert duviza.quantize_array(PICTURE, colors=8)[0].shape == PICTURE.shape[:2]


def test_the_default_is_one_thread_per_processor_the_process_may_use():
    usable = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    assert _native.default_threads() == min(usable, 64)


@pytest.mark.skipif(not hasattr(os, "sched_setaffinity"), reason="no CPU affinity here")
def test_the_default_follows_the_cpu_affinity():
    cpus = sorted(os.sched_getaffinity(0))
    for keep in ([cpus[0]], cpus[:2]):
        done = subprocess.run(
            [sys.executable, "-c", "import duviza._native as n; print(n.default_threads())"],
            capture_output=True, text=True, timeout=60,
            preexec_fn=lambda keep=keep: os.sched_setaffinity(0, keep))
        assert done.returncode == 0, done.stderr
        assert int(done.stdout) == len(keep)


def _default_in_worker(_):
    return _native.default_threads()


POOLS = [("multiprocessing spawn", "spawn"), ("multiprocessing fork", "fork")]


@pytest.mark.parametrize("name,method", POOLS, ids=[p[0] for p in POOLS])
def test_the_default_is_one_thread_in_a_pools_worker(name, method):
    if method not in multiprocessing.get_all_start_methods():
        pytest.skip("no %s start method here" % method)
    with multiprocessing.get_context(method).Pool(2) as pool:
        assert pool.map(_default_in_worker, range(2)) == [1, 1]
    from concurrent.futures import ProcessPoolExecutor
    with ProcessPoolExecutor(2, mp_context=multiprocessing.get_context(method)) as executor:
        assert list(executor.map(_default_in_worker, range(2))) == [1, 1]

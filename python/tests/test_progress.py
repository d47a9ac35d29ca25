"""Progress and cancel through a Python callable, and the library's work
outside the interpreter lock."""

import threading
import time

import numpy
import pytest

import duviza
from helpers import gradient

PICTURE = gradient(300, 400, seed=7)

CALLS = [
    ("a chosen palette", lambda **k: duviza.quantize_array(PICTURE, colors=64, **k)),
    ("a chosen palette, nearest", lambda **k: duviza.quantize_array(PICTURE, colors=64, dither="none", **k)),
    ("the caller's palette, diffused",
     lambda **k: duviza.remap_array(PICTURE, [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255)], dither="fs",
                                    **k)),
    ("a method", lambda **k: duviza.quantize_array(PICTURE, method="cube-diffuse", **k)),
]


@pytest.mark.parametrize("name,call", CALLS, ids=[c[0] for c in CALLS])
def test_progress_grows_to_100_and_the_result_is_the_same_as_without(name, call):
    seen = []
    with_progress = call(progress=seen.append)
    without = call()
    assert seen and seen == sorted(seen) and seen[-1] == 100 and seen[0] >= 0
    numpy.testing.assert_array_equal(with_progress[0], without[0])
    numpy.testing.assert_array_equal(with_progress[1], without[1])


@pytest.mark.parametrize("name,call", CALLS, ids=[c[0] for c in CALLS])
def test_a_true_answer_cancels(name, call):
    seen = []

    def stop_at_some_point(percent):
        seen.append(percent)
        return len(seen) >= 2

    with pytest.raises(duviza.Cancelled) as raised:
        call(progress=stop_at_some_point)
    assert raised.value.status == duviza._tables.STATUS_CODES["RDE_CANCELED"]
    assert raised.value.library_text == duviza.status_text(raised.value.status)
    assert str(raised.value) == "the request was cancelled by its progress callable (library status %d)" % (
        raised.value.status)
    assert len(seen) == 2  # not asked again once it said stop
    # The library is free for the next request.
    assert call()[0].shape == PICTURE.shape[:2]


class Stop(Exception):
    pass


def test_an_exception_in_the_callable_cancels_and_reaches_the_caller():
    calls = []

    def fails(percent):
        calls.append(percent)
        raise Stop("from the callable")

    with pytest.raises(Stop, match="from the callable"):
        duviza.quantize_array(PICTURE, colors=16, progress=fails)
    assert len(calls) == 1


def test_a_request_from_inside_the_callable_is_refused_not_deadlocked():
    def nested(percent):
        duviza.quantize_array(PICTURE[:4, :4], colors=2)

    with pytest.raises(RuntimeError, match="progress callable"):
        duviza.quantize_array(PICTURE, colors=16, progress=nested)


def test_other_threads_run_while_the_library_works():
    big = gradient(1500, 2000, seed=3)
    inside = threading.Event()
    finished = threading.Event()
    window = {}

    def work():
        inside.set()
        window["start"] = time.perf_counter()
        duviza.quantize_array(big, colors=256)
        window["end"] = time.perf_counter()
        finished.set()

    worker = threading.Thread(target=work)
    worker.start()
    inside.wait()
    ticks = []
    while not finished.is_set():
        ticks.append(time.perf_counter())
    worker.join()
    ticks = [t for t in ticks if window["start"] <= t <= window["end"]]
    length = window["end"] - window["start"]
    # Were the interpreter lock held during the calls, this thread would be
    # stopped for each call's whole length and run only between them; as it
    # is, it runs most of the time, paused now and then by the scheduler of
    # a busy machine.
    gaps = numpy.diff([window["start"]] + ticks + [window["end"]])
    stopped = gaps[gaps > 0.02].sum()
    assert stopped < length / 2, (stopped, length)


def test_requests_from_many_threads_give_the_results_of_one_at_a_time():
    pictures = [gradient(80, 90, seed=s) for s in range(6)]
    expected = [duviza.quantize_array(p, colors=32) for p in pictures]
    got = [None] * len(pictures)

    def work(i):
        got[i] = duviza.quantize_array(pictures[i], colors=32)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(pictures))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for (want_indices, want_palette), (indices, palette) in zip(expected, got):
        numpy.testing.assert_array_equal(indices, want_indices)
        numpy.testing.assert_array_equal(palette, want_palette)


CTRL_C = [("with a progress callable", True), ("without one", False)]


@pytest.mark.parametrize("name,with_callable", CTRL_C, ids=[c[0] for c in CTRL_C])
def test_ctrl_c_cancels_the_request_and_is_raised_not_lost(name, with_callable):
    import _thread
    import signal

    # Large enough that the request still runs when the interrupt comes,
    # 0.2 s on, on a fast machine with threads (a 1500 x 2000 one took
    # 0.3 s, and the interrupt sometimes came after it).
    big = gradient(3000, 4000, seed=11)
    seen = []
    about_to_start = threading.Event()
    first_report = threading.Event()

    def report(percent):
        seen.append(percent)
        first_report.set()

    def interrupt_soon():
        about_to_start.wait()
        # With a callable, the interrupt comes once the request has said it
        # runs (the palette choice's first passes report nothing, and under
        # load they can outlast a fixed delay).
        if with_callable:
            first_report.wait(timeout=60)
        time.sleep(0.05 if with_callable else 0.2)
        _thread.interrupt_main()

    interrupter = threading.Thread(target=interrupt_soon)
    interrupter.start()
    about_to_start.set()
    try:
        with pytest.raises(KeyboardInterrupt):
            # One thread, so that the request outlasts the 0.2 s before the
            # interrupt however many cores would share it.
            duviza.quantize_array(big, colors=256, progress=report if with_callable else None,
                                  threads=1)
    finally:
        interrupter.join()
    if with_callable:
        assert seen and seen[-1] < 100  # cut short, not run to its end
    assert signal.getsignal(signal.SIGINT) is signal.default_int_handler
    assert duviza.quantize_array(PICTURE, colors=8)[0].shape == PICTURE.shape[:2]

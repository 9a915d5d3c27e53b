"""The engine's member entries: the test instrumentation that turns the call logs and
the entry controls on and off, the bound of the logs, what a call costs in memory with
the instrumentation off, and an implementation of another signature, which makes the
binding fail rather than the call (in its own interpreter)."""
import ctypes
import json
import os
import unittest

import support
from frame_hooks import (DATA_STREAM, IMAGE, NOT_IMPLEMENTED, REFERENCED_FAILED, FrameCase, setUpModule,  # noqa: F401
                         tearDownModule)
from test_runtime_services import MISSING_METHOD, binding_error, engine_path

LOG_LIMIT = 100000  # lines a log keeps; later ones are dropped and counted


def handle(value):
    return {"handle": value}


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


class InstrumentationCase(FrameCase):

    def instrument(self, on):
        return self.e.tlx_engine_test_instrument(1 if on else 0)

    def use_an_image(self, image):
        """Calls entries of every kind, and the object service: a property read and
        write, a static method without engine behaviour, and a hash."""
        image.buffer_size_hint = 5
        image.width
        with self.assertRaises(RuntimeError):
            self.psd.Image.get_proportional_width(4, 3, 6)
        hash(image)


class InstrumentationTest(InstrumentationCase):

    def test_the_logs_record_only_while_instrumented(self):
        image, h = self.object_of(self.psd.Image, IMAGE)
        self.assertEqual(self.instrument(False), 1)  # the frame tests run instrumented
        self.assertEqual(self.instrument(False), 0)
        self.use_an_image(image)
        self.assertEqual((self.entry_calls(), self.calls()), ([], []))
        self.assertEqual(self.instrument(True), 0)
        self.use_an_image(image)
        self.assertEqual(self.entry_calls(), [
            (IMAGE, "set_BufferSizeHint", [handle(h), 5]),
            (IMAGE, "get_Width", [handle(h)]),
            (IMAGE, "call_000_GetProportionalWidth", [4, 3, 6]),
        ])
        self.assertEqual(self.calls(), [("GetHashOfObj", h)])

    def test_answers_and_faults_act_only_while_instrumented(self):
        image, _ = self.object_of(self.psd.Image, IMAGE)
        image.buffer_size_hint = 12
        width = lambda: image.width  # noqa: E731
        hint = lambda: image.buffer_size_hint  # noqa: E731

        def cache_data():
            try:
                image.cache_data()
            except RuntimeError as error:
                return str(error)

        not_implemented = NOT_IMPLEMENTED + "DataStreamSupporter.CacheData (call_000_CacheData)"
        faulted = "Proxy error(System.InvalidOperationException): it failed"
        # (what it reads, the control, while off, while on)
        cases = [
            (width, lambda: self.answer(IMAGE, "get_Width", -7), 0, -7),
            (hint, lambda: self.answer(IMAGE, "get_BufferSizeHint", 3), 12, 3),
            (cache_data, lambda: self.fail_entry(DATA_STREAM, "call_000_CacheData"), not_implemented, faulted),
        ]
        for read, control, off, on in cases:
            with self.subTest(off=off, on=on):
                self.instrument(False)
                control()  # set while off: kept, but not acting
                self.assertEqual(read(), off)
                self.instrument(True)
                self.assertEqual(read(), on)
                self.instrument(False)
                self.assertEqual(read(), off)
                self.c.engine.tlx_engine_test_clear_entry_controls()


class LogBoundTest(InstrumentationCase):

    def test_a_log_keeps_its_first_lines_and_counts_the_rest(self):
        image, h = self.object_of(self.psd.Image, IMAGE)
        e = self.e
        # (one logged call, the log's count, line, dropped count, clear, its first line)
        logs = [
            (lambda: image.width, e.tlx_engine_test_entry_call_count, e.tlx_engine_test_entry_call,
             e.tlx_engine_test_dropped_entry_calls, e.tlx_engine_test_clear_entry_calls,
             lambda line: json.loads(line) == {"class": IMAGE, "entry": "get_Width", "args": [handle(h)]}),
            (lambda: hash(image), e.tlx_engine_test_object_call_count, e.tlx_engine_test_object_call,
             e.tlx_engine_test_dropped_object_calls, e.tlx_engine_test_clear_object_calls,
             lambda line: line == "GetHashOfObj %d" % h),
        ]
        for call, count, line, dropped, clear, is_the_call in logs:
            with self.subTest(log=count.__name__):
                clear()
                for _ in range(LOG_LIMIT + 5):
                    call()
                self.assertEqual((count(), dropped()), (LOG_LIMIT, 5))
                self.assertTrue(is_the_call(line(0).decode()))
                self.assertTrue(is_the_call(line(LOG_LIMIT - 1).decode()))
                self.assertIsNone(line(LOG_LIMIT))
                clear()
                call()
                self.assertEqual((count(), dropped()), (1, 0))
                clear()


class MemoryTest(InstrumentationCase):

    def test_property_reads_do_not_grow_the_process(self):
        image, _ = self.object_of(self.psd.Image, IMAGE)
        self.instrument(False)
        for _ in range(100000):
            image.width
        before = resident_bytes()
        for _ in range(1000000):
            image.width
        self.assertLess(resident_bytes() - before, 4 << 20)


SCENARIO = r'''
import ctypes, json, os, sys
engine = ctypes.PyDLL(%(engine)r)  # the same library the runtime loads later
engine.tlx_engine_test_implement_mismatched.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
mismatched = lambda key, entry: engine.tlx_engine_test_implement_mismatched(key.encode(), entry.encode())
registered = [mismatched(%(key)r, %(entry)r), mismatched(%(key)r, "call_999_NoSuchEntry")]
import tellurix.psd as psd

def outcome(call):
    try:
        call()
    except TypeError as error:
        cause = error.__cause__
        return [str(error), str(cause) if cause else None, error.__context__ is cause]
    except Exception as error:
        return type(error).__name__
    return "ok"

outcomes = [outcome(call) for call in (
    lambda: psd.DataStreamSupporter._type_of(), lambda: psd.Image._type_of(), lambda: psd.Image.load("x"),
    lambda: psd.DisposableObject._type_of())]
registered.append(mismatched(%(key)r, %(entry)r))  # resolved by now
print(json.dumps([registered, outcomes]))
'''


class SignatureMismatchTest(unittest.TestCase):

    def test_an_implementation_of_another_signature_fails_the_binding(self):
        code = SCENARIO % {"engine": engine_path(), "key": DATA_STREAM, "entry": "call_000_CacheData"}
        result = support.run_python(code, support.default_env())
        self.assertEqual(result.returncode, 0, result.stderr)
        registered, (own, derived, static_method, unrelated) = json.loads(result.stdout.splitlines()[-1])
        self.assertEqual(registered, [0, -1, -1])
        # As if the runtime had not found the entry: the class's binding fails with its
        # usual text, its derived classes with the chained one; an unrelated class binds.
        text = binding_error(DATA_STREAM, "call_000_CacheData", MISSING_METHOD)
        self.assertEqual(own, [text, None, True])
        for chained in (derived, static_method):
            self.assertEqual(chained, [REFERENCED_FAILED, text, True])
        self.assertEqual(unrelated, "ok")


if __name__ == "__main__":
    unittest.main()

"""The stream table over Python file objects (an in-memory bytes stream, a raw file, a
BytesAsStream, a closed file, a pipe and objects with odd methods), each entry reached
through the engine as a managed stream proxy calls it, and the _ShlBufferView that
lends the managed memory to write and readinto."""
import ctypes
import io
import os
import shutil
import sys
import tempfile
import unittest

from table_calls import call
from test_startup import import_psd

HAS_UNRAISABLE_HOOK = sys.version_info >= (3, 8)


def managed_bytes(data):
    """Managed memory holding data."""
    return ctypes.create_string_buffer(data, len(data))


def write(stream, data):
    return call("stream_write", stream, ints=(len(data),), data=managed_bytes(data))


def readinto(stream, count):
    buffer = ctypes.create_string_buffer(count)
    return call("stream_readinto", stream, ints=(count,), data=buffer), buffer.raw


class Answering(object):
    """A file object whose methods give fixed answers; a BaseException answer is raised.
    The views its write and readinto were given are kept."""

    def __init__(self, closed=False, **answers):
        self.closed = closed
        self.answers = answers
        self.views = []
        self.calls = []

    def __getattr__(self, name):
        if name not in self.answers:
            raise AttributeError(name)

        def method(*arguments):
            self.calls.append(name)
            self.views.extend(argument for argument in arguments if type(argument).__name__ == "_ShlBufferView")
            answer = self.answers[name]
            if callable(answer):
                return answer(*arguments)
            if isinstance(answer, BaseException):
                raise answer
            return answer

        return method


class StreamCase(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        import_psd()

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tlx-streams-")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def raw_file(self, content):
        path = os.path.join(self.folder, "data.bin")
        with open(path, "wb") as target:
            target.write(content)
        stream = open(path, "r+b", buffering=0)
        self.addCleanup(stream.close)
        return stream

    def bytes_as_stream(self, content):
        from tellurix.pyframe import BytesAsStream
        return BytesAsStream(content)

    def streams(self, content):
        """(name, a readable, writable and seekable stream holding content)."""
        return [("BytesIO", io.BytesIO(content)), ("raw file", self.raw_file(content)),
                ("BytesAsStream", self.bytes_as_stream(content))]


class ReadWriteTest(StreamCase):

    def test_write_and_read_back(self):
        for name, stream in self.streams(b""):
            with self.subTest(stream=name):
                self.assertEqual(write(stream, b"hello").code, 5)
                self.assertEqual(call("stream_write_byte", stream, ints=(0x121,)).code, 1)  # the low 8 bits
                self.assertEqual(call("stream_position", stream).code, 6)
                self.assertEqual(call("stream_seek", stream, ints=(0, 0)).code, 0)
                outcome, data = readinto(stream, 4)
                self.assertEqual((outcome.code, data), (4, b"hell"))
                self.assertEqual([call("stream_read_byte", stream).code for _ in range(3)], [ord("o"), 0x21, -1])
                outcome, data = readinto(stream, 4)
                self.assertEqual((outcome.code, data), (0, bytes(4)))  # at the end
                self.assertEqual(call("stream_flush", stream).code, 0)

    def test_seek_length_and_set_length(self):
        for name, stream in self.streams(bytes(range(10))):
            with self.subTest(stream=name):
                self.assertEqual(call("stream_seek", stream, ints=(0, 2)).code, 10)
                self.assertEqual(call("stream_seek", stream, ints=(-6, 1)).code, 4)
                self.assertEqual(call("stream_length", stream).code, 10)
                self.assertEqual(stream.tell(), 4)  # restored
                for flag in ("stream_can_read", "stream_can_write", "stream_can_seek"):
                    self.assertEqual(call(flag, stream).code, 1)
                stream.seek(8)
                self.assertEqual(call("stream_set_length", stream, ints=(3,)).code, 0)
                self.assertEqual((call("stream_length", stream).code, stream.tell()), (3, 3))
                stream.seek(2)
                self.assertEqual(call("stream_set_length", stream, ints=(1,)).code, 0)
                self.assertEqual((call("stream_length", stream).code, stream.tell()), (1, 1))
                stream.seek(0)
                self.assertEqual(call("stream_set_length", stream, ints=(3,)).code, 0)
                self.assertEqual(stream.tell(), 0)

    def test_closed_streams(self):
        for name, stream in self.streams(b"abc"):
            with self.subTest(stream=name):
                stream.close()
                for flag in ("stream_can_read", "stream_can_write", "stream_can_seek"):
                    self.assertEqual(call(flag, stream).code, 0)
                self.assertEqual(call("stream_length", stream).code, -3)
                outcome = write(stream, b"x")
                self.assertEqual(outcome.code, -1)
                self.assertIsInstance(outcome.error, ValueError)
                outcome = call("stream_position", stream)
                self.assertEqual(outcome.code, -1)
                self.assertIsInstance(outcome.error, ValueError)

    def test_a_pipe_is_not_seekable(self):
        read_end, write_end = os.pipe()
        reader = open(read_end, "rb", buffering=0)
        writer = open(write_end, "wb", buffering=0)
        self.addCleanup(reader.close)
        self.addCleanup(writer.close)
        self.assertEqual(write(writer, b"xyz").code, 3)
        self.assertEqual((call("stream_can_seek", reader).code, call("stream_can_read", reader).code), (0, 1))
        self.assertEqual(call("stream_can_write", reader).code, 0)
        self.assertEqual(call("stream_length", reader).code, -2)
        for name, ints in (("stream_seek", (0, 0)), ("stream_position", ())):
            with self.subTest(entry=name):
                outcome = call(name, reader, ints=ints)
                self.assertEqual(outcome.code, -1)
                self.assertIsInstance(outcome.error, OSError)
        outcome, data = readinto(reader, 8)
        self.assertEqual((outcome.code, data[:3]), (3, b"xyz"))


class MethodResultTest(StreamCase):

    def test_counts_reported_by_write_and_readinto(self):
        integer_expected = "integer argument expected, got '%s'"
        cases = [
            ({"write": None}, 0, None, None),
            ({"write": 3}, 3, None, None),
            ({"write": "5"}, -1, TypeError, integer_expected % "str"),
            ({"write": True}, -1, TypeError, integer_expected % "bool"),
            ({"write": 2 ** 40}, -1, OverflowError, None),
            # A count outside what the view held is refused, not passed on.
            ({"write": 6}, -1, OSError, "write() returned invalid length 6 (should have been between 0 and 5)"),
            ({"write": -1}, -1, OSError, "write() returned invalid length -1 (should have been between 0 and 5)"),
            ({"write": KeyError("write")}, -1, KeyError, None),
        ]
        for answers, code, error, text in cases:
            with self.subTest(answers=answers):
                outcome = write(Answering(**answers), b"12345")
                self.assertEqual(outcome.code, code)
                if error is None:
                    self.assertIsNone(outcome.error)
                else:
                    self.assertIsInstance(outcome.error, error)
                if text is not None:
                    self.assertEqual(str(outcome.error), text)
        outcome, _ = readinto(Answering(readinto=9), 8)
        self.assertEqual(outcome.code, -1)
        self.assertEqual(str(outcome.error), "readinto() returned invalid length 9 (should have been between 0 and 8)")

    def test_read_byte_results(self):
        def fill(view):
            memoryview(view)[0] = 0xFE
            return 1

        cases = [
            ({"readinto": fill}, 0xFE, None, None),
            ({"readinto": 0}, -1, None, None),
            ({"readinto": None}, -2, OSError, "no bytes are available for reading"),
            ({"readinto": 2}, -2, OSError, "readinto() returned invalid length 2 (should have been between 0 and 1)"),
            ({"readinto": "1"}, -2, TypeError, "integer argument expected, got 'str'"),
            ({"readinto": KeyError("readinto")}, -2, KeyError, None),
        ]
        for answers, code, error, text in cases:
            with self.subTest(answers=answers):
                outcome = call("stream_read_byte", Answering(**answers))
                self.assertEqual(outcome.code, code)
                if error is None:
                    self.assertIsNone(outcome.error)
                else:
                    self.assertIsInstance(outcome.error, error)
                if text is not None:
                    self.assertEqual(str(outcome.error), text)

    def test_flags_need_exact_bools(self):
        cases = [
            ({"readable": True}, 1, None), ({"readable": False}, 0, None),
            ({"readable": 1}, -1, "can't build bool from 'int'"), ({"readable": KeyError("r")}, -1, None),
        ]
        for answers, code, text in cases:
            with self.subTest(answers=answers):
                outcome = call("stream_can_read", Answering(**answers))
                self.assertEqual(outcome.code, code)
                if code < 0:
                    self.assertIsNotNone(outcome.error)
                if text is not None:
                    self.assertEqual(str(outcome.error), text)
        closed = Answering(closed=True, readable=True)
        self.assertEqual(call("stream_can_read", closed).code, 0)
        self.assertEqual(closed.calls, [])  # readable() is not asked
        outcome = call("stream_can_read", Answering(closed=0, readable=True))
        self.assertEqual(outcome.code, -1)
        self.assertEqual(str(outcome.error), "An error occurred while checking if the stream is closed")
        self.assertEqual(str(outcome.error.__cause__), "can't build bool from 'int'")

    def test_length_failures_are_chained(self):
        message = "While calculating the length of the stream, an error occurred."
        cases = [
            ({"seekable": 1}, TypeError, "can't build bool from 'int'"),
            ({"seekable": True, "seek": KeyError("seek")}, KeyError, None),
            ({"seekable": True, "seek": "here"}, TypeError, "integer argument expected, got 'str'"),
        ]
        for answers, cause, text in cases:
            with self.subTest(answers=answers):
                outcome = call("stream_length", Answering(**answers))
                self.assertEqual(outcome.code, -1)
                self.assertEqual((type(outcome.error), str(outcome.error)), (TypeError, message))
                self.assertIsInstance(outcome.error.__cause__, cause)
                self.assertIs(outcome.error.__context__, outcome.error.__cause__)
                if text is not None:
                    self.assertEqual(str(outcome.error.__cause__), text)
        self.assertEqual(call("stream_length", Answering(seekable=False)).code, -2)

    def test_set_length_reports_only_truncate(self):
        outcome = call("stream_set_length", Answering(truncate=KeyError("truncate")), ints=(3,))
        self.assertEqual(outcome.code, -1)
        self.assertIsInstance(outcome.error, KeyError)
        for answers in ({"truncate": 3, "tell": KeyError("tell")}, {"truncate": 3, "tell": "x"},
                        {"truncate": 3, "tell": 9, "seek": KeyError("seek")}):
            with self.subTest(answers=answers):
                stream = Answering(**answers)
                outcome = call("stream_set_length", stream, ints=(3,))
                self.assertEqual((outcome.code, outcome.error), (0, None))
        self.assertEqual(call("stream_flush", Answering(flush=KeyError("flush"))).code, -1)


class CloseTest(StreamCase):

    def test_close_keeps_a_pending_error(self):
        for pending in (None, "earlier"):
            with self.subTest(pending=pending):
                stream = io.BytesIO(b"abc")
                options = {"pending_error": pending} if pending else {}
                outcome = call("stream_close", stream, **options)
                self.assertTrue(stream.closed)
                if pending:
                    self.assertEqual(str(outcome.error), "Proxy error(System.Exception): earlier")
                else:
                    self.assertIsNone(outcome.error)

    @unittest.skipUnless(HAS_UNRAISABLE_HOOK, "the unraisable hook arrived in 3.8")
    def test_a_failing_close_is_unraisable_and_a_pending_error_stays(self):
        seen = []
        saved = sys.unraisablehook
        sys.unraisablehook = lambda report: seen.append((report.exc_type, report.object))
        try:
            stream = Answering(close=KeyError("close"))
            quiet = call("stream_close", stream)
            pending = call("stream_close", stream, pending_error="earlier")
        finally:
            sys.unraisablehook = saved
        self.assertIsNone(quiet.error)
        self.assertEqual(seen, [(KeyError, stream), (KeyError, stream)])
        self.assertEqual(str(pending.error), "Proxy error(System.Exception): earlier")
        self.assertIsNone(pending.error.__context__)


class BufferViewTest(StreamCase):

    def test_views_lend_the_managed_memory(self):
        seen = []

        def inspect(view):
            with memoryview(view) as lent:
                seen.append((lent.readonly, lent.format, lent.ndim, lent.tobytes()))
                if not lent.readonly:
                    lent[:3] = b"abc"
            return 3

        outcome = write(Answering(write=inspect), b"data")
        self.assertEqual(outcome.code, 3)
        outcome, data = readinto(Answering(readinto=inspect), 4)
        self.assertEqual((outcome.code, data), (3, b"abc\x00"))
        self.assertEqual(seen, [(True, "B", 1, b"data"), (False, "B", 1, bytes(4))])

    def test_the_view_given_to_write_is_read_only(self):
        def change(view):
            memoryview(view)[0] = 1

        outcome = write(Answering(write=change), b"data")
        self.assertEqual(outcome.code, -1)
        self.assertIsInstance(outcome.error, TypeError)  # the interpreter's refusal of read-only memory

    def test_a_kept_view_is_empty_after_the_call(self):
        stream = Answering(write=4, readinto=4)
        write(stream, b"data")
        readinto(stream, 4)
        view_type = type(stream.views[0])
        self.assertEqual(view_type.__name__, "_ShlBufferView")
        self.assertEqual(view_type.__module__, "tellurix.psd._rezado._interop")
        for view in stream.views:
            self.assertEqual(memoryview(view).nbytes, 0)
            self.assertEqual(bytes(view), b"")
        with self.assertRaises(TypeError):
            view_type()


if __name__ == "__main__":
    unittest.main()

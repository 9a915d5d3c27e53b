"""Managed streams as binary Python file objects (_StreamWrapper over the engine's
memory streams, checked against the stream-service calls the engine logged), stream
arguments and stream results."""
import ctypes
import io
import sys
import unittest

from frame_hooks import NOT_IMPLEMENTED, STREAM_CLASS, FrameCase, new_holder, setUpModule, tearDownModule  # noqa: F401
from converter_hooks import convert
from test_runtime_services import MISSING_METHOD, ScenarioCase, _set, binding_error

SERVICE = "Tellurix.RezAdo.Interop.SiApiStream"
CLOSED = "I/O operation on closed stream"
NOT_SEEKABLE = "the operation supported only for seekable inner streams. the inner stream is not seekable"
SEEK_CHECK_FAILED = ("the operation supported only for seekable inner streams. an exception was thrown during "
                     "'CanSeek' check")
KIND_HANDLE, KIND_OBJECT, KIND_OWNED = 0, 2, 6


def growth_sizes(limit):
    """The sizes an unbounded read's buffer takes, as the reads are documented: 1024,
    5120, 9216, 27648, 82944, 148480, then by 65536 while below 524288, then by an
    eighth."""
    sizes = [1024, 5120, 9216, 27648, 82944, 148480]
    while sizes[-1] < limit:
        size = sizes[-1]
        sizes.append(size + 65536 if size < 524288 else size + size // 8)
    return sizes


class StreamCase(FrameCase):

    def setUp(self):
        super(StreamCase, self).setUp()
        e = self.c.engine
        _set(e.tlx_engine_test_new_memory_stream, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int64, ctypes.c_int32,
             ctypes.c_int, ctypes.c_char_p, ctypes.c_int32)
        _set(e.tlx_engine_test_memory_stream_state, ctypes.c_int64, ctypes.c_void_p, ctypes.c_char_p,
             ctypes.c_int64, ctypes.POINTER(ctypes.c_int64), ctypes.POINTER(ctypes.c_int))
        _set(self.m.tlx_psd_test_stream_to_python, ctypes.py_object, ctypes.c_int32, ctypes.c_void_p)
        self.interop = self.psd._rezado._interop
        self.entry_calls()

    def stream(self, content=b"", per_read=0, seekable=True, failing=None, successes=0):
        """A wrapper over a new memory stream of the content, and the stream's handle."""
        handle = self.c.engine.tlx_engine_test_new_memory_stream(
            content, len(content), per_read, 1 if seekable else 0, failing.encode() if failing else None, successes)
        self.assertTrue(handle)
        return self.wrap(handle, self.interop._StreamWrapper), handle

    def state(self, handle):
        """The stream's bytes, position and closed flag."""
        out = ctypes.create_string_buffer(1 << 16)
        position, closed = ctypes.c_int64(), ctypes.c_int()
        size = self.c.engine.tlx_engine_test_memory_stream_state(handle, out, len(out), ctypes.byref(position),
                                                                 ctypes.byref(closed))
        self.assertGreaterEqual(size, 0)
        return out.raw[:size], position.value, bool(closed.value)

    def stream_calls(self, handle):
        """The stream's service calls since the last look (those of other objects are
        dropped): (entry, the arguments after the handle)."""
        calls = []
        for cls, entry, args in self.entry_calls():
            if cls == SERVICE and args[0] == {"handle": handle}:
                calls.append((entry, args[1:]))
        return calls

    def assertRaisesText(self, exception, text, call, *arguments):
        with self.assertRaises(exception) as raised:
            call(*arguments)
        self.assertEqual(str(raised.exception), text)
        return raised.exception


class ReadTest(StreamCase):

    def test_reads_and_their_read_requests(self):
        content = b"hello, world"  # 12 bytes
        rows = [
            # per_read, the call, its result, the counts of the Read calls
            (0, lambda w: w.read(), content, [1024, 1012]),
            (0, lambda w: w.read(-5), content, [1024, 1012]),
            (0, lambda w: w.read(None), content, [1024, 1012]),
            (0, lambda w: w.readall(), content, [1024, 1012]),
            (0, lambda w: w.read(0), b"", [0]),
            (0, lambda w: w.read(5), b"hello", [5]),
            (0, lambda w: w.read(40), content, [40]),
            (3, lambda w: w.read(10), b"hel", [10]),
            (3, lambda w: w.read(), content, [1024, 1021, 1018, 1015, 1012]),
            (5, lambda w: w.readall(), content, [1024, 1019, 1014, 1012]),
        ]
        for per_read, call, expected, requests in rows:
            with self.subTest(per_read=per_read, requests=requests):
                w, handle = self.stream(content, per_read)
                result = call(w)
                self.assertIs(type(result), bytes)
                self.assertEqual(result, expected)
                self.assertEqual(self.stream_calls(handle), [("Read", [n]) for n in requests])

    def test_a_three_byte_stream_gives_three_bytes_a_call(self):
        w, handle = self.stream(b"abcdefgh", per_read=3)
        buffer = bytearray(10)
        self.assertEqual(w.readinto(buffer), 3)
        self.assertEqual(bytes(buffer), b"abc" + bytes(7))
        self.assertEqual(w.read(10), b"def")
        self.assertEqual(w.read(), b"gh")
        self.assertEqual(w.read(), b"")
        self.assertEqual(self.stream_calls(handle), [("Read", [10]), ("Read", [10]), ("Read", [1024]),
                                                     ("Read", [1022]), ("Read", [1024])])

    def test_an_unbounded_read_grows_its_buffer_by_the_documented_steps(self):
        sizes = growth_sizes(700000)
        self.assertEqual(sizes[:8], [1024, 5120, 9216, 27648, 82944, 148480, 214016, 279552])
        self.assertEqual([s for s in sizes if s > 524288][:2], [541696, 609408])
        for length in (1023, 1024, 1025, 150000, 700000):
            with self.subTest(length=length):
                content = bytes(i % 251 for i in range(length))
                w, handle = self.stream(content)
                self.assertEqual(w.read(), content)
                # Each Read asks for the free part of the buffer; the one that answers
                # 0 ends the read.
                requests, filled, size = [], 0, 0
                for size in sizes:
                    requests.append(size - filled)
                    if length < size:
                        break
                    filled = size
                if length < size and length > filled:
                    requests.append(size - length)
                self.assertEqual(self.stream_calls(handle), [("Read", [n]) for n in requests])
                if length == 150000:
                    self.assertEqual(requests, [1024, 4096, 4096, 18432, 55296, 65536, 65536, 64016])

    def test_argument_checks_come_before_the_closed_check(self):
        w, handle = self.stream(b"abc")
        w.close()
        self.stream_calls(handle)
        for name in ("read", "readline", "readlines"):
            with self.subTest(method=name):
                method = getattr(w, name)
                self.assertRaisesText(TypeError, "%s() takes at most 1 argument (2 given)" % name, method, 1, 2)
                self.assertRaisesText(TypeError, "argument should be integer or None, not 'str'", method, "1")
                self.assertRaisesText(TypeError, "argument should be integer or None, not 'float'", method, 1.0)
                self.assertRaises(OverflowError, method, 2 ** 64)
                self.assertRaisesText(ValueError, CLOSED, method, 1)
        self.assertEqual(self.stream_calls(handle), [])

    def test_a_managed_failure_discards_what_was_read(self):
        rows = [(lambda w: w.read(), 1), (lambda w: w.read(4), 0), (lambda w: w.readline(), 1),
                (lambda w: list(w), 1), (lambda w: w.readlines(), 2)]
        for call, successes in rows:
            w, handle = self.stream(b"abcdef", per_read=2, failing="Read", successes=successes)
            self.assertRaisesText(RuntimeError, "Proxy error(System.IO.IOException): the stream's Read failed",
                                  call, w)

    def test_a_failure_status_without_an_error_is_raised(self):
        buffer = bytearray(4)
        rows = [lambda w: w.read(), lambda w: w.read(3), lambda w: w.readinto(buffer), lambda w: w.readline(),
                lambda w: next(w)]
        for call in rows:
            w, _ = self.stream(b"abc", per_read=-3)
            self.assertRaisesText(RuntimeError, "Read failed with status -3", call, w)
        buffer.extend(b"x")  # released

    def test_a_read_beyond_the_largest_single_call_is_chunked(self):
        if sys.maxsize < 2 ** 40:
            self.skipTest("a 64-bit build")
        w, handle = self.stream(b"abcdef", per_read=4)
        self.assertEqual(w.read(2 ** 31 + 5), b"abcdef")
        self.assertEqual(self.stream_calls(handle), [("Read", [2147483647])] * 3)


class LineTest(StreamCase):

    def test_readline_gives_back_what_it_read_past_the_newline(self):
        w, handle = self.stream(b"ab\ncd")
        self.assertEqual(w.readline(), b"ab\n")
        self.assertEqual(self.stream_calls(handle), [("CanSeek", []), ("Read", [1024]), ("Seek", [-2, 1])])
        self.assertEqual(self.state(handle)[1], 3)
        self.assertEqual(w.readline(), b"cd")
        self.assertEqual(self.stream_calls(handle), [("CanSeek", []), ("Read", [1024]), ("Read", [1022])])
        self.assertEqual(w.readline(), b"")
        self.assertEqual(self.stream_calls(handle), [("CanSeek", []), ("Read", [1024])])

    def test_readline_cases(self):
        rows = [
            # content, per_read, size argument, line, the calls after CanSeek
            (b"abc\n", 0, (2,), b"ab", [("Read", [2])]),
            (b"abc\n", 0, (None,), b"abc\n", [("Read", [1024])]),
            (b"abc\n", 0, (-1,), b"abc\n", [("Read", [1024])]),
            (b"abc\nd", 0, (0,), b"", [("Read", [0])]),
            (b"abc\nd", 0, (4,), b"abc\n", [("Read", [4])]),
            (b"abcdef\ngh", 3, (), b"abcdef\n", [("Read", [1024]), ("Read", [1021]), ("Read", [1018]),
                                                  ("Seek", [-2, 1])]),
            (b"\n\n", 0, (), b"\n", [("Read", [1024]), ("Seek", [-1, 1])]),
        ]
        for content, per_read, arguments, line, calls in rows:
            with self.subTest(content=content, arguments=arguments):
                w, handle = self.stream(content, per_read)
                self.assertEqual(w.readline(*arguments), line)
                self.assertEqual(self.stream_calls(handle), [("CanSeek", [])] + calls)
                self.assertEqual(self.state(handle)[1], len(line))

    def test_a_long_line_grows_like_an_unbounded_read(self):
        content = b"x" * 10000 + b"\nyz"
        w, handle = self.stream(content)
        self.assertEqual(w.readline(), content[:10001])
        self.assertEqual(self.stream_calls(handle), [("CanSeek", []), ("Read", [1024]), ("Read", [4096]),
                                                     ("Read", [4096]), ("Read", [18432]), ("Seek", [-2, 1])])
        w, handle = self.stream(content)
        self.assertEqual(w.readline(6000), content[:6000])
        self.assertEqual(self.stream_calls(handle), [("CanSeek", []), ("Read", [1024]), ("Read", [4096]),
                                                     ("Read", [880])])

    def test_readlines_and_iteration(self):
        content = b"a\nbb\nccc"
        lines = [b"a\n", b"bb\n", b"ccc"]
        rows = [((), lines), ((None,), lines), ((0,), lines), ((-1,), lines), ((1,), lines[:1]),
                ((2,), lines[:1]), ((3,), lines[:2]), ((5,), lines[:2]), ((6,), lines), ((100,), lines)]
        for arguments, expected in rows:
            with self.subTest(arguments=arguments):
                w, handle = self.stream(content)
                self.assertEqual(w.readlines(*arguments), expected)
                self.assertEqual(w.read(), b"".join(lines[len(expected):]))
        w, handle = self.stream(content, per_read=1)
        self.assertIs(iter(w), w)
        self.assertEqual(list(w), lines)
        self.assertEqual([line for line in self.stream(content)[0]], lines)
        w, handle = self.stream(content)
        self.stream_calls(handle)
        self.assertEqual(next(w), b"a\n")  # no seekability test of its own
        self.assertEqual(self.stream_calls(handle), [("Read", [1024]), ("Seek", [-6, 1])])
        self.assertRaises(StopIteration, next, self.stream(b"")[0])

    def test_line_reading_needs_a_seekable_stream(self):
        for call in (iter, lambda w: w.readline(), lambda w: w.readlines(), lambda w: w.readlines(2)):
            w, handle = self.stream(b"a\nb", seekable=False)
            self.assertRaisesText(TypeError, NOT_SEEKABLE, call, w)
            self.assertEqual(self.stream_calls(handle), [("CanSeek", [])])
            w, handle = self.stream(b"a\nb", failing="CanSeek")
            error = self.assertRaisesText(TypeError, SEEK_CHECK_FAILED, call, w)
            self.assertIsInstance(error.__cause__, RuntimeError)
            self.assertIs(error.__context__, error.__cause__)
            self.assertIn("the stream's CanSeek failed", str(error.__cause__))
        w, _ = self.stream(b"a\nb", seekable=False)
        self.assertEqual(w.read(), b"a\nb")  # plain reads need no seeking

    def test_a_failed_seek_back_fails_the_line(self):
        w, handle = self.stream(b"ab\ncd", failing="Seek")
        self.assertRaisesText(RuntimeError, "Proxy error(System.IO.IOException): the stream's Seek failed",
                              w.readline)


class ReadIntoTest(StreamCase):

    def test_readinto_fills_the_buffer_it_is_given(self):
        rows = [
            # content, per_read, buffer, count, the counts of the Read calls
            (b"abcdef", 0, bytearray(4), 4, [4]),
            (b"abcdef", 0, bytearray(10), 6, [10]),
            (b"abcdef", 3, bytearray(10), 3, [10]),
            (b"abcdef", 0, bytearray(0), 0, [0]),
            (b"", 0, bytearray(3), 0, [3]),
        ]
        for content, per_read, buffer, count, requests in rows:
            with self.subTest(content=content, buffer=len(buffer), per_read=per_read):
                w, handle = self.stream(content, per_read)
                self.assertEqual(w.readinto(buffer), count)
                self.assertEqual(bytes(buffer[:count]), content[:count])
                self.assertEqual(self.stream_calls(handle), [("Read", [n]) for n in requests])
        w, _ = self.stream(b"abcdef")
        target = memoryview(bytearray(8))[2:6]
        self.assertEqual(w.readinto(target), 4)
        self.assertEqual(target.obj, bytearray(b"\0\0abcd\0\0"))

    def test_readinto_refuses_what_it_cannot_write(self):
        w, handle = self.stream(b"abc")
        rows = [
            (b"xyz", "readinto argument must be read-write bytes-like object, not 'bytes'"),
            ("xyz", "readinto argument must be read-write bytes-like object, not 'str'"),
            (None, "readinto argument must be read-write bytes-like object, not 'None'"),
            (memoryview(b"abc"), "readinto argument must be read-write bytes-like object, not 'memoryview'"),
            (memoryview(bytearray(6))[::2], "readinto argument must be read-write contiguous buffer, not 'memoryview'"),
        ]
        for argument, text in rows:
            with self.subTest(text=text):
                self.assertRaisesText(TypeError, text, w.readinto, argument)
        self.assertEqual(self.stream_calls(handle), [])

    def test_the_buffer_is_released_on_every_path(self):
        buffer = bytearray(4)
        w, _ = self.stream(b"abc", failing="Read")
        self.assertRaises(RuntimeError, w.readinto, buffer)
        w, _ = self.stream(b"abc")
        w.readinto(buffer)
        self.assertRaises(TypeError, w.readinto, memoryview(buffer)[::2])
        w.close()
        self.assertRaisesText(ValueError, CLOSED, w.readinto, buffer)
        buffer.extend(b"more")  # a buffer still exported could not be resized
        self.assertEqual(bytes(buffer), b"abc\0more")


class WriteTest(StreamCase):

    def test_writes_and_their_write_calls(self):
        rows = [
            (b"abc", 3), (b"", 0), (bytearray(b"xy"), 2), (memoryview(b"12345")[1:4], 3),
            (memoryview(bytearray(b"\1\2\3\4")).cast("i"), 4),
        ]
        for data, count in rows:
            with self.subTest(data=data):
                w, handle = self.stream(b"")
                self.assertEqual(w.write(data), count)
                self.assertEqual(self.stream_calls(handle), [("Write", [count])])
                self.assertEqual(self.state(handle)[0], bytes(data))

    def test_write_refuses_what_is_no_contiguous_buffer(self):
        w, handle = self.stream(b"")
        rows = [
            ("text", "write argument must be bytes-like object, not 'str'"),
            (None, "write argument must be bytes-like object, not 'None'"),
            (5, "write argument must be bytes-like object, not 'int'"),
            (memoryview(b"abcdef")[::2], "write argument must be contiguous buffer, not 'memoryview'"),
        ]
        for argument, text in rows:
            with self.subTest(text=text):
                self.assertRaisesText(TypeError, text, w.write, argument)
                self.assertRaisesText(TypeError, text, w.writelines, [b"", argument])
        self.assertEqual(self.stream_calls(handle), [("Write", [0])] * len(rows))

    def test_writelines(self):
        w, handle = self.stream(b"")
        self.assertIsNone(w.writelines([b"ab", bytearray(b"c"), b""]))
        self.assertIsNone(w.writelines(iter([b"d"])))
        self.assertIsNone(w.writelines([]))
        self.assertEqual(self.stream_calls(handle), [("Write", [2]), ("Write", [1]), ("Write", [0]), ("Write", [1])])
        self.assertEqual(self.state(handle)[0], b"abcd")
        self.assertRaises(TypeError, w.writelines, 5)

        def closing():
            yield b"e"
            w.close()
            yield b"f"
        self.assertRaisesText(ValueError, CLOSED, w.writelines, closing())
        self.assertEqual(self.state(handle)[0], b"abcde")

        def failing():
            yield b"g"
            raise KeyError("inside")
        w, handle = self.stream(b"")
        self.assertRaises(KeyError, w.writelines, failing())
        self.assertEqual(self.state(handle)[0], b"g")

    def test_a_failed_write_releases_the_buffer(self):
        buffer = bytearray(b"abc")
        w, handle = self.stream(b"", failing="Write")
        self.assertRaisesText(RuntimeError, "Proxy error(System.IO.IOException): the stream's Write failed",
                              w.write, buffer)
        self.assertRaises(RuntimeError, w.writelines, [buffer])
        buffer.extend(b"d")
        self.assertEqual(self.state(handle)[0], b"")


class PositionTest(StreamCase):

    def test_seek_checks_its_arguments_before_the_closed_check(self):
        rows = [
            # arguments, on an open stream: the Seek call or the error, on a closed one
            ((3,), ("Seek", [3, 0]), CLOSED),
            ((0, 2), ("Seek", [0, 2]), CLOSED),
            ((-1, 1), ("Seek", [-1, 1]), CLOSED),
            ((-2, 2), ("Seek", [-2, 2]), CLOSED),
            ((-1,), ValueError("negative seek value -1"), None),
            ((-1, 0), ValueError("negative seek value -1"), None),
            ((0, 3), ValueError("invalid whence (3, should be 0, 1 or 2)"), None),
            ((0, -1), ValueError("invalid whence (-1, should be 0, 1 or 2)"), None),
            (("1",), TypeError("integer argument expected, got 'str'"), None),
            ((1, 1.0), TypeError("integer argument expected, got 'float'"), None),
            ((True,), TypeError("integer argument expected, got 'bool'"), None),
            ((2 ** 63,), OverflowError, None),
            ((0, 2 ** 31), OverflowError("Python int too large to convert to C long"), None),  # a 32-bit long
            ((0, -2 ** 31 - 1), OverflowError("Python int too large to convert to C long"), None),
            ((0, 2 ** 63), OverflowError, None),
        ]
        for arguments, outcome, closed_outcome in rows:
            with self.subTest(arguments=arguments):
                for closed in (False, True):
                    w, handle = self.stream(b"abcdef")
                    w.seek(2)
                    if closed:
                        w.close()
                    self.stream_calls(handle)
                    expected = outcome if not closed or closed_outcome is None else ValueError(closed_outcome)
                    if isinstance(expected, tuple):
                        position = w.seek(*arguments)
                        self.assertEqual(self.stream_calls(handle), [expected])
                        self.assertEqual(position, self.state(handle)[1])
                        continue
                    kind = expected if isinstance(expected, type) else type(expected)
                    with self.assertRaises(kind) as raised:
                        w.seek(*arguments)
                    if not isinstance(expected, type):
                        self.assertEqual(str(raised.exception), str(expected))
                    self.assertEqual(self.stream_calls(handle), [])
        w, _ = self.stream(b"")
        self.assertRaises(TypeError, w.seek)
        self.assertRaises(TypeError, w.seek, 0, 0, 0)
        self.assertRaises(TypeError, lambda: w.seek(offset=0))

    def test_tell_seek_and_the_position(self):
        w, handle = self.stream(b"abcdef")
        self.assertEqual(w.seek(4), 4)
        self.assertEqual(w.tell(), 4)
        self.assertEqual(w.seek(-1, 1), 3)
        self.assertEqual(w.read(), b"def")
        self.assertEqual(w.seek(-2, 2), 4)
        self.assertEqual(w.read(1), b"e")
        self.assertEqual(self.stream_calls(handle)[:3], [("Seek", [4, 0]), ("Position", []), ("Seek", [-1, 1])])
        w, _ = self.stream(b"abc", seekable=False)
        self.assertRaisesText(RuntimeError, "Proxy error(System.NotSupportedException): Stream does not support "
                              "seeking.", w.tell)

    def test_truncate(self):
        rows = [
            # arguments, the SetLength call's flag and size
            ((), [1, 0]), ((None,), [1, 0]), ((10,), [0, 10]), ((0,), [0, 0]),
        ]
        for arguments, call in rows:
            with self.subTest(arguments=arguments):
                w, handle = self.stream(b"abcdef")
                w.seek(2)
                self.stream_calls(handle)
                expected = 2 if call[0] else call[1]
                self.assertEqual(w.truncate(*arguments), expected)
                self.assertEqual(self.stream_calls(handle), [("SetLength", call)])
                self.assertEqual(len(self.state(handle)[0]), expected)
        w, handle = self.stream(b"abc")
        w.close()
        self.stream_calls(handle)
        errors = [
            ((1, 2), TypeError, "truncate() takes at most 1 argument (2 given)"),
            (("1",), TypeError, "integer argument expected, got 'str'"),
            ((True,), TypeError, "integer argument expected, got 'bool'"),
            ((1.5,), TypeError, "integer argument expected, got 'float'"),
            ((2 ** 64,), OverflowError, None),
            ((1,), ValueError, CLOSED),
            ((), ValueError, CLOSED),
        ]
        for arguments, kind, text in errors:
            with self.subTest(arguments=arguments):
                with self.assertRaises(kind) as raised:
                    w.truncate(*arguments)
                if text is not None:
                    self.assertEqual(str(raised.exception), text)
        self.assertEqual(self.stream_calls(handle), [])


class StateTest(StreamCase):

    def test_the_flags_and_flush(self):
        rows = [
            (True, lambda w: w.readable(), True, "CanRead"),
            (True, lambda w: w.writable(), True, "CanWrite"),
            (True, lambda w: w.seekable(), True, "CanSeek"),
            (False, lambda w: w.seekable(), False, "CanSeek"),
            (True, lambda w: w.flush(), None, "Flush"),
        ]
        for seekable, call, expected, entry in rows:
            with self.subTest(entry=entry, seekable=seekable):
                w, handle = self.stream(b"", seekable=seekable)
                self.assertIs(call(w), expected)
                self.assertEqual(self.stream_calls(handle), [(entry, [])])
        w, handle = self.stream(b"")
        self.assertIs(w.isatty(), False)
        self.assertRaisesText(ValueError, "fileno method is not supported", w.fileno)
        self.assertEqual(self.stream_calls(handle), [])

    def test_a_closed_wrapper_refuses_every_operation(self):
        w, handle = self.stream(b"a\nb")
        self.assertIs(w.closed, False)
        self.assertIsNone(w.close())
        self.assertEqual(self.stream_calls(handle), [("Close", [])])
        self.assertIs(w.closed, True)
        self.assertTrue(self.state(handle)[2])
        self.assertIsNone(w.close())
        calls = [
            w.flush, w.readable, w.seekable, w.writable, w.tell, lambda: w.seek(0), w.truncate,
            lambda: w.write(b""), lambda: w.writelines([]), w.readline, w.readlines, lambda: w.readinto(bytearray(1)),
            w.read, w.readall, w.isatty, lambda: iter(w),
        ]
        for call in calls:
            with self.subTest(call=call):
                self.assertRaisesText(ValueError, CLOSED, call)
        self.assertRaisesText(ValueError, "fileno method is not supported", w.fileno)
        self.assertIs(w.__enter__(), w)
        self.assertIs(w._tlxsc2p_asserttp(), True)
        self.assertEqual(self.stream_calls(handle), [])
        with self.assertRaises(AttributeError):
            w.closed = False

    def test_a_raising_close_still_closes(self):
        w, handle = self.stream(b"", failing="Close")
        self.assertRaisesText(RuntimeError, "Proxy error(System.IO.IOException): the stream's Close failed", w.close)
        self.assertIs(w.closed, True)
        self.assertIsNone(w.close())
        self.assertEqual(self.stream_calls(handle), [("Close", [])])

    def test_leaving_a_with_block_disposes_once_and_never_closes(self):
        w, handle = self.stream(b"abc")
        self.calls()
        with w as entered:
            self.assertIs(entered, w)
            self.assertEqual(w.read(1), b"a")
        self.assertIs(w.closed, True)
        self.assertEqual(self.calls(), [("Dispose", handle)])
        self.assertEqual([entry for entry, _ in self.stream_calls(handle)], ["Read"])
        w, handle = self.stream(b"abc")
        with self.assertRaises(KeyError):
            with w:
                raise KeyError("inside")
        self.assertEqual(self.calls(), [("Dispose", handle)])
        for arguments in ((), (None, None, None), (1,)):
            self.assertIsNone(w.__exit__(*arguments))
        self.assertEqual(self.calls(), [("Dispose", handle)] * 3)
        self.assertEqual(self.stream_calls(handle), [])

    def test_a_raising_dispose_still_closes(self):
        w, handle = self.stream(b"abc")
        self.fail_member(handle, "Dispose")
        self.assertRaisesText(RuntimeError, "Proxy error(System.InvalidOperationException): it failed", w.__exit__)
        self.assertIs(w.closed, True)

    def test_no_wrapper_from_python_and_the_method_table(self):
        cls = self.interop._StreamWrapper
        self.assertRaisesText(TypeError, "type has no available constructor", cls)
        own = ["close", "flush", "readable", "seekable", "writable", "tell", "seek", "truncate", "write",
               "writelines", "readline", "readlines", "readinto", "read", "readall", "fileno", "isatty", "__enter__",
               "__exit__", "get_type", "_type_of", "_cast_to", "_cast_from", "_is_assignable", "_reinterpret_obj",
               "_cast_as", "_tlxsc2p_asserttp"]
        self.assertEqual([name for name in cls.__dict__ if name in own], own)

    def test_another_managed_object_has_no_stream_entries(self):
        w, handle = self.object_of(self.interop._StreamWrapper, STREAM_CLASS)
        self.assertRaisesText(RuntimeError, NOT_IMPLEMENTED + SERVICE + ".Read", w.read, 1)
        self.assertEqual(self.stream_calls(handle), [("Read", [1])])

    def test_the_wrapper_releases_its_stream_not_closes_it(self):
        live = self.live()
        w, handle = self.stream(b"abc")
        self.assertEqual(self.live(), live + 1)
        del w
        self.assertEqual(self.live(), live)
        self.assertEqual(self.stream_calls(handle), [])


class StreamArgumentTest(StreamCase):
    """What Stream_from_python makes of each argument."""

    def test_what_each_stream_argument_passes(self):
        wrapper, handle = self.stream(b"")
        closed, closed_handle = self.stream(b"")
        closed.close()
        other, other_handle = self.object_of(self.psd.Matrix, STREAM_CLASS)  # any wrapper of a managed stream
        memory = self.c.engine.tlx_engine_test_new_memory_stream(b"", 0, 0, 1, None, 0)
        bound, bound_handle = self.bound(memory)
        bound_file, bound_file_handle = self.bound(self.share(memory), type("BoundFile", (io.BytesIO,), {}))
        buffered, raw = io.BytesIO(b"x"), io.FileIO(__file__, "rb")
        self.addCleanup(raw.close)
        from tellurix.pyframe import BytesAsStream
        core = BytesAsStream(b"x")
        rows = [
            (None, (KIND_HANDLE, None)), (wrapper, (KIND_HANDLE, handle)), (closed, (KIND_HANDLE, closed_handle)),
            (other, (KIND_HANDLE, other_handle)), (bound, (KIND_HANDLE, bound_handle)),
            (bound_file, (KIND_HANDLE, bound_file_handle)), (buffered, (KIND_OBJECT, buffered)),
            (raw, (KIND_OBJECT, raw)), (core, (KIND_OBJECT, core)),
        ]
        for argument, expected in rows:
            with self.subTest(argument=type(argument).__name__):
                before = sys.getrefcount(argument)
                kind, value = convert("stream", argument)
                self.assertEqual(kind, expected[0])
                self.assertIs(value, expected[1]) if kind == KIND_OBJECT else self.assertEqual(value, expected[1])
                del value
                if argument is not None:  # None's count moves with everything else
                    self.assertEqual(sys.getrefcount(argument), before)
        self.assertEqual(self.stream_calls(handle), [])
        # The record reaches the entry as it was made.
        for argument, record in ((wrapper, {"kind": 0, "value": handle}), (None, {"kind": 0, "value": 0}),
                                 (buffered, {"kind": 2, "value": id(buffered)})):
            with self.subTest(entry_argument=type(argument).__name__):
                self.entry_calls()
                with self.assertRaises(RuntimeError):
                    self.psd.Image.can_load(stream=argument)
                self.assertEqual(self.member_calls(), [("call_002_CanLoad", [record])])

    def bound(self, handle, cls=object):
        """An object of a new subclass of cls bound through a holder that owns the handle."""
        bound = type("Bound", (cls,), {})()
        bound._tlxsc2p_handle = new_holder(handle)
        return bound, handle

    def test_what_is_refused(self):
        not_a_stream, _ = self.object_of(self.psd.Matrix, "System.Object")
        # A file object bound to a managed object that is no stream is refused without
        # the file-object tests.
        bound_file, _ = self.bound(self.b.new_object("System.Object"), io.BytesIO)
        rows = [(5, "int"), ("x", "str"), (object(), "object"), (io.StringIO(), "_io.StringIO"),
                (not_a_stream, "tellurix.psd.Matrix"), (bound_file, "Bound"), (Ellipsis, "ellipsis")]
        for argument, name in rows:
            with self.subTest(argument=name):
                self.assertRaisesText(TypeError, "can't build Stream from '%s'" % name, convert, "stream", argument)
        saved = sys.modules.get("tellurix.pyframe")
        sys.modules["tellurix.pyframe"] = None  # its import now fails
        try:
            self.assertRaisesText(TypeError, "can't build Stream from 'Bound'", convert, "stream", bound_file)
        finally:
            self.restore_core(saved)

    def restore_core(self, saved):
        if saved is None:
            del sys.modules["tellurix.pyframe"]
        else:
            sys.modules["tellurix.pyframe"] = saved

    def test_the_core_package_is_imported_only_for_its_test(self):
        saved = sys.modules.get("tellurix.pyframe")
        sys.modules["tellurix.pyframe"] = None  # its import now fails
        try:
            buffered, raw = io.BytesIO(), io.FileIO(__file__, "rb")
            self.addCleanup(raw.close)
            self.assertEqual(convert("stream", buffered), (KIND_OBJECT, buffered))
            self.assertEqual(convert("stream", raw), (KIND_OBJECT, raw))
            self.assertEqual(convert("stream", None), (KIND_HANDLE, None))
            error = self.assertRaisesText(
                ImportError, "Unable to import the specified module tellurix.pyframe. The module not found or errors "
                "occurred while initializing it.", convert, "stream", 5)
            self.assertIsInstance(error.__cause__, ImportError)
        finally:
            self.restore_core(saved)

    def test_a_failing_instance_test_or_a_missing_type_fails_the_conversion(self):
        class Refusing(type):
            def __instancecheck__(cls, instance):
                raise KeyError("no answer")

        import tellurix.pyframe as core
        saved = core.BytesAsStream
        try:
            core.BytesAsStream = Refusing("BytesAsStream", (), {})
            self.assertRaises(KeyError, convert, "stream", 5)
            self.assertEqual(convert("stream", io.BytesIO())[0], KIND_OBJECT)  # decided before that test
            del core.BytesAsStream
            self.assertRaisesText(ImportError, "Unable to import the specified type BytesAsStream from the module "
                                  "tellurix.pyframe. The type not found or errors occurred while initializing it.",
                                  convert, "stream", 5)
        finally:
            core.BytesAsStream = saved

    def test_a_failing_assignability_test_fails_the_conversion(self):
        stream, _ = self.object_of(self.psd.Matrix, STREAM_CLASS)
        self.assertEqual(convert("stream", stream)[0], KIND_HANDLE)
        self.b.free(self.handle_of(stream)[2])  # the engine no longer knows the handle
        self.assertRaisesText(RuntimeError, "Proxy error(System.ArgumentException): The handle is not a live "
                              "object handle", convert, "stream", stream)
        # Nothing is left for the wrapper to release: its handle follows the object header.
        ctypes.c_void_p.from_address(id(stream) + object.__basicsize__).value = None


class StreamResultTest(StreamCase):

    def test_stream_results(self):
        to_python = self.m.tlx_psd_test_stream_to_python
        self.assertIsNone(to_python(KIND_HANDLE, None))
        self.assertIsNone(to_python(KIND_OBJECT, None))
        live = self.live()
        handle = self.c.engine.tlx_engine_test_new_memory_stream(b"abc", 3, 0, 1, None, 0)
        result = to_python(KIND_HANDLE, handle)
        self.assertIs(type(result), self.interop._StreamWrapper)
        self.assertIs(result.closed, False)
        self.assertEqual(result.read(), b"abc")
        self.assertEqual(self.handle_of(result)[2], handle)
        del result
        self.assertEqual(self.live(), live)
        for kind in (1, 3):  # any other kind is a handle
            with self.subTest(kind=kind):
                handle = self.c.engine.tlx_engine_test_new_memory_stream(b"", 0, 0, 1, None, 0)
                self.assertIs(type(to_python(kind, handle)), self.interop._StreamWrapper)
                self.assertEqual(self.live(), live)
        stream = io.BytesIO(b"python")
        before = sys.getrefcount(stream)
        result = to_python(KIND_OBJECT, id(stream))
        self.assertIs(result, stream)
        self.assertEqual(sys.getrefcount(stream), before + 1)
        del result
        self.assertEqual(sys.getrefcount(stream), before)
        ctypes.pythonapi.Py_IncRef(ctypes.py_object(stream))  # the record's own reference
        self.assertEqual(sys.getrefcount(stream), before + 1)
        result = to_python(KIND_OWNED, id(stream))
        self.assertIs(result, stream)
        self.assertEqual(sys.getrefcount(stream), before + 1)
        del result
        self.assertEqual(sys.getrefcount(stream), before)


# Stream arguments and results while the stream service failed to bind.
FAILED_SERVICE = r'''
fail_bind(%(service)r, "Read", %(code)d)
import io
import tellurix.psd as psd
module, engine = ctypes.PyDLL(psd.__file__), ctypes.PyDLL(ENGINE)
for name, restype, argtypes in (("tlx_psd_test_wrap_handle", ctypes.py_object, [ctypes.c_void_p, ctypes.py_object]),
                                ("tlx_psd_test_convert", ctypes.py_object, [ctypes.c_char_p, ctypes.py_object]),
                                ("tlx_psd_test_stream_to_python", ctypes.py_object, [ctypes.c_int32, ctypes.c_void_p])):
    getattr(module, name).restype, getattr(module, name).argtypes = restype, argtypes
engine.tlx_engine_test_new_object.restype = ctypes.c_void_p
engine.tlx_engine_test_live_handles.restype = ctypes.c_uint64
stream = module.tlx_psd_test_wrap_handle(engine.tlx_engine_test_new_object(b"System.IO.Stream"), psd.Matrix)

def outcome(call):
    try:
        return ["ok", call()]
    except TypeError as error:
        return [str(error), str(error.__cause__) if error.__cause__ else None]

live = engine.tlx_engine_test_live_handles()
outcomes = [outcome(lambda: module.tlx_psd_test_convert(b"stream", stream)),
            outcome(lambda: module.tlx_psd_test_convert(b"stream", None)[0]),
            outcome(lambda: module.tlx_psd_test_convert(b"stream", io.BytesIO())[0]),
            outcome(lambda: module.tlx_psd_test_stream_to_python(0, engine.tlx_engine_test_new_object(b"X"))),
            outcome(lambda: module.tlx_psd_test_stream_to_python(0, None))]
report([outcomes, engine.tlx_engine_test_live_handles() - live])
'''


class FailedServiceTest(ScenarioCase):

    def test_managed_streams_are_refused_and_results_released(self):
        service = SERVICE
        (result,) = self.run_scenario(FAILED_SERVICE % {"service": service, "code": MISSING_METHOD})
        text = binding_error(service, "Read", MISSING_METHOD)
        self.assertEqual(result, [[[text, None], ["ok", 0], ["ok", 2], [text, None], ["ok", None]], 0])


if __name__ == "__main__":
    unittest.main()

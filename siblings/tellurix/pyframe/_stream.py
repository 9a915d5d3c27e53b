"""BytesAsStream: a byte stream in memory, with the methods of a binary file object.

It is deliberately not one of the io classes: tellurix.psd accepts it by its own type."""
import operator

SEEK_SET, SEEK_CUR, SEEK_END = 0, 1, 2


class BytesAsStream(object):
    """A readable, writable and seekable stream over a growing bytearray.

    Writing past the end fills the gap with zero bytes; truncate() sets the length,
    extending with zero bytes as a file does, and leaves the position where it was."""

    def __init__(self, initial_bytes=b""):
        self._data = bytearray(initial_bytes)
        self._position = 0
        self._closed = False

    def _check_open(self):
        if self._closed:
            raise ValueError("I/O operation on closed stream.")

    @property
    def closed(self):
        return self._closed

    def close(self):
        self._closed = True
        self._data = bytearray()

    def flush(self):
        self._check_open()

    def readable(self):
        self._check_open()
        return True

    def writable(self):
        self._check_open()
        return True

    def seekable(self):
        self._check_open()
        return True

    def tell(self):
        self._check_open()
        return self._position

    def seek(self, offset, whence=SEEK_SET):
        self._check_open()
        offset = operator.index(offset)
        if whence == SEEK_SET:
            base = 0
        elif whence == SEEK_CUR:
            base = self._position
        elif whence == SEEK_END:
            base = len(self._data)
        else:
            raise ValueError("invalid whence (%r, should be 0, 1 or 2)" % (whence,))
        if base + offset < 0:
            raise ValueError("negative seek position %d" % (base + offset,))
        self._position = base + offset
        return self._position

    def truncate(self, size=None):
        self._check_open()
        size = self._position if size is None else operator.index(size)
        if size < 0:
            raise ValueError("negative size value %d" % size)
        if size < len(self._data):
            del self._data[size:]
        else:
            self._data.extend(bytes(size - len(self._data)))
        return size

    def write(self, data):
        self._check_open()
        with memoryview(data) as view, view.cast("B") as chunk:
            end = self._position + len(chunk)
            if self._position > len(self._data):
                self._data.extend(bytes(self._position - len(self._data)))
            self._data[self._position:end] = chunk
            self._position = end
            return len(chunk)

    def readinto(self, buffer):
        self._check_open()
        with memoryview(buffer) as view, view.cast("B") as target:
            chunk = self._data[self._position:self._position + len(target)]
            target[:len(chunk)] = chunk
            self._position += len(chunk)
            return len(chunk)

    def read(self, size=-1):
        self._check_open()
        size = -1 if size is None else operator.index(size)
        end = len(self._data) if size < 0 else self._position + size
        chunk = bytes(self._data[self._position:end])
        self._position += len(chunk)
        return chunk

    def getvalue(self):
        self._check_open()
        return bytes(self._data)

    def __enter__(self):
        self._check_open()
        return self

    def __exit__(self, *exc_info):
        self.close()

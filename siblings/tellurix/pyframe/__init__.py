"""Core helpers: BytesAsStream, an in-memory byte stream that tellurix.psd accepts
wherever a stream is expected."""
from tellurix._siblings import VERSION, _BACKWARD_COMPATIBILITY_THRESHOLD  # noqa: F401

from ._stream import BytesAsStream  # noqa: F401

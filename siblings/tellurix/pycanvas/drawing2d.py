"""Paths, matrices and colour blends."""
from tellurix._siblings import ColorBlend, GraphicsPath, Matrix  # noqa: F401

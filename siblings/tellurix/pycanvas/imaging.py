"""Colour maps, colour matrices and image attributes."""
from tellurix._siblings import ColorMap, ColorMatrix, ImageAttributes  # noqa: F401

"""The drawing enumerations; made from their integer value, as tellurix.psd does."""
import enum


class GraphicsUnit(enum.IntEnum):
    WORLD = 0
    DISPLAY = 1
    PIXEL = 2
    POINT = 3
    INCH = 4
    DOCUMENT = 5
    MILLIMETER = 6


GraphicsUnit.__module__ = "tellurix.pycanvas"


class RotateFlipType(enum.IntEnum):
    ROTATE_NONE_FLIP_NONE = 0
    ROTATE_90_FLIP_NONE = 1
    ROTATE_180_FLIP_NONE = 2
    ROTATE_270_FLIP_NONE = 3
    ROTATE_NONE_FLIP_X = 4
    ROTATE_90_FLIP_X = 5
    ROTATE_180_FLIP_X = 6
    ROTATE_270_FLIP_X = 7
    ROTATE_NONE_FLIP_Y = 8
    ROTATE_90_FLIP_Y = 9
    ROTATE_180_FLIP_Y = 10
    ROTATE_270_FLIP_Y = 11
    ROTATE_NONE_FLIP_XY = 12
    ROTATE_90_FLIP_XY = 13
    ROTATE_180_FLIP_XY = 14
    ROTATE_270_FLIP_XY = 15


RotateFlipType.__module__ = "tellurix.pycanvas"

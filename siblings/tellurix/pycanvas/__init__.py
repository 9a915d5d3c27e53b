"""Drawing values. Every class here but the two enumerations owns one managed handle;
the path, matrix and blend types live in drawing2d, the colour-map and attribute types
in imaging, and all are also reachable from this package."""
from tellurix._siblings import VERSION, _BACKWARD_COMPATIBILITY_THRESHOLD  # noqa: F401
from tellurix._siblings import (Bitmap, Brush, Color, Font, Image, Pen, PointF, Rectangle,  # noqa: F401
                                RectangleF, Region, StringFormat)

from ._enums import GraphicsUnit, RotateFlipType  # noqa: F401
from . import drawing2d, imaging  # noqa: F401
from .drawing2d import ColorBlend, GraphicsPath, Matrix  # noqa: F401
from .imaging import ColorMap, ColorMatrix, ImageAttributes  # noqa: F401

// Fixed names the module uses as attribute, method and module names, interned at
// every start of the module and kept for the process's life.
#pragma once

#include <Python.h>

namespace tlx::names {

// (slot, text), in interning order.
#define TLX_RUNTIME_NAMES(X)                                         \
    X(empty, "")                                                     \
    X(write, "write")                                                \
    X(readinto, "readinto")                                          \
    X(seek, "seek")                                                  \
    X(flush, "flush")                                                \
    X(close, "close")                                                \
    X(closed, "closed")                                              \
    X(readable, "readable")                                          \
    X(writable, "writable")                                          \
    X(seekable, "seekable")                                          \
    X(tell, "tell")                                                  \
    X(truncate, "truncate")                                          \
    X(tellurix_clr_host, "_tellurix_clr_host")                       \
    X(tellurix_clr_castable_obj, "_tellurix_clr_castable_obj")       \
    X(EnumType, "EnumType")                                          \
    X(EnumMeta, "EnumMeta")                                          \
    X(IntEnum, "IntEnum")                                            \
    X(IntFlag, "IntFlag")                                            \
    X(UUID, "UUID")                                                  \
    X(Decimal, "Decimal")                                            \
    X(DecimalTuple, "DecimalTuple")                                  \
    X(RawIOBase, "RawIOBase")                                        \
    X(BufferedIOBase, "BufferedIOBase")                              \
    X(BytesAsStream, "BytesAsStream")                                \
    X(datetime_module, "datetime")                                   \
    X(timezone, "timezone")                                          \
    X(bytes_le, "bytes_le")                                          \
    X(exponent, "exponent")                                          \
    X(sign, "sign")                                                  \
    X(digits, "digits")                                              \
    X(as_tuple, "as_tuple")                                          \
    X(tzinfo, "tzinfo")                                              \
    X(utcoffset, "utcoffset")                                        \
    X(utc, "utc")                                                    \
    X(extend, "extend")                                              \
    X(pop, "pop")                                                    \
    X(clear, "clear")                                                \
    X(remove, "remove")                                              \
    X(index, "index")                                                \
    X(dirname, "dirname")                                            \
    X(join, "join")                                                  \
    X(format_exception, "format_exception")                          \
    X(format_exception_only, "format_exception_only")                \
    X(FormatCallbackException, "FormatCallbackException")            \
    X(unknown, "<unknown>")                                          \
    X(qualname, "__qualname__")                                      \
    X(finalize, "finalize")                                          \
    X(VERSION, "VERSION")                                            \
    X(BACKWARD_COMPATIBILITY_THRESHOLD, "_BACKWARD_COMPATIBILITY_THRESHOLD") \
    X(type_of, "_type_of")                                           \
    X(as_uni_enum, "_as_uni_enum")                                   \
    X(PurePath, "PurePath")                                          \
    X(tlxsc2p_asserttp, "_tlxsc2p_asserttp")                         \
    X(tlxsc2p_gettpextrabind, "_tlxsc2p_gettpextrabind")             \
    X(tlxsc2p_gettpextratie, "_tlxsc2p_gettpextratie")               \
    X(tlxsc2p_handle, "_tlxsc2p_handle")                             \
    X(enum_module, "enum")                                           \
    X(uuid_module, "uuid")                                           \
    X(decimal_module, "decimal")                                     \
    X(io_module, "io")                                               \
    X(datetime_type, "datetime")                                     \
    X(pathlib_module, "pathlib")                                     \
    X(pyframe_module, "tellurix.pyframe")                            \
    X(weakref_module, "weakref")                                     \
    X(super_name, "super")                                           \
    X(builtins_module, "builtins")                                   \
    X(repr, "__repr__")                                              \
    X(hash, "__hash__")                                              \
    X(lt, "__lt__")                                                  \
    X(le, "__le__")                                                  \
    X(eq, "__eq__")                                                  \
    X(ne, "__ne__")                                                  \
    X(gt, "__gt__")                                                  \
    X(ge, "__ge__")                                                  \
    X(init, "__init__")                                              \
    X(os_path_module, "os.path")                                     \
    X(sibling_handle_type_mark, "_tlxsc2p_handle_type")


// The sibling packages and their reflection and drawing types, in interning order.
#define TLX_BINDING_NAMES(X) \
    X(pkg_pymirror, "tellurix.pymirror")                                                                   \
    X(pkg_pycanvas, "tellurix.pycanvas")                                                                   \
    X(pkg_pycanvas_drawing2d, "tellurix.pycanvas.drawing2d")                                               \
    X(pkg_pycanvas_imaging, "tellurix.pycanvas.imaging")                                                   \
    X(pkg_pyheap, "tellurix.pyheap")                                                                       \
    X(mirror_Type, "Type")                                                                                 \
    X(mirror_Object, "Object")                                                                             \
    X(mirror_Enum, "Enum")                                                                                 \
    X(canvas_Region, "Region")                                                                             \
    X(canvas_Rectangle, "Rectangle")                                                                       \
    X(canvas_RectangleF, "RectangleF")                                                                     \
    X(canvas_PointF, "PointF")                                                                             \
    X(canvas_Pen, "Pen")                                                                                   \
    X(canvas_Matrix, "Matrix")                                                                             \
    X(canvas_Image, "Image")                                                                               \
    X(canvas_ImageAttributes, "ImageAttributes")                                                           \
    X(canvas_Font, "Font")                                                                                 \
    X(canvas_GraphicsUnit, "GraphicsUnit")                                                                 \
    X(canvas_ColorMatrix, "ColorMatrix")                                                                   \
    X(canvas_ColorMap, "ColorMap")                                                                         \
    X(canvas_Color, "Color")                                                                               \
    X(canvas_ColorBlend, "ColorBlend")                                                                     \
    X(canvas_GraphicsPath, "GraphicsPath")                                                                 \
    X(canvas_StringFormat, "StringFormat")                                                                 \
    X(canvas_RotateFlipType, "RotateFlipType")                                                             \
    X(canvas_Brush, "Brush")                                                                               \
    X(canvas_Bitmap, "Bitmap")

// Turns one (slot, text) row into a declaration; the text plays no part here. X(bytes_le,
// "bytes_le") becomes extern PyObject* bytes_le. The source file expands the same two lists again
// to define the slots as null and to intern them, so a new row needs no other edit. Both lists
// share this namespace, so a slot must be a valid identifier that appears once across them. The
// texts may repeat: datetime_module and datetime_type both hold "datetime", end up pointing to the
// same interned object, and own one reference each.
#define TLX_DECLARE_NAME(slot, text) extern PyObject* slot;
// A slot is null until its interning function has reached its row, so nothing may pass one to the
// Python API before that function has returned true. The references belong to the slots: readers
// borrow them, and must take their own reference before handing one to an API that steals it. Some
// slots, such as write, close, remove and index, share their names with C library functions; the
// namespace keeps them apart, and a using-directive for it can make an unqualified use ambiguous.
TLX_RUNTIME_NAMES(TLX_DECLARE_NAME)
TLX_BINDING_NAMES(TLX_DECLARE_NAME)
#undef TLX_DECLARE_NAME

// The member names the call-outs reach, by their row in the generated name list
// (interned with the binding names).
extern PyObject* callout_names[];

// Each returns false, with the error pending, when a name cannot be interned.
bool intern_runtime_strings();
// Interns the binding rows, then the generated call-out names, and last calls
// drawing_type_paths(). That order matters: the path arrays copy the slot values on their first
// call and are never refilled, so a call before the canvas names exist would fix null entries for
// the rest of the process. Index 0, for example, becomes {"tellurix.pycanvas", "Rectangle", null}.
// A failure returns at once, leaves the earlier slots filled and does not touch the paths; a later
// call starts again from the first row. The caller must hold the GIL.
bool intern_binding_names();

// A type path: interned names {module, type, nested types...}, null-terminated.
using TypePath = PyObject* const*;

// The drawing package's Rectangle, RectangleF, PointF and Color, by index.
const TypePath* drawing_type_paths();

}  // namespace tlx::names

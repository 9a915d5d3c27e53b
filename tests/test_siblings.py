"""The sibling packages tellurix.pymirror, tellurix.pycanvas, tellurix.pyheap and
tellurix.pyframe as the build installs them beside tellurix.psd: their version records,
the handle-owning types and the layout tellurix.psd relies on, the object-lifetime
capsule, BytesAsStream, and the variants tests use to change a package."""
import array
import io
import json
import os
import sys
import unittest

import support

# Native access shared by the in-process tests and the scenario scripts.
NATIVE = r'''
import ctypes, json, sys, types

HEADER = object.__basicsize__  # the handle is the word right after the object header
CAPSULE_NAME = b"tellurix.pyheap._C_APIF"
TP_NAME, TP_BASICSIZE, TP_NEW = 3, 4, 39  # word indices in PyTypeObject, 3.5 to 3.13

def report(tag, value=None):
    sys.stdout.write("@" + json.dumps([tag, value]) + "\n")
    sys.stdout.flush()

def handle_of(obj):
    return ctypes.c_void_p.from_address(id(obj) + HEADER).value

def set_handle(obj, handle):
    ctypes.c_void_p.from_address(id(obj) + HEADER).value = handle

def new_with_null_args(cls):
    """What tellurix.psd does to make a sibling object: the type's tp_new, no argument tuple."""
    words = (ctypes.c_void_p * (TP_NEW + 1)).from_address(id(cls))
    name = ctypes.cast(words[TP_NAME], ctypes.c_char_p).value.decode()
    assert name.rsplit(".", 1)[-1] == cls.__name__ and words[TP_BASICSIZE] == cls.__basicsize__, name
    tp_new = ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.py_object, ctypes.c_void_p, ctypes.c_void_p)(words[TP_NEW])
    return tp_new(cls, None, None)

def heap_entries(capsule):
    get_pointer = ctypes.pythonapi.PyCapsule_GetPointer
    get_pointer.restype = ctypes.c_void_p
    get_pointer.argtypes = [ctypes.py_object, ctypes.c_char_p]
    table = (ctypes.c_void_p * 4).from_address(get_pointer(capsule, CAPSULE_NAME))
    return types.SimpleNamespace(
        table=list(table),
        cast_result=ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.c_int32, ctypes.c_void_p)(table[0]),
        new_holder=ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.c_void_p)(table[2]),
        is_holder=ctypes.PYFUNCTYPE(ctypes.c_int, ctypes.py_object)(table[3]))

def reports(stdout):
    return dict(json.loads(line[1:]) for line in stdout.splitlines() if line.startswith("@"))
'''
exec(NATIVE)

PYMIRROR_TYPES = ("Type", "Object", "Enum")
PYCANVAS_TYPES = ("Color", "PointF", "Rectangle", "RectangleF", "Region", "Pen", "Brush", "Font",
                  "StringFormat", "Image", "Bitmap")
DRAWING2D_TYPES = ("GraphicsPath", "Matrix", "ColorBlend")
IMAGING_TYPES = ("ColorMap", "ColorMatrix", "ImageAttributes")
DRAWING_TYPES = PYCANVAS_TYPES + DRAWING2D_TYPES + IMAGING_TYPES
VERSION_TYPE = "tellurix._siblings._ModuleVersionType"
ENGINE_PATH = os.path.join(support.ASSEMBLY_DIR, support.ENGINE_ASSEMBLY)
RUNTIME_PATH = os.path.join(support.RUNTIME_DIR, support.RUNTIME_LIBRARY)


def setUpModule():
    sys.path.insert(0, support.SITE_DIR)


def tearDownModule():
    sys.path.remove(support.SITE_DIR)


def packages():
    from tellurix import pycanvas, pyframe, pyheap, pymirror
    return {"pymirror": pymirror, "pycanvas": pycanvas, "pyheap": pyheap, "pyframe": pyframe}


def drawing_type(name):
    from tellurix import pycanvas
    return getattr(pycanvas, name)


def run_scenario(body, env):
    result = support.run_python(NATIVE + body, env)
    return result, reports(result.stdout)


class VersionTests(unittest.TestCase):
    def setUp(self):
        from tellurix._siblings import ModuleVersion
        self.Version = ModuleVersion

    def test_every_package_carries_the_release_and_threshold(self):
        for name, package in packages().items():
            for attribute, parts in (("VERSION", (25, 8, 1, 0)), ("_BACKWARD_COMPATIBILITY_THRESHOLD", (22, 6, 0, 0))):
                with self.subTest(package=name, attribute=attribute):
                    version = getattr(package, attribute)
                    view = "%d.%d.%d.%d" % parts
                    self.assertIs(type(version), self.Version)
                    self.assertEqual((version.major, version.minor, version.patch, version.sub), parts)
                    self.assertEqual((version.view, str(version)), (view, view))
                    self.assertEqual(repr(version), "<%s: %s>" % (VERSION_TYPE, view))
            with self.subTest(package=name):
                self.assertGreater(package.VERSION, package._BACKWARD_COMPATIBILITY_THRESHOLD)

    def test_record_layout_is_the_one_tellurix_psd_reads(self):
        view = "7.-1.65536.2147483647"
        version = self.Version(7, -1, 65536, 2147483647, view)
        self.assertEqual(self.Version.__basicsize__, HEADER + 4 * 4 + ctypes.sizeof(ctypes.c_void_p))
        self.assertEqual(list((ctypes.c_int32 * 4).from_address(id(version) + HEADER)), [7, -1, 65536, 2147483647])
        self.assertEqual(ctypes.c_void_p.from_address(id(version) + HEADER + 16).value, id(version.view))
        self.assertIs(version.view, str(version))

    def test_ordering_compares_the_four_parts_in_order(self):
        cases = [
            ((25, 8, 1, 0), (25, 8, 1, 0), 0),
            ((25, 9, 0, 0), (25, 8, 1, 0), 1),  # decided by minor; the smaller patch does not count
            ((25, 8, 0, 9), (25, 8, 1, 0), -1),
            ((22, 6, 0, 0), (25, 8, 1, 1), -1),
            ((-1, 0, 0, 0), (0, 0, 0, 0), -1),  # parts are signed
            ((0, 0, 0, 2147483647), (0, 0, 1, -2147483648), -1),
        ]
        for left, right, order in cases:
            a = self.Version(*left, view="a")
            b = self.Version(*right, view="b")  # views never take part
            with self.subTest(left=left, right=right):
                self.assertEqual([a < b, a <= b, a == b, a != b, a > b, a >= b],
                                 [order < 0, order <= 0, order == 0, order != 0, order > 0, order >= 0])
                if order == 0:
                    self.assertEqual(hash(a), hash(b))

    def test_hash_is_fnv1a_over_the_parts(self):
        for parts, expected in (((26, 8, 0, 0), 508613143), ((22, 6, 0, 0), -310175499)):
            with self.subTest(parts=parts):
                self.assertEqual(hash(self.Version(*parts, view="x")), expected)

    def test_other_objects_are_not_versions(self):
        version = self.Version(25, 8, 1, 0, "25.8.1.0")
        for other in ((25, 8, 1, 0), "25.8.1.0", None):
            with self.subTest(other=other):
                self.assertFalse(version == other)
                self.assertTrue(version != other)
                with self.assertRaises(TypeError):
                    version < other

    def test_construction_is_checked_and_parts_are_read_only(self):
        bad = [
            ((2 ** 31, 0, 0, 0, "x"), OverflowError),
            ((-2 ** 31 - 1, 0, 0, 0, "x"), OverflowError),
            (("25", 8, 1, 0, "x"), TypeError),
            ((25, 8, 1, 0, b"25.8.1.0"), TypeError),
            ((25, 8, 1, 0), TypeError),
        ]
        for args, error in bad:
            with self.subTest(args=args):
                self.assertRaises(error, self.Version, *args)
        version = self.Version(1, 2, 3, 4, "1.2.3.4")
        for attribute in ("major", "minor", "patch", "sub", "view"):
            with self.subTest(attribute=attribute):
                self.assertRaises(AttributeError, setattr, version, attribute, 0)
        with self.assertRaises(TypeError):
            type("Derived", (self.Version,), {})


class HandleTypeTests(unittest.TestCase):
    def test_names_live_where_tellurix_psd_imports_them(self):
        import tellurix._siblings as native
        from tellurix import pycanvas, pymirror
        homes = [
            (pymirror, "tellurix.pymirror", PYMIRROR_TYPES),
            (pycanvas, "tellurix.pycanvas", PYCANVAS_TYPES),
            (pycanvas.drawing2d, "tellurix.pycanvas.drawing2d", DRAWING2D_TYPES),
            (pycanvas.imaging, "tellurix.pycanvas.imaging", IMAGING_TYPES),
        ]
        for module, module_name, names in homes:
            for name in names:
                with self.subTest(name=module_name + "." + name):
                    cls = getattr(module, name)
                    self.assertIsInstance(cls, type)
                    self.assertEqual(cls.__module__, module_name)
                    self.assertIs(cls, getattr(native, name))
                    self.assertIs(getattr(pycanvas, name, None), cls if module is not pymirror else None)
        self.assertTrue(issubclass(pycanvas.Bitmap, pycanvas.Image))

    def test_objects_are_one_owned_handle_made_empty(self):
        from tellurix import pymirror
        for name in PYMIRROR_TYPES + DRAWING_TYPES:
            cls = getattr(pymirror, name, None) or drawing_type(name)
            with self.subTest(name=name):
                self.assertEqual(cls.__basicsize__, HEADER + ctypes.sizeof(ctypes.c_void_p))
                for obj in (new_with_null_args(cls), cls(), cls(1, "two", three=3)):
                    self.assertIs(type(obj), cls)
                    self.assertIsNone(handle_of(obj))

    def test_types_can_be_subclassed_and_the_subclass_keeps_the_layout(self):
        from tellurix import pymirror
        for base in (pymirror.Type, drawing_type("Color")):
            with self.subTest(base=base.__name__):
                derived = type("Derived", (base,), {"extra": 1})
                obj = derived()
                obj.note = "kept in the instance dict, after the handle"
                self.assertIsNone(handle_of(obj))
                self.assertIsNot(type(obj), base)

    def test_drawing_types_answer_the_extra_bind_methods_with_empty_holders(self):
        from tellurix import pyheap, pymirror
        for name in DRAWING_TYPES:
            cls = drawing_type(name)
            for method in ("_tlxsc2p_gettpextrabind", "_tlxsc2p_gettpextratie"):
                with self.subTest(name=name, method=method):
                    for holder in (getattr(cls, method)(), getattr(cls(), method)()):
                        self.assertIs(type(holder), pyheap.HandleHolder)
                        self.assertIsNone(handle_of(holder))
        for name in PYMIRROR_TYPES:
            with self.subTest(name=name):
                self.assertFalse(hasattr(getattr(pymirror, name), "_tlxsc2p_gettpextrabind"))

    def test_enumerations_are_made_from_their_value(self):
        from tellurix import pycanvas
        cases = [(pycanvas.GraphicsUnit, 0, "WORLD"), (pycanvas.GraphicsUnit, 6, "MILLIMETER"),
                 (pycanvas.RotateFlipType, 0, "ROTATE_NONE_FLIP_NONE"),
                 (pycanvas.RotateFlipType, 15, "ROTATE_270_FLIP_XY")]
        for enumeration, value, name in cases:
            with self.subTest(enumeration=enumeration.__name__, value=value):
                self.assertIs(enumeration(value), getattr(enumeration, name))
                self.assertEqual(enumeration.__module__, "tellurix.pycanvas")
        for enumeration, value in ((pycanvas.GraphicsUnit, 7), (pycanvas.RotateFlipType, 16)):
            with self.subTest(enumeration=enumeration.__name__, value=value):
                self.assertRaises(ValueError, enumeration, value)


class CapsuleTests(unittest.TestCase):
    def setUp(self):
        from tellurix import pyheap
        self.pyheap = pyheap
        self.heap = heap_entries(pyheap._C_APIF)

    def test_capsule_is_named_and_has_entries_0_2_3(self):
        is_valid = ctypes.pythonapi.PyCapsule_IsValid
        is_valid.argtypes = [ctypes.py_object, ctypes.c_char_p]
        self.assertEqual(is_valid(self.pyheap._C_APIF, CAPSULE_NAME), 1)
        self.assertEqual([entry is not None for entry in self.heap.table], [True, False, True, True])

    def test_cast_result_gives_the_marker_for_status_0_else_the_object(self):
        obj = object()
        cases = [(0, None, self.pyheap.CAST_FAILED), (0, obj, self.pyheap.CAST_FAILED),
                 (1, obj, obj), (-1, obj, obj), (7, None, None)]
        for status, given, expected in cases:
            with self.subTest(status=status, given=given):
                before = sys.getrefcount(expected)
                result = self.heap.cast_result(status, None if given is None else id(given))
                self.assertIs(result, expected)
                if expected is not None:  # None is immortal from 3.12 on
                    self.assertEqual(sys.getrefcount(expected), before + 1)  # a new reference, now in result
                del result

    def test_failed_cast_marker(self):
        marker = self.pyheap.CAST_FAILED
        self.assertEqual(repr(marker), "tellurix.pyheap.CAST_FAILED")
        self.assertFalse(marker)
        self.assertRaises(TypeError, type(marker))

    def test_holders_are_made_and_recognised(self):
        holder = self.heap.new_holder(None)
        self.assertIs(type(holder), self.pyheap.HandleHolder)
        self.assertIsNone(handle_of(holder))
        self.assertEqual(type(holder).__basicsize__, HEADER + ctypes.sizeof(ctypes.c_void_p))
        for obj, expected in ((holder, True), (drawing_type("Color")(), False), (None, False), (5, False)):
            with self.subTest(obj=obj):
                self.assertEqual(bool(self.heap.is_holder(obj)), expected)
        self.assertRaises(TypeError, self.pyheap.HandleHolder)
        with self.assertRaises(TypeError):
            type("Derived", (self.pyheap.HandleHolder,), {})


class EngineHandleTests(unittest.TestCase):
    """Owners made the way tellurix.psd makes them, holding real engine handles."""

    ENGINE = r'''
import tellurix.psd
from tellurix import pycanvas, pyheap, pymirror
engine = ctypes.PyDLL(%r)
engine.tlx_engine_test_new_object.restype = ctypes.c_void_p
engine.tlx_engine_test_new_object.argtypes = [ctypes.c_char_p]
engine.tlx_engine_test_live_handles.restype = ctypes.c_uint64
engine.tlx_engine_test_freed_handles.restype = ctypes.c_uint64
heap = heap_entries(pyheap._C_APIF)

def counts():
    return [engine.tlx_engine_test_live_handles(), engine.tlx_engine_test_freed_handles()]
''' % ENGINE_PATH

    def test_owners_release_their_engine_handle_once_when_they_go(self):
        result, seen = run_scenario(self.ENGINE + r'''
runtime = ctypes.PyDLL(%r)
runtime.tlxrt_test_log_entry.restype = ctypes.c_char_p

def free_instance_binds():
    lines = [runtime.tlxrt_test_log_entry(i) for i in range(runtime.tlxrt_test_log_count())]
    return sum(b"ExchangeHost FreeInstance -> 0" in line for line in lines)

def placed(cls):
    def make(handle):
        obj = new_with_null_args(cls)
        set_handle(obj, handle)
        return obj
    return make

class Derived(pymirror.Type):
    pass

owners = [("HandleHolder", heap.new_holder), ("Derived", placed(Derived))]
owners += [(name, placed(getattr(pymirror, name))) for name in ("Type", "Object", "Enum")]
owners += [(name, placed(getattr(pycanvas, name))) for name in ("Color", "PointF", "Rectangle", "RectangleF")]
owners += [("ColorMap", placed(pycanvas.imaging.ColorMap)), ("Matrix", placed(pycanvas.drawing2d.Matrix))]
binds = free_instance_binds()
moves = {}
for name, make in owners:
    handle = engine.tlx_engine_test_new_object(b"System.Object")
    start = counts()
    owner = make(handle)
    held = counts()
    assert handle_of(owner) == handle
    del owner
    moves[name] = [a - b for a, b in zip(held + counts(), start + start)]
report("moves", moves)
report("binds", free_instance_binds() - binds)
''' % RUNTIME_PATH, support.default_env())
        self.assertEqual(result.returncode, 0, result.stderr)
        for name, moved in sorted(seen["moves"].items()):
            with self.subTest(owner=name):
                # while held: nothing freed; once gone: one fewer live, one more freed
                self.assertEqual(moved, [0, 0, -1, 1])
        self.assertEqual(seen["binds"], 1)

    def test_a_failed_release_is_reported_not_raised(self):
        result, seen = run_scenario(self.ENGINE + r'''
holder = heap.new_holder(0x7fff0)  # no live engine object has this handle
before = counts()
del holder
report("error", repr(sys.exc_info()[1]))
report("counts", [a - b for a, b in zip(counts(), before)])
''', support.default_env())
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(seen, {"error": "None", "counts": [0, 0]})
        self.assertIn("Exception ignored", result.stderr)
        self.assertIn("The handle is not a live object handle", result.stderr)

    def test_without_the_host_library_nothing_is_released(self):
        result, seen = run_scenario(r'''
from tellurix import pycanvas, pyheap
heap = heap_entries(pyheap._C_APIF)
owners = [heap.new_holder(0x7fff0), pycanvas.Color()]
set_handle(owners[1], 0x7ffe0)
del owners
report("host loaded", any("tellurix.embed.hostshim" in line for line in open("/proc/self/maps")))
''', support.scenario_env())
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(seen, {"host loaded": False})


class BytesAsStreamTests(unittest.TestCase):
    def setUp(self):
        from tellurix.pyframe import BytesAsStream
        self.Stream = BytesAsStream

    def test_is_not_an_io_object(self):
        stream = self.Stream()
        for base in (io.IOBase, io.RawIOBase, io.BufferedIOBase):
            with self.subTest(base=base.__name__):
                self.assertNotIsInstance(stream, base)
        self.assertEqual([stream.readable(), stream.writable(), stream.seekable()], [True, True, True])

    def test_write_seek_and_readinto(self):
        stream = self.Stream(b"abc")
        self.assertEqual(stream.tell(), 0)
        self.assertEqual(stream.write(b"XY"), 2)
        self.assertEqual(stream.seek(6), 6)
        self.assertEqual(stream.write(memoryview(b"end")), 3)  # past the end: the gap becomes zero bytes
        self.assertEqual(stream.getvalue(), b"XYc\0\0\0end")
        self.assertEqual(stream.seek(-4, 2), 5)
        buffer = bytearray(3)
        self.assertEqual(stream.readinto(buffer), 3)
        self.assertEqual((bytes(buffer), stream.tell()), (b"\0en", 8))
        self.assertEqual(stream.readinto(buffer), 1)
        self.assertEqual(stream.readinto(buffer), 0)
        self.assertEqual(stream.seek(1), 1)
        self.assertEqual((stream.read(2), stream.read(), stream.read()), (b"Yc", b"\0\0\0end", b""))

    def test_buffers_of_any_format_are_their_raw_bytes(self):
        words = array.array("i", [1, 2])
        stream = self.Stream()
        self.assertEqual(stream.write(words), words.itemsize * 2)
        self.assertEqual(stream.getvalue(), words.tobytes())
        target = array.array("i", [0, 0])
        stream.seek(0)
        self.assertEqual(stream.readinto(target), words.itemsize * 2)
        self.assertEqual(target, words)
        stream.seek(0)
        self.assertRaises(TypeError, stream.readinto, b"read-only")

    def test_seek_origins(self):
        cases = [((3,), 3), ((3, 0), 3), ((2, 1), 6), ((-1, 1), 3), ((0, 2), 10), ((5, 2), 15), ((-10, 2), 0)]
        for args, expected in cases:
            stream = self.Stream(bytes(10))
            stream.seek(4)
            with self.subTest(args=args):
                self.assertEqual(stream.seek(*args), expected)
                self.assertEqual(stream.tell(), expected)
        for args, error in (((-1,), ValueError), ((-11, 2), ValueError), ((0, 3), ValueError), ((1.5,), TypeError)):
            with self.subTest(args=args):
                self.assertRaises(error, self.Stream(bytes(10)).seek, *args)

    def test_truncate_sets_the_length_and_keeps_the_position(self):
        cases = [((3,), 8, b"012"), ((), 8, b"01234567"), ((12,), 2, b"0123456789\0\0"), ((0,), 0, b"")]
        for args, position, value in cases:
            stream = self.Stream(b"0123456789")
            stream.seek(position)
            with self.subTest(args=args, position=position):
                self.assertEqual(stream.truncate(*args), len(value))
                self.assertEqual((stream.getvalue(), stream.tell()), (value, position))
        self.assertRaises(ValueError, self.Stream(b"0").truncate, -1)

    def test_a_closed_stream_refuses_every_operation(self):
        stream = self.Stream(b"data")
        self.assertFalse(stream.closed)
        stream.close()
        stream.close()
        self.assertTrue(stream.closed)
        calls = [("write", (b"x",)), ("readinto", (bytearray(1),)), ("read", ()), ("seek", (0,)),
                 ("tell", ()), ("truncate", ()), ("flush", ()), ("readable", ()), ("writable", ()),
                 ("seekable", ()), ("getvalue", ())]
        for name, args in calls:
            with self.subTest(method=name):
                self.assertRaises(ValueError, getattr(stream, name), *args)
        with self.Stream() as stream:
            stream.write(b"x")
        self.assertTrue(stream.closed)


class VariantTests(support.TempDirTestCase):
    def test_variants_shadow_the_installed_packages(self):
        root = self.path("variants")
        support.make_sibling_variant(root, "pycanvas", version=(25, 8, 0, 9))
        support.make_sibling_variant(root, "pymirror", threshold=(25, 8, 1, 1, "25.8.1.1-test"),
                                     drop=("VERSION",))
        support.make_sibling_variant(root, "pyheap", no_capsule=True, version="'25.8.1.0'")
        support.make_sibling_variant(root, "pyframe", fail_import=True)
        result, seen = run_scenario(r'''
import tellurix, tellurix._siblings as native
from tellurix import pycanvas, pyheap, pymirror
report("portions", list(tellurix.__path__))
report("files", [m.__file__ for m in (pycanvas, pymirror, pyheap)])
report("pycanvas", [repr(pycanvas.VERSION), str(pycanvas._BACKWARD_COMPATIBILITY_THRESHOLD),
                    pycanvas.Color is native.Color, pycanvas.imaging.ColorMap is native.ColorMap,
                    pycanvas.drawing2d.__name__, pycanvas.GraphicsUnit(2).name])
report("pymirror", [hasattr(pymirror, "VERSION"), repr(pymirror._BACKWARD_COMPATIBILITY_THRESHOLD),
                    (pymirror._BACKWARD_COMPATIBILITY_THRESHOLD.major, pymirror._BACKWARD_COMPATIBILITY_THRESHOLD.sub),
                    pymirror.Type is native.Type])
report("pyheap", [repr(pyheap.VERSION), hasattr(pyheap, "_C_APIF"), pyheap.HandleHolder is native.HandleHolder])
capsule_import = ctypes.pythonapi.PyCapsule_Import
capsule_import.restype = ctypes.c_void_p
try:
    capsule_import(CAPSULE_NAME, 0)
except AttributeError as error:
    report("capsule", type(error).__name__)
try:
    import tellurix.pyframe
except ImportError as error:
    report("pyframe", [type(error).__name__, str(error), error.name])
''', support.scenario_env(PYTHONPATH=support.sibling_path(root)))
        self.assertEqual(result.returncode, 0, result.stderr)
        site = os.path.join(support.SITE_DIR, "tellurix")
        self.assertEqual(seen["portions"], [os.path.join(root, "tellurix"), site])
        self.assertEqual(seen["files"], [os.path.join(root, "tellurix", p, "__init__.py")
                                         for p in ("pycanvas", "pymirror", "pyheap")])
        self.assertEqual(seen["pycanvas"], ["<%s: 25.8.0.9>" % VERSION_TYPE, "22.6.0.0", True, True,
                                            "tellurix.pycanvas.drawing2d", "PIXEL"])
        self.assertEqual(seen["pymirror"], [False, "<%s: 25.8.1.1-test>" % VERSION_TYPE, [25, 1], True])
        self.assertEqual(seen["pyheap"], ["'25.8.1.0'", False, True])
        self.assertEqual(seen["capsule"], "AttributeError")
        self.assertEqual(seen["pyframe"], ["ModuleNotFoundError", "No module named 'tellurix.pyframe'",
                                           "tellurix.pyframe"])

    def test_the_build_tree_keeps_tellurix_a_namespace_package(self):
        tree = os.path.join(support.SITE_DIR, "tellurix")
        self.assertFalse(os.path.exists(os.path.join(tree, "__init__.py")))
        for package in support.SIBLING_PACKAGES:
            with self.subTest(package=package):
                self.assertTrue(os.path.isfile(os.path.join(tree, package, "__init__.py")))


if __name__ == "__main__":
    unittest.main()

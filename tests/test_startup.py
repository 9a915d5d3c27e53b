"""The module's start-up: the root module, its version objects and descriptor types,
the package tree, the hook-folder function, and the coded import failures."""
import ctypes
import os
import sys
import unittest

import support

LEAF_COUNT = 64
PACKAGES = {
    "tellurix.psd.coreexceptions", "tellurix.psd.exif", "tellurix.psd.fileformats", "tellurix.psd.fileformats.core",
    "tellurix.psd.fileformats.psd", "tellurix.psd.fileformats.psd.core", "tellurix.psd.fileformats.psd.layers",
    "tellurix.psd.fileformats.psd.layers.layerresources", "tellurix.psd.fileformats.psd.layers.smartfilters",
    "tellurix.psd.fileformats.psd.resources", "tellurix.psd.fileformats.tiff", "tellurix.psd.flatarray",
    "tellurix.psd.imagefilters", "tellurix.psd.xmp", "tellurix.psd.xmp.schemas", "tellurix.psd.xmp.types",
    "tellurix.psd.xmp.types.complex"}


def import_psd():
    os.environ.setdefault(support.RUNTIME_VAR, support.RUNTIME_BASE)
    os.environ.setdefault(support.ASSEMBLY_VAR, support.ASSEMBLY_BASE)
    if support.SITE_DIR not in sys.path:
        sys.path.insert(0, support.SITE_DIR)
    import tellurix.psd
    return tellurix.psd


def walk_submodules(module):
    """Every submodule below module, depth first, with its attribute name."""
    for name, value in list(vars(module).items()):
        if type(value) is type(module) and value.__name__ == module.__name__ + "." + name:
            yield value
            for child in walk_submodules(value):
                yield child


class RootModuleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.psd = import_psd()

    def test_root_attributes(self):
        psd = self.psd
        self.assertEqual(psd.__name__, "tellurix.psd")
        self.assertEqual(psd.__package__, "tellurix.psd")
        self.assertEqual(psd.__path__, [])
        self.assertIsNone(psd.__doc__)
        self.assertIn("tellurix.psd", sys.modules)
        for name in ("_FieldDescrType", "_MixMethodDescrType", "_ModuleVersionType"):
            self.assertEqual(getattr(psd, name).__name__, name)
            self.assertEqual(getattr(psd, name).__module__, "tellurix.psd")

    def test_version_objects(self):
        version, threshold = self.psd.VERSION, self.psd._BACKWARD_COMPATIBILITY_THRESHOLD
        self.assertIs(type(version), self.psd._ModuleVersionType)
        self.assertEqual((version.major, version.minor, version.patch, version.sub), (26, 8, 0, 0))
        self.assertEqual((version.view, str(version)), ("26.8.0.0", "26.8.0.0"))
        self.assertEqual(str(threshold), "22.6.0.0")
        self.assertEqual(repr(version), "<tellurix.psd._ModuleVersionType: 26.8.0.0>")
        self.assertEqual(hash(version), 508613143)
        self.assertEqual(hash(threshold), -310175499)
        self.assertTrue(version > threshold and threshold < version and version >= version and version <= version)
        self.assertTrue(version == version and version != threshold and not version == threshold)
        self.assertNotEqual(version, (26, 8, 0, 0))
        with self.assertRaises(TypeError):
            version < (26, 8, 0, 0)
        with self.assertRaises(AttributeError):
            version.major = 1
        with self.assertRaises(TypeError):
            type(version)(26, 8, 0, 0, "26.8.0.0")

    def test_root_types_cannot_be_instantiated_or_subclassed(self):
        for name in ("_FieldDescrType", "_MixMethodDescrType", "_ModuleVersionType"):
            cls = getattr(self.psd, name)
            with self.subTest(name=name):
                with self.assertRaises(TypeError):
                    cls()
                with self.assertRaises(TypeError):
                    type("Sub", (cls,), {})

    def test_pyinstaller_hook_dirs(self):
        folder = os.path.dirname(self.psd.__file__)
        expected = [os.path.join(folder, "__pyinstaller")] + [
            os.path.join(folder, package, "__pyinstaller")
            for package in ("psd", "pymirror", "pycanvas", "pyheap", "pyframe")]
        self.assertEqual(self.psd.get_pyinstaller_hook_dirs(), expected)
        with self.assertRaises(TypeError):
            self.psd.get_pyinstaller_hook_dirs(1)
        self.assertEqual(self.psd.get_pyinstaller_hook_dirs.__doc__,
                         "Function required by PyInstaller. Returns paths to module\n"
                         "PyInstaller hooks. Not intended to be called explicitly.\n\n")


class PackageTreeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.psd = import_psd()
        cls.submodules = list(walk_submodules(cls.psd))

    def test_counts_and_kinds(self):
        packages = [m for m in self.submodules if hasattr(m, "__path__")]
        self.assertEqual(len(self.submodules), len(PACKAGES) + LEAF_COUNT)
        self.assertEqual({m.__name__ for m in packages}, PACKAGES)
        for module in self.submodules:
            parent = module.__name__.rpartition(".")[0]
            with self.subTest(module=module.__name__):
                if hasattr(module, "__path__"):
                    self.assertEqual(module.__package__, module.__name__)
                    self.assertEqual(module.__path__, [])
                else:
                    self.assertEqual(module.__package__, parent)
                self.assertIsNone(module.__doc__)
                self.assertNotIn(module.__name__, sys.modules)
        paths = [id(m.__path__) for m in packages]
        self.assertEqual(len(set(paths)), len(paths), "every package has a list of its own")

    def test_named_places(self):
        psd = self.psd
        colorant = psd.xmp.types.complex.colorant
        self.assertEqual(colorant.__name__, "tellurix.psd.xmp.types.complex.colorant")
        self.assertEqual(colorant.__package__, "tellurix.psd.xmp.types.complex")
        self.assertFalse(hasattr(colorant, "__path__"))
        self.assertEqual(psd.fileformats.psd.layers.__name__, "tellurix.psd.fileformats.psd.layers")
        # _rezado holds two modules but is set up as a leaf
        self.assertEqual(psd._rezado.__package__, "tellurix.psd")
        self.assertFalse(hasattr(psd._rezado, "__path__"))
        self.assertEqual(psd._rezado._generic.__package__, "tellurix.psd._rezado")
        self.assertIsNot(psd.exif.enums, psd.fileformats.tiff.enums)
        self.assertIsNot(psd.fileformats.core, psd.fileformats.psd.core)
        self.assertEqual(psd.xmp.schemas.pdf.__name__, "tellurix.psd.xmp.schemas.pdf")

    def test_order_is_depth_first(self):
        names = [m.__name__ for m in self.submodules]
        self.assertEqual(names[:4], ["tellurix.psd.asynctask", "tellurix.psd.brushes",
                                     "tellurix.psd.coreexceptions", "tellurix.psd.coreexceptions.compressors"])
        self.assertEqual(names[-3:], ["tellurix.psd._rezado", "tellurix.psd._rezado._interop",
                                      "tellurix.psd._rezado._generic"])


class DescriptorTypesTest(unittest.TestCase):
    """The two descriptor types, through descriptors the test hooks make."""

    @classmethod
    def setUpClass(cls):
        cls.psd = import_psd()
        hooks = ctypes.PyDLL(cls.psd.__file__)
        for name in ("tlx_psd_test_new_field_descr", "tlx_psd_test_new_mix_method_descr"):
            getattr(hooks, name).restype = ctypes.py_object
            getattr(hooks, name).argtypes = [ctypes.py_object]
        cls.hooks = hooks
        cls.owner = cls.psd._ModuleVersionType

    def test_field_descriptor(self):
        descriptor = self.hooks.tlx_psd_test_new_field_descr(self.owner)
        self.assertIs(type(descriptor), self.psd._FieldDescrType)
        self.assertEqual(repr(descriptor), "<attribute 'test_field' of 'tellurix.psd._ModuleVersionType' objects>")
        self.assertIsNone(descriptor.__doc__)
        self.assertEqual(descriptor.__get__(None, self.owner), "field value")
        self.assertEqual(descriptor.__get__(self.psd.VERSION, self.owner), "field value")
        # One argument: the instance's type stands for the owner.
        self.assertEqual(descriptor.__get__(self.psd.VERSION), "field value")
        with self.assertRaises(TypeError) as caught:
            descriptor.__get__(None, 5)
        self.assertEqual(str(caught.exception), "descriptor 'test_field' needs a type, not 'int', as arg 2")

    def test_mixed_method_descriptor(self):
        descriptor = self.hooks.tlx_psd_test_new_mix_method_descr(self.owner)
        self.assertIs(type(descriptor), self.psd._MixMethodDescrType)
        self.assertEqual(repr(descriptor), "<method 'mixed' of 'tellurix.psd._ModuleVersionType' objects>")
        self.assertEqual(descriptor.__get__(None, self.owner)(), "static")
        bound = descriptor.__get__(self.psd.VERSION, self.owner)
        self.assertIs(bound(), self.psd.VERSION)
        with self.assertRaises(TypeError) as caught:
            descriptor.__get__(3, int)
        self.assertEqual(str(caught.exception), "descriptor 'mixed' for 'tellurix.psd._ModuleVersionType' objects "
                                                "doesn't apply to a 'int' object")
        with self.assertRaises(TypeError) as caught:
            descriptor.__get__(None, 5)
        self.assertEqual(str(caught.exception), "descriptor 'mixed' needs a type, not 'int', as arg 2")


if __name__ == "__main__":
    unittest.main()

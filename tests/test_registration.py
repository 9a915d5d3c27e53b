"""Registration of every class: what each submodule holds after the import, the class
markers and flags of each kind, coded registration failures, and the generator's
refusal of a description that does not fit the catalogue."""
import os
import shutil
import subprocess
import sys
import unittest

import support
from test_startup import import_psd, walk_submodules
from test_startup_failures import run

PROJECT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(PROJECT, "codegen"))
import catalogue  # noqa: E402

VALUE_TYPES = {"Color", "CmykColor", "Point", "PointF", "Size", "SizeF", "Rectangle", "RectangleF"}
INTEROP_TYPES = ["_IDisposableWrapper", "_IterWrapper", "_IterableWrapper", "_IColWrapper", "_IListWrapper",
                 "_RoColBaseWrapper", "_ColBaseWrapper", "_ArrayWrapper", "_ArrListWrapper", "_ShlBufferView",
                 "_StreamWrapper"]
HEAP_TYPE = 1 << 9
ROOT_TYPES = {"_FieldDescrType", "_MixMethodDescrType", "_ModuleVersionType"}  # not registrations


def registered(module):
    """The classes a submodule holds: (static types, interface types)."""
    statics, interfaces = [], []
    for name, value in vars(module).items():
        if isinstance(value, type) and value.__module__ == module.__name__ and name not in ROOT_TYPES:
            (interfaces if value.__flags__ & HEAP_TYPE else statics).append(value)
    return statics, interfaces


class RegisteredNamesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.psd = import_psd()
        cls.modules = [cls.psd] + list(walk_submodules(cls.psd))
        cls.statics, cls.interfaces = {}, {}
        for module in cls.modules:
            if module.__name__ == "tellurix.psd._rezado._interop":
                continue
            statics, interfaces = registered(module)
            cls.statics[module.__name__] = statics
            cls.interfaces[module.__name__] = interfaces

    def test_counts_by_submodule(self):
        for module in self.modules:
            name = module.__name__
            if name == "tellurix.psd._rezado._interop":
                continue
            expected = catalogue.BY_SUBMODULE.get(name, (0, 0, 0))
            with self.subTest(module=name):
                self.assertEqual((len(self.statics[name]), len(self.interfaces[name])), expected[:2])
        self.assertEqual(sum(len(v) for v in self.statics.values()), 596)
        self.assertEqual(sum(len(v) for v in self.interfaces.values()), 49)

    def test_names_and_markers(self):
        for module_name, statics in self.statics.items():
            for cls in statics:
                with self.subTest(type=cls.__name__):
                    own = cls.__dict__
                    self.assertEqual("%s.%s" % (cls.__module__, cls.__qualname__), module_name + "." + cls.__name__)
                    self.assertIs(own["_tlxsc2p_handle"], Ellipsis)
                    expected = Ellipsis if module_name == "tellurix.psd" and cls.__name__ in VALUE_TYPES else None
                    self.assertIs(own["_tellurix_clr_host"], expected)
        for interfaces in self.interfaces.values():
            for cls in interfaces:
                self.assertNotIn("_tellurix_clr_host", cls.__dict__)
                self.assertNotIn("_tlxsc2p_handle", cls.__dict__)
        # Odd spellings are the registered names.
        self.assertTrue(hasattr(self.psd.coreexceptions, "IndexOutOFRangeException"))
        self.assertTrue(hasattr(self.psd.coreexceptions, "DataMissmatchError"))
        self.assertEqual(self.psd.Color.__module__ + ".Color", "tellurix.psd.Color")

    def test_interop_types(self):
        interop = self.psd._rezado._interop
        for name in INTEROP_TYPES:
            cls = getattr(interop, name)
            with self.subTest(name=name):
                self.assertEqual(cls.__module__ + "." + cls.__name__, "tellurix.psd._rezado._interop." + name)
                if name == "_ShlBufferView":
                    self.assertNotIn("_tellurix_clr_host", cls.__dict__)
                    self.assertNotIn("_tlxsc2p_handle", cls.__dict__)
                else:
                    self.assertIs(cls.__dict__["_tellurix_clr_host"], None)
                    self.assertIs(cls.__dict__["_tlxsc2p_handle"], Ellipsis)
        generic = self.psd._rezado._generic
        self.assertIs(generic._ArrayWrapper_1C150A13.__base__, interop._ArrayWrapper)
        self.assertIs(generic._IterWrapper_1C150A13.__base__, object)

    def test_static_types_are_final_and_based_on_the_managed_bases(self):
        self.assertIs(self.psd.RasterImage.__base__, self.psd.Image)
        self.assertIs(self.psd.Image.__base__, self.psd.DataStreamSupporter)
        for cls in (self.psd.Color, self.psd.Matrix, self.psd.fileformats.psd.layers.Layer):
            with self.subTest(type=cls.__name__):
                self.assertFalse(cls.__flags__ & HEAP_TYPE)
                with self.assertRaises(TypeError):
                    type("Derived", (cls,), {})
                with self.assertRaises(TypeError):
                    cls.new_attribute = 1
        instance = self.psd.Color.__new__(self.psd.Color)
        self.assertIs(instance._tlxsc2p_handle, Ellipsis)

    def test_interface_types(self):
        psd = self.psd
        for name in ("IImageLoaderDescriptor", "IImageExporterDescriptor", "IImageCreatorDescriptor"):
            self.assertEqual(getattr(psd, name).__bases__, (psd.IImageDescriptor,))
        self.assertEqual(psd.IImageDescriptor.__bases__, (object,))
        Implementation = type("Implementation", (psd.IColorPalette,), {})
        implementation = Implementation()
        implementation.anything = 1
        self.assertEqual(implementation.__dict__, {"anything": 1})
        if sys.version_info >= (3, 10):
            with self.assertRaises(TypeError):
                psd.IColorPalette.new_attribute = 1
        else:
            psd.IColorPalette.new_attribute = 1
            del psd.IColorPalette.new_attribute
        with self.assertRaises(TypeError) as caught:
            psd.IColorPalette()
        self.assertEqual(str(caught.exception), "Can't directly instantiate the 'tellurix.psd.IColorPalette' "
                                                "abstract class. 'tellurix.psd.IColorPalette' must be subclassed.")


class RegistrationFailureTest(unittest.TestCase):
    def test_each_step_gives_its_code(self):
        matrix = "tellurix.psd.Matrix"
        shadow = "tellurix.psd.fileformats.psd.layers.layereffects.IShadowEffect"
        cases = [
            (-1015, matrix, "Type initialization internal error (-1015) <%s>" % matrix),
            (-1016, matrix, "Type initialization internal error (-1016) <%s>" % matrix),
            (-1022, matrix, "Type initialization internal error (-1022) <%s>" % matrix),
            (-1014, matrix, "Type initialization internal error (-1014) <tellurix.psd,%s>" % matrix),
            (-1015, shadow, "Type initialization internal error (-1015) <%s>" % shadow),
            (-1014, shadow, "Type initialization internal error (-1014) <tellurix.psd.fileformats.psd.layers."
                            "layereffects,%s>" % shadow),
            (-1014, "tellurix.psd._rezado._interop._StreamWrapper", "Type initialization internal error (-1014) "
             "<tellurix.psd._rezado._interop,tellurix.psd._rezado._interop._StreamWrapper>"),
        ]
        for code, name, text in cases:
            with self.subTest(code=code, name=name):
                (errors,), _ = run("fail_step(CODE, NAME)\nreport(attempt())", CODE=code, NAME=name)
                self.assertEqual(errors[0][:2], ["ImportError", text])

    def test_a_second_import_registers_again(self):
        body = '''
fail_step(-1014, "tellurix.psd.Matrix")
report(attempt())
fail_step(0)
report(attempt())
import tellurix.psd
report([tellurix.psd.Matrix.__dict__["_tellurix_clr_host"] is None, tellurix.psd.IColorPalette.__name__])
'''
        (first, second, after), _ = run(body)
        self.assertEqual(first[0][1], "Type initialization internal error (-1014) <tellurix.psd,tellurix.psd.Matrix>")
        self.assertIsNone(second)
        self.assertEqual(after, [True, "IColorPalette"])


class GeneratorRefusalTest(support.TempDirTestCase):
    """The generator checks a description against the catalogue before it writes."""

    def copy_project(self):
        for folder in ("api", "containers", "module", "codegen"):
            shutil.copytree(os.path.join(PROJECT, folder), self.path(folder),
                            ignore=shutil.ignore_patterns("*.cpp", "*.h", "__pycache__"))

    def check(self):
        process = subprocess.run([sys.executable, os.path.join(self.tmp, "codegen", "generate.py"), "--check",
                                  "--root", self.tmp], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        return process.returncode, process.stderr.decode()

    def edit(self, relative, old, new):
        path = self.path(relative)
        with open(path) as source:
            text = source.read()
        self.assertIn(old, text)
        with open(path, "w") as target:
            target.write(text.replace(old, new, 1))

    def test_the_project_descriptions_pass(self):
        self.copy_project()
        self.assertEqual(self.check(), (0, ""))

    def test_static_members(self):
        # A writable static property binds its getter and setter after the instance
        # members, and is written through a set_ method after the type's own methods.
        self.copy_project()
        self.edit("api/image/image.api", "  prop disposed: bool get = get_Disposed\n",
                  "  prop disposed: bool get = get_Disposed\n  constants\n"
                  "  const LIMIT: int32 = getsa_Limit\n  static prop cache_folder: str get set = getsa_CacheFolder "
                  "setsa_CacheFolder\n")
        out = self.path("generated")
        process = subprocess.run([sys.executable, os.path.join(self.tmp, "codegen", "generate.py"), "--out", out,
                                  "--root", self.tmp], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(process.returncode, 1, "the catalogue counts the class-constant installers")
        self.assertIn("class-constant installers", process.stderr.decode())
        self.edit("codegen/catalogue.py", "CLASS_CONSTANT_INSTALLERS = 125", "CLASS_CONSTANT_INSTALLERS = 126")
        process = subprocess.run([sys.executable, os.path.join(self.tmp, "codegen", "generate.py"), "--out", out,
                                  "--root", self.tmp], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(process.returncode, 0, process.stderr.decode())
        with open(os.path.join(out, "module_tables.cpp")) as source:
            tables = source.read()
        names = tables[tables.index("kBindingNames"):].split("};")[0]
        self.assertIn('"ctor_000_DisposableObject",\n    "get_Disposed",\n    "getsa_Limit",\n'
                      '    "getsa_CacheFolder",\n    "setsa_CacheFolder",\n    "btp_TypeOf",', names)
        self.assertRegex(tables, r'\{"set_cache_folder", \d+, 0, 0, kStaticMethod \| kStaticSetter, 1\},')
        self.assertRegex(tables, r'\{"LIMIT", \d+, 2, -1, Conversion::kNone, -1, ResultKind::kInt32, -1, '
                                 r'&tlx::invoke<int32_t>, nullptr\},')
        with open(os.path.join(out, "engine_classes.cpp")) as source:
            engine = source.read()
        self.assertIn('"setsa_CacheFolder", MemberKind::kStaticSetter', engine)

    def test_refusals(self):
        cases = [
            ("an entry in the wrong submodule", "api/image/image.api", "\nclass VectorImage(Image)",
             "\nmodule tellurix.psd.brushes\nclass VectorImage(Image)", "tellurix.psd.brushes: described"),
            ("an unknown base", "api/image/image.api", "class RasterImage(Image)", "class RasterImage(Imagee)",
             "Imagee names no described type"),
            ("a base cycle", "api/image/image.api", "class Image(DataStreamSupporter)", "class Image(RasterImage)",
             "form a cycle"),
            ("a member of an unknown type", "api/image/image.api", "class Image(DataStreamSupporter)\n",
             "class Image(DataStreamSupporter)\n  static load(file_path: Strr) -> Image = call_001_Load\n",
             "Strr names no described type"),
            ("a property without its entries", "api/image/image.api", "class Image(DataStreamSupporter)\n",
             "class Image(DataStreamSupporter)\n  prop palette: IColorPalette get set = get_Palette\n",
             "one entry per accessor"),
            ("an inherited attempt written out", "api/image/image.api",
             "  static create(image_options", "  method save(file_path: str) -> None = DataStreamSupporter.call_002_Save\n"
             "  static create(image_options", "the attempts Image inherits are not written"),
            ("an enumeration without its members as a member type", "api/image/image.api",
             "rotate_flip_type: RotateFlipType", "rotate_flip_type: SeekOrigin",
             "the members of enumeration SeekOrigin are not described"),
            ("a bound entry that no member calls", "api/image/image.api", "  prop disposed: bool get = get_Disposed\n",
             "  prop disposed: bool get = get_Disposed\n  binding ctor_000_DisposableObject, get_Disposed, "
             "call_000_Extra, btp_TypeOf, btp_CastTo, btp_ReInterpretObj, btp_CastAs, btp_IsAssignable\n",
             "DisposableObject binds call_000_Extra, which no member line calls"),
            ("an element kind that names no type", "containers/elements.api", "  CmykColor, Color,",
             "  CmykColour, Color,", "CmykColour does not name one described type"),
            ("more overload attempts than a row can count", "api/image/image.api",
             "  method cache_data() -> None = call_000_CacheData\n",
             "".join("  method cache_data(value_%d: int32) -> None = call_%03d_CacheData\n" % (n, n)
                     for n in range(256)), "does not fit its table field (u8)"),
        ]
        for label, relative, old, new, message in cases:
            with self.subTest(label):
                shutil.rmtree(self.tmp)
                os.makedirs(self.tmp)
                self.copy_project()
                self.edit(relative, old, new)
                code, error = self.check()
                self.assertEqual(code, 1)
                self.assertIn(message, error)
                if "submodule" not in label:
                    self.assertIn(os.path.basename(relative), error)


if __name__ == "__main__":
    unittest.main()

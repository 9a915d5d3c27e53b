"""The enumeration classes of every subject: where each one is registered, its base,
the names and aliases of each group and the edge cases of their members; the generic
methods as DashStyle has them, every enumeration's binding under its own key, and
DashStyle with its binding failed."""
import enum
import json
import sys
import unittest

import described_types
import support
from frame_hooks import FrameCase, setUpModule, tearDownModule  # noqa: F401
from test_runtime_services import MISSING_METHOD, binding_error
from test_startup import walk_submodules

FLAGS = sys.version_info >= (3, 6)  # the 3.5 build bases the flag sets on IntEnum

# (group, names, aliases, classes by their path below tellurix.psd); a nested
# enumeration's path runs through the class that holds it.
GROUPS = [
    ('line, pen and fill', 99, 3, [
        'DashStyle', 'DashCap', 'LineCap', 'LineJoin', 'PenAlignment', 'PenType', 'HatchStyle', 'WrapMode',
        'FillMode', 'WarpMode',
    ]),
    ('text, font and string format', 57, 1, [
        'StringFormatFlags', 'StringAlignment', 'StringTrimming', 'StringDigitSubstitute', 'HotkeyPrefix',
        'FontStyle', 'CharacterSet', 'TextRenderingHint',
    ]),
    ('rendering quality, unit, matrix and colour adjustment', 40, 0, [
        'SmoothingMode', 'CompositingQuality', 'InterpolationMode', 'GraphicsUnit', 'MatrixOrder', 'ColorAdjustType',
        'ColorMatrixFlag',
    ]),
    ('known colours', 141, 0, [
        'KnownColor',
    ]),
    ('image model of the root module', 96, 0, [
        'ColorQuantizationMethod', 'ColorChannelFlag', 'SeekOrigin', 'ResizeType', 'RotateFlipType',
        'ImageFilterType', 'CacheType', 'DitheringMethods', 'PixelFormat', 'PdfComplianceVersion',
        'ColorCompareMethod', 'DataRecoveryMode', 'FileFormat', 'ResolutionUnit', 'DitheringMethod',
    ]),
    ('formats', 88, 0, [
        'fileformats.ai.AiFormatVersion', 'fileformats.bmp.BitmapCompression', 'fileformats.core.blending.BlendMode',
        'fileformats.core.vectorpaths.VectorPathType', 'fileformats.core.vectorpaths.PathOperations',
        'fileformats.jpeg.JpegCompressionColorMode', 'fileformats.jpeg.JpegCompressionMode',
        'fileformats.jpeg.JpegLsInterleaveMode', 'fileformats.jpeg.JfifDensityUnits',
        'fileformats.jpeg.SampleRoundingMode', 'fileformats.jpeg2000.Jpeg2000Codec', 'fileformats.png.PngFilterType',
        'fileformats.png.PngColorType',
    ]),
    ('XMP, progress, options and exceptions', 54, 0, [
        'xmp.types.complex.colorant.ColorType', 'xmp.types.complex.colorant.ColorMode',
        'xmp.schemas.photoshop.ColorMode', 'xmp.schemas.xmpdm.ProjectType', 'xmp.XmpArrayType',
        'progressmanagement.EventType', 'imageoptions.TiffOptionsError', 'imageoptions.RenderErrorCode',
        'imageoptions.TypeOfEntities', 'imageoptions.MultiPageMode', 'imageoptions.PositioningTypes',
        'imageloadoptions.ReadOnlyMode', 'coreexceptions.imageformats.JpegLoadException.ErrorReason',
    ]),
    ('PSD document, image resources and text', 48, 0, [
        'fileformats.psd.AutoKerning', 'fileformats.psd.FontCaps', 'fileformats.psd.FontBaseline',
        'fileformats.psd.JustificationMode', 'fileformats.psd.LeadingType', 'fileformats.psd.TextOrientation',
        'fileformats.psd.PsdVersion', 'fileformats.psd.ColorModes', 'fileformats.psd.CompressionMethod',
        'fileformats.psd.ResourceBlock.ResourceBlockState', 'fileformats.psd.resources.ThumbnailFormat',
        'fileformats.psd.resources.GuideDirection', 'fileformats.psd.resources.enums.ColorSpace',
        'fileformats.psd.resources.resolutionenums.PhysicalUnit',
        'fileformats.psd.resources.resolutionenums.ResolutionUnit',
    ]),
    ('layer flags, locks, sections and animation', 35, 0, [
        'fileformats.psd.layers.LayerFlags', 'fileformats.psd.layers.LayerMaskFlags',
        'fileformats.psd.layers.layerresources.LayerLockType',
        'fileformats.psd.layers.layerresources.LayerSectionType',
        'fileformats.psd.layers.layerresources.LayerSectionSubtype',
        'fileformats.psd.layers.layerresources.SheetColorHighlightEnum',
        'fileformats.psd.layers.animation.FrameDisposalMethod',
    ]),
    ('fill, gradient, effect and stroke', 38, 0, [
        'fileformats.psd.layers.fillsettings.FillType', 'fileformats.psd.layers.fillsettings.GradientType',
        'fileformats.psd.layers.fillsettings.InterpolationMethod', 'fileformats.psd.layers.gradient.GradientKind',
        'fileformats.psd.layers.gradient.NoiseColorModel', 'fileformats.psd.layers.layereffects.LayerEffectsTypes',
        'fileformats.psd.layers.layereffects.StrokePosition',
        'fileformats.psd.layers.layerresources.strokeresources.LineCapType',
        'fileformats.psd.layers.layerresources.strokeresources.LineJoinType',
    ]),
    ('layer resources, smart objects, filters, warp and adjustments', 64, 0, [
        'fileformats.psd.layers.layerresources.PlacedLayerType',
        'fileformats.psd.layers.layerresources.LnsrResourceType',
        'fileformats.psd.layers.layerresources.LinkDataSourceType',
        'fileformats.psd.layers.layerresources.typetoolinfostructures.UnitTypes',
        'fileformats.psd.layers.smartobjects.SmartObjectType', 'fileformats.psd.layers.smartfilters.UndefinedAreas',
        'fileformats.psd.layers.smartfilters.DisplacementMethod',
        'fileformats.psd.layers.smartfilters.NoiseDistribution', 'fileformats.psd.layers.warp.WarpStyles',
        'fileformats.psd.layers.warp.WarpRotates', 'fileformats.psd.layers.warp.RenderQuality',
        'fileformats.psd.layers.adjustmentlayers.SelectiveColorsTypes',
        'fileformats.psd.layers.adjustmentlayers.CorrectionMethodTypes',
    ]),
    ('TIFF values', 107, 0, [
        'fileformats.tiff.enums.TiffByteOrder', 'fileformats.tiff.enums.TiffDataTypes',
        'fileformats.tiff.enums.TiffNewSubFileTypes', 'fileformats.tiff.enums.TiffCompressions',
        'fileformats.tiff.enums.Group3Options', 'fileformats.tiff.enums.TiffPredictor',
        'fileformats.tiff.enums.TiffPhotometrics', 'fileformats.tiff.enums.TiffPlanarConfigs',
        'fileformats.tiff.enums.TiffFillOrders', 'fileformats.tiff.enums.TiffSampleFormats',
        'fileformats.tiff.enums.TiffAlphaStorage', 'fileformats.tiff.enums.TiffThresholds',
        'fileformats.tiff.enums.TiffOrientations', 'fileformats.tiff.enums.TiffResolutionUnits',
        'fileformats.tiff.enums.TiffExpectedFormat', 'fileformats.tiff.enums.TiffFileStandards',
    ]),
    ('TIFF tags', 96, 0, [
        'fileformats.tiff.enums.TiffTags',
    ]),
    ('EXIF properties', 132, 0, [
        'exif.ExifProperties',
    ]),
    ('EXIF values', 107, 0, [
        'exif.enums.ExifOrientation', 'exif.enums.ExifUnit', 'exif.enums.ExifYCbCrPositioning',
        'exif.enums.ExifExposureProgram', 'exif.enums.ExifMeteringMode', 'exif.enums.ExifLightSource',
        'exif.enums.ExifFlash', 'exif.enums.ExifColorSpace', 'exif.enums.ExifSensingMethod',
        'exif.enums.ExifFileSource', 'exif.enums.ExifCustomRendered', 'exif.enums.ExifExposureMode',
        'exif.enums.ExifWhiteBalance', 'exif.enums.ExifSceneCaptureType', 'exif.enums.ExifGainControl',
        'exif.enums.ExifContrast', 'exif.enums.ExifSaturation', 'exif.enums.ExifSubjectDistanceRange',
        'exif.enums.ExifGPSAltitudeRef',
    ]),
]

TOTALS = (148, 1198, 4)  # classes, members, aliases
FLAG_SETS = {"StringFormatFlags", "FontStyle", "FileFormat", "fileformats.psd.layers.LayerFlags",
             "fileformats.psd.layers.LayerMaskFlags", "fileformats.psd.layers.layerresources.LayerLockType",
             "fileformats.tiff.enums.Group3Options"}
NESTED = {"fileformats.psd.ResourceBlock.ResourceBlockState": "fileformats.psd",
          "coreexceptions.imageformats.JpegLoadException.ErrorReason": "coreexceptions.imageformats"}


def reach(root, path):
    found = root
    for part in path.split("."):
        found = getattr(found, part)
    return found


def aliases(cls):
    """The names that return a member listed under an earlier name."""
    return [name for name, member in cls.__members__.items() if member.name != name]


def combined(cls, first, second):
    """A | B of two members, and whether it is a member of the class (a plain int in
    the 3.5 build)."""
    value = getattr(cls, first) | getattr(cls, second)
    return int(value), type(value) is cls


def raises(call):
    def outcome(psd):
        try:
            call(psd)
        except ValueError:
            return ValueError
        return "no error"
    return outcome


def order(cls, *names):
    listed = list(cls.__members__)
    return [listed.index(name) for name in names]


def code(member, byteorder="big"):
    return int(member).to_bytes(4, byteorder)


ROOT = "tellurix.psd"
# (what, a look at the classes, what it gives)
EDGE_CASES = [
    ("HatchStyle iterates its members only", lambda p: len(list(p.HatchStyle)), 53),
    ("HatchStyle maps every name", lambda p: len(p.HatchStyle.__members__), 56),
    ("the later names of HatchStyle are aliases",
     lambda p: (p.HatchStyle.MIN is p.HatchStyle.HORIZONTAL, p.HatchStyle.LARGE_GRID is p.HatchStyle.CROSS,
                p.HatchStyle.MAX is p.HatchStyle.CROSS, p.HatchStyle(4).name, repr(p.HatchStyle.MAX)),
     (True, True, True, "CROSS", "<HatchStyle.CROSS: 4>")),
    ("HatchStyle keeps MIN second and LARGE_GRID and MAX after CROSS",
     lambda p: order(p.HatchStyle, "MIN", "CROSS", "LARGE_GRID", "MAX"), [1, 5, 6, 7]),
    ("CharacterSet.HANGUL is HANGEUL",
     lambda p: (p.CharacterSet.HANGUL is p.CharacterSet.HANGEUL, p.CharacterSet(129).name,
                len(list(p.CharacterSet)), len(p.CharacterSet.__members__)), (True, "HANGEUL", 19, 20)),
    ("CharacterSet keeps its order", lambda p: [m.name for m in p.CharacterSet][7:9] + [list(p.CharacterSet)[-2].name],
     ["OEM", "JOHAB", "MAC"]),
    ("DashStyle values", lambda p: (p.DashStyle.DASH == 1, p.DashStyle(5) is p.DashStyle.CUSTOM), (True, True)),
    ("DashCap has no 1", raises(lambda p: p.DashCap(1)), ValueError),
    ("ROUND of DashCap and LineCap", lambda p: (p.DashCap.ROUND == p.LineCap.ROUND, p.DashCap.ROUND is p.LineCap.ROUND,
                                                int(p.LineJoin.ROUND)), (True, False, 2)),
    ("LineCap ANCHOR_MASK and CUSTOM", lambda p: (p.LineCap(240).name, p.LineCap(255).name),
     ("ANCHOR_MASK", "CUSTOM")),
    ("SmoothingMode(-1) is INVALID", lambda p: p.SmoothingMode(-1) is p.SmoothingMode.INVALID, True),
    ("INVALID is no unsigned value", raises(lambda p: p.SmoothingMode(4294967295)), ValueError),
    ("INVALID comes first", lambda p: [list(cls)[0].name for cls in (p.SmoothingMode, p.CompositingQuality,
                                                                     p.InterpolationMode)], ["INVALID"] * 3),
    ("KnownColor by its rule",
     lambda p: (p.KnownColor(27).name, int(p.KnownColor.ALICE_BLUE), int(p.KnownColor.BLACK), int(p.KnownColor.RED),
                int(p.KnownColor.WHITE), int(p.KnownColor.YELLOW), int(p.KnownColor.YELLOW_GREEN),
                len(p.KnownColor)), ("TRANSPARENT", 28, 35, 141, 164, 166, 167, 141)),
    ("KnownColor is alphabetical after TRANSPARENT", lambda p: list(p.KnownColor.__members__)[1:] ==
     sorted(list(p.KnownColor.__members__)[1:]), True),
    ("KnownColor has no 26", raises(lambda p: p.KnownColor(26)), ValueError),
    ("KnownColor has no 168", raises(lambda p: p.KnownColor(168)), ValueError),
    ("StringFormatFlags combine", lambda p: combined(p.StringFormatFlags, "NO_WRAP", "NO_CLIP"), (0x5000, FLAGS)),
    ("FontStyle combines", lambda p: combined(p.FontStyle, "BOLD", "ITALIC"), (3, FLAGS)),
    ("FileFormat combines", lambda p: combined(p.FileFormat, "PNG", "JPEG"), (24, FLAGS)),
    ("EPS follows HTML_5_CANVAS", lambda p: list(p.FileFormat.__members__)[-4:], ["HTML_5_CANVAS", "EPS", "APNG", "TGA"]),
    ("ColorChannelFlag is no flag set", lambda p: (issubclass(p.ColorChannelFlag, enum.IntFlag) if FLAGS else False,
                                                   int(p.ColorChannelFlag.COLOR_CHANNEL_LAST)), (False, 4)),
    ("DXT1 spells its code from the low byte",
     lambda p: code(p.fileformats.bmp.BitmapCompression.DXT1, "little"), b"DXT1"),
    ("BlendMode keys spell their codes from the high byte",
     lambda p: [code(getattr(p.fileformats.core.blending.BlendMode, name)) for name in
                ("NORMAL", "HUE", "HARD_LIGHT", "COLOR_DODGE", "DARKER_COLOR", "DIVIDE")],
     [b"norm", b"hue ", b"hLit", b"div ", b"dkCl", b"fdiv"]),
    ("BlendMode ends with ABSENT", lambda p: (list(p.fileformats.core.blending.BlendMode)[-1].name,
                                              len(p.fileformats.core.blending.BlendMode)), ("ABSENT", 29)),
    ("PngColorType has no 1", raises(lambda p: p.fileformats.png.PngColorType(1)), ValueError),
    ("the colorant and the Photoshop ColorMode",
     lambda p: (int(p.xmp.types.complex.colorant.ColorMode.RGB), int(p.xmp.schemas.photoshop.ColorMode.RGB),
                p.xmp.types.complex.colorant.ColorMode is p.xmp.schemas.photoshop.ColorMode), (2, 3, False)),
    ("ErrorReason is held by JpegLoadException only",
     lambda p: (int(p.coreexceptions.imageformats.JpegLoadException.ErrorReason.NOT_ENOUGH_DATA),
                p.coreexceptions.imageformats.JpegLoadException.ErrorReason.__qualname__,
                hasattr(p.coreexceptions.imageformats, "ErrorReason")), (1, "ErrorReason", False)),
    ("TextOrientation has no 1", raises(lambda p: p.fileformats.psd.TextOrientation(1)), ValueError),
    ("the two ResolutionUnit classes",
     lambda p: (p.ResolutionUnit is p.fileformats.psd.resources.resolutionenums.ResolutionUnit,
                list(p.fileformats.psd.resources.resolutionenums.ResolutionUnit.__members__)),
     (False, ["PX_PER_INCH", "PX_PER_CM"])),
    ("LayerFlags combine", lambda p: combined(p.fileformats.psd.layers.LayerFlags, "VISIBLE", "TRANSPARENCY_PROTECTED"),
     (3, FLAGS)),
    ("LayerMaskFlags(0) is NONE", lambda p: p.fileformats.psd.layers.LayerMaskFlags(0).name, "NONE"),
    ("the three locks are LOCK_ALL",
     lambda p: (p.fileformats.psd.layers.layerresources.LayerLockType.LOCK_TRANSPARENT_PIXELS |
                p.fileformats.psd.layers.layerresources.LayerLockType.LOCK_IMAGE_PIXELS |
                p.fileformats.psd.layers.layerresources.LayerLockType.LOCK_POSITION) is
     p.fileformats.psd.layers.layerresources.LayerLockType.LOCK_ALL, FLAGS),
    ("NOT_USED is -1 and first", lambda p: [(m.name, int(m)) for m in
                                            p.fileformats.psd.layers.layerresources.LayerSectionSubtype][0],
     ("NOT_USED", -1)),
    ("InterpolationMethod codes", lambda p: code(p.fileformats.psd.layers.fillsettings.InterpolationMethod.LINEAR),
     b"Lnr "),
    ("UnitTypes codes", lambda p: [code(m)[:1] for m in
                                   p.fileformats.psd.layers.layerresources.typetoolinfostructures.UnitTypes],
     [b"#"] * 8),
    ("UnitTypes has no 0", raises(lambda p: p.fileformats.psd.layers.layerresources.typetoolinfostructures.UnitTypes(0)),
     ValueError),
    ("RenderQuality.NORMAL", lambda p: int(p.fileformats.psd.layers.warp.RenderQuality.NORMAL), 60),
    ("TiffCompressions keeps ADOBE_DEFLATE between DEFLATE and DCS",
     lambda p: [m.name for m in p.fileformats.tiff.enums.TiffCompressions][17:20], ["DEFLATE", "ADOBE_DEFLATE", "DCS"]),
    ("TiffByteOrder lists BIG_ENDIAN first", lambda p: [int(m) for m in p.fileformats.tiff.enums.TiffByteOrder],
     [0x4D4D, 0x4949]),
    ("TiffExpectedFormat by its rule",
     lambda p: (int(p.fileformats.tiff.enums.TiffExpectedFormat.TIFF_CCIT_RLE),
                int(p.fileformats.tiff.enums.TiffExpectedFormat.TIFF_NO_COMPRESSION_RGBA),
                [int(m) for m in p.fileformats.tiff.enums.TiffExpectedFormat] == list(range(16))), (10, 15, True)),
    ("Group3Options(0) is ENCODING_1D", lambda p: p.fileformats.tiff.enums.Group3Options(0).name, "ENCODING_1D"),
    ("Group3Options combine", lambda p: combined(p.fileformats.tiff.enums.Group3Options, "ENCODING_2D", "FILL_BITS"),
     (5, FLAGS)),
    ("TiffNewSubFileTypes is no flag set",
     lambda p: combined(p.fileformats.tiff.enums.TiffNewSubFileTypes, "FILE_TYPE_REDUCED_IMAGE", "FILE_TYPE_MASK"),
     (5, False)),
    ("TiffTags lists ICC_PROFILE before EXIF_IFD_POINTER",
     lambda p: (order(p.fileformats.tiff.enums.TiffTags, "ICC_PROFILE", "EXIF_IFD_POINTER"),
                len(p.fileformats.tiff.enums.TiffTags)), ([89, 90], 96)),
    ("TiffTags has no 275", raises(lambda p: p.fileformats.tiff.enums.TiffTags(275)), ValueError),
    ("ExifProperties order", lambda p: (p.exif.ExifProperties(0).name, list(p.exif.ExifProperties)[-1].name,
                                        p.exif.ExifProperties(11).name, len(p.exif.ExifProperties)),
     ("GPS_VERSION_ID", "LENS_SPECIFICATION", "GPSDOP", 132)),
    ("tags of one number compare equal", lambda p: p.fileformats.tiff.enums.TiffTags.COMPRESSION ==
     p.exif.ExifProperties.COMPRESSION, True),
    ("ExifColorSpace.UNCALIBRATED", lambda p: int(p.exif.enums.ExifColorSpace.UNCALIBRATED), 65535),
    ("ExifFlash is no flag set", lambda p: combined(p.exif.enums.ExifFlash, "FIRED", "NO_COMPULSORY"), (17, False)),
    ("ExifLightSource lists D50 after D75", lambda p: [m.name for m in p.exif.enums.ExifLightSource][-4:-2],
     ["D75", "D50"]),
]


class EnumerationTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        from test_startup import import_psd
        cls.psd = import_psd()

    def test_every_enumeration_is_registered_where_it_belongs(self):
        found = set()
        modules = [("", self.psd)] + [(module.__name__[len(ROOT) + 1:], module)
                                      for module in walk_submodules(self.psd)]
        for path, module in modules:
            for name, value in vars(module).items():
                prefix = path + "." if path else ""
                if isinstance(value, enum.EnumMeta):
                    found.add(prefix + name)
                elif isinstance(value, type):
                    found.update(prefix + name + "." + inner for inner, nested in vars(value).items()
                                 if isinstance(nested, enum.EnumMeta))
        listed = [path for _, _, _, paths in GROUPS for path in paths]
        self.assertEqual(len(listed), len(set(listed)))
        self.assertEqual(found, set(listed))
        for path, module in NESTED.items():
            with self.subTest(nested=path):
                self.assertFalse(hasattr(reach(self.psd, module), path.rsplit(".", 1)[-1]))
                self.assertEqual(reach(self.psd, path).__qualname__, path.rsplit(".", 1)[-1])

    def test_the_groups(self):
        totals = [0, 0, 0]
        for group, names, alias_count, paths in GROUPS:
            classes = [reach(self.psd, path) for path in paths]
            with self.subTest(group=group):
                self.assertEqual(sum(len(cls.__members__) for cls in classes), names)
                self.assertEqual(sum(len(aliases(cls)) for cls in classes), alias_count)
            totals[0] += len(classes)
            totals[1] += names - alias_count
            totals[2] += alias_count
        self.assertEqual(tuple(totals), TOTALS)

    def test_bases(self):
        for _, _, _, paths in GROUPS:
            for path in paths:
                cls = reach(self.psd, path)
                with self.subTest(path=path):
                    flags = FLAGS and path in FLAG_SETS
                    self.assertIs(cls.__bases__[0], enum.IntFlag if flags else enum.IntEnum)
                    self.assertEqual(cls.__name__, path.rsplit(".", 1)[-1])

    def test_edge_cases(self):
        for what, look, expected in EDGE_CASES:
            with self.subTest(what):
                self.assertEqual(look(self.psd), expected)


class GenericMethodTest(FrameCase):

    def test_the_generic_methods_of_dashstyle(self):
        import tellurix.pyheap
        failed = tellurix.pyheap.CAST_FAILED
        style = self.psd.DashStyle
        self.entry_calls()
        # (call, what it gives, or the TypeError it raises); none calls the managed side.
        cases = [
            (lambda: style._tlxsc2p_asserttp(), Ellipsis),
            (lambda: style.SOLID._tlxsc2p_asserttp(), Ellipsis),
            (lambda: style.SOLID._cast_from(5), failed),
            (lambda: style.SOLID._cast_from(None), failed),
            (lambda: style.SOLID._cast_from(style.DASH), failed),
            (lambda: style._reinterpret_obj(5),
             TypeError("_reinterpret_obj() expects a .Net Object argument, got a int object")),
            (lambda: style._is_assignable(5), False),
            (lambda: style._cast_to(5), failed),
            (lambda: style._cast_as(5), failed),
        ]
        for number, (call, expected) in enumerate(cases):
            with self.subTest(case=number):
                if isinstance(expected, TypeError):
                    with self.assertRaises(TypeError) as caught:
                        call()
                    self.assertEqual(str(caught.exception), str(expected))
                else:
                    self.assertIs(call(), expected)
                self.assertEqual(self.entry_calls(), [])

    def test_casts_read_values_in_each_enumerations_width(self):
        # The engine writes a boxed value in the enumeration's width: the bits above it
        # are cut, and a signed width reads its top bit as the sign.
        cases = [
            ("fileformats.psd.PsdVersion", 0x102, "PSB"),
            ("fileformats.psd.ColorModes", 0x10009, "LAB"),
            ("fileformats.psd.layers.layerresources.strokeresources.LineCapType", 0x30002, "BUTT_CAP"),
            ("fileformats.tiff.enums.TiffCompressions", 0x18798, "JP2000"),
            ("exif.ExifProperties", 0x1A500, "GAMMA"),
            ("fileformats.core.blending.BlendMode", 0x6E6F726D, "NORMAL"),
            ("fileformats.psd.layers.layerresources.LayerSectionSubtype", 0xFFFFFFFF, "NOT_USED"),
        ]
        for path, value, name in cases:
            cls = reach(self.psd, path)
            key = described_types.key(ROOT + "." + path)
            with self.subTest(path=path):
                boxed = self.wrap(self.new_value([value], key), self.psd.Matrix)
                self.assertIs(cls._cast_to(boxed), getattr(cls, name))
                self.assertIs(cls._cast_as(boxed), getattr(cls, name))

    @unittest.skipUnless(FLAGS, "the 3.5 build has no flag sets")
    def test_flag_combinations_beyond_32_bits_are_refused(self):
        # A flag class makes a value of any combination; the converter reads it as a
        # 32-bit long (unsigned for the unsigned widths) and refuses what does not fit.
        convert = self.c.module.tlx_psd_test_enum_argument
        cases = [
            ("StringFormatFlags", 2 ** 31), ("fileformats.psd.layers.layerresources.LayerLockType", 2 ** 33),
            ("fileformats.tiff.enums.Group3Options", 2 ** 32 + 1), ("fileformats.psd.layers.LayerFlags", 2 ** 40),
        ]
        for path, value in cases:
            cls = reach(self.psd, path)
            with self.subTest(path=path, value=value):
                with self.assertRaises(OverflowError):
                    convert(cls, cls(value))
        self.assertEqual(convert(self.psd.StringFormatFlags, self.psd.StringFormatFlags(2 ** 31 - 1)), 2 ** 31 - 1)
        group3 = self.psd.fileformats.tiff.enums.Group3Options
        self.assertEqual(convert(group3, group3(2 ** 32 - 1)), 2 ** 32 - 1)

    def test_every_enumeration_binds_under_its_own_key(self):
        enumerations = [d for d in described_types.types() if "members" in d]
        self.assertEqual(len(enumerations), TOTALS[0])
        for described in enumerations:
            cls = described_types.python_type(described["id"], self.psd)
            first = cls(described["members"][0][1])
            with self.subTest(enumeration=described["id"]):
                cls._type_of()
                first._as_uni_enum()
                first.get_type()
                key = described["key"]
                self.assertEqual(self.entry_calls(), [(key, "btp_TypeOf", []), (key, "btp_AsUniEnum", [int(first)]),
                                                      (key, "btp_GetType", [int(first)])])


SCENARIO = r'''
import ctypes, json, os
runtime = ctypes.PyDLL(%(runtime_dir)r)
runtime.tlxrt_test_fail_bind(%(key)r.encode(), b"btp_GetType", %(code)d)
import tellurix.psd as psd
style = psd.DashStyle

def outcome(call):
    try:
        return ["ok", repr(call())]
    except TypeError as error:
        return [str(error), error.__cause__ is None and error.__context__ is None]

print(json.dumps([outcome(call) for call in (
    lambda: style._type_of(), lambda: style._cast_to(None), lambda: style._reinterpret_obj(None),
    lambda: style.DASH._as_uni_enum(), lambda: style._cast_as(None), lambda: style._is_assignable(None),
    lambda: style.DASH.get_type(),
    lambda: style.DASH + 1, lambda: style(5).name, lambda: style.DASH._cast_from(None) is not None,
    lambda: style._tlxsc2p_asserttp())]))
'''


class FailedBindingTest(unittest.TestCase):

    def test_dashstyle_with_its_binding_failed(self):
        import os
        key = described_types.key("tellurix.psd.DashStyle")
        code = SCENARIO % {"runtime_dir": os.path.join(support.RUNTIME_DIR, "coreclr.dll"), "key": key,
                           "code": MISSING_METHOD}
        result = support.run_python(code, support.default_env())
        self.assertEqual(result.returncode, 0, result.stderr)
        outcomes = json.loads(result.stdout.splitlines()[-1])
        text = binding_error(key, "btp_GetType", MISSING_METHOD)
        # The seven methods that ask the managed side raise the binding text, with no
        # second error; the members keep working as integers.
        self.assertEqual(outcomes, [[text, True]] * 7 + [["ok", "2"], ["ok", "'CUSTOM'"], ["ok", "True"],
                                                         ["ok", "Ellipsis"]])


if __name__ == "__main__":
    unittest.main()

"""The class constants and static properties of the wrapper types and the mixed names
of the rectangles: what each owner's dictionary holds, in installation order, against
the table below; how a read, a write through set_<name> and a mixed call reach the
engine's entries; inheritance, failed bindings and a failed installation. The sweep
reads and writes every member once more from the generated description."""
import ctypes
import json
import types
import unittest

import described_types
import support
from frame_hooks import (INTERRUPT_MONITOR, RECTANGLE, REFERENCED_FAILED, FrameCase, Handle, setUpModule,  # noqa: F401
                         tearDownModule)  # noqa: F401
from test_runtime_services import MISSING_METHOD, binding_error
from test_startup_failures import run

ROOT = "tellurix.psd"
LAYER_RESOURCES = ROOT + ".fileformats.psd.layers.layerresources"
RECORD_VALUE = 1  # a ValueRecord of a value type's handle
LONG32 = "Python int too large to convert to C long"  # a 32-bit long, as the Windows build reads it

COLOR_NAMES = (
    "empty transparent alice_blue antique_white aqua aquamarine azure beige bisque black blanched_almond "
    "blue blue_violet brown burly_wood cadet_blue chartreuse chocolate coral cornflower_blue cornsilk "
    "crimson cyan dark_blue dark_cyan dark_goldenrod dark_gray dark_green dark_khaki dark_magenta "
    "dark_olive_green dark_orange dark_orchid dark_red dark_salmon dark_sea_green dark_slate_blue "
    "dark_slate_gray dark_turquoise dark_violet deep_pink deep_sky_blue dim_gray dodger_blue firebrick "
    "floral_white forest_green fuchsia gainsboro ghost_white gold goldenrod gray green green_yellow "
    "honeydew hot_pink indian_red indigo ivory khaki lavender lavender_blush lawn_green lemon_chiffon "
    "light_blue light_coral light_cyan light_goldenrod_yellow light_green light_gray light_pink "
    "light_salmon light_sea_green light_sky_blue light_slate_gray light_steel_blue light_yellow lime "
    "lime_green linen magenta maroon medium_aquamarine medium_blue medium_orchid medium_purple "
    "medium_sea_green medium_slate_blue medium_spring_green medium_turquoise medium_violet_red "
    "midnight_blue mint_cream misty_rose moccasin navajo_white navy old_lace olive olive_drab orange "
    "orange_red orchid pale_goldenrod pale_green pale_turquoise pale_violet_red papaya_whip peach_puff "
    "peru pink plum powder_blue purple red rosy_brown royal_blue saddle_brown salmon sandy_brown "
    "sea_green sea_shell sienna silver sky_blue slate_blue slate_gray snow spring_green steel_blue tan "
    "teal thistle tomato turquoise violet wheat white white_smoke yellow yellow_green").split()
TYPE_TOOL_KEY_OWNERS = (
    "AbddResource ArtBResource ArtDResource BlncResource BlwhResource BritResource CgEdResource "
    "ClblResource CmlsResource CurvResource CustResource ExpaResource FxrpResource GdFlResource "
    "GrdmResource Hue2Resource IfxsResource ImfxResource InfxResource IopaResource KnkoResource "
    "LayerSectionResource LclrResource LevlResource Lfx2Resource LmskResource Lnk2Resource Lnk3Resource "
    "LnkeResource LnsrResource Lr16Resource Lr32Resource LsdkResource LspfResource LuniResource "
    "LyidResource LyvrResource MixrResource MlstResource NvrtResource PhflResource PlLdResource "
    "PostResource PtFlResource SoCoResource SoLdResource SoLeResource Txt2Resource TypeToolInfo6Resource "
    "VibAResource VmskResource VogkResource VsmsResource strokeresources.VscgResource "
    "strokeresources.VstkResource").split()
STRUCTURE_KEY_OWNERS = (
    "AnimatedDataSectionStructure typetoolinfostructures.AliasStructure "
    "typetoolinfostructures.BooleanStructure typetoolinfostructures.DescriptorStructure "
    "typetoolinfostructures.DoubleStructure typetoolinfostructures.EnumeratedDescriptorStructure "
    "typetoolinfostructures.IntegerStructure typetoolinfostructures.ListStructure "
    "typetoolinfostructures.NameStructure typetoolinfostructures.ObjectArrayStructure "
    "typetoolinfostructures.OffsetStructure typetoolinfostructures.PathStructure "
    "typetoolinfostructures.PropertyStructure typetoolinfostructures.RawDataStructure "
    "typetoolinfostructures.ReferenceStructure typetoolinfostructures.StringStructure "
    "typetoolinfostructures.UnitArrayStructure typetoolinfostructures.UnitStructure").split()
OTHER_OWNERS = [
    ('tellurix.psd.Point', [
        ('empty', 'getsa_Empty', None),
    ]),
    ('tellurix.psd.PointF', [
        ('empty', 'getsa_Empty', None),
    ]),
    ('tellurix.psd.Size', [
        ('empty', 'getsa_Empty', None),
    ]),
    ('tellurix.psd.SizeF', [
        ('empty', 'getsa_Empty', None),
    ]),
    ('tellurix.psd.CmykColor', [
        ('empty', 'getsa_Empty', None),
    ]),
    ('tellurix.psd.Rectangle', [
        ('empty', 'getsa_Empty', None),
    ]),
    ('tellurix.psd.RectangleF', [
        ('empty', 'getsa_Empty', None),
    ]),
    ('tellurix.psd.Cache', [
        ('exact_reallocate_only', 'getsa_ExactReallocateOnly', 'setsa_ExactReallocateOnly'),
        ('cache_folder', 'getsa_CacheFolder', 'setsa_CacheFolder'),
        ('allocated_memory_bytes_count', 'getsa_AllocatedMemoryBytesCount', None),
        ('allocated_disk_bytes_count', 'getsa_AllocatedDiskBytesCount', None),
        ('max_memory_for_cache', 'getsa_MaxMemoryForCache', 'setsa_MaxMemoryForCache'),
        ('max_disk_space_for_cache', 'getsa_MaxDiskSpaceForCache', 'setsa_MaxDiskSpaceForCache'),
        ('cache_type', 'getsa_CacheType', 'setsa_CacheType'),
    ]),
    ('tellurix.psd.FontSettings', [
        ('get_system_alternative_font', 'getsa_GetSystemAlternativeFont', 'setsa_GetSystemAlternativeFont'),
        ('default_font_name', 'getsa_DefaultFontName', 'setsa_DefaultFontName'),
    ]),
    ('tellurix.psd.ImageExportersRegistry', [
        ('registered_formats', 'getsa_RegisteredFormats', None),
        ('registered_exporter_descriptors', 'getsa_RegisteredExporterDescriptors', None),
    ]),
    ('tellurix.psd.ImageCreatorsRegistry', [
        ('registered_formats', 'getsa_RegisteredFormats', None),
        ('registered_descriptors', 'getsa_RegisteredDescriptors', None),
    ]),
    ('tellurix.psd.ImageLoadersRegistry', [
        ('registered_formats', 'getsa_RegisteredFormats', None),
        ('registered_descriptors', 'getsa_RegisteredDescriptors', None),
    ]),
    ('tellurix.psd.StreamContainer', [
        ('READ_WRITE_BYTES_COUNT', 'getsa_ReadWriteBytesCount', None),
    ]),
    ('tellurix.psd.BuildVersionInfo', [
        ('ASSEMBLY_VERSION', 'getsa_AssemblyVersion', None),
        ('FILE_VERSION', 'getsa_FileVersion', None),
        ('PRODUCT', 'getsa_Product', None),
        ('PRODUCT_MAJOR', 'getsa_ProductMajor', None),
        ('PRODUCT_MINOR', 'getsa_ProductMinor', None),
        ('RELEASE_DATE', 'getsa_ReleaseDate', None),
    ]),
    ('tellurix.psd.ColorMatrix', [
        ('MATRIX_DIMENSION_ELEMENTS_COUNT', 'getsa_MatrixDimensionElementsCount', None),
        ('MATRIX_DIMENSIONS_COUNT', 'getsa_MatrixDimensionsCount', None),
        ('MATRIX_TOTAL_ELEMENTS_COUNT', 'getsa_MatrixTotalElementsCount', None),
    ]),
    ('tellurix.psd.StringFormat', [
        ('generic_default', 'getsa_GenericDefault', None),
        ('generic_typographic', 'getsa_GenericTypographic', None),
    ]),
    ('tellurix.psd.Matrix', [
        ('TYPE_IDENTITY', 'getsa_TypeIdentity', None),
        ('TYPE_TRANSLATION', 'getsa_TypeTranslation', None),
        ('TYPE_UNIFORM_SCALE', 'getsa_TypeUniformScale', None),
        ('TYPE_GENERAL_SCALE', 'getsa_TypeGeneralScale', None),
        ('TYPE_MASK_SCALE', 'getsa_TypeMaskScale', None),
        ('TYPE_FLIP', 'getsa_TypeFlip', None),
        ('TYPE_QUADRANT_ROTATION', 'getsa_TypeQuadrantRotation', None),
        ('TYPE_GENERAL_ROTATION', 'getsa_TypeGeneralRotation', None),
        ('TYPE_MASK_ROTATION', 'getsa_TypeMaskRotation', None),
        ('TYPE_GENERAL_TRANSFORM', 'getsa_TypeGeneralTransform', None),
    ]),
    ('tellurix.psd.PixelDataFormat', [
        ('rgb_32_bpp', 'getsa_Rgb32Bpp', None),
        ('cmyk', 'getsa_Cmyk', None),
        ('cmyka', 'getsa_Cmyka', None),
        ('rgb_24_bpp', 'getsa_Rgb24Bpp', None),
        ('rgb_16_bpp_555', 'getsa_Rgb16Bpp555', None),
        ('rgb_16_bpp_565', 'getsa_Rgb16Bpp565', None),
        ('rgb_indexed_8_bpp', 'getsa_RgbIndexed8Bpp', None),
        ('rgb_indexed_4_bpp', 'getsa_RgbIndexed4Bpp', None),
        ('rgb_indexed_2_bpp', 'getsa_RgbIndexed2Bpp', None),
        ('rgb_indexed_1_bpp', 'getsa_RgbIndexed1Bpp', None),
        ('y_cb_cr', 'getsa_YCbCr', None),
        ('grayscale', 'getsa_Grayscale', None),
        ('ycck', 'getsa_Ycck', None),
        ('rgba_32_bpp', 'getsa_Rgba32Bpp', None),
        ('rgba_64_bpp', 'getsa_Rgba64Bpp', None),
        ('rgb_24_bpp_png', 'getsa_Rgb24BppPng', None),
        ('grayscale_alpha', 'getsa_GrayscaleAlpha', None),
    ]),
    ('tellurix.psd.xmp.types.complex.colorant.ColorantLab', [
        ('MIN_A', 'getsa_MinA', None),
        ('MAX_A', 'getsa_MaxA', None),
        ('MIN_B', 'getsa_MinB', None),
        ('MAX_B', 'getsa_MaxB', None),
        ('MIN_L', 'getsa_MinL', None),
        ('MAX_L', 'getsa_MaxL', None),
    ]),
    ('tellurix.psd.xmp.schemas.xmpbaseschema.XmpBasicPackage', [
        ('RATING_REJECTED', 'getsa_RatingRejected', None),
        ('RATING_MIN', 'getsa_RatingMin', None),
        ('RATING_MAX', 'getsa_RatingMax', None),
    ]),
    ('tellurix.psd.xmp.schemas.xmpdm.AudioSampleType', [
        ('sample_8_int', 'getsa_Sample8Int', None),
        ('sample_16_int', 'getsa_Sample16Int', None),
        ('sample_24_int', 'getsa_Sample24Int', None),
        ('sample_32_int', 'getsa_Sample32Int', None),
        ('sample_32_float', 'getsa_Sample32Float', None),
        ('compressed', 'getsa_Compressed', None),
        ('packed', 'getsa_Packed', None),
    ]),
    ('tellurix.psd.xmp.schemas.xmpdm.AudioChannelType', [
        ('mono', 'getsa_Mono', None),
        ('stereo', 'getsa_Stereo', None),
        ('audio51', 'getsa_Audio51', None),
        ('audio71', 'getsa_Audio71', None),
        ('audio_16_channel', 'getsa_Audio16Channel', None),
        ('other_channel', 'getsa_OtherChannel', None),
    ]),
    ('tellurix.psd.xmp.schemas.xmpdm.TimeFormat', [
        ('timecode24', 'getsa_Timecode24', None),
        ('timecode25', 'getsa_Timecode25', None),
        ('drop_timecode2997', 'getsa_DropTimecode2997', None),
        ('non_drop_timecode2997', 'getsa_NonDropTimecode2997', None),
        ('timecode30', 'getsa_Timecode30', None),
        ('timecode50', 'getsa_Timecode50', None),
        ('drop_timecode5994', 'getsa_DropTimecode5994', None),
        ('non_drop_timecode5994', 'getsa_NonDropTimecode5994', None),
        ('timecode60', 'getsa_Timecode60', None),
        ('timecode23976', 'getsa_Timecode23976', None),
    ]),
    ('tellurix.psd.xmp.types.complex.colorant.ColorantCmyk', [
        ('COLOR_VALUE_MAX', 'getsa_ColorValueMax', None),
        ('COLOR_VALUE_MIN', 'getsa_ColorValueMin', None),
    ]),
    ('tellurix.psd.xmp.types.basic.XmpDate', [
        ('ISO_8601_FORMAT', 'getsa_Iso8601Format', None),
    ]),
    ('tellurix.psd.xmp.schemas.photoshop.PhotoshopPackage', [
        ('URGENCY_MAX', 'getsa_UrgencyMax', None),
        ('URGENCY_MIN', 'getsa_UrgencyMin', None),
    ]),
    ('tellurix.psd.xmp.types.derived.RenditionClass', [
        ('defined_values', 'getsa_DefinedValues', None),
    ]),
    ('tellurix.psd.xmp.Namespaces', [
        ('XML', 'getsa_Xml', None),
        ('RDF', 'getsa_Rdf', None),
        ('DUBLIN_CORE', 'getsa_DublinCore', None),
        ('XMP_BASIC', 'getsa_XmpBasic', None),
        ('XMP_RIGHTS', 'getsa_XmpRights', None),
        ('XMP_MM', 'getsa_XmpMm', None),
        ('XMP_DM', 'getsa_XmpDm', None),
        ('PDF', 'getsa_Pdf', None),
        ('PHOTOSHOP', 'getsa_Photoshop', None),
        ('XMP_GRAPHICS', 'getsa_XmpGraphics', None),
        ('XMP_GRAPHICS_THUMBNAIL', 'getsa_XmpGraphicsThumbnail', None),
        ('XMP_TYPE_FONT', 'getsa_XmpTypeFont', None),
        ('XMP_TYPE_DIMENSIONS', 'getsa_XmpTypeDimensions', None),
        ('XMP_TYPE_RESOURCE_REF', 'getsa_XmpTypeResourceRef', None),
        ('XMP_TYPE_RESOURCE_EVENT', 'getsa_XmpTypeResourceEvent', None),
        ('XMP_TYPE_VERSION', 'getsa_XmpTypeVersion', None),
    ]),
    ('tellurix.psd.fileformats.psd.layers.layerresources.PattResource', [
        ('TYPE_TOOL_KEY', 'getsa_TypeToolKey', None),
        ('TYPE_TOOL_KEY2', 'getsa_TypeToolKey2', None),
        ('TYPE_TOOL_KEY3', 'getsa_TypeToolKey3', None),
    ]),
    ('tellurix.psd.fileformats.psd.layers.layerresources.ShmdResource', [
        ('TYPE_TOOL_KEY', 'getsa_TypeToolKey', None),
        ('SUB_RESOURCE_HEADER_LENGTH', 'getsa_SubResourceHeaderLength', None),
    ]),
    ('tellurix.psd.fileformats.psd.layers.layerresources.FXidResource', [
        ('F_EID_TYPE_TOOL_KEY', 'getsa_FEidTypeToolKey', None),
        ('F_XID_TYPE_TOOL_KEY', 'getsa_FXidTypeToolKey', None),
    ]),
    ('tellurix.psd.fileformats.psd.layers.layerresources.typetoolinfostructures.ClassStructure', [
        ('STRUCTURE_KEY_CLSS', 'getsa_StructureKeyClss', None),
        ('STRUCTURE_KEY_TYPE', 'getsa_StructureKeyType', None),
        ('STRUCTURE_KEY_GLBC', 'getsa_StructureKeyGlbc', None),
    ]),
    ('tellurix.psd.fileformats.psd.layers.layerresources.typetoolinfostructures.EnumeratedReferenceStructure', [
        ('ENUMERATED_STRUCTURE_KEY', 'getsa_EnumeratedStructureKey', None),
    ]),
    ('tellurix.psd.fileformats.psd.layers.layerresources.OSTypeStructuresRegistry', [
        ('registered_descriptors', 'getsa_RegisteredDescriptors', None),
    ]),
    ('tellurix.psd.fileformats.tiff.TiffRational', [
        ('EPSILON', 'getsa_Epsilon', None),
    ]),
    ('tellurix.psd.fileformats.tiff.TiffSRational', [
        ('EPSILON', 'getsa_Epsilon', None),
    ]),
    ('tellurix.psd.exif.JpegExifData', [
        ('MAX_EXIF_SEGMENT_SIZE', 'getsa_MaxExifSegmentSize', None),
    ]),
    ('tellurix.psd.imageoptions.PngOptions', [
        ('DEFAULT_COMPRESSION_LEVEL', 'getsa_DefaultCompressionLevel', None),
    ]),
    ('tellurix.psd.memorymanagement.Configuration', [
        ('buffer_size_hint', 'getsa_BufferSizeHint', 'setsa_BufferSizeHint'),
    ]),
    ('tellurix.psd.multithreading.InterruptMonitor', [
        ('thread_local_instance', 'getsa_ThreadLocalInstance', 'setsa_ThreadLocalInstance'),
    ]),
]
FURTHER_OWNERS = [
    ('tellurix.psd.fileformats.psd.PsdImage', [
        ('DEFAULT_VERSION', 'getsa_DefaultVersion', None),
    ]),
    ('tellurix.psd.fileformats.psd.core.rawcolor.ColorComponent', [
        ('permitted_full_names', 'getsa_PermittedFullNames', None),
    ]),
    ('tellurix.psd.fileformats.psd.ResourceBlock', [
        ('RESOUCE_BLOCK_SIGNATURE', 'getsa_ResouceBlockSignature', None),
        ('RESOUCE_BLOCK_ME_SA_SIGNATURE', 'getsa_ResouceBlockMeSaSignature', None),
    ]),
    ('tellurix.psd.fileformats.psd.resources.GuideResource', [
        ('GUIDE_RESOURCE_SIZE', 'getsa_GuideResourceSize', None),
    ]),
    ('tellurix.psd.fileformats.psd.layers.Layer', [
        ('LAYER_HEADER_SIZE', 'getsa_LayerHeaderSize', None),
        ('BLEND_SIGNATURE', 'getsa_BlendSignature', None),
    ]),
    ('tellurix.psd.fileformats.psd.layers.LayerResource', [
        ('RESOURCE_SIGNATURE', 'getsa_ResourceSignature', None),
        ('PSB_RESOURCE_SIGNATURE', 'getsa_PsbResourceSignature', None),
    ]),
    ('tellurix.psd.fileformats.psd.layers.LayerResourcesRegistry', [
        ('registered_descriptors', 'getsa_RegisteredDescriptors', None),
    ]),
    ('tellurix.psd.fileformats.psd.layers.smartfilters.AddNoiseSmartFilter', [
        ('FILTER_TYPE', 'getsa_FilterType', None),
    ]),
    ('tellurix.psd.fileformats.psd.layers.smartfilters.DisplaceSmartFilter', [
        ('FILTER_TYPE', 'getsa_FilterType', None),
    ]),
    ('tellurix.psd.fileformats.psd.layers.smartfilters.GaussianBlurSmartFilter', [
        ('FILTER_TYPE', 'getsa_FilterType', None),
    ]),
    ('tellurix.psd.fileformats.psd.layers.smartfilters.SharpenSmartFilter', [
        ('FILTER_TYPE', 'getsa_FilterType', None),
    ]),
]

# The owners of the root, XMP, layer-resource and descriptor-structure, TIFF, EXIF,
# image-option, memory and threading namespaces, then the further owners of the PSD
# document, layer and smart-filter types: (owner id, [(attribute, getter, setter)]) in
# installation order.
def _camel(name):
    return "".join(word.capitalize() for word in name.split("_"))


def _layer_resource(name):
    return "%s.%s" % (LAYER_RESOURCES, name)


NAMESPACE_OWNERS = (
    [(ROOT + ".Color", [(name, "getsa_" + _camel(name), None) for name in COLOR_NAMES])] + OTHER_OWNERS +
    [(_layer_resource(name), [("TYPE_TOOL_KEY", "getsa_TypeToolKey", None)]) for name in TYPE_TOOL_KEY_OWNERS] +
    [(_layer_resource(name), [("STRUCTURE_KEY", "getsa_StructureKey", None)]) for name in STRUCTURE_KEY_OWNERS])
ALL_OWNERS = NAMESPACE_OWNERS + FURTHER_OWNERS
MIXED_NAMES = {ROOT + ".Rectangle": ["inflate", "intersect"], ROOT + ".RectangleF": ["inflate", "intersect"]}

# An attribute whose type is an enumeration without its members yet: not installed
# until the enumeration is registered.
def installed_attributes(cls):
    """The class-constant descriptors of a type's own dictionary, in dictionary order."""
    return [(name, value) for name, value in vars(cls).items() if type(value).__name__ == "_FieldDescrType"]


class TableTest(unittest.TestCase):

    def test_the_table_counts(self):
        # 114 installers with 348 attributes and 4 mixed names; 11 further installers with 14.
        self.assertEqual((len(NAMESPACE_OWNERS), sum(len(a) for _, a in NAMESPACE_OWNERS)), (114, 348))
        self.assertEqual((len(FURTHER_OWNERS), sum(len(a) for _, a in FURTHER_OWNERS)), (11, 14))
        self.assertEqual(sum(len(names) for names in MIXED_NAMES.values()), 4)
        self.assertEqual(len({owner for owner, _ in ALL_OWNERS}), 125)

    def test_the_described_static_members_are_the_table(self):
        described_owners = [d["id"] for d in described_types.types() if d.get("statics")]
        self.assertEqual(sorted(described_owners), sorted(owner for owner, _ in ALL_OWNERS))
        for owner, attributes in ALL_OWNERS:
            with self.subTest(owner=owner):
                expected = [list(a) for a in attributes]
                described = described_types.by_id(owner)
                self.assertEqual([[p["name"], p["getter"], p["setter"]] for p in described["statics"]], expected)
                # Bound in the table's order, each getter before its setter, just before the protocol.
                entries = [entry for _, getter, setter in expected for entry in (getter, setter) if entry]
                protocol = [entry for entry in described["binding"] if entry.startswith("btp_")]
                self.assertEqual(described["binding"][-len(protocol) - len(entries):], entries + protocol)


class ClassConstantsTest(FrameCase):

    def cls(self, type_id):
        return described_types.python_type(type_id, self.psd)

    def instance(self, owner):
        """An instance of the owner over a fresh engine object, or None for a static class."""
        described = described_types.by_id(owner)
        if described["kind"] == "static":
            return None
        make = self.value_of if described["kind"] == "value" else self.object_of
        return make(self.cls(owner), described["key"])[0]

    def test_each_owner_holds_its_attributes_in_order(self):
        for owner, attributes in ALL_OWNERS:
            with self.subTest(owner=owner):
                cls = self.cls(owner)
                installed = installed_attributes(cls)
                expected = [a[0] for a in attributes]
                self.assertEqual([name for name, _ in installed], expected)
                for name, descriptor in installed:
                    self.assertEqual(repr(descriptor), "<attribute '%s' of '%s' objects>" % (name, owner))
                    self.assertIsNone(descriptor.__doc__)
                setters = sorted("set_" + a[0] for a in attributes if a[2])
                # A method of the type's own that is named set_... is no static setter.
                methods = {m["name"] for m in described_types.by_id(owner).get("methods", [])}
                self.assertEqual(sorted(n for n in vars(cls) if n.startswith("set_") and
                                        (n not in methods or n in setters)), setters)
        self.assertEqual(self.entry_calls(), [], "installing and listing call nothing")

    def test_every_read_calls_its_entry_once(self):
        for owner, attributes in ALL_OWNERS:
            described = described_types.by_id(owner)
            cls, obj = self.cls(owner), self.instance(owner)
            for name, getter, _ in attributes:
                for where, source in (("class", cls), ("instance", obj)):
                    if source is None:
                        continue
                    with self.subTest(owner=owner, attribute=name, through=where):
                        self.entry_calls()
                        getattr(source, name)
                        self.assertEqual(self.entry_calls(), [(described["key"], getter, [])])

    def test_object_values_are_new_each_read(self):
        cases = [(ROOT + ".Color", "red", "value"), (ROOT + ".PixelDataFormat", "cmyk", "class"),
                 (ROOT + ".StringFormat", "generic_default", "class"),
                 (ROOT + ".xmp.schemas.xmpdm.TimeFormat", "timecode24", "class"),
                 (ROOT + ".RectangleF", "empty", "value")]
        for owner, name, kind in cases:
            with self.subTest(owner=owner, attribute=name):
                key = described_types.key(owner)
                cls = self.cls(owner)
                made = self.value_of(cls, key) if kind == "value" else self.object_of(cls, key)
                self.answer(key, "getsa_" + _camel(name), Handle(made[1]))
                first, second = getattr(cls, name), getattr(cls, name)
                self.assertIs(type(first), cls)
                self.assertTrue(first == second)
                self.assertIsNot(first, second)
                self.assertTrue(first == getattr(self.instance(owner), name))

    def test_a_null_reference_reads_as_none(self):
        key = described_types.key(ROOT + ".StringFormat")
        self.answer(key, "getsa_GenericTypographic", Handle(None))
        self.assertIsNone(self.psd.StringFormat.generic_typographic)

    def test_reads_give_what_the_managed_side_holds(self):
        cases = [(ROOT + ".Matrix", "TYPE_FLIP", -2147483648), (ROOT + ".xmp.Namespaces", "XML", "http://x/"),
                 (ROOT + ".xmp.types.basic.XmpDate", "ISO_8601_FORMAT", "yyyy"),
                 (ROOT + ".Cache", "allocated_memory_bytes_count", 2 ** 40),
                 (ROOT + ".fileformats.tiff.TiffRational", "EPSILON", 0.25),
                 (ROOT + ".xmp.types.complex.colorant.ColorantLab", "MIN_L", 0.5)]
        for owner, name, value in cases:
            with self.subTest(owner=owner, attribute=name):
                self.answer(described_types.key(owner), "getsa_" + _camel(name), value)
                read = getattr(self.cls(owner), name)
                self.assertEqual((type(read), read), (type(value), value))

    def test_a_managed_failure_is_raised(self):
        owner = ROOT + ".fileformats.psd.layers.layerresources.PattResource"
        self.fail_entry(described_types.key(owner), "getsa_TypeToolKey2", "no key")
        with self.assertRaises(RuntimeError) as caught:
            self.cls(owner).TYPE_TOOL_KEY2
        self.assertEqual(str(caught.exception), "Proxy error(System.InvalidOperationException): no key")

    def test_the_attributes_are_read_only(self):
        owners = [ROOT + ".Color", ROOT + ".Cache", ROOT + ".memorymanagement.Configuration",
                  ROOT + ".multithreading.InterruptMonitor", _layer_resource("ExpaResource")]
        for owner in owners:
            cls, obj = self.cls(owner), self.instance(owner)
            for name, _ in installed_attributes(cls):
                with self.subTest(owner=owner, attribute=name):
                    before = vars(cls)[name]
                    with self.assertRaises(TypeError):
                        setattr(cls, name, 1)
                    with self.assertRaises(TypeError):
                        delattr(cls, name)
                    if obj is not None:
                        with self.assertRaises(AttributeError):
                            setattr(obj, name, 1)
                        with self.assertRaises(AttributeError):
                            delattr(obj, name)
                    self.assertIs(vars(cls)[name], before)
        self.assertEqual(self.entry_calls(), [])

    def test_the_descriptor_needs_a_type(self):
        descriptor = vars(self.psd.Color)["empty"]
        with self.assertRaises(TypeError) as caught:
            descriptor.__get__(None, 5)
        self.assertEqual(str(caught.exception), "descriptor 'empty' needs a type, not 'int', as arg 2")
        self.assertEqual(self.entry_calls(), [])
        # Without an owner, the instance's type stands for it: the member is read.
        color = self.value_of(self.psd.Color, described_types.key(ROOT + ".Color"))[0]
        self.assertIsInstance(descriptor.__get__(color), (self.psd.Color, type(None)))
        self.assertEqual(self.entry_calls(), [(described_types.key(ROOT + ".Color"), "getsa_Empty", [])])

    def test_listing_names_calls_nothing(self):
        names = dir(self.psd.PixelDataFormat)
        for name, _, _ in dict(ALL_OWNERS)[ROOT + ".PixelDataFormat"]:
            self.assertIn(name, names)
        self.assertEqual(self.entry_calls(), [])


class StaticSettersTest(FrameCase):
    """The set_<name> methods: the converter of the property's kind, then its setsa_ entry."""

    SETTERS = [
        # owner, attribute, a value it takes and what its setsa_ entry receives, refused values
        # with their errors
        (ROOT + ".Cache", "exact_reallocate_only", (True, 1),
         [(1, TypeError, "can't build bool from 'int'"), (None, TypeError, "can't build bool from 'NoneType'")]),
        (ROOT + ".Cache", "cache_folder", ("folder", "folder"), [(1, TypeError, "can't build String from 'int'")]),
        (ROOT + ".Cache", "cache_folder", (None, None), []),  # a null string
        (ROOT + ".Cache", "max_memory_for_cache", (10, 10),
         [("10", TypeError, "integer argument expected, got 'str'"), (2 ** 31, OverflowError, LONG32)]),
        (ROOT + ".Cache", "max_disk_space_for_cache", (-2 ** 31, -2 ** 31),
         [(1.5, TypeError, "integer argument expected, got 'float'"), (-2 ** 31 - 1, OverflowError, LONG32)]),
        (ROOT + ".FontSettings", "get_system_alternative_font", (False, 0),
         [(0, TypeError, "can't build bool from 'int'")]),
        (ROOT + ".FontSettings", "default_font_name", ("name", "name"),
         [(b"x", TypeError, "can't build String from 'bytes'")]),
        (ROOT + ".memorymanagement.Configuration", "buffer_size_hint", (2 ** 31 - 1, 2 ** 31 - 1),
         [("x", TypeError, "integer argument expected, got 'str'"), (2 ** 31, OverflowError, LONG32)]),
        (ROOT + ".multithreading.InterruptMonitor", "thread_local_instance", (None, {"handle": 0}),
         [(5, TypeError, "can't build InterruptMonitor value from 'int'")]),
    ]

    def test_refused_values_do_not_reach_the_entry(self):
        for owner, name, _, refused in self.SETTERS:
            setter = getattr(described_types.python_type(owner, self.psd), "set_" + name)
            for value, error, text in refused:
                with self.subTest(owner=owner, attribute=name, value=value):
                    with self.assertRaises(error) as caught:
                        setter(value)
                    if text is not None:
                        self.assertEqual(str(caught.exception), text)
                    self.assertEqual(self.entry_calls(), [])

    def test_a_written_value_reads_back(self):
        for owner, name, (value, received), _ in self.SETTERS:
            with self.subTest(owner=owner, attribute=name):
                cls = described_types.python_type(owner, self.psd)
                key = described_types.key(owner)
                entry = _camel(name)
                previous = getattr(cls, name)
                self.addCleanup(getattr(cls, "set_" + name), previous)
                self.entry_calls()
                self.assertIsNone(getattr(cls, "set_" + name)(value))
                read = getattr(cls, name)
                self.assertEqual((type(read), read), (type(value), value))
                self.assertEqual(self.entry_calls(), [(key, "setsa_" + entry, [received]), (key, "getsa_" + entry, [])])

    def test_a_monitor_is_written_as_its_handle(self):
        cls = self.psd.multithreading.InterruptMonitor
        monitor, handle = self.object_of(cls, INTERRUPT_MONITOR)
        self.addCleanup(cls.set_thread_local_instance, None)
        self.entry_calls()
        cls.set_thread_local_instance(monitor)
        self.assertEqual(self.entry_calls(), [(INTERRUPT_MONITOR, "setsa_ThreadLocalInstance", [{"handle": handle}])])
        self.assertEqual(cls.thread_local_instance, monitor)

    def test_the_setter_takes_one_positional_argument(self):
        for call in (lambda: self.psd.Cache.set_cache_folder(), lambda: self.psd.Cache.set_cache_folder("a", "b"),
                     lambda: self.psd.Cache.set_cache_folder(value="a")):
            with self.assertRaises(TypeError):
                call()
        self.assertEqual(self.entry_calls(), [])


class InheritanceTest(FrameCase):

    def test_subclasses_read_their_bases_attribute_unless_they_shadow_it(self):
        cases = [  # subclass, attribute, the owner whose entry it reads
            (_layer_resource("PhflResourceVersion2"), "TYPE_TOOL_KEY", _layer_resource("PhflResource")),
            (_layer_resource("PhflResourceVersion3"), "TYPE_TOOL_KEY", _layer_resource("PhflResource")),
            (ROOT + ".FileStreamContainer", "READ_WRITE_BYTES_COUNT", ROOT + ".StreamContainer"),
            (ROOT + ".SplitStreamContainer", "READ_WRITE_BYTES_COUNT", ROOT + ".StreamContainer"),
            (_layer_resource("typetoolinfostructures.EnumeratedReferenceStructure"), "STRUCTURE_KEY",
             _layer_resource("typetoolinfostructures.EnumeratedDescriptorStructure")),
            (_layer_resource("Lnk3Resource"), "TYPE_TOOL_KEY", _layer_resource("Lnk3Resource")),
            (_layer_resource("ExpaResource"), "RESOURCE_SIGNATURE", ROOT + ".fileformats.psd.layers.LayerResource"),
        ]
        for subclass, name, owner in cases:
            with self.subTest(subclass=subclass, attribute=name):
                cls = described_types.python_type(subclass, self.psd)
                self.assertEqual(name in vars(cls), subclass == owner)
                self.entry_calls()
                getattr(cls, name)
                self.assertEqual(self.entry_calls(), [(described_types.key(owner), "getsa_" + _camel(name), [])])

    def test_owners_without_the_common_key(self):
        fxid = described_types.python_type(_layer_resource("FXidResource"), self.psd)
        classes = described_types.python_type(_layer_resource("typetoolinfostructures.ClassStructure"), self.psd)
        self.assertFalse(hasattr(fxid, "TYPE_TOOL_KEY"))
        self.assertFalse(hasattr(classes, "STRUCTURE_KEY"))


class MixedNamesTest(FrameCase):

    def rectangle(self, name="Rectangle"):
        return self.value_of(getattr(self.psd, name), described_types.key(ROOT + "." + name))

    def test_the_descriptors(self):
        for owner, names in MIXED_NAMES.items():
            cls = described_types.python_type(owner, self.psd)
            obj = self.rectangle(cls.__name__)[0]
            after = list(vars(cls))
            for name in names:
                with self.subTest(owner=owner, name=name):
                    descriptor = vars(cls)[name]
                    self.assertEqual(type(descriptor).__name__, "_MixMethodDescrType")
                    self.assertEqual(repr(descriptor), "<method '%s' of '%s' objects>" % (name, owner))
                    self.assertIsNone(descriptor.__doc__)
                    self.assertGreater(after.index(name), after.index("empty"))
                    on_class, on_instance = getattr(cls, name), getattr(obj, name)
                    self.assertIsInstance(on_class, types.BuiltinFunctionType)
                    self.assertIsInstance(on_instance, types.BuiltinFunctionType)
                    self.assertIsNone(on_class.__self__)
                    self.assertIs(on_instance.__self__, obj)
                    self.assertIs(getattr(cls, name), getattr(cls, name))  # the one static function
                    with self.assertRaises(TypeError) as caught:
                        descriptor.__get__(5, int)
                    self.assertEqual(str(caught.exception), "descriptor '%s' for '%s' objects doesn't apply to a "
                                                            "'int' object" % (name, owner))
                    with self.assertRaises(TypeError) as caught:
                        descriptor.__get__(None, 5)
                    self.assertEqual(str(caught.exception), "descriptor '%s' needs a type, not 'int', as arg 2"
                                     % name)
            self.assertEqual(after.index("inflate") + 1, after.index("intersect"))

    def test_static_and_instance_calls(self):
        for name, number, size in (("Rectangle", 1, "Size"), ("RectangleF", 1.5, "SizeF")):
            key = described_types.key(ROOT + "." + name)
            cls = getattr(self.psd, name)
            r, h = self.rectangle(name)
            other, other_handle = self.rectangle(name)
            made, made_handle = self.rectangle(name)
            s, s_handle = self.value_of(getattr(self.psd, size), described_types.key(ROOT + "." + size))
            value = {"kind": RECORD_VALUE, "value": h}
            self.answer(key, "call_000_Inflate", Handle(made_handle))
            self.answer(key, "call_000_Intersect", Handle(None))
            for entry in ("call_001_Inflate", "call_002_Inflate", "call_001_Intersect"):
                self.answer(key, entry, 0)
            self.entry_calls()
            calls = [
                (lambda: cls.inflate(r, number, number), made, ("call_000_Inflate", [value, number, number])),
                (lambda: cls.inflate(rect=r, x=number, y=number), made, ("call_000_Inflate", [value, number, number])),
                (lambda: r.inflate(number, number), None, ("call_001_Inflate", [{"handle": h}, number, number])),
                (lambda: r.inflate(s), None, ("call_002_Inflate", [{"handle": h}, {"kind": RECORD_VALUE,
                                                                                   "value": s_handle}])),
                (lambda: cls.intersect(r, other), None,
                 ("call_000_Intersect", [value, {"kind": RECORD_VALUE, "value": other_handle}])),
                (lambda: r.intersect(rect=other), None,
                 ("call_001_Intersect", [{"handle": h}, {"kind": RECORD_VALUE, "value": other_handle}])),
            ]
            for index, (call, result, (entry, arguments)) in enumerate(calls):
                with self.subTest(type=name, call=index):
                    got = call()
                    if result is None:
                        self.assertIsNone(got)
                    else:
                        self.assertIs(type(got), cls)
                        self.assertEqual(got, result)
                    self.assertEqual(self.member_calls(), [(entry, arguments)])

    def test_the_instance_keywords(self):
        rectangle, _ = self.rectangle("Rectangle")
        rectangle_f, _ = self.rectangle("RectangleF")
        key, key_f = described_types.key(ROOT + ".Rectangle"), described_types.key(ROOT + ".RectangleF")
        self.answer(key, "call_001_Inflate", 0)
        self.answer(key_f, "call_001_Inflate", 0)
        self.assertIsNone(rectangle_f.inflate(x=1.0, y=2.0))
        self.assertIsNone(rectangle.inflate(width=1, height=2))
        self.entry_calls()
        with self.assertRaises(TypeError) as caught:
            rectangle.inflate(x=1, y=2)
        self.assertEqual(self.entry_calls(), [])
        self.assertIsInstance(caught.exception.args[0], list)
        self.assertEqual(len(caught.exception.args[0]), 2)  # one text per instance signature

    def test_a_static_call_checks_its_arguments(self):
        with self.assertRaises(TypeError):
            self.psd.Rectangle.inflate(1, 2)
        self.assertEqual(self.entry_calls(), [])


FAILED_BINDING = r'''
import ctypes, json, os
runtime = ctypes.PyDLL(os.path.join(%(runtime_dir)r, "coreclr.dll"))
for key, member in %(failures)r:
    runtime.tlxrt_test_fail_bind(key.encode(), member.encode(), %(code)d)
import tellurix.psd as psd

def outcome(call):
    try:
        call()
    except TypeError as error:
        cause = error.__cause__
        return [str(error), str(cause) if cause else None]
    except Exception as error:
        return type(error).__name__
    return "ok"

resources = psd.fileformats.psd.layers.layerresources
print(json.dumps([outcome(call) for call in (
    lambda: psd.Cache.cache_folder, lambda: psd.Cache.set_cache_folder("x"), lambda: psd.Color.red,
    lambda: resources.PhflResource.TYPE_TOOL_KEY, lambda: resources.PhflResourceVersion2.TYPE_TOOL_KEY,
    lambda: resources.ExpaResource.TYPE_TOOL_KEY, lambda: psd.Rectangle.intersect(None, None),
    lambda: vars(psd.Cache)["cache_folder"], lambda: psd.FontSettings.default_font_name)]))
'''


class FailureTest(unittest.TestCase):

    def test_a_failed_owner_binding_raises_on_every_read(self):
        cache, phfl = described_types.key(ROOT + ".Cache"), described_types.key(_layer_resource("PhflResource"))
        layer_resource = described_types.key(ROOT + ".fileformats.psd.layers.LayerResource")
        rectangle = RECTANGLE
        failures = [(cache, "getsa_CacheFolder"), (phfl, "getsa_TypeToolKey"), (layer_resource, "btp_TypeOf"),
                    (rectangle, "call_000_Intersect")]
        code = FAILED_BINDING % {"runtime_dir": support.RUNTIME_DIR, "failures": failures, "code": MISSING_METHOD}
        result = support.run_python(code, support.default_env())
        self.assertEqual(result.returncode, 0, result.stderr)
        outcomes = json.loads(result.stdout.splitlines()[-1])
        cache_text = binding_error(cache, "getsa_CacheFolder", MISSING_METHOD)
        phfl_text = binding_error(phfl, "getsa_TypeToolKey", MISSING_METHOD)
        layer_text = binding_error(layer_resource, "btp_TypeOf", MISSING_METHOD)
        self.assertEqual(outcomes, [
            [cache_text, None], [cache_text, None], "ok",
            [phfl_text, None], [phfl_text, None],  # the base's attribute, the base's binding
            [REFERENCED_FAILED, layer_text],
            [binding_error(rectangle, "call_000_Intersect", MISSING_METHOD), None],
            "ok", "ok"])

    def test_a_failed_installation_ends_the_import(self):
        cases = [("empty", ROOT + ".RectangleF"), ("inflate", ROOT + ".RectangleF"),
                 ("TYPE_TOOL_KEY2", _layer_resource("PattResource")),
                 ("thread_local_instance", ROOT + ".multithreading.InterruptMonitor"),
                 ("DEFAULT_COMPRESSION_LEVEL", ROOT + ".imageoptions.PngOptions")]
        for name, owner in cases:
            with self.subTest(attribute=name):
                (errors,), _ = run("fail_step(-1020, NAME)\nreport(attempt())", NAME=name)
                self.assertEqual(errors[0][1], "Type initialization internal error (-1020) <%s,%s>" % (owner, name))
                self.assertEqual(errors[1][0], "MemoryError")


if __name__ == "__main__":
    unittest.main()

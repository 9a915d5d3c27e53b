"""Registration of every class: what each submodule holds after the import and in which
order, the class markers and flags of each kind, coded registration failures, and the
generator's refusal of a description or a registration order that does not fit the
catalogue."""
import enum
import os
import re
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


# The element hashes of the typed containers, ascending.
GENERIC_HASHES = """
    01881BDC 0379DE6E 03C2AEB1 14E15B8C 16F41AB6 17DAAA06 19C0E425 1B6ABED3 1B90DEB8 1C150A13 1D88E9CF 23DE84C0
    2418E4B8 2A2B9FCC 2D7864FC 2F32C957 32831742 3866DA00 3EAB4A39 4657BD20 4B42E2F0 4BEAE919 4DCC0A49 4FC011C9
    5B1095DD 5B5449EE 5DB2C8B8 5E8AA67B 6170E1EF 61F2E343 64EF50D2 66FCE243 679A9247 73AE5856 7EAA6AA0 7FF3D30F
    8294CCCD 8567A69A 892C5AE3 9191706B 94189058 95839BC7 9FA40314 A4A4219C A987E49E AAEC77C9 AE94E225 B1BE59AE
    B3A70401 BF619653 CD889AE3 E0272730 E1361F24 EDC0CD97 F74F45EF F95319A5 F99DA6D9 FAEE3A42 FCC53E8C
""".split()
GENERIC_TYPES = " ".join(["_%sWrapper_%s" % (family, h) for h in GENERIC_HASHES for family in ("Array", "Iter")] +
                         ["_IterableWrapper_1C150A13", "_IterableWrapper_8294CCCD", "_IterableWrapper_EDC0CD97",
                          "_ListWrapper_EDC0CD97"])

# Every submodule with the names it registers: (submodule, static types, interface types,
# enumerations), each group in registration order. The typed containers of _generic
# are a set: an array and an iterator for each hash, and four more.
REGISTERED_NAMES = [
    ("tellurix.psd",
     """ShapeSegment ResolutionSetting Region RectangleF Rectangle RawDataSettings PointF Point PixelsData
     PixelDataFormat OpenTypeFontsCache ObjectWithBounds NonGenericList NonGenericDictionary Matrix LoadOptions
     IntRange Size ImageResizeSettings SizeF TransparencySupporter Source ImageExportersRegistry Graphics
     FontSettings Font DisposableObject BuildVersionInfo CustomLineCap ColorTranslator ColorPaletteHelper
     ColorMatrix ColorMap ColorBlend Color CmykColorHelper CmykColor Cache ImageLoadersRegistry
     ImageCreatorsRegistry ImageAttributes Blend ImageOptionsBase GraphicsPath Figure DataStreamSupporter
     ColorPalette Brush Pen Shape StringFormat StreamContainer FileStreamContainer Image SplitStreamContainer
     RasterImage VectorImage RasterCachedImage""",
     """IImageCreator IColorPalette IColorConverter IBufferProcessor IImageDescriptor IOrderedShape
     IRasterImageRawDataLoader IPartialRawDataLoader IPartialPixelLoader IPartialArgb32PixelLoader
     IIndexedColorConverter IObjectWithBounds IImageExporter IKeyedObject IImageLoader IRasterImagePixelLoader
     IRasterImageArgb32PixelLoader IPsdColorPalette IPartialArgb64PixelLoader IImageLoaderDescriptor
     IImageExporterDescriptor IImageCreatorDescriptor IAdvancedBufferProcessor""",
     """CacheType CharacterSet ColorAdjustType ColorChannelFlag ColorCompareMethod ColorMatrixFlag ResolutionUnit
     RotateFlipType SeekOrigin SmoothingMode StringAlignment StringDigitSubstitute StringFormatFlags StringTrimming
     TextRenderingHint WarpMode WrapMode ResizeType PixelFormat PenAlignment ColorQuantizationMethod
     CompositingQuality DashCap DashStyle DataRecoveryMode DitheringMethod DitheringMethods FileFormat FillMode
     FontStyle GraphicsUnit HatchStyle HotkeyPrefix ImageFilterType InterpolationMode KnownColor LineCap LineJoin
     MatrixOrder PdfComplianceVersion PenType"""),
    ("tellurix.psd.asynctask",
     "IAsyncTask AsyncTaskProgress AsyncTaskException AsyncTask",
     "IAsyncTaskState",
     ""),
    ("tellurix.psd.brushes",
     """HatchBrush SolidBrush TransformBrush TextureBrush LinearGradientBrushBase PathGradientBrushBase
     LinearMulticolorGradientBrush PathGradientBrush LinearGradientBrush PathMulticolorGradientBrush""",
     "",
     ""),
    ("tellurix.psd.coreexceptions",
     """RdOptimizationError LimitMemoryException IndexOutOFRangeException ImageException FrameworkException
     DataMissmatchError XmpException StreamReadException OperationInterruptedException ImageSaveException
     ImageLoadException ImageCreateException CompressorException""",
     "",
     ""),
    ("tellurix.psd.coreexceptions.compressors",
     "DeflateCompressorException LzwCompressorException RleCompressorException",
     "",
     ""),
    ("tellurix.psd.coreexceptions.imageformats",
     """PngImageException TiffImageException PsdImageException JpegException Jpeg2000Exception GifImageException
     BmpImageException JpegLoadException PsdImageArgumentException PsdImageResourceException""",
     "",
     "ErrorReason"),
    ("tellurix.psd.customfonthandler",
     "CustomFontData",
     "",
     ""),
    ("tellurix.psd.dithering",
     "DitheringMode",
     "",
     ""),
    ("tellurix.psd.exif",
     "TiffDataTypeController ExifData JpegExifData",
     "",
     "ExifProperties"),
    ("tellurix.psd.exif.enums",
     "",
     "",
     """ExifGPSAltitudeRef ExifGainControl ExifLightSource ExifMeteringMode ExifOrientation ExifSaturation
     ExifSceneCaptureType ExifSensingMethod ExifSubjectDistanceRange ExifUnit ExifWhiteBalance ExifYCbCrPositioning
     ExifFlash ExifFileSource ExifColorSpace ExifContrast ExifCustomRendered ExifExposureMode ExifExposureProgram"""),
    ("tellurix.psd.extensions",
     """BrushExtensions ColorExtensions ColorMapExtensions ColorMatrixExtensions FileFormatExtensions
     StringFormatExtensions RotateFlipExtensions RegionExtensions RectangleExtensions PointExtensions PenExtensions
     MatrixExtensions ImageExtensions ImageAttributesExtensions GraphicsPathExtensions FontExtensions
     ColorBlendExtensions""",
     "",
     ""),
    ("tellurix.psd.fileformats", "", "", ""),
    ("tellurix.psd.fileformats.ai",
     "AiSection AiRasterImageSection AiHeader AiSetupSection AiFinalizeSection AiDataSection AiLayerSection AiImage",
     "",
     "AiFormatVersion"),
    ("tellurix.psd.fileformats.bmp",
     "",
     "",
     "BitmapCompression"),
    ("tellurix.psd.fileformats.core", "", "", ""),
    ("tellurix.psd.fileformats.core.blending",
     "",
     "",
     "BlendMode"),
    ("tellurix.psd.fileformats.core.vectorpaths",
     """VectorShapeTransform VectorShapeRadiiRectangle VectorShapeOriginSettings VectorPathRecordFactory
     VectorPathRecord VectorShapeBoundingBox PathFillRuleRecord LengthRecord InitialFillRuleRecord BezierKnotRecord
     ClipboardRecord""",
     "IVectorPathData",
     "PathOperations VectorPathType"),
    ("tellurix.psd.fileformats.jpeg",
     "JpegLsPresetCodingParameters JFIFData",
     "",
     "SampleRoundingMode JfifDensityUnits JpegCompressionColorMode JpegCompressionMode JpegLsInterleaveMode"),
    ("tellurix.psd.fileformats.jpeg2000",
     "Jpeg2000CustomException",
     "",
     "Jpeg2000Codec"),
    ("tellurix.psd.fileformats.pdf",
     "PdfDocumentInfo PdfCoreOptions",
     "",
     ""),
    ("tellurix.psd.fileformats.png",
     "",
     "",
     "PngColorType PngFilterType"),
    ("tellurix.psd.fileformats.psd",
     "SmartObjectProvider ResourceBlock PsdColorPalette PsdImage",
     "",
     """AutoKerning ColorModes CompressionMethod FontBaseline FontCaps JustificationMode LeadingType PsdVersion
     TextOrientation ResourceBlockState"""),
    ("tellurix.psd.fileformats.psd.core", "", "", ""),
    ("tellurix.psd.fileformats.psd.core.rawcolor",
     "RawColorHelper ColorComponent RawColor",
     "",
     ""),
    ("tellurix.psd.fileformats.psd.layers",
     """LayerHashCalculator LayerBlendingRangesData GlobalLayerMaskInfo ChannelInformation BlendRange LayerMaskData
     LayerResource LinkedLayersManager LayerResourcesRegistry LayerMaskDataShort LayerMaskDataFull Layer TextLayer
     ShapeLayer SectionDividerLayer LayerGroup ArtboardLayer""",
     "IShapeLayer ILayerResourceLoader IGradientColorPoint",
     "LayerFlags LayerMaskFlags"),
    ("tellurix.psd.fileformats.psd.layers.adjustmentlayers",
     """MixerChannel CmykCorrection RgbMixerChannel CmykMixerChannel AdjustmentLayer BrightnessContrastLayer
     ChannelMixerLayer ColorBalanceAdjustmentLayer CurvesLayer GradientMapLayer HueSaturationLayer
     InvertAdjustmentLayer LevelsLayer PhotoFilterLayer PosterizeLayer BlackWhiteAdjustmentLayer ThresholdLayer
     VibranceLayer ExposureLayer SelectiveColorLayer CmykChannelMixerLayer RgbChannelMixerLayer""",
     "",
     "SelectiveColorsTypes CorrectionMethodTypes"),
    ("tellurix.psd.fileformats.psd.layers.animation",
     "Frame LayerState Timeline LayerStateEffects",
     "",
     "FrameDisposalMethod"),
    ("tellurix.psd.fileformats.psd.layers.filllayers",
     "FillLayer",
     "",
     ""),
    ("tellurix.psd.fileformats.psd.layers.fillsettings",
     """GradientMapSettings GradientTransparencyPoint GradientColorPoint BaseFillSettings PatternFillSettings
     GradientFillSettings ColorFillSettings""",
     "IGradientTransparencyPoint IFillSettings IPatternFillSettings IGradientFillSettings IColorFillSettings",
     "FillType GradientType InterpolationMethod"),
    ("tellurix.psd.fileformats.psd.layers.gradient",
     "BaseGradient SolidGradient NoiseGradient",
     "",
     "GradientKind NoiseColorModel"),
    ("tellurix.psd.fileformats.psd.layers.layereffects",
     """BlendingOptions OuterGlowEffect GradientOverlayEffect ColorOverlayEffect PatternOverlayEffect StrokeEffect
     DropShadowEffect InnerShadowEffect""",
     "ILayerEffect IShadowEffect",
     "LayerEffectsTypes StrokePosition"),
    ("tellurix.psd.fileformats.psd.layers.layerresources",
     """LinkDataSource OSTypeStructure LevelChannel OSTypeStructuresRegistry TypeToolStyleInfo TypeToolLineInfo
     TypeToolFontInfo SmartResourceCreator PattResourceData FilterEffectMaskData CurvesManager ColorRangeHsl ClassID
     FillLayerResource AnimatedDataSectionStructure LmskResource LinkResource LiFeDataSource LiFdDataSource
     LclrResource IopaResource FxrpResource FXidResource CustResource CurvesDiscreteManager CurvesContinuousManager
     CmlsResource BooleanResource BaseLayerSectionResource BaseFxResource BaseArtboardInfoResource
     AdjustmentLayerResource LnsrResource LrXxResource PathShape Txt2Resource LuniResource LspfResource
     TypeToolInfo6Resource TypeToolInfoResource PlacedResource VogkResource MlstResource UnknownResource VectorPath
     LyvrResource VectorPathDataResource LyidResource PattResource ShmdResource PtFlResource PostResource
     PlLdResource VmskResource SmartObjectResource VsmsResource PhflResource VibAResource SoCoResource AbddResource
     InfxResource ImfxResource IfxsResource KnkoResource LsdkResource Lr32Resource Lr16Resource LnkeResource
     Lnk2Resource Hue2Resource LevlResource LayerSectionResource Lfx2Resource GrdmResource GdFlResource CurvResource
     ClblResource CgEdResource ExpaResource BritResource BlwhResource BlncResource MixrResource ArtDResource
     NvrtResource ArtBResource PhflResourceVersion3 Lnk3Resource SoLdResource SoLeResource PhflResourceVersion2""",
     "IPlacedLayerResource IPathShape IPath IOSTypeStructureLoader ISmartObjectLayerResource",
     """LayerLockType LayerSectionSubtype LayerSectionType LinkDataSourceType LnsrResourceType PlacedLayerType
     SheetColorHighlightEnum"""),
    ("tellurix.psd.fileformats.psd.layers.layerresources.strokeresources",
     "VstkResource VscgResource StrokeSettings",
     "IStrokeSettings",
     "LineCapType LineJoinType"),
    ("tellurix.psd.fileformats.psd.layers.layerresources.typetoolinfostructures",
     """DescriptorStructure ClassStructure BooleanStructure AliasStructure DoubleStructure ReferenceStructure
     UnknownStructure UnitStructure UnitArrayStructure StringStructure EnumeratedDescriptorStructure
     RawDataStructure PropertyStructure PathStructure OffsetStructure ObjectArrayStructure NameStructure
     ListStructure IntegerStructure EnumeratedReferenceStructure""",
     "",
     "UnitTypes"),
    ("tellurix.psd.fileformats.psd.layers.smartfilters",
     """SmartFilters SmartFilter UnknownSmartFilter GaussianBlurSmartFilter SharpenSmartFilter AddNoiseSmartFilter
     DisplaceSmartFilter""",
     "",
     "DisplacementMethod NoiseDistribution UndefinedAreas"),
    ("tellurix.psd.fileformats.psd.layers.smartfilters.rendering",
     "",
     "ISmartFilterRenderer",
     ""),
    ("tellurix.psd.fileformats.psd.layers.smartobjects",
     "SmartObjectLayer",
     "",
     "SmartObjectType"),
    ("tellurix.psd.fileformats.psd.layers.text",
     "TextFontInfo",
     "ITextStyle ITextPortion ITextParagraph IText",
     ""),
    ("tellurix.psd.fileformats.psd.layers.warp",
     "WarpSettings",
     "",
     "RenderQuality WarpRotates WarpStyles"),
    ("tellurix.psd.fileformats.psd.resources",
     """FixedPointDecimal GuideResource LayerSelectionIdsResource LayerGroupsEnabledResource PixelAspectRatioResource
     IccProfileResource IccUntaggedResource LayerStateInformationResource LayerGroupInformationResource
     PrintFlagsResource CaptionDigestResource GridAndGuidesResouce GlobalAngleResource GlobalAltitudeResource
     DocumentSpecificIdsResource ColorTransferFunctionsResource ColorHalftoneInformationResource
     AnimatedDataSectionResource BackgroundColorResource PrintScaleResource BorderInformationResource
     QuickMaskInformationResource ThumbnailResource XmpResource WorkingPathResource WatermarkResource
     VersionInfoResource UrlListResource UnknownResource UnicodeAlphaNamesResource TransparencyIndexResource
     ResolutionInfoResource Thumbnail4Resource""",
     "",
     "GuideDirection ThumbnailFormat"),
    ("tellurix.psd.fileformats.psd.resources.enums",
     "",
     "",
     "ColorSpace"),
    ("tellurix.psd.fileformats.psd.resources.resolutionenums",
     "",
     "",
     "PhysicalUnit ResolutionUnit"),
    ("tellurix.psd.fileformats.tiff",
     "TiffDataType TiffExifIfd TiffRational TiffSRational",
     "",
     ""),
    ("tellurix.psd.fileformats.tiff.enums",
     "",
     "",
     """TiffDataTypes TiffExpectedFormat TiffFileStandards TiffFillOrders TiffCompressions Group3Options
     TiffAlphaStorage TiffByteOrder TiffNewSubFileTypes TiffThresholds TiffPhotometrics TiffPlanarConfigs
     TiffPredictor TiffResolutionUnits TiffOrientations TiffTags TiffSampleFormats"""),
    ("tellurix.psd.fileformats.tiff.filemanagement",
     "TiffStreamReader TiffStreamWriter",
     "",
     ""),
    ("tellurix.psd.flatarray", "", "", ""),
    ("tellurix.psd.flatarray.exceptions",
     "FlatArrayException",
     "",
     ""),
    ("tellurix.psd.imagefilters", "", "", ""),
    ("tellurix.psd.imagefilters.filteroptions",
     """FilterOptionsBase BilateralSmoothingFilterOptions SmallRectangularFilterOptions MedianFilterOptions
     DeconvolutionFilterOptions ConvolutionFilterOptions BigRectangularFilterOptions GaussianBlurFilterOptions
     MotionWienerFilterOptions GaussWienerFilterOptions SharpenFilterOptions""",
     "",
     ""),
    ("tellurix.psd.imageloadoptions",
     "PsdLoadOptions PngLoadOptions Jpeg2000LoadOptions",
     "",
     "ReadOnlyMode"),
    ("tellurix.psd.imageoptions",
     """TiffOptionsUtils RenderResult RdOptimizerSettings GraphicsOptions MultiPageOptions BmpOptions GifOptions
     Jpeg2000Options JpegOptions PdfOptions PngOptions VectorRasterizationOptions PsdOptions TiffOptions
     CmxRasterizationOptions""",
     "",
     "MultiPageMode PositioningTypes RenderErrorCode TiffOptionsError TypeOfEntities"),
    ("tellurix.psd.interfaces",
     "",
     "IObjectWithSizeF",
     ""),
    ("tellurix.psd.memorymanagement",
     "Configuration",
     "",
     ""),
    ("tellurix.psd.multithreading",
     "InterruptMonitor",
     "",
     ""),
    ("tellurix.psd.palettehelper",
     "AdjustPalette",
     "",
     ""),
    ("tellurix.psd.progressmanagement",
     "ProgressEventHandlerInfo",
     "",
     "EventType"),
    ("tellurix.psd.shapesegments",
     "LineSegment BezierSegment",
     "",
     ""),
    ("tellurix.psd.shapes",
     """RectangleProjectedShape PolygonShape RectangleShape BezierShape TextShape CurveShape EllipseShape PieShape
     ArcShape""",
     "",
     ""),
    ("tellurix.psd.sources",
     "StreamSource FileSource FileCreateSource FileOpenSource",
     "",
     ""),
    ("tellurix.psd.xmp",
     """Namespaces XmpArrayHelper XmpElementBase XmpPackageBaseCollection XmpPacketWrapper XmpTrailerPi XmpRdfRoot
     XmpPackage XmpMeta XmpHeaderPi LangAlt XmpArray""",
     "IXmlValue",
     "XmpArrayType"),
    ("tellurix.psd.xmp.schemas", "", "", ""),
    ("tellurix.psd.xmp.schemas.dublincore",
     "DublinCorePackage",
     "",
     ""),
    ("tellurix.psd.xmp.schemas.pdf",
     "PdfPackage",
     "",
     ""),
    ("tellurix.psd.xmp.schemas.photoshop",
     "Layer PhotoshopPackage",
     "",
     "ColorMode"),
    ("tellurix.psd.xmp.schemas.xmpbaseschema",
     "XmpBasicPackage",
     "",
     ""),
    ("tellurix.psd.xmp.schemas.xmpdm",
     "AudioChannelType AudioSampleType TimeFormat XmpDynamicMediaPackage Timecode Time ProjectLink",
     "",
     "ProjectType"),
    ("tellurix.psd.xmp.schemas.xmpmm",
     "XmpMediaManagementPackage",
     "",
     ""),
    ("tellurix.psd.xmp.schemas.xmprm",
     "XmpRightsManagementPackage",
     "",
     ""),
    ("tellurix.psd.xmp.types",
     "XmpTypeBase",
     "IXmpType",
     ""),
    ("tellurix.psd.xmp.types.basic",
     "XmpBoolean XmpDate XmpInteger XmpReal XmpText",
     "",
     ""),
    ("tellurix.psd.xmp.types.complex",
     "ComplexTypeBase",
     "",
     ""),
    ("tellurix.psd.xmp.types.complex.colorant",
     "ColorantBase ColorantRgb ColorantCmyk ColorantLab",
     "",
     "ColorType ColorMode"),
    ("tellurix.psd.xmp.types.complex.dimensions",
     "Dimensions",
     "",
     ""),
    ("tellurix.psd.xmp.types.complex.font",
     "Font",
     "",
     ""),
    ("tellurix.psd.xmp.types.complex.resourceevent",
     "ResourceEvent",
     "",
     ""),
    ("tellurix.psd.xmp.types.complex.resourceref",
     "ResourceRef",
     "",
     ""),
    ("tellurix.psd.xmp.types.complex.thumbnail",
     "Thumbnail",
     "",
     ""),
    ("tellurix.psd.xmp.types.complex.version",
     "Version",
     "",
     ""),
    ("tellurix.psd.xmp.types.derived",
     "RenditionClass XmpGuid Rational XmpMimeType XmpLocale XmpAgentName",
     "",
     ""),
    ("tellurix.psd._rezado", "", "", ""),
    ("tellurix.psd._rezado._interop",
     """_IDisposableWrapper _IterWrapper _IterableWrapper _IColWrapper _IListWrapper _RoColBaseWrapper _ColBaseWrapper
     _ArrayWrapper _ArrListWrapper _ShlBufferView _StreamWrapper""",
     "",
     ""),
    ("tellurix.psd._rezado._generic", GENERIC_TYPES, "", ""),
]


def registered(module):
    """The classes a submodule holds: (static types, interface types)."""
    statics, interfaces = [], []
    for name, value in vars(module).items():
        if isinstance(value, type) and value.__module__ == module.__name__ and name not in ROOT_TYPES:
            (interfaces if value.__flags__ & HEAP_TYPE else statics).append(value)
    return statics, interfaces


def registered_in_order(module):
    """The names a submodule registered, as its dictionary ordered them: (static types,
    interface types, enumerations); the enumerations stored in one of its classes come
    after its own."""
    statics, interfaces = registered(module)
    enumerations = [name for name, value in vars(module).items() if isinstance(value, enum.EnumMeta)]
    enumerations += [name for cls in statics for name, value in vars(cls).items() if isinstance(value, enum.EnumMeta)]
    return [cls.__name__ for cls in statics], [cls.__name__ for cls in interfaces], enumerations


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


class RegistrationOrderTest(unittest.TestCase):

    def test_every_submodule_registers_in_the_listed_order(self):
        psd = import_psd()
        modules = {module.__name__: module for module in [psd] + list(walk_submodules(psd))}
        self.assertEqual(sorted(modules), sorted(row[0] for row in REGISTERED_NAMES))
        for name, types, interfaces, enumerations in REGISTERED_NAMES:
            with self.subTest(module=name):
                found_types, found_interfaces, found_enumerations = registered_in_order(modules[name])
                if name == "tellurix.psd._rezado._generic":  # a set, in no order of its own
                    found_types, types = sorted(found_types), " ".join(sorted(types.split()))
                self.assertEqual(found_types, types.split())
                self.assertEqual(found_interfaces, interfaces.split())
                # Every enumeration is registered, the nested ones after the module's own.
                self.assertEqual(found_enumerations, enumerations.split())

    def test_a_submodule_that_registers_its_enumeration_first(self):
        ai = import_psd().fileformats.ai
        self.assertEqual([name for name in vars(ai) if not name.startswith("__")], [
            "AiFormatVersion", "AiSection", "AiRasterImageSection", "AiHeader", "AiSetupSection", "AiFinalizeSection",
            "AiDataSection", "AiLayerSection", "AiImage"])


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
        return self.generate()

    def generate(self, out=None):
        """Runs the generator on the copy: with --check, or writing into out."""
        process = subprocess.run([sys.executable, os.path.join(self.tmp, "codegen", "generate.py")] +
                                 (["--out", out] if out else ["--check"]) + ["--root", self.tmp],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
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
        code, error = self.generate(out)
        self.assertEqual(code, 1, "the catalogue counts the class-constant installers")
        self.assertIn("class-constant installers", error)
        self.edit("codegen/catalogue.py", "CLASS_CONSTANT_INSTALLERS = 125", "CLASS_CONSTANT_INSTALLERS = 126")
        code, error = self.generate(out)
        self.assertEqual(code, 0, error)
        with open(os.path.join(out, "module_tables.cpp")) as source:
            tables = source.read()
        names = tables[tables.index("kBindingNames"):].split("};")[0]
        self.assertIn('"ctor_000_DisposableObject",\n    "get_Disposed",\n    "getsa_Limit",\n'
                      '    "getsa_CacheFolder",\n    "setsa_CacheFolder",\n    "btp_TypeOf",', names)
        # The set_ method names its static member's row: the one after LIMIT, of the same owner.
        setter = re.search(r'\{"set_cache_folder", (\d+), 0, 0, kStaticMethod \| kStaticSetter, (\d+)\},', tables)
        self.assertIsNotNone(setter)
        statics = tables[tables.index("kStaticMembers["):].split("};")[0].split("\n")[1:-1]
        owner = setter.group(1)
        self.assertRegex(statics[int(setter.group(2))], r'\{"cache_folder", %s, 3, 4, Conversion::kString, ' % owner)
        self.assertRegex(statics[int(setter.group(2)) - 1],
                         r'\{"LIMIT", %s, 2, -1, Conversion::kNone, -1, ResultKind::kInt32, -1, '
                         r'&tlx::invoke<int32_t>, nullptr\},' % owner)
        with open(os.path.join(out, "engine_classes.cpp")) as source:
            engine = source.read()
        self.assertIn('"setsa_CacheFolder", MemberKind::kStaticSetter', engine)

    def test_mixed_names(self):
        # The static and the instance half of a mixed name are two method rows, bound as any
        # method's entries and paired in the mixed-method table, in the method table's order.
        self.copy_project()
        out = self.path("generated")
        code, error = self.generate(out)
        self.assertEqual(code, 0, error)
        with open(os.path.join(out, "module_tables.cpp")) as source:
            tables = source.read()
        names = tables[tables.index("kBindingNames"):].split("};")[0]
        self.assertIn('"call_000_Inflate",\n    "call_001_Inflate",\n    "call_002_Inflate",\n'
                      '    "call_000_Intersect",\n    "call_001_Intersect",\n    "call_000_Contains",', names)
        methods = tables[tables.index("kMethods["):].split("};")[0].split("\n")[1:-1]
        mixed = tables[tables.index("kMixedMethods["):].split("};")[0].split("\n")[1:-1]
        halves = [re.match(r"\s*\{(\d+), (\d+)\},  // (\w+)\.(\w+)$", row).groups() for row in mixed]
        self.assertEqual([(owner, name) for _, _, owner, name in halves],
                         [("RectangleF", "inflate"), ("RectangleF", "intersect"), ("Rectangle", "inflate"),
                          ("Rectangle", "intersect")])
        for static, instance, _, name in halves:
            self.assertRegex(methods[int(static)], r'\{"%s", \d+, \d+, 1, kStaticMethod \| kMixedMethod, -1\},' % name)
            self.assertRegex(methods[int(instance)],
                             r'\{"%s", \d+, \d+, [12], kInstanceMethod \| kMixedMethod, -1\},' % name)

    def test_refusals(self):
        cases = [
            ("a name with static and instance overloads that is not mixed", "api/drawing_values/geometry.api",
             "  mixed inflate, intersect\n", "  mixed intersect\n",
             "the overloads of inflate are all static or all instance methods"),
            ("a mixed name without its instance half", "api/drawing_values/geometry.api",
             "  method intersect(rect: RectangleF) -> None = call_001_Intersect\n", "",
             "the mixed name intersect needs static and instance overloads"),
            ("a mixed name given twice", "api/drawing_values/geometry.api", "  mixed inflate, intersect\n",
             "  mixed inflate, inflate\n", "mixed <method name>, ... (each once)"),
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
             "rotate_flip_type: RotateFlipType", "rotate_flip_type: PdfComplianceVersion",
             "the members of enumeration PdfComplianceVersion are not described",
             [("api/image/enumerations.api", "  members PDF15 0, PDF_A1A 1, PDF_A1B 2\n", "")]),
            ("an iterable parameter", "api/drawing_values/ranges.api", "get_range(start: int32,",
             "get_range(start: iterable[1C150A13],", "an iterable is a result only"),
            ("an iterable of a hash that has no iterable type", "api/drawing_values/ranges.api",
             "-> iterable[1C150A13]", "-> iterable[F95319A5]", "no typed iterable of F95319A5 is described"),
            ("a bound entry that no member calls", "api/image/image.api", "  prop disposed: bool get = get_Disposed\n",
             "  prop disposed: bool get = get_Disposed\n  binding ctor_000_DisposableObject, get_Disposed, "
             "call_000_Extra, btp_TypeOf, btp_CastTo, btp_ReInterpretObj, btp_CastAs, btp_IsAssignable\n",
             "DisposableObject binds call_000_Extra, which no member line calls"),
            ("an element kind that names no type", "containers/elements.api", "  CmykColor, Color,",
             "  CmykColour, Color,", "CmykColour does not name one described type"),
            ("a result-only kind as a parameter", "api/io/collections.api", "remove(key: object)",
             "remove(key: ICollection)", "ICollection is a result only"),
            ("an override of an unknown protocol", "api/io/collections.api", "override copy = _IColWrapper.copy",
             "override copy = _IDictWrapper.copy", "_IDictWrapper is no hand-written protocol"),
            ("an override of another name", "api/io/collections.api", "override count = _IColWrapper.count",
             "override count = _IColWrapper.copy", "an override takes the function of its own name"),
            ("an override the protocol has not", "api/io/collections.api", "override copy = _IColWrapper.copy",
             "override append = _IColWrapper.append", "_IColWrapper has no slot table, method or property append"),
            ("an override of an own member's name", "api/io/collections.api",
             "  method clear() -> None = call_000_Clear\n",
             "  override clear = _IListWrapper.clear\n  method clear() -> None = call_000_Clear\n",
             "clear is both the protocol's and NonGenericDictionary's own"),
            ("an override given twice", "api/io/collections.api", "  override copy = _IColWrapper.copy\n",
             "  override copy = _IColWrapper.copy\n" * 2, "(a class's, each once)"),
            ("a writable stream property", "api/io/streams.api", "prop stream: Stream get = get_Stream",
             "prop stream: Stream get set = get_Stream set_Stream", "Stream-valued properties are not writable"),
            ("a static type over an interface as a member type", "api/io/asynctask.api",
             "prop result: object get", "prop result: IAsyncTask get", "is a static type over an interface"),
            ("a static type over an interface with its own cast", "api/io/asynctask.api", "  over interface\n",
             "  over interface\n  cast from\n", "a static type over an interface has no btp_CastFrom"),
            ("more overload attempts than a row can count", "api/image/image.api",
             "  method cache_data() -> None = call_000_CacheData\n",
             "".join("  method cache_data(value_%d: int32) -> None = call_%03d_CacheData\n" % (n, n)
                     for n in range(256)), "does not fit its table field (u8)"),
        ]
        for label, relative, old, new, message, *also in cases:
            with self.subTest(label):
                shutil.rmtree(self.tmp)
                os.makedirs(self.tmp)
                self.copy_project()
                for edit in also[0] if also else ():
                    self.edit(*edit)
                self.edit(relative, old, new)
                code, error = self.check()
                self.assertEqual(code, 1)
                self.assertIn(message, error)
                if "submodule" not in label:
                    self.assertIn(os.path.basename(relative), error)

    def test_refusals_of_the_catalogue_order(self):
        # (label, edits of the catalogue, (where the refusal points, its text))
        cases = [
            ("a type listed before its base", [("FileStreamContainer Image\n", "FileStreamContainer\n"),
                                               ("RasterCachedImage\"\"\"", "RasterCachedImage Image\"\"\"")],
             ("image.api", "RasterImage is listed before its base Image in the catalogue's order of tellurix.psd")),
            ("an interface without a base after one with a base",
             [("IKeyedObject IImageLoader ", "IKeyedObject "),
              ("IAdvancedBufferProcessor\"\"\"", "IAdvancedBufferProcessor IImageLoader\"\"\"")],
             ("format_interfaces.api", "IImageLoader, an interface without a base, is listed after one with a base "
                                       "in the catalogue's order of tellurix.psd")),
            ("a name no description gives", [(" ColorMap ", " ColorMap ColorMapper ")],
             ("", "tellurix.psd: the catalogue lists type ColorMapper, which no description gives")),
            ("a name listed twice", [(" ColorMap ", " ColorMap ColorMap ")],
             ("", "tellurix.psd: the catalogue lists type ColorMap twice")),
        ]
        for label, edits, (where, message) in cases:
            with self.subTest(label):
                shutil.rmtree(self.tmp)
                os.makedirs(self.tmp)
                self.copy_project()
                for old, new in edits:
                    self.edit("codegen/catalogue.py", old, new)
                code, error = self.check()
                self.assertEqual(code, 1)
                self.assertIn(message, error)
                self.assertIn(where, error)

    def test_interfaces_without_a_base_register_before_those_with_one(self):
        self.copy_project()
        out = self.path("generated")
        self.assertEqual(self.generate(out), (0, ""))
        with open(os.path.join(out, "module_tables.cpp")) as source:
            tables = source.read()

        def table(name):
            return tables[tables.index(name):].split("};")[0]

        bases = re.findall(r'^    \{"[^"]+", "[^"]+", \d+, (-?\d+),', table("kInterfaces[kInterfaceCount]"), re.M)
        steps = re.findall(r"RegistrationKind::kInterface, (\d+)", table("kRegistrationOrder"))
        has_base = [int(bases[int(step)]) >= 0 for step in steps]
        self.assertEqual((len(has_base), has_base.count(True)), (49, 13))
        self.assertEqual(has_base, sorted(has_base), "the first with a base is followed by no other")


if __name__ == "__main__":
    unittest.main()

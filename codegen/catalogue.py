"""What the module registers: by submodule, its static types, interface types and
enumerations, each group in registration order, and the totals. The descriptions must
give exactly these names; the generator registers them in this order."""

STATIC_TYPES = 596
VALUE_TYPES = 8
INTERFACES = 49
DERIVED_INTERFACES = 13
ENUMERATIONS = 148
NESTED_ENUMERATIONS = 2
FLAG_ENUMERATIONS = 7
CLASS_CONSTANT_INSTALLERS = 125

# The element hashes of the typed containers in tellurix.psd._rezado._generic, ascending.
GENERIC_HASHES = """
    01881BDC 0379DE6E 03C2AEB1 14E15B8C 16F41AB6 17DAAA06 19C0E425 1B6ABED3 1B90DEB8 1C150A13 1D88E9CF 23DE84C0
    2418E4B8 2A2B9FCC 2D7864FC 2F32C957 32831742 3866DA00 3EAB4A39 4657BD20 4B42E2F0 4BEAE919 4DCC0A49 4FC011C9
    5B1095DD 5B5449EE 5DB2C8B8 5E8AA67B 6170E1EF 61F2E343 64EF50D2 66FCE243 679A9247 73AE5856 7EAA6AA0 7FF3D30F
    8294CCCD 8567A69A 892C5AE3 9191706B 94189058 95839BC7 9FA40314 A4A4219C A987E49E AAEC77C9 AE94E225 B1BE59AE
    B3A70401 BF619653 CD889AE3 E0272730 E1361F24 EDC0CD97 F74F45EF F95319A5 F99DA6D9 FAEE3A42 FCC53E8C
""".split()

# submodule: (static types, interface types, enumerations), each a text of names in
# registration order; submodules that register nothing are left out. The typed
# containers have no order of their own: each hash's array and its iterator, hash by
# hash, then the iterables and the list.
_LISTED = {
    "tellurix.psd": (
        """ShapeSegment ResolutionSetting Region RectangleF Rectangle RawDataSettings PointF Point PixelsData
        PixelDataFormat OpenTypeFontsCache ObjectWithBounds NonGenericList NonGenericDictionary Matrix
        LoadOptions IntRange Size ImageResizeSettings SizeF TransparencySupporter Source ImageExportersRegistry
        Graphics FontSettings Font DisposableObject BuildVersionInfo CustomLineCap ColorTranslator
        ColorPaletteHelper ColorMatrix ColorMap ColorBlend Color CmykColorHelper CmykColor Cache
        ImageLoadersRegistry ImageCreatorsRegistry ImageAttributes Blend ImageOptionsBase GraphicsPath Figure
        DataStreamSupporter ColorPalette Brush Pen Shape StringFormat StreamContainer FileStreamContainer Image
        SplitStreamContainer RasterImage VectorImage RasterCachedImage""",
        """IImageCreator IColorPalette IColorConverter IBufferProcessor IImageDescriptor IOrderedShape
        IRasterImageRawDataLoader IPartialRawDataLoader IPartialPixelLoader IPartialArgb32PixelLoader
        IIndexedColorConverter IObjectWithBounds IImageExporter IKeyedObject IImageLoader IRasterImagePixelLoader
        IRasterImageArgb32PixelLoader IPsdColorPalette IPartialArgb64PixelLoader IImageLoaderDescriptor
        IImageExporterDescriptor IImageCreatorDescriptor IAdvancedBufferProcessor""",
        """CacheType CharacterSet ColorAdjustType ColorChannelFlag ColorCompareMethod ColorMatrixFlag ResolutionUnit
        RotateFlipType SeekOrigin SmoothingMode StringAlignment StringDigitSubstitute StringFormatFlags
        StringTrimming TextRenderingHint WarpMode WrapMode ResizeType PixelFormat PenAlignment
        ColorQuantizationMethod CompositingQuality DashCap DashStyle DataRecoveryMode DitheringMethod
        DitheringMethods FileFormat FillMode FontStyle GraphicsUnit HatchStyle HotkeyPrefix ImageFilterType
        InterpolationMode KnownColor LineCap LineJoin MatrixOrder PdfComplianceVersion PenType"""),
    "tellurix.psd.asynctask": (
        "IAsyncTask AsyncTaskProgress AsyncTaskException AsyncTask",
        "IAsyncTaskState",
        ""),
    "tellurix.psd.brushes": (
        """HatchBrush SolidBrush TransformBrush TextureBrush LinearGradientBrushBase PathGradientBrushBase
        LinearMulticolorGradientBrush PathGradientBrush LinearGradientBrush PathMulticolorGradientBrush""",
        "",
        ""),
    "tellurix.psd.coreexceptions": (
        """RdOptimizationError LimitMemoryException IndexOutOFRangeException ImageException FrameworkException
        DataMissmatchError XmpException StreamReadException OperationInterruptedException ImageSaveException
        ImageLoadException ImageCreateException CompressorException""",
        "",
        ""),
    "tellurix.psd.coreexceptions.compressors": (
        "DeflateCompressorException LzwCompressorException RleCompressorException",
        "",
        ""),
    "tellurix.psd.coreexceptions.imageformats": (
        """PngImageException TiffImageException PsdImageException JpegException Jpeg2000Exception GifImageException
        BmpImageException JpegLoadException PsdImageArgumentException PsdImageResourceException""",
        "",
        "ErrorReason"),
    "tellurix.psd.customfonthandler": (
        "CustomFontData",
        "",
        ""),
    "tellurix.psd.dithering": (
        "DitheringMode",
        "",
        ""),
    "tellurix.psd.exif": (
        "TiffDataTypeController ExifData JpegExifData",
        "",
        "ExifProperties"),
    "tellurix.psd.exif.enums": (
        "",
        "",
        """ExifGPSAltitudeRef ExifGainControl ExifLightSource ExifMeteringMode ExifOrientation ExifSaturation
        ExifSceneCaptureType ExifSensingMethod ExifSubjectDistanceRange ExifUnit ExifWhiteBalance
        ExifYCbCrPositioning ExifFlash ExifFileSource ExifColorSpace ExifContrast ExifCustomRendered
        ExifExposureMode ExifExposureProgram"""),
    "tellurix.psd.extensions": (
        """BrushExtensions ColorExtensions ColorMapExtensions ColorMatrixExtensions FileFormatExtensions
        StringFormatExtensions RotateFlipExtensions RegionExtensions RectangleExtensions PointExtensions
        PenExtensions MatrixExtensions ImageExtensions ImageAttributesExtensions GraphicsPathExtensions
        FontExtensions ColorBlendExtensions""",
        "",
        ""),
    "tellurix.psd.fileformats.ai": (
        """AiSection AiRasterImageSection AiHeader AiSetupSection AiFinalizeSection AiDataSection AiLayerSection
        AiImage""",
        "",
        "AiFormatVersion"),
    "tellurix.psd.fileformats.bmp": (
        "",
        "",
        "BitmapCompression"),
    "tellurix.psd.fileformats.core.blending": (
        "",
        "",
        "BlendMode"),
    "tellurix.psd.fileformats.core.vectorpaths": (
        """VectorShapeTransform VectorShapeRadiiRectangle VectorShapeOriginSettings VectorPathRecordFactory
        VectorPathRecord VectorShapeBoundingBox PathFillRuleRecord LengthRecord InitialFillRuleRecord
        BezierKnotRecord ClipboardRecord""",
        "IVectorPathData",
        "PathOperations VectorPathType"),
    "tellurix.psd.fileformats.jpeg": (
        "JpegLsPresetCodingParameters JFIFData",
        "",
        "SampleRoundingMode JfifDensityUnits JpegCompressionColorMode JpegCompressionMode JpegLsInterleaveMode"),
    "tellurix.psd.fileformats.jpeg2000": (
        "Jpeg2000CustomException",
        "",
        "Jpeg2000Codec"),
    "tellurix.psd.fileformats.pdf": (
        "PdfDocumentInfo PdfCoreOptions",
        "",
        ""),
    "tellurix.psd.fileformats.png": (
        "",
        "",
        "PngColorType PngFilterType"),
    "tellurix.psd.fileformats.psd": (
        "SmartObjectProvider ResourceBlock PsdColorPalette PsdImage",
        "",
        """AutoKerning ColorModes CompressionMethod FontBaseline FontCaps JustificationMode LeadingType PsdVersion
        TextOrientation ResourceBlockState"""),
    "tellurix.psd.fileformats.psd.core.rawcolor": (
        "RawColorHelper ColorComponent RawColor",
        "",
        ""),
    "tellurix.psd.fileformats.psd.layers": (
        """LayerHashCalculator LayerBlendingRangesData GlobalLayerMaskInfo ChannelInformation BlendRange
        LayerMaskData LayerResource LinkedLayersManager LayerResourcesRegistry LayerMaskDataShort
        LayerMaskDataFull Layer TextLayer ShapeLayer SectionDividerLayer LayerGroup ArtboardLayer""",
        "IShapeLayer ILayerResourceLoader IGradientColorPoint",
        "LayerFlags LayerMaskFlags"),
    "tellurix.psd.fileformats.psd.layers.adjustmentlayers": (
        """MixerChannel CmykCorrection RgbMixerChannel CmykMixerChannel AdjustmentLayer BrightnessContrastLayer
        ChannelMixerLayer ColorBalanceAdjustmentLayer CurvesLayer GradientMapLayer HueSaturationLayer
        InvertAdjustmentLayer LevelsLayer PhotoFilterLayer PosterizeLayer BlackWhiteAdjustmentLayer
        ThresholdLayer VibranceLayer ExposureLayer SelectiveColorLayer CmykChannelMixerLayer RgbChannelMixerLayer""",
        "",
        "SelectiveColorsTypes CorrectionMethodTypes"),
    "tellurix.psd.fileformats.psd.layers.animation": (
        "Frame LayerState Timeline LayerStateEffects",
        "",
        "FrameDisposalMethod"),
    "tellurix.psd.fileformats.psd.layers.filllayers": (
        "FillLayer",
        "",
        ""),
    "tellurix.psd.fileformats.psd.layers.fillsettings": (
        """GradientMapSettings GradientTransparencyPoint GradientColorPoint BaseFillSettings PatternFillSettings
        GradientFillSettings ColorFillSettings""",
        "IGradientTransparencyPoint IFillSettings IPatternFillSettings IGradientFillSettings IColorFillSettings",
        "FillType GradientType InterpolationMethod"),
    "tellurix.psd.fileformats.psd.layers.gradient": (
        "BaseGradient SolidGradient NoiseGradient",
        "",
        "GradientKind NoiseColorModel"),
    "tellurix.psd.fileformats.psd.layers.layereffects": (
        """BlendingOptions OuterGlowEffect GradientOverlayEffect ColorOverlayEffect PatternOverlayEffect
        StrokeEffect DropShadowEffect InnerShadowEffect""",
        "ILayerEffect IShadowEffect",
        "LayerEffectsTypes StrokePosition"),
    "tellurix.psd.fileformats.psd.layers.layerresources": (
        """LinkDataSource OSTypeStructure LevelChannel OSTypeStructuresRegistry TypeToolStyleInfo TypeToolLineInfo
        TypeToolFontInfo SmartResourceCreator PattResourceData FilterEffectMaskData CurvesManager ColorRangeHsl
        ClassID FillLayerResource AnimatedDataSectionStructure LmskResource LinkResource LiFeDataSource
        LiFdDataSource LclrResource IopaResource FxrpResource FXidResource CustResource CurvesDiscreteManager
        CurvesContinuousManager CmlsResource BooleanResource BaseLayerSectionResource BaseFxResource
        BaseArtboardInfoResource AdjustmentLayerResource LnsrResource LrXxResource PathShape Txt2Resource
        LuniResource LspfResource TypeToolInfo6Resource TypeToolInfoResource PlacedResource VogkResource
        MlstResource UnknownResource VectorPath LyvrResource VectorPathDataResource LyidResource PattResource
        ShmdResource PtFlResource PostResource PlLdResource VmskResource SmartObjectResource VsmsResource
        PhflResource VibAResource SoCoResource AbddResource InfxResource ImfxResource IfxsResource KnkoResource
        LsdkResource Lr32Resource Lr16Resource LnkeResource Lnk2Resource Hue2Resource LevlResource
        LayerSectionResource Lfx2Resource GrdmResource GdFlResource CurvResource ClblResource CgEdResource
        ExpaResource BritResource BlwhResource BlncResource MixrResource ArtDResource NvrtResource ArtBResource
        PhflResourceVersion3 Lnk3Resource SoLdResource SoLeResource PhflResourceVersion2""",
        "IPlacedLayerResource IPathShape IPath IOSTypeStructureLoader ISmartObjectLayerResource",
        """LayerLockType LayerSectionSubtype LayerSectionType LinkDataSourceType LnsrResourceType PlacedLayerType
        SheetColorHighlightEnum"""),
    "tellurix.psd.fileformats.psd.layers.layerresources.strokeresources": (
        "VstkResource VscgResource StrokeSettings",
        "IStrokeSettings",
        "LineCapType LineJoinType"),
    "tellurix.psd.fileformats.psd.layers.layerresources.typetoolinfostructures": (
        """DescriptorStructure ClassStructure BooleanStructure AliasStructure DoubleStructure ReferenceStructure
        UnknownStructure UnitStructure UnitArrayStructure StringStructure EnumeratedDescriptorStructure
        RawDataStructure PropertyStructure PathStructure OffsetStructure ObjectArrayStructure NameStructure
        ListStructure IntegerStructure EnumeratedReferenceStructure""",
        "",
        "UnitTypes"),
    "tellurix.psd.fileformats.psd.layers.smartfilters": (
        """SmartFilters SmartFilter UnknownSmartFilter GaussianBlurSmartFilter SharpenSmartFilter
        AddNoiseSmartFilter DisplaceSmartFilter""",
        "",
        "DisplacementMethod NoiseDistribution UndefinedAreas"),
    "tellurix.psd.fileformats.psd.layers.smartfilters.rendering": (
        "",
        "ISmartFilterRenderer",
        ""),
    "tellurix.psd.fileformats.psd.layers.smartobjects": (
        "SmartObjectLayer",
        "",
        "SmartObjectType"),
    "tellurix.psd.fileformats.psd.layers.text": (
        "TextFontInfo",
        "ITextStyle ITextPortion ITextParagraph IText",
        ""),
    "tellurix.psd.fileformats.psd.layers.warp": (
        "WarpSettings",
        "",
        "RenderQuality WarpRotates WarpStyles"),
    "tellurix.psd.fileformats.psd.resources": (
        """FixedPointDecimal GuideResource LayerSelectionIdsResource LayerGroupsEnabledResource
        PixelAspectRatioResource IccProfileResource IccUntaggedResource LayerStateInformationResource
        LayerGroupInformationResource PrintFlagsResource CaptionDigestResource GridAndGuidesResouce
        GlobalAngleResource GlobalAltitudeResource DocumentSpecificIdsResource ColorTransferFunctionsResource
        ColorHalftoneInformationResource AnimatedDataSectionResource BackgroundColorResource PrintScaleResource
        BorderInformationResource QuickMaskInformationResource ThumbnailResource XmpResource WorkingPathResource
        WatermarkResource VersionInfoResource UrlListResource UnknownResource UnicodeAlphaNamesResource
        TransparencyIndexResource ResolutionInfoResource Thumbnail4Resource""",
        "",
        "GuideDirection ThumbnailFormat"),
    "tellurix.psd.fileformats.psd.resources.enums": (
        "",
        "",
        "ColorSpace"),
    "tellurix.psd.fileformats.psd.resources.resolutionenums": (
        "",
        "",
        "PhysicalUnit ResolutionUnit"),
    "tellurix.psd.fileformats.tiff": (
        "TiffDataType TiffExifIfd TiffRational TiffSRational",
        "",
        ""),
    "tellurix.psd.fileformats.tiff.enums": (
        "",
        "",
        """TiffDataTypes TiffExpectedFormat TiffFileStandards TiffFillOrders TiffCompressions Group3Options
        TiffAlphaStorage TiffByteOrder TiffNewSubFileTypes TiffThresholds TiffPhotometrics TiffPlanarConfigs
        TiffPredictor TiffResolutionUnits TiffOrientations TiffTags TiffSampleFormats"""),
    "tellurix.psd.fileformats.tiff.filemanagement": (
        "TiffStreamReader TiffStreamWriter",
        "",
        ""),
    "tellurix.psd.flatarray.exceptions": (
        "FlatArrayException",
        "",
        ""),
    "tellurix.psd.imagefilters.filteroptions": (
        """FilterOptionsBase BilateralSmoothingFilterOptions SmallRectangularFilterOptions MedianFilterOptions
        DeconvolutionFilterOptions ConvolutionFilterOptions BigRectangularFilterOptions GaussianBlurFilterOptions
        MotionWienerFilterOptions GaussWienerFilterOptions SharpenFilterOptions""",
        "",
        ""),
    "tellurix.psd.imageloadoptions": (
        "PsdLoadOptions PngLoadOptions Jpeg2000LoadOptions",
        "",
        "ReadOnlyMode"),
    "tellurix.psd.imageoptions": (
        """TiffOptionsUtils RenderResult RdOptimizerSettings GraphicsOptions MultiPageOptions BmpOptions GifOptions
        Jpeg2000Options JpegOptions PdfOptions PngOptions VectorRasterizationOptions PsdOptions TiffOptions
        CmxRasterizationOptions""",
        "",
        "MultiPageMode PositioningTypes RenderErrorCode TiffOptionsError TypeOfEntities"),
    "tellurix.psd.interfaces": (
        "",
        "IObjectWithSizeF",
        ""),
    "tellurix.psd.memorymanagement": (
        "Configuration",
        "",
        ""),
    "tellurix.psd.multithreading": (
        "InterruptMonitor",
        "",
        ""),
    "tellurix.psd.palettehelper": (
        "AdjustPalette",
        "",
        ""),
    "tellurix.psd.progressmanagement": (
        "ProgressEventHandlerInfo",
        "",
        "EventType"),
    "tellurix.psd.shapesegments": (
        "LineSegment BezierSegment",
        "",
        ""),
    "tellurix.psd.shapes": (
        """RectangleProjectedShape PolygonShape RectangleShape BezierShape TextShape CurveShape EllipseShape
        PieShape ArcShape""",
        "",
        ""),
    "tellurix.psd.sources": (
        "StreamSource FileSource FileCreateSource FileOpenSource",
        "",
        ""),
    "tellurix.psd.xmp": (
        """Namespaces XmpArrayHelper XmpElementBase XmpPackageBaseCollection XmpPacketWrapper XmpTrailerPi
        XmpRdfRoot XmpPackage XmpMeta XmpHeaderPi LangAlt XmpArray""",
        "IXmlValue",
        "XmpArrayType"),
    "tellurix.psd.xmp.schemas.dublincore": (
        "DublinCorePackage",
        "",
        ""),
    "tellurix.psd.xmp.schemas.pdf": (
        "PdfPackage",
        "",
        ""),
    "tellurix.psd.xmp.schemas.photoshop": (
        "Layer PhotoshopPackage",
        "",
        "ColorMode"),
    "tellurix.psd.xmp.schemas.xmpbaseschema": (
        "XmpBasicPackage",
        "",
        ""),
    "tellurix.psd.xmp.schemas.xmpdm": (
        "AudioChannelType AudioSampleType TimeFormat XmpDynamicMediaPackage Timecode Time ProjectLink",
        "",
        "ProjectType"),
    "tellurix.psd.xmp.schemas.xmpmm": (
        "XmpMediaManagementPackage",
        "",
        ""),
    "tellurix.psd.xmp.schemas.xmprm": (
        "XmpRightsManagementPackage",
        "",
        ""),
    "tellurix.psd.xmp.types": (
        "XmpTypeBase",
        "IXmpType",
        ""),
    "tellurix.psd.xmp.types.basic": (
        "XmpBoolean XmpDate XmpInteger XmpReal XmpText",
        "",
        ""),
    "tellurix.psd.xmp.types.complex": (
        "ComplexTypeBase",
        "",
        ""),
    "tellurix.psd.xmp.types.complex.colorant": (
        "ColorantBase ColorantRgb ColorantCmyk ColorantLab",
        "",
        "ColorType ColorMode"),
    "tellurix.psd.xmp.types.complex.dimensions": (
        "Dimensions",
        "",
        ""),
    "tellurix.psd.xmp.types.complex.font": (
        "Font",
        "",
        ""),
    "tellurix.psd.xmp.types.complex.resourceevent": (
        "ResourceEvent",
        "",
        ""),
    "tellurix.psd.xmp.types.complex.resourceref": (
        "ResourceRef",
        "",
        ""),
    "tellurix.psd.xmp.types.complex.thumbnail": (
        "Thumbnail",
        "",
        ""),
    "tellurix.psd.xmp.types.complex.version": (
        "Version",
        "",
        ""),
    "tellurix.psd.xmp.types.derived": (
        "RenditionClass XmpGuid Rational XmpMimeType XmpLocale XmpAgentName",
        "",
        ""),
    "tellurix.psd._rezado._generic": (
        " ".join("_ArrayWrapper_%s _IterWrapper_%s" % (h, h) for h in GENERIC_HASHES)
        + " _IterableWrapper_1C150A13 _IterableWrapper_8294CCCD _IterableWrapper_EDC0CD97 _ListWrapper_EDC0CD97",
        "",
        ""),
}

REGISTERED = {module: tuple(group.split() for group in groups) for module, groups in _LISTED.items()}

# Submodules that register their enumerations ahead of their static types and interfaces
# (the others register them last).
ENUMERATIONS_FIRST = {"tellurix.psd.fileformats.ai"}

# submodule: (static types, interface types, enumerations), counted
BY_SUBMODULE = {module: tuple(len(group) for group in groups) for module, groups in REGISTERED.items()}

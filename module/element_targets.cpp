// The described types behind the element kinds of the generic callback table, so
// that a list or sequence standing for a typed array is read item by item with the
// element type's own converter.
#include <cstring>
#include <mutex>

#include "../runtime/element_readers.h"
#include "member_calls.h"
#include "registration_tables.h"

namespace tlx {
namespace {

// The kind decides both which generated table row_of searches and which converter
// convert_described_element calls. kClass and kValueType share the static type table but part at
// the converter, so Layer and Point are looked up alike yet written to out as different record
// types.
enum class TargetKind { kClass, kValueType, kInterface, kEnumeration, kNone };

// python_name must equal the name in the generated table character for character, since the lookup
// is a strcmp.
struct ElementTarget {
    TargetKind kind;
    const char* python_name;  // the full name of the element type
};

// A kind without a row here is no error yet: it gets kNone, then row -1, and becomes a TypeError
// only when an element of that kind is read.
ElementTarget target_of(protocol::ElementKind kind) {
    switch (kind) {
// The first argument is pasted onto kElement_ to form the case label, so the Point row becomes
// case kElement_Point returning {kValueType, "tellurix.psd.Point"}.
#define TLX_TARGET(element, target_kind, name) \
    case protocol::kElement_##element: return {TargetKind::target_kind, name};
        TLX_TARGET(CmykColor, kValueType, "tellurix.psd.CmykColor")
        TLX_TARGET(Color, kValueType, "tellurix.psd.Color")
        TLX_TARGET(ColorMap, kClass, "tellurix.psd.ColorMap")
        TLX_TARGET(Figure, kClass, "tellurix.psd.Figure")
        TLX_TARGET(BezierKnotRecord, kClass, "tellurix.psd.fileformats.core.vectorpaths.BezierKnotRecord")
        TLX_TARGET(VectorPathRecord, kClass, "tellurix.psd.fileformats.core.vectorpaths.VectorPathRecord")
        TLX_TARGET(VectorShapeOriginSettings, kClass,
                   "tellurix.psd.fileformats.core.vectorpaths.VectorShapeOriginSettings")
        TLX_TARGET(ColorComponent, kClass, "tellurix.psd.fileformats.psd.core.rawcolor.ColorComponent")
        TLX_TARGET(Frame, kClass, "tellurix.psd.fileformats.psd.layers.animation.Frame")
        TLX_TARGET(LayerState, kClass, "tellurix.psd.fileformats.psd.layers.animation.LayerState")
        TLX_TARGET(BlendRange, kClass, "tellurix.psd.fileformats.psd.layers.BlendRange")
        TLX_TARGET(ChannelInformation, kClass, "tellurix.psd.fileformats.psd.layers.ChannelInformation")
        TLX_TARGET(IGradientTransparencyPoint, kInterface,
                   "tellurix.psd.fileformats.psd.layers.fillsettings.IGradientTransparencyPoint")
        TLX_TARGET(IGradientColorPoint, kInterface, "tellurix.psd.fileformats.psd.layers.IGradientColorPoint")
        TLX_TARGET(Layer, kClass, "tellurix.psd.fileformats.psd.layers.Layer")
        TLX_TARGET(ILayerEffect, kInterface, "tellurix.psd.fileformats.psd.layers.layereffects.ILayerEffect")
        TLX_TARGET(LayerResource, kClass, "tellurix.psd.fileformats.psd.layers.LayerResource")
        TLX_TARGET(FilterEffectMaskData, kClass,
                   "tellurix.psd.fileformats.psd.layers.layerresources.FilterEffectMaskData")
        TLX_TARGET(IPathShape, kInterface, "tellurix.psd.fileformats.psd.layers.layerresources.IPathShape")
        TLX_TARGET(LinkDataSource, kClass, "tellurix.psd.fileformats.psd.layers.layerresources.LinkDataSource")
        TLX_TARGET(OSTypeStructure, kClass, "tellurix.psd.fileformats.psd.layers.layerresources.OSTypeStructure")
        TLX_TARGET(PattResourceData, kClass, "tellurix.psd.fileformats.psd.layers.layerresources.PattResourceData")
        TLX_TARGET(TypeToolFontInfo, kClass, "tellurix.psd.fileformats.psd.layers.layerresources.TypeToolFontInfo")
        TLX_TARGET(TypeToolLineInfo, kClass, "tellurix.psd.fileformats.psd.layers.layerresources.TypeToolLineInfo")
        TLX_TARGET(TypeToolStyleInfo, kClass,
                   "tellurix.psd.fileformats.psd.layers.layerresources.TypeToolStyleInfo")
        TLX_TARGET(SmartFilter, kClass, "tellurix.psd.fileformats.psd.layers.smartfilters.SmartFilter")
        TLX_TARGET(ITextPortion, kInterface, "tellurix.psd.fileformats.psd.layers.text.ITextPortion")
        TLX_TARGET(ResourceBlock, kClass, "tellurix.psd.fileformats.psd.ResourceBlock")
        TLX_TARGET(GuideResource, kClass, "tellurix.psd.fileformats.psd.resources.GuideResource")
        TLX_TARGET(TiffSampleFormats, kEnumeration, "tellurix.psd.fileformats.tiff.enums.TiffSampleFormats")
        TLX_TARGET(TiffDataType, kClass, "tellurix.psd.fileformats.tiff.TiffDataType")
        TLX_TARGET(TiffRational, kClass, "tellurix.psd.fileformats.tiff.TiffRational")
        TLX_TARGET(TiffSRational, kClass, "tellurix.psd.fileformats.tiff.TiffSRational")
        TLX_TARGET(VectorRasterizationOptions, kClass, "tellurix.psd.imageoptions.VectorRasterizationOptions")
        TLX_TARGET(IntRange, kClass, "tellurix.psd.IntRange")
        TLX_TARGET(Point, kValueType, "tellurix.psd.Point")
        TLX_TARGET(PointF, kValueType, "tellurix.psd.PointF")
        TLX_TARGET(Rectangle, kValueType, "tellurix.psd.Rectangle")
        TLX_TARGET(RectangleF, kValueType, "tellurix.psd.RectangleF")
        TLX_TARGET(Shape, kClass, "tellurix.psd.Shape")
#undef TLX_TARGET
        default: return {TargetKind::kNone, nullptr};
    }
}

// The row of the target in its generated table, -1 when it has none (an enumeration
// whose members are not described yet is not registered).
int row_of(const ElementTarget& target) {
    // The index found has meaning only in the table searched: row 3 of kInterfaces is unrelated to
    // row 3 of kStaticTypes, so the kind must travel with the row. For kNone nothing is compared,
    // and its null name never reaches strcmp.
    switch (target.kind) {
        case TargetKind::kClass:
        case TargetKind::kValueType:
            for (int i = 0; i < generated::kStaticTypeCount; ++i) {
                if (std::strcmp(generated::kStaticTypes[i].tp_name, target.python_name) == 0) return i;
            }
            return -1;
        case TargetKind::kInterface:
            for (int i = 0; i < generated::kInterfaceCount; ++i) {
                if (std::strcmp(generated::kInterfaces[i].spec_name, target.python_name) == 0) return i;
            }
            return -1;
        case TargetKind::kEnumeration:
            for (int i = 0; i < generated::kEnumCount; ++i) {
                if (std::strcmp(generated::kEnums[i].qualified_name, target.python_name) == 0) return i;
            }
            return -1;
        default:
            return -1;
    }
}

struct ResolvedTarget {
    TargetKind kind = TargetKind::kNone;
    int row = -1;
};

// Resolves all kinds on the first call and afterwards only reads the array, so the string searches
// are not repeated for each list item. The kind is used as an unchecked index and must lie between
// 0 and kElementKindCount - 1.
const ResolvedTarget& resolved(protocol::ElementKind kind) {
    static ResolvedTarget targets[protocol::kElementKindCount];
    static std::once_flag once;
    // Concurrent first callers wait here until the whole array is filled. It is not written again
    // afterwards, so the returned reference can be read without a lock.
    std::call_once(once, [] {
        for (int k = 0; k < protocol::kElementKindCount; ++k) {
            const ElementTarget target = target_of(static_cast<protocol::ElementKind>(k));
            targets[k] = {target.kind, row_of(target)};
        }
    });
    return targets[kind];
}

}  // namespace

// What out must point to follows from the kind: a ManagedHandle for a class, a ValueRecord for a
// value type or an interface, an int32_t for an enumeration. Nothing here checks it, so the caller
// must supply room of the right type. The result is 1 on success and 0 on failure.
int convert_described_element(protocol::ElementKind kind, const char* kind_name, PyObject* item, void* out) {
    const ResolvedTarget& target = resolved(kind);
    // This has to come before the switch: the converters take the row as an index, and kNone,
    // whose row is always -1, would otherwise land in the default branch and be treated as an
    // enumeration.
    if (target.row < 0) {
        PyErr_Format(PyExc_TypeError, "reading '%s' elements is not supported", kind_name);
        return 0;
    }
    switch (target.kind) {
        case TargetKind::kClass:
            return class_from_python(target.row, item, static_cast<protocol::ManagedHandle*>(out));
        case TargetKind::kValueType:
            return value_type_from_python(target.row, item, static_cast<protocol::ValueRecord*>(out));
        case TargetKind::kInterface:
            return interface_from_python(target.row, item, static_cast<protocol::ValueRecord*>(out));
        default: {
            // The converter fills a Word while the target is an int32_t, so the value goes through
            // a local and is narrowed. When the conversion fails, out is left untouched.
            Word value{};
            if (!enum_from_python(target.row, item, &value)) return 0;
            *static_cast<int32_t*>(out) = static_cast<int32_t>(value.i);
            return 1;
        }
    }
}

}  // namespace tlx

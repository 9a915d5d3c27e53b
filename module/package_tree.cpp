#include "package_tree.h"

#include <array>

#include "startup_errors.h"

namespace tlx {
namespace {

const char* const kRootName = "tellurix.psd";

struct SubmoduleRow {
    const char* full_name;
    const char* attribute;
    size_t parent;  // 0 the root, else the 1-based row of the parent
    bool is_package;
};

// Depth first: a package's whole subtree comes before its next sibling.
const SubmoduleRow kSubmodules[kSubmoduleCount] = {
    {"tellurix.psd.asynctask", "asynctask", 0, false},
    {"tellurix.psd.brushes", "brushes", 0, false},
    {"tellurix.psd.coreexceptions", "coreexceptions", 0, true},
    {"tellurix.psd.coreexceptions.compressors", "compressors", 3, false},
    {"tellurix.psd.coreexceptions.imageformats", "imageformats", 3, false},
    {"tellurix.psd.customfonthandler", "customfonthandler", 0, false},
    {"tellurix.psd.dithering", "dithering", 0, false},
    {"tellurix.psd.exif", "exif", 0, true},
    {"tellurix.psd.exif.enums", "enums", 8, false},
    {"tellurix.psd.extensions", "extensions", 0, false},
    {"tellurix.psd.fileformats", "fileformats", 0, true},
    {"tellurix.psd.fileformats.ai", "ai", 11, false},
    {"tellurix.psd.fileformats.bmp", "bmp", 11, false},
    {"tellurix.psd.fileformats.core", "core", 11, true},
    {"tellurix.psd.fileformats.core.blending", "blending", 14, false},
    {"tellurix.psd.fileformats.core.vectorpaths", "vectorpaths", 14, false},
    {"tellurix.psd.fileformats.jpeg", "jpeg", 11, false},
    {"tellurix.psd.fileformats.jpeg2000", "jpeg2000", 11, false},
    {"tellurix.psd.fileformats.pdf", "pdf", 11, false},
    {"tellurix.psd.fileformats.png", "png", 11, false},
    {"tellurix.psd.fileformats.psd", "psd", 11, true},
    {"tellurix.psd.fileformats.psd.core", "core", 21, true},
    {"tellurix.psd.fileformats.psd.core.rawcolor", "rawcolor", 22, false},
    {"tellurix.psd.fileformats.psd.layers", "layers", 21, true},
    {"tellurix.psd.fileformats.psd.layers.adjustmentlayers", "adjustmentlayers", 24, false},
    {"tellurix.psd.fileformats.psd.layers.animation", "animation", 24, false},
    {"tellurix.psd.fileformats.psd.layers.filllayers", "filllayers", 24, false},
    {"tellurix.psd.fileformats.psd.layers.fillsettings", "fillsettings", 24, false},
    {"tellurix.psd.fileformats.psd.layers.gradient", "gradient", 24, false},
    {"tellurix.psd.fileformats.psd.layers.layereffects", "layereffects", 24, false},
    {"tellurix.psd.fileformats.psd.layers.layerresources", "layerresources", 24, true},
    {"tellurix.psd.fileformats.psd.layers.layerresources.strokeresources", "strokeresources", 31, false},
    {"tellurix.psd.fileformats.psd.layers.layerresources.typetoolinfostructures", "typetoolinfostructures", 31, false},
    {"tellurix.psd.fileformats.psd.layers.smartfilters", "smartfilters", 24, true},
    {"tellurix.psd.fileformats.psd.layers.smartfilters.rendering", "rendering", 34, false},
    {"tellurix.psd.fileformats.psd.layers.smartobjects", "smartobjects", 24, false},
    {"tellurix.psd.fileformats.psd.layers.text", "text", 24, false},
    {"tellurix.psd.fileformats.psd.layers.warp", "warp", 24, false},
    {"tellurix.psd.fileformats.psd.resources", "resources", 21, true},
    {"tellurix.psd.fileformats.psd.resources.enums", "enums", 39, false},
    {"tellurix.psd.fileformats.psd.resources.resolutionenums", "resolutionenums", 39, false},
    {"tellurix.psd.fileformats.tiff", "tiff", 11, true},
    {"tellurix.psd.fileformats.tiff.enums", "enums", 42, false},
    {"tellurix.psd.fileformats.tiff.filemanagement", "filemanagement", 42, false},
    {"tellurix.psd.flatarray", "flatarray", 0, true},
    {"tellurix.psd.flatarray.exceptions", "exceptions", 45, false},
    {"tellurix.psd.imagefilters", "imagefilters", 0, true},
    {"tellurix.psd.imagefilters.filteroptions", "filteroptions", 47, false},
    {"tellurix.psd.imageloadoptions", "imageloadoptions", 0, false},
    {"tellurix.psd.imageoptions", "imageoptions", 0, false},
    {"tellurix.psd.interfaces", "interfaces", 0, false},
    {"tellurix.psd.memorymanagement", "memorymanagement", 0, false},
    {"tellurix.psd.multithreading", "multithreading", 0, false},
    {"tellurix.psd.palettehelper", "palettehelper", 0, false},
    {"tellurix.psd.progressmanagement", "progressmanagement", 0, false},
    {"tellurix.psd.shapesegments", "shapesegments", 0, false},
    {"tellurix.psd.shapes", "shapes", 0, false},
    {"tellurix.psd.sources", "sources", 0, false},
    {"tellurix.psd.xmp", "xmp", 0, true},
    {"tellurix.psd.xmp.schemas", "schemas", 59, true},
    {"tellurix.psd.xmp.schemas.dublincore", "dublincore", 60, false},
    {"tellurix.psd.xmp.schemas.pdf", "pdf", 60, false},
    {"tellurix.psd.xmp.schemas.photoshop", "photoshop", 60, false},
    {"tellurix.psd.xmp.schemas.xmpbaseschema", "xmpbaseschema", 60, false},
    {"tellurix.psd.xmp.schemas.xmpdm", "xmpdm", 60, false},
    {"tellurix.psd.xmp.schemas.xmpmm", "xmpmm", 60, false},
    {"tellurix.psd.xmp.schemas.xmprm", "xmprm", 60, false},
    {"tellurix.psd.xmp.types", "types", 59, true},
    {"tellurix.psd.xmp.types.basic", "basic", 68, false},
    {"tellurix.psd.xmp.types.complex", "complex", 68, true},
    {"tellurix.psd.xmp.types.complex.colorant", "colorant", 70, false},
    {"tellurix.psd.xmp.types.complex.dimensions", "dimensions", 70, false},
    {"tellurix.psd.xmp.types.complex.font", "font", 70, false},
    {"tellurix.psd.xmp.types.complex.resourceevent", "resourceevent", 70, false},
    {"tellurix.psd.xmp.types.complex.resourceref", "resourceref", 70, false},
    {"tellurix.psd.xmp.types.complex.thumbnail", "thumbnail", 70, false},
    {"tellurix.psd.xmp.types.complex.version", "version", 70, false},
    {"tellurix.psd.xmp.types.derived", "derived", 68, false},
    {"tellurix.psd._rezado", "_rezado", 0, false},
    {"tellurix.psd._rezado._interop", "_interop", 79, false},
    {"tellurix.psd._rezado._generic", "_generic", 79, false},};

PyMethodDef no_functions[] = {{nullptr, nullptr, 0, nullptr}};

std::array<PyModuleDef, kSubmoduleCount>& submodule_definitions() {
    static std::array<PyModuleDef, kSubmoduleCount> definitions = [] {
        std::array<PyModuleDef, kSubmoduleCount> built;
        for (size_t i = 0; i < kSubmoduleCount; ++i) {
            built[i] = {PyModuleDef_HEAD_INIT, kSubmodules[i].full_name, nullptr, -1, no_functions,
                        nullptr,               nullptr,                  nullptr, nullptr};
        }
        return built;
    }();
    return definitions;
}

const char* parent_name(const SubmoduleRow& row) {
    return row.parent == 0 ? kRootName : kSubmodules[row.parent - 1].full_name;
}

// Adds a new value under a name; on failure the value is released.
bool add_new_value(PyObject* module, const char* name, PyObject* value) {
    if (value == nullptr) return false;
    if (PyModule_AddObject(module, name, value) < 0) {
        Py_DECREF(value);
        return false;
    }
    return true;
}

}  // namespace

const char* submodule_name(size_t index) { return kSubmodules[index].full_name; }

bool build_package_tree(PyObject* root, PyObject* submodules[kSubmoduleCount]) {
    auto& definitions = submodule_definitions();
    for (size_t i = 0; i < kSubmoduleCount; ++i) {
        const SubmoduleRow& row = kSubmodules[i];
        PyObject* module = startup_fault(kCreateModule, row.full_name) ? nullptr
                                                                         : PyModule_Create2(&definitions[i], 1013);
        if (module == nullptr) {
            raise_module_init_error(kCreateModule, row.full_name);
            return false;
        }
        PyObject* parent = row.parent == 0 ? root : submodules[row.parent - 1];
        if (startup_fault(kAttachSubmodule, row.full_name) || PyModule_AddObject(parent, row.attribute, module) < 0) {
            raise_module_init_error_pair(kAttachSubmodule, parent_name(row), row.full_name);
            Py_DECREF(module);
            return false;
        }
        submodules[i] = module;  // borrowed: the parent owns it now
        const char* package = row.is_package ? row.full_name : parent_name(row);
        const bool package_set = !startup_fault(kSetPackageAttributes, row.full_name) &&
                                 add_new_value(module, "__package__", PyUnicode_FromString(package));
        if (!package_set || (row.is_package && !add_new_value(module, "__path__", PyList_New(0)))) {
            raise_module_init_error(kSetPackageAttributes, row.full_name);
            return false;
        }
    }
    return true;
}

}  // namespace tlx

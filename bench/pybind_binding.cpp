// The pybind11 side of the call benchmark: the Image-like class of raw_binding.c,
// written the way pybind11 is usually used (lambdas over the same kind of engine
// table, overloads by repeated definitions, std::vector for the list).
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace py = pybind11;

namespace {

// The initialisers make a new object read as width 0, no palette, format 0 and hint 0, so the
// getters are well defined straight after creation.
struct EngineObject {
    int32_t width = 0;
    int32_t use_palette = 0;
    int32_t file_format = 0;
    int32_t buffer_size_hint = 0;
};

// Handles are opaque here: create makes one, release ends it, and the calls in between take it
// back unchanged. Failure does not show in a return value; it is reported through engine_failed,
// so a caller has to look at that flag after the call.
struct EngineTable {
    void* (*create)();
    void (*release)(void* handle);
    int32_t (*get_width)(void* handle);
    int32_t (*get_use_palette)(void* handle);
    int32_t (*get_file_format)(void* handle);
    const char* (*get_name)(void* handle);
    int32_t (*get_buffer_size_hint)(void* handle);
    void (*set_buffer_size_hint)(void* handle, int32_t value);
    void (*resize)(void* handle, int32_t width, int32_t height);
    int32_t (*get_proportional_width)(int32_t width, int32_t height, int32_t new_height);
    int32_t (*can_load)(const void* path, const void* stream, const void* options);
    void* (*load)(const void* path, const void* stream, const void* options);
    void* (*get_default_options)(void* handle, const int32_t* values, size_t count);
    int32_t (*equals)(void* a, void* b);
    int32_t (*hash)(void* handle);
};

bool engine_failed = false;
// Meaningful only while engine_failed is set; method_called writes both together. It points at a
// string literal, so nobody frees it.
const char* engine_message = nullptr;
bool methods_raise = false;

// noinline and noipa keep each entry a real call: the compiler may neither merge the body into a
// caller nor use what it knows of the body to simplify the call. Without them the measured cost
// could shrink away.
#define ENGINE_FUNCTION [[gnu::noinline, gnu::noipa]] static

// Sets the flag and returns normally, so the engine function that called it still finishes and
// returns a value. The binding discards that value when check() throws.
ENGINE_FUNCTION void method_called() {
    if (methods_raise) {
        engine_failed = true;
        engine_message = "Proxy error(System.NotImplementedException): The method or operation is not implemented";
    }
}

EngineObject* object_of(void* handle) { return static_cast<EngineObject*>(handle); }

ENGINE_FUNCTION void* engine_create() { return new EngineObject; }
ENGINE_FUNCTION void engine_release(void* handle) { delete object_of(handle); }
ENGINE_FUNCTION int32_t engine_get_width(void* handle) { return object_of(handle)->width; }
ENGINE_FUNCTION int32_t engine_get_use_palette(void* handle) { return object_of(handle)->use_palette; }
ENGINE_FUNCTION int32_t engine_get_file_format(void* handle) { return object_of(handle)->file_format; }
ENGINE_FUNCTION const char* engine_get_name(void* handle) { return handle != nullptr ? "image.psd" : nullptr; }
ENGINE_FUNCTION int32_t engine_get_buffer_size_hint(void* handle) { return object_of(handle)->buffer_size_hint; }
ENGINE_FUNCTION void engine_set_buffer_size_hint(void* handle, int32_t value) {
    object_of(handle)->buffer_size_hint = value;
}
// The sum is kept so that both arguments have a visible effect: resize(640, 480) leaves width at
// 1120. The store comes before method_called, so it stays even when the call is reported as
// failed.
ENGINE_FUNCTION void engine_resize(void* handle, int32_t width, int32_t height) {
    object_of(handle)->width = width + height;
    method_called();
}
ENGINE_FUNCTION int32_t engine_get_proportional_width(int32_t width, int32_t height, int32_t new_height) {
    method_called();
    // Multiplying before dividing keeps the fraction until the end: width 3, height 2 and new
    // height 4 give 12 / 2 = 6, where 3 / 2 first would give 4. A zero height yields 0 instead of
    // a division by zero.
    return height != 0 ? width * new_height / height : 0;
}
ENGINE_FUNCTION int32_t engine_can_load(const void* path, const void* stream, const void* options) {
    method_called();
    return path != nullptr || stream != nullptr || options != nullptr;
}
ENGINE_FUNCTION void* engine_load(const void*, const void*, const void*) {
    method_called();
    return nullptr;
}
ENGINE_FUNCTION void* engine_get_default_options(void* handle, const int32_t* values, size_t count) {
    // Only the last value is kept: [3, 7, 9] sets width to 9, and an empty array sets it to 0
    // without reading values.
    object_of(handle)->width = count > 0 ? values[count - 1] : 0;
    method_called();
    return nullptr;
}
ENGINE_FUNCTION int32_t engine_equals(void* a, void* b) { return a == b; }
// Follows engine_equals: the same handle gives the same hash. The shift drops the low four address
// bits, so 0x1230 becomes 0x123, and the cast keeps 32 bits of the rest.
ENGINE_FUNCTION int32_t engine_hash(void* handle) {
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(handle) >> 4);
}

// Filled by position, so the order must match EngineTable. Several getters and hash share one
// signature, and swapping two of those would compile without complaint.
EngineTable engine_table = {
    engine_create,        engine_release,
    engine_get_width,     engine_get_use_palette,
    engine_get_file_format, engine_get_name,
    engine_get_buffer_size_hint, engine_set_buffer_size_hint,
    engine_resize,        engine_get_proportional_width,
    engine_can_load,      engine_load,
    engine_get_default_options, engine_equals,
    engine_hash,
};

// Filled when the module starts, so the calls go through the table.
EngineTable* table = nullptr;

// The flag is cleared before the throw; otherwise the next successful call would raise the old
// error again. pybind11 turns the std::runtime_error into a Python RuntimeError.
void check() {
    if (engine_failed) {
        engine_failed = false;
        throw std::runtime_error(engine_message);
    }
}

// The engine call is the argument, so it has finished before the body tests the flag. That lets a
// getter call and check in one expression, and a failed call's value never reaches Python.
template <typename T>
T checked(T value) {
    check();
    return value;
}

enum class FileFormat : int32_t { UNDEFINED = 0, BMP = 2, PSD = 0x40 };

struct Image;

// Owns one engine object from constructor to destructor. Copying is deleted because two copies
// would release the same handle twice.
struct Options {
    void* handle;
    Options() : handle(table->create()) { check(); }
    ~Options() { table->release(handle); }
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;
};
struct Stream {};

struct Image {
    void* handle;
    Image() : handle(table->create()) { check(); }
    // Adopts a handle that load returned, without creating another or checking the flag; the
    // caller has already done the check. From here the destructor releases it.
    explicit Image(void* owned) : handle(owned) {}
    ~Image() { table->release(handle); }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
};

// A null handle becomes None. Otherwise take_ownership makes the Python object delete the Image,
// which in turn releases the handle.
py::object image_or_none(void* handle) {
    if (handle == nullptr) return py::none();
    return py::cast(new Image(handle), py::return_value_policy::take_ownership);
}

}  // namespace

PYBIND11_MODULE(tlxbench_pybind, m) {
    // Has to be set before Python can construct an Options or Image, since their constructors and
    // destructors go through this pointer.
    table = &engine_table;
    // The two constructors with an argument use it only to select the overload. The source is not
    // read, so the result is a fresh object with its own handle.
    py::class_<Options>(m, "Options")
        .def(py::init<>())
        .def(py::init([](const Options&) { return new Options(); }), py::arg("options"))
        .def(py::init([](const Image&) { return new Options(); }), py::arg("image"));
    py::class_<Stream>(m, "Stream").def(py::init<>());
    py::enum_<FileFormat>(m, "FileFormat", py::arithmetic())
        .value("UNDEFINED", FileFormat::UNDEFINED)
        .value("BMP", FileFormat::BMP)
        .value("PSD", FileFormat::PSD);

    py::class_<Image>(m, "Image")
        .def(py::init<>())
        .def_property_readonly("width", [](const Image& self) { return checked(table->get_width(self.handle)); })
        .def_property_readonly("use_palette",
                               [](const Image& self) { return checked(table->get_use_palette(self.handle)) != 0; })
        .def_property_readonly("file_format",
                               [](const Image& self) {
                                   // FileFormat has a fixed int32_t underlying type, so the cast
                                   // is defined even for a number that has no enumerator.
                                   return static_cast<FileFormat>(checked(table->get_file_format(self.handle)));
                               })
        .def_property_readonly("name",
                               [](const Image& self) -> py::object {
                                   // The check runs before the null test, so a failed call raises
                                   // instead of passing for an image without a name.
                                   const char* name = checked(table->get_name(self.handle));
                                   if (name == nullptr) return py::none();
                                   return py::str(name);
                               })
        .def_property(
            "buffer_size_hint", [](const Image& self) { return checked(table->get_buffer_size_hint(self.handle)); },
            [](Image& self, int32_t value) {
                table->set_buffer_size_hint(self.handle, value);
                check();
            })
        .def(
            "resize",
            [](Image& self, int32_t width, int32_t height) {
                table->resize(self.handle, width, height);
                check();
            },
            py::arg("new_width"), py::arg("new_height"))
        .def_static(
            "get_proportional_width",
            [](int32_t width, int32_t height, int32_t new_height) {
                return checked(table->get_proportional_width(width, height, new_height));
            },
            py::arg("width"), py::arg("height"), py::arg("new_height"))
        .def_static(
            "can_load",
            [](const std::string& path) { return checked(table->can_load(path.c_str(), nullptr, nullptr)) != 0; },
            py::arg("file_path"))
        .def_static(
            "can_load",
            [](const std::string& path, const Options& options) {
                // The engine gets the address of the C++ Options object, not the handle inside it;
                // engine_can_load only compares it with null.
                return checked(table->can_load(path.c_str(), nullptr, &options)) != 0;
            },
            py::arg("file_path"), py::arg("load_options"))
        .def_static(
            "can_load",
            [](const Stream& stream) { return checked(table->can_load(nullptr, &stream, nullptr)) != 0; },
            py::arg("stream"))
        .def_static(
            "can_load",
            [](const Stream& stream, const Options& options) {
                return checked(table->can_load(nullptr, &stream, &options)) != 0;
            },
            py::arg("stream"), py::arg("load_options"))
        .def_static(
            "load",
            [](const std::string& path, const Options& options) {
                // The check happens inside, before image_or_none, so a failure raises and is not
                // mistaken for the null handle that means None.
                return image_or_none(checked(table->load(path.c_str(), nullptr, &options)));
            },
            py::arg("file_path"), py::arg("load_options"))
        .def_static(
            "load",
            [](const std::string& path) {
                return image_or_none(checked(table->load(path.c_str(), nullptr, nullptr)));
            },
            py::arg("file_path"))
        .def_static(
            "load",
            [](const Stream& stream, const Options& options) {
                return image_or_none(checked(table->load(nullptr, &stream, &options)));
            },
            py::arg("stream"), py::arg("load_options"))
        .def_static(
            "load", [](const Stream& stream) { return image_or_none(checked(table->load(nullptr, &stream, nullptr))); },
            py::arg("stream"))
        .def(
            "get_default_options",
            [](Image& self, const std::vector<int32_t>& values) {
                // The caster from pybind11/stl.h has already copied the Python sequence into the
                // vector, which lives until the lambda returns. The returned pointer is ignored
                // and Python gets None.
                table->get_default_options(self.handle, values.data(), values.size());
                check();
            },
            py::arg("args"))
        .def(
            "__eq__",
            [](const Image& self, const Image& other) {
                // With is_operator, an operand that is not an Image makes the method return
                // NotImplemented rather than raise TypeError, so Python can go on to its own
                // fallback.
                return checked(table->equals(self.handle, other.handle)) != 0;
            },
            py::is_operator())
        .def("__hash__", [](const Image& self) { return checked(table->hash(self.handle)); });

    // The switch is global to the module and stays as set until the next call. It affects the
    // functions that run method_called; the property getters, the hint setter, equality and hash
    // keep working.
    m.def("set_methods_raise", [](bool flag) { methods_raise = flag; });
}

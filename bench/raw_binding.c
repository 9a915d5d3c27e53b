/* The baseline of the call benchmark: a hand-written CPython binding of an Image-like
 * class. Every getter, setter and method calls a function pointer of an engine table
 * and checks the engine's error flag, as a thin binding over a native library would.
 * The engine behind the table keeps properties as stored fields. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <stdint.h>
#include <stdlib.h>
#include <time.h>

/* ---- the engine ---- */

typedef struct {
    int32_t width;
    int32_t use_palette;
    int32_t file_format;
    int32_t buffer_size_hint;
} EngineObject;

/* The first parameter of most entries is an opaque handle from create, to be given back through
   release. No entry returns an error code, so the binding calls raised() after an entry that can
   matter to Python. */
typedef struct {
    void* (*create)(void);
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
    void* (*get_default_options)(void* handle, const int32_t* values, Py_ssize_t count);
    int32_t (*equals)(void* a, void* b);
    int32_t (*hash)(void* handle);
} EngineTable;

/* Set by the engine when a call fails; the binding raises the message. */
static int engine_failed;
/* Read by raised() only after the flag was found set. It refers to a string literal, so it needs
   no freeing. */
static const char* engine_message;
/* Makes the methods fail, as members without an implementation do in the product. */
static int methods_raise;

/* Keeps every entry an actual call, with no inlining and no analysis across it, so that the
   benchmark pays for the indirect call it means to measure. */
#define ENGINE_FUNCTION static __attribute__((noinline, noipa))

/* Does not stop its caller: the engine function goes on to return a value, and the binding throws
   that value away once raised() reports the failure. */
ENGINE_FUNCTION void method_called(void) {
    if (methods_raise) {
        engine_failed = 1;
        engine_message = "Proxy error(System.NotImplementedException): The method or operation is not implemented";
    }
}

/* calloc zeroes the fields, so a new object reads as width 0 and format 0. It pairs with free in
   engine_release. */
ENGINE_FUNCTION void* engine_create(void) { return calloc(1, sizeof(EngineObject)); }
ENGINE_FUNCTION void engine_release(void* handle) { free(handle); }
ENGINE_FUNCTION int32_t engine_get_width(void* handle) { return ((EngineObject*)handle)->width; }
ENGINE_FUNCTION int32_t engine_get_use_palette(void* handle) { return ((EngineObject*)handle)->use_palette; }
ENGINE_FUNCTION int32_t engine_get_file_format(void* handle) { return ((EngineObject*)handle)->file_format; }
ENGINE_FUNCTION const char* engine_get_name(void* handle) { return handle != NULL ? "image.psd" : NULL; }
ENGINE_FUNCTION int32_t engine_get_buffer_size_hint(void* handle) { return ((EngineObject*)handle)->buffer_size_hint; }
ENGINE_FUNCTION void engine_set_buffer_size_hint(void* handle, int32_t value) {
    ((EngineObject*)handle)->buffer_size_hint = value;
}
/* Both arguments end up in width, so 640 and 480 store 1120. The store precedes method_called and
   therefore survives a reported failure. */
ENGINE_FUNCTION void engine_resize(void* handle, int32_t width, int32_t height) {
    ((EngineObject*)handle)->width = width + height;
    method_called();
}
ENGINE_FUNCTION int32_t engine_get_proportional_width(int32_t width, int32_t height, int32_t new_height) {
    method_called();
    /* The product comes first so the division truncates only once: 200 * 50 / 100 gives 100.
       Height 0 is answered with 0, which avoids dividing by it. */
    return height != 0 ? width * new_height / height : 0;
}
ENGINE_FUNCTION int32_t engine_can_load(const void* path, const void* stream, const void* options) {
    method_called();
    return path != NULL || stream != NULL || options != NULL;
}
ENGINE_FUNCTION void* engine_load(const void* path, const void* stream, const void* options) {
    (void)path, (void)stream, (void)options;
    method_called();
    return NULL;
}
/* Keeps the last element as the width, so {3, 7, 9} stores 9; with a count of 0 the array is not
   read and width becomes 0. */
ENGINE_FUNCTION void* engine_get_default_options(void* handle, const int32_t* values, Py_ssize_t count) {
    ((EngineObject*)handle)->width = count > 0 ? values[count - 1] : 0;
    method_called();
    return NULL;
}
ENGINE_FUNCTION int32_t engine_equals(void* a, void* b) { return a == b; }
/* Depends on the address alone, as engine_equals does, so equal handles hash alike. Four low bits
   are shifted out before the cut to 32 bits. */
ENGINE_FUNCTION int32_t engine_hash(void* handle) { return (int32_t)((uintptr_t)handle >> 4); }

/* The entries are matched to EngineTable by position. get_width, get_use_palette and other entries
   of the same signature could be swapped without a compile error, so change both lists together. */
static EngineTable engine_table = {
    engine_create,        engine_release,
    engine_get_width,     engine_get_use_palette,
    engine_get_file_format, engine_get_name,
    engine_get_buffer_size_hint, engine_set_buffer_size_hint,
    engine_resize,        engine_get_proportional_width,
    engine_can_load,      engine_load,
    engine_get_default_options, engine_equals,
    engine_hash,
};

/* Filled when the module starts, so the calls go through the table. */
static EngineTable* table;

/* Turns the engine's flag into a Python exception and resets it, so one failure is raised once. A
   nonzero result means an exception is set and the caller must return its own error value at once. */
static int raised(void) {
    if (!engine_failed) return 0;
    engine_failed = 0;
    PyErr_SetString(PyExc_RuntimeError, engine_message);
    return 1;
}

/* ---- the argument types ---- */

typedef struct {
    /* The object header has to come first: it is what makes the casts between PyObject* and
       Wrapper* valid. */
    PyObject_HEAD
    void* handle;
} Wrapper;

/* Tentative definitions, which C allows: options_new and parse_load need the addresses of both
   types before the initialised definitions further down. */
static PyTypeObject ImageType;
static PyTypeObject OptionsType;

/* A wrapper over a new engine object; the object is released with it. */
static PyObject* new_wrapper(PyTypeObject* type) {
    /* tp_alloc returns zeroed memory, so handle is NULL until create has run and wrapper_dealloc
       can tell whether there is something to release. */
    Wrapper* self = (Wrapper*)type->tp_alloc(type, 0);
    if (self == NULL) return NULL;
    self->handle = table->create();
    if (raised()) {
        /* Dropping the only reference runs wrapper_dealloc, which also releases the handle if
           create returned one along with the error. */
        Py_DECREF(self);
        return NULL;
    }
    return (PyObject*)self;
}

static void wrapper_dealloc(PyObject* self) {
    /* Releases the engine object before the memory that holds its handle goes. NULL occurs when
       construction stopped before a handle was stored. */
    if (((Wrapper*)self)->handle != NULL) table->release(((Wrapper*)self)->handle);
    Py_TYPE(self)->tp_free(self);
}

/* Options(), Options(options) or Options(image): the overloads in that order. */
static PyObject* options_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    PyObject* source = NULL;
    if (!PyArg_UnpackTuple(args, "Options", 0, 1, &source)) return NULL;
    /* PyArg_UnpackTuple looks at positional arguments only, so keywords would be ignored silently
       without this test. An empty dictionary is accepted. */
    if (kwargs != NULL && PyDict_Size(kwargs) != 0) {
        PyErr_SetString(PyExc_TypeError, "Options() takes no keyword arguments");
        return NULL;
    }
    /* The argument only has to be of one of the two types; nothing is copied from it, and
       new_wrapper makes an independent engine object. No argument leaves source NULL and skips the
       test. */
    if (source != NULL && !PyObject_TypeCheck(source, &OptionsType) && !PyObject_TypeCheck(source, &ImageType)) {
        PyErr_SetString(PyExc_TypeError, "no overload of Options() takes these arguments");
        return NULL;
    }
    return new_wrapper(type);
}

/* Without Py_TPFLAGS_BASETYPE Python code cannot subclass the type, so its instances have exactly
   the Wrapper layout. */
static PyTypeObject OptionsType = {
    PyVarObject_HEAD_INIT(NULL, 0)
    .tp_name = "tlxbench_raw.Options",
    .tp_basicsize = sizeof(Wrapper),
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_new = options_new,
    .tp_dealloc = wrapper_dealloc,
};

/* A Stream has no engine object: its handle stays zero and no custom dealloc is needed. tp_new is
   given explicitly because a static type deriving directly from object does not inherit it, and
   Stream() would then fail. */
static PyTypeObject StreamType = {
    PyVarObject_HEAD_INIT(NULL, 0)
    .tp_name = "tlxbench_raw.Stream",
    .tp_basicsize = sizeof(Wrapper),
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_new = PyType_GenericNew,
};

static PyObject* file_format_class;  /* an IntFlag */

/* ---- Image ---- */

static PyObject* image_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    /* With no names and no format units, any argument is a TypeError; the text after the colon
       only names the function in that message. */
    static char* keywords[] = {NULL};
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, ":Image", keywords)) return NULL;
    return new_wrapper(type);
}

/* An unchecked cast: use it only on an object already known to be a Wrapper, such as self in a
   slot or an operand that passed a type check. */
#define HANDLE(self) (((Wrapper*)(self))->handle)

static PyObject* get_width(PyObject* self, void* closure) {
    (void)closure;
    const int32_t value = table->get_width(HANDLE(self));
    if (raised()) return NULL;
    return PyLong_FromLong(value);
}

static PyObject* get_use_palette(PyObject* self, void* closure) {
    (void)closure;
    const int32_t value = table->get_use_palette(HANDLE(self));
    if (raised()) return NULL;
    return PyBool_FromLong(value);
}

static PyObject* get_file_format(PyObject* self, void* closure) {
    (void)closure;
    const int32_t value = table->get_file_format(HANDLE(self));
    if (raised()) return NULL;
    PyObject* number = PyLong_FromLong(value);
    if (number == NULL) return NULL;
    /* Calling the class with the number gives the enum member, so 0 yields UNDEFINED. The call
       returns a new reference, or NULL with an exception set, and either is passed on after number
       is dropped. */
    PyObject* member = PyObject_CallFunctionObjArgs(file_format_class, number, NULL);
    Py_DECREF(number);
    return member;
}

static PyObject* get_name(PyObject* self, void* closure) {
    (void)closure;
    const char* value = table->get_name(HANDLE(self));
    if (raised()) return NULL;
    if (value == NULL) Py_RETURN_NONE;
    return PyUnicode_FromString(value);
}

static PyObject* get_buffer_size_hint(PyObject* self, void* closure) {
    (void)closure;
    const int32_t value = table->get_buffer_size_hint(HANDLE(self));
    if (raised()) return NULL;
    return PyLong_FromLong(value);
}

static int set_buffer_size_hint(PyObject* self, PyObject* value, void* closure) {
    (void)closure;
    /* Python uses the same slot for del image.buffer_size_hint and passes NULL as the value, so
       this must come before the conversion. */
    if (value == NULL) {
        PyErr_SetString(PyExc_AttributeError, "can't delete attribute");
        return -1;
    }
    const long number = PyLong_AsLong(value);
    /* -1 is both a legal value and the error result of PyLong_AsLong; only PyErr_Occurred tells
       them apart. */
    if (number == -1 && PyErr_Occurred()) return -1;
    table->set_buffer_size_hint(HANDLE(self), (int32_t)number);
    return raised() ? -1 : 0;
}

/* Reads a positional int as the engine's 32-bit parameter. */
static int int32_argument(PyObject* object, int32_t* out) {
    const long value = PyLong_AsLong(object);
    if (value == -1 && PyErr_Occurred()) return 0;
    /* Where long is 64 bits wide, 2147483648 converts without error and is stopped here, before
       the cast could turn it into a negative number. */
    if (value < INT32_MIN || value > INT32_MAX) {
        PyErr_SetString(PyExc_OverflowError, "signed integer is greater than maximum");
        return 0;
    }
    *out = (int32_t)value;
    return 1;
}

/* The number methods take their arguments by position, as fast calls. */
static PyObject* resize(PyObject* self, PyObject* const* args, Py_ssize_t count) {
    int32_t width, height;
    /* A fast call delivers a bare array and a count with no parsing, so the count must be tested
       before args is indexed. */
    if (count != 2) {
        PyErr_Format(PyExc_TypeError, "resize() takes exactly 2 arguments (%zd given)", count);
        return NULL;
    }
    /* The || stops at the first bad argument, so the exception it set is the one reported and the
       engine is not called. */
    if (!int32_argument(args[0], &width) || !int32_argument(args[1], &height)) return NULL;
    table->resize(HANDLE(self), width, height);
    if (raised()) return NULL;
    Py_RETURN_NONE;
}

static PyObject* get_proportional_width(PyObject* cls, PyObject* const* args, Py_ssize_t count) {
    int32_t width, height, new_height;
    (void)cls;
    if (count != 3) {
        PyErr_Format(PyExc_TypeError, "get_proportional_width() takes exactly 3 arguments (%zd given)", count);
        return NULL;
    }
    if (!int32_argument(args[0], &width) || !int32_argument(args[1], &height) ||
        !int32_argument(args[2], &new_height))
        return NULL;
    const int32_t value = table->get_proportional_width(width, height, new_height);
    if (raised()) return NULL;
    return PyLong_FromLong(value);
}

/* The overloads of can_load and load are tried in order: the first whose arguments
 * parse is called; when none does, a TypeError. */
static char* kw_path[] = {"file_path", NULL};
/* Each NULL-terminated list must have as many names as its format string in parse_load has units. */
static char* kw_path_options[] = {"file_path", "load_options", NULL};
static char* kw_stream[] = {"stream", NULL};
static char* kw_stream_options[] = {"stream", "load_options", NULL};

/* Holds borrowed pointers: path points into the str argument and the objects belong to the
   caller's args and kwargs. They are valid for the duration of the call and must not be released
   or kept. */
typedef struct {
    const char* path;
    PyObject* stream;
    PyObject* options;
} LoadArguments;

/* 0 to 3: the overload that parsed, in the order given; -1 when none did. */
static int parse_load(PyObject* args, PyObject* kwargs, int options_first, LoadArguments* out) {
    out->path = NULL;
    out->stream = out->options = NULL;
    /* With options_first set, load("a.psd") fails attempt 0 because load_options is missing, then
       matches the plain path in attempt 1 and returns 1. Attempts 2 and 3 repeat the pattern for a
       stream. With it clear, can_load matches the same call in attempt 0. */
    for (int attempt = 0; attempt < 4; ++attempt) {
        /* load tries (path, options) before (path); can_load the other way round */
        const int with_options = options_first ? attempt % 2 == 0 : attempt % 2 == 1;
        int parsed;
        if (attempt < 2) {
            parsed = with_options ? PyArg_ParseTupleAndKeywords(args, kwargs, "sO!", kw_path_options, &out->path,
                                                                &OptionsType, &out->options)
                                  : PyArg_ParseTupleAndKeywords(args, kwargs, "s", kw_path, &out->path);
        } else {
            parsed = with_options ? PyArg_ParseTupleAndKeywords(args, kwargs, "O!O!", kw_stream_options, &StreamType,
                                                                &out->stream, &OptionsType, &out->options)
                                  : PyArg_ParseTupleAndKeywords(args, kwargs, "O!", kw_stream, &StreamType,
                                                                &out->stream);
        }
        if (parsed) return attempt;
        /* Each failed parse leaves an exception set. If it stayed, a later overload would return a
           result with an error pending, which CPython reports as a SystemError. */
        PyErr_Clear();
    }
    return -1;
}

static PyObject* can_load(PyObject* cls, PyObject* args, PyObject* kwargs) {
    LoadArguments a;
    (void)cls;
    if (parse_load(args, kwargs, 0, &a) < 0) {
        PyErr_SetString(PyExc_TypeError, "no overload of can_load() takes these arguments");
        return NULL;
    }
    /* The members the chosen overload did not fill are still NULL from parse_load, and that is how
       the engine sees an argument as absent. */
    const int32_t value = table->can_load(a.path, a.stream, a.options);
    if (raised()) return NULL;
    return PyBool_FromLong(value);
}

static PyObject* load(PyObject* cls, PyObject* args, PyObject* kwargs) {
    LoadArguments a;
    (void)cls;
    if (parse_load(args, kwargs, 1, &a) < 0) {
        PyErr_SetString(PyExc_TypeError, "no overload of load() takes these arguments");
        return NULL;
    }
    void* handle = table->load(a.path, a.stream, a.options);
    /* Tested before the handle, since a failed load also returns NULL and would otherwise come out
       as None. */
    if (raised()) return NULL;
    if (handle == NULL) Py_RETURN_NONE;
    /* Allocated directly rather than with new_wrapper, which would create a second engine object.
       PyObject_New leaves handle uninitialised, so it must be stored before the object can be
       deallocated. */
    Wrapper* image = PyObject_New(Wrapper, &ImageType);
    if (image == NULL) {
        /* No wrapper exists to own the handle yet, so it has to be released here or it would leak. */
        table->release(handle);
        return NULL;
    }
    image->handle = handle;
    return (PyObject*)image;
}

/* The list is read into a native array of int32, the engine's parameter. */
static PyObject* get_default_options(PyObject* self, PyObject* args, PyObject* kwargs) {
    static char* keywords[] = {"args", NULL};
    PyObject* sequence;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O:get_default_options", keywords, &sequence)) return NULL;
    /* Gives a new reference to the list or tuple itself, or to a list built from another iterable.
       The items read below are borrowed from it, so it is held until the engine call is over. */
    PyObject* fast = PySequence_Fast(sequence, "args must be a sequence of int");
    if (fast == NULL) return NULL;
    const Py_ssize_t count = PySequence_Fast_GET_SIZE(fast);
    /* An empty sequence still gets room for one element, so the engine receives a real pointer
       together with a count of 0. */
    int32_t* values = PyMem_Malloc((size_t)(count > 0 ? count : 1) * sizeof(int32_t));
    if (values == NULL) {
        Py_DECREF(fast);
        return PyErr_NoMemory();
    }
    PyObject** items = PySequence_Fast_ITEMS(fast);
    for (Py_ssize_t i = 0; i < count; ++i) {
        const long value = PyLong_AsLong(items[i]);
        if (value == -1 && PyErr_Occurred()) {
            PyMem_Free(values);
            Py_DECREF(fast);
            return NULL;
        }
        values[i] = (int32_t)value;
    }
    table->get_default_options(HANDLE(self), values, count);
    /* The array lives only for the engine call, so an entry must copy what it wants to keep.
       Cleaning up before raised() lets the success and failure paths share it. */
    PyMem_Free(values);
    Py_DECREF(fast);
    if (raised()) return NULL;
    Py_RETURN_NONE;
}

static PyObject* image_richcompare(PyObject* a, PyObject* b, int op) {
    /* Only b needs the type test, as Python calls the slot with an Image as a. NotImplemented
       hands the decision back to Python, so image == 5 ends up False instead of raising, and an
       ordering such as < becomes a TypeError. */
    if ((op != Py_EQ && op != Py_NE) || !PyObject_TypeCheck(b, &ImageType)) Py_RETURN_NOTIMPLEMENTED;
    const int32_t equal = table->equals(HANDLE(a), HANDLE(b));
    if (raised()) return NULL;
    /* One expression serves both operators: for != on equal handles it compares 0 with 1 and gives
       False, and on different handles 0 with 0 gives True. */
    return PyBool_FromLong((op == Py_EQ) == (equal != 0));
}

static Py_hash_t image_hash(PyObject* self) {
    const int32_t value = table->hash(HANDLE(self));
    if (raised()) return -1;
    /* CPython reserves -1 from a hash slot for an exception, so a genuine -1 is moved to -2. */
    return value == -1 ? -2 : value;
}

/* A NULL setter makes the attribute read-only, so assigning to width raises AttributeError. The
   all-NULL entry ends the table. */
static PyGetSetDef image_getset[] = {
    {"width", get_width, NULL, NULL, NULL},
    {"use_palette", get_use_palette, NULL, NULL, NULL},
    {"file_format", get_file_format, NULL, NULL, NULL},
    {"name", get_name, NULL, NULL, NULL},
    {"buffer_size_hint", get_buffer_size_hint, set_buffer_size_hint, NULL, NULL},
    {NULL, NULL, NULL, NULL, NULL},
};

/* Passing through void (*)(void) avoids the compiler's warning about casting between incompatible
   function types. The METH_ flags must then describe the real signature, because the compiler no
   longer checks it. */
#define KEYWORDS_METHOD(function) (PyCFunction)(void (*)(void))(function)

static PyMethodDef image_methods[] = {
    {"resize", (PyCFunction)(void (*)(void))resize, METH_FASTCALL, NULL},
    {"get_proportional_width", (PyCFunction)(void (*)(void))get_proportional_width, METH_FASTCALL | METH_STATIC,
     NULL},
    {"can_load", KEYWORDS_METHOD(can_load), METH_VARARGS | METH_KEYWORDS | METH_STATIC, NULL},
    {"load", KEYWORDS_METHOD(load), METH_VARARGS | METH_KEYWORDS | METH_STATIC, NULL},
    {"get_default_options", KEYWORDS_METHOD(get_default_options), METH_VARARGS | METH_KEYWORDS, NULL},
    {NULL, NULL, 0, NULL},
};

/* tp_hash has to accompany tp_richcompare: a type that defines comparison alone does not inherit
   object's hash and becomes unhashable. */
static PyTypeObject ImageType = {
    PyVarObject_HEAD_INIT(NULL, 0)
    .tp_name = "tlxbench_raw.Image",
    .tp_basicsize = sizeof(Wrapper),
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_new = image_new,
    .tp_dealloc = wrapper_dealloc,
    .tp_getset = image_getset,
    .tp_methods = image_methods,
    .tp_richcompare = image_richcompare,
    .tp_hash = image_hash,
};

/* ---- module functions ---- */

static PyObject* set_methods_raise(PyObject* module, PyObject* flag) {
    (void)module;
    /* Accepts any object by its truth value; a negative result means that the truth test itself
       raised. */
    const int value = PyObject_IsTrue(flag);
    if (value < 0) return NULL;
    methods_raise = value;
    Py_RETURN_NONE;
}

/* Calls an `int32_t (*)(void*)` entry count times from C: the cost of an entry alone.
 * Returns the seconds taken. */
static PyObject* time_handle_entry(PyObject* module, PyObject* args) {
    unsigned long long address, handle;
    long long count;
    (void)module;
    if (!PyArg_ParseTuple(args, "KKL", &address, &handle, &count)) return NULL;
    /* The address arrives as a plain integer and must be that of a function with exactly this
       signature; handle is passed to it untouched on each call. */
    int32_t (*entry)(void*) = (int32_t (*)(void*))(uintptr_t)address;
    /* Being volatile, sink must be written on each pass, so the compiler cannot drop the results
       or the loop that produces them. */
    volatile int32_t sink = 0;
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (long long i = 0; i < count; ++i) sink = entry((void*)(uintptr_t)handle);
    clock_gettime(CLOCK_MONOTONIC, &end);
    (void)sink;
    /* The nanosecond difference may be negative and still adds up: from 1.9 s to 3.1 s is 2
       seconds plus -0.8, which makes 1.2. */
    return PyFloat_FromDouble((double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) * 1e-9);
}

static PyMethodDef module_methods[] = {
    {"set_methods_raise", set_methods_raise, METH_O, NULL},
    {"time_handle_entry", time_handle_entry, METH_VARARGS, NULL},
    {NULL, NULL, 0, NULL},
};

/* The size of -1 says that the module keeps its state in C globals, here table, the error flag and
   the enum class, and so does not support several independent instances. */
static struct PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "tlxbench_raw", NULL, -1, module_methods, NULL, NULL, NULL, NULL,
};

static PyObject* make_file_format(void) {
    PyObject* enum_module = PyImport_ImportModule("enum");
    if (enum_module == NULL) return NULL;
    /* Uses the enum module's functional form: the format builds the class name and a list of
       pairs, equal to IntFlag("FileFormat", [("UNDEFINED", 0), ("BMP", 2), ("PSD", 64)]). */
    PyObject* made = PyObject_CallMethod(enum_module, "IntFlag", "s[(si)(si)(si)]", "FileFormat", "UNDEFINED", 0,
                                         "BMP", 2, "PSD", 0x40);
    Py_DECREF(enum_module);
    return made;
}

PyMODINIT_FUNC PyInit_tlxbench_raw(void) {
    table = &engine_table;
    /* PyType_Ready fills in inherited slots such as tp_alloc, which new_wrapper calls, so it has
       to succeed before an instance is made. */
    if (PyType_Ready(&OptionsType) < 0 || PyType_Ready(&StreamType) < 0 || PyType_Ready(&ImageType) < 0) return NULL;
    PyObject* module = PyModule_Create(&module_def);
    if (module == NULL) return NULL;
    file_format_class = make_file_format();
    if (file_format_class == NULL) {
        Py_DECREF(module);
        return NULL;
    }
    /* PyModule_AddObject takes over a reference when it succeeds. The extra one keeps the enum
       class alive for get_file_format even if the module attribute is deleted, and the static
       types likewise keep a reference of their own. */
    Py_INCREF(file_format_class);
    Py_INCREF(&OptionsType);
    Py_INCREF(&StreamType);
    Py_INCREF(&ImageType);
    if (PyModule_AddObject(module, "FileFormat", file_format_class) < 0 ||
        PyModule_AddObject(module, "Options", (PyObject*)&OptionsType) < 0 ||
        PyModule_AddObject(module, "Stream", (PyObject*)&StreamType) < 0 ||
        PyModule_AddObject(module, "Image", (PyObject*)&ImageType) < 0) {
        Py_DECREF(module);
        return NULL;
    }
    return module;
}

// The member frame shared by every generated type: the argument converters of the
// member kinds, the overload dispatch of constructors and methods, property and
// static-member access, and the making of results. It runs the generated rows of
// member_tables.h; nothing in it is written per type.
#pragma once

#include <Python.h>

#include "../protocol/entry_call.h"
#include "../runtime/objects/method_object.h"
#include "../protocol/protocol.h"
#include "member_tables.h"

namespace tlx {

// One argument as its converter fills it; the converter finds its parameter here.
struct ArgumentSlot {
    generated::Conversion conversion;
    int16_t target;
    union {
        int32_t i32;
        Word word;  // numbers and enumeration values, in the entry's width
        protocol::ManagedHandle handle;
        protocol::ValueRecord record;
        protocol::StringView string;
        protocol::BufferArgument buffer;
        protocol::VariantRecord variant;
        protocol::GuidValue guid;
        struct {
            PyObject* list;  // borrowed for the call
            int32_t cell;    // what the entry writes, 0 before the call
        } out_list;
    } value;
    Py_buffer view;  // the storage of a byte-array argument's view

    // Left unset until prepared (or filled by a quick read): a call sets only the slots
    // of the parameters it converts.
    void prepare(generated::Conversion conversion, int16_t target);
    void release();  // the buffer view, when one is held
    Word passed() const;  // what the entry receives
};

// The "O&" converter of every slot: converts by the slot's conversion.
int convert_argument(PyObject* object, void* slot);

// The "O&" converters of the typed kinds (out: a handle or a ValueRecord).
int class_from_python(int static_index, PyObject* object, protocol::ManagedHandle* handle);
int value_type_from_python(int static_index, PyObject* object, protocol::ValueRecord* record);
int interface_from_python(int interface_index, PyObject* object, protocol::ValueRecord* record);
int enum_from_python(int enum_index, PyObject* object, Word* value);

// Makes the Python object of a managed result of the owner's entry; out is the
// record an interface result was written into.
PyObject* make_result(generated::ResultKind kind, int16_t target, const Word& result,
                      const protocol::ValueRecord& out, uint16_t owner, uint16_t entry);

// A finished Python object the owner's entry built (new reference): null with its
// error pending, or, with none, the RuntimeError of a broken answer naming class and entry.
PyObject* finished_object(void* made, uint16_t owner, uint16_t entry);

// A wrapper made as a static type from a handle; the handle is released when the
// object cannot be made.
PyObject* wrap_static(int static_index, protocol::ManagedHandle handle);
PyObject* enum_from_value(int enum_index, const Word& value);
// The member of an int (borrowed), as the enumeration's class makes it.
PyObject* enum_member_of(int enum_index, PyObject* number);

// The members: a method row runs through its method object (the object's index is the
// row), properties through the closures of the property tables.
PyObject* call_method(const MethodObject& method, PyObject* self, const CallArguments& arguments);
// A method row called without its method object: self is the instance of an instance
// method, null for a static one.
PyObject* call_method_row(int method_index, PyObject* self, const CallArguments& arguments);
int construct(int static_index, PyObject* self, PyObject* arguments, PyObject* keywords);
PyObject* get_property(PyObject* self, void* row);
int set_property(PyObject* self, PyObject* value, void* row);
PyObject* get_static_member(PyObject* unused, void* row);
PyObject* set_static_member(int static_member_index, PyObject* value);


}  // namespace tlx

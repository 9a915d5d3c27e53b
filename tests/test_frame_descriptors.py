"""The descriptor structures over the wrapper frame: the ClassID overloads, the structure
constructors and properties against the call log, the byte payloads' views, the class
constants read anew, the members inherited from OSTypeStructure, the structure element
readers, the structure registry and the opener interface with its call-outs, and the
init chains in fresh processes."""
import ctypes
import io
import sys
import unittest

import callouts
from described_types import key
from frame_hooks import (NOT_BOUND_METHOD, NOT_IMPLEMENTED, NO_CONSTRUCTOR, REFERENCED_FAILED,  # noqa: F401
                         STREAM_CONTAINER, DispatchCase, Handle, Refused, case, check_element_readers, handle,
                         outcomes_with_failed_binding, record, setUpModule, tearDownModule)
from test_arrays import ARRAYS
from test_runtime_services import MISSING_METHOD, _set, binding_error

RESOURCES = "tellurix.psd.fileformats.psd.layers.layerresources."
STRUCTURES = RESOURCES + "typetoolinfostructures."
OS_TYPE = key(RESOURCES + "OSTypeStructure")
CLASS_ID = key(RESOURCES + "ClassID")
REGISTRY = key(RESOURCES + "OSTypeStructuresRegistry")
LOADER = key(RESOURCES + "IOSTypeStructureLoader")
# The structure types of the typetoolinfostructures submodule and the one beside OSTypeStructure.
STRUCTURE_TYPES = ["BooleanStructure", "IntegerStructure", "DoubleStructure", "NameStructure", "StringStructure",
                   "UnitStructure", "DescriptorStructure", "ClassStructure", "PropertyStructure", "OffsetStructure",
                   "EnumeratedDescriptorStructure", "EnumeratedReferenceStructure", "PathStructure", "ListStructure",
                   "ObjectArrayStructure", "UnitArrayStructure", "ReferenceStructure", "AliasStructure",
                   "RawDataStructure", "UnknownStructure"]


def structure_id(name):
    return (RESOURCES if name in ("OSTypeStructure", "AnimatedDataSectionStructure") else STRUCTURES) + name


class StructureCase(DispatchCase):

    def setUp(self):
        super(StructureCase, self).setUp()
        import tellurix.pyheap
        self.failed = tellurix.pyheap.CAST_FAILED
        self.L = self.psd.fileformats.psd.layers.layerresources
        self.T = self.L.typetoolinfostructures

    def cls(self, name):
        return getattr(self.L if name in ("OSTypeStructure", "AnimatedDataSectionStructure") else self.T, name)

    def made(self, name):
        """An engine object of the structure's managed class wrapped as the type, and its handle."""
        return self.object_of(self.cls(name), key(structure_id(name)))

    def class_id(self):
        return self.object_of(self.L.ClassID, CLASS_ID)


class ClassIDTest(StructureCase):

    def test_the_overload_each_call_takes(self):
        C = self.L.ClassID
        ctor = lambda n: "ctor_%03d_ClassID" % n  # noqa: E731
        data = bytearray(b"Lyr ")
        cases = [
            (case("bytes", lambda: C(b"Lyr ")), (CLASS_ID, ctor(0), [{"bytes": 4}])),
            (case("None", lambda: C(None)), (CLASS_ID, ctor(0), [None])),
            (case("bytearray", lambda: C(data)), (CLASS_ID, ctor(0), [{"bytes": 4}])),
            (case("bytes, True", lambda: C(b"Lyr ", True)), (CLASS_ID, ctor(1), [{"bytes": 4}, 1])),
            (case("7", lambda: C(7)), (CLASS_ID, ctor(2), [7])),
            (case("-1", lambda: C(-1)), (CLASS_ID, ctor(2), [-1])),
            (case("class_id=7", lambda: C(class_id=7)), (CLASS_ID, ctor(2), [7])),
            (case("4000000000", lambda: C(4000000000)), (CLASS_ID, ctor(3), [4000000000])),
            (case("str, False", lambda: C("layerName", False)), (CLASS_ID, ctor(4), ["layerName", 0])),
            (case("str", lambda: C("Lyr ")), (CLASS_ID, ctor(5), ["Lyr "])),
            (case("True", lambda: C(True)),
             Refused(TypeError, ["can't build byte[] from 'bool'", None, "integer argument expected, got 'bool'",
                                 "integer argument expected, got 'bool'", None, "can't build String from 'bool'"])),
            (case("bytes, 1", lambda: C(b"x", 1)),
             Refused(TypeError, [None, "can't build bool from 'int'", None, None, "can't build String from 'bytes'",
                                 None])),
            (case("2**32", lambda: C(2 ** 32)), Refused(TypeError, [None] * 6)),
        ]
        self.run_cases(cases)
        data.extend(b"!")  # no view of it is held

    def test_the_read_only_properties(self):
        class_id, h = self.class_id()
        built = bytearray(b"Lyr ")
        self.answer(CLASS_ID, "get_Bytes", built)
        self.assertIs(class_id.bytes, built)  # the bytearray the entry built, unchanged
        self.answer(CLASS_ID, "get_ClassName", "layerName")
        self.assertEqual(class_id.class_name, "layerName")
        self.answer(CLASS_ID, "get_Length", -4)
        self.assertEqual(class_id.length, -4)
        self.assertEqual(self.member_calls(), [("get_Bytes", [handle(h)]), ("get_ClassName", [handle(h)]),
                                               ("get_Length", [handle(h)])])


class StructureConstructorTest(StructureCase):

    def test_the_overload_each_call_takes(self):
        T, L = self.T, self.L
        k, kh = self.class_id()
        items, sequence = [object()], (1,)  # passed as themselves: no item is read
        units = [1.0, 2]
        S = lambda name, n=0: (key(structure_id(name)), "ctor_%03d_%s" % (n, name))  # noqa: E731
        null = handle(0)
        cases = []
        for name in ("BooleanStructure", "IntegerStructure", "DoubleStructure", "NameStructure", "StringStructure",
                     "UnitStructure", "ListStructure", "ReferenceStructure", "AliasStructure", "RawDataStructure",
                     "PathStructure"):
            cls = getattr(T, name)
            cases += [
                (case("%s(key)" % name, lambda cls=cls: cls(k)), S(name) + ([handle(kh)],)),
                (case("%s(None)" % name, lambda cls=cls: cls(None)), S(name) + ([null],)),
                (case("%s(key_name=key)" % name, lambda cls=cls: cls(key_name=k)), S(name) + ([handle(kh)],)),
            ]
        cases += [
            # One overload: the converter's own error, no list.
            (case("BooleanStructure(5)", lambda: T.BooleanStructure(5)),
             Refused(TypeError, "can't build ClassID value from 'int'")),
            (case("AliasStructure()", lambda: T.AliasStructure()), Refused(TypeError, ("argument 'key_name'",))),
            (case("StringStructure(key, str)", lambda: T.StringStructure(k, "v")),
             S("StringStructure", 1) + ([handle(kh), "v"],)),
            (case("StringStructure(key, None)", lambda: T.StringStructure(k, None)),
             S("StringStructure", 1) + ([handle(kh), None],)),
            (case("StringStructure(key, 5)", lambda: T.StringStructure(k, 5)),
             Refused(TypeError, [None, "can't build String from 'int'"])),
            (case("PathStructure(key, str)", lambda: T.PathStructure(k, "a/b")),
             S("PathStructure", 1) + ([handle(kh), "a/b"],)),
            (case("PathStructure(key, 5)", lambda: T.PathStructure(k, 5)),
             Refused(TypeError, [None, "can't build String from 'int'"])),
            (case("ObjectArrayStructure(str, str, list)", lambda: T.ObjectArrayStructure("a", "b", items)),
             S("ObjectArrayStructure") + (["a", "b", record(2, id(items))],)),
            (case("ObjectArrayStructure(int, key, key, str, tuple)",
                  lambda: T.ObjectArrayStructure(1, k, None, "c", sequence)),
             S("ObjectArrayStructure", 1) + ([1, handle(kh), null, "c", record(3, id(sequence))],)),
            (case("ObjectArrayStructure(class_id_name=)",
                  lambda: T.ObjectArrayStructure(key_name=None, class_id_name=None, structures=None)),
             S("ObjectArrayStructure") + ([None, None, record(0, 0)],)),
            (case("ObjectArrayStructure(key, key, list)", lambda: T.ObjectArrayStructure(k, k, items)),
             Refused(TypeError, ["can't build String from '%sClassID'" % RESOURCES, None])),
            (case("DescriptorStructure(None x 4)", lambda: T.DescriptorStructure(None, None, None, None)),
             S("DescriptorStructure") + ([null, null, None, record(0, 0)],)),
            (case("DescriptorStructure(list)", lambda: T.DescriptorStructure(k, k, "n", items)),
             S("DescriptorStructure") + ([handle(kh), handle(kh), "n", record(2, id(items))],)),
            (case("DescriptorStructure(tuple)", lambda: T.DescriptorStructure(None, k, "n", sequence)),
             S("DescriptorStructure") + ([null, handle(kh), "n", record(3, id(sequence))],)),
            (case("DescriptorStructure(5 structures)", lambda: T.DescriptorStructure(None, None, None, 5)),
             Refused(TypeError, "can't build Array value from 'int'")),
            (case("ClassStructure(None, None, 0)", lambda: T.ClassStructure(None, None, 0)),
             S("ClassStructure") + ([null, null, 0],)),
            (case("ClassStructure(keywords)",
                  lambda: T.ClassStructure(key_name=None, class_id=None, structure_key=0)),
             S("ClassStructure") + ([null, null, 0],)),
            (case("ClassStructure(True)", lambda: T.ClassStructure(None, None, True)),
             Refused(TypeError, "integer argument expected, got 'bool'")),
            (case("PropertyStructure", lambda: T.PropertyStructure(k, None, k)),
             S("PropertyStructure") + ([handle(kh), null, handle(kh)],)),
            (case("OffsetStructure", lambda: T.OffsetStructure(None, k)),
             S("OffsetStructure") + ([null, handle(kh)],)),
            (case("EnumeratedDescriptorStructure", lambda: T.EnumeratedDescriptorStructure(k, k, None)),
             S("EnumeratedDescriptorStructure") + ([handle(kh), handle(kh), null],)),
            (case("EnumeratedReferenceStructure", lambda: T.EnumeratedReferenceStructure(k, None, k, None)),
             S("EnumeratedReferenceStructure") + ([handle(kh), null, handle(kh), null],)),
            (case("UnitArrayStructure(member, list)", lambda: T.UnitArrayStructure(k, T.UnitTypes.ANGLE, units)),
             S("UnitArrayStructure") + ([handle(kh), 0x23416E67, record(2, id(units))],)),
            (case("UnitArrayStructure(int unit)", lambda: T.UnitArrayStructure(k, 591490663, units)),
             Refused(TypeError, "can't build UnitTypes value from 'int'")),
            (case("UnknownStructure(None, 0)", lambda: T.UnknownStructure(None, 0)),
             S("UnknownStructure") + ([null, 0],)),
            (case("UnknownStructure(None)", lambda: T.UnknownStructure(None)),
             Refused(TypeError, ("argument 'key'",))),
            (case("UnknownStructure(None, True)", lambda: T.UnknownStructure(None, True)),
             Refused(TypeError, "integer argument expected, got 'bool'")),
            (case("UnknownStructure(5, 0)", lambda: T.UnknownStructure(5, 0)),
             Refused(TypeError, "can't build ClassID value from 'int'")),
            (case("OSTypeStructure()", lambda: L.OSTypeStructure()), Refused(TypeError, NO_CONSTRUCTOR)),
            (case("AnimatedDataSectionStructure()", lambda: L.AnimatedDataSectionStructure()),
             Refused(TypeError, NO_CONSTRUCTOR)),
        ]
        self.run_cases(cases)


class PropertyTest(StructureCase):

    def test_the_conversions_of_each_setter(self):
        T = self.T
        k, kh = self.class_id()
        obj, assign = self.assignments(self.made)

        def passed(name, setter, value, owner=None):
            return (key(structure_id(owner or name)), setter, [handle(obj(name)[1]), value])

        items, sequence = [object()], (1,)
        doubles = [1.5, 2]
        cases = [
            # key_name: OSTypeStructure's entry with the derived object's handle
            (assign("BooleanStructure", "key_name", k), passed("BooleanStructure", "set_KeyName", handle(kh),
                                                               "OSTypeStructure")),
            (assign("PathStructure", "key_name", None), passed("PathStructure", "set_KeyName", handle(0),
                                                               "OSTypeStructure")),
            (assign("ListStructure", "key_name", 5), Refused(TypeError, "can't build ClassID value from 'int'")),
            (assign("BooleanStructure", "value", True), passed("BooleanStructure", "set_Value", 1)),
            (assign("BooleanStructure", "value", 1), Refused(TypeError, "can't build bool from 'int'")),
            (assign("IntegerStructure", "value", -2 ** 31), passed("IntegerStructure", "set_Value", -2 ** 31)),
            (assign("IntegerStructure", "value", True), Refused(TypeError, "integer argument expected, got 'bool'")),
            (assign("IntegerStructure", "value", 2 ** 31), Refused(OverflowError, None)),
            (assign("DoubleStructure", "value", 3), passed("DoubleStructure", "set_Value", 3.0)),
            (assign("DoubleStructure", "value", "x"), Refused(TypeError, "numeric argument expected, got 'str'")),
            (assign("NameStructure", "value", None), passed("NameStructure", "set_Value", None)),
            (assign("StringStructure", "value", None), passed("StringStructure", "set_Value", None)),
            (assign("StringStructure", "value", 5), Refused(TypeError, "can't build String from 'int'")),
            (assign("UnitStructure", "unit_type", T.UnitTypes.ANGLE), passed("UnitStructure", "set_UnitType",
                                                                             0x23416E67)),
            (assign("UnitStructure", "unit_type", 591490663),
             Refused(TypeError, "can't build UnitTypes value from 'int'")),
            (assign("UnitStructure", "value", 2 ** 63), passed("UnitStructure", "set_Value", 2.0 ** 63)),
            (assign("UnitArrayStructure", "unit_type", T.UnitTypes.MILLIMETERS),
             passed("UnitArrayStructure", "set_UnitType", 0x234D6C6D)),
            (assign("UnitArrayStructure", "unit_type", 5),
             Refused(TypeError, "can't build UnitTypes value from 'int'")),
            (assign("UnitArrayStructure", "values", doubles), passed("UnitArrayStructure", "set_Values",
                                                                     record(2, id(doubles)))),
            (assign("OffsetStructure", "value", 2 ** 31), Refused(OverflowError, None)),
            (assign("OffsetStructure", "class_id", None), passed("OffsetStructure", "set_ClassID", handle(0))),
            (assign("ClassStructure", "class_id", k), passed("ClassStructure", "set_ClassID", handle(kh))),
            (assign("PropertyStructure", "key_id", "Lyr "),
             Refused(TypeError, "can't build ClassID value from 'str'")),
            (assign("EnumeratedDescriptorStructure", "enum_name", None),
             passed("EnumeratedDescriptorStructure", "set_EnumName", handle(0))),
            (assign("PathStructure", "prefix", "p"), passed("PathStructure", "set_Prefix", "p")),
        ]
        for name, prop in (("DescriptorStructure", "structures"), ("ObjectArrayStructure", "structures"),
                           ("ListStructure", "types"), ("ReferenceStructure", "items")):
            setter = "set_" + prop.capitalize()
            cases += [
                (assign(name, prop, items), passed(name, setter, record(2, id(items)))),
                (assign(name, prop, sequence), passed(name, setter, record(3, id(sequence)))),
                (assign(name, prop, None), passed(name, setter, record(0, 0))),
                (assign(name, prop, 5), Refused(TypeError, "can't build Array value from 'int'")),
            ]
        self.run_cases(cases, stored=True)

    def test_enumeration_and_array_results(self):
        T = self.T
        unit, _ = self.made("UnitStructure")
        unit_key = key(structure_id("UnitStructure"))
        self.answer(unit_key, "get_UnitType", 0x234D6C6D)
        self.assertIs(unit.unit_type, T.UnitTypes.MILLIMETERS)
        self.answer(unit_key, "get_UnitType", 7)
        with self.assertRaises(ValueError):
            unit.unit_type
        self.assertIs(type(T.UnitTypes.ANGLE), T.UnitTypes)
        self.assertEqual([(m.name, m.value) for m in T.UnitTypes], [
            ("ANGLE", 0x23416E67), ("DENSITY", 0x2352736C), ("DISTANCE", 0x23526C74), ("NONE", 0x234E6E65),
            ("PERCENT", 0x23507263), ("PIXELS", 0x2350786C), ("POINTS", 0x23506E74), ("MILLIMETERS", 0x234D6C6D)])
        self.assertIs(T.UnitTypes(0x234D6C6D), T.UnitTypes.MILLIMETERS)
        boolean, _ = self.made("BooleanStructure")
        self.answer(key(structure_id("BooleanStructure")), "get_Value", 2)
        self.assertIs(boolean.value, True)
        integer, _ = self.made("IntegerStructure")
        self.answer(key(structure_id("IntegerStructure")), "get_Value", 0xFFFFFFFF)
        self.assertEqual(integer.value, -1)  # 32 bits cross, sign-extended
        animated, _ = self.made("AnimatedDataSectionStructure")
        self.answer(key(structure_id("AnimatedDataSectionStructure")), "get_Items", Handle(None))
        self.assertIsNone(animated.items)

    def test_key_name_reads_a_new_class_id_each_time(self):
        structure, h = self.made("NameStructure")
        _, kh = self.class_id()
        self.answer(OS_TYPE, "get_KeyName", Handle(kh))
        first, second = structure.key_name, structure.key_name
        self.assertIs(type(first), self.L.ClassID)
        self.assertIsNot(first, second)
        self.answer(OS_TYPE, "get_KeyName", Handle(None))
        self.assertIsNone(structure.key_name)
        self.assertEqual(self.member_calls(), [("get_KeyName", [handle(h)])] * 3)

    def test_byte_payloads(self):
        rows = [("AliasStructure", "payload", "set_Payload"), ("RawDataStructure", "data", "set_Data"),
                ("UnknownStructure", "data", "set_Data")]
        for name, prop, setter in rows:
            obj, h = self.made(name)
            class_key = key(structure_id(name))
            data = bytearray(b"abc")
            view = memoryview(data)
            for value, received in ((b"abc", {"bytes": 3}), (data, {"bytes": 3}), (view, {"bytes": 3}),
                                    (None, None)):
                with self.subTest(type=name, value=type(value).__name__):
                    self.entry_calls()
                    setattr(obj, prop, value)
                    self.assertEqual(self.member_calls(), [(setter, [handle(h), received])])
            view.release()
            data.extend(b"!")  # the setters hold no export of it
            del data[-1:]
            with self.subTest(type=name, value="a fault"):
                self.fail_entry(class_key, setter)
                with self.assertRaises(RuntimeError):
                    setattr(obj, prop, data)
                data.extend(b"!")
                del data[-1:]
                self.c.engine.tlx_engine_test_clear_entry_controls()
            with self.subTest(type=name, value="str"):
                self.entry_calls()
                with self.assertRaises(TypeError) as caught:
                    setattr(obj, prop, "abc")
                self.assertEqual(str(caught.exception), "can't build byte[] from 'str'")
                self.assertEqual(self.member_calls(), [])
            with self.subTest(type=name, read="bytearray"):
                setattr(obj, prop, b"xyz")
                read = getattr(obj, prop)
                self.assertIs(type(read), bytearray)
                self.assertEqual(read, bytearray(b"xyz"))


class ConstantTest(StructureCase):

    def test_each_read_calls_the_owner_entry(self):
        owners = [n for n in STRUCTURE_TYPES if n not in ("ClassStructure", "EnumeratedReferenceStructure",
                                                          "UnknownStructure")] + ["AnimatedDataSectionStructure"]
        self.assertEqual(len(owners), 18)
        rows = [(n, "STRUCTURE_KEY", n, "getsa_StructureKey") for n in owners]
        rows += [("ClassStructure", "STRUCTURE_KEY_CLSS", "ClassStructure", "getsa_StructureKeyClss"),
                 ("ClassStructure", "STRUCTURE_KEY_TYPE", "ClassStructure", "getsa_StructureKeyType"),
                 ("ClassStructure", "STRUCTURE_KEY_GLBC", "ClassStructure", "getsa_StructureKeyGlbc"),
                 ("EnumeratedReferenceStructure", "ENUMERATED_STRUCTURE_KEY", "EnumeratedReferenceStructure",
                  "getsa_EnumeratedStructureKey"),
                 ("EnumeratedReferenceStructure", "STRUCTURE_KEY", "EnumeratedDescriptorStructure",
                  "getsa_StructureKey")]
        for name, constant, owner, entry in rows:
            with self.subTest(type=name, constant=constant):
                cls = self.cls(name)
                obj, _ = self.made(name)
                self.entry_calls()
                self.answer(key(structure_id(owner)), entry, -7)
                self.assertEqual((getattr(cls, constant), getattr(obj, constant)), (-7, -7))
                self.assertEqual(self.member_calls(), [(entry, [])] * 2)
                self.assertEqual(self.entry_calls(), [])
        self.assertEqual([n for n in vars(self.T.ClassStructure) if n.isupper()],
                         ["STRUCTURE_KEY_CLSS", "STRUCTURE_KEY_TYPE", "STRUCTURE_KEY_GLBC"])
        for name in ("ClassStructure", "UnknownStructure", "OSTypeStructure"):
            with self.subTest(missing=name):
                with self.assertRaises(AttributeError):
                    self.cls(name).STRUCTURE_KEY

    def test_registered_descriptors_are_asked_on_each_read(self):
        R = self.L.OSTypeStructuresRegistry
        array = self.new_object(key("tellurix.psd._rezado._generic._ArrayWrapper_4DCC0A49"))
        self.answer(REGISTRY, "getsa_RegisteredDescriptors", Handle(array))
        self.assertIs(type(R.registered_descriptors), self.psd._rezado._generic._ArrayWrapper_4DCC0A49)
        self.answer(REGISTRY, "getsa_RegisteredDescriptors", Handle(None))
        self.assertIsNone(R.registered_descriptors)
        self.assertEqual(self.member_calls(), [("getsa_RegisteredDescriptors", [])] * 2)


class InheritedMemberTest(StructureCase):

    def test_the_base_entries_take_the_derived_handle(self):
        container, ch = self.object_of(self.psd.StreamContainer, STREAM_CONTAINER)
        for name in STRUCTURE_TYPES + ["AnimatedDataSectionStructure"]:
            with self.subTest(type=name):
                obj, h = self.made(name)
                self.entry_calls()
                self.answer(OS_TYPE, "call_000_GetHeaderLength", 12)
                own = name == "DescriptorStructure"
                if own:
                    self.answer(key(structure_id(name)), "call_000_GetHeaderLength", 16)
                for call in (lambda: obj.save(container), lambda: obj.save_without_key_name(stream_container=None),
                             lambda: obj.key_name):
                    try:
                        call()
                    except RuntimeError as error:
                        self.assertTrue(str(error).startswith(NOT_IMPLEMENTED))
                self.assertEqual(obj.get_header_length(), 16 if own else 12)
                self.assertEqual([(k, e, a) for k, e, a in self.entry_calls() if not e.startswith("btp_")], [
                    (OS_TYPE, "call_000_Save", [handle(h), handle(ch)]),
                    (OS_TYPE, "call_000_SaveWithoutKeyName", [handle(h), handle(0)]),
                    (OS_TYPE, "get_KeyName", [handle(h)]),
                    (key(structure_id(name)) if own else OS_TYPE, "call_000_GetHeaderLength", [handle(h)])])
                with self.assertRaises(TypeError):
                    obj.save(5)
                with self.assertRaises(TypeError):
                    obj.get_header_length(1)

    def test_items_are_exactly_os_type_structures(self):
        T = self.T
        descriptor, _ = self.made("DescriptorStructure")
        nested, _ = self.made("ClassStructure")
        twin = ARRAYS["EDC0CD97"]
        _set(self.e.tlx_engine_test_new_array, ctypes.c_void_p, ctypes.c_char_p, ctypes.py_object, ctypes.c_int,
             ctypes.c_int)
        array = self.e.tlx_engine_test_new_array(twin["key"].encode(), [nested], 1, twin["element_kind"])
        self.addCleanup(self._free_if_live, array)
        self.answer(key(structure_id("DescriptorStructure")), "get_Structures", Handle(array))
        structures = descriptor.structures
        self.assertIs(type(structures), self.psd._rezado._generic._ArrayWrapper_EDC0CD97)
        item = structures[0]
        self.assertIs(type(item), self.L.OSTypeStructure)  # whatever the managed class
        self.assertIs(type(T.ClassStructure._cast_to(item)), T.ClassStructure)
        self.answer(key(structure_id("DescriptorStructure")), "get_Structures", Handle(None))
        self.assertIsNone(descriptor.structures)
        # A result typed OSTypeStructure is exactly that type too.
        inner = self.new_object(key(structure_id("DescriptorStructure")))
        self.answer(REGISTRY, "call_000_LoadResourceByFirstSupportedDescriptor", Handle(inner))
        loaded = self.L.OSTypeStructuresRegistry.load_resource_by_first_supported_descriptor(io.BytesIO())
        self.assertIs(type(loaded), self.L.OSTypeStructure)
        self.assertIs(type(T.DescriptorStructure._cast_as(loaded)), T.DescriptorStructure)
        self.assertIs(T.IntegerStructure._cast_as(loaded), self.failed)


class ElementReaderTest(StructureCase):

    def test_the_readers_as_the_managed_side_calls_them(self):
        structure, h = self.made("ListStructure")
        check_element_readers(self, "OSTypeStructure", structure, h, (20, 71))


class RegistryTest(StructureCase):

    def opener(self, **members):
        return type("Opener", (self.L.IOSTypeStructureLoader,), members)()

    def bound_loader(self):
        obj = self.wrap_interface(self.new_object(LOADER), self.L.IOSTypeStructureLoader)
        return obj, self.handle_of(obj, "bound")[2]

    def test_the_static_methods(self):
        R = self.L.OSTypeStructuresRegistry
        opener = self.opener()
        bound, bh = self.bound_loader()
        stream = io.BytesIO()
        entry = lambda name: (REGISTRY, "call_000_" + name)  # noqa: E731
        cases = [
            (case("register a Python opener", lambda: R.register_opener(opener)),
             entry("RegisterOpener") + ([record(2, id(opener))],)),
            (case("register a bound opener", lambda: R.register_opener(opener_descriptor=bound)),
             entry("RegisterOpener") + ([record(0, bh)],)),
            (case("register None", lambda: R.register_opener(None)), entry("RegisterOpener") + ([record(0, 0)],)),
            (case("register 5", lambda: R.register_opener(5)),
             Refused(TypeError, "can't build IOSTypeStructureLoader value from 'int'")),
            (case("unregister", lambda: R.unregister_opener(opener)),
             entry("UnregisterOpener") + ([record(2, id(opener))],)),
            (case("by type name", lambda: R.get_first_supported_descriptor_by_type_name("Txt2")),
             entry("GetFirstSupportedDescriptorByTypeName") + (["Txt2"],)),
            (case("by type name 5", lambda: R.get_first_supported_descriptor_by_type_name(5)),
             Refused(TypeError, "can't build String from 'int'")),
            (case("by stream", lambda: R.get_first_supported_descriptor(stream=stream)),
             entry("GetFirstSupportedDescriptor") + ([record(2, id(stream))],)),
            (case("by stream 5", lambda: R.get_first_supported_descriptor(5)),
             Refused(TypeError, "can't build Stream from 'int'")),
            (case("load None", lambda: R.load_resource_by_first_supported_descriptor(None)),
             entry("LoadResourceByFirstSupportedDescriptor") + ([record(0, 0)],)),
            (case("no constructor", lambda: R()), Refused(TypeError, NO_CONSTRUCTOR)),
        ]
        self.run_cases(cases)

    def test_interface_results(self):
        R = self.L.OSTypeStructuresRegistry
        opener = self.opener()
        self.answer(REGISTRY, "call_000_GetFirstSupportedDescriptor", opener)
        self.assertIs(R.get_first_supported_descriptor(None), opener)  # the very object
        self.answer(REGISTRY, "call_000_GetFirstSupportedDescriptorByTypeName", Handle(self.new_object(LOADER)))
        found = R.get_first_supported_descriptor_by_type_name("x")
        self.assertIs(type(found), self.L.IOSTypeStructureLoader)
        self.assertTrue(self.handle_of(found, "bound")[0])
        self.answer(REGISTRY, "call_000_GetFirstSupportedDescriptorByTypeName", Handle(None))
        self.assertIsNone(R.get_first_supported_descriptor_by_type_name(None))

    def test_generic_methods_of_the_static_class(self):
        R = self.L.OSTypeStructuresRegistry
        structure, _ = self.made("BooleanStructure")
        self.entry_calls()
        for argument in (structure, None, 5):
            with self.subTest(argument=type(argument).__name__):
                self.assertIs(R._cast_to(argument), self.failed)
                self.assertIs(R._cast_as(argument), self.failed)
                self.assertIs(R._is_assignable(argument), False)
        self.assertEqual(self.entry_calls(), [])
        with self.assertRaises(TypeError) as caught:
            R._reinterpret_obj(5)
        self.assertEqual(str(caught.exception), "cannot convert from  'int' to '%sOSTypeStructuresRegistry'"
                         % RESOURCES)


class LoaderTest(RegistryTest):

    def test_instantiation_and_unbound_texts(self):
        I = self.L.IOSTypeStructureLoader
        with self.assertRaises(TypeError) as caught:
            I()
        name = RESOURCES + "IOSTypeStructureLoader"
        self.assertEqual(str(caught.exception), "Can't directly instantiate the '%s' abstract class. '%s' must be "
                         "subclassed." % (name, name))
        exact = I.__new__(I)
        partial = self.opener(can_load=lambda self, stream_container: True)
        cases = [(lambda: exact.can_load(None), NOT_BOUND_METHOD), (lambda: exact.load("not parsed"), NOT_BOUND_METHOD),
                 (lambda: partial.load(None), "'load' abstract method should be implemented in subclasses"),
                 (lambda: self.opener().can_load(None),
                  "'can_load' abstract method should be implemented in subclasses")]
        for call, text in cases:
            with self.subTest(text=text):
                with self.assertRaises(NotImplementedError) as caught:
                    call()
                self.assertEqual(str(caught.exception), text)
        self.assertIs(partial.can_load(None), True)
        self.assertEqual(self.member_calls(), [])

    def test_bound_calls(self):
        loader, h = self.bound_loader()
        container, ch = self.object_of(self.psd.StreamContainer, STREAM_CONTAINER)
        self.answer(LOADER, "call_000_CanLoad", 1)
        self.assertIs(loader.can_load(container), True)
        inner = self.new_object(key(structure_id("DescriptorStructure")))
        self.answer(LOADER, "call_000_Load", Handle(inner))
        self.assertIs(type(loader.load(stream_container=None)), self.L.OSTypeStructure)
        self.assertEqual(self.member_calls(), [("call_000_CanLoad", [handle(h), handle(ch)]),
                                               ("call_000_Load", [handle(h), handle(0)])])
        with self.assertRaises(TypeError) as caught:
            loader.can_load(5)
        self.assertEqual(str(caught.exception), "can't build StreamContainer value from 'int'")

    def test_the_call_outs_on_a_python_opener(self):
        can_load, load = callouts.ENTRIES[178], callouts.ENTRIES[179]
        self.assertEqual([(e["interface"], e["name"]) for e in (can_load, load)],
                         [("IOSTypeStructureLoader", "can_load"), ("IOSTypeStructureLoader", "load")])
        structure, sh = self.made("RawDataStructure")
        seen = []
        answers = {}

        def answer(name):
            def method(self, stream_container):
                seen.append(stream_container)
                return answers[name]
            return method

        opener = self.opener(can_load=answer("can_load"), load=answer("load"))
        container = self.new_object(STREAM_CONTAINER)
        rows = [(can_load, True, (1, 1, None)), (can_load, False, (1, 0, None)),
                (can_load, 1, (0, None, "can't build bool from 'int'")),
                (load, structure, (1, sh, None)), (load, None, (1, 0, None)),
                (load, 5, (0, None, "can't build OSTypeStructure value from 'int'"))]
        for entry, result, (status, value, text) in rows:
            with self.subTest(entry=entry["name"], result=repr(result)):
                answers[entry["name"]] = result
                count = sys.getrefcount(result)
                del seen[:]
                outcome = callouts.call(entry, opener, self.share(container))  # the wrapper owns it
                self.assertEqual(outcome.status, status, outcome.text)
                self.assertIs(type(seen[0]), self.psd.StreamContainer)
                if status:
                    self.assertEqual(outcome.value, value)
                else:
                    self.assertIn(text, outcome.text)
                del outcome, seen[:]
                self.assertEqual(sys.getrefcount(result), count)


class InitChainTest(unittest.TestCase):

    def run_chain(self, failed, member, calls):
        names = "L = psd.fileformats.psd.layers.layerresources\nT = L.typetoolinfostructures"
        return outcomes_with_failed_binding(self, key(failed), member, names, calls)

    def test_a_failed_os_type_structure_refuses_every_structure(self):
        calls = "{%s}" % ", ".join(
            ["%r: lambda: T.%s(None)" % (n, n) for n in STRUCTURE_TYPES if n not in ("ClassStructure",
                                                                                     "UnknownStructure")] +
            ["'UnknownStructure': lambda: T.UnknownStructure(None, 0)",
             "'ClassStructure': lambda: T.ClassStructure.STRUCTURE_KEY_CLSS",
             "'AnimatedDataSectionStructure': lambda: L.AnimatedDataSectionStructure.STRUCTURE_KEY",
             "'OSTypeStructure': lambda: L.OSTypeStructure._type_of()",
             "'ClassID': lambda: L.ClassID(None)"])
        failed = RESOURCES + "OSTypeStructure"
        outcomes = self.run_chain(failed, "get_KeyName", calls)
        text = binding_error(key(failed), "get_KeyName", MISSING_METHOD)
        for name in STRUCTURE_TYPES + ["AnimatedDataSectionStructure"]:
            with self.subTest(type=name):
                self.assertEqual(outcomes[name], [REFERENCED_FAILED, text, True])
        self.assertEqual(outcomes["OSTypeStructure"], [text, None, True])
        self.assertEqual(outcomes["ClassID"], "ok")

    def test_a_failed_enumerated_descriptor_reaches_the_reference(self):
        failed = STRUCTURES + "EnumeratedDescriptorStructure"
        outcomes = self.run_chain(failed, "get_TypeID", "{'reference': lambda: T.EnumeratedReferenceStructure("
                                  "None, None, None, None), 'path': lambda: T.PathStructure(None)}")
        self.assertEqual(outcomes, {"reference": [REFERENCED_FAILED, binding_error(key(failed), "get_TypeID",
                                                                                  MISSING_METHOD), True],
                                    "path": "ok"})

    def test_a_failed_unit_types_leaves_its_converter_working(self):
        failed = STRUCTURES + "UnitTypes"
        outcomes = self.run_chain(failed, "btp_GetType", "{'type_of': lambda: T.UnitTypes._type_of(), "
                                  "'array': lambda: T.UnitArrayStructure(None, T.UnitTypes.ANGLE, None), "
                                  "'set': lambda: setattr(T.UnitStructure(None), 'unit_type', T.UnitTypes.NONE)}")
        self.assertEqual(outcomes["type_of"], [binding_error(key(failed), "btp_GetType", MISSING_METHOD), None,
                                               True])
        self.assertEqual((outcomes["array"], outcomes["set"]), ("ok", "ok"))


if __name__ == "__main__":
    unittest.main()

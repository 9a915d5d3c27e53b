"""The type-tool, warp and text-engine resources over the wrapper frame: the single
overload of each constructor and method, the char property both ways, the properties at
their widths and kinds against the call log, the byte payload's views, results wrapped
as exactly their declared types, the class constants read anew, the record converters
and element readers, and the init chains in fresh processes."""
import ctypes
import os
import sys
import unittest
import weakref

from described_types import key
from frame_hooks import (REFERENCED_FAILED, STREAM_CONTAINER, DispatchCase, Handle, Refused, SetterTable,  # noqa: F401
                         case, check_element_readers, handle, outcomes_with_failed_binding, record, setUpModule,
                         tearDownModule)
from test_arrays import ARRAYS
from test_runtime_services import MISSING_METHOD, _set, binding_error

LAYERS = "tellurix.psd.fileformats.psd.layers."
RES = LAYERS + "layerresources."
RESOURCE = key(LAYERS + "LayerResource")
CLASS_ID = key(RES + "ClassID")
RECTANGLE_F = key("tellurix.psd.RectangleF")
GENERIC = "tellurix.psd._rezado._generic."
# The record types and the cells of their list and sequence readers in the generic table.
RECORDS = [("TypeToolFontInfo", (22, 73)), ("TypeToolLineInfo", (23, 74)), ("TypeToolStyleInfo", (24, 75))]


class TypeToolCase(DispatchCase):

    def setUp(self):
        super(TypeToolCase, self).setUp()
        self.R = self.psd.fileformats.psd.layers.layerresources
        _set(self.e.tlx_engine_test_new_array, ctypes.c_void_p, ctypes.c_char_p, ctypes.py_object, ctypes.c_int,
             ctypes.c_int)

    def made(self, name):
        """An engine object of the type's managed class wrapped as the type, and its handle."""
        return self.object_of(getattr(self.R, name), key(RES + name))

    def engine_array(self, hash_, items):
        twin = ARRAYS[hash_]
        array = self.e.tlx_engine_test_new_array(twin["key"].encode(), items, 1, twin["element_kind"])
        self.addCleanup(self._free_if_live, array)
        return array


class ConstructorTest(TypeToolCase):

    def test_the_one_overload_of_each_constructor(self):
        R = self.R
        k, kh = self.object_of(R.ClassID, CLASS_ID)
        at = lambda name, *a: (key(RES + name), "ctor_000_" + name, list(a))  # noqa: E731
        cases = []
        for name in ("TypeToolInfoResource", "TypeToolLineInfo", "TypeToolStyleInfo", "TypeToolFontInfo",
                     "Txt2Resource"):
            cls = getattr(R, name)
            cases += [
                (case("%s()" % name, lambda cls=cls: cls()), at(name)),
                # One overload: the parser's own error, no list of failures.
                (case("%s(1)" % name, lambda cls=cls: cls(1)), Refused(TypeError, ("argument",))),
                (case("%s(x=1)" % name, lambda cls=cls: cls(x=1)), Refused(TypeError, ("argument",))),
            ]
        T6 = R.TypeToolInfo6Resource
        cases += [
            (case("TypeToolInfo6Resource()", lambda: T6()), Refused(TypeError, ("argument 'class_id'",))),
            (case("TypeToolInfo6Resource(None)", lambda: T6(None)), Refused(TypeError, ("argument 'warp_class_id'",))),
            (case("TypeToolInfo6Resource(None, None)", lambda: T6(None, None)),
             at("TypeToolInfo6Resource", handle(0), handle(0))),
            (case("TypeToolInfo6Resource(keywords)", lambda: T6(warp_class_id=k, class_id=None)),
             at("TypeToolInfo6Resource", handle(0), handle(kh))),
            (case("TypeToolInfo6Resource(k, 5)", lambda: T6(k, 5)),
             Refused(TypeError, "can't build ClassID value from 'int'")),
        ]
        self.run_cases(cases)
        for call in (lambda: R.TypeToolLineInfo(1), lambda: T6(), lambda: R.Txt2Resource(x=1)):
            with self.assertRaises(TypeError) as caught:
                call()
            self.assertIsInstance(caught.exception.args[0], str)  # the parser's own text, not a list


class CharTest(TypeToolCase):

    def test_char_both_ways(self):
        line, h = self.made("TypeToolLineInfo")
        self.assertEqual(line.char, "\x00")  # an unset field is U+0000
        for value, unit in (("a", 97), ("\xe9", 0xE9), ("\uffff", 0xFFFF)):
            with self.subTest(value=value):
                self.entry_calls()
                line.char = value
                read = line.char
                self.assertEqual((read, type(read)), (value, str))
                self.assertEqual(self.member_calls(), [("set_Char", [handle(h), unit]), ("get_Char", [handle(h)])])
        for value, text in (("ab", "string must contain one UTF-16 code unit"),
                            ("\U0001F600", "string must contain one UTF-16 code unit"),
                            ("", "string must contain one UTF-16 code unit"),
                            (None, "can't build Char from 'NoneType'"), (97, "can't build Char from 'int'")):
            with self.subTest(refused=repr(value)):
                with self.assertRaises(TypeError) as caught:
                    line.char = value
                if text:
                    self.assertEqual(str(caught.exception), text)
                self.assertEqual(self.member_calls(), [])
        with self.assertRaises(AttributeError) as caught:
            del line.char
        self.assertIn("'char'", str(caught.exception))

    def test_the_getter_returns_what_the_entry_built(self):
        line, _ = self.made("TypeToolLineInfo")
        built = "q" * 1  # any object the managed side hands back comes out unchanged
        marker = object()
        self.assertEqual(self.c.engine.tlx_engine_test_answer_python(key(RES + "TypeToolLineInfo").encode(),
                                                                     b"get_Char", marker), 0)
        count = sys.getrefcount(marker)
        self.assertIs(line.char, marker)
        self.assertEqual(sys.getrefcount(marker), count)
        self.answer(key(RES + "TypeToolLineInfo"), "get_Char", built)
        self.assertEqual(line.char, "q")
        self.fail_entry(key(RES + "TypeToolLineInfo"), "get_Char")
        with self.assertRaises(RuntimeError):
            line.char


class PropertyTest(TypeToolCase):

    def test_the_conversions_of_each_setter(self):
        R = self.R
        t = SetterTable(self.made, lambda name: key(RES + name))
        assign, passed = t.assign, t.passed
        k, kh = self.object_of(R.ClassID, CLASS_ID)
        line, lh = self.made("TypeToolLineInfo")
        lines = [line, None]
        doubles, sequence = [1.0, 2], (1.5,)
        structures = [object()]  # passed as itself: no item is read
        cases = [
            (assign("TypeToolInfoResource", "version", -32768), passed("TypeToolInfoResource", "set_Version", -32768)),
            (assign("TypeToolInfoResource", "version", 32767), passed("TypeToolInfoResource", "set_Version", 32767)),
            (assign("TypeToolInfoResource", "version", 40000),
             Refused(OverflowError, "value '40000' is out of the INT16 range")),
            (assign("TypeToolInfoResource", "a_component", -32769),
             Refused(OverflowError, "value '-32769' is out of the INT16 range")),
            (assign("TypeToolInfoResource", "version", True),
             Refused(TypeError, "integer argument expected, got 'bool'")),
            (assign("TypeToolInfoResource", "selection_end", -2 ** 31),
             passed("TypeToolInfoResource", "set_SelectionEnd", -2 ** 31)),
            (assign("TypeToolInfoResource", "scale_factor", 2 ** 31), Refused(OverflowError, None)),
            (assign("TypeToolInfoResource", "transform_matrix", None),
             passed("TypeToolInfoResource", "set_TransformMatrix", record(0, 0))),
            (assign("TypeToolInfoResource", "transform_matrix", doubles),
             passed("TypeToolInfoResource", "set_TransformMatrix", record(2, id(doubles)))),
            (assign("TypeToolInfoResource", "transform_matrix", sequence),
             passed("TypeToolInfoResource", "set_TransformMatrix", record(3, id(sequence)))),
            (assign("TypeToolInfoResource", "transform_matrix", 5),
             Refused(TypeError, "can't build Array value from 'int'")),
            (assign("TypeToolInfoResource", "lines", lines),
             passed("TypeToolInfoResource", "set_Lines", record(2, id(lines)))),
            (assign("TypeToolInfoResource", "fonts", sequence),
             passed("TypeToolInfoResource", "set_Fonts", record(3, id(sequence)))),
            (assign("TypeToolInfoResource", "styles", None), passed("TypeToolInfoResource", "set_Styles", record(0, 0))),
            (assign("TypeToolInfoResource", "styles", line), Refused(TypeError, "can't build Array value from '%s'"
                                                                      % (RES + "TypeToolLineInfo"))),
            (assign("TypeToolStyleInfo", "auto_kern", True), passed("TypeToolStyleInfo", "set_AutoKern", 1)),
            (assign("TypeToolStyleInfo", "rotate_down", False), passed("TypeToolStyleInfo", "set_RotateDown", 0)),
            (assign("TypeToolStyleInfo", "auto_kern", 1), Refused(TypeError, "can't build bool from 'int'")),
            (assign("TypeToolStyleInfo", "mark_value", 40000),
             Refused(OverflowError, "value '40000' is out of the INT16 range")),
            (assign("TypeToolStyleInfo", "size_value", True),
             Refused(TypeError, "integer argument expected, got 'bool'")),
            (assign("TypeToolFontInfo", "font_name", None), passed("TypeToolFontInfo", "set_FontName", None)),
            (assign("TypeToolFontInfo", "font_style", "Bold \xe9"),
             passed("TypeToolFontInfo", "set_FontStyle", "Bold \xe9")),
            (assign("TypeToolFontInfo", "font_name", 5), Refused(TypeError, "can't build String from 'int'")),
            (assign("TypeToolFontInfo", "script_value", -1), passed("TypeToolFontInfo", "set_ScriptValue", -1)),
            (assign("TypeToolInfo6Resource", "class_id", k), passed("TypeToolInfo6Resource", "set_ClassID", handle(kh))),
            (assign("TypeToolInfo6Resource", "warp_class_id", None),
             passed("TypeToolInfo6Resource", "set_WarpClassID", handle(0))),
            (assign("TypeToolInfo6Resource", "class_id", 5), Refused(TypeError, "can't build ClassID value from 'int'")),
            (assign("TypeToolInfo6Resource", "items", structures),
             passed("TypeToolInfo6Resource", "set_Items", record(2, id(structures)))),
            (assign("TypeToolInfo6Resource", "warp_items", sequence),
             passed("TypeToolInfo6Resource", "set_WarpItems", record(3, id(sequence)))),
            (assign("TypeToolInfo6Resource", "warp_items", 5), Refused(TypeError, "can't build Array value from 'int'")),
            (assign("TypeToolInfo6Resource", "warp_version", 40000),
             Refused(OverflowError, "value '40000' is out of the INT16 range")),
            (assign("TypeToolInfo6Resource", "bottom", -1), passed("TypeToolInfo6Resource", "set_Bottom", -1)),
            (assign("TypeToolInfo6Resource", "warp_class_name", None),
             passed("TypeToolInfo6Resource", "set_WarpClassName", None)),
        ]
        self.run_cases(cases, stored=True)
        self.assertEqual(len(lines), 2)  # handed over as it is, not read

    def test_counts_are_read_not_derived(self):
        resource, h = self.made("TypeToolInfoResource")
        res_key = key(RES + "TypeToolInfoResource")
        for prop, entry in (("fonts_count", "get_FontsCount"), ("styles_count", "get_StylesCount"),
                            ("line_count", "get_LineCount")):
            with self.subTest(prop=prop):
                self.answer(res_key, entry, 0xFFFF)
                self.assertEqual(getattr(resource, prop), -1)  # 16 bits, sign-extended
                self.assertEqual(self.member_calls(), [(entry, [handle(h)])])
                with self.assertRaises(AttributeError):
                    setattr(resource, prop, 1)

    def test_array_and_class_id_results(self):
        R, G = self.R, self.psd._rezado._generic
        resource, _ = self.made("TypeToolInfoResource")
        six, _ = self.made("TypeToolInfo6Resource")
        line = self.made("TypeToolLineInfo")[0]
        font = self.made("TypeToolFontInfo")[0]
        boolean = key(RES + "typetoolinfostructures.BooleanStructure")
        os_type = self.object_of(R.OSTypeStructure, boolean)[0]
        derived = self.object_of(R.typetoolinfostructures.BooleanStructure, boolean)[0]
        k_handle = self.new_object(CLASS_ID)
        res_key, six_key = key(RES + "TypeToolInfoResource"), key(RES + "TypeToolInfo6Resource")
        rows = [
            (resource, "lines", res_key, "get_Lines", "2418E4B8", [line, None], R.TypeToolLineInfo),
            (resource, "fonts", res_key, "get_Fonts", "E1361F24", [font], R.TypeToolFontInfo),
            (resource, "transform_matrix", res_key, "get_TransformMatrix", "23DE84C0", [1.5], float),
            (six, "items", six_key, "get_Items", "EDC0CD97", [os_type], R.OSTypeStructure),
            (six, "warp_items", six_key, "get_WarpItems", "EDC0CD97", [derived], R.OSTypeStructure),
        ]
        for obj, prop, class_key, entry, hash_, items, item_type in rows:
            with self.subTest(prop=prop):
                self.answer(class_key, entry, Handle(self.engine_array(hash_, items)))
                array = getattr(obj, prop)
                self.assertIs(type(array), getattr(G, "_ArrayWrapper_" + hash_))
                self.assertIs(type(array[0]), item_type)  # whatever the managed class of the item
                self.answer(class_key, entry, Handle(None))
                self.assertIsNone(getattr(obj, prop))
        for prop, entry in (("class_id", "get_ClassID"), ("warp_class_id", "get_WarpClassID")):
            with self.subTest(prop=prop):
                self.answer(six_key, entry, Handle(k_handle))
                first, second = getattr(six, prop), getattr(six, prop)
                self.assertIs(type(first), R.ClassID)
                self.assertIsNot(first, second)
                self.answer(six_key, entry, Handle(None))
                self.assertIsNone(getattr(six, prop))

    def test_the_byte_payload(self):
        text, h = self.made("Txt2Resource")
        data = bytearray(b"abc")
        view = memoryview(data)
        for value, received in ((b"abc", {"bytes": 3}), (data, {"bytes": 3}), (view, {"bytes": 3}), (None, None)):
            with self.subTest(value=type(value).__name__):
                self.entry_calls()
                text.data = value
                self.assertEqual(self.member_calls(), [("set_Data", [handle(h), received])])
        view.release()
        data.extend(b"!")  # the setter holds no export of it
        for value, error, message in (("abc", TypeError, "can't build byte[] from 'str'"),
                                      (5, TypeError, "can't build byte[] from 'int'")):
            with self.subTest(refused=repr(value)):
                with self.assertRaises(error) as caught:
                    text.data = value
                self.assertEqual(str(caught.exception), message)
                self.assertEqual(self.member_calls(), [])
        self.fail_entry(key(RES + "Txt2Resource"), "set_Data")
        with self.assertRaises(RuntimeError):
            text.data = data
        data.extend(b"?")  # released after a failed call too
        self.c.engine.tlx_engine_test_clear_entry_controls()
        text.data = b"xyz"
        read = text.data
        self.assertIs(type(read), bytearray)
        self.assertEqual(read, bytearray(b"xyz"))
        built = bytearray(b"built")
        self.answer(key(RES + "Txt2Resource"), "get_Data", built)
        self.assertIs(text.data, built)  # the object the entry built, unchanged


class MethodTest(TypeToolCase):

    def test_the_one_overload_of_each_method(self):
        R = self.R
        container, ch = self.object_of(self.psd.StreamContainer, STREAM_CONTAINER)
        bounds, bh = self.value_of(self.psd.RectangleF, RECTANGLE_F)
        objects = {name: self.made(name) for name in ("TypeToolInfoResource", "TypeToolLineInfo",
                                                       "TypeToolStyleInfo", "TypeToolFontInfo",
                                                       "TypeToolInfo6Resource", "Txt2Resource")}

        def at(name, entry, *arguments):
            return (key(RES + name), entry, [handle(objects[name][1])] + list(arguments))

        cases = []
        for name in ("TypeToolInfoResource", "TypeToolLineInfo", "TypeToolStyleInfo", "TypeToolInfo6Resource",
                     "Txt2Resource"):
            obj = objects[name][0]
            cases += [
                (case("%s.save(None, 1)" % name, lambda obj=obj: obj.save(None, 1)),
                 at(name, "call_000_Save", handle(0), 1)),
                (case("%s.save(keywords)" % name, lambda obj=obj: obj.save(psd_version=2, stream_container=container)),
                 at(name, "call_000_Save", handle(ch), 2)),
                (case("%s.save(None)" % name, lambda obj=obj: obj.save(None)),
                 Refused(TypeError, ("argument 'psd_version'",))),
                (case("%s.save(5, 1)" % name, lambda obj=obj: obj.save(5, 1)),
                 Refused(TypeError, "can't build StreamContainer value from 'int'")),
            ]
        font, text = objects["TypeToolFontInfo"][0], objects["Txt2Resource"][0]
        cases += [
            (case("TypeToolFontInfo.save(container)", lambda: font.save(container)),
             at("TypeToolFontInfo", "call_000_Save", handle(ch))),
            (case("TypeToolFontInfo.save(None, 1)", lambda: font.save(None, 1)), Refused(TypeError, ("argument",))),
            (case("add_text_record(x, bounds)", lambda: text.add_text_record("x", bounds)),
             at("Txt2Resource", "call_000_AddTextRecord", "x", record(1, bh))),
            (case("add_text_record(None, bounds)", lambda: text.add_text_record(bounds=bounds, text=None)),
             at("Txt2Resource", "call_000_AddTextRecord", None, record(1, bh))),
            (case("add_text_record(x, None)", lambda: text.add_text_record("x", None)),
             Refused(TypeError, "can't build RectangleF value from 'NoneType'")),
            (case("add_text_record(5, bounds)", lambda: text.add_text_record(5, bounds)),
             Refused(TypeError, "can't build String from 'int'")),
            (case("get_text_data()", lambda: text.get_text_data()), at("Txt2Resource", "call_000_GetTextData")),
            (case("get_text_data(1)", lambda: text.get_text_data(1)), Refused(TypeError, None)),
        ]
        self.run_cases(cases)

    def test_the_results_of_the_text_methods(self):
        text, _ = self.made("Txt2Resource")
        txt_key = key(RES + "Txt2Resource")
        bounds, _ = self.value_of(self.psd.RectangleF, RECTANGLE_F)
        self.answer(txt_key, "call_000_AddTextRecord", 0xFFFFFFFF)
        self.assertEqual(text.add_text_record("x", bounds), -1)  # 32 bits, signed
        self.answer(txt_key, "call_000_GetTextData", Handle(self.engine_array("B3A70401", ["one", "two"])))
        data = text.get_text_data()
        self.assertIs(type(data), self.psd._rezado._generic._ArrayWrapper_B3A70401)
        self.assertEqual(list(data), ["one", "two"])
        self.answer(txt_key, "call_000_GetTextData", Handle(None))
        self.assertIsNone(text.get_text_data())


class ConstantTest(TypeToolCase):

    def test_each_read_calls_the_owner_entry(self):
        for name in ("TypeToolInfo6Resource", "Txt2Resource"):
            with self.subTest(type=name):
                cls = getattr(self.R, name)
                obj, _ = self.made(name)
                self.entry_calls()
                self.answer(key(RES + name), "getsa_TypeToolKey", -7)
                self.assertEqual((cls.TYPE_TOOL_KEY, obj.TYPE_TOOL_KEY), (-7, -7))
                self.answer(key(RES + name), "getsa_TypeToolKey", 0x54797368)
                self.assertEqual(cls.TYPE_TOOL_KEY, 0x54797368)
                self.assertEqual(self.entry_calls(), [(key(RES + name), "getsa_TypeToolKey", [])] * 3)
        info = self.R.TypeToolInfoResource
        self.assertNotIn("TYPE_TOOL_KEY", vars(info))
        with self.assertRaises(AttributeError):
            info.TYPE_TOOL_KEY
        self.answer(RESOURCE, "getsa_ResourceSignature", 5)
        self.assertEqual(info.RESOURCE_SIGNATURE, 5)  # the base's, through its entry
        self.assertEqual(self.member_calls(), [("getsa_ResourceSignature", [])])


class RecordConverterTest(TypeToolCase):

    def test_the_element_readers(self):
        for name, cells in RECORDS:
            with self.subTest(kind=name):
                obj, h = self.made(name)
                check_element_readers(self, name, obj, h, cells)

    def test_items_that_run_python_code_while_converted(self):
        from table_calls import call as table_call, element_reader
        for name, _ in RECORDS:
            with self.subTest(kind=name):
                released = []

                class Vanishing(object):
                    def __getattr__(self, attribute):
                        del values[:]  # the list held the only other reference
                        raise AttributeError(attribute)

                values = [Vanishing()]
                watcher = weakref.ref(values[0], released.append)
                outcome = table_call(element_reader(name), values, ints=(0,))
                self.assertEqual((outcome.code, str(outcome.error)),
                                 (-1, "can't build %s value from 'Vanishing'" % name))
                del outcome
                self.assertEqual((values, watcher(), len(released)), ([], None, 1))
                # A sequence: -2 only while an IndexError is pending.
                for error, code in ((IndexError, -2), (KeyError, -1)):
                    class Failing(object):
                        def __len__(self):
                            return 1

                        def __getitem__(self, index, error=error):
                            raise error(index)

                    outcome = table_call(element_reader(name, True), Failing(), ints=(0,))
                    self.assertEqual(outcome.code, code)
                    self.assertIsInstance(outcome.error, error)

    def test_the_converters_of_array_items(self):
        R = self.R
        for name, hash_ in (("TypeToolLineInfo", "2418E4B8"), ("TypeToolStyleInfo", "8567A69A"),
                            ("TypeToolFontInfo", "E1361F24")):
            with self.subTest(kind=name):
                item, ih = self.made(name)
                array = self.wrap(self.b.engine.tlx_engine_test_share_handle(self.engine_array(hash_, [None])),
                                  getattr(self.psd._rezado._generic, "_ArrayWrapper_" + hash_))
                other = "TypeToolStyleInfo" if name != "TypeToolStyleInfo" else "TypeToolFontInfo"
                # A foreign wrapper is taken for the handle its managed class accepts.
                foreign = self.object_of(getattr(R, other), key(RES + name))[0]
                stranger = self.made(other)[0]
                array[0] = item
                self.assertIs(type(array[0]), getattr(R, name))
                array[0] = foreign
                array[0] = None
                self.assertIsNone(array[0])
                for value in (5, stranger):
                    with self.assertRaises(TypeError) as caught:
                        array[0] = value
                    self.assertEqual(str(caught.exception), "can't build %s value from '%s'"
                                     % (name, "int" if isinstance(value, int) else RES + other))


class InitChainTest(unittest.TestCase):

    def run_chain(self, failed, member, calls):
        names = ("R = psd.fileformats.psd.layers.layerresources\n"
                 "import sys\nsys.path.insert(0, %r)\n"
                 "from table_calls import call as table_call, element_reader, new_handle\n"
                 "from wrapper_hooks import hooks\n"
                 "def font():\n"
                 "    return hooks().module.tlx_psd_test_wrap_handle(new_handle(%r), R.TypeToolFontInfo)\n"
                 "def convert(kind, item):\n"
                 "    outcome = table_call(element_reader(kind), [item], ints=(0,))\n"
                 "    if outcome.error is not None:\n"
                 "        raise outcome.error\n" % (os.path.dirname(os.path.abspath(__file__)),
                                                   key(RES + "TypeToolFontInfo")))
        return outcomes_with_failed_binding(self, key(failed), member, names, calls)

    def test_a_failed_layer_resource_refuses_the_three_resources(self):
        failed = LAYERS + "LayerResource"
        outcomes = self.run_chain(failed, "btp_IsAssignable", "{'info': lambda: R.TypeToolInfoResource(), "
                                  "'six': lambda: R.TypeToolInfo6Resource(None, None), "
                                  "'six key': lambda: R.TypeToolInfo6Resource.TYPE_TOOL_KEY, "
                                  "'txt2': lambda: R.Txt2Resource._type_of(), "
                                  "'line': lambda: R.TypeToolLineInfo(), "
                                  "'style converter': lambda: convert('TypeToolStyleInfo', font())}")
        text = binding_error(key(failed), "btp_IsAssignable", MISSING_METHOD)
        for name in ("info", "six", "six key", "txt2"):
            with self.subTest(call=name):
                self.assertEqual(outcomes[name], [REFERENCED_FAILED, text, True])
        self.assertEqual(outcomes["line"], "ok")
        # A record type refers to no other type: a foreign item is only refused.
        self.assertEqual(outcomes["style converter"], ["can't build TypeToolStyleInfo value from '%s'"
                                                       % (RES + "TypeToolFontInfo"), None, True])

    def test_a_failed_line_info_raises_its_own_text(self):
        failed = RES + "TypeToolLineInfo"
        outcomes = self.run_chain(failed, "get_Char", "{'line': lambda: R.TypeToolLineInfo(), "
                                  "'converter': lambda: convert('TypeToolLineInfo', font()), "
                                  "'none': lambda: convert('TypeToolLineInfo', None), "
                                  "'info': lambda: R.TypeToolInfoResource()}")
        text = binding_error(key(failed), "get_Char", MISSING_METHOD)
        self.assertEqual(outcomes, {"line": [text, None, True], "converter": [text, None, True], "none": "ok",
                                    "info": "ok"})


if __name__ == "__main__":
    unittest.main()

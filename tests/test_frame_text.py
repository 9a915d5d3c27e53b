"""The text of text layers: the four text interfaces (style, portion, paragraph, text)
and the font records over the interface frame. Their bindings and call-out numbers
against the lists they must match; one table of the interface pattern over the four
(construction, unbound and subclass texts, deletion, __dict__, the generic methods, the
converters); setter conversions on bound objects read from the call log; the text's
methods and results; the portion element readers; the call-outs on Python
implementations; the font records and what a text layer hands out; a hand-bound
object of an interface whose binding failed, in a fresh process."""
import gc
import struct
import sys
import unittest

import callouts
import described_types
from described_types import key
from frame_hooks import (COLOR, NEW_HOLDER, NOT_BOUND_METHOD, NOT_BOUND_PROPERTY, DispatchCase, Handle, Refused,
                         SetterTable, handle, outcomes_with_failed_binding, record, setUpModule,
                         tearDownModule)  # noqa: F401
from table_calls import call as table_call, element_reader
from test_callouts import SHARED, CalloutCase, python_type, sample_argument
from test_runtime_services import MISSING_METHOD, binding_error, engine_path

TEXT = "tellurix.psd.fileformats.psd.layers.text."
TEXT_LAYER = key("tellurix.psd.fileformats.psd.layers.TextLayer")
FLOAT64_ARRAY = "_ArrayWrapper_23DE84C0"
PORTION_ARRAY = "_ArrayWrapper_7EAA6AA0"
FONT_ARRAY = "_ArrayWrapper_5B5449EE"
NOT_BOUND_OBJECT = "the method cannot be invoked on an object that is not bound to the clr object"
ABSTRACT = "'%s' abstract %s should be implemented in subclasses"
DELETION = "'%s' object does not support deletion of '%s' property"
INTERFACE_PROTOCOL = ["btp_TypeOf", "btp_CastTo", "btp_CastAs", "btp_IsAssignable", "btp_GetType",
                      "btp_GetTpExtraBind"]


def accessors(names, read_only=()):
    """The get entry, and the set entry of a writable one, of each managed property name."""
    entries = []
    for name in names:
        entries.append("get_" + name)
        if name not in read_only:
            entries.append("set_" + name)
    return entries


PARAGRAPH_PROPERTIES = [
    "Justification", "FirstLineIndent", "StartIndent", "EndIndent", "SpaceBefore", "SpaceAfter", "AutoHyphenate",
    "HyphenatedWordSize", "PreHyphen", "PostHyphen", "ConsecutiveHyphens", "Zone", "WordSpacing", "LetterSpacing",
    "GlyphSpacing", "AutoLeading", "LeadingType", "Hanging", "Burasagari", "KinsokuOrder", "EveryLineComposer"]
STYLE_PROPERTIES = [
    "FontSize", "FontIndex", "FontName", "AutoLeading", "Leading", "Tracking", "Kerning", "AutoKerning", "FillColor",
    "StrokeColor", "HindiNumbers", "FauxBold", "FauxItalic", "Underline", "Strikethrough", "FontBaseline",
    "BaselineShift", "FontCaps", "StandardLigatures", "DiscretionaryLigatures", "ContextualAlternates",
    "LanguageIndex", "VerticalScale", "HorizontalScale", "Fractions", "IsStandardVerticalRomanAlignmentEnabled",
    "NoBreak"]

# Each type's binding, entry for entry, and the first call-out number of an interface.
BINDINGS = {
    "IText": (301, [
        "call_000_ProducePortion", "call_000_ProducePortions", "call_000_AddPortion", "call_000_InsertPortion",
        "call_000_RemovePortion", "call_000_UpdateLayerData", "get_Items", "get_Text", "get_TextOrientation",
        "set_TextOrientation"] + INTERFACE_PROTOCOL),
    "ITextParagraph": (311, ["call_000_Apply", "call_000_IsEqual"] + accessors(PARAGRAPH_PROPERTIES)
                       + INTERFACE_PROTOCOL),
    "ITextPortion": (355, ["get_Text", "set_Text", "get_Style", "get_Paragraph"] + INTERFACE_PROTOCOL),
    "ITextStyle": (359, ["call_000_Apply", "call_000_IsEqual"]
                   + accessors(STYLE_PROPERTIES, read_only=("FontIndex", "LanguageIndex")) + INTERFACE_PROTOCOL),
    "TextFontInfo": (None, ["get_FontType", "get_Script", "get_Synthetic", "get_PostScriptName", "get_FamilyName",
                            "get_Style", "btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj", "btp_CastAs",
                            "btp_IsAssignable"]),
}

# The four interfaces in the order the module creates them, each with a method, a
# read-write property and a value its setter takes (made by value_for), and a read-only
# property.
INTERFACES = [
    ("ITextStyle", "is_equal", "font_size", 1.5, "font_index"),
    ("ITextPortion", None, "text", "abc", "style"),
    ("ITextParagraph", "apply", "zone", 2.0, None),
    ("IText", "update_layer_data", "text_orientation", "orientation", "items"),
]


class TextCase(DispatchCase):

    def text(self):
        return self.psd.fileformats.psd.layers.text

    def interface(self, name):
        return getattr(self.text(), name)

    def bound(self, name):
        """A bound object of exactly the interface over a new engine object, and its handle."""
        obj = self.wrap_interface(self.new_object(key(TEXT + name)), self.interface(name))
        return obj, self.handle_of(obj, "bound")[2]

    def implementation(self, name, **members):
        return type("Implementation", (self.interface(name),), members)()

    def array_type(self, name):
        return getattr(self.psd._rezado._generic, name)

    def array_handle(self, name):
        return self.new_object(key("tellurix.psd._rezado._generic." + name))

    def enum(self, name):
        return getattr(self.psd.fileformats.psd, name)


class DescriptionTest(unittest.TestCase):

    def test_bindings_and_call_out_numbers(self):
        for name, (first, binding) in BINDINGS.items():
            with self.subTest(type=name):
                self.assertEqual(described_types.by_id(TEXT + name)["binding"], binding)
                if first is None:
                    continue
                members = [e for e in binding if not e.startswith("btp_")]
                entries = callouts.ENTRIES[first:first + len(members)]
                self.assertEqual([(e["entry"], e["interface"]) for e in entries],
                                 [(first + i, name) for i in range(len(members))])
                # Each entry is the member of its binding row: a method by its managed
                # name, an accessor by its kind.
                for entry, member in zip(entries, members):
                    kind = "method" if member.startswith("call_") else member[:3]
                    self.assertEqual(entry["kind"], kind, entry)
                    managed = member.split("_", 2)[-1] if kind == "method" else member[4:]
                    self.assertEqual(entry["name"].replace("_", ""), managed.lower(), entry)
        self.assertEqual([len(b) for _, b in BINDINGS.values()], [16, 50, 10, 60, 11])
        text, portion = callouts.ENTRIES[308], callouts.ENTRIES[355]
        self.assertEqual((text["name"], portion["name"]), ("text", "text"))
        self.assertEqual(text["function"], portion["function"])
        self.assertEqual(callouts.function(text), callouts.function(portion))

    def test_auto_leading_differs_by_interface(self):
        types = {}
        for name in ("ITextStyle", "ITextParagraph"):
            prop, = [p for p in described_types.by_id(TEXT + name)["properties"] if p["name"] == "auto_leading"]
            types[name] = prop["type"]["type"]
        self.assertEqual(types, {"ITextStyle": "bool", "ITextParagraph": "float64"})


class PatternTest(TextCase):
    """The interface pattern, one table over the four interfaces."""

    def value_for(self, value):
        return self.enum("TextOrientation").VERTICAL if value == "orientation" else value

    def test_construction_and_unbound_objects(self):
        for name, method, prop, _, read_only in INTERFACES:
            cls, full = self.interface(name), TEXT + name
            with self.subTest(interface=name):
                with self.assertRaises(TypeError) as caught:
                    cls()
                self.assertEqual(str(caught.exception), "Can't directly instantiate the '%s' abstract class. '%s' "
                                 "must be subclassed." % (full, full))
                unbound = cls.__new__(cls)
                self.assertIs(type(unbound), cls)
                calls = [(lambda: getattr(unbound, prop), NOT_BOUND_PROPERTY),
                         (lambda: setattr(unbound, prop, "not converted"), NOT_BOUND_PROPERTY),
                         (lambda: unbound.get_type(), NOT_BOUND_METHOD),
                         (lambda: repr(unbound), NOT_BOUND_OBJECT), (lambda: hash(unbound), NOT_BOUND_OBJECT),
                         (lambda: unbound == unbound, NOT_BOUND_OBJECT)]
                if method:
                    calls.append((lambda: getattr(unbound, method)(), NOT_BOUND_METHOD))  # before the parse
                if read_only:
                    calls.append((lambda: getattr(unbound, read_only), NOT_BOUND_PROPERTY))
                for call, text in calls:
                    with self.assertRaises(NotImplementedError) as caught:
                        call()
                    self.assertEqual(str(caught.exception), text)
                with self.assertRaises(AttributeError) as caught:
                    delattr(unbound, prop)  # deletion comes before the bound test
                self.assertEqual(str(caught.exception), DELETION % (full, prop))
                with self.assertRaises(AttributeError) as caught:
                    unbound.__dict__ = {}
                self.assertEqual(str(caught.exception), "the __dict__ attribute is read-only")
                self.assertEqual(unbound.__dict__, {})
                if sys.version_info >= (3, 10):  # the builds before have no immutable types
                    with self.assertRaises(TypeError):
                        cls.marker = 1
        self.assertEqual(self.entry_calls(), [])

    def test_python_subclasses(self):
        for name, method, prop, value, read_only in INTERFACES:
            with self.subTest(interface=name):
                stored = []
                own = property(lambda self: "own", lambda self, v: stored.append(v))
                obj = self.implementation(name, **{prop: own})
                self.assertEqual(getattr(obj, prop), "own")
                setattr(obj, prop, self.value_for(value))
                self.assertEqual(stored, [self.value_for(value)])
                bare = self.implementation(name)
                calls = [(lambda: getattr(bare, prop), ABSTRACT % (prop, "property")),
                         (lambda: setattr(bare, prop, self.value_for(value)), ABSTRACT % (prop, "property")),
                         (lambda: bare.get_type(), "get_type method should be implemented in subclasses")]
                if method:
                    calls.append((lambda: getattr(obj, method)(), ABSTRACT % (method, "method")))
                if read_only:
                    calls.append((lambda: getattr(obj, read_only), ABSTRACT % (read_only, "property")))
                for call, text in calls:
                    with self.assertRaises(NotImplementedError) as caught:
                        call()
                    self.assertEqual(str(caught.exception), text)
                with self.assertRaises(AttributeError) as caught:
                    delattr(bare, prop)
                self.assertEqual(str(caught.exception), DELETION % ("Implementation", prop))
                # A subclass's dictionary is its own: replaced whole, the attributes set
                # before it gone; a value that is no dictionary leaves it as it is.
                bare.before = 0
                bare.__dict__ = {"marker": 1}
                self.assertEqual((bare.marker, hasattr(bare, "before")), (1, False))
                with self.assertRaises(TypeError):
                    bare.__dict__ = 5
                self.assertEqual(vars(bare), {"marker": 1})
                self.assertEqual(bare.marker, 1)
                self.assertEqual(repr(bare)[:16], "<test_frame_text")  # the class after the interface answers
                hash(bare)
                self.assertTrue(bare == bare)
        self.assertEqual(self.entry_calls(), [])

    def test_generic_methods(self):
        import tellurix.pyheap
        import tellurix.pymirror
        for name, _, _, _, _ in INTERFACES:
            cls, full = self.interface(name), TEXT + name
            with self.subTest(interface=name):
                argument = self.bound(name)[0]
                self.entry_calls()
                with self.assertRaises(TypeError) as caught:
                    cls._reinterpret_obj(argument)
                self.assertEqual(str(caught.exception), "cannot convert from  '%s' to '%s'" % (full, full))
                self.assertEqual(self.entry_calls(), [])  # no managed call
                self.assertIs(cls._tlxsc2p_asserttp(), True)
                self.assertIs(type(self.implementation(name))._tlxsc2p_asserttp(), False)
                self.assertIs(type(cls._tlxsc2p_gettpextrabind()), tellurix.pyheap.HandleHolder)
                self.assertIsInstance(cls._type_of(), tellurix.pymirror.Type)
                managed = self.new_object(key(TEXT + name))
                cast = cls._cast_to(self.wrap_interface(managed, cls))
                self.assertIs(type(cast), cls)
                self.assertIsInstance(cast.get_type(), tellurix.pymirror.Type)
                self.assertEqual(repr(cast), repr(cast))  # the managed side's text

    def test_the_three_converters(self):
        # Each interface taken as an argument: a bound object its handle (kind 0), a
        # Python implementation itself (kind 2), an unbound object of exactly the type
        # itself too, None a null handle, anything else the interface's own text.
        text, t = self.bound("IText")
        paragraph, p = self.bound("ITextParagraph")
        style, s = self.bound("ITextStyle")
        rows = [("ITextPortion", lambda v: text.add_portion(v), key(TEXT + "IText"), "call_000_AddPortion", t),
                ("ITextParagraph", lambda v: paragraph.apply(v), key(TEXT + "ITextParagraph"), "call_000_Apply", p),
                ("ITextStyle", lambda v: style.is_equal(style=v), key(TEXT + "ITextStyle"), "call_000_IsEqual", s)]
        cases = []
        for name, call, owner, entry, h in rows:
            bound, bound_handle = self.bound(name)
            implementation = self.implementation(name)
            unbound = self.interface(name).__new__(self.interface(name))
            for value, expected in ((bound, record(0, bound_handle)), (implementation, record(2, id(implementation))),
                                    (unbound, record(2, id(unbound))), (None, record(0, 0))):
                cases.append((lambda c=call, v=value: c(v), (owner, entry, [handle(h), expected])))
            cases.append((lambda c=call: c(5), Refused(TypeError, "can't build %s value from 'int'" % name)))
            cases.append((lambda c=call: c(text), Refused(TypeError, "can't build %s value from '%s'"
                                                          % (name, TEXT + "IText"))))
        self.run_cases(cases)


class ConversionTest(TextCase):
    """Setters on bound objects: what each converter passes, read from the call log."""

    def test_setters(self):
        table = SetterTable(self.bound, lambda name: key(TEXT + name))
        assign, passed = table.assign, table.passed
        psd = self.psd
        color, color_handle = self.value_of(psd.Color, COLOR)
        spacing = [1.0, 2.0]
        spacing_array = self.wrap(self.array_handle(FLOAT64_ARRAY), self.array_type(FLOAT64_ARRAY))
        spacing_handle = self.handle_of(spacing_array)[2]
        bool_text, enum_text = "can't build bool from 'int'", "can't build %s value from 'int'"
        cases = [
            (assign("ITextParagraph", "auto_hyphenate", 1), Refused(TypeError, bool_text)),
            (assign("ITextStyle", "faux_bold", 1), Refused(TypeError, bool_text)),
            (assign("ITextStyle", "faux_bold", True), passed("ITextStyle", "set_FauxBold", 1)),
            (assign("ITextParagraph", "first_line_indent", 5), passed("ITextParagraph", "set_FirstLineIndent", 5.0)),
            (assign("ITextStyle", "font_size", 12), passed("ITextStyle", "set_FontSize", 12.0)),
            (assign("ITextParagraph", "auto_leading", 1.25), passed("ITextParagraph", "set_AutoLeading", 1.25)),
            (assign("ITextStyle", "auto_leading", False), passed("ITextStyle", "set_AutoLeading", 0)),
            (assign("ITextStyle", "auto_leading", 1.0), Refused(TypeError, "can't build bool from 'float'")),
            (assign("ITextParagraph", "kinsoku_order", 2 ** 31), Refused(OverflowError, None)),
            (assign("ITextStyle", "fill_color", None), Refused(TypeError, "can't build Color value from 'NoneType'")),
            (assign("ITextStyle", "stroke_color", color), passed("ITextStyle", "set_StrokeColor",
                                                                 record(1, color_handle))),
            (assign("ITextStyle", "font_name", None), passed("ITextStyle", "set_FontName", None)),
            (assign("ITextStyle", "font_name", "Arial"), passed("ITextStyle", "set_FontName", "Arial")),
            (assign("ITextPortion", "text", None), passed("ITextPortion", "set_Text", None)),
            (assign("ITextPortion", "text", 3), Refused(TypeError, "can't build String from 'int'")),
            (assign("ITextParagraph", "word_spacing", spacing), passed("ITextParagraph", "set_WordSpacing",
                                                                       record(2, id(spacing)))),
            (assign("ITextParagraph", "letter_spacing", spacing_array),
             passed("ITextParagraph", "set_LetterSpacing", record(0, spacing_handle))),
            (assign("ITextParagraph", "letter_spacing", None), passed("ITextParagraph", "set_LetterSpacing",
                                                                      record(0, 0))),
            (assign("ITextParagraph", "word_spacing", 1.0), Refused(TypeError, "can't build Array value from 'float'")),
        ]
        # Each enumeration setter refuses a plain int with its own text and takes a member.
        for owner, prop, setter, enum, member in [
                ("IText", "text_orientation", "set_TextOrientation", "TextOrientation", "VERTICAL"),
                ("ITextParagraph", "justification", "set_Justification", "JustificationMode", "CENTER"),
                ("ITextParagraph", "leading_type", "set_LeadingType", "LeadingType", "BOTTOM_TO_BOTTOM"),
                ("ITextStyle", "auto_kerning", "set_AutoKerning", "AutoKerning", "OPTICAL"),
                ("ITextStyle", "font_baseline", "set_FontBaseline", "FontBaseline", "SUBSCRIPT"),
                ("ITextStyle", "font_caps", "set_FontCaps", "FontCaps", "ALL_CAPS")]:
            value = getattr(self.enum(enum), member)
            cases += [(assign(owner, prop, 2), Refused(TypeError, enum_text % enum)),
                      (assign(owner, prop, value), passed(owner, setter, int(value)))]
        self.run_cases(cases)
        # A sized sequence other than a list passes as itself, kind 3.
        paragraph, h = table.obj("ITextParagraph")
        glyphs = (1.0,)
        paragraph.glyph_spacing = glyphs
        self.assertEqual(self.member_calls(), [("set_GlyphSpacing", [handle(h), record(3, id(glyphs))])])

    def test_getters(self):
        paragraph, _ = self.bound("ITextParagraph")
        style, _ = self.bound("ITextStyle")
        portion, _ = self.bound("ITextPortion")
        owner = key(TEXT + "ITextParagraph")
        self.answer(owner, "get_WordSpacing", Handle(self.array_handle(FLOAT64_ARRAY)))
        self.assertIs(type(paragraph.word_spacing), self.array_type(FLOAT64_ARRAY))
        self.answer(owner, "get_WordSpacing", Handle(None))
        self.assertIsNone(paragraph.word_spacing)
        self.answer(owner, "get_Justification", 2)
        self.assertIs(paragraph.justification, self.enum("JustificationMode").CENTER)
        self.answer(owner, "get_AutoLeading", 0.5)
        self.assertEqual(paragraph.auto_leading, 0.5)
        self.answer(owner, "call_000_IsEqual", 2)
        self.assertIs(paragraph.is_equal(None), True)  # the truth of the 32-bit answer
        style_key = key(TEXT + "ITextStyle")
        self.answer(style_key, "get_AutoLeading", 7)
        self.assertIs(style.auto_leading, True)  # any non-zero value
        self.answer(style_key, "get_FontCaps", 1)
        self.assertIs(style.font_caps, self.enum("FontCaps").SMALL_CAPS)
        self.answer(style_key, "get_FillColor", Handle(self.new_value([255], COLOR)))
        self.assertIs(type(style.fill_color), self.psd.Color)
        self.answer(style_key, "get_FontIndex", -3)
        self.assertEqual(style.font_index, -3)
        # A portion's style and paragraph: exactly the declared interface over an
        # engine object, the very Python implementation managed code holds, None.
        portion_key = key(TEXT + "ITextPortion")
        implementation = self.implementation("ITextParagraph")
        for value, check in ((Handle(self.new_object(key(TEXT + "ITextStyle"))),
                              lambda got: type(got) is self.interface("ITextStyle")),
                             (Handle(None), lambda got: got is None)):
            self.answer(portion_key, "get_Style", value)
            self.assertTrue(check(portion.style))
        self.answer(portion_key, "get_Paragraph", implementation)
        self.assertIs(portion.paragraph, implementation)


class TextMethodTest(TextCase):

    def test_calls_and_refusals(self):
        text, t = self.bound("IText")
        portion, p = self.bound("ITextPortion")
        owner = key(TEXT + "IText")
        strings, word = [], "a sized sequence"
        strings_type = "_ArrayWrapper_B3A70401"
        strings_array = self.wrap(self.array_handle(strings_type), self.array_type(strings_type))
        style = self.implementation("ITextStyle")
        cases = [
            (lambda: text.produce_portions(strings, None, None),
             (owner, "call_000_ProducePortions", [handle(t), record(2, id(strings)), record(0, 0), record(0, 0)])),
            (lambda: text.produce_portions(portions_of_text=strings_array, style_prototype=style,
                                           paragraph_prototype=None),
             (owner, "call_000_ProducePortions", [handle(t), record(0, self.handle_of(strings_array)[2]),
                                                  record(2, id(style)), record(0, 0)])),
            (lambda: text.produce_portions(word, None, None),
             (owner, "call_000_ProducePortions", [handle(t), record(3, id(word)), record(0, 0), record(0, 0)])),
            (lambda: text.insert_portion(portion, 2 ** 31 - 1),
             (owner, "call_000_InsertPortion", [handle(t), record(0, p), 2 ** 31 - 1])),
            (lambda: text.insert_portion(portion, 2 ** 31), Refused(OverflowError, None)),
            (lambda: text.insert_portion(index=0, portion=5), Refused(TypeError,
                                                                      "can't build ITextPortion value from 'int'")),
            (lambda: text.add_portion(5), Refused(TypeError, "can't build ITextPortion value from 'int'")),
            (lambda: text.remove_portion(-1), (owner, "call_000_RemovePortion", [handle(t), -1])),
            (lambda: text.remove_portion(2 ** 31), Refused(OverflowError, None)),
            (lambda: text.produce_portion(None), Refused(TypeError, None)),
            (lambda: text.produce_portions(1, None, None), Refused(TypeError, "can't build Array value from 'int'")),
            (lambda: text.produce_portions([], portion, None), Refused(TypeError,
                                                                       "can't build ITextStyle value from '%s'"
                                                                       % (TEXT + "ITextPortion"))),
            (lambda: text.update_layer_data(), (owner, "call_000_UpdateLayerData", [handle(t)])),
        ]
        self.run_cases(cases)

    def test_results(self):
        text, _ = self.bound("IText")
        owner = key(TEXT + "IText")
        array = self.array_type(PORTION_ARRAY)
        for entry, read in (("call_000_ProducePortions", lambda: text.produce_portions([], None, None)),
                            ("get_Items", lambda: text.items)):
            with self.subTest(entry=entry):
                self.answer(owner, entry, Handle(self.array_handle(PORTION_ARRAY)))
                self.assertIs(type(read()), array)
                self.answer(owner, entry, Handle(None))
                self.assertIsNone(read())
        implementation = self.implementation("ITextPortion")
        self.answer(owner, "call_000_ProducePortion", implementation)
        self.assertIs(text.produce_portion(), implementation)
        self.answer(owner, "call_000_ProducePortion", Handle(self.new_object(key(TEXT + "ITextPortion"))))
        made = text.produce_portion()
        self.assertIs(type(made), self.interface("ITextPortion"))
        self.assertTrue(self.handle_of(made, "bound")[0])
        self.answer(owner, "call_000_ProducePortion", Handle(None))
        self.assertIsNone(text.produce_portion())
        self.answer(owner, "get_Text", "the text")
        self.assertEqual(text.text, "the text")
        self.answer(owner, "get_TextOrientation", 2)
        self.assertIs(text.text_orientation, self.enum("TextOrientation").VERTICAL)

    def test_the_items_of_a_portion_array(self):
        # An item of the portion array: None for a null one, the Python implementation
        # the array holds as itself, a managed portion exactly ITextPortion.
        import ctypes
        from test_runtime_services import _set
        _set(self.e.tlx_engine_test_new_array, ctypes.c_void_p, ctypes.c_char_p, ctypes.py_object, ctypes.c_int,
             ctypes.c_int)
        _set(self.m.tlx_psd_test_array_item, ctypes.py_object, ctypes.py_object, ctypes.c_int32)
        twin, = [t for t in described_types.document()["array_twins"] if t["hash"] == PORTION_ARRAY[-8:]]
        implementation = self.implementation("ITextPortion")
        bound, _ = self.bound("ITextPortion")
        source = [None, implementation, bound]
        array_handle = self.e.tlx_engine_test_new_array(twin["key"].encode(), source, 1, twin["element_kind"])
        portions = self.wrap(array_handle, self.array_type(PORTION_ARRAY))
        items = [self.m.tlx_psd_test_array_item(portions, i) for i in range(3)]
        self.assertIsNone(items[0])
        self.assertIs(items[1], implementation)
        self.assertIs(type(items[2]), self.interface("ITextPortion"))
        self.assertIsNot(items[2], bound)
        self.assertTrue(self.handle_of(items[2], "bound")[0])


class ElementReaderTest(TextCase):
    """The portion readers at their cells of the generic table, as the managed side
    calls them while it reads a list or sequence that stands for a portion array."""

    def read(self, container, index, sequence):
        return table_call(element_reader("ITextPortion", sequence), container, ints=(index,))

    def test_readers(self):
        self.assertEqual([element_reader("ITextPortion", s)[1] for s in (False, True)], [26, 77])
        bound, h = self.bound("ITextPortion")
        implementation = self.implementation("ITextPortion")
        for sequence in (False, True):
            for item, expected in ((bound, (0, h)), (implementation, (2, id(implementation))), (None, (0, 0))):
                with self.subTest(item=type(item).__name__, sequence=sequence):
                    container = (item,) if sequence else [item]
                    count = sys.getrefcount(item)
                    outcome = self.read(container, 0, sequence)
                    self.assertEqual((outcome.code, outcome.error), (0, None))
                    self.assertEqual(struct.unpack_from("<i4xQ", outcome.out), expected)
                    # the sequence reader hands its reference over; the list reader takes none
                    self.assertIs(outcome.out_object, item if sequence else None)
                    del outcome
                    if item is not None:
                        self.assertEqual(sys.getrefcount(item), count)
            with self.subTest(past_the_end=sequence):
                outcome = self.read((bound,) if sequence else [bound], 1, sequence)
                self.assertEqual((outcome.code, outcome.out_object), (-2, None))
                self.assertIsInstance(outcome.error, IndexError)
            with self.subTest(refused=sequence):
                item = 123456789
                count = sys.getrefcount(item)
                outcome = self.read((item,) if sequence else [item], 0, sequence)
                self.assertEqual((outcome.code, str(outcome.error), outcome.out_object),
                                 (-1, "can't build ITextPortion value from 'int'", None))
                del outcome
                self.assertEqual(sys.getrefcount(item), count)  # no reference held after the failure


class TextCalloutTest(CalloutCase):
    """The entries 301 to 412 on Python implementations: each reaches the Python member
    of its name and converts the result with the member type's converter."""

    def argument_for(self, argument):
        conversion = argument["conversion"]
        if conversion == "kEnum":
            return int(list(python_type(self, argument))[-1])
        if conversion == "kBool":
            return 1
        if conversion in ("kFloat64", "kFloat32"):
            return 2.5
        if conversion == "kInt32":
            return -7
        if conversion == "kString":
            return "s"
        if conversion == "kInterface":
            return callouts.Record(0, None)
        if conversion == "kArray":
            return 0  # a null array handle
        if conversion == "kValueType":
            return self.b.new_object(COLOR)  # the call-out takes it over
        raise AssertionError(conversion)

    def result_for(self, entry):
        """A Python value the result's converter takes, and what it writes."""
        result = entry["result"]
        if result is None:
            return None, None
        conversion = result["conversion"]
        if conversion == "kValueType":
            color, h = self.value_of(self.psd.Color, COLOR)
            return color, (1, h)
        if conversion == "kEnum":
            member = list(python_type(self, result))[-1]
            return member, int(member)
        return {"kBool": (True, 1), "kFloat64": (0.25, 0.25), "kInt32": (-5, -5), "kString": ("ab", "ab"),
                "kInterface": (None, (0, 0)), "kArray": (None, (0, 0))}[conversion]

    def test_each_entry_reaches_its_member(self):
        for entry in callouts.ENTRIES[301:413]:
            with self.subTest(entry=entry["entry"], name=entry["name"], kind=entry["kind"]):
                seen = []
                returned, written = self.result_for(entry)
                name = entry["name"]
                if entry["kind"] == "method":
                    members = {name: lambda self, *a: seen.append(a) or returned}
                elif entry["kind"] == "get":
                    members = {name: property(lambda self: seen.append(()) or returned)}
                else:
                    members = {name: property(lambda self: None, lambda self, v: seen.append((v,)))}
                obj = self.implementation(entry, **members)
                arguments = [self.argument_for(a) for a in entry["arguments"]]
                count = sys.getrefcount(obj)
                outcome = callouts.call(entry, obj, *arguments)
                self.assertEqual(outcome.status, 1, outcome.text)
                self.assertEqual(len(seen), 1)
                self.assertEqual(len(seen[0]), len(arguments))
                if written is not None:
                    self.assertEqual(outcome.value, written)
                del outcome, seen[:]
                self.assertEqual(sys.getrefcount(obj), count)
                del obj, seen, members, returned, written
                self.assert_live_back()

    def test_results_refused_by_their_converters(self):
        implementation = type("Implementation", (self.psd.fileformats.psd.layers.text.ITextPortion,), {})()
        style = self.implementation(callouts.ENTRIES[359])
        cases = [
            (301, 5, "TypeError: can't build ITextPortion value from 'int'"),
            (301, implementation, None),
            (357, implementation, "TypeError: can't build ITextStyle value from 'Implementation'"),
            (357, style, None),
            (308, 3, "TypeError"),
            (309, 2, "TypeError: can't build TextOrientation value from 'int'"),
            (312, 1, "TypeError"),
            (363, 2 ** 31, "OverflowError"),
            (376, None, "TypeError: can't build Color value from 'NoneType'"),
            (307, 1.5, "TypeError: can't build Array value from 'float'"),
        ]
        for number, returned, text in cases:
            entry = callouts.ENTRIES[number]
            with self.subTest(entry=number, returned=type(returned).__name__):
                if entry["kind"] == "get":
                    obj = self.implementation(entry, **{entry["name"]: property(lambda self: returned)})
                else:
                    obj = self.implementation(entry, **{entry["name"]: lambda self, *a: returned})
                count = sys.getrefcount(returned)
                outcome = callouts.call(entry, obj, *[sample_argument(self, a) for a in entry["arguments"]])
                if text is None:
                    self.assertEqual(outcome.status, 1, outcome.text)
                    self.assertEqual(outcome.value, (2, returned))  # the implementation itself
                else:
                    self.assert_failure(outcome, text)
                del outcome, obj
                gc.collect()
                if not isinstance(returned, SHARED):
                    self.assertEqual(sys.getrefcount(returned), count)
        self.assert_live_back()

    def test_a_style_without_font_name(self):
        entry = callouts.ENTRIES[364]
        self.assertEqual((entry["interface"], entry["name"]), ("ITextStyle", "font_name"))
        obj = self.implementation(entry, font_size=property(lambda self: 10.0))
        self.assertEqual(callouts.call(callouts.ENTRIES[361], obj).value, 10.0)
        outcome = callouts.call(entry, obj)
        self.assert_failure(outcome, "NotImplementedError: 'font_name' abstract property should be implemented in "
                                     "subclasses")
        del outcome
        self.assert_live_back()

    def test_308_and_355_run_one_function(self):
        for number, interface in ((308, "ITextPortion"), (355, "IText")):
            with self.subTest(entry=number):
                # each entry serves whichever object it is given: the function is shared
                entry = callouts.ENTRIES[number]
                other = type("Implementation", (getattr(self.psd.fileformats.psd.layers.text, interface),),
                             {"text": property(lambda self: "shared")})()
                outcome = callouts.call(entry, other)
                self.assertEqual((outcome.status, outcome.value), (1, "shared"))
                del outcome


class FontInfoTest(TextCase):

    def test_font_records(self):
        text = self.text()
        font = key(TEXT + "TextFontInfo")
        with self.assertRaises(TypeError) as caught:
            text.TextFontInfo()
        self.assertEqual(str(caught.exception), "type has no available constructor")
        with self.assertRaises(TypeError):
            type("Sub", (text.TextFontInfo,), {})  # not subclassable
        layer, l = self.object_of(self.psd.fileformats.psd.layers.TextLayer, TEXT_LAYER)
        self.answer(TEXT_LAYER, "call_000_GetFonts", Handle(self.array_handle(FONT_ARRAY)))
        fonts = layer.get_fonts()
        self.assertIs(type(fonts), self.array_type(FONT_ARRAY))
        info, _ = self.object_of(text.TextFontInfo, font)
        cases = [("get_Style", 3, "style", self.psd.FontStyle.BOLD | self.psd.FontStyle.ITALIC),
                 ("get_Style", 0, "style", self.psd.FontStyle.REGULAR),
                 ("get_Synthetic", 2, "synthetic", True), ("get_FontType", -1, "font_type", -1),
                 ("get_Script", 7, "script", 7), ("get_FamilyName", "Serif", "family_name", "Serif"),
                 ("get_PostScriptName", "Serif-Bold", "post_script_name", "Serif-Bold")]
        for entry, answer, prop, expected in cases:
            with self.subTest(prop=prop, answer=answer):
                self.answer(font, entry, answer)
                got = getattr(info, prop)
                self.assertEqual(got, expected)
                self.assertIs(type(got), type(expected))
                with self.assertRaises(AttributeError):
                    setattr(info, prop, expected)
        self.assertEqual(self.member_calls()[0], ("call_000_GetFonts", [handle(l)]))
        self.assertIs(type(text.TextFontInfo._cast_to(info)), text.TextFontInfo)

    def test_the_text_of_a_text_layer(self):
        layer, _ = self.object_of(self.psd.fileformats.psd.layers.TextLayer, TEXT_LAYER)
        self.answer(TEXT_LAYER, "get_TextData", Handle(self.new_object(key(TEXT + "IText"))))
        data = layer.text_data
        self.assertIs(type(data), self.interface("IText"))
        self.assertTrue(self.handle_of(data, "bound")[0])
        self.assertIsNot(layer.text_data, data)  # nothing cached: a new object at each read


FAILED_NAMES = r'''
engine = ctypes.PyDLL(%(engine)r)
engine.tlx_engine_test_new_object.restype = ctypes.c_void_p
T = psd.fileformats.psd.layers.text
Implementation = type("Implementation", (T.ITextStyle,), {})

%(new_holder)s
def hand_bound():
    obj = Implementation()
    obj._tlxsc2p_handle = new_holder(engine.tlx_engine_test_new_object(%(style)r.encode()))
    return obj

def abstract_text():
    try:
        Implementation().font_size
    except NotImplementedError as error:
        raise TypeError(str(error))

def set_size():
    hand_bound().font_size = 1.0
'''

FAILED_CALLS = '''{
    "font_size": lambda: hand_bound().font_size, "set": set_size, "apply": lambda: hand_bound().apply(None),
    "deleted": lambda: delattr(hand_bound(), "font_size"), "new": lambda: T.ITextStyle.__new__(T.ITextStyle),
    "call": lambda: T.ITextStyle(), "type_of": lambda: T.ITextStyle._type_of(),
    "extra": lambda: T.ITextStyle._tlxsc2p_gettpextrabind(),
    "portion": lambda: T.ITextPortion.__new__(T.ITextPortion), "subclass": abstract_text,
}'''


class BindingFailureTest(unittest.TestCase):

    def test_a_hand_bound_object_of_a_failed_interface(self):
        # The members of an object given a handle by hand raise the interface's init
        # error rather than call an entry that did not bind; deletion and the bound
        # test still come first; the other interfaces bind on their own.
        style = key(TEXT + "ITextStyle")
        fill = {"engine": engine_path(), "style": style, "new_holder": NEW_HOLDER}
        outcomes = outcomes_with_failed_binding(self, style, "btp_GetTpExtraBind", FAILED_NAMES % fill,
                                                FAILED_CALLS % fill)
        failed = [binding_error(style, "btp_GetTpExtraBind", MISSING_METHOD), None, True]  # never chained
        self.maxDiff = None
        self.assertEqual(outcomes, {
            "font_size": failed, "set": failed, "apply": failed, "deleted": "AttributeError", "new": failed,
            "call": failed, "type_of": failed, "extra": failed, "portion": "ok",
            "subclass": [ABSTRACT % ("font_size", "property"), None, False]})


if __name__ == "__main__":
    unittest.main()

"""The XMP core over the wrapper frame: the packet and its parts, packages, arrays,
namespaces, the value-type roots and the Dublin Core, PDF and basic packages. The
overload each call takes and what its entry receives, the properties, results and
class constants, the generic methods, iteration through the untyped and the typed
enumerable, the two interfaces and their call-outs, and the init chains in fresh
processes."""
import ctypes
import datetime
import gc
import json
import sys
import unittest

import callouts
import support
from described_types import key
from frame_hooks import (NO_CONSTRUCTOR, REFERENCED_FAILED, SCENARIO_OUTCOME, DispatchCase, Handle, Refused, case,
                         handle, record, setUpModule, tearDownModule)  # noqa: F401
from test_dates_decimals import ticks_of
from test_runtime_services import MISSING_METHOD, binding_error

XMP = "tellurix.psd.xmp."
SCHEMAS = XMP + "schemas."
PACKET = key(XMP + "XmpPacketWrapper")
HEADER = key(XMP + "XmpHeaderPi")
TRAILER = key(XMP + "XmpTrailerPi")
ELEMENT = key(XMP + "XmpElementBase")
META = key(XMP + "XmpMeta")
RDF_ROOT = key(XMP + "XmpRdfRoot")
PACKAGE = key(XMP + "XmpPackage")
COLLECTION = key(XMP + "XmpPackageBaseCollection")
NAMESPACES = key(XMP + "Namespaces")
ARRAY = key(XMP + "XmpArray")
LANG_ALT = key(XMP + "LangAlt")
HELPER = key(XMP + "XmpArrayHelper")
TYPE_BASE = key(XMP + "types.XmpTypeBase")
IXMP_TYPE = key(XMP + "types.IXmpType")
DUBLIN_CORE = key(SCHEMAS + "dublincore.DublinCorePackage")
PDF = key(SCHEMAS + "pdf.PdfPackage")
BASIC = key(SCHEMAS + "xmpbaseschema.XmpBasicPackage")
ENUMERABLE = "Tellurix.RezAdo.Interop.SiApiEnumerable"
PACKAGES_ENUMERABLE = "Tellurix.RezAdo.Generic.SiApiEnumerable_0379DE6E"
# The parser's refusal of an argument for a parameterless overload (worded per version).
NO_ARGUMENTS = ("takes at most 0 arguments (1 given)",)


class XmpCase(DispatchCase):

    def setUp(self):
        super(XmpCase, self).setUp()
        self.x = self.psd.xmp
        self.dc = self.x.schemas.dublincore.DublinCorePackage
        self.pdf = self.x.schemas.pdf.PdfPackage
        self.basic = self.x.schemas.xmpbaseschema.XmpBasicPackage

    def made(self, cls, class_key):
        return self.object_of(cls, class_key)


class ConstructionTest(XmpCase):

    def test_the_constructor_each_call_takes(self):
        X = self.x
        header, hh = self.made(X.XmpHeaderPi, HEADER)
        trailer, th = self.made(X.XmpTrailerPi, TRAILER)
        meta, mh = self.made(X.XmpMeta, META)
        items = ["a"]
        cases = [
            (case("packet()", lambda: X.XmpPacketWrapper()), (PACKET, "ctor_001_XmpPacketWrapper", [])),
            (case("packet(h, t, m)", lambda: X.XmpPacketWrapper(header, trailer, meta)),
             (PACKET, "ctor_000_XmpPacketWrapper", [handle(hh), handle(th), handle(mh)])),
            (case("packet(keywords)", lambda: X.XmpPacketWrapper(xmp_meta=meta, trailer=trailer, header=header)),
             (PACKET, "ctor_000_XmpPacketWrapper", [handle(hh), handle(th), handle(mh)])),
            (case("packet(None, None, None)", lambda: X.XmpPacketWrapper(None, None, None)),
             (PACKET, "ctor_000_XmpPacketWrapper", [handle(0)] * 3)),
            (case("packet(1)", lambda: X.XmpPacketWrapper(1)),
             Refused(TypeError, ["can't build XmpHeaderPi value from 'int'", NO_ARGUMENTS])),
            (case("packet(m, t, h)", lambda: X.XmpPacketWrapper(meta, trailer, header)),
             Refused(TypeError, ["can't build XmpHeaderPi value from 'tellurix.psd.xmp.XmpMeta'", None])),
            (case("header()", lambda: X.XmpHeaderPi()), (HEADER, "ctor_000_XmpHeaderPi", [])),
            (case("header('g')", lambda: X.XmpHeaderPi("g")), (HEADER, "ctor_001_XmpHeaderPi", ["g"])),
            (case("header(guid=None)", lambda: X.XmpHeaderPi(guid=None)), (HEADER, "ctor_001_XmpHeaderPi", [None])),
            (case("trailer(True)", lambda: X.XmpTrailerPi(True)), (TRAILER, "ctor_000_XmpTrailerPi", [1])),
            (case("trailer()", lambda: X.XmpTrailerPi()), (TRAILER, "ctor_001_XmpTrailerPi", [])),
            (case("trailer(1)", lambda: X.XmpTrailerPi(1)),
             Refused(TypeError, ["can't build bool from 'int'", NO_ARGUMENTS])),
            (case("meta('v')", lambda: X.XmpMeta("v")), (META, "ctor_000_XmpMeta", ["v"])),
            (case("meta()", lambda: X.XmpMeta()), (META, "ctor_001_XmpMeta", [])),
            (case("rdf root()", lambda: X.XmpRdfRoot()), (RDF_ROOT, "ctor_000_XmpRdfRoot", [])),
            (case("rdf root(1)", lambda: X.XmpRdfRoot(1)), Refused(TypeError, NO_ARGUMENTS)),  # one overload: no list
            (case("collection()", lambda: X.XmpPackageBaseCollection()),
             (COLLECTION, "ctor_000_XmpPackageBaseCollection", [])),
            (case("array(ALTERNATIVE, [])", lambda: X.XmpArray(X.XmpArrayType.ALTERNATIVE, items)),
             (ARRAY, "ctor_000_XmpArray", [2, record(2, id(items))])),
            (case("array(type=ORDERED)", lambda: X.XmpArray(type=X.XmpArrayType.ORDERED)),
             (ARRAY, "ctor_001_XmpArray", [1])),
            (case("array(1)", lambda: X.XmpArray(1)),
             Refused(TypeError, ["can't build XmpArrayType value from 'int'"] * 2)),
            (case("array(ORDERED, 1)", lambda: X.XmpArray(X.XmpArrayType.ORDERED, 1)),
             Refused(TypeError, ["can't build Array value from 'int'", None])),
            (case("lang alt(None)", lambda: X.LangAlt(None)), (LANG_ALT, "ctor_000_LangAlt", [None])),
            (case("lang alt()", lambda: X.LangAlt()), (LANG_ALT, "ctor_001_LangAlt", [])),
            (case("dublin core()", lambda: self.dc()), (DUBLIN_CORE, "ctor_000_DublinCorePackage", [])),
            (case("dublin core(1)", lambda: self.dc(1)), Refused(TypeError, NO_ARGUMENTS)),
            (case("pdf()", lambda: self.pdf()), (PDF, "ctor_000_PdfPackage", [])),
            (case("basic()", lambda: self.basic()), (BASIC, "ctor_000_XmpBasicPackage", [])),
            (case("basic('p', 'u')", lambda: self.basic("p", namespace_uri="u")),
             (BASIC, "ctor_001_XmpBasicPackage", ["p", "u"])),
            (case("basic('p')", lambda: self.basic("p")),
             Refused(TypeError, [NO_ARGUMENTS, ("'namespace_uri' (pos 2)",)])),
        ]
        for name in ("XmpElementBase", "XmpPackage", "Namespaces", "XmpArrayHelper"):
            cases.append((case(name, lambda cls=getattr(X, name): cls()), Refused(TypeError, NO_CONSTRUCTOR)))
        cases.append((case("XmpTypeBase", lambda: X.types.XmpTypeBase()), Refused(TypeError, NO_CONSTRUCTOR)))
        self.run_cases(cases)


class DispatchTest(XmpCase):

    def test_the_overload_each_call_takes(self):
        X = self.x
        meta, m = self.made(X.XmpMeta, META)
        other_meta, om = self.made(X.XmpMeta, META)
        root, r = self.made(X.XmpRdfRoot, RDF_ROOT)
        dc, d = self.made(self.dc, DUBLIN_CORE)
        pdf, p = self.made(self.pdf, PDF)
        basic, b = self.made(self.basic, BASIC)
        lang, la = self.made(X.LangAlt, LANG_ALT)
        subjects, authors = ["a", "b"], ("c",)
        day = datetime.date(2020, 1, 2)
        moment = datetime.datetime(2021, 3, 4, 5, 6, 7)
        cases = [
            (case("meta.equals(root)", lambda: meta.equals(root)), (ELEMENT, "call_000_Equals", [handle(m), handle(r)])),
            (case("meta.equals(meta)", lambda: meta.equals(other_meta)),
             (META, "call_000_Equals", [handle(m), handle(om)])),
            (case("meta.equals(None)", lambda: meta.equals(None)), (META, "call_000_Equals", [handle(m), handle(0)])),
            (case("meta.equals(1)", lambda: meta.equals(1)),
             Refused(TypeError, ["can't build XmpMeta value from 'int'", "can't build XmpElementBase value from 'int'"])),
            (case("meta.add_attribute", lambda: meta.add_attribute("a", None)),
             (META, "call_000_AddAttribute", [handle(m), "a", None])),
            (case("meta.get_attribute", lambda: meta.get_attribute("a")),
             (ELEMENT, "call_000_GetAttribute", [handle(m), "a"])),
            (case("root.clear_attributes", lambda: root.clear_attributes()),
             (ELEMENT, "call_000_ClearAttributes", [handle(r)])),
            (case("root.equals(meta)", lambda: root.equals(meta)), (ELEMENT, "call_000_Equals", [handle(r), handle(m)])),
            (case("set_subject('s')", lambda: dc.set_subject("s")), (DUBLIN_CORE, "call_000_SetSubject", [handle(d), "s"])),
            (case("set_subject(list)", lambda: dc.set_subject(subjects)),
             (DUBLIN_CORE, "call_001_SetSubject", [handle(d), record(2, id(subjects))])),
            (case("set_subject(None)", lambda: dc.set_subject(None)),
             (DUBLIN_CORE, "call_000_SetSubject", [handle(d), None])),
            (case("set_author(tuple)", lambda: dc.set_author(author=authors)),
             (DUBLIN_CORE, "call_001_SetAuthor", [handle(d), record(3, id(authors))])),
            (case("set_publisher(1)", lambda: dc.set_publisher(1)),
             Refused(TypeError, ["can't build String from 'int'", "can't build Array value from 'int'"])),
            (case("set_title(lang)", lambda: dc.set_title(lang)),
             (DUBLIN_CORE, "call_001_SetTitle", [handle(d), handle(la)])),
            (case("set_title(None)", lambda: dc.set_title(None)), (DUBLIN_CORE, "call_000_SetTitle", [handle(d), None])),
            (case("set_description(desc=lang)", lambda: dc.set_description(desc=lang)),
             (DUBLIN_CORE, "call_001_SetDescription", [handle(d), handle(la)])),
            (case("set_description(meta)", lambda: dc.set_description(meta)),
             Refused(TypeError, [None, "can't build LangAlt value from 'tellurix.psd.xmp.XmpMeta'"])),
            (case("set_created_date(date)", lambda: basic.set_created_date(day)),
             (BASIC, "call_000_SetCreatedDate", [handle(b), ticks_of(datetime.datetime(2020, 1, 2))])),
            (case("set_metadata_date(datetime)", lambda: basic.set_metadata_date(metadata_date=moment)),
             (BASIC, "call_000_SetMetadataDate", [handle(b), ticks_of(moment)])),
            (case("set_created_date('d')", lambda: basic.set_created_date("d")),
             (BASIC, "call_001_SetCreatedDate", [handle(b), "d"])),
            (case("set_created_date(None)", lambda: basic.set_created_date(None)),
             (BASIC, "call_001_SetCreatedDate", [handle(b), None])),
            (case("set_created_date(1)", lambda: basic.set_created_date(1)),
             Refused(TypeError, ["can't build DateTime from 'int'", "can't build String from 'int'"])),
            (case("set_modify_date(modified_date=)", lambda: basic.set_modify_date(modified_date="m")),
             (BASIC, "call_001_SetModifyDate", [handle(b), "m"])),
            (case("set_modify_date(modify_date=)", lambda: basic.set_modify_date(modify_date="m")),
             Refused(TypeError, [None, None])),
            (case("set_rating(choise=3)", lambda: basic.set_rating(choise=3)),
             (BASIC, "call_000_SetRating", [handle(b), 3])),
            (case("set_rating(rating=3)", lambda: basic.set_rating(rating=3)), Refused(TypeError, None)),
            (case("set_rating(1.5)", lambda: basic.set_rating(1.5)),
             Refused(TypeError, "integer argument expected, got 'float'")),
            (case("set_identifier(idenfifier=)", lambda: basic.set_identifier(idenfifier=authors)),
             (BASIC, "call_000_SetIdentifier", [handle(b), record(3, id(authors))])),
            (case("set_identifier('x')", lambda: basic.set_identifier(5)),
             Refused(TypeError, "can't build Array value from 'int'")),
            (case("set_trapped(True)", lambda: pdf.set_trapped(True)), (PDF, "call_000_SetTrapped", [handle(p), 1])),
            (case("set_trapped(1)", lambda: pdf.set_trapped(is_trapped=1)),
             Refused(TypeError, "can't build bool from 'int'")),
            (case("set_pdf_version(version=)", lambda: pdf.set_pdf_version(version="1.7")),
             (PDF, "call_000_SetPdfVersion", [handle(p), "1.7"])),
            (case("pdf.add_value", lambda: pdf.add_value("k", "v")), (PDF, "call_000_AddValue", [handle(p), "k", "v"])),
            (case("XmpPackage.add_value(pdf)", lambda: X.XmpPackage.add_value(pdf, "k", "v")),
             (PACKAGE, "call_000_AddValue", [handle(p), "k", "v"])),
            (case("dc.add_value", lambda: dc.add_value(key="k", value=None)),
             (DUBLIN_CORE, "call_000_AddValue", [handle(d), "k", None])),
            (case("basic.add_value", lambda: basic.add_value("k", "v")),
             (BASIC, "call_000_AddValue", [handle(b), "k", "v"])),
            (case("basic.contains_key", lambda: basic.contains_key("k")),
             (BASIC, "call_000_ContainsKey", [handle(b), "k"])),
            (case("dc.contains_key (inherited)", lambda: dc.contains_key("k")),
             (PACKAGE, "call_000_ContainsKey", [handle(d), "k"])),
            (case("pdf.remove (inherited)", lambda: pdf.remove("k")), (PACKAGE, "call_000_Remove", [handle(p), "k"])),
            (case("get_rdf_code(xmp_array_type=)",
                  lambda: X.XmpArrayHelper.get_rdf_code(xmp_array_type=X.XmpArrayType.UNORDERED)),
             (HELPER, "call_000_GetRdfCode", [0])),
            (case("get_rdf_code(0)", lambda: X.XmpArrayHelper.get_rdf_code(0)),
             Refused(TypeError, "can't build XmpArrayType value from 'int'")),
            (case("lang.add_language", lambda: lang.add_language("en", None)),
             (LANG_ALT, "call_000_AddLanguage", [handle(la), "en", None])),
        ]
        self.run_cases(cases)


class ArgumentTest(XmpCase):

    def test_keys_and_values(self):
        X = self.x
        package, p = self.made(X.XmpPackage, PACKAGE)
        basic, b = self.made(self.basic, BASIC)
        value_base, v = self.made(X.types.XmpTypeBase, TYPE_BASE)
        bound_value = self.wrap_interface(self.new_object(key(XMP + "IXmlValue")), X.IXmlValue)
        bound = self.handle_of(bound_value, "bound")[2]

        class Value(X.IXmlValue):
            def get_xml_value(self):
                return "<v/>"

        class Representation(X.types.IXmpType):
            pass

        implementation, representation = Value(), Representation()
        cases = [
            (case("contains_key(None)", lambda: package.contains_key(None)),
             (PACKAGE, "call_000_ContainsKey", [handle(p), None])),
            (case("contains_key(1)", lambda: package.contains_key(1)),
             Refused(TypeError, "can't build String from 'int'")),
            (case("set_value(implementation)", lambda: package.set_value("k", implementation)),
             (PACKAGE, "call_000_SetValue", [handle(p), "k", record(2, id(implementation))])),
            (case("set_value(bound)", lambda: package.set_value("k", bound_value)),
             (PACKAGE, "call_000_SetValue", [handle(p), "k", record(0, bound)])),
            (case("set_value(None)", lambda: package.set_value("k", None)),
             (PACKAGE, "call_000_SetValue", [handle(p), "k", record(0, 0)])),
            (case("set_value(object())", lambda: package.set_value("k", object())),
             Refused(TypeError, "can't build IXmlValue value from 'object'")),
            (case("basic.set_value(implementation)", lambda: basic.set_value(value=implementation, key="k")),
             (BASIC, "call_000_SetValue", [handle(b), "k", record(2, id(implementation))])),
            (case("set_xmp_type_value(None)", lambda: package.set_xmp_type_value("k", None)),
             (PACKAGE, "call_000_SetXmpTypeValue", [handle(p), "k", handle(0)])),
            (case("set_xmp_type_value(base)", lambda: package.set_xmp_type_value("k", value_base)),
             (PACKAGE, "call_000_SetXmpTypeValue", [handle(p), "k", handle(v)])),
            (case("set_xmp_type_value(IXmpType)", lambda: package.set_xmp_type_value("k", representation)),
             Refused(TypeError, "can't build XmpTypeBase value from 'Representation'")),
            (case("set_xmp_type_value(1)", lambda: package.set_xmp_type_value("k", 1)),
             Refused(TypeError, "can't build XmpTypeBase value from 'int'")),
        ]
        self.run_cases(cases)

    def test_an_interrupted_instance_test_fails_the_conversion(self):
        # The interface converter counts an ordinary failure of isinstance as "not an
        # instance"; an interrupt or a memory error is raised as it is.
        X = self.x
        package, _ = self.made(X.XmpPackage, PACKAGE)
        for error, expected in ((ValueError, TypeError), (KeyboardInterrupt, KeyboardInterrupt),
                                (MemoryError, MemoryError)):
            class Unclassed(object):
                @property
                def __class__(self, error=error):
                    raise error("no class")

            with self.subTest(error=error.__name__):
                with self.assertRaises(expected) as caught:
                    package.set_value("k", Unclassed())
                if expected is TypeError:
                    self.assertEqual(str(caught.exception), "can't build IXmlValue value from 'Unclassed'")
                self.assertEqual(self.member_calls(), [])


class PropertyAndResultTest(XmpCase):

    def test_properties_and_results(self):
        X = self.x
        packet, p = self.made(X.XmpPacketWrapper, PACKET)
        packet.meta = None
        self.assertEqual(self.member_calls(), [("set_Meta", [handle(p), handle(0)])])
        dublin = self.new_object(DUBLIN_CORE)
        self.answer(PACKET, "call_000_GetPackage", Handle(dublin))
        found = packet.get_package("uri")
        self.assertIs(type(found), X.XmpPackage)  # the declared type
        self.assertEqual(self.member_calls(), [("call_000_GetPackage", [handle(p), "uri"])])
        viewed = self.dc._cast_to(found)
        self.assertIs(type(viewed), self.dc)
        self.assertEqual(viewed, found)  # the same managed object
        self.answer(PACKET, "call_000_GetPackage", Handle(None))
        self.assertIsNone(packet.get_package("uri"))
        self.answer(PACKET, "get_Packages", Handle(self.new_object("System.Object")))
        self.assertIs(type(packet.packages), self.psd._rezado._generic._ArrayWrapper_0379DE6E)
        self.answer(PACKET, "get_Packages", Handle(None))
        self.assertIsNone(packet.packages)
        self.answer(PACKET, "get_PackagesCount", -3)
        self.assertEqual(packet.packages_count, -3)
        self.answer(PACKET, "call_000_ContainsPackage", 2)
        self.assertIs(packet.contains_package("u"), True)
        meta_handle = self.new_object(META)
        self.answer(PACKET, "get_Meta", Handle(meta_handle))
        first, second = packet.meta, packet.meta
        self.assertIs(type(first), X.XmpMeta)
        self.assertIsNot(first, second)  # a new wrapper at each read
        collection, _ = self.made(X.XmpPackageBaseCollection, COLLECTION)
        self.answer(COLLECTION, "call_000_GetPackages", Handle(None))
        self.assertIsNone(collection.get_packages())
        self.answer(COLLECTION, "get_Count", 4)
        self.assertEqual(collection.count, 4)
        package, _ = self.made(X.XmpPackage, PACKAGE)
        self.answer(PACKAGE, "call_000_Remove", 0)
        self.assertIs(package.remove("k"), False)
        self.answer(PACKAGE, "get_Prefix", "dc")
        self.assertEqual(package.prefix, "dc")
        self.answer(key(XMP + "XmpArray"), "get_Values", Handle(self.new_object("System.Object")))
        array, _ = self.made(X.XmpArray, ARRAY)
        self.assertIs(type(array.values), self.psd._rezado._generic._ArrayWrapper_B3A70401)

    def test_class_constants_are_read_at_every_access(self):
        X = self.x
        self.answer(NAMESPACES, "getsa_DublinCore", "http://purl.org/dc/elements/1.1/")
        self.assertEqual([X.Namespaces.DUBLIN_CORE, X.Namespaces.DUBLIN_CORE], ["http://purl.org/dc/elements/1.1/"] * 2)
        self.assertEqual(self.member_calls(), [("getsa_DublinCore", [])] * 2)
        basic, _ = self.made(self.basic, BASIC)
        self.answer(BASIC, "getsa_RatingMax", 5)
        self.answer(BASIC, "getsa_RatingRejected", -1)
        self.assertEqual((self.basic.RATING_MAX, basic.RATING_MAX, self.basic.RATING_REJECTED), (5, 5, -1))
        self.assertEqual(self.member_calls(), [("getsa_RatingMax", [])] * 2 + [("getsa_RatingRejected", [])])
        self.assertEqual([name for name in vars(X.Namespaces) if name.isupper()], [
            "XML", "RDF", "DUBLIN_CORE", "XMP_BASIC", "XMP_RIGHTS", "XMP_MM", "XMP_DM", "PDF", "PHOTOSHOP",
            "XMP_GRAPHICS", "XMP_GRAPHICS_THUMBNAIL", "XMP_TYPE_FONT", "XMP_TYPE_DIMENSIONS", "XMP_TYPE_RESOURCE_REF",
            "XMP_TYPE_RESOURCE_EVENT", "XMP_TYPE_VERSION"])
        self.assertEqual([name for name in vars(self.basic) if name.isupper()],
                         ["RATING_REJECTED", "RATING_MIN", "RATING_MAX"])


class GenericMethodTest(XmpCase):

    def test_generic_methods(self):
        import tellurix.pyheap
        X = self.x
        failed = tellurix.pyheap.CAST_FAILED
        self.assertIs(X.XmpPackage._is_assignable(1), False)
        with self.assertRaises(TypeError) as caught:
            X.XmpPackage._reinterpret_obj(1)
        self.assertEqual(str(caught.exception), "_reinterpret_obj() expects a .Net Object argument, got a int object")
        meta, _ = self.made(X.XmpMeta, META)
        for static in (X.Namespaces, X.XmpArrayHelper):
            with self.subTest(type=static.__name__):
                self.assertIs(static._cast_to(meta), failed)
                self.assertIs(static._is_assignable(meta), False)
                with self.assertRaises(TypeError) as caught:
                    static._reinterpret_obj(1)
                self.assertEqual(str(caught.exception), "cannot convert from  'int' to '%s%s'" % (XMP, static.__name__))
        self.assertIs(type(X.XmpElementBase._cast_to(meta)), X.XmpElementBase)
        value, v = self.made(X.types.XmpTypeBase, TYPE_BASE)
        bound = X.types.IXmpType._cast_to(value)
        self.assertIs(type(bound), X.types.IXmpType)
        self.entry_calls()
        with self.assertRaises(RuntimeError):
            bound.get_xmp_representation()
        (call,) = [c for c in self.entry_calls() if not c[1].startswith("btp_")]
        self.assertEqual(call[:2], (IXMP_TYPE, "call_000_GetXmpRepresentation"))
        with self.assertRaises(RuntimeError):
            value.get_xmp_representation()
        self.assertEqual(self.member_calls(), [("call_000_GetXmpRepresentation", [handle(v)])])
        with self.assertRaises(TypeError) as caught:
            X.types.IXmpType._reinterpret_obj(5)
        self.assertEqual(str(caught.exception), "cannot convert from  'int' to '%stypes.IXmpType'" % XMP)


class IterationTest(XmpCase):
    ENUMERATOR, PYTHON_OBJECT, NULL_ENUMERATOR = 0, 1, 2

    def sequence(self, cls, items, answer):
        e = self.c.engine
        e.tlx_engine_test_new_sequence.restype = ctypes.c_void_p
        e.tlx_engine_test_new_sequence.argtypes = [ctypes.POINTER(ctypes.py_object), ctypes.c_int, ctypes.c_int]
        array = (ctypes.py_object * max(len(items), 1))(*(items or [None]))
        return self.wrap(e.tlx_engine_test_new_sequence(array, len(items), answer), cls)

    def test_packages_iterate_through_the_untyped_enumerable(self):
        X = self.x
        iterator_type = self.psd._rezado._interop._IterWrapper
        for cls in (X.XmpPackage, self.dc, self.pdf, self.basic):
            with self.subTest(type=cls.__name__):
                items = [object(), "two"]
                package = self.sequence(cls, items, self.ENUMERATOR)
                iterator = iter(package)
                self.assertIs(type(iterator), iterator_type)
                self.assertEqual(list(iterator), items)
                inner = iter([1, 2])
                self.assertIs(iter(self.sequence(cls, [inner], self.PYTHON_OBJECT)), inner)
                with self.assertRaises(TypeError) as caught:
                    iter(self.sequence(cls, [1], self.NULL_ENUMERATOR))
                self.assertIn("NoneType", str(caught.exception))
        self.assertFalse(hasattr(X.XmpPackage, "__len__") or hasattr(X.XmpPackage, "__getitem__"))

    def test_the_collection_iterates_as_the_typed_package_arrays(self):
        X = self.x
        e = self.c.engine
        e.tlx_engine_test_new_collection.restype = ctypes.c_void_p
        e.tlx_engine_test_new_collection.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.POINTER(ctypes.c_void_p),
                                                     ctypes.c_int, ctypes.c_int]
        _, first = self.made(self.dc, DUBLIN_CORE)
        handles = (ctypes.c_void_p * 2)(first, None)
        collection = self.wrap(e.tlx_engine_test_new_collection(None, None, handles, 2, 1), X.XmpPackageBaseCollection)
        iterator = iter(collection)
        self.assertIs(type(iterator), self.psd._rezado._generic._IterWrapper_0379DE6E)
        items = list(iterator)
        self.assertEqual([type(item) for item in items], [X.XmpPackage, type(None)])
        self.assertEqual([c for c, entry, _ in self.entry_calls() if entry == "GetEnumerator"], [PACKAGES_ENUMERABLE])
        self.assertFalse(hasattr(X.XmpPackageBaseCollection, "__len__")
                         or hasattr(X.XmpPackageBaseCollection, "__getitem__"))
        with self.assertRaises(TypeError):
            iter(X.XmpPackageBaseCollection.__new__(X.XmpPackageBaseCollection))  # unbound: nothing asked
        self.assertEqual(self.entry_calls(), [])


class InterfaceTest(XmpCase):

    def test_the_two_interfaces(self):
        X = self.x
        for cls, method in ((X.IXmlValue, "get_xml_value"), (X.types.IXmpType, "get_xmp_representation")):
            full = "%s.%s" % (cls.__module__, cls.__name__)
            with self.subTest(interface=full):
                with self.assertRaises(TypeError) as caught:
                    cls()
                self.assertEqual(str(caught.exception), "Can't directly instantiate the '%s' abstract class. '%s' must "
                                 "be subclassed." % (full, full))
                subclass = type("Implementation", (cls,), {})
                obj = subclass()
                with self.assertRaises(NotImplementedError) as caught:
                    getattr(obj, method)()
                self.assertEqual(str(caught.exception), "'%s' abstract method should be implemented in subclasses"
                                 % method)
                with self.assertRaises(NotImplementedError) as caught:
                    obj.get_type()
                self.assertEqual(str(caught.exception), "get_type method should be implemented in subclasses")
                unbound = cls.__new__(cls)
                with self.assertRaises(NotImplementedError) as caught:
                    getattr(unbound, method)()
                self.assertEqual(str(caught.exception),
                                 "the method cannot be invoked on an object that is not bound to clr object")
                with self.assertRaises(NotImplementedError) as caught:
                    hash(unbound)
                self.assertEqual(str(caught.exception),
                                 "the method cannot be invoked on an object that is not bound to the clr object")
                self.assertEqual((cls._tlxsc2p_asserttp(), subclass._tlxsc2p_asserttp(), obj._tlxsc2p_asserttp()),
                                 (True, False, False))
        self.assertEqual(self.member_calls(), [])
        self.assertFalse(issubclass(X.types.XmpTypeBase, X.types.IXmpType))

    def test_call_outs_on_python_implementations(self):
        X = self.x
        live = self.live()
        for interface, number, method in ((X.IXmlValue, 416, "get_xml_value"),
                                          (X.types.IXmpType, 417, "get_xmp_representation")):
            entry = callouts.ENTRIES[number]
            self.assertEqual((entry["interface"], entry["name"]), (interface.__name__, method))
            text = "<x>\u20ac</x>"

            def raising(self):
                raise ValueError("no text")
            for answer, status, value, failure in ((lambda self: text, 1, text, None),
                                                   (lambda self: None, 1, None, None),
                                                   (lambda self: 5, 0, None, "can't build String from 'int'"),
                                                   (raising, 0, None, "ValueError: no text")):
                with self.subTest(entry=number, failure=failure, value=value):
                    obj = type("Implementation", (interface,), {method: answer})()
                    refs = sys.getrefcount(text)
                    outcome = callouts.call(entry, obj)
                    self.assertEqual(outcome.status, status, outcome.text)
                    if failure is None:
                        self.assertEqual(outcome.value, value)
                    else:
                        self.assertIn(failure, outcome.text)
                    del outcome  # the out slot released
                    gc.collect()
                    self.assertEqual(sys.getrefcount(text), refs)
        self.assertEqual(self.live(), live)


CHAIN = r'''
import ctypes, json, os, sys
runtime = ctypes.PyDLL(os.path.join(%(runtime_dir)r, "coreclr.dll"))
runtime.tlxrt_test_fail_bind(%(key)r.encode(), %(member)r.encode(), %(code)d)
engine = ctypes.PyDLL(%(engine)r)
engine.tlx_engine_test_new_object.restype = ctypes.c_void_p
engine.tlx_engine_test_answer_handle.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_void_p]
engine.tlx_engine_test_instrument(1)
import tellurix.psd as psd
X = psd.xmp
DC = X.schemas.dublincore.DublinCorePackage
packet = X.XmpPacketWrapper.__new__(X.XmpPacketWrapper)

def get_package():
    engine.tlx_engine_test_answer_handle(%(packet)r.encode(), b"call_000_GetPackage",
                                         engine.tlx_engine_test_new_object(%(dublin)r.encode()))
    return packet.get_package("u")

%(outcome)s
calls = [lambda: X.XmpMeta(), lambda: X.XmpRdfRoot._type_of(), lambda: X.XmpElementBase._is_assignable(None),
         lambda: X.XmpPackage._type_of(), lambda: X.XmpPackage._cast_to(None), get_package, lambda: DC(),
         lambda: X.XmpPackageBaseCollection(), lambda: X.types.IXmpType._cast_to(None),
         lambda: type("V", (X.types.IXmpType,), {})(), lambda: X.XmpPacketWrapper._type_of()]
print(json.dumps([outcome(call) for call in calls]))
'''


class InitChainTest(unittest.TestCase):
    CALLS = ["meta", "root", "element", "package type", "package cast", "get_package", "dublin core", "collection",
             "IXmpType cast", "IXmpType subclass", "packet"]

    def chain(self, failed, member):
        from test_runtime_services import engine_path
        code = CHAIN % {"outcome": SCENARIO_OUTCOME, "runtime_dir": support.RUNTIME_DIR, "key": failed,
                        "member": member, "code": MISSING_METHOD, "engine": engine_path(), "packet": PACKET,
                        "dublin": DUBLIN_CORE}
        result = support.run_python(code, support.default_env())
        self.assertEqual(result.returncode, 0, result.stderr)
        return dict(zip(self.CALLS, json.loads(result.stdout.splitlines()[-1]))), binding_error(failed, member,
                                                                                                 MISSING_METHOD)

    def test_a_failed_binding_fails_its_type_and_those_built_on_it(self):
        # (failed class, member, the calls that fail with its own text, those chained)
        rows = [
            (ELEMENT, "btp_IsAssignable", ["element"], ["meta", "root"]),
            (ENUMERABLE, "GetEnumerator", [], ["package type", "package cast", "get_package", "dublin core"]),
            (PACKAGES_ENUMERABLE, "GetEnumerator", [], ["collection"]),
            (PACKAGE, "btp_IsAssignable", ["package type", "package cast", "get_package"], ["dublin core"]),
            (TYPE_BASE, "btp_IsAssignable", [], []),
            (IXMP_TYPE, "btp_GetType", ["IXmpType cast"], []),
        ]
        for failed, member, own, chained in rows:
            with self.subTest(failed=failed):
                outcomes, text = self.chain(failed, member)
                for name, got in outcomes.items():
                    if name in own:
                        self.assertEqual(got, [text, None, True], name)
                    elif name in chained:
                        self.assertEqual(got, [REFERENCED_FAILED, text, True], name)
                    else:
                        self.assertEqual(got, "ok", name)


if __name__ == "__main__":
    unittest.main()

"""The placed-layer, smart-object, filter-effect-mask and link resources and the link
data sources over the wrapper frame: the overload each constructor call takes, the
properties at their widths, the members each class reaches through its bases, the
links' indexer, the two placed-layer interfaces unbound, subclassed, bound and called
back through their call-outs, and the init chains in fresh processes."""
import ctypes
import gc
import sys
import unittest
import uuid

import callouts
from described_types import by_id, key
from frame_hooks import (NOT_BOUND_PROPERTY, RECTANGLE, REFERENCED_FAILED, DispatchCase, Handle, Refused, SetterTable,
                         answered_objects, case, handle, outcomes_with_failed_binding, record, setUpModule,
                         tearDownModule)  # noqa: F401
from test_callouts import CalloutCase
from test_runtime_services import MISSING_METHOD, _set, binding_error

LAYERS = "tellurix.psd.fileformats.psd.layers."
RES = LAYERS + "layerresources."
RESOURCE = LAYERS + "LayerResource"
UNIT_TYPES = RES + "typetoolinfostructures.UnitTypes"
METHOD_NOT_BOUND = "the method cannot be invoked on an object that is not bound to clr object"
SLOT_NOT_BOUND = "the method cannot be invoked on an object that is not bound to the clr object"
ABSTRACT = "'%s' abstract property should be implemented in subclasses"
GUID = uuid.UUID("00112233-4455-6677-8899-aabbccddeeff")


def guid(value):
    """A GUID argument as the call log writes it: the bytes in little-endian field order."""
    return {"guid": value.bytes_le.hex()}


class PlacedCase(DispatchCase):

    def setUp(self):
        super(PlacedCase, self).setUp()
        self.R = self.psd.fileformats.psd.layers.layerresources

    def made(self, name):
        """An engine object of the class (short name in the resources module), wrapped."""
        return self.object_of(getattr(self.R, name), key(RES + name))


def at(name, n, *arguments):
    return (key(RES + name), "ctor_%03d_%s" % (n, name), list(arguments))


class ConstructorTest(PlacedCase):

    def test_the_overload_each_call_takes(self):
        R = self.R
        placed, p = self.made("PlLdResource")
        rect = self.value_of(self.psd.Rectangle, RECTANGLE)
        masks, tuple_masks, sources = [], (), []
        mask_data = lambda **changed: R.FilterEffectMaskData(**dict(  # noqa: E731
            dict(guid="g", rectangle=rect[0], pixels_depth=8, max_channels=2, channels=None, user_mask=None,
                 mask_rectangle=rect[0], sheet_mask=None), **changed))
        cases = [
            (case("SoLdResource()", lambda: R.SoLdResource()), at("SoLdResource", 1)),
            (case("SoLdResource(u, True, False)", lambda: R.SoLdResource(GUID, True, False)),
             at("SoLdResource", 0, guid(GUID), 1, 0)),
            (case("SoLdResource(u, 1, 0)", lambda: R.SoLdResource(GUID, 1, 0)),
             Refused(TypeError, ["can't build bool from 'int'", ("argument",)])),
            (case("SoLeResource(unique_id=u, ...)", lambda: R.SoLeResource(unique_id=GUID, is_custom=False,
                                                                            has_comp_info=True)),
             at("SoLeResource", 0, guid(GUID), 0, 1)),
            (case("SoLeResource('u', True, True)", lambda: R.SoLeResource("u", True, True)),
             Refused(TypeError, ["can't build Guid from 'str'", None])),
            (case("SmartResourceCreator()", lambda: R.SmartResourceCreator()), at("SmartResourceCreator", 0)),
            (case("SmartResourceCreator(True, False)", lambda: R.SmartResourceCreator(True, False)),
             at("SmartResourceCreator", 1, 1, 0)),
            (case("SmartResourceCreator(None)", lambda: R.SmartResourceCreator(None)),
             at("SmartResourceCreator", 2, handle(0))),
            (case("SmartResourceCreator(template=p)", lambda: R.SmartResourceCreator(template=placed)),
             at("SmartResourceCreator", 2, handle(p))),
            (case("SmartResourceCreator(True)", lambda: R.SmartResourceCreator(True)),
             Refused(TypeError, [None, None, "can't build PlacedResource value from 'bool'"])),
            (case("FXidResource()", lambda: R.FXidResource()), Refused(TypeError, ("argument",))),
            (case("FXidResource(1, 2, None)", lambda: R.FXidResource(1, 2, None)),
             at("FXidResource", 0, 1, 2, record(0, 0))),
            (case("FXidResource(1, 2, [])", lambda: R.FXidResource(1, 2, masks)),
             at("FXidResource", 0, 1, 2, record(2, id(masks)))),
            (case("FXidResource(1, 2, ())", lambda: R.FXidResource(key=1, version=2, filter_effect_masks=tuple_masks)),
             at("FXidResource", 0, 1, 2, record(3, id(tuple_masks)))),
            (case("FXidResource(1, 2, 3)", lambda: R.FXidResource(1, 2, 3)),
             Refused(TypeError, "can't build Array value from 'int'")),
            (case("FilterEffectMaskData(guid=None, ...)", lambda: mask_data(guid=None)),
             at("FilterEffectMaskData", 0, None, record(1, rect[1]), 8, 2, record(0, 0), handle(0), record(1, rect[1]),
                handle(0))),
            (case("FilterEffectMaskData(rectangle=None)", lambda: mask_data(rectangle=None)),
             Refused(TypeError, "can't build Rectangle value from 'NoneType'")),
            (case("FilterEffectMaskData(user_mask=5)", lambda: mask_data(user_mask=5)),
             Refused(TypeError, "can't build ChannelInformation value from 'int'")),
            (case("LiFdDataSource()", lambda: R.LiFdDataSource()), at("LiFdDataSource", 0)),
            (case("LiFdDataSource(1, u, 'a', 'b', 'c')", lambda: R.LiFdDataSource(1, GUID, "a", "b", "c")),
             at("LiFdDataSource", 1, 1, guid(GUID), "a", "b", "c")),
            (case("LiFdDataSource(1, 'x', 'a', 'b', 'c')", lambda: R.LiFdDataSource(1, "x", "a", "b", "c")),
             Refused(TypeError, [None, "can't build Guid from 'str'"])),
            (case("LiFeDataSource(keywords, three None)", lambda: R.LiFeDataSource(
                version=3, unique_id=GUID, original_file_name=None, file_type=None, file_creator=None)),
             at("LiFeDataSource", 1, 3, guid(GUID), None, None, None)),
            (case("LnkeResource()", lambda: R.LnkeResource()), at("LnkeResource", 0)),
            (case("LnkeResource(5)", lambda: R.LnkeResource(5)),
             Refused(TypeError, [("argument",), "can't build Array value from 'int'"])),
            (case("LnkeResource(data_sources=[])", lambda: R.LnkeResource(data_sources=sources)),
             at("LnkeResource", 1, record(2, id(sources)))),
            (case("LnkeResource(data_sources=None)", lambda: R.LnkeResource(data_sources=None)),
             at("LnkeResource", 1, record(0, 0))),
            (case("Lnk2Resource()", lambda: R.Lnk2Resource()), at("Lnk2Resource", 0)),
            (case("Lnk3Resource(1)", lambda: R.Lnk3Resource(1)), Refused(TypeError, ("argument",))),
        ]
        self.run_cases(cases)

    def test_types_without_constructor(self):
        for name in ("PlacedResource", "PlLdResource", "SmartObjectResource", "LinkResource", "LinkDataSource"):
            with self.subTest(type=name):
                with self.assertRaises(TypeError) as caught:
                    getattr(self.R, name)()
                self.assertEqual(str(caught.exception), "type has no available constructor")
        self.assertEqual(self.member_calls(), [])


class PropertyTest(PlacedCase):

    def test_each_setter_at_its_width(self):
        R = self.R
        units = R.typetoolinfostructures.UnitTypes
        table = SetterTable(self.made, lambda name: key(RES + name))
        assign, passed = table.assign, table.passed
        rect, rh = self.value_of(self.psd.Rectangle, RECTANGLE)
        points, stops = [1.0, 2.0], (3.0,)
        placed, smart = "PlLdResource", "SoLdResource"
        on = passed
        cases = [
            (assign(placed, "left", 3), on(placed, "set_Left", 3.0, "PlacedResource")),
            (assign(placed, "left", True), Refused(TypeError, "numeric argument expected, got 'bool'")),
            (assign(placed, "is_custom", 1), Refused(TypeError, "can't build bool from 'int'")),
            (assign(placed, "bounds", None), Refused(TypeError, "can't build Rectangle value from 'NoneType'")),
            (assign(placed, "bounds", rect), on(placed, "set_Bounds", record(1, rh), "PlacedResource")),
            (assign(placed, "unique_id", "u"), Refused(TypeError, "can't build Guid from 'str'")),
            (assign(placed, "unique_id", GUID), on(placed, "set_UniqueId", guid(GUID), "PlacedResource")),
            (assign(placed, "transform_matrix", None), on(placed, "set_TransformMatrix", record(0, 0), "PlacedResource")),
            (assign(placed, "horizontal_mesh_points", points),
             on(placed, "set_HorizontalMeshPoints", record(2, id(points)), "PlacedResource")),
            (assign(placed, "vertical_mesh_points", stops),
             on(placed, "set_VerticalMeshPoints", record(3, id(stops)), "PlacedResource")),
            (assign(placed, "horizontal_mesh_point_unit", 5), Refused(TypeError, "can't build UnitTypes value from 'int'")),
            (assign(placed, "placed_layer_type", R.PlacedLayerType.RASTER),
             on(placed, "set_PlacedLayerType", 2, "PlacedResource")),
            (assign(placed, "placed_layer_type", 2), Refused(TypeError, "can't build PlacedLayerType value from 'int'")),
            (assign(smart, "resolution_unit", R.PlacedLayerType.RASTER),
             Refused(TypeError, "can't build UnitTypes value from 'PlacedLayerType'")),
            (assign(smart, "placed_layer_type", list(units)[1]),
             Refused(TypeError, "can't build PlacedLayerType value from 'UnitTypes'")),
            (assign(smart, "placed_layer_type", R.PlacedLayerType.VECTOR),
             on(smart, "set_PlacedLayerType", 1, "SmartObjectResource")),
            (assign(smart, "placed_id", uuid.UUID(int=1)), on(smart, "set_PlacedId", guid(uuid.UUID(int=1)),
                                                              "SmartObjectResource")),
            (assign(smart, "width", 2), on(smart, "set_Width", 2.0, "SmartObjectResource")),
            (assign("LiFdDataSource", "asset_mod_time", 3), on("LiFdDataSource", "set_AssetModTime", 3.0, "LinkDataSource")),
            (assign("LiFdDataSource", "asset_locked_state", 1), Refused(TypeError, "can't build bool from 'int'")),
            (assign("LiFdDataSource", "file_type", None), on("LiFdDataSource", "set_FileType", None, "LinkDataSource")),
            (assign("LiFdDataSource", "data", b"abc"), passed("LiFdDataSource", "set_Data", {"bytes": 3})),
            (assign("LiFdDataSource", "data", "abc"), Refused(TypeError, "can't build byte[] from 'str'")),
            (assign("LiFeDataSource", "file_size", 2 ** 40), passed("LiFeDataSource", "set_FileSize", 2 ** 40)),
            (assign("LiFeDataSource", "file_size", 2 ** 63), Refused(OverflowError, None)),
            (assign("LiFeDataSource", "date", "x"), Refused(TypeError, "can't build DateTime from 'str'")),
        ]
        self.run_cases(cases, stored=True)

    def test_getters_at_their_width(self):
        R = self.R
        source, _ = self.made("LiFeDataSource")
        mask, _ = self.made("FilterEffectMaskData")
        rows = [(source, "LinkDataSource", "get_Type", "type", 2, R.LinkDataSourceType.LI_FE),
                (source, "LinkDataSource", "get_Length", "length", 2 ** 40, 2 ** 40),
                (source, "LiFeDataSource", "get_FileSize", "file_size", -2 ** 40, -2 ** 40),
                (mask, "FilterEffectMaskData", "get_Length", "length", 2 ** 31 + 5, 2 ** 31 + 5),
                (mask, "FilterEffectMaskData", "get_PixelsDepth", "pixels_depth", -1, -1)]
        for obj, owner, entry, prop, answer, expected in rows:
            with self.subTest(entry=entry):
                self.answer(key(RES + owner), entry, answer)
                self.assertEqual(getattr(obj, prop), expected)
        self.answer(key(RES + "LinkDataSource"), "get_Type", 7)
        with self.assertRaises(ValueError):
            source.type
        self.assertIs(R.LinkDataSourceType(2), R.LinkDataSourceType.LI_FE)
        self.assertEqual([(m.name, int(m)) for m in R.LinkDataSourceType],
                         [("NONE", 0), ("LI_FD", 1), ("LI_FE", 2), ("LI_FA", 3)])
        self.assertEqual([(m.name, int(m)) for m in R.PlacedLayerType],
                         [("UNKNOWN", 0), ("VECTOR", 1), ("RASTER", 2), ("IMAGE_STACK", 3)])

    def test_results_as_declared(self):
        R = self.R
        layers = self.psd.fileformats.psd.layers
        creator, _ = self.made("SmartResourceCreator")
        for method, cls in (("generate_placed_resource", R.PlLdResource),
                            ("generate_smart_embedded_resource", R.SoLdResource),
                            ("generate_smart_external_resource", R.SoLeResource)):
            with self.subTest(method=method):
                entry = "call_000_" + "".join(w.capitalize() for w in method.split("_"))
                # Whatever the managed object's class, the result is exactly the declared type.
                self.answer(key(RES + "SmartResourceCreator"), entry, Handle(self.new_object(key(RES + "PlacedResource"))))
                self.assertIs(type(getattr(creator, method)()), cls)
                self.answer(key(RES + "SmartResourceCreator"), entry, Handle(None))
                self.assertIsNone(getattr(creator, method)())
        mask, _ = self.made("FilterEffectMaskData")
        for prop in ("user_mask", "sheet_mask"):
            entry = "get_" + "".join(w.capitalize() for w in prop.split("_"))
            self.answer(key(RES + "FilterEffectMaskData"), entry, Handle(self.new_object(key(LAYERS + "Layer"))))
            self.assertIs(type(getattr(mask, prop)), layers.ChannelInformation)
            self.answer(key(RES + "FilterEffectMaskData"), entry, Handle(None))
            self.assertIsNone(getattr(mask, prop))
        self.answer(key(RES + "FilterEffectMaskData"), "get_Channels", Handle(self.new_object()))
        self.assertEqual(type(mask.channels).__name__, "_ArrayWrapper_7FF3D30F")
        fxid, _ = self.made("FXidResource")
        self.answer(key(RES + "FXidResource"), "get_FilterEffectMasks", Handle(self.new_object()))
        self.assertEqual(type(fxid.filter_effect_masks).__name__, "_ArrayWrapper_679A9247")
        source, _ = self.made("LiFeDataSource")
        state = object()
        self.answer(key(RES + "LiFeDataSource"), "get_AdobeStockLicenseState", state)
        self.assertIs(source.adobe_stock_license_state, state)
        built = uuid.UUID(int=9)
        self.answer(key(RES + "LinkDataSource"), "get_UniqueId", built)
        self.assertIs(source.unique_id, built)


class InheritanceTest(PlacedCase):

    def declared(self, obj, names):
        """The (class key, entry) of each property read, in order."""
        self.entry_calls()
        for name in names:
            getattr(obj, name)
        return [(k, e) for k, e, _ in self.entry_calls() if not e.startswith("btp_")]

    def test_members_through_the_bases(self):
        placed, smart = key(RES + "PlacedResource"), key(RES + "SmartObjectResource")
        embedded, h = self.made("SoLdResource")
        self.assertEqual(self.declared(embedded, ["left", "bounds", "u_order", "unique_id", "items", "length",
                                                  "signature"]),
                         [(placed, "get_Left"), (placed, "get_Bounds"), (placed, "get_UOrder"), (smart, "get_UniqueId"),
                          (smart, "get_Items"), (smart, "get_Length"), (key(RESOURCE), "get_Signature")])
        with self.assertRaises(RuntimeError):
            embedded.save(None, 2)
        self.assertEqual(self.member_calls(), [("call_000_Save", [handle(h), handle(0), 2])])
        self.assertIs(self.R.SoLdResource.save, self.R.SmartObjectResource.save)
        link = key(RES + "LinkResource")
        for name in ("Lnk2Resource", "Lnk3Resource", "LnkeResource"):
            obj, h = self.made(name)
            with self.subTest(type=name):
                self.assertEqual(self.declared(obj, ["is_empty", "length", "data_source_count"]),
                                 [(link, "get_IsEmpty"), (link, "get_Length"), (link, "get_DataSourceCount")])
                with self.assertRaises(RuntimeError):
                    obj.save(None, 1)
                self.assertEqual([(k, e, a) for k, e, a in self.entry_calls() if not e.startswith("btp_")],
                                 [(link, "call_000_Save", [handle(h), handle(0), 1])])

    def test_constants_read_anew_from_their_own_entries(self):
        readers = [(name, "TYPE_TOOL_KEY", "getsa_TypeToolKey") for name in
                   ("PlLdResource", "SoLdResource", "SoLeResource", "Lnk2Resource", "Lnk3Resource", "LnkeResource")]
        readers += [("FXidResource", "F_EID_TYPE_TOOL_KEY", "getsa_FEidTypeToolKey"),
                    ("FXidResource", "F_XID_TYPE_TOOL_KEY", "getsa_FXidTypeToolKey")]
        for name, constant, entry in readers:
            cls = getattr(self.R, name)
            obj, _ = self.made(name)
            with self.subTest(constant=name + "." + constant):
                self.answer(key(RES + name), entry, 0x6C6E6B32)
                self.entry_calls()
                self.assertEqual((getattr(cls, constant), getattr(obj, constant)), (0x6C6E6B32, 0x6C6E6B32))
                self.assertEqual([(k, e) for k, e, _ in self.entry_calls()], [(key(RES + name), entry)] * 2)
        self.assertEqual([s["name"] for s in by_id(RES + "FXidResource")["statics"]],
                         ["F_EID_TYPE_TOOL_KEY", "F_XID_TYPE_TOOL_KEY"])
        self.assertFalse(hasattr(self.R.FXidResource, "TYPE_TOOL_KEY"))


class IndexerTest(PlacedCase):

    def setUp(self):
        super(IndexerTest, self).setUp()
        _set(self.e.tlx_engine_test_give_items, ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(ctypes.c_void_p),
             ctypes.c_int)

    def block(self, name, items):
        """A block of the class whose indexer gives the engine objects of the item class."""
        obj, h = self.made(name)
        item_class = key(by_id(RES + name)["indexer"]["item"])
        handles = [self.new_object(item_class) for _ in range(items)]
        self.assertEqual(self.e.tlx_engine_test_give_items(h, (ctypes.c_void_p * max(1, items))(*handles), items), 0)
        return obj, h, handles

    def test_items_by_index(self):
        R = self.R
        block, h, items = self.block("Lnk2Resource", 2)
        first, second = block[0], block[1]
        self.assertEqual([type(first), type(second)], [R.LiFdDataSource] * 2)
        self.assertTrue(first == self.wrap(self.b.engine.tlx_engine_test_share_handle(items[0]), R.LiFdDataSource))
        self.assertFalse(first == second)
        self.entry_calls()
        with self.assertRaises(IndexError) as caught:
            block[2]
        self.assertEqual(str(caught.exception), "list index out of range")
        with self.assertRaises(IndexError):
            block[-1]
        self.assertEqual([(e, a[:2]) for _, e, a in self.entry_calls()],
                         [("btp_SqGetItem", [handle(h), 2]), ("btp_SqGetItem", [handle(h), -1])])
        with self.assertRaises(OverflowError) as caught:
            block[2 ** 31]
        self.assertEqual(str(caught.exception), "the index (2147483648) is out of the INT32 range")
        with self.assertRaises(OverflowError) as caught:
            block[-2 ** 31 - 1]
        self.assertEqual(str(caught.exception), "the index (-2147483649) is out of the INT32 range")
        self.assertEqual(self.entry_calls(), [])
        def assign():
            block[0] = None
        for refused in (lambda: block[0:1], lambda: len(block), assign):
            with self.assertRaises(TypeError):
                refused()
        self.assertEqual([type(item) for item in list(block)], [R.LiFdDataSource] * 2)
        empty, _, _ = self.block("Lnk2Resource", 0)
        self.assertEqual(list(empty), [])
        self.assertFalse(hasattr(R.Lnk2Resource, "__len__") or hasattr(R.Lnk2Resource, "__iter__"))
        del first, second

    def test_each_block_reads_through_its_own_entry(self):
        R = self.R
        for name, item in (("Lnk2Resource", R.LiFdDataSource), ("Lnk3Resource", R.LiFdDataSource),
                           ("LnkeResource", R.LiFeDataSource)):
            block, h, _ = self.block(name, 1)
            with self.subTest(type=name):
                self.entry_calls()
                self.assertIs(type(block[0]), item)
                self.assertEqual([(k, e) for k, e, _ in self.entry_calls()], [(key(RES + name), "btp_SqGetItem")])

    def test_codes_other_than_found(self):
        block, _, _ = self.block("Lnk3Resource", 1)
        live = self.live()
        self.answer(key(RES + "Lnk3Resource"), "btp_SqGetItem", 5)
        with self.assertRaises(RuntimeError) as caught:
            block[0]
        self.assertIn("5", str(caught.exception))
        self.answer(key(RES + "Lnk3Resource"), "btp_SqGetItem", 2)
        with self.assertRaises(IndexError):
            block[0]
        self.c.engine.tlx_engine_test_clear_entry_controls()
        self.fail_entry(key(RES + "Lnk3Resource"), "btp_SqGetItem", "no items here")
        with self.assertRaises(RuntimeError) as caught:
            block[0]
        self.assertIn("no items here", str(caught.exception))
        self.assertEqual(self.live(), live)


class InterfaceTest(PlacedCase):

    def interfaces(self):
        return [(self.R.IPlacedLayerResource, "left", None), (self.R.ISmartObjectLayerResource, "placed_id", "left")]

    def test_unbound_and_subclassed_objects(self):
        for cls, own, inherited in self.interfaces():
            full = RES + cls.__name__
            obj = cls.__new__(cls)
            with self.subTest(interface=cls.__name__):
                with self.assertRaises(TypeError) as caught:
                    cls()
                self.assertEqual(str(caught.exception), "Can't directly instantiate the '%s' abstract class. '%s' must "
                                 "be subclassed." % (full, full))
                cases = [(lambda: getattr(obj, own), NotImplementedError, NOT_BOUND_PROPERTY),
                         (lambda: setattr(obj, own, 1.0), NotImplementedError, NOT_BOUND_PROPERTY),
                         (lambda: obj.get_type(), NotImplementedError, METHOD_NOT_BOUND),
                         (lambda: repr(obj), NotImplementedError, SLOT_NOT_BOUND),
                         (lambda: hash(obj), NotImplementedError, SLOT_NOT_BOUND),
                         (lambda: obj == obj, NotImplementedError, SLOT_NOT_BOUND),
                         (lambda: setattr(obj, "__dict__", {}), AttributeError, "the __dict__ attribute is read-only"),
                         (lambda: delattr(obj, own), AttributeError,
                          "'%s' object does not support deletion of '%s' property" % (full, own)),
                         (lambda: cls._reinterpret_obj(5), TypeError,
                          "cannot convert from  'int' to '%s'" % full)]
                if inherited:  # declared by the base: the abstract text, the object not being exactly the base
                    cases.append((lambda: getattr(obj, inherited), NotImplementedError, ABSTRACT % inherited))
                for call, error, text in cases:
                    with self.assertRaises(error) as caught:
                        call()
                    self.assertEqual(str(caught.exception), text)
                self.assertIs(cls._tlxsc2p_asserttp(), True)
                self.assertIs(cls._is_assignable(5), False)
                self.assertEqual(type(cls._type_of()).__name__, "Type")
                self.assertEqual(type(cls._tlxsc2p_gettpextrabind()).__name__, "HandleHolder")
            Only = type("Only", (cls,), {"version": property(lambda self: 41)})
            sub = Only()
            with self.subTest(subclass=cls.__name__):
                self.assertEqual(sub.version, 41)
                for call, error, text in [
                        (lambda: sub.top, NotImplementedError, ABSTRACT % "top"),
                        (lambda: setattr(sub, "top", 1.0), NotImplementedError, ABSTRACT % "top"),
                        (lambda: delattr(sub, "top"), AttributeError,
                         "'Only' object does not support deletion of 'top' property"),
                        (lambda: sub.get_type(), NotImplementedError, "get_type method should be implemented in "
                                                                      "subclasses")]:
                    with self.assertRaises(error) as caught:
                        call()
                    self.assertEqual(str(caught.exception), text)
                self.assertTrue(repr(sub).startswith("<"))
                sub.__dict__ = {"kept": 1}
                self.assertEqual(sub.kept, 1)
                self.assertIs(Only._tlxsc2p_asserttp(), False)
        self.assertEqual(self.member_calls(), [])
        import tellurix.pyheap
        self.assertEqual(self.R.IPlacedLayerResource._cast_as(None), tellurix.pyheap.CAST_FAILED)
        self.assertEqual(self.entry_calls(), [])
        self.R.IPlacedLayerResource._cast_to(None)
        self.assertEqual([(e, a) for _, e, a in self.entry_calls()], [("btp_CastTo", [record(0, 0)])])

    def test_bound_objects_use_the_declaring_interface(self):
        R = self.R
        units = R.typetoolinfostructures.UnitTypes
        placed, smart = key(RES + "IPlacedLayerResource"), key(RES + "ISmartObjectLayerResource")
        obj = self.wrap_interface(self.b.new_object(smart), R.ISmartObjectLayerResource)
        self.entry_calls()
        obj.placed_id = GUID
        obj.left = 3
        obj.horizontal_mesh_point_unit = list(units)[2]
        obj.placed_id, obj.left, obj.horizontal_mesh_point_unit
        self.assertEqual([(k, e) for k, e, _ in self.entry_calls() if not e.startswith("btp_")],
                         [(smart, "set_PlacedId"), (placed, "set_Left"), (placed, "set_HorizontalMeshPointUnit"),
                          (smart, "get_PlacedId"), (placed, "get_Left"), (placed, "get_HorizontalMeshPointUnit")])
        self.assertEqual(obj.left, 3.0)
        self.assertIs(obj.horizontal_mesh_point_unit, list(units)[2])
        self.entry_calls()
        for name, value, text in (("horizontal_mesh_point_unit", 5, "can't build UnitTypes value from 'int'"),
                                  ("placed_layer_type", units(int(list(units)[0])),
                                   "can't build PlacedLayerType value from 'UnitTypes'"),
                                  ("is_custom", 1, "can't build bool from 'int'"),
                                  ("bounds", None, "can't build Rectangle value from 'NoneType'")):
            with self.subTest(name=name):
                with self.assertRaises(TypeError) as caught:
                    setattr(obj, name, value)
                self.assertEqual(str(caught.exception), text)
        self.assertEqual(self.member_calls(), [])
        with self.assertRaises(AttributeError):
            obj.version = 1  # no setter
        self.assertEqual(type(obj.get_type()).__name__, "Type")
        del obj


class PlacedCalloutTest(CalloutCase):

    def entries(self):
        found = callouts.find(interface="IPlacedLayerResource") + callouts.find(interface="ISmartObjectLayerResource")
        self.assertEqual(sorted(e["entry"] for e in found), list(range(194, 286)))
        return found

    def returned(self, entry):
        """A value the getter entry's Python side may give: what the property's setter takes."""
        R = self.psd.fileformats.psd.layers.layerresources
        conversion = entry["result"]["conversion"]
        name = entry["name"]
        if name == "placed_layer_type":
            return R.PlacedLayerType.IMAGE_STACK, 3
        if conversion == "kEnum":
            member = list(R.typetoolinfostructures.UnitTypes)[1]
            return member, int(member)
        if conversion == "kFloat64":
            return 3, 3.0  # an int is taken as the double
        if conversion == "kBool":
            return True, 1
        if conversion == "kInt32":
            return -7, -7
        if conversion == "kGuid":
            return GUID, GUID
        if conversion == "kValueType":
            rect, h = self.value_of(self.psd.Rectangle, RECTANGLE)
            return rect, (1, h)
        return None, (0, 0)  # an array: a null one

    def test_every_property_read(self):
        for entry in [e for e in self.entries() if e["kind"] == "get"]:
            value, expected = self.returned(entry)
            with self.subTest(entry=entry["entry"], name=entry["name"]):
                obj = self.implementation(entry, **{entry["name"]: property(lambda self: value)})
                count = sys.getrefcount(value)
                outcome = callouts.call(entry, obj)
                self.assertEqual(outcome.status, 1, outcome.text)
                self.assertEqual(outcome.value, expected)
                del outcome, obj
                if value is GUID or isinstance(value, self.psd.Rectangle):  # None's count is anyone's
                    self.assertEqual(sys.getrefcount(value), count)
        entry = callouts.find(interface="IPlacedLayerResource", kind="get", name="placed_layer_type")[0]
        obj = self.implementation(entry, placed_layer_type=property(lambda self: 2))
        self.assert_failure(callouts.call(entry, obj), "can't build PlacedLayerType value from 'int'")
        self.assert_live_back()

    def test_every_settable_property_written(self):
        R = self.psd.fileformats.psd.layers.layerresources
        written = []
        count = sys.getrefcount(GUID)
        for entry in [e for e in self.entries() if e["kind"] == "set"]:
            conversion = entry["arguments"][0]["conversion"]
            argument = {"kEnum": 2 if entry["name"] == "placed_layer_type" else int(list(
                R.typetoolinfostructures.UnitTypes)[1]), "kFloat64": 1.5, "kBool": 1, "kInt32": 9,
                "kGuid": GUID, "kArray": None}.get(conversion)
            if conversion == "kValueType":
                argument = self.b.new_object(RECTANGLE)  # the call-out takes it over
            with self.subTest(entry=entry["entry"], name=entry["name"]):
                obj, seen = self.property_implementation(entry)
                outcome = callouts.call(entry, obj, argument)
                self.assertEqual(outcome.status, 1, outcome.text)
                self.assertEqual(len(seen), 1)
                written.append((entry["name"], seen[0]))
                del outcome, obj, seen
        by_name = dict(written)
        self.assertIs(by_name["placed_layer_type"], R.PlacedLayerType.RASTER)
        self.assertIs(by_name["vertical_mesh_point_unit"], list(R.typetoolinfostructures.UnitTypes)[1])
        self.assertIs(type(by_name["bounds"]), self.psd.Rectangle)
        self.assertIs(by_name["placed_id"], GUID)
        self.assertEqual((by_name["left"], by_name["is_custom"], by_name["u_order"]), (1.5, True, 9))
        self.assertIsNone(by_name["items"])
        del written, by_name
        gc.collect()  # the implementations' classes, which hold what their setters saw
        self.assertEqual(sys.getrefcount(GUID), count)
        self.assert_live_back()


CHAIN_CALLS = {
    "PlacedResource": "R.PlacedResource._type_of()", "PlLdResource": "R.PlLdResource.TYPE_TOOL_KEY",
    "SmartObjectResource": "R.SmartObjectResource._cast_as(None)", "SoLdResource": "R.SoLdResource()",
    "SoLeResource": "R.SoLeResource.TYPE_TOOL_KEY", "FXidResource": "R.FXidResource.F_EID_TYPE_TOOL_KEY",
    "LinkResource": "R.LinkResource._type_of()", "Lnk2Resource": "R.Lnk2Resource()",
    "Lnk3Resource": "R.Lnk3Resource.TYPE_TOOL_KEY", "LnkeResource": "R.LnkeResource(data_sources=None)",
    "LiFdDataSource": "R.LiFdDataSource()", "LiFeDataSource": "R.LiFeDataSource._type_of()",
    "LinkDataSource": "R.LinkDataSource._type_of()", "SmartResourceCreator": "R.SmartResourceCreator()",
    "FilterEffectMaskData": "R.FilterEffectMaskData._type_of()",
}

FAILED_RESULTS = r'''
R = psd.fileformats.psd.layers.layerresources
module = ctypes.PyDLL(psd.__file__)
module.tlx_psd_test_handle_of_object.restype = ctypes.py_object
module.tlx_psd_test_handle_of_object.argtypes = [ctypes.py_object, ctypes.c_char_p]
engine.tlx_engine_test_give_items.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_void_p), ctypes.c_int]
made(%(creator)r, "ctor_000_SmartResourceCreator")
made(%(block)r, "ctor_000_Lnk2Resource")
engine.tlx_engine_test_answer_handle(%(creator)r.encode(), b"call_000_GenerateSmartEmbeddedResource",
                                     engine.tlx_engine_test_new_object(%(embedded)r.encode()))
creator, block = R.SmartResourceCreator(), R.Lnk2Resource()
engine.tlx_engine_test_give_items(module.tlx_psd_test_handle_of_object(block, b"any")[2],
                                  (ctypes.c_void_p * 1)(engine.tlx_engine_test_new_object(%(item)r.encode())), 1)
'''

HAND_BOUND = r'''
R = psd.fileformats.psd.layers.layerresources
placed = type("Placed", (R.IPlacedLayerResource,), {})()
placed._tlxsc2p_handle = new_holder(engine.tlx_engine_test_new_object(%(placed)r.encode()))
smart = type("Smart", (R.ISmartObjectLayerResource,), {})()
smart._tlxsc2p_handle = new_holder(engine.tlx_engine_test_new_object(%(smart)r.encode()))
'''


class InitChainTest(unittest.TestCase):

    def outcomes(self, failed, names, statements="R = psd.fileformats.psd.layers.layerresources"):
        calls = "{%s}" % ", ".join("%r: lambda: %s" % (name, CHAIN_CALLS[name]) for name in names)
        return outcomes_with_failed_binding(self, key(failed), "btp_IsAssignable", statements, calls)

    def test_a_failed_base_refuses_every_derived_class(self):
        rows = [(RESOURCE, ["PlacedResource", "PlLdResource", "SmartObjectResource", "SoLdResource", "SoLeResource",
                            "FXidResource", "LinkResource", "Lnk2Resource", "Lnk3Resource", "LnkeResource"],
                 ["LinkDataSource", "SmartResourceCreator", "FilterEffectMaskData"]),
                (RES + "LinkDataSource", ["LiFdDataSource", "LiFeDataSource"], ["Lnk2Resource", "LnkeResource"]),
                (RES + "Lnk2Resource", ["Lnk3Resource"], ["LnkeResource"])]
        for failed, chained, working in rows:
            with self.subTest(failed=failed):
                outcomes = self.outcomes(failed, chained + working)
                text = binding_error(key(failed), "btp_IsAssignable", MISSING_METHOD)
                self.assertEqual({name: outcomes[name] for name in chained},
                                 {name: [REFERENCED_FAILED, text, True] for name in chained})
                self.assertEqual([outcomes[name] for name in working], ["ok"] * len(working))

    def test_a_result_whose_type_failed(self):
        for failed, chained in ((RES + "SoLdResource", False), (RES + "LinkDataSource", True)):
            statements = answered_objects() + FAILED_RESULTS % {
                "creator": key(RES + "SmartResourceCreator"), "block": key(RES + "Lnk2Resource"),
                "embedded": key(RES + "SoLdResource"), "item": key(RES + "LiFdDataSource")}
            # Only the failing call is measured: a result made keeps its handle.
            embedded, item = "lambda: creator.generate_smart_embedded_resource()", "lambda: block[0]"
            if chained:
                item = "measured(%s)" % item
            else:
                embedded = "measured(%s)" % embedded
            calls = "{'embedded': %s, 'item': %s, 'released': released}" % (embedded, item)
            with self.subTest(failed=failed):
                outcomes = outcomes_with_failed_binding(self, key(failed), "btp_IsAssignable", statements, calls)
                text = binding_error(key(failed), "btp_IsAssignable", MISSING_METHOD)
                expected = [REFERENCED_FAILED, text, True] if chained else [text, None, True]
                self.assertEqual(outcomes, {"embedded": expected if not chained else "ok",
                                            "item": expected if chained else "ok", "released": "ok"})

    def test_a_hand_bound_object_of_a_failed_interface(self):
        statements = answered_objects() + HAND_BOUND % {"placed": key(RES + "IPlacedLayerResource"),
                                                        "smart": key(RES + "ISmartObjectLayerResource")}
        calls = "{'get': lambda: placed.left, 'set': lambda: setattr(placed, 'left', 1.0), " \
                "'inherited': lambda: smart.left, 'own': lambda: smart.placed_id, " \
                "'exact': lambda: R.IPlacedLayerResource.__new__(R.IPlacedLayerResource)}"
        failed = key(RES + "IPlacedLayerResource")
        outcomes = outcomes_with_failed_binding(self, failed, "btp_GetTpExtraBind", statements, calls)
        text = binding_error(failed, "btp_GetTpExtraBind", MISSING_METHOD)
        self.assertEqual(outcomes, {"get": [text, None, True], "set": [text, None, True],
                                    "inherited": [text, None, True], "own": "ok", "exact": [text, None, True]})
        gc.collect()


if __name__ == "__main__":
    unittest.main()

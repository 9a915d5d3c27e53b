"""The eleven pixel-loader, buffer-processor and colour-converter interfaces over the
interface frame: what an unbound object of each says for each member, bound calls
and reads through the handle (the base interface's entries for an inherited member),
Python loaders handed over as themselves, writable output buffers, and a Python
colour converter kept by the image that holds it."""
import gc
import sys
import unittest

from described_types import key
from frame_hooks import (LOAD_OPTIONS, NOT_BOUND_METHOD, NOT_BOUND_PROPERTY, PIXEL_FORMAT, POINT, RASTER, RECTANGLE,
                         FrameCase, Handle, handle, record, setUpModule)

ABSTRACT_METHOD = "'%s' abstract method should be implemented in subclasses"
ABSTRACT_PROPERTY = "'%s' abstract property should be implemented in subclasses"

RAW_DATA_SETTINGS = key("tellurix.psd.RawDataSettings")

# Each interface with its own members and those it finds on its base interface
# (methods, then properties).
INTERFACES = [
    ("IPartialArgb32PixelLoader", ["process"], [], []),
    ("IPartialArgb64PixelLoader", ["process64"], ["process"], []),
    ("IPartialPixelLoader", ["process"], [], []),
    ("IPartialRawDataLoader", ["process"], [], []),
    ("IRasterImageRawDataLoader", ["load_raw_data", "is_raw_data_available", "raw_data_settings"], [],
     ["is_raw_data_available", "raw_data_settings"]),
    ("IRasterImagePixelLoader", ["load_partial_pixels"], ["load_raw_data", "is_raw_data_available",
                                                          "raw_data_settings"],
     ["is_raw_data_available", "raw_data_settings"]),
    ("IRasterImageArgb32PixelLoader", ["load_partial_argb_32_pixels"],
     ["load_raw_data", "is_raw_data_available", "raw_data_settings"], ["is_raw_data_available", "raw_data_settings"]),
    ("IBufferProcessor", ["process_buffer"], [], []),
    ("IAdvancedBufferProcessor", ["finish_row", "finish_rows"], ["process_buffer"], []),
    ("IColorConverter", ["convert"], [], []),
    ("IIndexedColorConverter", ["fill_indexedto_indexed_map"], [], []),
]


def iface_key(name):
    return key("tellurix.psd." + name)


class PixelInterfaceCase(FrameCase):

    def bound(self, name):
        """An object of exactly the interface bound to a new engine object of its class, and its handle."""
        obj = self.wrap_interface(self.new_object(iface_key(name)), getattr(self.psd, name))
        return obj, self.handle_of(obj, "bound")[2]

    def implementation(self, name, **members):
        return type("Implementation", (getattr(self.psd, name),), members)()


class UnboundTest(PixelInterfaceCase):

    def test_texts_of_every_member(self):
        psd = self.psd
        for name, own, inherited, properties in INTERFACES:
            cls = getattr(psd, name)
            full = "tellurix.psd." + name
            with self.subTest(interface=name):
                with self.assertRaises(TypeError) as caught:
                    cls()
                self.assertEqual(str(caught.exception), "Can't directly instantiate the '%s' abstract class. '%s' "
                                 "must be subclassed." % (full, full))
                self.assertEqual([m for m in own if m in vars(cls)], own)  # inherited ones are the base's
                self.assertFalse(any(m in vars(cls) for m in inherited))
                exact, subclass = cls.__new__(cls), self.implementation(name)
                for obj, form in ((exact, "exact"), (subclass, "subclass")):
                    for member in own + inherited:
                        is_property = member in properties
                        if form == "exact" and member in own:
                            text = NOT_BOUND_PROPERTY if is_property else NOT_BOUND_METHOD
                        else:
                            text = (ABSTRACT_PROPERTY if is_property else ABSTRACT_METHOD) % member
                        with self.subTest(form=form, member=member):
                            with self.assertRaises(NotImplementedError) as caught:
                                value = getattr(obj, member)
                                if not is_property:
                                    value()  # the bound test comes before the arguments
                            self.assertEqual(str(caught.exception), text)
        self.assertEqual(self.member_calls(), [])


class BoundCallTest(PixelInterfaceCase):

    def test_members_reach_their_entries(self):
        psd = self.psd
        rect, r = self.value_of(psd.Rectangle, RECTANGLE)
        point, p = self.value_of(psd.Point, POINT)
        options, o = self.object_of(psd.LoadOptions, LOAD_OPTIONS)
        pixel_format, f = self.object_of(psd.PixelDataFormat, PIXEL_FORMAT)
        settings, s = self.object_of(psd.RawDataSettings, RAW_DATA_SETTINGS)
        pixels, data, output = [1, 2], b"in", bytearray(3)
        raw_loader = self.implementation("IPartialRawDataLoader")
        color_loader = self.implementation("IPartialPixelLoader")
        argb_loader = self.implementation("IPartialArgb32PixelLoader")
        argb_64_loader = self.implementation("IPartialArgb64PixelLoader")
        rr, pp, buffer = record(1, r), record(1, p), {"bytes": 2}
        # (interface, call, the interface that declares the member, entry, arguments after the handle)
        cases = [
            ("IPartialArgb32PixelLoader", lambda o: o.process(rect, pixels, point, point),
             "IPartialArgb32PixelLoader", "call_000_Process", [rr, record(2, id(pixels)), pp, pp]),
            ("IPartialArgb64PixelLoader", lambda o: o.process64(rect, None, point, point),
             "IPartialArgb64PixelLoader", "call_000_Process64", [rr, record(0, 0), pp, pp]),
            ("IPartialArgb64PixelLoader", lambda o: o.process(rect, pixels, point, point),
             "IPartialArgb32PixelLoader", "call_000_Process", [rr, record(2, id(pixels)), pp, pp]),
            ("IPartialPixelLoader", lambda o: o.process(rect, pixels, point, point),
             "IPartialPixelLoader", "call_000_Process", [rr, record(2, id(pixels)), pp, pp]),
            ("IPartialRawDataLoader", lambda o: o.process(rect, b"", point, point),
             "IPartialRawDataLoader", "call_000_Process", [rr, {"bytes": 0}, pp, pp]),
            ("IPartialRawDataLoader", lambda o: o.process(rect, b"", point, point, None),
             "IPartialRawDataLoader", "call_001_Process", [rr, {"bytes": 0}, pp, pp, handle(0)]),
            ("IPartialRawDataLoader", lambda o: o.process(rect, data, point, point, load_options=options),
             "IPartialRawDataLoader", "call_001_Process", [rr, buffer, pp, pp, handle(o)]),
            ("IRasterImageRawDataLoader", lambda o: o.load_raw_data(rect, settings, raw_loader),
             "IRasterImageRawDataLoader", "call_000_LoadRawData", [rr, handle(s), record(2, id(raw_loader))]),
            ("IRasterImageRawDataLoader", lambda o: o.load_raw_data(rect, None, None),
             "IRasterImageRawDataLoader", "call_000_LoadRawData", [rr, handle(0), record(0, 0)]),
            ("IRasterImagePixelLoader", lambda o: o.load_partial_pixels(rect, color_loader),
             "IRasterImagePixelLoader", "call_000_LoadPartialPixels", [rr, record(2, id(color_loader))]),
            ("IRasterImagePixelLoader", lambda o: o.load_raw_data(rect, None, raw_loader),
             "IRasterImageRawDataLoader", "call_000_LoadRawData", [rr, handle(0), record(2, id(raw_loader))]),
            # A Python loader goes as itself, a 64-bit one too: it is a 32-bit loader.
            ("IRasterImageArgb32PixelLoader", lambda o: o.load_partial_argb_32_pixels(rect, argb_loader),
             "IRasterImageArgb32PixelLoader", "call_000_LoadPartialArgb32Pixels", [rr, record(2, id(argb_loader))]),
            ("IRasterImageArgb32PixelLoader", lambda o: o.load_partial_argb_32_pixels(rect, argb_64_loader),
             "IRasterImageArgb32PixelLoader", "call_000_LoadPartialArgb32Pixels",
             [rr, record(2, id(argb_64_loader))]),
            ("IBufferProcessor", lambda o: o.process_buffer(data, 99),
             "IBufferProcessor", "call_000_ProcessBuffer", [buffer, 99]),
            ("IAdvancedBufferProcessor", lambda o: o.process_buffer(None, -1),
             "IBufferProcessor", "call_000_ProcessBuffer", [None, -1]),
            ("IAdvancedBufferProcessor", lambda o: o.finish_row(), "IAdvancedBufferProcessor", "call_000_FinishRow",
             []),
            ("IAdvancedBufferProcessor", lambda o: o.finish_rows(rows_count=3),
             "IAdvancedBufferProcessor", "call_000_FinishRows", [3]),
            ("IColorConverter", lambda o: o.convert(pixel_format, data, 1, 2, 3, 4, None, output, 5),
             "IColorConverter", "call_000_Convert", [handle(f), buffer, 1, 2, 3, 4, handle(0), {"bytes": 3}, 5]),
            ("IIndexedColorConverter", lambda o: o.fill_indexedto_indexed_map(output, None, pixel_format),
             "IIndexedColorConverter", "call_000_FillIndexedtoIndexedMap", [{"bytes": 3}, handle(0), handle(f)]),
        ]
        for name, call, declaring, entry, arguments in cases:
            with self.subTest(interface=name, entry=entry, arguments=arguments):
                obj, h = self.bound(name)
                live = self.live()
                try:
                    call(obj)
                except RuntimeError:
                    pass  # an entry without engine behaviour
                calls = [c for c in self.entry_calls() if not c[1].startswith("btp_")]
                self.assertEqual(calls, [(iface_key(declaring), entry, [handle(h)] + arguments)])
                self.assertEqual(self.live(), live)

    def test_refusals(self):
        psd = self.psd
        rect, _ = self.value_of(psd.Rectangle, RECTANGLE)
        point, _ = self.value_of(psd.Point, POINT)
        raw, _ = self.bound("IPartialRawDataLoader")
        raster_loader, _ = self.bound("IRasterImageArgb32PixelLoader")
        advanced, _ = self.bound("IAdvancedBufferProcessor")
        converter, _ = self.bound("IColorConverter")
        indexed, _ = self.bound("IIndexedColorConverter")
        palette_loader = self.implementation("IPartialPixelLoader")
        output = bytearray(4)
        cases = [
            (lambda: raw.process(rect, b"", None, point), TypeError, None),  # two signatures: a list
            (lambda: raster_loader.load_partial_argb_32_pixels(rect, palette_loader), TypeError,
             "can't build IPartialArgb32PixelLoader value from 'Implementation'"),
            (lambda: advanced.finish_row(1), TypeError, "takes no arguments (1 given)"),
            (lambda: advanced.finish_rows(True), TypeError, "integer argument expected, got 'bool'"),
            (lambda: advanced.finish_rows(2 ** 31), OverflowError, "Python int too large to convert to C long"),
            # The output buffers are written into: a read-only object is refused.
            (lambda: converter.convert(None, output, 0, 0, 0, 0, None, b"out", 0), BufferError,
             "can't get internal buffer"),
            (lambda: converter.convert(None, output, 0, 0, 0, 0, None, memoryview(output)[::2], 0), BufferError,
             "can't get internal buffer"),
            (lambda: indexed.fill_indexedto_indexed_map(b"map", None, None), BufferError,
             "can't get internal buffer"),
            (lambda: converter.convert(None, output, 0, 0, 0, 0, 1, output, 0), TypeError,
             "can't build PixelDataFormat value from 'int'"),
        ]
        for call, error, text in cases:
            with self.subTest(text=text):
                with self.assertRaises(error) as caught:
                    call()
                if text is None:
                    self.assertEqual(len(caught.exception.args[0]), 2)
                else:
                    self.assertTrue(str(caught.exception).endswith(text), str(caught.exception))
                output.append(0)  # no view of it is left held
                del output[-1]
        self.assertEqual(self.member_calls(), [])

    def test_results(self):
        psd = self.psd
        loader, h = self.bound("IRasterImagePixelLoader")
        converter, _ = self.bound("IColorConverter")
        base = iface_key("IRasterImageRawDataLoader")
        for answer, expected in ((1, True), (0, False), (-2, True)):
            self.answer(base, "get_IsRawDataAvailable", answer)
            self.assertIs(loader.is_raw_data_available, expected)
        settings = self.new_object(RAW_DATA_SETTINGS)
        self.answer(base, "get_RawDataSettings", Handle(settings))
        live = self.live()
        first, second = loader.raw_data_settings, loader.raw_data_settings
        self.assertIs(type(first), psd.RawDataSettings)
        self.assertIsNot(first, second)  # a new object at every read
        self.assertEqual(self.live(), live + 2)
        del first, second
        self.assertEqual(self.live(), live)
        self.answer(base, "get_RawDataSettings", Handle(None))
        self.assertIsNone(loader.raw_data_settings)
        self.answer(iface_key("IColorConverter"), "call_000_Convert", -7)
        self.assertEqual(converter.convert(None, None, 0, 0, 0, 0, None, None, 0), -7)
        self.assertEqual([(k, e) for k, e, _ in self.entry_calls() if not e.startswith("btp_")],
                         [(base, "get_IsRawDataAvailable")] * 3 + [(base, "get_RawDataSettings")] * 3
                         + [(iface_key("IColorConverter"), "call_000_Convert")])


class RasterArgumentTest(PixelInterfaceCase):

    def test_a_python_loader_reaches_the_raster_image_as_itself(self):
        psd = self.psd
        raster, r = self.object_of(psd.RasterImage, RASTER)
        rect, rh = self.value_of(psd.Rectangle, RECTANGLE)
        bound, bh = self.bound("IPartialArgb32PixelLoader")
        for loader, expected in ((self.implementation("IPartialArgb32PixelLoader"), None),
                                 (self.implementation("IPartialArgb64PixelLoader"), None),
                                 (bound, record(0, bh)), (None, record(0, 0))):
            with self.subTest(loader=type(loader).__name__):
                with self.assertRaises(RuntimeError):
                    raster.load_partial_argb_32_pixels(rect, loader)
                self.assertEqual(self.member_calls(), [("call_000_LoadPartialArgb32Pixels", [
                    handle(r), record(1, rh), expected or record(2, id(loader))])])


class ColorConverterKeptTest(PixelInterfaceCase):

    def test_a_python_converter_is_kept_by_the_image(self):
        psd = self.psd
        raster, _ = self.object_of(psd.RasterImage, RASTER)
        converter = self.implementation("IColorConverter")
        converter.marker = "mine"
        count = sys.getrefcount(converter)
        raster.raw_custom_color_converter = converter
        self.assertEqual(sys.getrefcount(converter), count + 1)  # the image's
        identity = id(converter)
        del converter
        gc.collect()
        read = raster.raw_custom_color_converter
        self.assertEqual((id(read), read.marker), (identity, "mine"))
        self.assertIs(raster.raw_custom_color_converter, read)
        count = sys.getrefcount(read)
        del raster
        gc.collect()
        self.assertEqual(sys.getrefcount(read), count - 1)  # released with the image

    def test_what_the_converter_settings_take(self):
        psd = self.psd
        raster, r = self.object_of(psd.RasterImage, RASTER)
        converter, c = self.bound("IColorConverter")
        indexed, _ = self.bound("IIndexedColorConverter")

        class Unclassed(object):
            @property
            def __class__(self):
                raise ValueError("no class")

        cases = [(converter, record(0, c)), (None, record(0, 0)), (indexed, "tellurix.psd.IIndexedColorConverter"),
                 (Unclassed(), "Unclassed"), (raster, "tellurix.psd.RasterImage")]
        for value, expected in cases:
            with self.subTest(value=type(value).__name__):
                if isinstance(expected, str):
                    with self.assertRaises(TypeError) as caught:
                        raster.raw_custom_color_converter = value
                    self.assertEqual(str(caught.exception), "can't build IColorConverter value from '%s'" % expected)
                    self.assertEqual(self.member_calls(), [])
                else:
                    raster.raw_custom_color_converter = value
                    self.assertEqual(self.member_calls(), [("set_RawCustomColorConverter", [handle(r), expected])])


class ConverterCalloutTest(PixelInterfaceCase):

    def test_the_output_buffers_arrive_as_the_bytearrays_built(self):
        import callouts
        for interface, name, positions in (("IColorConverter", "convert", (1, 7)),
                                           ("IIndexedColorConverter", "fill_indexedto_indexed_map", (0,))):
            with self.subTest(interface=interface):
                entry, = callouts.find(name=name, interface=interface)
                received = []
                obj = self.implementation(interface, **{name: lambda self, *got: received.extend(got) or 0})
                arguments = [bytearray(b"b%d" % i) if i in positions else None if a["conversion"] == "kClass" else i
                             for i, a in enumerate(entry["arguments"])]
                outcome = callouts.call(entry, obj, *arguments)
                self.assertEqual(outcome.status, 1, outcome.text)
                self.assertEqual([a["conversion"] for a in entry["arguments"] if a["conversion"] == "kBytes"],
                                 ["kBytes"] * len(positions))
                for position in positions:
                    self.assertIs(received[position], arguments[position])
                del received[:], outcome


if __name__ == "__main__":
    unittest.main()

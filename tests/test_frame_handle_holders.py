"""Objects whose `_tlxsc2p_handle` makes a new holder at each read: the holder a call
read its handle from is kept until the managed call that uses the handle returns, so
the entry gets a live handle, and the holder is released once the call is over."""
import ctypes
import unittest

from frame_hooks import (COLOR_PALETTE, ICOLOR_PALETTE, IMAGE, STREAM_CONTAINER, FrameCase, handle, record,
                         setUpModule, tearDownModule)  # noqa: F401



class FreshHolderTest(FrameCase):

    def setUp(self):
        super().setUp()
        e = self.c.engine
        e.tlx_engine_test_share_handle.restype = ctypes.c_void_p
        e.tlx_engine_test_share_handle.argtypes = [ctypes.c_void_p]
        e.tlx_engine_test_live_handles.restype = ctypes.c_uint64

    def fresh_holders(self, base, class_name):
        """An object of base (object when None) whose `_tlxsc2p_handle` is a property giving
        a new holder of a new handle of one engine object at each read; the handles it gave."""
        test, owner = self, self.new_object(class_name)
        given = []

        def read(_):
            shared = test.c.engine.tlx_engine_test_share_handle(owner)
            given.append(shared)
            # The interface object made here goes at once: the holder is the only thing left.
            return test.wrap_interface(shared, test.psd.IColorPalette)._tlxsc2p_handle

        cls = type("FreshHolders", (base or object,), {"_tlxsc2p_handle": property(read)})
        return cls(), given

    def test_the_call_gets_a_live_handle(self):
        psd = self.psd
        container, c = self.object_of(psd.StreamContainer, STREAM_CONTAINER)
        image, i = self.object_of(psd.Image, IMAGE)
        # form, base of the carrier, its managed class, the call, its entry, what the entry gets
        cases = [
            ("class argument", None, STREAM_CONTAINER, lambda o: container.write_to(o), "call_000_WriteTo",
             lambda h: [handle(c), handle(h)]),
            ("interface argument", None, COLOR_PALETTE, lambda o: image.set_palette(o, True), "call_000_SetPalette",
             lambda h: [handle(i), record(0, h), 1]),
            ("interface property", None, COLOR_PALETTE, lambda o: setattr(image, "palette", o), "set_Palette",
             lambda h: [handle(i), record(0, h)]),
            ("the object of an interface method", psd.IColorPalette, COLOR_PALETTE, lambda o: o.get_color(1),
             "call_000_GetColor", lambda h: [handle(h), 1]),
            ("the object of an interface property", psd.IColorPalette, COLOR_PALETTE, lambda o: o.entries_count,
             "get_EntriesCount", lambda h: [handle(h)]),
        ]
        for form, base, class_name, call, entry, arguments in cases:
            with self.subTest(form=form):
                carrier, given = self.fresh_holders(base, class_name)
                live = self.c.engine.tlx_engine_test_live_handles()
                try:
                    call(carrier)
                except RuntimeError as error:  # the engine has no body for the entry
                    self.assertIn("NotImplementedException", str(error))
                calls = [(e, a) for e, a in self.member_calls() if e == entry]
                self.assertEqual(len(calls), 1, self.member_calls())
                self.assertIn(calls[0][1], [arguments(h) for h in given])
                self.assertEqual(self.c.engine.tlx_engine_test_live_handles(), live)  # every holder gone

    def test_a_scope_keeps_every_holder_it_is_given(self):
        # More holders than a scope keeps inline: each handle stays live until it closes.
        for count in (1, 4, 5, 40):
            with self.subTest(count=count):
                carriers = [self.fresh_holders(None, IMAGE) for _ in range(count)]
                live = self.c.engine.tlx_engine_test_live_handles()
                handles, during = self.m.tlx_psd_test_handles_held(
                    [c for c, _ in carriers], lambda: self.c.engine.tlx_engine_test_live_handles())
                self.assertEqual(handles, [given[0] for _, given in carriers])
                self.assertEqual(during, live + count)
                self.assertEqual(self.c.engine.tlx_engine_test_live_handles(), live)

    def test_casts_and_equality_read_a_live_handle(self):
        psd = self.psd
        image, image_handle = self.object_of(psd.Image, IMAGE)
        carrier, _ = self.fresh_holders(None, IMAGE)
        live = self.c.engine.tlx_engine_test_live_handles()
        self.assertIs(psd.Image._is_assignable(carrier), True)
        self.assertIs(type(psd.Image._cast_as(carrier)), psd.Image)
        self.assertIs(psd.IColorPalette._is_assignable(carrier), False)
        self.assertEqual(image == carrier, False)
        self.assertEqual(self.c.engine.tlx_engine_test_live_handles(), live)


if __name__ == "__main__":
    unittest.main()

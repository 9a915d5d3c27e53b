"""Results the managed side builds as finished Python objects (str, bytes, datetime,
timedelta, object): an entry that answers null with no exception pending gives a
RuntimeError naming the entry's class and entry, whatever the form of the member."""
import unittest

from described_types import key
from frame_hooks import FrameCase, setUpModule, tearDownModule  # noqa: F401


class FinishedObjectTest(FrameCase):

    def forms(self):
        """(form, owner's id, entry, the call): one member of each form the generator writes."""
        psd = self.psd
        container, _ = self.object_of(psd.StreamContainer, key("tellurix.psd.StreamContainer"))
        raster, _ = self.object_of(psd.RasterImage, key("tellurix.psd.RasterImage"))
        pixels, _ = self.object_of(psd.PixelsData, key("tellurix.psd.PixelsData"))
        progress, _ = self.object_of(psd.asynctask.AsyncTaskProgress, key("tellurix.psd.asynctask.AsyncTaskProgress"))
        xml_value = self.wrap_interface(self.new_object(key("tellurix.psd.xmp.IXmlValue")), psd.xmp.IXmlValue)
        return [
            ("method, no arguments, bytes", "tellurix.psd.StreamContainer", "call_000_ToBytes", container.to_bytes),
            ("method, second overload, bytes", "tellurix.psd.StreamContainer", "call_001_ToBytes",
             lambda: container.to_bytes(0, 1)),
            ("method with an argument, datetime", "tellurix.psd.RasterImage", "call_000_GetModifyDate",
             lambda: raster.get_modify_date(True)),
            ("method, object", "tellurix.psd.PixelsData", "call_000_Clone", pixels.clone),
            ("static method, str", "tellurix.psd.FontSettings", "call_000_GetAdobeFontName",
             lambda: psd.FontSettings.get_adobe_font_name("x")),
            ("property, timedelta", "tellurix.psd.asynctask.AsyncTaskProgress", "get_Duration",
             lambda: progress.DURATION),
            ("static property, str", "tellurix.psd.Cache", "getsa_CacheFolder", lambda: psd.Cache.cache_folder),
            ("constant, str", "tellurix.psd.xmp.Namespaces", "getsa_Xml", lambda: psd.xmp.Namespaces.XML),
            ("constant through an instance's class, str", "tellurix.psd.BuildVersionInfo", "getsa_Product",
             lambda: psd.BuildVersionInfo.PRODUCT),
            ("interface method, str", "tellurix.psd.xmp.IXmlValue", "call_000_GetXmlValue", xml_value.get_xml_value),
        ]

    def test_null_with_nothing_pending_is_a_runtime_error(self):
        for form, owner, entry, call in self.forms():
            with self.subTest(form=form):
                self.assertEqual(self.c.engine.tlx_engine_test_answer_nothing(key(owner).encode(), entry.encode()), 0)
                with self.assertRaises(RuntimeError) as caught:
                    call()
                self.assertEqual(str(caught.exception), "%s.%s gave no object" % (owner.rpartition(".")[2], entry))
                self.assertEqual([e for e, _ in self.member_calls()], [entry])

    def test_an_answered_object_is_handed_on(self):
        # The same entries with a real answer give it unchanged; a null managed string is None.
        answer = object()
        for form, owner, entry, call in self.forms():
            with self.subTest(form=form):
                self.answer(key(owner), entry, answer)
                self.assertIs(call(), answer)
                self.answer(key(owner), entry, None)
                self.assertIsNone(call())


if __name__ == "__main__":
    unittest.main()

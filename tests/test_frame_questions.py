"""How often a call asks the managed side whether an argument fits: each attempt of a
dispatch converts its arguments once, and the texts of a call that fits no overload are
made from what the attempts kept, so no converter asks twice in one call."""
import io
import unittest

from described_types import key
from frame_hooks import (COLOR_PALETTE, DISPOSABLE, IMAGE, STREAM_CLASS, STREAM_CONTAINER, FrameCase, setUpModule,
                         tearDownModule)  # noqa: F401

NON_GENERIC_LIST = key("tellurix.psd.NonGenericList")
COLOR_ARRAY = key("tellurix.psd._rezado._generic._ArrayWrapper_32831742")


class ConverterQuestionTest(FrameCase):

    def carrier(self, class_name):
        """An object of another wrapper type carrying a handle of the managed class: every
        typed converter asks the managed side about it."""
        obj, _ = self.object_of(self.psd.DisposableObject, class_name)
        return obj

    def value(self, cls):
        return self.value_of(cls, key("tellurix.psd." + cls.__name__))[0]

    def questions_and_outcome(self, call):
        try:
            call()
            outcome = None
        except TypeError as error:
            outcome = error
        except RuntimeError:  # an entry reached: the engine has no body for it
            outcome = None
        calls = self.entry_calls()
        asked = [entry for _, entry, _ in calls if entry.endswith("IsAssignable")]
        reached = [entry for _, entry, _ in calls if not entry.startswith("btp_")]
        return len(asked), reached, outcome

    def test_each_attempt_asks_once(self):
        psd = self.psd
        other = self.carrier(DISPOSABLE)
        container, _ = self.object_of(psd.StreamContainer, STREAM_CONTAINER)
        image, _ = self.object_of(psd.Image, IMAGE)
        point, size, size_f = self.value(psd.Point), self.value(psd.Size), self.value(psd.SizeF)
        # kind, call, questions, entry reached (None: no overload fits)
        cases = [
            ("class, refused", lambda: container.write_to(other), 2, None),
            ("class, taken", lambda: container.write_to(self.carrier(STREAM_CONTAINER)), 1,
             "call_000_WriteTo"),
            ("class after a stream", lambda: psd.SplitStreamContainer(other, True), 2, None),
            ("stream, refused", lambda: psd.Image.get_file_format(other), 1, None),
            ("stream, taken", lambda: psd.Image.get_file_format(self.carrier(STREAM_CLASS)), 1,
             "call_001_GetFileFormat"),
            ("stream then class", lambda: psd.ImageLoadersRegistry.get_first_supported_descriptor(io.BytesIO(), other),
             1, None),
            ("interface, refused", lambda: image.set_palette(other, True),
             1, None),
            ("interface, taken", lambda: image.set_palette(self.carrier(COLOR_PALETTE), True), 1,
             "call_000_SetPalette"),
            ("array, refused", lambda: psd.ColorPalette(entries=other), 2, None),
            ("array, taken", lambda: psd.ColorPalette(entries=self.carrier(COLOR_ARRAY)), 1, "ctor_003_ColorPalette"),
            ("list, refused", lambda: psd.NonGenericList(other), 1, None),
            ("list, taken", lambda: psd.NonGenericList(self.carrier(NON_GENERIC_LIST)), 1, "ctor_000_NonGenericList"),
            ("value type, refused", lambda: psd.Point.add(point, size_f), 1, None),
            ("value type, refused by two", lambda: psd.PointF.add(point, size), 2, None),
            ("value type, refused then taken", lambda: psd.PointF.add(self.value(psd.PointF), size_f), 1,
             "call_001_Add"),
        ]
        for kind, call, questions, reached in cases:
            with self.subTest(kind=kind):
                self.entry_calls()
                asked, entries, outcome = self.questions_and_outcome(call)
                self.assertEqual(asked, questions)
                if reached is None:
                    self.assertIsInstance(outcome, TypeError)
                    self.assertEqual(entries, [])
                else:
                    self.assertIsNone(outcome)
                    self.assertEqual(entries[-1:], [reached])

    def test_the_texts_are_those_of_each_attempt(self):
        psd = self.psd
        other = self.carrier(DISPOSABLE)
        name = "tellurix.psd.DisposableObject"
        with self.assertRaises(TypeError) as caught:
            psd.SplitStreamContainer(other, True)
        texts = caught.exception.args[0]
        self.assertEqual(texts[1:], ["can't build Stream from '%s'" % name,
                                     "can't build StreamContainer value from '%s'" % name])
        self.assertIn("2 given", texts[0])
        # A single overload raises its converter's own error.
        with self.assertRaises(TypeError) as caught:
            psd.NonGenericList(other)
        self.assertEqual(str(caught.exception), "can't build List value from '%s'" % name)
        # A refusal by type alone gives the converter's text too.
        with self.assertRaises(TypeError) as caught:
            psd.Image.get_file_format(5)
        self.assertEqual(caught.exception.args[0][1], "can't build Stream from 'int'")


if __name__ == "__main__":
    unittest.main()

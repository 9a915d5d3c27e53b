"""The animation timeline over the wrapper frame: its frames, layer states and their
effects, the overloads of save, the widths and enumerations of the properties, the
frame and layer-state arrays, the effect classes the add_ methods make, and the init
states, all checked against the calls the engine's entries received."""
import io
import sys
import unittest

import described_types
from described_types import key
from frame_hooks import (IMAGE_OPTIONS, Handle, Refused, case, handle, outcomes_with_failed_binding, record,
                         setUpModule, tearDownModule)  # noqa: F401
from test_frame_paint import PaintCase, ctor
from test_runtime_services import MISSING_METHOD, binding_error

ANIMATION = "tellurix.psd.fileformats.psd.layers.animation."
EFFECTS_MODULE = "tellurix.psd.fileformats.psd.layers.layereffects."
GENERIC = "tellurix.psd._rezado._generic."
TIMELINE = key(ANIMATION + "Timeline")
FRAME = key(ANIMATION + "Frame")
STATE = key(ANIMATION + "LayerState")
STATE_EFFECTS = key(ANIMATION + "LayerStateEffects")
DISPOSAL = key(ANIMATION + "FrameDisposalMethod")
FRAMES = GENERIC + "_ArrayWrapper_95839BC7"
STATES = GENERIC + "_ArrayWrapper_64EF50D2"
EFFECTS = GENERIC + "_ArrayWrapper_14E15B8C"
BINDING_LENGTHS = {ANIMATION + "Timeline": 18, ANIMATION + "Frame": 14, ANIMATION + "LayerState": 23,
                   ANIMATION + "LayerStateEffects": 17}


class AnimationCase(PaintCase):

    @property
    def A(self):
        return self.psd.fileformats.psd.layers.animation


class BindingTest(AnimationCase):

    def test_every_type_binds_its_members(self):
        for type_id, length in BINDING_LENGTHS.items():
            with self.subTest(type=type_id):
                self.assertEqual(len(described_types.by_id(type_id)["binding"]), length)
        self.assertEqual(described_types.by_id(ANIMATION + "FrameDisposalMethod")["members"],
                         [["AUTOMATIC", 0], ["DO_NOT_DISPOSE", 1], ["DISPOSE", 2]])


class TimelineTest(AnimationCase):

    def test_save_and_the_constructors(self):
        A = self.A
        timeline, h = self.made(ANIMATION + "Timeline")
        options, oh = self.object_of(self.psd.ImageOptionsBase, IMAGE_OPTIONS)
        stream = io.BytesIO()
        cases = [
            (case("path, options", lambda: timeline.save("out.psd", options)),
             (TIMELINE, "call_000_Save", [handle(h), "out.psd", handle(oh)])),
            (case("None, options", lambda: timeline.save(None, options)),
             (TIMELINE, "call_000_Save", [handle(h), None, handle(oh)])),
            (case("stream, options", lambda: timeline.save(stream, options)),
             (TIMELINE, "call_001_Save", [handle(h), record(2, id(stream)), handle(oh)])),
            (case("keywords", lambda: timeline.save(output_stream=stream, options=None)),
             (TIMELINE, "call_001_Save", [handle(h), record(2, id(stream)), handle(0)])),
            (case("1, options", lambda: timeline.save(1, options)),
             Refused(TypeError, ["can't build String from 'int'", "can't build Stream from 'int'"])),
            (case("switch('1')", lambda: timeline.switch_active_frame("1")),
             Refused(TypeError, "integer argument expected, got 'str'")),
            (case("switch(3)", lambda: timeline.switch_active_frame(3)),
             (TIMELINE, "call_000_SwitchActiveFrame", [handle(h), 3])),
            (case("Timeline()", lambda: A.Timeline()), (TIMELINE, ctor(0, "Timeline"), [])),
            (case("Frame()", lambda: A.Frame()), (FRAME, ctor(0, "Frame"), [])),
            (case("LayerState()", lambda: A.LayerState()), (STATE, ctor(0, "LayerState"), [])),
            (case("Timeline(1)", lambda: A.Timeline(1)), Refused(TypeError, ("argument",))),
            (case("Frame(x=1)", lambda: A.Frame(x=1)), Refused(TypeError, ("argument",))),
            (case("LayerStateEffects()", lambda: A.LayerStateEffects()),
             Refused(TypeError, "type has no available constructor")),
        ]
        count = sys.getrefcount(stream)
        self.run_cases(cases)
        self.assertEqual(sys.getrefcount(stream), count)

    def test_property_values(self):
        A = self.A
        timeline, t = self.made(ANIMATION + "Timeline")
        frame, f = self.made(ANIMATION + "Frame")
        state, s = self.made(ANIMATION + "LayerState")
        blend = max(self.psd.fileformats.core.blending.BlendMode, key=int)
        uint16 = "value '65536' is out of the UINT16 range"
        cases = [
            (case("loopes_count 0", lambda: setattr(timeline, "loopes_count", 0)),
             (TIMELINE, "set_LoopesCount", [handle(t), 0])),
            (case("loopes_count 65535", lambda: setattr(timeline, "loopes_count", 65535)),
             (TIMELINE, "set_LoopesCount", [handle(t), 65535])),
            (case("loopes_count 65536", lambda: setattr(timeline, "loopes_count", 65536)),
             Refused(OverflowError, uint16)),
            (case("loopes_count -1", lambda: setattr(timeline, "loopes_count", -1)), Refused(OverflowError, None)),
            (case("loopes_count 2**32+5", lambda: setattr(timeline, "loopes_count", 2 ** 32 + 5)),
             Refused(OverflowError, "Python int too large to convert to C unsigned long")),
            (case("loopes_count True", lambda: setattr(timeline, "loopes_count", True)),
             Refused(TypeError, "integer argument expected, got 'bool'")),
            (case("disposal_method 2", lambda: setattr(frame, "disposal_method", 2)),
             Refused(TypeError, "can't build FrameDisposalMethod value from 'int'")),
            (case("disposal_method DISPOSE", lambda: setattr(frame, "disposal_method", A.FrameDisposalMethod.DISPOSE)),
             (FRAME, "set_DisposalMethod", [handle(f), 2])),
            (case("blend_mode 1", lambda: setattr(state, "blend_mode", 1)),
             Refused(TypeError, "can't build BlendMode value from 'int'")),
            (case("blend_mode member", lambda: setattr(state, "blend_mode", blend)),
             (STATE, "set_BlendMode", [handle(s), int(blend)])),
            (case("position_offset None", lambda: setattr(state, "position_offset", None)),
             Refused(TypeError, "can't build Point value from 'NoneType'")),
            (case("enabled 1", lambda: setattr(state, "enabled", 1)),
             Refused(TypeError, "can't build bool from 'int'")),
            (case("opacity 50", lambda: setattr(state, "opacity", 50)), (STATE, "set_Opacity", [handle(s), 50.0])),
            (case("frames None", lambda: setattr(timeline, "frames", None)),
             (TIMELINE, "set_Frames", [handle(t), record(0, 0)])),
            (case("frames 5", lambda: setattr(timeline, "frames", 5)),
             Refused(TypeError, "can't build Array value from 'int'")),
            (case("del frames", lambda: delattr(timeline, "frames")),
             Refused(AttributeError, "'%sTimeline' object does not support deletion of 'frames' property"
                     % ANIMATION)),
            (case("active_frame_index = 1", lambda: setattr(timeline, "active_frame_index", 1)),
             Refused(AttributeError, None)),
        ]
        self.run_cases(cases)
        self.answer(TIMELINE, "get_LoopesCount", -1)  # all bits set: read zero-extended
        self.assertEqual(timeline.loopes_count, 65535)
        self.answer(FRAME, "get_DisposalMethod", 0)
        self.assertIs(frame.disposal_method, A.FrameDisposalMethod.AUTOMATIC)

    def test_the_arrays(self):
        A = self.A
        timeline, t = self.made(ANIMATION + "Timeline")
        frame, f = self.made(ANIMATION + "Frame")
        listed, tupled = [frame], (frame,)
        self.entry_calls()
        timeline.frames = listed
        timeline.frames = tupled
        self.assertEqual(self.member_calls(), [("set_Frames", [handle(t), record(2, id(listed))]),
                                               ("set_Frames", [handle(t), record(3, id(tupled))])])
        state, _ = self.made(ANIMATION + "LayerState")
        rows = [(timeline, TIMELINE, "get_Frames", "frames", FRAMES, frame, A.Frame),
                (frame, FRAME, "get_LayerStates", "layer_states", STATES, state, A.LayerState)]
        for owner, class_key, entry, name, array_id, item, item_type in rows:
            with self.subTest(property=name):
                array = self.engine_array(array_id, [item])
                self.answer(class_key, entry, Handle(array))
                read = getattr(owner, name)
                self.assertIs(type(read), described_types.python_type(array_id, self.psd))
                self.assertIs(type(read[0]), item_type)
                self.assertEqual(read[0], item)
        effects, eh = self.made(EFFECTS)
        state_effects, _ = self.made(ANIMATION + "LayerStateEffects")
        self.answer(STATE_EFFECTS, "get_Effects", Handle(eh))
        self.assertIs(type(state_effects.effects), type(effects))
        self.answer(STATE, "get_StateEffects", Handle(self.handle_of(state_effects)[2]))
        self.assertIs(type(state.state_effects), A.LayerStateEffects)


class LayerStateEffectsTest(AnimationCase):

    def test_each_effect_is_of_its_class(self):
        effects, h = self.made(ANIMATION + "LayerStateEffects")
        L = self.psd.fileformats.psd.layers.layereffects
        fill = self.psd.fileformats.psd.layers.fillsettings.FillType.PATTERN
        rows = [("add_drop_shadow", "AddDropShadow", "DropShadowEffect", ()),
                ("add_inner_shadow", "AddInnerShadow", "InnerShadowEffect", ()),
                ("add_outer_glow", "AddOuterGlow", "OuterGlowEffect", ()),
                ("add_stroke", "AddStroke", "StrokeEffect", (fill,)),
                ("add_color_overlay", "AddColorOverlay", "ColorOverlayEffect", ()),
                ("add_gradient_overlay", "AddGradientOverlay", "GradientOverlayEffect", ()),
                ("add_pattern_overlay", "AddPatternOverlay", "PatternOverlayEffect", ())]
        # An answer of another effect class still comes back as the class the method names.
        other, oh = self.made(EFFECTS_MODULE + "DropShadowEffect")
        for name, managed, cls, arguments in rows:
            with self.subTest(method=name):
                entry = "call_000_" + managed
                self.answer(STATE_EFFECTS, entry, Handle(oh))
                self.entry_calls()
                made = getattr(effects, name)(*arguments)
                self.assertIs(type(made), getattr(L, cls))
                self.assertEqual(self.member_calls(), [(entry, [handle(h)] + [int(a) for a in arguments])])
                self.answer(STATE_EFFECTS, entry, Handle(None))
                self.assertIsNone(getattr(effects, name)(*arguments))
        cases = [
            (case("add_stroke(1)", lambda: effects.add_stroke(1)), Refused(TypeError, "can't build FillType value from 'int'")),
            (case("remove_effect_at(2**31)", lambda: effects.remove_effect_at(2 ** 31)), Refused(OverflowError, None)),
            (case("remove_effect_at(0)", lambda: effects.remove_effect_at(0)),
             (STATE_EFFECTS, "call_000_RemoveEffectAt", [handle(h), 0])),
            (case("clear_layer_style(1)", lambda: effects.clear_layer_style(1)), Refused(TypeError, None)),
            (case("is_visible = 0", lambda: setattr(effects, "is_visible", 0)),
             Refused(TypeError, "can't build bool from 'int'")),
        ]
        self.run_cases(cases)

    def test_the_disposal_enumeration(self):
        import tellurix.pymirror
        D = self.A.FrameDisposalMethod
        self.assertIs(D._tlxsc2p_asserttp(), Ellipsis)
        self.entry_calls()
        self.assertIs(type(D.DISPOSE.get_type()), tellurix.pymirror.Type)
        self.assertEqual(self.entry_calls(), [(DISPOSAL, "btp_GetType", [2])])
        with self.assertRaises(TypeError) as caught:
            D._reinterpret_obj(3)
        self.assertEqual(str(caught.exception), "_reinterpret_obj() expects a .Net Object argument, got a int object")


CHAIN_NAMES = 'A = psd.fileformats.psd.layers.animation'
CHAIN_CALLS = '''{"Timeline": lambda: A.Timeline(), "Timeline._type_of": lambda: A.Timeline._type_of(),
 "Frame": lambda: A.Frame(), "Frame._cast_as": lambda: A.Frame._cast_as(None),
 "LayerState": lambda: A.LayerState(), "LayerState._type_of": lambda: A.LayerState._type_of(),
 "LayerStateEffects._type_of": lambda: A.LayerStateEffects._type_of()}'''


class InitStateTest(unittest.TestCase):

    def test_each_class_fails_on_its_own_binding_alone(self):
        for name in ("Timeline", "Frame", "LayerState", "LayerStateEffects"):
            with self.subTest(failed=name):
                failed = key(ANIMATION + name)
                outcomes = outcomes_with_failed_binding(self, failed, "btp_IsAssignable", CHAIN_NAMES, CHAIN_CALLS)
                text = binding_error(failed, "btp_IsAssignable", MISSING_METHOD)
                for call, got in outcomes.items():
                    if call.split(".")[0] == name:
                        self.assertEqual(got, [text, None, True], call)
                    else:
                        self.assertEqual(got, "ok", call)


if __name__ == "__main__":
    unittest.main()

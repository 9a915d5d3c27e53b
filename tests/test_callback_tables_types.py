"""The type table: the extra bindings of the drawing types, objects made from value
records and calls of types named by path, each entry reached through the engine as
managed code calls it."""
import contextlib
import ctypes
import gc
import sys
import unittest

from frame_hooks import new_holder
from table_calls import ValueRecord, call, live_handles, new_handle
from test_startup import import_psd

HEADER = object.__basicsize__  # the handle is the word right after the object header
THIS_MODULE = __name__
DRAWING_TYPES = ("Rectangle", "RectangleF", "PointF", "Color")
EXTRA_BIND = "_tlxsc2p_gettpextrabind"


def handle_of(obj):
    return ctypes.c_void_p.from_address(id(obj) + HEADER).value


@contextlib.contextmanager
def replaced(module, name, value):
    """The module attribute replaced while the block runs: types are looked up by path
    at every call."""
    saved = getattr(module, name)
    setattr(module, name, value)
    try:
        yield
    finally:
        setattr(module, name, saved)


@contextlib.contextmanager
def removed(module, name):
    saved = getattr(module, name)
    delattr(module, name)
    try:
        yield
    finally:
        setattr(module, name, saved)


def answering(base, answer):
    """A subclass of base whose extra-bind and extra-tie class methods give answer, or
    raise it when it is an exception."""
    def method(cls):
        if isinstance(answer, BaseException):
            raise answer
        return answer

    method = classmethod(method)
    return type(base.__name__, (base,), {EXTRA_BIND: method, "_tlxsc2p_gettpextratie": method})


class Outer(object):
    class Inner(object):
        def __init__(self, value):
            self.value = value


class Recorder(object):
    def __init__(self, value):
        if value == "refuse":
            raise KeyError("refused")
        self.value = value


class TypeCase(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.psd = import_psd()
        import tellurix.pycanvas
        cls.canvas = tellurix.pycanvas


class ExtraBindTest(TypeCase):

    def test_each_index_names_its_drawing_type(self):
        before = live_handles()
        for index, name in enumerate(DRAWING_TYPES):
            with self.subTest(type=name):
                handle = new_handle()
                holder = new_holder(handle)
                with replaced(self.canvas, name, answering(getattr(self.canvas, name), holder)):
                    outcome = call("get_drawing_type_extra_bind", ints=(index, 0))
                self.assertEqual((outcome.code, outcome.error), (handle, None))
                self.assertIs(outcome.out_object, holder)
                del holder, outcome
        gc.collect()  # the classes that answered with the holders live in cycles
        self.assertEqual(live_handles(), before)  # each holder released its handle

    def test_an_empty_holder(self):
        outcome = call("get_drawing_type_extra_bind", ints=(3, 0))
        self.assertEqual(outcome.code, 0)
        self.assertEqual(type(outcome.out_object).__name__, "HandleHolder")
        self.assertIsInstance(outcome.error, ValueError)
        self.assertEqual(str(outcome.error), "The method '%s' returned a handle that is not set to an object "
                                             "instance (NULL)" % EXTRA_BIND)
        quiet = call("get_drawing_type_extra_bind", ints=(3, 1))
        self.assertEqual((quiet.code, quiet.error, type(quiet.out_object)), (0, None, type(outcome.out_object)))

    def test_failures_loud_and_quiet(self):
        canvas = self.canvas
        not_a_holder = "The %s method is expected to return a target object safe handle, not 'int'" % EXTRA_BIND
        cases = [
            ("not a holder", lambda: replaced(canvas, "Color", answering(canvas.Color, 5)), TypeError, not_a_holder),
            ("method raises", lambda: replaced(canvas, "Color", answering(canvas.Color, KeyError("bind"))),
             KeyError, None),
            ("no type", lambda: removed(canvas, "Color"), ImportError, None),
        ]
        for label, change, error, text in cases:
            for quiet in (0, 1):
                with self.subTest(case=label, quiet=quiet):
                    with change():
                        outcome = call("get_drawing_type_extra_bind", ints=(3, quiet))
                    self.assertEqual(outcome.code, 0)
                    if quiet:
                        self.assertIsNone(outcome.error)
                    else:
                        self.assertIsInstance(outcome.error, error)
                        if text is not None:
                            self.assertEqual(str(outcome.error), text)
                    self.assertEqual(outcome.out_object, 5 if label == "not a holder" else None)

    def test_indexes_outside_the_table_are_refused(self):
        for index in (-1, 4, 2 ** 31 - 1):
            with self.subTest(index=index):
                outcome = call("get_drawing_type_extra_bind", ints=(index, 0))
                self.assertEqual((outcome.code, outcome.out_object), (0, None))
                self.assertIsInstance(outcome.error, IndexError)
                quiet = call("get_drawing_type_extra_bind", ints=(index, 1))
                self.assertEqual((quiet.code, quiet.error), (0, None))

    def test_extra_tie_by_path(self):
        outcome = call("get_type_extra_tie", path=["tellurix.pycanvas", "Color"], ints=(0,))
        self.assertIn("'_tlxsc2p_gettpextratie' returned a handle", str(outcome.error))
        handle = new_handle()
        with replaced(self.canvas, "PointF", answering(self.canvas.PointF, new_holder(handle))):
            outcome = call("get_type_extra_tie", path=["tellurix.pycanvas", "PointF"], ints=(0,))
        self.assertEqual((outcome.code, outcome.error), (handle, None))
        for path, error in ((["tellurix.no_such_module", "Color"], ImportError),
                            ([THIS_MODULE, "Outer", "Missing"], ImportError),
                            ([THIS_MODULE, "Outer", "Inner"], AttributeError)):
            with self.subTest(path=path):
                outcome = call("get_type_extra_tie", path=path, ints=(0,))
                self.assertEqual(outcome.code, 0)
                self.assertIsInstance(outcome.error, error)
                self.assertIsNone(call("get_type_extra_tie", path=path, ints=(1,)).error)


class ValueRecordTest(TypeCase):

    def test_python_objects_come_back_themselves(self):
        value = Recorder(1)
        before = sys.getrefcount(value)
        outcome = call("value_record_to_path_type", path=[THIS_MODULE, "Recorder"],
                       data=ValueRecord(2, id(value)))
        self.assertIs(outcome.obj, value)
        self.assertEqual(sys.getrefcount(value), before + 1)  # the new reference, held by the outcome

    def test_handles_become_wrappers_that_own_them(self):
        cases = [(["tellurix.psd", "Figure"], 0), (["tellurix.psd", "Color"], 1)]
        for path, kind in cases:
            with self.subTest(path=path):
                before = live_handles()
                handle = new_handle()
                outcome = call("value_record_to_path_type", path=path, data=ValueRecord(kind, handle))
                self.assertIs(type(outcome.obj), getattr(self.psd, path[1]))
                self.assertEqual(handle_of(outcome.obj), handle)
                del outcome
                self.assertEqual(live_handles(), before)
                self.assertIsNone(call("value_record_to_path_type", path=path, data=ValueRecord(kind, None)).obj)

    def test_handles_of_interface_types_are_bound_through_a_holder(self):
        before = live_handles()
        handle = new_handle()
        outcome = call("value_record_to_path_type", path=["tellurix.psd", "IKeyedObject"],
                       data=ValueRecord(0, handle))
        self.assertIsInstance(outcome.obj, self.psd.IKeyedObject)
        holder = outcome.obj._tlxsc2p_handle
        self.assertEqual((type(holder).__name__, handle_of(holder)), ("HandleHolder", handle))
        del outcome, holder
        self.assertEqual(live_handles(), before)

    def test_the_handle_is_released_when_the_type_cannot_be_found(self):
        for kind in (0, 1):
            with self.subTest(kind=kind):
                before = live_handles()
                outcome = call("value_record_to_path_type", path=["tellurix.no_such_module", "Type"],
                               data=ValueRecord(kind, new_handle()))
                self.assertIsNone(outcome.obj)
                self.assertIsInstance(outcome.error, ImportError)
                self.assertEqual(live_handles(), before)


class CallPathTypeTest(TypeCase):

    def test_calls_consume_the_argument(self):
        argument = Recorder(0)
        cases = [
            ([THIS_MODULE, "Recorder"], None), ([THIS_MODULE, "Outer", "Inner"], None),
            ([THIS_MODULE, "Recorder"], KeyError), (["tellurix.no_such_module", "Type"], ImportError),
        ]
        for path, error in cases:
            with self.subTest(path=path, error=error):
                value = "refuse" if error is KeyError else argument
                before = sys.getrefcount(value)
                outcome = call("call_path_type", value, path=path)
                if error is None:
                    self.assertEqual(type(outcome.obj).__name__, path[-1])
                    self.assertIs(outcome.obj.value, argument)
                    del outcome
                else:
                    self.assertIsNone(outcome.obj)
                    self.assertIsInstance(outcome.error, error)
                self.assertEqual(sys.getrefcount(value), before)


if __name__ == "__main__":
    unittest.main()

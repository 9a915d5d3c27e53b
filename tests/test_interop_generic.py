"""The generic methods of the untyped interop types: which service entry each reaches,
what each answers without a managed call, and the method tables' order."""
import ctypes
import unittest

from frame_hooks import COLOR, NOT_IMPLEMENTED, FrameCase, setUpModule, tearDownModule  # noqa: F401

INTEROP = "Tellurix.RezAdo.Interop."
FULL = "tellurix.psd._rezado._interop."
GENERIC = ["get_type", "_type_of", "_cast_to", "_cast_from", "_is_assignable", "_reinterpret_obj", "_cast_as",
           "_tlxsc2p_asserttp"]

# type, its service, whether the service reinterprets, its methods before the generic ones
TYPES = [
    ("_ArrayWrapper", "SiApiArray", True, []),
    ("_ArrListWrapper", "SiApiArrayList", True, []),
    ("_ColBaseWrapper", "SiApiCollectionBase", True, []),
    ("_RoColBaseWrapper", "SiApiReadOnlyCollectionBase", True, []),
    ("_StreamWrapper", "SiApiStream", True, ["__enter__"]),
    ("_IColWrapper", "SiApiCntCollection", False, []),
    ("_IListWrapper", "SiApiCntList", False, []),
    ("_IterWrapper", "SiApiEnumerator", False, []),
    ("_IterableWrapper", "SiApiEnumerable", False, []),
    ("_IDisposableWrapper", "SiApiDisposable", False, ["__enter__", "__exit__"]),
]


class InteropGenericTest(FrameCase):

    def each(self):
        for name, service, reinterprets, own in TYPES:
            with self.subTest(type=name):
                yield getattr(self.psd._rezado._interop, name), INTEROP + service, reinterprets, own

    def assertReaches(self, call, service, entry):
        with self.assertRaises(RuntimeError) as raised:
            call()
        self.assertEqual(str(raised.exception), NOT_IMPLEMENTED + service + "." + entry)

    def test_the_generic_methods_end_each_method_table(self):
        for cls, _, _, own in self.each():
            names = [n for n, v in vars(cls).items() if callable(v) or isinstance(v, (staticmethod, classmethod))
                     or type(v).__name__.endswith("descriptor")]
            methods = [n for n in names if n in GENERIC or n in own]
            self.assertEqual(methods, own + GENERIC)

    def test_answers_without_a_managed_call(self):
        import tellurix.pyheap
        failed = tellurix.pyheap.CAST_FAILED
        for cls, _, reinterprets, _ in self.each():
            instance, _ = self.object_of(cls, "System.Object")
            value, _ = self.value_of(self.psd.Color, COLOR)
            rows = [
                (lambda: cls._is_assignable(None), False),
                (lambda: cls._is_assignable(5), False),
                (lambda: cls._cast_to(5), failed),
                (lambda: cls._cast_as(None), failed),
                (lambda: cls._cast_as(5), failed),
                (lambda: instance._cast_from(5), failed),
                (lambda: instance._cast_from(instance), failed),
                (lambda: cls._tlxsc2p_asserttp(), True),
            ]
            if reinterprets:
                rows.append((lambda: cls._cast_as(value), failed))  # a value carries no reference handle
            for index, (call, expected) in enumerate(rows):
                self.assertIs(call(), expected, index)
            self.assertEqual(self.entry_calls(), [])

    def test_reinterpretation_refusals(self):
        for cls, _, reinterprets, _ in self.each():
            for argument, type_name in ((5, "int"), ("x", "str")):
                with self.assertRaises(TypeError) as raised:
                    cls._reinterpret_obj(argument)
                if reinterprets:
                    text = "_reinterpret_obj() expects a .Net Object argument, got a %s object" % type_name
                else:
                    text = "cannot convert from  '%s' to '%s'" % (type_name, cls.__module__ + "." + cls.__name__)
                self.assertEqual(str(raised.exception), text)
                self.assertIsNone(raised.exception.__cause__)

    def test_each_method_reaches_its_own_services_entry(self):
        for cls, service, reinterprets, _ in self.each():
            instance, _ = self.object_of(cls, "System.Object")
            value, _ = self.value_of(self.psd.Color, COLOR)
            rows = [
                (lambda: cls._type_of(), "btp_TypeOf"),
                (lambda: cls._cast_to(None), "btp_CastTo"),
                (lambda: cls._cast_to(instance), "btp_CastTo"),
                (lambda: cls._cast_to(value), "btp_CastTo"),
                (lambda: cls._cast_as(instance), "btp_CastAs"),
            ]
            if reinterprets:
                rows.append((lambda: cls._reinterpret_obj(None), "btp_ReInterpretObj"))
            else:
                rows.append((lambda: cls._cast_as(value), "btp_CastAs"))  # the record, value kind included
            if service not in (INTEROP + "SiApiStream", INTEROP + "SiApiCntList"):  # answered below
                rows.append((lambda: cls._is_assignable(instance), "btp_IsAssignable"))
            for call, entry in rows:
                self.assertReaches(call, service, entry)

    def test_cast_answers(self):
        """A cast the service answers: status 0 is the failed cast, any other status a new
        object of the type over the handle handed out (None for none)."""
        import tellurix.pyheap
        e = self.e
        e.tlx_engine_test_answer_service.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int64,
                                                     ctypes.c_void_p]
        e.tlx_engine_test_live_handles.restype = ctypes.c_uint64
        self.addCleanup(e.tlx_engine_test_clear_service_answers)
        import tellurix.pymirror
        for cls, service, reinterprets, _ in self.each():
            instance, _ = self.object_of(cls, "System.Object")
            source, _ = self.object_of(tellurix.pymirror.Object, "System.Object")
            target, target_handle = self.object_of(cls, "System.Object")
            casts = ((1, target_handle, cls), (2, target_handle, cls), (-1, target_handle, cls),
                     (1, None, type(None)), (0, target_handle, None))
            calls = [("btp_CastTo", lambda: cls._cast_to(instance), casts),
                     ("btp_CastAs", lambda: cls._cast_as(instance), casts)]
            if reinterprets:  # no cast answer: the object whatever the status
                calls.append(("btp_ReInterpretObj", lambda: cls._reinterpret_obj(source),
                              ((0, target_handle, cls), (1, None, type(None)))))
            for entry, call, answers in calls:
                for status, handle, expected in answers:
                    with self.subTest(entry=entry, status=status, handle=handle is not None):
                        self.assertEqual(e.tlx_engine_test_answer_service(service.encode(), entry.encode(), status,
                                                                          handle), 0)
                        live = e.tlx_engine_test_live_handles()
                        result = call()
                        if expected is None:
                            self.assertIs(result, tellurix.pyheap.CAST_FAILED)
                            self.assertEqual(e.tlx_engine_test_live_handles(), live)  # released at once
                            continue
                        self.assertIs(type(result), expected)
                        if result is not None:
                            self.assertIsNot(result, target)  # a new object over a handle of its own
                            self.assertEqual(result, target)  # over the same engine object
                        del result
                        self.assertEqual(e.tlx_engine_test_live_handles(), live)

    def test_stream_assignability_asks_the_service(self):
        stream_cls = self.psd._rezado._interop._StreamWrapper
        plain, _ = self.object_of(stream_cls, "System.Object")
        stream, _ = self.object_of(stream_cls, "System.IO.Stream")
        self.assertIs(stream_cls._is_assignable(plain), False)
        self.assertIs(stream_cls._is_assignable(stream), True)

    def test_list_assignability_asks_the_service(self):
        """The managed side takes its collections and its non-generic list for lists."""
        from described_types import key
        list_cls = self.psd._rezado._interop._IListWrapper
        e = self.e
        e.tlx_engine_test_new_sequence.restype = ctypes.c_void_p
        e.tlx_engine_test_new_sequence.argtypes = [ctypes.POINTER(ctypes.py_object), ctypes.c_int, ctypes.c_int]
        sequence = self.wrap(e.tlx_engine_test_new_sequence((ctypes.py_object * 1)("a"), 1, 0), list_cls)
        plain, _ = self.object_of(list_cls, "System.Object")
        managed_list, _ = self.object_of(self.psd.NonGenericList, key("tellurix.psd.NonGenericList"))
        value, _ = self.value_of(self.psd.Color, COLOR)
        for argument, expected in ((plain, False), (sequence, True), (managed_list, True), (value, False)):
            self.assertIs(list_cls._is_assignable(argument), expected)


if __name__ == "__main__":
    unittest.main()

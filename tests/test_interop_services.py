"""The managed services of the untyped interop types: each bound by name in its order
on first use, and the readiness of every interop type (and of the described types that
refer to a service) computed from them."""
import unittest

from frame_hooks import NO_CONSTRUCTOR
from test_runtime_services import MISSING_METHOD, REFERENCED_FAILED, ScenarioCase, binding_error, delegate_request

INTEROP = "Tellurix.RezAdo.Interop."

SERVICES = {
    "SiApiArray": ["SqLength", "SqContains", "SqGetItem", "SqGetItemNoCheck", "SqSetItem", "SqSetItemNoChek",
                   "MpSetItems", "Reverse", "Sort", "IndexBy", "CountOf", "btp_IsAssignable", "btp_TypeOf",
                   "btp_CastTo", "btp_ReInterpretObj", "btp_CastAs"],
    "SiApiArrayList": ["SqLength", "Add", "Remove", "Clear", "SqContains", "SqGetItem", "SqGetItemNoCheck",
                       "SqSetItem", "SqSetItemNoChek", "Insert", "RemoveAt", "Pop", "SqInplaceConcat",
                       "SqInplaceRepeat", "MpSetItems", "MpRemoveItems", "Reverse", "Sort", "IndexBy", "CountOf",
                       "EnsureCapacity", "btp_IsAssignable", "btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj",
                       "btp_CastAs"],
    "SiApiCollectionBase": ["btp_IsAssignable", "btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj", "btp_CastAs"],
    "SiApiReadOnlyCollectionBase": ["btp_IsAssignable", "btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj",
                                    "btp_CastAs"],
    "SiApiStream": ["CanRead", "CanSeek", "CanWrite", "Length", "Position", "Close", "Flush", "Read", "Seek",
                    "SetLength", "Write", "btp_IsAssignable", "btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj",
                    "btp_CastAs"],
    "SiApiCntCollection": ["SqLength", "SqContains", "CountOf", "btp_IsAssignable", "btp_TypeOf", "btp_CastTo",
                           "btp_CastAs"],
    "SiApiCntList": ["SqGetItem", "SqGetItemNoCheck", "SqSetItem", "SqSetItemNoCheck", "Add", "Insert", "Remove",
                     "RemoveAt", "Pop", "Clear", "SqInplaceConcat", "SqInplaceRepeat", "MpSetItems", "MpRemoveItems",
                     "Reverse", "Sort", "IndexBy", "SqContains", "CountOf", "btp_IsAssignable", "btp_TypeOf",
                     "btp_CastTo", "btp_CastAs"],
    "SiApiEnumerator": ["MoveNext", "btp_IsAssignable", "btp_TypeOf", "btp_CastTo", "btp_CastAs"],
    "SiApiEnumerable": ["GetEnumerator", "btp_IsAssignable", "btp_TypeOf", "btp_CastTo", "btp_CastAs"],
    "SiApiDisposable": ["btp_IsAssignable", "btp_TypeOf", "btp_CastTo", "btp_CastAs"],
}

TYPES = ["_ArrayWrapper", "_ArrListWrapper", "_ColBaseWrapper", "_RoColBaseWrapper", "_StreamWrapper",
         "_IColWrapper", "_IListWrapper", "_IterWrapper", "_IterableWrapper", "_IDisposableWrapper"]

# The calls of each scenario: an interop type by name, or a described type's constructor.
CALLS = r'''
import tellurix.psd as psd
_interop = psd._rezado._interop

def outcome(call):
    try:
        call()
    except TypeError as error:
        cause = error.__cause__
        return [str(error), str(cause) if cause else None]
    return "ok"

calls = [(name, (lambda name=name: getattr(_interop, name)())) for name in %(types)r]
calls.append(("DisposableObject", lambda: psd.DisposableObject()))
report([[name, outcome(call)] for name, call in calls] + [delegate_requests()])
'''


def service_requests(requests, service):
    prefix = delegate_request(INTEROP + service, "").split(" -> ")[0]
    return [line for line in requests if line.startswith(prefix)]


class InteropServiceTest(ScenarioCase):

    def outcomes(self, failures=()):
        body = "".join("fail_bind(%r, %r, %d)\n" % (INTEROP + service, member, MISSING_METHOD)
                       for service, member in failures)
        (result,) = self.run_scenario(body + CALLS % {"types": TYPES})
        return dict(result[:-1]), result[-1]

    def test_every_service_binds_its_members_in_order_once(self):
        outcomes, requests = self.outcomes()
        for name in TYPES:
            self.assertEqual(outcomes[name], [NO_CONSTRUCTOR, None], name)
        for service, members in SERVICES.items():
            with self.subTest(service=service):
                self.assertEqual(service_requests(requests, service),
                                 [delegate_request(INTEROP + service, member) for member in members])
        self.assertEqual(sum(len(members) for members in SERVICES.values()), 112)

    def test_a_missing_member_stops_the_binding_there(self):
        _, requests = self.outcomes([("SiApiArray", "SqContains")])
        self.assertEqual(service_requests(requests, "SiApiArray"),
                         [delegate_request(INTEROP + "SiApiArray", "SqLength"),
                          delegate_request(INTEROP + "SiApiArray", "SqContains", MISSING_METHOD)])

    def test_a_failed_service_fails_its_own_types_and_those_that_refer_to_it(self):
        rows = [
            # failed service, member, {type: own failure (True) or referenced failure (False)}
            ("SiApiEnumerable", "GetEnumerator", {"_IterableWrapper": True, "_ArrayWrapper": False,
                                                  "_ArrListWrapper": False, "_ColBaseWrapper": False,
                                                  "_RoColBaseWrapper": False, "_IColWrapper": False,
                                                  "_IListWrapper": False}),
            ("SiApiArray", "SqContains", {"_ArrayWrapper": True}),
            ("SiApiArrayList", "EnsureCapacity", {"_ArrListWrapper": True}),
            ("SiApiCollectionBase", "btp_CastAs", {"_ColBaseWrapper": True}),
            ("SiApiReadOnlyCollectionBase", "btp_TypeOf", {"_RoColBaseWrapper": True}),
            ("SiApiStream", "CanSeek", {"_StreamWrapper": True}),
            ("SiApiCntCollection", "SqContains", {"_IColWrapper": True, "_IListWrapper": False,
                                                  "_ColBaseWrapper": False, "_RoColBaseWrapper": False}),
            ("SiApiCntList", "SqSetItemNoCheck", {"_IListWrapper": True, "_ColBaseWrapper": False}),
            ("SiApiEnumerator", "MoveNext", {"_IterWrapper": True}),
            ("SiApiDisposable", "btp_CastTo", {"_IDisposableWrapper": True, "DisposableObject": False}),
        ]
        for service, member, failed in rows:
            with self.subTest(service=service):
                outcomes, _ = self.outcomes([(service, member)])
                text = binding_error(INTEROP + service, member, MISSING_METHOD)
                for name in TYPES:
                    if name not in failed:
                        expected = [NO_CONSTRUCTOR, None]
                    else:
                        expected = [text, None] if failed[name] else [REFERENCED_FAILED, text]
                    self.assertEqual(outcomes[name], expected, name)
                if "DisposableObject" in failed:
                    self.assertEqual(outcomes["DisposableObject"], [REFERENCED_FAILED, text])
                else:
                    self.assertNotEqual(outcomes["DisposableObject"][0:1], [REFERENCED_FAILED])


# A sequence wrapped as an enumerable type, iterated while the enumerator service failed.
FAILED_ENUMERATOR = r'''
fail_bind(%(service)r, "btp_CastAs", %(code)d)
import tellurix.psd as psd
module, engine = ctypes.PyDLL(psd.__file__), ctypes.PyDLL(ENGINE)
module.tlx_psd_test_wrap_handle.restype = ctypes.py_object
module.tlx_psd_test_wrap_handle.argtypes = [ctypes.c_void_p, ctypes.py_object]
engine.tlx_engine_test_new_sequence.restype = ctypes.c_void_p
engine.tlx_engine_test_live_handles.restype = ctypes.c_uint64
items = (ctypes.py_object * 1)(1)
wrapper = module.tlx_psd_test_wrap_handle(engine.tlx_engine_test_new_sequence(items, 1, 0),
                                          psd._rezado._interop._IterableWrapper)
live = engine.tlx_engine_test_live_handles()
try:
    iter(wrapper)
    outcome = "ok"
except TypeError as error:
    outcome = [str(error), str(error.__cause__) if error.__cause__ else None]
report([outcome, engine.tlx_engine_test_live_handles() - live])
'''


class FailedEnumeratorTest(ScenarioCase):

    def test_iteration_fails_with_the_iterators_readiness_and_releases_the_enumerator(self):
        service = INTEROP + "SiApiEnumerator"
        (result,) = self.run_scenario(FAILED_ENUMERATOR % {"service": service, "code": MISSING_METHOD})
        self.assertEqual(result, [[binding_error(service, "btp_CastAs", MISSING_METHOD), None], 0])


if __name__ == "__main__":
    unittest.main()

"""The runtime services: binding the exchange and object services at import, the
class-binding frame and type-initialisation state, error reporting, and the engine's
handle table and object service.

Start-up variations run in their own interpreter; everything else runs against the
module imported once into this process."""
import ctypes
import functools
import json
import os
import sys
import textwrap
import traceback
import unittest

import support

ASSEMBLY = "WrpInterop.Tellurix.PSD"
EXCHANGE_HOST = "Tellurix.RezAdo.Interop.ExchangeHost"
OBJECT_HOST = "Tellurix.RezAdo.Interop.ObjectHost"
IMPORT_ERROR = "One or more errors occurred while loading the module 'tellurix.psd' (-1007)"
REFERENCED_FAILED = "one or more refereced type is not initialized"

# Result codes of the runtime stand-in.
MISSING_METHOD = -2146233069
TYPE_LOAD = -2146233054

EXCHANGE_BINDING_ORDER = [
    "GetTypeName", "SetExceptionCallback", "SetCatchAndClearErrorCallback", "SetU16StrBuilderCallback",
    "SetPyUnraisableStrBuilderCallback", "SetPyStrBuilderCallback", "SetPyBytesBuilderCallback",
    "SetPyObjApiCallbacks", "SetPyStaticCallbacks", "SetPyGenericCallbacks", "SetPyToCsReglTpFx",
    "FreeInstance", "FreeInstance", "InitServices", "BoxStcTarget"]
OBJECT_BINDING_ORDER = [
    "ToStringOfObj", "ToStringOfStc", "GetHashOfObj", "GetHashOfStc", "IsEqualsOfObj", "IsEqualsOfStc",
    "IsTypeOf", "GetTypeName", "GetObjType", "GetStcType", "Dispose"]
REGISTRATION_ORDER = [
    "SetExceptionCallback", "SetCatchAndClearErrorCallback", "SetU16StrBuilderCallback",
    "SetPyStrBuilderCallback", "SetPyUnraisableStrBuilderCallback", "SetPyObjApiCallbacks",
    "SetPyStaticCallbacks", "SetPyGenericCallbacks", "SetPyToCsReglTpFx", "SetPyBytesBuilderCallback",
    "InitServices"]

IMMORTAL_OBJECTS = sys.version_info >= (3, 12)
HAS_UNRAISABLE_HOOK = sys.version_info >= (3, 8)


def binding_error(type_name, member, code, assembly=ASSEMBLY):
    return ("While initializing the host for the '%s (Assembly=%s)' type, an error occurred - "
            "Method '%s' not found (error=%d)" % (type_name, assembly, member, code))


def delegate_request(type_name, member, code=0):
    return "create_delegate %s %s %s -> %d" % (ASSEMBLY, type_name, member, code)


def engine_path():
    return os.path.join(support.ASSEMBLY_DIR, support.ENGINE_ASSEMBLY)


# ---------------------------------------------------------------------------
# Start-up scenarios, each in a fresh interpreter

SCENARIO_PRELUDE = r'''
import ctypes, json, os, sys

RUNTIME_DIR = %(runtime_dir)r
ENGINE = %(engine)r
runtime = ctypes.PyDLL(os.path.join(RUNTIME_DIR, "coreclr.dll"))
runtime.tlxrt_test_log_entry.restype = ctypes.c_char_p

def fail_bind(type_name, member, code):
    runtime.tlxrt_test_fail_bind(type_name.encode(), member.encode(), code)

def try_import():
    try:
        import tellurix.psd
    except ImportError as error:
        cause = error.__cause__
        return {"message": str(error), "cause_type": type(cause).__name__, "cause": str(cause),
                "context_is_cause": error.__context__ is cause}
    return None

def delegate_requests():
    lines = [runtime.tlxrt_test_log_entry(i).decode() for i in range(runtime.tlxrt_test_log_count())]
    return [line for line in lines if line.startswith("create_delegate ")]

def engine_state():
    engine = ctypes.PyDLL(ENGINE)
    engine.tlx_engine_test_registration_entry.restype = ctypes.c_char_p
    return {"registrations": [engine.tlx_engine_test_registration_entry(i).decode()
                              for i in range(engine.tlx_engine_test_registration_count())],
            "initialized": engine.tlx_engine_test_services_initialized()}

def report(value):
    sys.stdout.write("@" + json.dumps(value) + "\n")
'''


class ScenarioCase(unittest.TestCase):

    def run_scenario(self, body):
        """Runs body after the prelude in a fresh interpreter; returns its reports."""
        code = SCENARIO_PRELUDE % {"runtime_dir": support.RUNTIME_DIR, "engine": engine_path()}
        code += textwrap.dedent(body)
        result = support.run_python(code, support.default_env())
        self.assertEqual(result.returncode, 0, "scenario failed:\n" + result.stdout + result.stderr)
        return [json.loads(line[1:]) for line in result.stdout.splitlines() if line.startswith("@")]

    def assertImportFailed(self, failure, cause):
        self.assertEqual(failure, {"message": IMPORT_ERROR, "cause_type": "TypeError", "cause": cause,
                                   "context_is_cause": True})


class ServiceBindingAtImportTest(ScenarioCase):

    def test_import_binds_both_services_and_registers_in_order(self):
        reports = self.run_scenario('''
            failure = try_import()
            report([failure, engine_state(), delegate_requests()])
        ''')
        failure, engine, requests = reports[0]
        self.assertIsNone(failure)
        self.assertEqual(engine, {"registrations": REGISTRATION_ORDER, "initialized": 1})
        self.assertEqual(requests, [delegate_request(EXCHANGE_HOST, m) for m in EXCHANGE_BINDING_ORDER] +
                         [delegate_request(OBJECT_HOST, m) for m in OBJECT_BINDING_ORDER])

    def test_exchange_host_member_missing(self):
        # (members made unbindable, the one the text names, its code)
        cases = [
            (["BoxStcTarget"], "BoxStcTarget", MISSING_METHOD),
            (["SetPyStrBuilderCallback", "SetPyUnraisableStrBuilderCallback"],
             "SetPyUnraisableStrBuilderCallback", MISSING_METHOD),
            (["GetTypeName"], "GetTypeName", TYPE_LOAD),
            (["FreeInstance"], "FreeInstance", 7),
            (["SetPyObjApiCallbacks", "InitServices"], "SetPyObjApiCallbacks", -1),
        ]
        for members, named, code in cases:
            with self.subTest(members=members):
                reports = self.run_scenario('''
                    for member in %r:
                        fail_bind(%r, member, %d)
                    failure = try_import()
                    report([failure, engine_state(), delegate_requests()])
                ''' % (members, EXCHANGE_HOST, code))
                failure, engine, requests = reports[0]
                self.assertImportFailed(failure, binding_error(EXCHANGE_HOST, named, code))
                # Nothing registered, the services not initialised.
                self.assertEqual(engine, {"registrations": [], "initialized": 0})
                # Binding stopped at the failing member; the object service was not tried.
                position = EXCHANGE_BINDING_ORDER.index(named)
                expected = [delegate_request(EXCHANGE_HOST, m) for m in EXCHANGE_BINDING_ORDER[:position]]
                self.assertEqual(requests, expected + [delegate_request(EXCHANGE_HOST, named, code)])

    def test_object_host_without_dispose_fails_for_the_process(self):
        reports = self.run_scenario('''
            fail_bind(%r, "Dispose", %d)
            first = try_import()
            report([first, engine_state(), delegate_requests()])
            second = try_import()
            report([second, engine_state(), delegate_requests()])
        ''' % (OBJECT_HOST, MISSING_METHOD))
        (first, engine, requests), (second, engine_again, requests_again) = reports
        text = binding_error(OBJECT_HOST, "Dispose", MISSING_METHOD)
        self.assertImportFailed(first, text)
        # Every callback was registered and the services initialised before the failure.
        self.assertEqual(engine, {"registrations": REGISTRATION_ORDER, "initialized": 1})
        exchange = [delegate_request(EXCHANGE_HOST, m) for m in EXCHANGE_BINDING_ORDER]
        objects = [delegate_request(OBJECT_HOST, m) for m in OBJECT_BINDING_ORDER[:-1]]
        objects.append(delegate_request(OBJECT_HOST, "Dispose", MISSING_METHOD))
        self.assertEqual(requests, exchange + objects)
        # The second import fails with the same text; the exchange service is bound and
        # registered again, the object service is not bound again.
        self.assertImportFailed(second, text)
        self.assertEqual(engine_again["registrations"], REGISTRATION_ORDER * 2)
        self.assertEqual(requests_again, requests + exchange)

    def test_managed_failure_while_registering_stops_the_import(self):
        # The engine reports an exception for one registration: the import fails at
        # once, chained to it, and registers nothing after it.
        for failing in ["SetPyGenericCallbacks", "InitServices"]:
            with self.subTest(failing=failing):
                reports = self.run_scenario('''
                    engine = ctypes.PyDLL(ENGINE)
                    engine.tlx_engine_test_fail_registration(%r, b"System.InvalidOperationException", b"refused")
                    try:
                        import tellurix.psd
                        report(None)
                    except ImportError as error:
                        cause = error.__cause__
                        report([str(error), type(cause).__name__, str(cause), str(cause.__cause__),
                                error.__context__ is cause, engine_state()])
                ''' % failing.encode())
                message, cause_type, cause, managed, context_is_cause, engine = reports[0]
                self.assertEqual(message, IMPORT_ERROR)
                self.assertEqual((cause_type, cause), ("TypeError", "The managed exchange service failed in '%s'"
                                                       % failing))
                self.assertEqual(managed, "Proxy error(System.InvalidOperationException): refused")
                self.assertTrue(context_is_cause)
                position = REGISTRATION_ORDER.index(failing)
                self.assertEqual(engine["registrations"], REGISTRATION_ORDER[:position + 1])


# ---------------------------------------------------------------------------
# The module imported into this process

def _mapped(file_name, default):
    """The path this process has file_name mapped from, else default."""
    try:
        with open("/proc/self/maps") as maps:
            for line in maps:
                path = line.rstrip("\n").split(None, 5)[-1]
                if os.path.basename(path) == file_name:
                    return path
    except OSError:
        pass
    return default


class ValueRecord(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_int32), ("value", ctypes.c_void_p)]


P = ctypes.c_void_p
PP = ctypes.POINTER(ctypes.c_void_p)
TO_STRING = ctypes.PYFUNCTYPE(ctypes.c_int32, P, PP)
GET_HASH = ctypes.PYFUNCTYPE(ctypes.c_int32, P)
IS_EQUALS = ctypes.PYFUNCTYPE(ctypes.c_uint8, P, ctypes.POINTER(ValueRecord))
GET_TYPE = ctypes.PYFUNCTYPE(ctypes.c_int32, P, PP)
HANDLE_ONLY = ctypes.PYFUNCTYPE(None, P)

_py_decref = ctypes.pythonapi.Py_DecRef
_py_decref.argtypes = [P]
_py_decref.restype = None


def steal(address):
    """The object behind a new reference handed out as an address, taking it over."""
    if not address:
        return None
    obj = ctypes.cast(address, ctypes.py_object).value
    _py_decref(address)
    return obj


def _set(function, restype, *argtypes):
    function.restype = restype
    function.argtypes = list(argtypes)


class Bridge(object):
    """The libraries of the import in this process and their test controls."""

    def __init__(self):
        if "tellurix.psd" not in sys.modules:
            self._import()
        import tellurix.psd
        runtime_dir = os.path.dirname(_mapped(support.HOST_LIBRARY,
                                              os.path.join(support.RUNTIME_DIR, support.HOST_LIBRARY)))
        self.module = ctypes.PyDLL(tellurix.psd.__file__)
        self.shim = ctypes.PyDLL(os.path.join(runtime_dir, support.HOST_LIBRARY))
        self.engine = ctypes.PyDLL(_mapped(support.ENGINE_ASSEMBLY, engine_path()))
        self.runtime = ctypes.PyDLL(os.path.join(runtime_dir, support.RUNTIME_LIBRARY))
        self._entries = {}

        m, e = self.module, self.engine
        O, S, N = ctypes.py_object, ctypes.c_ssize_t, ctypes.c_int
        texts = ctypes.POINTER(ctypes.c_char_p)
        _set(m.tlx_psd_test_bind_class, O, ctypes.c_char_p, texts, N)
        _set(m.tlx_psd_test_check_init_state, O, ctypes.c_char_p, texts, N, ctypes.c_char_p, texts, N)
        _set(m.tlx_psd_test_catch_and_clear, O, O)
        _set(m.tlx_psd_test_format_exception_text, O, O, O, O)
        _set(m.tlx_psd_test_check_arg_count, O, S, ctypes.c_char_p, S, S)
        _set(m.tlx_psd_test_parse_optional_index, O, O, S)
        _set(m.tlx_psd_test_raise_chained, O, O, ctypes.c_char_p)
        _set(self.shim.host_shim_create_delegate, N, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, PP)
        _set(self.runtime.tlxrt_test_fail_bind, None, ctypes.c_char_p, ctypes.c_char_p, N)

        u16 = ctypes.POINTER(ctypes.c_uint16)
        _set(e.tlx_engine_test_live_handles, ctypes.c_uint64)
        _set(e.tlx_engine_test_freed_handles, ctypes.c_uint64)
        _set(e.tlx_engine_test_new_object, P, ctypes.c_char_p)
        _set(e.tlx_engine_test_share_handle, P, P)
        _set(e.tlx_engine_test_fail_member, N, P, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p)
        _set(e.tlx_engine_test_is_disposed, N, P)
        _set(e.tlx_engine_test_raise, None, ctypes.c_char_p, ctypes.c_char_p)
        _set(e.tlx_engine_test_build_u16, N, u16, ctypes.c_int32, u16, ctypes.POINTER(ctypes.c_uint64))
        _set(e.tlx_engine_test_build_py_str, P, u16, ctypes.c_int32, N)
        _set(e.tlx_engine_test_build_py_bytes, P, ctypes.c_char_p, ctypes.c_int32)
        _set(e.tlx_engine_test_obj_api, P, N, P, ctypes.c_char_p)

    @staticmethod
    def _import():
        # The host reads its folders at the start only: point them at the build's for
        # the import, then put the environment back.
        saved = dict((name, os.environ.get(name)) for name in support.HOST_VARS)
        os.environ[support.RUNTIME_VAR] = support.RUNTIME_BASE
        os.environ[support.ASSEMBLY_VAR] = support.ASSEMBLY_BASE
        os.environ.pop(support.TRACE_VAR, None)
        try:
            import tellurix.psd  # noqa: F401
        finally:
            for name, value in saved.items():
                if value is None:
                    os.environ.pop(name, None)
                else:
                    os.environ[name] = value

    def entry(self, type_name, member, prototype):
        """A service entry bound through the host library, as the module binds it."""
        key = (type_name, member)
        if key not in self._entries:
            address = ctypes.c_void_p()
            code = self.shim.host_shim_create_delegate(ASSEMBLY.encode(), type_name.encode(), member.encode(),
                                                       ctypes.byref(address))
            if code != 0 or not address.value:
                raise AssertionError("cannot bind %s.%s: %d" % (type_name, member, code))
            self._entries[key] = prototype(address.value)
        return self._entries[key]

    def obj(self, member, prototype):
        return self.entry(OBJECT_HOST, member, prototype)

    # engine objects and handles
    def new_object(self, class_name="Tellurix.Test.Thing"):
        return self.engine.tlx_engine_test_new_object(class_name.encode())

    def free(self, handle):
        self.entry(EXCHANGE_HOST, "FreeInstance", HANDLE_ONLY)(handle)

    def counts(self):
        return self.engine.tlx_engine_test_live_handles(), self.engine.tlx_engine_test_freed_handles()

    def bind_class(self, key, members):
        return self.module.tlx_psd_test_bind_class(key.encode(), texts_of(members), len(members))


def texts_of(texts):
    return (ctypes.c_char_p * max(1, len(texts)))(*[t.encode() for t in texts])


def u16_units(units):
    return (ctypes.c_uint16 * max(1, len(units)))(*units)


def utf16(text):
    data = text.encode("utf-16-le")
    return [data[i] | data[i + 1] << 8 for i in range(0, len(data), 2)]


_bridge = None


def setUpModule():
    sys.path.insert(0, support.SITE_DIR)


def tearDownModule():
    sys.path.remove(support.SITE_DIR)


def bridge():
    global _bridge
    if _bridge is None:
        _bridge = Bridge()
    return _bridge


class BridgeCase(unittest.TestCase):

    def setUp(self):
        self.b = bridge()

    def new_object(self, class_name="Tellurix.Test.Thing"):
        """A new engine object whose handle is freed after the test unless freed already."""
        handle = self.b.new_object(class_name)
        self.addCleanup(self._free_if_live, handle)
        return handle

    def _free_if_live(self, handle):
        try:
            self.b.free(handle)
        except RuntimeError:
            pass

    def assertProxyError(self, context, type_name, message):
        self.assertEqual(str(context.exception), "Proxy error(%s): %s" % (type_name, message))


class CapturedUnraisable(object):
    """Unraisable reports made while active: through sys.unraisablehook where there
    is one, else as the text written to sys.stderr."""

    def __enter__(self):
        self.reports = []
        self.text = ""
        if HAS_UNRAISABLE_HOOK:
            self._saved = sys.unraisablehook
            sys.unraisablehook = lambda report: self.reports.append((report.exc_type, report.object))
        else:
            import io
            self._saved = sys.stderr
            sys.stderr = io.StringIO()
        return self

    def __exit__(self, *exc_info):
        if HAS_UNRAISABLE_HOOK:
            sys.unraisablehook = self._saved
        else:
            self.text = sys.stderr.getvalue()
            sys.stderr = self._saved
        return False

    def check(self, case, error_type):
        """Asserts one report of error_type naming "FormatCallbackException"."""
        if HAS_UNRAISABLE_HOOK:
            case.assertEqual(self.reports, [(error_type, "FormatCallbackException")])
        else:
            case.assertIn("FormatCallbackException", self.text)
            case.assertIn(error_type.__name__, self.text)


# ---------------------------------------------------------------------------
# Class binding and type-initialisation state

# A class key that no description has, so the engine knows no such class.
LAYER_KEY = "WrpNs_Tellurix.WrpNs_PSD.WrpNs_FileFormats.WrpNs_Psd.WrpNs_Layers.WrpCs_Layer_00000000"


class ClassBindingTest(BridgeCase):

    def test_binding_stops_at_the_first_missing_member(self):
        cases = [
            (OBJECT_HOST, ["ToStringOfObj", "GetHashOfObj", "Dispose"], False, [True, True, True], ""),
            (OBJECT_HOST, ["ToStringOfObj", "GetHashOfObj", "NoSuchMember", "Dispose"], True,
             [True, True, False, False], binding_error(OBJECT_HOST, "NoSuchMember", MISSING_METHOD)),
            (EXCHANGE_HOST, ["NoSuchMember", "FreeInstance"], True, [False, False],
             binding_error(EXCHANGE_HOST, "NoSuchMember", MISSING_METHOD)),
            # A class key the interop assembly does not have: its first member fails.
            (LAYER_KEY, ["ctor_000_Layer", "btp_TypeOf"], True, [False, False],
             binding_error(LAYER_KEY, "ctor_000_Layer", TYPE_LOAD)),
            (OBJECT_HOST, [], False, [], ""),
        ]
        for key, members, failed, bound, text in cases:
            with self.subTest(key=key, members=members):
                self.assertEqual(self.b.bind_class(key, members), (failed, text, bound))

    def test_binding_error_text_writes_the_code_in_decimal(self):
        # The runtime stand-in hands back any code asked of it for a member it is told to fail.
        for code in [MISSING_METHOD, -2147483648, -1, 1, 42, 2147483647]:
            member = "TestFailure%d" % (code & 0xFFFFFFFF)
            with self.subTest(code=code):
                self.b.runtime.tlxrt_test_fail_bind(OBJECT_HOST.encode(), member.encode(), code)
                failed, text, bound = self.b.bind_class(OBJECT_HOST, ["ToStringOfObj", member])
                self.assertEqual((failed, bound), (True, [True, False]))
                self.assertEqual(text, binding_error(OBJECT_HOST, member, code))

    def check_state(self, own_members, referenced_members):
        return self.b.module.tlx_psd_test_check_init_state(
            OBJECT_HOST.encode(), texts_of(own_members), len(own_members),
            LAYER_KEY.encode(), texts_of(referenced_members), len(referenced_members))

    def test_state_of_a_type_whose_own_binding_failed(self):
        own_text = binding_error(OBJECT_HOST, "NoSuchMember", MISSING_METHOD)
        for referenced in [[], ["ctor_000_Layer"]]:
            with self.subTest(referenced=referenced):
                with self.assertRaises(TypeError) as caught:
                    self.check_state(["ToStringOfObj", "NoSuchMember"], referenced)
                # Its own failure is reported alone, whatever its references say.
                self.assertEqual(str(caught.exception), own_text)
                self.assertIsNone(caught.exception.__cause__)
                self.assertIsNone(caught.exception.__context__)

    def test_state_of_a_type_whose_referenced_class_failed(self):
        with self.assertRaises(TypeError) as caught:
            self.check_state(["ToStringOfObj", "Dispose"], ["ctor_000_Layer"])
        error = caught.exception
        self.assertEqual(str(error), REFERENCED_FAILED)
        cause = error.__cause__
        self.assertIs(type(cause), TypeError)
        self.assertEqual(str(cause), binding_error(LAYER_KEY, "ctor_000_Layer", TYPE_LOAD))
        self.assertIs(error.__context__, cause)
        self.assertTrue(error.__suppress_context__)
        self.assertIsNone(cause.__cause__)

    def test_state_of_a_usable_type(self):
        self.assertIsNone(self.check_state(["ToStringOfObj", "Dispose"], []))


# ---------------------------------------------------------------------------
# Error reporting

class _Outer(object):
    class Inner(Exception):
        pass


class _NoStr(Exception):
    def __str__(self):
        raise KeyError("no text")


class _Text(object):
    """Stands in for a traceback: only its text matters."""

    def __init__(self, text):
        self.text = text

    def __str__(self):
        if isinstance(self.text, BaseException):
            raise self.text
        return self.text


class _OddName(type):
    def __getattribute__(cls, name):
        if name == "__qualname__":
            return 5
        return type.__getattribute__(cls, name)


class _RaisingName(type):
    def __getattribute__(cls, name):
        if name == "__qualname__":
            raise RuntimeError("no name")
        return type.__getattribute__(cls, name)


OddNamed = _OddName("OddNamed", (Exception,), {})
RaisingNamed = _RaisingName("RaisingNamed", (Exception,), {})


class _Index(object):
    def __init__(self, value):
        self.value = value

    def __index__(self):
        if isinstance(self.value, BaseException):
            raise self.value
        return self.value


def _raise(error):
    raise error


class ErrorReportingTest(BridgeCase):

    def test_raise_chained_error_makes_the_pending_error_cause_and_context(self):
        old = ValueError("old")
        base = sys.getrefcount(old)

        def fail():
            raise old

        with self.assertRaises(TypeError) as caught:
            self.b.module.tlx_psd_test_raise_chained(fail, b"new 100% text")
        error = caught.exception
        self.assertEqual(str(error), "new 100% text")
        self.assertIs(error.__cause__, old)
        self.assertIs(error.__context__, old)
        self.assertTrue(error.__suppress_context__)
        # The old error keeps the traceback of where it was raised.
        self.assertIsNotNone(old.__traceback__)
        self.assertIs(old.__traceback__.tb_frame.f_code, fail.__code__)
        del error, caught
        old.__traceback__ = None
        self.assertEqual(sys.getrefcount(old), base)

    def test_raise_chained_error_normalises_an_error_raised_in_c(self):
        with self.assertRaises(TypeError) as caught:
            self.b.module.tlx_psd_test_raise_chained(functools.partial(int, "bad"), b"new")
        cause = caught.exception.__cause__
        self.assertIs(type(cause), ValueError)
        self.assertIn("invalid literal", str(cause))
        self.assertIs(caught.exception.__context__, cause)

    def test_check_arg_count(self):
        cases = [
            (1, None, 2, 2, "function takes exactly 2 arguments (1 given)"),
            (2, "pop", 0, 1, "pop() takes at most 1 argument (2 given)"),
            (0, "get", 1, 3, "get() takes at least 1 argument (0 given)"),
            (1, "clear", 0, 0, "clear() takes exactly 0 arguments (1 given)"),
            (0, None, 1, 1, "function takes exactly 1 argument (0 given)"),
            (4, None, 1, 3, "function takes at most 3 arguments (4 given)"),
            (1, "x" * 200, 2, 5, "x" * 150 + "() takes at least 2 arguments (1 given)"),
            (0, None, 0, 2, None), (2, "pop", 0, 2, None), (3, None, 3, 3, None),
        ]
        for count, name, minimum, maximum, text in cases:
            with self.subTest(count=count, name=name, minimum=minimum, maximum=maximum):
                call = functools.partial(self.b.module.tlx_psd_test_check_arg_count, count,
                                         name.encode() if name else None, minimum, maximum)
                if text is None:
                    self.assertIsNone(call())
                else:
                    with self.assertRaises(TypeError) as caught:
                        call()
                    self.assertEqual(str(caught.exception), text)

    def test_parse_optional_index(self):
        parse = self.b.module.tlx_psd_test_parse_optional_index
        big = 2 ** 63 - 1
        for arguments, expected in [((None,), 7), ((5,), 5), ((-3,), -3), ((0,), 0), ((True,), 1),
                                    ((_Index(11),), 11), ((big,), big), ((-big - 1,), -big - 1),
                                    ((4, "ignored"), 4), ((None, 9), 7)]:
            with self.subTest(arguments=arguments):
                self.assertEqual(parse(arguments, 7), expected)
        for arguments, error, text in [
                (("x",), TypeError, "argument should be integer or None, not 'str'"),
                ((2.5,), TypeError, "argument should be integer or None, not 'float'"),
                ((b"1",), TypeError, "argument should be integer or None, not 'bytes'"),
                ((2 ** 70,), OverflowError, None), ((-2 ** 70,), OverflowError, None),
                ((big + 1,), OverflowError, None),
                ((_Index(ZeroDivisionError("raised by __index__")),), ZeroDivisionError, "raised by __index__")]:
            with self.subTest(arguments=arguments):
                with self.assertRaises(error) as caught:
                    parse(arguments, 7)
                if text is not None:
                    self.assertEqual(str(caught.exception), text)

    def test_format_exception_text(self):
        try:
            raise ValueError("bad")
        except ValueError as error:
            tb = error.__traceback__
        cases = [
            (ValueError, ValueError("bad"), None, "ValueError: bad"),
            (_Outer.Inner, _Outer.Inner("x"), None, "_Outer.Inner: x"),
            (ValueError, ValueError(""), None, "ValueError: "),
            (ValueError, None, None, "ValueError:"),
            (ValueError, None, tb, "ValueError:"),
            (ValueError, ValueError("bad"), tb, "ValueError: bad\n" + str(tb)),
            (ValueError, ValueError("bad"), _Text("line 1\nline 2"), "ValueError: bad\nline 1\nline 2"),
            (ValueError, ValueError("bad"), _Text(""), "ValueError: bad"),
            # A traceback without a text only shortens the result.
            (ValueError, ValueError("bad"), _Text(KeyError("no text")), "ValueError: bad"),
            # Without a usable __qualname__ the name is the type's text.
            (OddNamed, OddNamed("v"), None, str(OddNamed) + ": v"),
            (RaisingNamed, RaisingNamed("v"), None, str(RaisingNamed) + ": v"),
            ("not a type", "a value", None, "not a type: a value"),
            (ValueError, "\u20ac\U0001F600", None, "ValueError: \u20ac\U0001F600"),
        ]
        for type_, value, traceback_, expected in cases:
            with self.subTest(type=type_, value=value, traceback=traceback_):
                self.assertEqual(self.b.module.tlx_psd_test_format_exception_text(type_, value, traceback_),
                                 expected)

    def test_format_exception_text_fails_without_a_name_or_value_text(self):
        for type_, value in [(_NoStr, _NoStr()), (_Text(KeyError("no text")), None)]:
            with self.subTest(type=type_):
                with self.assertRaises(KeyError):
                    self.b.module.tlx_psd_test_format_exception_text(type_, value, None)


# ---------------------------------------------------------------------------
# The catch-and-clear callback

class CatchAndClearTest(BridgeCase):

    def catch(self, callable_):
        return self.b.module.tlx_psd_test_catch_and_clear(callable_)

    def test_without_a_pending_error(self):
        self.assertEqual(self.catch(lambda: None), (-1, None, False))

    def test_text_of_an_error_with_a_traceback(self):
        for message in ["x", "", "caf\u00e9", "\u20ac sign", "smile \U0001F600"]:
            with self.subTest(message=message):
                error = ValueError(message)
                base = sys.getrefcount(error)
                code, text, pending = self.catch(functools.partial(_raise, error))
                self.assertEqual((code, pending), (0, False))
                self.assertIsNotNone(error.__traceback__)
                expected = "".join(traceback.format_exception(type(error), error, error.__traceback__))
                self.assertEqual(text, expected)
                self.assertTrue(text.startswith("Traceback (most recent call last):\n"))
                self.assertTrue(text.endswith("".join(traceback.format_exception_only(ValueError, error))))
                error.__traceback__ = None
                self.assertEqual(sys.getrefcount(error), base)

    def test_text_of_an_error_without_a_traceback(self):
        # Raised in C and caught in C: no Python frame gives it a traceback.
        code, text, pending = self.catch(functools.partial(int, "bad"))
        self.assertEqual((code, pending), (0, False))
        self.assertEqual(text, "ValueError: invalid literal for int() with base 10: 'bad'\n")

    def test_error_whose_text_fails(self):
        # The traceback module copes with a value without a text.
        code, text, pending = self.catch(functools.partial(_raise, _NoStr()))
        self.assertEqual((code, pending), (0, False))
        self.assertIn("_NoStr", text.splitlines()[-1])

    def test_traceback_module_unusable(self):
        # (how the traceback module is spoilt, the error held aside and reported)
        cases = [
            ("sys.modules['traceback'] = None", "ModuleNotFoundError"),
            ("import traceback; traceback.format_exception = 5", "TypeError"),
            ("import traceback\ndef broken(*a):\n    raise KeyError('broken')\n"
             "traceback.format_exception = broken", "KeyError"),
        ]
        for spoil, held in cases:
            with self.subTest(spoil=spoil):
                outcome, stderr = self.run_spoilt(spoil)
                self.assertEqual(outcome["code"], 0)
                self.assertFalse(outcome["pending"])
                self.assertTrue(outcome["text"].startswith("ValueError: x\n<traceback object at "),
                                outcome["text"])
                if HAS_UNRAISABLE_HOOK:
                    self.assertEqual(outcome["reports"], [[held, "FormatCallbackException"]])
                else:
                    self.assertIn("FormatCallbackException", stderr)
                    self.assertIn(held, stderr)
                self.assertEqual(outcome["count_change"], 0)

    def run_spoilt(self, spoil):
        code = textwrap.dedent('''
            import ctypes, json, sys
            import tellurix.psd
            hook = ctypes.PyDLL(tellurix.psd.__file__).tlx_psd_test_catch_and_clear
            hook.restype = ctypes.py_object
            hook.argtypes = [ctypes.py_object]
            reports = []
            if hasattr(sys, "unraisablehook"):
                sys.unraisablehook = lambda r: reports.append([r.exc_type.__name__, r.object])
            error = ValueError("x")
            def fail():
                raise error
            base = sys.getrefcount(error)
        ''') + spoil + textwrap.dedent('''
            code, text, pending = hook(fail)
            error.__traceback__ = None
            sys.stdout.write("@" + json.dumps({"code": code, "text": text, "pending": pending,
                                               "reports": reports,
                                               "count_change": sys.getrefcount(error) - base}) + "\\n")
        ''')
        result = support.run_python(code, support.default_env())
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        lines = [line for line in result.stdout.splitlines() if line.startswith("@")]
        return json.loads(lines[0][1:]), result.stderr


# ---------------------------------------------------------------------------
# Callbacks the engine calls: exceptions, string and bytes builders, the object API

class ManagedExceptionTest(BridgeCase):

    def test_text_of_a_managed_exception(self):
        for type_name, message, expected in [
                (b"System.InvalidOperationException", b"it broke",
                 "Proxy error(System.InvalidOperationException): it broke"),
                (None, b"it broke", "Proxy error(<unknown>): it broke"),
                (b"System.Exception", None, "Proxy error(System.Exception): <unknown>"),
                (None, None, "Proxy error(<unknown>): <unknown>"),
                (b"", b"", "Proxy error(): "),
                ("Sys.\u00c9rreur".encode("utf-8"), "\u20ac \U0001F600".encode("utf-8"),
                 "Proxy error(Sys.\u00c9rreur): \u20ac \U0001F600")]:
            with self.subTest(type_name=type_name, message=message):
                with self.assertRaises(RuntimeError) as caught:
                    self.b.engine.tlx_engine_test_raise(type_name, message)
                self.assertIs(type(caught.exception), RuntimeError)
                self.assertEqual(str(caught.exception), expected)

    def test_placeholder_keeps_its_references(self):
        placeholder = sys.intern("<unknown>")
        base = sys.getrefcount(placeholder)
        for _ in range(20):
            with self.assertRaises(RuntimeError):
                self.b.engine.tlx_engine_test_raise(None, None)
        self.assertEqual(sys.getrefcount(placeholder), base)


class BuilderTest(BridgeCase):

    def test_native_utf16_string_layout(self):
        # (count, capacity); up to 7 units are stored inline
        for count, capacity in [(0, 7), (1, 7), (7, 7), (8, 15), (15, 15), (16, 23), (20, 23), (64, 71)]:
            with self.subTest(count=count):
                units = [0x41 + i for i in range(count)]
                if count >= 3:
                    units[1:3] = [0xD800, 0xFFFF]  # copied as they are, lone surrogate included
                copy = (ctypes.c_uint16 * (count + 1))(*([0xAAAA] * (count + 1)))
                shape = (ctypes.c_uint64 * 3)()
                self.assertEqual(self.b.engine.tlx_engine_test_build_u16(u16_units(units), count, copy, shape), 0)
                self.assertEqual(list(shape), [count, capacity, 1 if count <= 7 else 0])
                self.assertEqual(list(copy), units + [0])

    def build_str(self, units, count=None, unraisable=False):
        count = len(units) if count is None else count
        return steal(self.b.engine.tlx_engine_test_build_py_str(u16_units(units), count, 1 if unraisable else 0))

    def test_py_str_builders(self):
        for text in ["", "a", "plain text", "caf\u00e9", "\u20ac\u4e2d", "smile \U0001F600 end", "nul\x00in"]:
            for unraisable in (False, True):
                with self.subTest(text=text, unraisable=unraisable):
                    built = self.build_str(utf16(text), unraisable=unraisable)
                    self.assertIs(type(built), str)
                    self.assertEqual(built, text)
        self.assertEqual(self.build_str(utf16("abcdef"), count=3), "abc")

    def test_lone_surrogates_pass_as_they_are(self):
        for units, text in [([0xD800], "\ud800"), ([0x41, 0xDC00, 0x42], "A\udc00B"), ([0x41, 0xD83D], "A\ud83d"),
                            ([0xDE00, 0xD83D], "\ude00\ud83d")]:
            for unraisable in (False, True):
                with self.subTest(units=units, unraisable=unraisable):
                    self.assertEqual(self.build_str(units, unraisable=unraisable), text)

    def test_bytes_builder_makes_a_bytearray(self):
        for data in [b"", b"a", b"\x00\xff\x00", bytes(range(256))]:
            with self.subTest(data=data[:8]):
                built = steal(self.b.engine.tlx_engine_test_build_py_bytes(data, len(data)))
                self.assertIs(type(built), bytearray)
                self.assertEqual(built, bytearray(data))
                self.assertEqual(sys.getrefcount(built), 2)
        self.assertEqual(steal(self.b.engine.tlx_engine_test_build_py_bytes(b"abcdef", 2)), bytearray(b"ab"))


class ObjApiTableTest(BridgeCase):
    """Entries 0 None, 1 add a reference, 2 drop a reference, 3 intern a str."""

    def api(self, entry, address=None, text=None):
        return self.b.engine.tlx_engine_test_obj_api(entry, address, text)

    # Objects shared by the whole interpreter: before 3.12 their counts move on their
    # own, so a change is measured over many calls with a small allowance.
    SHARED = [None, True, False, "", "__init__", 0]
    REPEAT = 1000

    def assertCountChange(self, obj, delta, action):
        base = sys.getrefcount(obj)
        for _ in range(self.REPEAT):
            action()
        change = sys.getrefcount(obj) - base
        if any(obj is shared for shared in self.SHARED) and not IMMORTAL_OBJECTS:
            self.assertLessEqual(abs(change - delta * self.REPEAT), 10)
        else:
            self.assertEqual(change, delta * self.REPEAT)

    def test_none(self):
        self.assertEqual(self.api(0), id(None))
        if IMMORTAL_OBJECTS:
            self.assertCountChange(None, 0, lambda: self.api(0))
        else:
            # A new reference, which the managed side drops through entry 2.
            self.assertCountChange(None, 1, lambda: self.api(0))
            address = id(None)
            self.assertCountChange(None, -1, lambda: self.api(2, address))
            self.api(2, id(None))

    def test_references_of_ordinary_and_immortal_objects(self):
        # An interned str of its own is immortal on 3.12 (not on 3.13); no other code
        # touches its count, which makes a slip of the immortal checks show.
        own_interned = sys.intern("tlx interned %d" % id(self))
        for obj in self.SHARED + [own_interned, [], object(), "not interned %d" % id(self)]:
            with self.subTest(obj=obj):
                immortal = IMMORTAL_OBJECTS and sys.getrefcount(obj) >= 2 ** 31 - 1
                if IMMORTAL_OBJECTS and any(obj is x for x in (None, True, False)):
                    self.assertTrue(immortal)
                # The calls must not touch obj themselves: on 3.12 every new reference
                # would mend a count that a faulty entry lowered.
                address = id(obj)
                self.assertCountChange(obj, 0 if immortal else 1, lambda: self.api(1, address))
                self.assertCountChange(obj, 0 if immortal else -1, lambda: self.api(2, address))
        # A null object is ignored.
        self.api(1, None)
        self.api(2, None)

    def test_dropping_the_last_reference_deallocates(self):
        import weakref

        class Thing(object):
            pass

        thing = Thing()
        ref = weakref.ref(thing)
        address = id(thing)
        self.api(1, address)
        del thing
        self.assertIsNotNone(ref())
        self.api(2, address)
        self.assertIsNone(ref())

    def test_intern(self):
        for text in ["tlx_interned_for_test", "caf\u00e9 \u20ac", ""]:
            with self.subTest(text=text):
                built = steal(self.api(3, None, text.encode("utf-8")))
                self.assertEqual(built, text)
                self.assertIs(built, sys.intern(text))
        with self.assertRaises(UnicodeDecodeError):
            self.api(3, None, b"bad \xff utf-8")


# ---------------------------------------------------------------------------
# The engine's handle table and object service

BAD_HANDLES = [(None, "The handle is null"), (0x7777, "The handle is not a live object handle"),
               (1 << 40, "The handle is not a live object handle")]


class HandleTableTest(BridgeCase):

    def test_a_handle_is_released_exactly_once(self):
        live, freed = self.b.counts()
        handle = self.b.new_object()
        self.assertEqual(self.b.counts(), (live + 1, freed))
        self.b.free(handle)
        self.assertEqual(self.b.counts(), (live, freed + 1))
        with self.assertRaises(RuntimeError) as caught:
            self.b.free(handle)
        self.assertProxyError(caught, "System.ArgumentException", "The handle is not a live object handle")
        self.assertEqual(self.b.counts(), (live, freed + 1))

    def test_both_release_entries_reach_the_same_table(self):
        # The module binds FreeInstance twice: for reference and for value-type objects.
        live, freed = self.b.counts()
        handles = [self.b.new_object() for _ in range(2)]
        release = self.b.entry(EXCHANGE_HOST, "FreeInstance", HANDLE_ONLY)
        for handle in handles:
            release(handle)
        self.assertEqual(self.b.counts(), (live, freed + 2))

    def test_a_shared_handle_keeps_the_object_alive(self):
        to_string = self.b.obj("ToStringOfObj", TO_STRING)
        first = self.b.new_object("Tellurix.Test.Shared")
        second = self.b.engine.tlx_engine_test_share_handle(first)
        self.addCleanup(self._free_if_live, second)
        self.assertNotEqual(first, second)
        self.b.free(first)
        text = ctypes.c_void_p()
        self.assertEqual(to_string(second, ctypes.byref(text)), 1)
        self.assertEqual(steal(text.value), "Tellurix.Test.Shared")

    def test_a_freed_handle_never_reaches_a_newer_object(self):
        freed = [self.b.new_object("Tellurix.Test.Freed") for _ in range(8)]
        for handle in freed:
            self.b.free(handle)
        newer = [self.new_object("Tellurix.Test.Newer") for _ in range(8)]  # made where the freed ones were
        self.assertFalse(set(freed) & set(newer))
        to_string = self.b.obj("ToStringOfObj", TO_STRING)
        for handle in freed:
            with self.subTest(handle=handle):
                with self.assertRaises(RuntimeError) as caught:
                    to_string(handle, ctypes.byref(ctypes.c_void_p()))
                self.assertProxyError(caught, "System.ArgumentException", "The handle is not a live object handle")
        text = ctypes.c_void_p()
        self.assertEqual(to_string(newer[0], ctypes.byref(text)), 1)
        self.assertEqual(steal(text.value), "Tellurix.Test.Newer")

    def test_handles_are_spaced_apart(self):
        handles = sorted(self.new_object() for _ in range(4))
        for handle in handles:
            self.assertEqual(handle % 16, 0)
            for near in (handle + 1, handle + 8, handle - 1):
                with self.subTest(handle=handle, near=near):
                    with self.assertRaises(RuntimeError):
                        self.b.free(near)
        self.assertGreater(handles[0], 0xFFFF)  # never a small integer

    def test_release_of_a_handle_the_engine_does_not_know(self):
        live, freed = self.b.counts()
        for handle, message in BAD_HANDLES:
            with self.subTest(handle=handle):
                with self.assertRaises(RuntimeError) as caught:
                    self.b.free(handle)
                self.assertProxyError(caught, "System.ArgumentException",
                                      "The handle is not a live object handle")
        self.assertEqual(self.b.counts(), (live, freed))


class ObjectServiceTest(BridgeCase):

    def to_string(self, member, handle):
        text = ctypes.c_void_p()
        result = self.b.obj(member, TO_STRING)(handle, ctypes.byref(text))
        return result, steal(text.value)

    def object_type(self, member, handle):
        type_handle = ctypes.c_void_p()
        result = self.b.obj(member, GET_TYPE)(handle, ctypes.byref(type_handle))
        if type_handle.value:
            self.addCleanup(self._free_if_live, type_handle.value)
        return result, type_handle.value

    def equals(self, member, handle, kind, value):
        record = ValueRecord(kind, value)
        return self.b.obj(member, IS_EQUALS)(handle, ctypes.byref(record))

    def test_text(self):
        handle = self.new_object("Tellurix.Test.Texty")
        for member in ["ToStringOfObj", "ToStringOfStc"]:
            with self.subTest(member=member):
                result, text = self.to_string(member, handle)
                self.assertEqual(result, 1)
                self.assertEqual(text, "Tellurix.Test.Texty")
                self.assertEqual(sys.getrefcount(text), 2)

    def test_hash(self):
        handle = self.new_object()
        shared = self.b.engine.tlx_engine_test_share_handle(handle)
        self.addCleanup(self._free_if_live, shared)
        for member in ["GetHashOfObj", "GetHashOfStc"]:
            with self.subTest(member=member):
                get_hash = self.b.obj(member, GET_HASH)
                self.assertEqual(get_hash(handle), get_hash(handle))
                self.assertEqual(get_hash(handle), get_hash(shared))

    def test_equality(self):
        handle = self.new_object()
        shared = self.b.engine.tlx_engine_test_share_handle(handle)
        self.addCleanup(self._free_if_live, shared)
        other = self.new_object()
        for member in ["IsEqualsOfObj", "IsEqualsOfStc"]:
            with self.subTest(member=member):
                self.assertEqual(self.equals(member, handle, 0, shared), 1)
                self.assertEqual(self.equals(member, handle, 1, handle), 1)
                self.assertEqual(self.equals(member, handle, 0, other), 0)
                self.assertEqual(self.equals(member, handle, 0, None), 0)  # None
                self.assertEqual(self.equals(member, handle, 2, id(self)), 0)  # a Python object
                with self.assertRaises(RuntimeError) as caught:
                    self.equals(member, handle, 0, 0x7777)
                self.assertProxyError(caught, "System.ArgumentException", "The handle is not a live object handle")

    def test_type_objects(self):
        first = self.new_object("Tellurix.Test.Typed")
        second = self.new_object("Tellurix.Test.Typed")
        different = self.new_object("Tellurix.Test.Other")
        live, _ = self.b.counts()
        for member in ["GetObjType", "GetStcType"]:
            with self.subTest(member=member):
                result, first_type = self.object_type(member, first)
                self.assertNotEqual(result, 0)
                _, second_type = self.object_type(member, second)
                _, different_type = self.object_type(member, different)
                self.assertEqual(self.to_string("ToStringOfObj", first_type), (1, "Tellurix.Test.Typed"))
                self.assertEqual(self.equals("IsEqualsOfObj", first_type, 0, second_type), 1)
                self.assertEqual(self.equals("IsEqualsOfObj", first_type, 0, different_type), 0)
                get_hash = self.b.obj("GetHashOfObj", GET_HASH)
                self.assertEqual(get_hash(first_type), get_hash(second_type))
                # Each type handle is a handle of its own, released like any other.
                for type_handle in (first_type, second_type, different_type):
                    self.b.free(type_handle)
                self.assertEqual(self.b.counts()[0], live)

    def test_dispose(self):
        handle = self.new_object()
        self.assertEqual(self.b.engine.tlx_engine_test_is_disposed(handle), 0)
        self.b.obj("Dispose", HANDLE_ONLY)(handle)
        self.assertEqual(self.b.engine.tlx_engine_test_is_disposed(handle), 1)
        # A disposed object keeps its handle until it is released.
        self.assertEqual(self.to_string("ToStringOfObj", handle), (1, "Tellurix.Test.Thing"))

    def test_members_made_to_raise(self):
        # (engine member made to fail, object-service entry, what the entry returns)
        calls = {
            "ToString": [("ToStringOfObj", lambda h: self.to_string("ToStringOfObj", h)),
                         ("ToStringOfStc", lambda h: self.to_string("ToStringOfStc", h))],
            "GetHashCode": [("GetHashOfObj", lambda h: self.b.obj("GetHashOfObj", GET_HASH)(h)),
                            ("GetHashOfStc", lambda h: self.b.obj("GetHashOfStc", GET_HASH)(h))],
            "Equals": [("IsEqualsOfObj", lambda h: self.equals("IsEqualsOfObj", h, 0, h))],
            "Dispose": [("Dispose", lambda h: self.b.obj("Dispose", HANDLE_ONLY)(h))],
        }
        for engine_member, entries in sorted(calls.items()):
            for entry_name, call in entries:
                with self.subTest(entry=entry_name):
                    handle = self.new_object()
                    self.assertEqual(self.b.engine.tlx_engine_test_fail_member(
                        handle, engine_member.encode(), b"System.InvalidOperationException",
                        ("%s failed" % engine_member).encode()), 0)
                    with self.assertRaises(RuntimeError) as caught:
                        call(handle)
                    self.assertProxyError(caught, "System.InvalidOperationException", "%s failed" % engine_member)
                    if engine_member == "Dispose":
                        self.assertEqual(self.b.engine.tlx_engine_test_is_disposed(handle), 0)
                    elif engine_member != "ToString":
                        # The other members still work.
                        self.assertEqual(self.to_string("ToStringOfObj", handle), (1, "Tellurix.Test.Thing"))

    def test_failed_text_leaves_the_out_parameter_alone(self):
        handle = self.new_object()
        self.b.engine.tlx_engine_test_fail_member(handle, b"ToString", b"System.Exception", b"no text")
        text = ctypes.c_void_p()
        with self.assertRaises(RuntimeError):
            self.b.obj("ToStringOfObj", TO_STRING)(handle, ctypes.byref(text))
        self.assertIsNone(text.value)

    def test_handles_the_engine_does_not_know(self):
        for handle, message in BAD_HANDLES:
            calls = [
                ("ToStringOfObj", lambda: self.to_string("ToStringOfObj", handle)),
                ("ToStringOfStc", lambda: self.to_string("ToStringOfStc", handle)),
                ("GetHashOfObj", lambda: self.b.obj("GetHashOfObj", GET_HASH)(handle)),
                ("GetHashOfStc", lambda: self.b.obj("GetHashOfStc", GET_HASH)(handle)),
                ("IsEqualsOfObj", lambda: self.equals("IsEqualsOfObj", handle, 0, None)),
                ("IsEqualsOfStc", lambda: self.equals("IsEqualsOfStc", handle, 1, None)),
                ("GetObjType", lambda: self.object_type("GetObjType", handle)),
                ("GetStcType", lambda: self.object_type("GetStcType", handle)),
                ("Dispose", lambda: self.b.obj("Dispose", HANDLE_ONLY)(handle)),
                ("fail_member", lambda: self.b.engine.tlx_engine_test_fail_member(handle, b"Dispose", b"T", b"m")),
            ]
            for name, call in calls:
                with self.subTest(entry=name, handle=handle):
                    live = self.b.counts()[0]
                    with self.assertRaises(RuntimeError) as caught:
                        call()
                    self.assertProxyError(caught, "System.ArgumentException", message)
                    self.assertEqual(self.b.counts()[0], live)

    def test_a_freed_handle_is_unknown(self):
        handle = self.b.new_object()
        self.b.free(handle)
        with self.assertRaises(RuntimeError) as caught:
            self.to_string("ToStringOfObj", handle)
        self.assertProxyError(caught, "System.ArgumentException", "The handle is not a live object handle")


if __name__ == "__main__":
    unittest.main()

"""The call-outs of the image model (buffer processors, colour converters, partial pixel
and raw-data loaders, raster image loaders) and of the stream and service interfaces
(image loader, creator and exporter descriptors, the exporter, the asynchronous task
state), called by the engine as a managed proxy calls them: each argument arrives as
the table says it does (wrappers of exactly the declared type, the very byte arrays and
Python implementations the managed side handed over); results convert strictly; a
member a Python subclass left out gives the interface type's own text. Reference counts
and the engine's live handles are back to their baseline after each row."""
import gc
import io
import sys
import unittest

import callouts
from callouts import NULL, Record, call
from described_types import key
from frame_hooks import PSD_IMAGE, setUpModule, tearDownModule  # noqa: F401
from test_callouts import PY_OBJECT, REFERENCE, CalloutCase, Failure, python_type, sample_argument

# The image model's entries: buffer processors and colour converters, partial pixel and
# raw-data loaders, raster image loaders.
IMAGE_MODEL = list(range(0, 5)) + [27] + list(range(38, 44)) + list(range(57, 68))
IMAGE_MODEL_INTERFACES = {
    "IAdvancedBufferProcessor", "IBufferProcessor", "IColorConverter", "IIndexedColorConverter",
    "IPartialArgb32PixelLoader", "IPartialArgb64PixelLoader", "IPartialPixelLoader", "IPartialRawDataLoader",
    "IRasterImageArgb32PixelLoader", "IRasterImagePixelLoader", "IRasterImageRawDataLoader"}

NOT_BOUND = "NotImplementedError: '%s' abstract %s should be implemented in subclasses"


def class_key(cls):
    return key("%s.%s" % (cls.__module__, cls.__name__))


class SubsystemCase(CalloutCase):

    def at(self, number, interface, kind, name):
        """Entry `number`, which must be the member the protocol puts there."""
        entry = callouts.ENTRIES[number]
        self.assertEqual((entry["interface"], entry["kind"], entry["name"]), (interface, kind, name),
                         "entry %d" % number)
        return entry

    def answering(self, entry, returned, **members):
        """A Python implementation whose member of the entry gives `returned`."""
        if entry["kind"] == "get":
            members[entry["name"]] = property(lambda self: returned)
        else:
            members[entry["name"]] = lambda self, *arguments: returned
        return self.implementation(entry, **members)

    def handle_argument(self, argument):
        """A fresh engine object of the argument's managed class, its handle."""
        return self.b.new_object(class_key(python_type(self, argument)))

    def assert_back(self, counted):
        """counted: [object, its count] pairs, counted while the object was in its pair
        and one name was bound to it, as the loop here binds one."""
        gc.collect()  # a Python implementation's class is a cycle
        for obj, refs in counted:
            self.assertEqual(sys.getrefcount(obj), refs)
        self.assert_live_back()


class ImageModelArgumentTest(SubsystemCase):

    def recorder(self, entry):
        received = []
        answer = 0 if entry["result"] else None  # convert's int32

        def member(self, *arguments):
            received.extend(arguments)
            return answer
        return self.implementation(entry, **{entry["name"]: member}), received

    def test_arguments_arrive_as_the_table_says(self):
        self.assertEqual({callouts.ENTRIES[n]["interface"] for n in IMAGE_MODEL}, IMAGE_MODEL_INTERFACES)
        numbers = iter([-2147483648, 2147483647, 0, -1, 7, 65536, 3, 1, 2])
        for number in IMAGE_MODEL:
            entry = callouts.ENTRIES[number]
            if entry["kind"] == "method":
                with self.subTest(entry=number, name=entry["name"]):
                    self.assert_back(self.check_arguments(entry, numbers))

    def check_arguments(self, entry, numbers):
        """Calls the entry with an argument of each kind and checks what the member
        received; the Python objects handed over, with their counts before the call."""
        obj, received = self.recorder(entry)
        sent, checks, counted = [], [], []
        for argument in entry["arguments"]:
            conversion = argument["conversion"]
            if conversion in ("kClass", "kValueType", "kArray"):
                handle = self.handle_argument(argument)
                sent.append(handle)
                # A new wrapper of exactly the declared type over that very handle.
                checks.append(lambda got, cls=python_type(self, argument), handle=handle:
                              (type(got) is cls, self.handle_of(got)[2]) == (True, handle))
            elif conversion == "kBytes":
                data = bytearray(b"\x00\x01\xff")
                counted.append([data, 0])
                counted[-1][1] = sys.getrefcount(data)
                sent.append(data)
                checks.append(lambda got, data=data: got is data)
            elif conversion == "kInterface":
                mine = type("Mine", (python_type(self, argument),), {})()
                counted.append([mine, 0])
                counted[-1][1] = sys.getrefcount(mine)
                sent.append(Record(PY_OBJECT, mine))
                checks.append(lambda got, mine=mine: got is mine)
            else:
                self.assertEqual(conversion, "kInt32")
                number = next(numbers, 5)
                sent.append(number)
                checks.append(lambda got, number=number: (type(got), got) == (int, number))
        outcome = call(entry, obj, *sent)
        self.assertEqual(outcome.status, 1, outcome.text)
        self.assertEqual(len(received), len(sent))
        for index, (check, got) in enumerate(zip(checks, received)):
            self.assertTrue(check(got), "argument %d: %r" % (index, got))
        self.assertEqual([id(cell) for cell in outcome.cells[:-1]], [id(got) for got in received])
        return counted

    def test_null_handles_and_records_arrive_as_none(self):
        def null(argument):
            conversion = argument["conversion"]
            if conversion in ("kInterface", "kStream"):
                return Record(REFERENCE, None)
            return NULL if conversion == "kBytes" else 0
        for number in (4, 27, 38, 39, 41, 43, 58, 61):
            entry = callouts.ENTRIES[number]
            with self.subTest(entry=number):
                obj, received = self.recorder(entry)
                outcome = call(entry, obj, *[null(argument) for argument in entry["arguments"]])
                self.assertEqual(outcome.status, 1, outcome.text)
                for argument, got in zip(entry["arguments"], received):
                    if argument["conversion"] != "kInt32":
                        self.assertIsNone(got, argument["name"])
                del received[:], outcome
                self.assert_live_back()

    def test_a_byte_array_the_managed_side_failed_to_build(self):
        # Its builder's error stands; the member is not called; the handles and byte
        # arrays after it are released by the call-out, those before it by their cells.
        for number in (2, 4, 27, 42, 43):
            entry = callouts.ENTRIES[number]
            with self.subTest(entry=number):
                obj, received = self.recorder(entry)
                kinds = [argument["conversion"] for argument in entry["arguments"]]
                failing = kinds.index("kBytes")
                arguments, later = [], []
                for index, argument in enumerate(entry["arguments"]):
                    if index == failing:
                        arguments.append(NULL)
                    elif kinds[index] in ("kClass", "kValueType", "kArray"):
                        arguments.append(self.handle_argument(argument))
                    elif kinds[index] == "kBytes":
                        arguments.append(bytearray(b"later"))
                        later.append([arguments[-1], 0])
                        later[-1][1] = sys.getrefcount(arguments[-1])
                    else:
                        arguments.append(sample_argument(self, argument))
                outcome = call(entry, obj, *arguments, pending_error="no byte array")
                self.assert_failure(outcome, "no byte array")
                self.assertEqual(received, [])
                self.assertTrue(all(cell is callouts.EMPTY for cell in outcome.cells[failing:]))
                del outcome, arguments
                self.assert_back(later)

    def test_a_managed_loader_arrives_bound(self):
        # The partial loader handed to a raster image loader: an object of exactly the
        # loader interface bound to the managed loader.
        for number in (57, 58, 61):
            entry = callouts.ENTRIES[number]
            with self.subTest(entry=number):
                obj, received = self.recorder(entry)
                loader = entry["arguments"][-1]
                handle = self.b.new_object(class_key(python_type(self, loader)))
                arguments = [sample_argument(self, argument) for argument in entry["arguments"][:-1]]
                outcome = call(entry, obj, *(arguments + [Record(REFERENCE, handle)]))
                self.assertEqual(outcome.status, 1, outcome.text)
                self.assertIs(type(received[-1]), python_type(self, loader))
                self.assertEqual(self.handle_of(received[-1], "bound")[2], handle)
                del received[:], outcome
                self.assert_live_back()


class ResultTest(SubsystemCase):
    """What a Python member gives back converts strictly; a wrong object fails with
    its converter's text."""

    def check_results(self, entries, cases, keep=0):
        """keep: the handles the cases hold themselves."""
        for number in entries:
            entry = callouts.ENTRIES[number]
            for case, (returned, expected) in enumerate(cases):
                # The case's index, not its object: a subtest keeps its parameters.
                with self.subTest(entry=number, case=case):
                    refs = sys.getrefcount(returned)
                    obj = self.answering(entry, returned)
                    outcome = call(entry, obj, *[sample_argument(self, argument) for argument in entry["arguments"]])
                    if isinstance(expected, Failure):
                        self.assert_failure(outcome, expected.text)
                    else:
                        self.assertEqual(outcome.status, 1, outcome.text)
                        self.assertEqual(outcome.value, expected(returned) if callable(expected) else expected)
                    self.assertIs(outcome.cells[-1], returned)
                    del outcome, obj
                    gc.collect()  # the implementation's class, a cycle, holds the answer
                    if not isinstance(returned, (type(None), bool, int, str)):
                        self.assertEqual(sys.getrefcount(returned), refs)
                    self.assert_live_back(keep)

    def bool_cases(self):
        return [(True, 1), (False, 0), (0, Failure("TypeError: can't build bool from 'int'")),
                (1, Failure("TypeError: can't build bool from 'int'")),
                (None, Failure("TypeError: can't build bool from 'NoneType'"))]

    def test_raw_data_availability_is_a_bool(self):
        for number, interface in ((59, "IRasterImageArgb32PixelLoader"), (63, "IRasterImagePixelLoader"),
                                  (66, "IRasterImageRawDataLoader")):
            self.at(number, interface, "get", "is_raw_data_available")
        self.check_results((59, 63, 66), self.bool_cases())

    def test_raw_data_settings(self):
        settings, handle = self.wrap_new(self.psd.RawDataSettings, class_key(self.psd.RawDataSettings))
        self.check_results((60, 64, 67), [
            (None, 0), (settings, handle),
            (3, Failure("TypeError: can't build RawDataSettings value from 'int'"))], keep=1)

    def test_convert_gives_an_int32(self):
        self.at(4, "IColorConverter", "method", "convert")
        self.check_results((4,), [
            (-7, -7), (2147483647, 2147483647),  # the managed integer unchanged, negatives too
            ("x", Failure("TypeError: integer argument expected, got 'str'")),
            (True, Failure("TypeError: integer argument expected, got 'bool'")),
            (2147483648, Failure("OverflowError"))])

    def test_the_bool_answers_of_the_services(self):
        for number, interface, kind, name in ((69, "IAsyncTaskState", "get", "is_canceled"),
                                              (24, "IImageLoaderDescriptor", "method", "can_load"),
                                              (14, "IImageCreatorDescriptor", "method", "can_create"),
                                              (20, "IImageExporterDescriptor", "method", "can_export")):
            self.at(number, interface, kind, name)
            self.check_results((number,), self.bool_cases())

    def test_create_instance_gives_the_worker(self):
        for number, descriptor, worker, other in ((25, "IImageLoaderDescriptor", "IImageLoader", "IImageExporter"),
                                                  (15, "IImageCreatorDescriptor", "IImageCreator", "IImageLoader"),
                                                  (21, "IImageExporterDescriptor", "IImageExporter", "IImageCreator")):
            with self.subTest(entry=number):
                self.at(number, descriptor, "method", "create_instance")
                interface = getattr(self.psd, worker)
                mine = type("Mine", (interface,), {})()
                stranger = type("Stranger", (getattr(self.psd, other),), {})()
                self.check_results((number,), [
                    (None, (REFERENCE, 0)),
                    (mine, (PY_OBJECT, mine)),  # the object itself, for a further proxy
                    (5, Failure("TypeError: can't build %s value from 'int'" % worker)),
                    # Another interface's implementation carries no handle: refused.
                    (stranger, Failure("TypeError: can't build %s value from 'Stranger'" % worker))])
                bound = self.wrap_interface(self.b.new_object(class_key(interface)), interface)
                self.check_results((number,), [(bound, (REFERENCE, self.handle_of(bound, "bound")[2]))], keep=1)
                del bound
                self.assert_live_back()


class MissingMemberTest(SubsystemCase):
    """A Python subclass that left a member out: the interface type's own member
    answers, with the member's text."""

    def test_the_abstract_texts(self):
        def noop(self, *arguments):
            return None
        rows = [
            # (entry, the members the subclass did define, the text)
            (2, ("finish_row", "finish_rows"), NOT_BOUND % ("process_buffer", "method")),
            (0, ("process_buffer",), NOT_BOUND % ("finish_row", "method")),
            (4, (), NOT_BOUND % ("convert", "method")),
            (27, (), NOT_BOUND % ("fill_indexedto_indexed_map", "method")),
            (40, ("process64",), NOT_BOUND % ("process", "method")),
            (43, (), NOT_BOUND % ("process", "method")),
            (62, ("load_partial_pixels",), NOT_BOUND % ("load_raw_data", "method")),
            (63, ("load_partial_pixels",), NOT_BOUND % ("is_raw_data_available", "property")),
            (64, ("load_partial_pixels",), NOT_BOUND % ("raw_data_settings", "property")),
            (57, ("load_raw_data",), NOT_BOUND % ("load_partial_argb_32_pixels", "method")),
            (18, (), NOT_BOUND % ("export", "method")),
            (69, ("set_progress",), NOT_BOUND % ("is_canceled", "property")),
        ]
        for number, defined, text in rows:
            entry = callouts.ENTRIES[number]
            with self.subTest(entry=number):
                obj = self.implementation(entry, **{name: noop for name in defined})
                arguments = []
                for argument in entry["arguments"]:
                    if argument["conversion"] in ("kClass", "kValueType", "kArray"):
                        arguments.append(self.handle_argument(argument))
                    else:
                        arguments.append(sample_argument(self, argument))
                outcome = call(entry, obj, *arguments)
                self.assert_failure(outcome, text)
                # The arguments were made before the member was reached: in their cells.
                self.assertEqual(len([c for c in outcome.cells if c is not callouts.EMPTY]), len(arguments))
                del outcome
                self.assert_live_back()


class ExportTest(SubsystemCase):
    """One Python `export` serves both managed overloads: three arguments through entry
    18, four through entry 19."""

    def exporter(self, export):
        return self.implementation(callouts.ENTRIES[18], export=export)

    def arguments(self, entry, stream):
        image = self.b.new_object(PSD_IMAGE)  # an exported PSD image arrives as an Image
        options = self.b.new_object(class_key(self.psd.ImageOptionsBase))
        arguments = [image, stream, options]
        if entry["entry"] == 19:
            arguments.append(self.b.new_object(class_key(self.psd.Rectangle)))
        return arguments

    def test_three_and_four_arguments(self):
        overloads = (self.at(18, "IImageExporter", "method", "export"),
                     self.at(19, "IImageExporter", "method", "export"))
        seen = []
        exporter = self.exporter(lambda self, *arguments: seen.append(arguments))
        file = io.BytesIO(b"out")
        refs = sys.getrefcount(file)
        streams = (
            (lambda: Record(PY_OBJECT, file), lambda got: got is file),  # the very Python stream
            (lambda: Record(REFERENCE, self.b.new_object("System.IO.Stream")),
             lambda got: type(got) is self.psd._rezado._interop._StreamWrapper),
            (lambda: Record(REFERENCE, None), lambda got: got is None))
        for entry in overloads:
            for make, check in streams:
                with self.subTest(entry=entry["entry"]):
                    sent = self.arguments(entry, make())
                    outcome = call(entry, exporter, *sent)
                    self.assertEqual(outcome.status, 1, outcome.text)
                    received, = seen
                    self.assertEqual(len(received), len(sent))
                    self.assertIs(type(received[0]), self.psd.Image)
                    self.assertEqual(self.handle_of(received[0])[2], sent[0])
                    self.assertTrue(check(received[1]), received[1])
                    self.assertIs(type(received[2]), self.psd.ImageOptionsBase)
                    if entry["entry"] == 19:
                        self.assertIs(type(received[3]), self.psd.Rectangle)
                        self.assertEqual(self.handle_of(received[3])[2], sent[3])
                    del seen[:], received, outcome, sent
                    self.assertEqual(sys.getrefcount(file), refs)
                    self.assert_live_back()

    def test_an_export_of_three_arguments_only(self):
        def export(self, image, stream, options_base):
            return None
        exporter = self.exporter(export)
        file = io.BytesIO()
        refs = sys.getrefcount(file)
        self.assertEqual(call(callouts.ENTRIES[18], exporter,
                              *self.arguments(callouts.ENTRIES[18], Record(PY_OBJECT, file))).status, 1)
        # The bounds overload calls it with self and four more: the interpreter refuses.
        outcome = call(callouts.ENTRIES[19], exporter, *self.arguments(callouts.ENTRIES[19], Record(PY_OBJECT, file)))
        self.assert_failure(outcome, "TypeError")
        self.assertIn("takes 4 positional arguments but 5 were given", outcome.text)
        self.assertIs(outcome.cells[1], file)
        del outcome
        self.assertEqual(sys.getrefcount(file), refs)
        self.assert_live_back()


if __name__ == "__main__":
    unittest.main()

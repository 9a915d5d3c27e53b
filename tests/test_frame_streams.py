"""The stream containers, sources, registries, collections, tasks, interruption,
settings and build information over the wrapper frame: the overload each call takes
and what its entry receives, the conversions of their arguments, properties and
results, and their generic methods, all checked against the calls the engine's
entries received."""
import datetime
import io
import sys
import unittest

from described_types import key
from frame_hooks import (INTERRUPT_MONITOR, STREAM_CLASS, STREAM_CONTAINER, DispatchCase, Handle, Refused, case, handle,
                         record, setUpModule, tearDownModule)  # noqa: F401

SPLIT = key("tellurix.psd.SplitStreamContainer")
FILE_STREAM = key("tellurix.psd.FileStreamContainer")
SOURCE = key("tellurix.psd.Source")
STREAM_SOURCE = key("tellurix.psd.sources.StreamSource")
FILE_SOURCE = key("tellurix.psd.sources.FileSource")
FILE_CREATE_SOURCE = key("tellurix.psd.sources.FileCreateSource")
FILE_OPEN_SOURCE = key("tellurix.psd.sources.FileOpenSource")
LOADERS = key("tellurix.psd.ImageLoadersRegistry")
CREATORS = key("tellurix.psd.ImageCreatorsRegistry")
EXPORTERS = key("tellurix.psd.ImageExportersRegistry")
LOADER_DESCRIPTOR = key("tellurix.psd.IImageLoaderDescriptor")
NON_GENERIC_LIST = key("tellurix.psd.NonGenericList")
NON_GENERIC_DICTIONARY = key("tellurix.psd.NonGenericDictionary")
ASYNC_TASK = key("tellurix.psd.asynctask.IAsyncTask")
TASK_PROGRESS = key("tellurix.psd.asynctask.AsyncTaskProgress")
PROGRESS_INFO = key("tellurix.psd.progressmanagement.ProgressEventHandlerInfo")
CACHE = key("tellurix.psd.Cache")
FONT_SETTINGS = key("tellurix.psd.FontSettings")
CONFIGURATION = key("tellurix.psd.memorymanagement.Configuration")
CUSTOM_FONT = key("tellurix.psd.customfonthandler.CustomFontData")
BUILD_INFO = key("tellurix.psd.BuildVersionInfo")
TEN_MILLION_TICKS = 10 ** 7


class ServiceCase(DispatchCase):

    def keep_static_fields(self, owner, *setters):
        """Answers the static setters, so that the process-wide fields the engine keeps
        stay as other tests expect them."""
        for setter in setters:
            self.answer(owner, setter, None)


class StreamContainerTest(ServiceCase):

    def test_the_overload_taken_and_its_arguments(self):
        psd = self.psd
        container, c = self.object_of(psd.StreamContainer, STREAM_CONTAINER)
        split, s = self.object_of(psd.SplitStreamContainer, SPLIT)
        stream = io.BytesIO()
        buffer = bytearray(16)
        end = psd.SeekOrigin.END
        sc = STREAM_CONTAINER
        cases = [
            (case("StreamContainer(BytesIO())", lambda: psd.StreamContainer(stream)),
             (sc, "ctor_000_StreamContainer", [record(2, id(stream))])),
            (case("StreamContainer(None)", lambda: psd.StreamContainer(None)),
             (sc, "ctor_000_StreamContainer", [record(0, 0)])),
            (case("StreamContainer(BytesIO(), True)", lambda: psd.StreamContainer(stream, True)),
             (sc, "ctor_001_StreamContainer", [record(2, id(stream)), 1])),
            (case("StreamContainer(BytesIO(), 1)", lambda: psd.StreamContainer(stream, 1)),
             Refused(TypeError, [None, "can't build bool from 'int'"])),
            (case("write(b'')", lambda: container.write(b"")),
             (sc, "call_000_Write", [handle(c), {"bytes": 0}])),
            (case("write(None)", lambda: container.write(None)), (sc, "call_000_Write", [handle(c), None])),
            (case("write(b, 1, 2)", lambda: container.write(b"abc", 1, 2)),
             (sc, "call_001_Write", [handle(c), {"bytes": 3}, 1, 2])),
            (case("write('x')", lambda: container.write("x")),
             Refused(TypeError, ["can't build byte[] from 'str'", None])),
            (case("read(bytearray(16))", lambda: container.read(buffer)),
             (sc, "call_000_Read", [handle(c), {"bytes": 16}])),
            (case("read(memoryview, 0, 4)", lambda: container.read(memoryview(buffer), 0, 4)),
             (sc, "call_001_Read", [handle(c), {"bytes": 16}, 0, 4])),
            (case("read(b'x')", lambda: container.read(b"x")),
             Refused(TypeError, ["can't get internal buffer", None])),
            (case("to_bytes(1)", lambda: container.to_bytes(1)), Refused(TypeError, [None, None])),
            (case("seek(-4, END)", lambda: container.seek(-4, end)),
             (sc, "call_000_Seek", [handle(c), -4, 2])),
            (case("seek(0, 0)", lambda: container.seek(0, 0)),
             Refused(TypeError, "can't build SeekOrigin value from 'int'")),
            (case("write_byte(255)", lambda: container.write_byte(255)),
             (sc, "call_000_WriteByte", [handle(c), 255])),
            (case("write_byte(256)", lambda: container.write_byte(256)),
             Refused(OverflowError, "value '256' is out of the UINT8 range")),
            (case("write_byte(True)", lambda: container.write_byte(True)),
             Refused(TypeError, "integer argument expected, got 'bool'")),
            (case("save(None)", lambda: container.save(None)), (sc, "call_000_Save", [handle(c), record(0, 0)])),
            (case("save('p', 4096)", lambda: container.save("p", 4096)),
             (sc, "call_004_Save", [handle(c), "p", 4096])),
            (case("save(BytesIO(), 4096, 10)", lambda: container.save(stream, 4096, 10)),
             (sc, "call_002_Save", [handle(c), record(2, id(stream)), 4096, 10])),
            (case("save(1.5)", lambda: container.save(1.5)), Refused(TypeError, [None] * 6)),
            (case("write_to(None)", lambda: container.write_to(None)),
             (sc, "call_000_WriteTo", [handle(c), handle(0)])),
            (case("write_to(split)", lambda: container.write_to(split)),
             (sc, "call_000_WriteTo", [handle(c), handle(s)])),
            # The split container: its own three-argument save first, then the base's with its handle.
            (case("split save(BytesIO(), 4096, 10)", lambda: split.save(stream, 4096, 10)),
             (SPLIT, "call_000_Save", [handle(s), record(2, id(stream)), 4096, 10])),
            (case("split save('p')", lambda: split.save("p")), (sc, "call_003_Save", [handle(s), "p"])),
            (case("split save(1.5)", lambda: split.save(1.5)), Refused(TypeError, [None] * 6)),
            (case("split is_stream_disposed_on_close", lambda: split.is_stream_disposed_on_close),
             (sc, "get_IsStreamDisposedOnClose", [handle(s)])),
            (case("SplitStreamContainer(container, True)", lambda: psd.SplitStreamContainer(container, True)),
             (SPLIT, "ctor_002_SplitStreamContainer", [handle(c), 1])),
            (case("SplitStreamContainer(BytesIO(), True)", lambda: psd.SplitStreamContainer(stream, True)),
             (SPLIT, "ctor_001_SplitStreamContainer", [record(2, id(stream)), 1])),
            (case("SplitStreamContainer(None, True)", lambda: psd.SplitStreamContainer(None, True)),
             (SPLIT, "ctor_001_SplitStreamContainer", [record(0, 0), 1])),
            (case("insert(0, container, False)", lambda: split.insert(0, container, False)),
             (SPLIT, "call_000_Insert", [handle(s), 0, handle(c), 0])),
            (case("insert(0, BytesIO(), False)", lambda: split.insert(0, stream, False)),
             Refused(TypeError, "can't build StreamContainer value from '_io.BytesIO'")),
            (case("create_file_stream('p', True)", lambda: psd.FileStreamContainer.create_file_stream("p", True)),
             (FILE_STREAM, "call_000_CreateFileStream", ["p", 1])),
            (case("create_file_stream('p', 1)", lambda: psd.FileStreamContainer.create_file_stream("p", 1)),
             Refused(TypeError, "can't build bool from 'int'")),
            (case("open_file_stream(None)", lambda: psd.FileStreamContainer.open_file_stream(None)),
             (FILE_STREAM, "call_000_OpenFileStream", [None])),
        ]
        self.run_cases(cases)

    def test_a_stream_container_is_no_stream(self):
        """The managed stream service refuses a stream container's handle, so the split
        container's stream constructor names it in its failure."""
        psd = self.psd
        container, _ = self.object_of(psd.StreamContainer, STREAM_CONTAINER)
        with self.assertRaises(TypeError) as caught:
            psd.StreamContainer(container)
        self.assertEqual(caught.exception.args[0][0], "can't build Stream from 'tellurix.psd.StreamContainer'")
        managed, managed_handle = self.object_of(psd.StreamContainer, STREAM_CLASS)
        with self.assertRaises(RuntimeError):
            psd.StreamContainer(managed)  # a container over an engine stream object passes as a stream
        self.assertEqual(self.member_calls(), [("ctor_000_StreamContainer", [record(0, managed_handle)])])

    def test_read_writes_into_the_buffer_and_returns_the_count(self):
        psd = self.psd
        container, c = self.object_of(psd.StreamContainer, STREAM_CONTAINER)
        self.answer(STREAM_CONTAINER, "call_000_Read", 16)
        self.assertEqual(container.read(bytearray(16)), 16)
        self.answer(STREAM_CONTAINER, "call_000_Seek", -2 ** 40)
        self.assertEqual(container.seek(1, psd.SeekOrigin.BEGIN), -2 ** 40)
        self.answer(STREAM_CONTAINER, "call_000_ReadByte", -1)
        self.assertEqual(container.read_byte(), -1)

    def test_position_and_length(self):
        psd = self.psd
        for cls, owner in ((psd.StreamContainer, STREAM_CONTAINER), (psd.SplitStreamContainer, SPLIT)):
            obj, h = self.object_of(cls, owner)
            for name, setter in (("position", "set_Position"), ("length", "set_Length")):
                with self.subTest(type=cls.__name__, name=name):
                    setattr(obj, name, 2 ** 40)
                    self.assertEqual(self.member_calls(), [(setter, [handle(h), 2 ** 40])])
                    self.assertEqual(getattr(obj, name), 2 ** 40)
                    for value, text in ((1.5, "integer argument expected, got 'float'"),
                                        (True, "integer argument expected, got 'bool'")):
                        with self.assertRaises(TypeError) as caught:
                            setattr(obj, name, value)
                        self.assertEqual(str(caught.exception), text)
                    with self.assertRaises(AttributeError) as caught:
                        delattr(obj, name)
                    self.assertEqual(str(caught.exception), "'tellurix.psd.%s' object does not support deletion of "
                                     "'%s' property" % (cls.__name__, name))
                    self.member_calls()
        files, f = self.object_of(psd.FileStreamContainer, FILE_STREAM)
        with self.assertRaises(TypeError) as caught:
            files.is_temporal = 0
        self.assertEqual(str(caught.exception), "can't build bool from 'int'")
        with self.assertRaises(AttributeError) as caught:
            del files.is_temporal
        self.assertEqual(str(caught.exception), "'tellurix.psd.FileStreamContainer' object does not support deletion "
                                                "of 'is_temporal' property")
        files.is_temporal = True
        self.assertEqual(self.member_calls(), [("set_IsTemporal", [handle(f), 1])])

    def test_read_write_bytes_count_is_read_at_each_access(self):
        psd = self.psd
        container, _ = self.object_of(psd.StreamContainer, STREAM_CONTAINER)
        files, _ = self.object_of(psd.FileStreamContainer, FILE_STREAM)
        for value in (4096, -7):
            self.answer(STREAM_CONTAINER, "getsa_ReadWriteBytesCount", value)
            reads = [psd.StreamContainer.READ_WRITE_BYTES_COUNT, container.READ_WRITE_BYTES_COUNT,
                     psd.SplitStreamContainer.READ_WRITE_BYTES_COUNT, files.READ_WRITE_BYTES_COUNT]
            self.assertEqual(reads, [value] * 4)
            self.assertEqual(self.member_calls(), [("getsa_ReadWriteBytesCount", [])] * 4)

    def test_the_stream_result(self):
        psd = self.psd
        stream = io.BytesIO()
        owners = [(psd.StreamContainer, STREAM_CONTAINER), (psd.SplitStreamContainer, SPLIT),
                  (psd.sources.StreamSource, STREAM_SOURCE)]
        for cls, owner in owners:
            with self.subTest(type=cls.__name__):
                obj, _ = self.object_of(cls, owner)
                count = sys.getrefcount(stream)
                self.answer(owner, "get_Stream", stream)
                self.assertIs(obj.stream, stream)  # the very Python object
                managed = self.new_object(STREAM_CLASS)
                self.answer(owner, "get_Stream", Handle(managed))
                live = self.live()
                wrapped = obj.stream
                self.assertIs(type(wrapped), psd._rezado._interop._StreamWrapper)
                self.assertEqual(self.live(), live + 1)
                del wrapped
                self.assertEqual(self.live(), live)
                self.answer(owner, "get_Stream", Handle(None))
                self.assertIsNone(obj.stream)
                self.c.engine.tlx_engine_test_clear_entry_controls()
                self.assertEqual(sys.getrefcount(stream), count)  # the answer kept none of its own

    def test_cast_from(self):
        psd = self.psd
        container, _ = self.object_of(psd.StreamContainer, STREAM_CONTAINER)
        split, _ = self.object_of(psd.SplitStreamContainer, SPLIT)
        files, _ = self.object_of(psd.FileStreamContainer, FILE_STREAM)
        with self.assertRaises(TypeError) as caught:
            container._cast_from(1)
        self.assertEqual(str(caught.exception), "_cast_from() expects a .Net Type argument, got a int object")
        failed = self.object_of(psd.Source, SOURCE)[0]._cast_from(None)  # the shared failed cast
        self.entry_calls()
        self.assertIs(split._cast_from(None), failed)
        self.assertEqual(self.entry_calls(), [])  # the split container calls nothing
        for obj, owner in ((container, STREAM_CONTAINER), (files, FILE_STREAM)):
            with self.subTest(owner=owner):
                self.assertIs(obj._cast_from(None), failed)  # the engine casts nothing
                self.assertEqual([(k, e) for k, e, _ in self.entry_calls()], [(owner, "btp_CastFrom")])

    def test_casts_make_the_type_itself(self):
        psd = self.psd
        for cls, owner in ((psd.StreamContainer, STREAM_CONTAINER), (psd.SplitStreamContainer, SPLIT),
                           (psd.FileStreamContainer, FILE_STREAM)):
            with self.subTest(type=cls.__name__):
                obj, _ = self.object_of(cls, owner)
                self.assertIs(type(cls._cast_to(obj)), cls)
                self.assertIs(type(cls._cast_as(obj)), cls)
        with self.assertRaises(TypeError) as caught:
            psd.FileStreamContainer()
        self.assertEqual(str(caught.exception), "type has no available constructor")

    def test_with_disposes_once_and_lets_the_error_through(self):
        psd = self.psd
        for cls, owner in ((psd.StreamContainer, STREAM_CONTAINER), (psd.asynctask.IAsyncTask, ASYNC_TASK)):
            with self.subTest(type=cls.__name__):
                obj, h = self.object_of(cls, owner)
                self.calls()
                with self.assertRaises(KeyError):
                    with obj as entered:
                        self.assertIs(entered, obj)
                        raise KeyError("inside")
                self.assertEqual([call for call in self.calls() if call[0] == "Dispose"], [("Dispose", h)])


class MethodTableTest(ServiceCase):

    def test_the_methods_in_table_order(self):
        psd = self.psd
        frame = ["_type_of", "_cast_to", "_cast_from", "_reinterpret_obj", "_cast_as", "_is_assignable", "get_type",
                 "_tlxsc2p_asserttp"]
        tables = [
            (psd.StreamContainer, ["__enter__", "__exit__", "write", "read", "to_bytes", "save", "write_to", "flush",
                                   "write_byte", "read_byte", "seek", "seek_begin"] + frame),
            (psd.SplitStreamContainer, ["__enter__", "__exit__", "write", "read", "to_bytes", "save", "insert",
                                        "flush", "write_byte", "read_byte", "seek", "seek_begin"] + frame),
            (psd.FileStreamContainer, ["__enter__", "__exit__", "create_file_stream", "open_file_stream"] + frame),
            (psd.asynctask.IAsyncTask, ["__enter__", "__exit__", "run_async", "cancel", "abort"] + frame +
             ["_tlxsc2p_gettpextrabind"]),
            (psd.multithreading.InterruptMonitor, ["interrupt", "set_thread_local_instance"] + frame),
        ]
        for cls, expected in tables:
            with self.subTest(type=cls.__name__):
                self.assertEqual([name for name in vars(cls) if name in expected], expected)


class SourceTest(ServiceCase):

    def test_the_overload_taken_and_its_arguments(self):
        psd = self.psd
        sources = psd.sources
        stream = io.BytesIO()
        cases = [
            (case("StreamSource(BytesIO())", lambda: sources.StreamSource(stream)),
             (STREAM_SOURCE, "ctor_000_StreamSource", [record(2, id(stream))])),
            (case("StreamSource(BytesIO(), True)", lambda: sources.StreamSource(stream, True)),
             (STREAM_SOURCE, "ctor_001_StreamSource", [record(2, id(stream)), 1])),
            (case("StreamSource(BytesIO(), 1)", lambda: sources.StreamSource(stream, 1)),
             Refused(TypeError, [None, "can't build bool from 'int'"])),
            (case("FileCreateSource('p', True)", lambda: sources.FileCreateSource("p", True)),
             (FILE_CREATE_SOURCE, "ctor_001_FileCreateSource", ["p", 1])),
            (case("FileCreateSource(None)", lambda: sources.FileCreateSource(None)),
             (FILE_CREATE_SOURCE, "ctor_000_FileCreateSource", [None])),
            (case("FileOpenSource('p', 'q')", lambda: sources.FileOpenSource("p", "q")),
             Refused(TypeError, None)),
            (case("FileOpenSource('p')", lambda: sources.FileOpenSource("p")),
             (FILE_OPEN_SOURCE, "ctor_000_FileOpenSource", ["p"])),
        ]
        self.run_cases(cases)
        with self.assertRaises(TypeError) as caught:
            sources.FileOpenSource("p", "q")
        self.assertIsInstance(caught.exception.args[0], str)  # one overload: the parser's own text
        for cls in (psd.Source, sources.FileSource):
            with self.subTest(refused=cls.__name__):
                with self.assertRaises(TypeError) as caught:
                    cls()
                self.assertEqual(str(caught.exception), "type has no available constructor")

    def test_get_stream_container_is_exactly_a_stream_container(self):
        psd = self.psd
        sources = psd.sources
        owners = [(psd.Source, SOURCE, SOURCE), (sources.StreamSource, STREAM_SOURCE, STREAM_SOURCE),
                  (sources.FileSource, FILE_SOURCE, SOURCE), (sources.FileCreateSource, FILE_CREATE_SOURCE,
                                                              FILE_CREATE_SOURCE),
                  (sources.FileOpenSource, FILE_OPEN_SOURCE, FILE_OPEN_SOURCE)]
        for cls, owner, entry_owner in owners:
            with self.subTest(type=cls.__name__):
                obj, h = self.object_of(cls, owner)
                self.answer(entry_owner, "call_000_GetStreamContainer", Handle(self.new_object(FILE_STREAM)))
                self.entry_calls()
                made = obj.get_stream_container()
                self.assertIs(type(made), psd.StreamContainer)
                self.assertEqual([(k, e) for k, e, _ in self.entry_calls() if not e.startswith("btp_")],
                                 [(entry_owner, "call_000_GetStreamContainer")])
                live = self.live()
                del made
                self.assertEqual(self.live(), live - 1)  # its one handle, released once
                self.answer(entry_owner, "call_000_GetStreamContainer", Handle(None))
                self.assertIsNone(obj.get_stream_container())
        file_source, f = self.object_of(sources.FileSource, FILE_SOURCE)
        self.answer(FILE_SOURCE, "get_IsTemporal", 1)
        self.entry_calls()
        self.assertIs(file_source.is_temporal, True)
        self.assertEqual(self.entry_calls(), [(FILE_SOURCE, "get_IsTemporal", [handle(f)])])


class RegistryTest(ServiceCase):

    def test_python_descriptors_pass_as_themselves(self):
        psd = self.psd
        Descriptor = type("Descriptor", (psd.IImageLoaderDescriptor,), {})
        descriptor = Descriptor()
        count = sys.getrefcount(descriptor)
        for call in (psd.ImageLoadersRegistry.register, psd.ImageLoadersRegistry.register_loader,
                     psd.ImageLoadersRegistry.unregister_loader):
            with self.subTest(call=call.__name__):
                try:
                    call(descriptor)
                except RuntimeError:
                    pass
                entry = self.member_calls()
                self.assertEqual(entry[0][1], [record(2, id(descriptor))])
        self.assertEqual(sys.getrefcount(descriptor), count)
        # A look-up answered with it returns that very object.
        self.answer(LOADERS, "call_000_GetFirstSupportedDescriptorByTypeName", descriptor)
        self.assertIs(psd.ImageLoadersRegistry.get_first_supported_descriptor_by_type_name(None), descriptor)
        self.assertEqual(self.member_calls(), [("call_000_GetFirstSupportedDescriptorByTypeName", [None])])
        # An engine object: an object of exactly the declared interface; null: None.
        self.answer(LOADERS, "call_000_GetFirstSupportedDescriptorByFileFormat", Handle(self.new_object()))
        live = self.live()
        found = psd.ImageLoadersRegistry.get_first_supported_descriptor_by_file_format(psd.FileFormat.PSD)
        self.assertIs(type(found), psd.IImageLoaderDescriptor)
        self.assertEqual(self.member_calls(), [("call_000_GetFirstSupportedDescriptorByFileFormat", [0x40])])
        del found
        self.assertEqual(self.live(), live)
        self.answer(LOADERS, "call_000_CreateFirstSupportedLoader", Handle(None))
        self.assertIsNone(psd.ImageLoadersRegistry.create_first_supported_loader(None, None))
        self.answer(CREATORS, "call_000_CreateFirstSupportedCreator", Handle(self.new_object()))
        self.assertIs(type(psd.ImageCreatorsRegistry.create_first_supported_creator(None)), psd.IImageCreator)
        self.answer(EXPORTERS, "call_000_CreateFirstSupportedExporter", Handle(self.new_object()))
        self.assertIs(type(psd.ImageExportersRegistry.create_first_supported_exporter(None, None)),
                      psd.IImageExporter)
        self.c.engine.tlx_engine_test_clear_entry_controls()
        self.assertEqual(sys.getrefcount(descriptor), count)

    def test_refusals(self):
        psd = self.psd
        cases = [
            (case("register(3)", lambda: psd.ImageLoadersRegistry.register(3)),
             Refused(TypeError, "can't build IImageLoaderDescriptor value from 'int'")),
            (case("creators register(descriptor=...)", lambda: psd.ImageCreatorsRegistry.register(object())),
             Refused(TypeError, "can't build IImageCreatorDescriptor value from 'object'")),
            (case("get_first_supported_descriptor(1, None)",
                  lambda: psd.ImageLoadersRegistry.get_first_supported_descriptor(1, None)),
             Refused(TypeError, "can't build Stream from 'int'")),
            (case("by_file_format(64)",
                  lambda: psd.ImageLoadersRegistry.get_first_supported_descriptor_by_file_format(64)),
             Refused(TypeError, "can't build FileFormat value from 'int'")),
        ]
        self.run_cases(cases)
        for cls in (psd.ImageLoadersRegistry, psd.ImageCreatorsRegistry, psd.ImageExportersRegistry):
            with self.subTest(type=cls.__name__):
                with self.assertRaises(TypeError) as caught:
                    cls()
                self.assertEqual(str(caught.exception), "type has no available constructor")
                self.assertIs(cls._is_assignable(3), False)
                with self.assertRaises(TypeError) as caught:
                    cls._reinterpret_obj(3)
                self.assertEqual(str(caught.exception),
                                 "cannot convert from  'int' to 'tellurix.psd.%s'" % cls.__name__)
        self.assertFalse(hasattr(psd.ImageExportersRegistry, "registered_descriptors"))
        self.assertFalse(hasattr(psd.ImageLoadersRegistry, "registered_exporter_descriptors"))

    def test_static_properties(self):
        psd = self.psd
        for cls, owner in ((psd.ImageLoadersRegistry, LOADERS), (psd.ImageCreatorsRegistry, CREATORS),
                           (psd.ImageExportersRegistry, EXPORTERS)):
            with self.subTest(type=cls.__name__):
                self.answer(owner, "getsa_RegisteredFormats", 0)
                self.assertEqual(cls.registered_formats, psd.FileFormat(0))
                self.assertIs(type(cls.registered_formats), psd.FileFormat)
                if sys.version_info >= (3, 6):  # the flag enumerations are IntEnum classes in 3.5
                    self.answer(owner, "getsa_RegisteredFormats", 0x42)
                    self.assertEqual(cls.registered_formats, psd.FileFormat.PSD | psd.FileFormat.BMP)
        self.answer(LOADERS, "getsa_RegisteredDescriptors", Handle(self.new_object()))
        self.assertEqual(type(psd.ImageLoadersRegistry.registered_descriptors).__name__, "_ArrayWrapper_4BEAE919")
        self.answer(CREATORS, "getsa_RegisteredDescriptors", Handle(None))
        self.assertIsNone(psd.ImageCreatorsRegistry.registered_descriptors)
        self.answer(EXPORTERS, "getsa_RegisteredExporterDescriptors", Handle(self.new_object()))
        self.assertEqual(type(psd.ImageExportersRegistry.registered_exporter_descriptors).__name__,
                         "_ArrayWrapper_F95319A5")


class CollectionTest(ServiceCase):

    def test_the_list_constructor(self):
        psd = self.psd
        items, pair = [1, "a", None], (1, 2)
        wrapper, w = self.object_of(psd._rezado._interop._IListWrapper, NON_GENERIC_LIST)
        cases = [
            (case("NonGenericList(list)", lambda: psd.NonGenericList(items)),
             (NON_GENERIC_LIST, "ctor_000_NonGenericList", [record(2, id(items))])),
            (case("NonGenericList(tuple)", lambda: psd.NonGenericList(pair)),
             (NON_GENERIC_LIST, "ctor_000_NonGenericList", [record(3, id(pair))])),
            (case("NonGenericList(None)", lambda: psd.NonGenericList(None)),
             (NON_GENERIC_LIST, "ctor_000_NonGenericList", [record(0, 0)])),
            (case("NonGenericList(_IListWrapper)", lambda: psd.NonGenericList(wrapper)),
             (NON_GENERIC_LIST, "ctor_000_NonGenericList", [record(0, w)])),
            (case("NonGenericList(5)", lambda: psd.NonGenericList(5)),
             Refused(TypeError, "can't build List value from 'int'")),
            (case("NonGenericList(list=dict)", lambda: psd.NonGenericList(list={})),
             Refused(TypeError, "can't build List value from 'dict'")),
        ]
        self.run_cases(cases)

    def test_the_dictionary(self):
        psd = self.psd
        dictionary, d = self.object_of(psd.NonGenericDictionary, NON_GENERIC_DICTIONARY)
        with self.assertRaises(TypeError):
            dictionary["k"]
        with self.assertRaises(TypeError) as caught:
            psd.NonGenericDictionary()
        self.assertEqual(str(caught.exception), "type has no available constructor")
        self.answer(NON_GENERIC_DICTIONARY, "call_000_Add", None)
        self.assertIsNone(dictionary.add("k", 1))
        self.assertEqual(self.member_calls(), [("call_000_Add", [handle(d), {"variant": 2, "value": id("k")},
                                                                 {"variant": 5, "value": id(1)}])])
        keys = ["k"]
        for name, entry in (("keys", "get_Keys"), ("values", "get_Values")):
            with self.subTest(name=name):
                self.answer(NON_GENERIC_DICTIONARY, entry, Handle(self.new_object()))
                live = self.live()
                made = getattr(dictionary, name)
                self.assertIs(type(made), psd._rezado._interop._IColWrapper)
                del made
                self.assertEqual(self.live(), live)
                self.answer(NON_GENERIC_DICTIONARY, entry, Handle(None))
                self.assertIsNone(getattr(dictionary, name))
                self.answer(NON_GENERIC_DICTIONARY, entry, keys)
                self.assertIs(getattr(dictionary, name), keys)


class TaskTest(ServiceCase):

    def test_the_generic_methods_of_the_interface_form(self):
        psd = self.psd
        task = psd.asynctask.IAsyncTask
        failed = self.object_of(psd.Source, SOURCE)[0]._cast_from(None)
        self.entry_calls()
        self.assertIsNone(task._cast_to(None))  # the engine casts the null record to null
        self.assertIs(task._cast_as(None), failed)
        self.assertEqual([(k, e, args) for k, e, args in self.entry_calls()],
                         [(ASYNC_TASK, "btp_CastTo", [record(0, 0)])])  # _cast_as(None) calls nothing
        self.assertIs(task._is_assignable(3), False)
        with self.assertRaises(TypeError) as caught:
            task._reinterpret_obj(3)
        self.assertEqual(str(caught.exception),
                         "cannot convert from  'int' to 'tellurix.psd.asynctask.IAsyncTask'")
        other, o = self.object_of(psd.Matrix, ASYNC_TASK)
        self.entry_calls()
        task._is_assignable(other)
        task._cast_as(other)
        self.assertEqual([(e, args) for _, e, args in self.entry_calls()],
                         [("btp_IsAssignable", [record(0, o)]), ("btp_CastAs", [record(0, o)])])
        self.assertEqual(type(task._tlxsc2p_gettpextrabind()).__name__, "HandleHolder")
        for cls in (task, psd.asynctask.AsyncTask):
            with self.assertRaises(TypeError) as caught:
                cls()
            self.assertEqual(str(caught.exception), "type has no available constructor")

    def test_the_task_members(self):
        psd = self.psd
        task, t = self.object_of(psd.asynctask.IAsyncTask, ASYNC_TASK)
        self.answer(ASYNC_TASK, "get_Progress", Handle(None))
        self.assertIsNone(task.progress)
        self.answer(ASYNC_TASK, "get_Progress", Handle(self.new_object()))
        self.assertIs(type(task.progress), psd.asynctask.AsyncTaskProgress)
        self.answer(ASYNC_TASK, "get_IsBusy", 1)
        self.assertIs(task.is_busy, True)
        for call, entry in ((task.run_async, "call_000_RunAsync"), (task.cancel, "call_000_Cancel"),
                            (task.abort, "call_000_Abort")):
            self.answer(ASYNC_TASK, entry, None)
            self.assertIsNone(call())
        self.assertEqual([e for e, _ in self.member_calls()],
                         ["get_Progress", "get_Progress", "get_IsBusy", "call_000_RunAsync", "call_000_Cancel",
                          "call_000_Abort"])

    def test_progress_and_exception(self):
        psd = self.psd
        progress_type = psd.asynctask.AsyncTaskProgress
        cases = [
            (case("AsyncTaskProgress(progress_percentage=10, duration=1s)",
                  lambda: progress_type(progress_percentage=10, duration=datetime.timedelta(seconds=1))),
             (TASK_PROGRESS, "ctor_000_AsyncTaskProgress", [10, TEN_MILLION_TICKS])),
            (case("AsyncTaskProgress(50)", lambda: progress_type(50)), Refused(TypeError, None)),
            (case("AsyncTaskProgress(50, 1)", lambda: progress_type(50, 1)),
             Refused(TypeError, "can't build TimeSpan from 'int'")),
            (case("AsyncTaskException(None)", lambda: psd.asynctask.AsyncTaskException(None)),
             (key("tellurix.psd.asynctask.AsyncTaskException"), "ctor_000_AsyncTaskException", [None])),
            (case("AsyncTaskException(3)", lambda: psd.asynctask.AsyncTaskException(3)),
             Refused(TypeError, "can't build String from 'int'")),
        ]
        self.run_cases(cases)
        progress, _ = self.object_of(progress_type, TASK_PROGRESS)
        self.answer(TASK_PROGRESS, "get_ProgressPercentage", 10)
        self.assertEqual(progress.PROGRESS_PERCENTAGE, 10)
        with self.assertRaises(AttributeError):
            progress.progress_percentage


class InterruptionTest(ServiceCase):

    def test_interrupt_monitor(self):
        psd = self.psd
        monitor_type = psd.multithreading.InterruptMonitor
        monitor, m = self.object_of(monitor_type, INTERRUPT_MONITOR)
        self.keep_static_fields(INTERRUPT_MONITOR, "setsa_ThreadLocalInstance")
        cases = [
            (case("InterruptMonitor(1)", lambda: monitor_type(1)), Refused(TypeError, None)),
            (case("InterruptMonitor(x=1)", lambda: monitor_type(x=1)), Refused(TypeError, None)),
            (case("set_thread_local_instance(None)", lambda: monitor_type.set_thread_local_instance(None)),
             (INTERRUPT_MONITOR, "setsa_ThreadLocalInstance", [handle(0)])),
            (case("set_thread_local_instance(monitor)", lambda: monitor_type.set_thread_local_instance(monitor)),
             (INTERRUPT_MONITOR, "setsa_ThreadLocalInstance", [handle(m)])),
            (case("set_thread_local_instance(3)", lambda: monitor_type.set_thread_local_instance(3)),
             Refused(TypeError, "can't build InterruptMonitor value from 'int'")),
            (case("set_thread_local_instance(value=None)",
                  lambda: monitor_type.set_thread_local_instance(value=None)), Refused(TypeError, None)),
        ]
        self.run_cases(cases)
        with self.assertRaises(TypeError) as caught:
            monitor_type(1)
        self.assertIsInstance(caught.exception.args[0], str)  # the parser's own text, not a list
        self.answer(INTERRUPT_MONITOR, "getsa_ThreadLocalInstance", Handle(self.new_object()))
        first, second = monitor_type.thread_local_instance, monitor_type.thread_local_instance
        self.assertIs(type(first), monitor_type)
        self.assertIsNot(first, second)
        self.assertNotEqual(self.handle_of(first)[2], self.handle_of(second)[2])

    def test_event_type(self):
        psd = self.psd
        info, _ = self.object_of(psd.progressmanagement.ProgressEventHandlerInfo, PROGRESS_INFO)
        self.answer(PROGRESS_INFO, "get_EventType", 4)
        self.assertIs(info.event_type, psd.progressmanagement.EventType.PROCESSING)
        self.answer(PROGRESS_INFO, "get_EventType", 6)
        with self.assertRaises(ValueError):
            info.event_type
        with self.assertRaises(TypeError) as caught:
            psd.progressmanagement.ProgressEventHandlerInfo()
        self.assertEqual(str(caught.exception), "type has no available constructor")


class SettingsTest(ServiceCase):

    def test_each_static_property_read_calls_its_entry(self):
        psd = self.psd
        reads = [
            (psd.memorymanagement.Configuration, CONFIGURATION, "buffer_size_hint", "getsa_BufferSizeHint", -5, -5),
            (psd.Cache, CACHE, "exact_reallocate_only", "getsa_ExactReallocateOnly", 1, True),
            (psd.Cache, CACHE, "cache_folder", "getsa_CacheFolder", "folder", "folder"),
            (psd.Cache, CACHE, "allocated_memory_bytes_count", "getsa_AllocatedMemoryBytesCount", 2 ** 40, 2 ** 40),
            (psd.Cache, CACHE, "allocated_disk_bytes_count", "getsa_AllocatedDiskBytesCount", 2 ** 31, 2 ** 31),
            (psd.Cache, CACHE, "max_memory_for_cache", "getsa_MaxMemoryForCache", -1, -1),
            (psd.Cache, CACHE, "cache_type", "getsa_CacheType", 0, psd.CacheType.AUTO),
            (psd.FontSettings, FONT_SETTINGS, "get_system_alternative_font", "getsa_GetSystemAlternativeFont", 0,
             False),
            (psd.FontSettings, FONT_SETTINGS, "default_font_name", "getsa_DefaultFontName", None, None),
            (psd.BuildVersionInfo, BUILD_INFO, "PRODUCT_MAJOR", "getsa_ProductMajor", -2, -2),
            (psd.BuildVersionInfo, BUILD_INFO, "ASSEMBLY_VERSION", "getsa_AssemblyVersion", "26.8", "26.8"),
        ]
        for cls, owner, name, entry, answer, expected in reads:
            with self.subTest(name=name):
                self.answer(owner, entry, answer)
                value = getattr(cls, name)
                self.assertEqual(value, expected)
                self.assertIs(type(value), type(expected))
                self.assertEqual(self.entry_calls(), [(owner, entry, [])])

    def test_set_methods(self):
        psd = self.psd
        cache, fonts = psd.Cache, psd.FontSettings
        names, pair = ["a", "b"], ("a", "b")
        self.keep_static_fields(CACHE, "setsa_CacheType", "setsa_ExactReallocateOnly", "setsa_CacheFolder")
        self.keep_static_fields(FONT_SETTINGS, "setsa_GetSystemAlternativeFont")
        cases = [
            (case("set_cache_type(1)", lambda: cache.set_cache_type(1)),
             Refused(TypeError, "can't build CacheType value from 'int'")),
            (case("set_cache_type(CACHE_IN_MEMORY_ONLY)",
                  lambda: cache.set_cache_type(psd.CacheType.CACHE_IN_MEMORY_ONLY)),
             (CACHE, "setsa_CacheType", [2])),
            (case("set_exact_reallocate_only(1)", lambda: cache.set_exact_reallocate_only(1)),
             Refused(TypeError, "can't build bool from 'int'")),
            (case("set_exact_reallocate_only(True)", lambda: cache.set_exact_reallocate_only(True)),
             (CACHE, "setsa_ExactReallocateOnly", [1])),
            (case("set_cache_folder(None)", lambda: cache.set_cache_folder(None)),
             (CACHE, "setsa_CacheFolder", [None])),
            (case("set_cache_folder(5)", lambda: cache.set_cache_folder(5)),
             Refused(TypeError, "can't build String from '%s'" % "int")),
            (case("set_max_memory_for_cache(True)", lambda: cache.set_max_memory_for_cache(True)),
             Refused(TypeError, "integer argument expected, got 'bool'")),
            (case("set_max_memory_for_cache(value=1)", lambda: cache.set_max_memory_for_cache(value=1)),
             Refused(TypeError, None)),
            (case("set_defaults()", lambda: cache.set_defaults()), (CACHE, "call_000_SetDefaults", [])),
            (case("set_fonts_folders(list, True)", lambda: fonts.set_fonts_folders(names, True)),
             (FONT_SETTINGS, "call_000_SetFontsFolders", [record(2, id(names)), 1])),
            (case("set_fonts_folders(tuple, True)", lambda: fonts.set_fonts_folders(pair, True)),
             (FONT_SETTINGS, "call_000_SetFontsFolders", [record(3, id(pair)), 1])),
            (case("set_fonts_folders(list, 1)", lambda: fonts.set_fonts_folders(names, 1)),
             Refused(TypeError, "can't build bool from 'int'")),
            (case("set_get_system_alternative_font(True)",
                  lambda: fonts.set_get_system_alternative_font(True)),
             (FONT_SETTINGS, "setsa_GetSystemAlternativeFont", [1])),
            (case("set_default_font_name(3)", lambda: fonts.set_default_font_name(3)),
             Refused(TypeError, "can't build String from 'int'")),
        ]
        self.run_cases(cases)
        self.answer(FONT_SETTINGS, "getsa_GetSystemAlternativeFont", 1)
        with self.assertRaises(TypeError):
            fonts.get_system_alternative_font()  # a bool, not a method
        for cls in (psd.Cache, psd.FontSettings, psd.memorymanagement.Configuration, psd.OpenTypeFontsCache,
                    psd.BuildVersionInfo):
            with self.assertRaises(TypeError) as caught:
                cls()
            self.assertEqual(str(caught.exception), "type has no available constructor")

    def test_custom_font_data_lends_its_bytes_for_the_call(self):
        psd = self.psd
        data = bytearray(b"font")
        try:
            psd.customfonthandler.CustomFontData("n", data)
        except RuntimeError:
            pass
        self.assertEqual(self.member_calls(), [("ctor_000_CustomFontData", ["n", {"bytes": 4}])])
        data.extend(b"more")  # no view is left on it
        with self.assertRaises(TypeError) as caught:
            psd.customfonthandler.CustomFontData("n", "text")
        self.assertEqual(str(caught.exception), "can't build byte[] from 'str'")
        try:
            psd.customfonthandler.CustomFontData("n", None)
        except RuntimeError:
            pass
        self.assertEqual(self.member_calls(), [("ctor_000_CustomFontData", ["n", None])])


if __name__ == "__main__":
    unittest.main()

"""The layer check of the build: the tree as it stands passes, and an include planted in
a copy, pointing up from each kind of lower layer, fails it by file, line and layer."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

PROJECT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CHECK = os.path.join(PROJECT, "scripts", "check_layers.py")
LAYER_FOLDERS = ("protocol", "host", "runtime", "frame", "interop", "containers", "api", "module")


def run_check(root):
    return subprocess.run([sys.executable, CHECK, root], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          universal_newlines=True)


class LayerCheckTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.copy = tempfile.mkdtemp()
        for folder in LAYER_FOLDERS:
            shutil.copytree(os.path.join(PROJECT, folder), os.path.join(cls.copy, folder))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.copy)

    def test_tree_passes(self):
        result = run_check(PROJECT)
        self.assertEqual((result.returncode, result.stderr), (0, ""))

    def test_planted_includes_fail(self):
        # (file planted in, include, layer it reaches)
        cases = [
            ("runtime/errors.cpp", "../frame/member_calls.h", "frame"),
            ("runtime/errors.cpp", "member_calls.h", "frame"),  # found through the include path
            ("runtime/callbacks/callback_tables.cpp", "../../interop/stream_argument.h", "interop"),
            ("protocol/protocol.h", "../runtime/errors.h", "runtime"),
            ("host/host.cpp", "../containers/arrays/typed_arrays.h", "containers"),
            ("frame/member_calls.cpp", "../interop/stream_argument.h", "interop"),
            ("interop/callouts.cpp", "../containers/arrays/typed_arrays.h", "containers"),
            ("containers/arrays/typed_arrays.cpp", "../../module/registration.h", "module"),
            ("interop/interop_types.cpp", "../module/entry.h", "module"),
        ]
        for planted, include, layer in cases:
            with self.subTest(planted=planted, include=include):
                path = os.path.join(self.copy, planted)
                with open(path) as source:
                    original = source.read()
                try:
                    with open(path, "w") as source:
                        source.write('#include "%s"\n' % include + original)
                    result = run_check(self.copy)
                finally:
                    with open(path, "w") as source:
                        source.write(original)
                self.assertEqual(result.returncode, 1)
                self.assertIn("%s:1: " % planted, result.stderr)
                self.assertIn("from %s/, a layer above it" % layer, result.stderr)

    def test_includes_down_and_within_pass(self):
        path = os.path.join(self.copy, "module", "entry.cpp")
        with open(path) as source:
            original = source.read()
        try:
            with open(path, "w") as source:
                source.write('#include "../containers/arrays/typed_arrays.h"\n#include "registration.h"\n' + original)
            self.assertEqual(run_check(self.copy).returncode, 0)
        finally:
            with open(path, "w") as source:
                source.write(original)


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""scripts/check-layers on a small tree laid out like ours: it passes on
the clean tree and fails, naming file, line and edge, on each planted
include that runs against the layering."""

import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "check-layers"

# One file per library, each including what its layer allows.
CLEAN_TREE = {
    "src/settings/launcher_settings.hpp": "#pragma once\n#include <string>\n",
    "src/settings/launcher_settings.cpp":
        '#include "settings/launcher_settings.hpp"\n#include "build_settings.hpp"\n',
    "src/platform/process.hpp": '#pragma once\n#include "settings/launcher_settings.hpp"\n',
    "src/platform/process_posix.cpp":
        '#include <spawn.h>\n#include <sys/wait.h>\n#include <unistd.h>\n#include "process.hpp"\n',
    "src/platform/process_windows.cpp": "#include <windows.h>\n#include <winsock2.h>\n",
    "src/util/text.hpp": '#include "platform/process.hpp"\n#include <string_view>\n',
    "src/config/config_document.hpp": '#include "util/text.hpp"\n',
    "src/net/http_transfer.cpp": '#include <curl/curl.h>\n#include "util/text.hpp"\n',
    "src/patcher/patcher_snapshot.hpp": "#pragma once\n",
    "src/patcher/patcher.hpp": '#pragma once\n#include "patcher/check/verified_files.hpp"\n',
    "src/patcher/patcher.cpp":
        '#include <openssl/evp.h>\n#include "net/http_transfer.hpp"\n'
        '#include "patcher_snapshot.hpp"\n#include "patcher/download/file_download.hpp"\n',
    "src/patcher/tree/patch_info.hpp": "#pragma once\n#include <string>\n",
    "src/patcher/tree/patch_info.cpp":
        '#include "patch_info.hpp"\n#include "config/config_document.hpp"\n'
        '#include "util/text.hpp"\n',
    "src/patcher/release/signed_release.cpp":
        '#include <openssl/evp.h>\n#include "patcher/tree/patch_info.hpp"\n',
    "src/patcher/check/verified_files.hpp": '#pragma once\n#include "patcher/tree/patch_info.hpp"\n',
    "src/patcher/check/local_check.cpp":
        '#include "patcher/patcher.hpp"\n#include "verified_files.hpp"\n',
    "src/patcher/download/file_download.cpp":
        '#include "net/http_transfer.hpp"\n#include "patcher/patcher.hpp"\n'
        '#include "patcher/check/verified_files.hpp"\n',
    "src/ui/model/window_model.hpp": '#pragma once\n#include "util/text.hpp"\n',
    "src/ui/model/input.cpp": '#include "ui/model/window_model.hpp"\n#include "window_model.hpp"\n',
    "src/ui/canvas.hpp": "#pragma once\n",
    "src/ui/canvas.cpp":
        '#include <SDL.h>\n#include <SDL_ttf.h>\n#include "ui/model/window_model.hpp"\n',
    "src/ui/screen.cpp": '#include <SDL.h>\n#include "ui/canvas.hpp"\n',
    "src/ui/paint.cpp":
        '#include "patcher/patcher_snapshot.hpp"\n#include "resources/resource_table.hpp"\n'
        '#include "ui/canvas.hpp"\n',
    "src/ui/preview/preview_main.cpp": '#include <SDL.h>\n#include "ui/screen.hpp"\n',
    "src/play/controller.cpp":
        '#include "ui/paint.hpp"\n#include "ui/model/input.hpp"\n#include "patcher/patcher.hpp"\n',
    "src/presence/presence.cpp": '#include <nlohmann/json.hpp>\n#include "util/text.hpp"\n',
    "src/tools/publish.cpp": '#include <httplib.h>\n#include "patcher/patcher.hpp"\n',
    "src/app/launcher/main.cpp":
        '#include <SDL.h>\n#include "play/controller.hpp"\n#include "presence/presence.hpp"\n'
        '#include "tools/publish.hpp"\n',
}

# Each planted include: the file, the line added to its end, and what the
# report must say.
PLANTED = [
    ("src/ui/paint.cpp", '#include "play/nickname.hpp"', "ui -> play"),
    ("src/ui/screen.cpp", '#include "net/http_transfer.hpp"', "ui -> net"),
    ("src/ui/paint.cpp", '#include "app/launcher/main_sequence.hpp"', "ui -> app"),
    ("src/patcher/patcher.cpp", '#include "ui/paint.hpp"', "patcher -> ui"),
    ("src/patcher/patcher.cpp", '#include "app/settings/launcher_settings.hpp"', "patcher -> app"),
    ("src/tools/publish.cpp", '#include "ui/canvas.hpp"', "tools -> ui"),
    ("src/settings/launcher_settings.cpp", '#include "util/text.hpp"', "settings -> util"),
    ("src/platform/process_posix.cpp", '#include "util/text.hpp"', "platform -> util"),
    ("src/net/http_transfer.cpp", '#include "patcher/patcher_snapshot.hpp"', "net -> patcher"),
    # The formats of an update tree stand alone: no Patcher, no network, even
    # through a path relative to the file.
    ("src/patcher/tree/patch_info.cpp", '#include "patcher/patcher.hpp"', "patcher/tree -> patcher"),
    ("src/patcher/tree/patch_info.cpp", '#include "../patcher.hpp"', "patcher/tree -> patcher"),
    ("src/patcher/tree/patch_info.cpp", '#include "net/http_session.hpp"', "patcher/tree -> net"),
    ("src/patcher/release/signed_release.cpp", '#include "patcher/check/local_check.hpp"',
     "patcher/release -> patcher/check"),
    ("src/patcher/check/local_check.cpp", '#include "net/http_session.hpp"',
     "patcher/check -> net"),
    ("src/ui/paint.cpp", '#include "patcher/tree/patch_info.hpp"', "ui -> patcher/tree"),
    ("src/presence/presence.cpp", '#include "play/controller.hpp"', "presence -> play"),
    ("src/ui/paint.cpp", "#include <SDL.h>", "ui -> SDL"),
    # The window's model draws nothing and knows no engine, by either spelling.
    ("src/ui/model/input.cpp", "#include <SDL.h>", "ui/model -> SDL"),
    ("src/ui/model/window_model.hpp", '#include "ui/canvas.hpp"', "ui/model -> ui"),
    ("src/ui/model/input.cpp", '#include "../canvas.hpp"', "ui/model -> ui"),
    ("src/ui/model/input.cpp", '#include "patcher/patcher_snapshot.hpp"', "ui/model -> patcher"),
    ("src/tools/publish.cpp", '#include "ui/model/window_model.hpp"', "tools -> ui/model"),
    ("src/play/controller.cpp", "#include <SDL_image.h>", "play -> SDL"),
    ("src/util/text.hpp", "#include <unistd.h>", "util -> operating system"),
    ("src/patcher/patcher.cpp", "#  include <sys/stat.h>", "patcher -> operating system"),
    ("src/presence/presence.cpp", "#include <winsock2.h>", "presence -> operating system"),
]


def write_tree(root, files):
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


def run_check(root):
    return subprocess.run([sys.executable, str(SCRIPT), "--root", str(root)],
                          capture_output=True, text=True, check=False)


class CheckLayersTest(unittest.TestCase):
    def setUp(self):
        self.root = Path(tempfile.mkdtemp(prefix="check-layers-"))
        write_tree(self.root, CLEAN_TREE)

    def tearDown(self):
        shutil.rmtree(self.root)

    def test_clean_tree_passes(self):
        result = run_check(self.root)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout.count("\n"), 1, result.stdout)

    def test_each_planted_include_fails_and_is_named(self):
        for file, include, edge in PLANTED:
            with self.subTest(file=file, include=include):
                path = self.root / file
                clean = path.read_text()
                path.write_text(clean + include + "\n")
                line = clean.count("\n") + 1
                try:
                    result = run_check(self.root)
                finally:
                    path.write_text(clean)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                reported = result.stdout.splitlines()
                self.assertEqual(len(reported), 1, result.stdout)
                self.assertTrue(reported[0].startswith(f"{file}:{line}: {edge} "), reported[0])

    def test_every_violation_is_reported(self):
        for file, include, _ in PLANTED[:3]:
            path = self.root / file
            path.write_text(path.read_text() + include + "\n")
        result = run_check(self.root)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(len(result.stdout.splitlines()), 3, result.stdout)

    def test_a_folder_missing_from_the_table_fails(self):
        write_tree(self.root, {"src/extras/thing.cpp": '#include "util/text.hpp"\n'})
        result = run_check(self.root)
        self.assertEqual(result.returncode, 1)
        self.assertIn("src/extras/thing.cpp: folder 'extras' is not in the layer table",
                      result.stdout)


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""The install a player gets, from a finished build folder.

  install_test.py BUILD_FOLDER BUILD_TYPE

`cmake --install` into a temporary prefix must lay out the launcher and
kestrel as programs in bin/ (stripped unless the build is a Debug one),
kestrelmor-play beside them, a menu entry that starts it with an icon that
exists, and the notices; cpack must make a .deb holding the same. And
kestrelmor-play must put the launcher into a game folder and start it there,
keeping a Launcher.exe that is already there: the folder named, else the
community's own folder, never Steam's unless named.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

BUILD = None
BUILD_TYPE = None


def run(*arguments, **options):
    return subprocess.run([str(argument) for argument in arguments], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, timeout=240, **options)


def is_stripped(program):
    sections = run("readelf", "-S", "-W", program).stdout
    return ".symtab" not in sections and ".debug_info" not in sections


def tree_of(folder):
    """Every file below the folder with its content."""
    return {path.relative_to(folder).as_posix(): path.read_bytes()
            for path in folder.rglob("*") if path.is_file()}


class InstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp(prefix="launcher-install-"))
        cls.prefix = cls.work / "prefix"
        installed = run("cmake", "--install", BUILD, "--prefix", cls.prefix)
        if installed.returncode != 0:
            raise RuntimeError("cmake --install failed:\n" + installed.stdout + installed.stderr)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def test_programs_entry_icon_and_notices_are_laid_out_for_a_player(self):
        files = sorted(path.relative_to(self.prefix).as_posix()
                       for path in self.prefix.rglob("*") if path.is_file())
        self.assertEqual(files, [
            "bin/kestrel",
            "bin/kestrelmor-launcher",
            "bin/kestrelmor-play",
            "share/applications/kestrelmor-launcher.desktop",
            "share/doc/kestrelmor-launcher/OFL.txt",
            "share/doc/kestrelmor-launcher/THIRD-PARTY-NOTICES.txt",
            "share/doc/kestrelmor-launcher/licences/Apache-2.0.txt",
            "share/icons/hicolor/256x256/apps/kestrelmor-launcher.png",
        ])
        for program in ("kestrel", "kestrelmor-launcher", "kestrelmor-play"):
            self.assertTrue(os.access(self.prefix / "bin" / program, os.X_OK), program)
        if BUILD_TYPE != "Debug":
            for program in ("kestrel", "kestrelmor-launcher"):
                self.assertTrue(is_stripped(self.prefix / "bin" / program), program)

        entry = (self.prefix / "share/applications/kestrelmor-launcher.desktop").read_text()
        lines = dict(line.split("=", 1) for line in entry.splitlines() if "=" in line)
        self.assertEqual(lines["Exec"], "kestrelmor-play")
        self.assertEqual(lines["Icon"], "kestrelmor-launcher")

        notices = (self.prefix / "share/doc/kestrelmor-launcher/THIRD-PARTY-NOTICES.txt").read_text()
        for name in ("SDL2", "SDL2_image", "SDL2_ttf", "FreeType", "libcurl", "OpenSSL",
                     "nlohmann-json", "Titillium Web"):
            self.assertIn(name, notices)

        help_text = run(self.prefix / "bin/kestrel", "--help")
        self.assertEqual(help_text.returncode, 0, help_text.stderr)
        self.assertIn("publish", help_text.stdout)

    def test_kestrelmor_play_starts_the_launcher_in_the_communitys_folder_unless_told(self):
        # A stand-in for the launcher that says where it runs from.
        programs = self.work / "fake-bin"
        programs.mkdir()
        shutil.copy(self.prefix / "bin/kestrelmor-play", programs)
        (programs / "kestrelmor-launcher").write_text(
            "#!/bin/sh\necho \"started $0 in $(pwd)\"\n")
        (programs / "kestrelmor-launcher").chmod(0o755)
        play = programs / "kestrelmor-play"
        home = self.work / "home"
        own = home / ".local/share/DayZ Kestrelmor"
        data = self.work / "data"
        # Steam's DayZ as a player has it: the launcher must not go there
        # unless the player names it.
        steam_game = home / ".local/share/Steam/steamapps/common/DayZ"
        for name in ("DayZ_x64.exe", "steam_appid.txt", "dta/core.pbo",
                     "!Workshop/@SomeMod/mod.cpp"):
            (steam_game / name).parent.mkdir(parents=True, exist_ok=True)
            (steam_game / name).write_text(f"Steam's {name}\n")
        steam_before = tree_of(steam_game)
        given = self.work / "games" / "DayZ Kestrelmor"
        given.mkdir(parents=True)
        environment = {"PATH": os.environ["PATH"], "HOME": str(home)}

        cases = [
            ("no folder: the community's own, made", [], {}, own),
            ("no folder, XDG_DATA_HOME", [], {"XDG_DATA_HOME": str(data)},
             data / "DayZ Kestrelmor"),
            ("no folder, a relative XDG_DATA_HOME is ignored", [],
             {"XDG_DATA_HOME": "relative"}, own),
            ("a folder given", [given], {}, given),
            ("KESTRELMOR_GAME_FOLDER", [], {"KESTRELMOR_GAME_FOLDER": str(given)}, given),
            ("the argument before the variable", [given],
             {"KESTRELMOR_GAME_FOLDER": str(steam_game)}, given),
            ("Steam's folder when named", [steam_game], {}, steam_game),
        ]
        for name, arguments, variables, folder in cases:
            with self.subTest(name):
                if folder in (own, data / "DayZ Kestrelmor"):
                    shutil.rmtree(folder, ignore_errors=True)
                (folder / "Launcher.exe").unlink(missing_ok=True)
                started = run(play, *arguments, env={**environment, **variables})
                self.assertEqual(started.returncode, 0, started.stderr)
                self.assertEqual(started.stdout.strip(),
                                 f"started {folder}/Launcher.exe in {folder}")
                if folder != steam_game:
                    self.assertEqual(tree_of(steam_game), steam_before,
                                     "Steam's folder was changed")
        (steam_game / "Launcher.exe").unlink()

        # The launcher updates its folder only when the name passes the
        # game-folder rule; kestrel sync applies the same rule.
        kestrel = self.prefix / "bin/kestrel"
        for folder, passes in ((own, True), (self.work / "games", False)):
            synced = run(kestrel, "sync", "--game", folder, "--patch-server",
                         "http://127.0.0.1:9", env=environment)
            self.assertEqual("not a game folder" not in synced.stderr, passes,
                             f"{folder}: {synced.stderr}")

        # A launcher already in the folder (perhaps updated since) is kept.
        (given / "Launcher.exe").write_text("#!/bin/sh\necho updated launcher\n")
        kept = run(play, given, env=environment)
        self.assertEqual(kept.stdout.strip(), "updated launcher")

        for name, arguments, variables, message in (
                ("a missing folder", [self.work / "nowhere"], {}, "is not a folder"),
                ("an unknown option", ["--folder"], {}, "unknown option --folder"),
                ("no home", [], {"HOME": ""}, "HOME is not set"),
                ("a file where the own folder goes", [],
                 {"XDG_DATA_HOME": str(self.work / "fake-bin/kestrelmor-launcher")},
                 "cannot create the game folder")):
            with self.subTest(name):
                failed = run(play, *arguments, env={**environment, **variables})
                self.assertEqual(failed.returncode, 1, failed.stdout)
                self.assertIn(message, failed.stderr)
        self.assertEqual(tree_of(steam_game), steam_before, "Steam's folder was changed")

        help_text = run(play, "--help")
        self.assertEqual(help_text.returncode, 0, help_text.stderr)
        for words in ("kestrelmor-play [GAME_FOLDER]", "KESTRELMOR_GAME_FOLDER",
                      '"DayZ Kestrelmor"', "Steam's DayZ folder is used only"):
            self.assertIn(words, help_text.stdout)

    def test_cpack_makes_a_deb_with_the_programs(self):
        packages = self.work / "packages"
        made = run("cpack", "-G", "DEB", "-B", packages, cwd=BUILD)
        self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
        debs = list(packages.glob("*.deb"))
        self.assertEqual(len(debs), 1, made.stdout)
        listed = run("dpkg-deb", "-c", debs[0]).stdout
        for path in ("./usr/bin/kestrel", "./usr/bin/kestrelmor-launcher",
                     "./usr/bin/kestrelmor-play",
                     "./usr/share/applications/kestrelmor-launcher.desktop",
                     "./usr/share/doc/kestrelmor-launcher/THIRD-PARTY-NOTICES.txt"):
            self.assertIn(path, listed)
        depends = run("dpkg-deb", "-f", debs[0], "Depends").stdout
        self.assertIn("libcurl", depends)


if __name__ == "__main__":
    BUILD = Path(sys.argv.pop(1))
    BUILD_TYPE = sys.argv.pop(1) if len(sys.argv) > 1 else ""
    unittest.main(verbosity=2)

#!/usr/bin/env python3
"""Power cuts right after a step reports success, on loop-mounted XFS and ext4.

  powercut_test.py KESTREL LAUNCHER

Each row runs a step on a file system of its own (a loop-mounted image),
waits for it to report success, then cuts the power the way a crash does:
`xfs_io -x -c "shutdown -f"` commits the journal and drops every byte not
yet on the disk (XFS, and ext4 through the same request). The image is then
mounted again, and every file the step wrote must hold what it reported,
never an empty or short file; a release switched by a link may be the old
or the new one, each whole. Needs root, loop devices, mkfs.xfs, mkfs.ext4 and
xfs_io: elsewhere it exits with 77, which ctest reports as skipped.
"""

import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

KESTREL = None
LAUNCHER = None
SKIPPED = 77
LARGE_SIZE = 6 * 1024 * 1024  # above the block-map threshold: updated through blocks


def run(*arguments, check=True, **options):
    completed = subprocess.run([str(argument) for argument in arguments], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, timeout=240, **options)
    if check and completed.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, arguments))} exited {completed.returncode}:\n"
                             f"{completed.stdout}{completed.stderr}")
    return completed


def why_not_here():
    """The reason these rows cannot run on this machine, else None."""
    if os.geteuid() != 0:
        return "mounting images needs root"
    for tool in ("mkfs.xfs", "mkfs.ext4", "xfs_io", "losetup", "mount"):
        if shutil.which(tool) is None:
            return f"{tool} is missing (scripts/setup installs it)"
    if subprocess.run(["losetup", "-f"], stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL).returncode != 0:
        return "no free loop device"
    return None


def pattern(size, seed):
    block = bytes((seed * 13 + i * 7) % 251 for i in range(4096))
    return (block * (size // len(block) + 1))[:size]


def game_version(version):
    """The game at a version: small files, one file per version, and a
    large file whose blocks differ from one version to the next at a few
    places only."""
    files = {f"addons/mod{i:02}.pbo": pattern(3000 + i * 101, i + version * 50) for i in range(24)}
    files[f"addons/only_v{version}.pbo"] = pattern(70_000, 90 + version)
    large = bytearray(pattern(LARGE_SIZE, 7))
    for offset in (100_000, 3_000_000, 5_500_000):
        large[offset:offset + 5000] = pattern(5000, 100 + version)
    files["addons/large.pbo"] = bytes(large)
    files["DayZ_x64.exe"] = pattern(40_000, 150 + version)
    return files


def write_tree(folder, files):
    for name, content in files.items():
        path = folder / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(content)


def folder_files(folder):
    return {path.relative_to(folder).as_posix(): path.read_bytes()
            for path in Path(folder).rglob("*") if path.is_file() and
            ".kestrel-partial" not in path.relative_to(folder).parts}


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Image:
    """A file system of its own in an image file, mounted through a loop device."""

    def __init__(self, work, kind):
        self.kind = kind
        self.folder = Path(tempfile.mkdtemp(prefix=f"{kind}-", dir=work))
        self.file = self.folder / "image"
        self.mount_point = self.folder / "mounted"
        self.mount_point.mkdir()
        with open(self.file, "wb") as image:
            image.truncate(320 * 1024 * 1024)
        run(f"mkfs.{kind}", "-q", *(["-F"] if kind == "ext4" else []), self.file)
        self.mount()

    def mount(self):
        run("mount", "-o", "loop", self.file, self.mount_point)

    def cut(self):
        """The power goes: what is not on the disk is lost."""
        run("xfs_io", "-x", "-c", "shutdown -f", self.mount_point)
        end_processes_below(self.mount_point)
        run("umount", self.mount_point)
        self.mount()

    def sync(self):
        run("sync", "-f", self.mount_point)

    def remove(self):
        end_processes_below(self.mount_point)
        run("umount", self.mount_point, check=False)
        shutil.rmtree(self.folder, ignore_errors=True)


def end_processes_below(folder):
    """Programs started from the image (a launcher the hand-over started)
    would keep it busy."""
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            executable = os.readlink(entry / "exe")
        except OSError:
            continue
        if executable.startswith(str(folder) + "/"):
            try:
                os.kill(int(entry.name), signal.SIGKILL)
            except ProcessLookupError:
                pass
    time.sleep(0.2)


class PowerCutTest(unittest.TestCase):
    """One row per step; each runs on XFS and on ext4."""

    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp(prefix="launcher-powercut-"))
        cls.launcher = cls.work / "launcher"
        cls.launcher.write_bytes(pattern(30_000, 250))
        cls.sources = {}
        for version in (1, 2):
            cls.sources[version] = cls.work / f"DayZ-v{version}"
            write_tree(cls.sources[version], game_version(version))
        cls.port = free_port()
        cls.address = f"http://127.0.0.1:{cls.port}"
        cls.served = cls.work / "served"
        cls.served.mkdir()
        cls.server = subprocess.Popen(
            [KESTREL, "serve", str(cls.served), "--port", str(cls.port)],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        cls.server.stdout.readline()  # "Serving ... at ..." once it listens
        # The reference trees the publish rows must leave.
        cls.published = {}
        for version in (1, 2):
            cls.published[version] = cls.work / f"published-v{version}"
            cls.publish(version, cls.published[version])
            cls.published[version] = folder_files(cls.published[version])

    @classmethod
    def tearDownClass(cls):
        cls.server.send_signal(signal.SIGTERM)
        cls.server.wait(timeout=30)
        shutil.rmtree(cls.work, ignore_errors=True)

    @classmethod
    def publish(cls, version, out):
        return run(KESTREL, "publish", "--game", cls.sources[version], "--launcher", cls.launcher,
                   "--out", out, "--server", cls.address)

    def sync(self, game):
        data = self.work / "data"
        data.mkdir(exist_ok=True)
        environment = dict(os.environ, LOCALAPPDATA=str(data), XDG_DATA_HOME=str(data))
        # A row may put the old release in place by hand: the sync takes the
        # folder as the community's without asking.
        return run(KESTREL, "sync", "--game", game, "--patch-server", self.address,
                   "--on-report", "stop", "--adopt", env=environment)

    def serve_version(self, version):
        self.publish(version, self.served)

    def on_each_file_system(self, step):
        for kind in ("xfs", "ext4"):
            with self.subTest(file_system=kind):
                image = Image(self.work, kind)
                try:
                    step(image)
                finally:
                    image.remove()

    def assert_tree(self, folder, expected, what):
        found = folder_files(folder)
        broken = sorted(name for name, content in expected.items()
                        if found.get(name) != content)
        self.assertEqual(broken, [], f"{what}: files not as reported after the cut: " +
                         ", ".join(f"{name} ({len(found.get(name, b''))} of "
                                   f"{len(expected[name])} bytes)" for name in broken))

    def test_fresh_sync(self):
        self.serve_version(1)

        def step(image):
            game = image.mount_point / "DayZ"
            self.sync(game)
            image.cut()
            self.assert_tree(game, game_version(1), f"fresh sync on {image.kind}")

        self.on_each_file_system(step)

    def test_update_whole_files_and_from_blocks(self):
        def step(image):
            game = image.mount_point / "DayZ"
            write_tree(game, game_version(1))
            image.sync()
            self.serve_version(2)
            synced = self.sync(game).stdout
            # The large file was built from its old version's blocks.
            counts = re.search(r"Fetched (\d+) bytes of game files; whole downloads of the "
                               r"updated files are (\d+) bytes", synced)
            self.assertTrue(counts and int(counts[1]) < int(counts[2]) // 4, synced)
            image.cut()
            self.assert_tree(game, game_version(2), f"update on {image.kind}")

        self.on_each_file_system(step)

    def test_publish_in_place(self):
        def step(image):
            tree = image.mount_point / "tree"
            self.publish(1, tree)
            image.sync()
            self.publish(2, tree)
            image.cut()
            self.assert_tree(tree, self.published[2], f"publish in place on {image.kind}")

        self.on_each_file_system(step)

    def test_publish_to_a_new_folder_and_switch(self):
        def step(image):
            releases = image.mount_point / "releases"
            current = image.mount_point / "current"
            self.publish(1, releases / "1")
            os.symlink(releases / "1", current)
            image.sync()
            self.publish(2, releases / "2")
            # The hosting guide's switch: a new link renamed over the old one.
            run("ln", "-sfn", releases / "2", image.mount_point / "current.new")
            run("mv", "-T", image.mount_point / "current.new", current)
            image.cut()
            release = Path(os.readlink(current)).name
            self.assertIn(release, ("1", "2"))
            self.assert_tree(current, self.published[int(release)],
                             f"release {release} switched to on {image.kind}")

        self.on_each_file_system(step)

    def test_launcher_hand_over(self):
        if LAUNCHER is None:
            self.skipTest("this build has no launcher")
        new_launcher = Path(LAUNCHER).read_bytes()

        def step(image):
            folder = image.mount_point / "DayZ"
            folder.mkdir()
            installed = folder / "Launcher.exe"
            installed.write_bytes(pattern(30_000, 251))
            image.sync()
            latest = folder / "latest_launcher.exe"
            shutil.copy(LAUNCHER, latest)
            os.chmod(latest, 0o755)
            data = self.work / "data"
            environment = dict(os.environ, LOCALAPPDATA=str(data), XDG_DATA_HOME=str(data),
                               SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
            environment.pop("DISPLAY", None)
            # The started Launcher.exe keeps running: no pipe to wait on.
            handed_over = subprocess.run([str(latest), "-update"], cwd=folder, env=environment,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                         timeout=120)
            self.assertEqual(handed_over.returncode, 0)
            # The hand-over ends once the new Launcher.exe is started.
            image.cut()
            self.assertTrue(installed.read_bytes() == new_launcher,
                            f"Launcher.exe after the hand-over and a cut on {image.kind}: "
                            f"{installed.stat().st_size} bytes, not the new launcher's "
                            f"{len(new_launcher)}")

        self.on_each_file_system(step)


if __name__ == "__main__":
    KESTREL = sys.argv[1]
    LAUNCHER = sys.argv[2] if len(sys.argv) > 2 and sys.argv[2] else None
    reason = why_not_here()
    if reason:
        print(f"skipped: {reason}")
        sys.exit(SKIPPED)
    unittest.main(argv=sys.argv[:1], verbosity=2)

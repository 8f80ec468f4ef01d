#!/usr/bin/env python3
"""scripts/lib.sh, the helpers the benchmarks and end-to-end scripts share,
run in bash as they use them: the arithmetic on tables of cases, the
waiting against its deadline, the argument check, and the two servers,
a real nginx and `kestrel serve`, up and refusing.

    lib_test.py KESTREL
"""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request
from contextlib import contextmanager
from pathlib import Path

LIBRARY = Path(__file__).resolve().parents[2] / "scripts" / "lib.sh"
KESTREL = None


def bash(script, *arguments, cwd=None):
    """Runs the script in bash with the library sourced."""
    return subprocess.run(["bash", "-c", f'source "{LIBRARY}"\n{script}', "lib_test", *arguments],
                          capture_output=True, text=True, check=False, cwd=cwd, timeout=60)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


@contextmanager
def taken_port():
    """A port of 127.0.0.1 that another program listens on."""
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        yield taken.getsockname()[1]


def process_runs(pid):
    """True while the process runs and is not a zombie."""
    try:
        state = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
    except (FileNotFoundError, ProcessLookupError):
        return False
    return state != "Z"


def stop(pid):
    """Ends a server the script left running (no longer our child) and waits
    until it is gone, so that its folder can go."""
    os.kill(pid, 15)
    deadline = time.monotonic() + 10
    while process_runs(pid) and time.monotonic() < deadline:
        time.sleep(0.05)


class ArithmeticTest(unittest.TestCase):
    def test_table(self):
        cases = [
            # call, expected output
            ("ratio 3 2", "1.50"),
            ("ratio 7 2 1", "3.5"),
            ("ratio 0 5", "0.00"),
            ("ratio 1 0", "-"),  # a reference too quick to measure
            ("ratio 1 0.000", "-"),
            ("ratio 1 -2", "-"),
            ("ratio 1 ''", "-"),
            ("minimum 2.5 ''", "2.5"),  # no best yet
            ("minimum 2.5 10", "2.5"),  # compared as numbers, not as text
            ("minimum 10 2.5", "2.5"),
            ("minimum 3 3", "3"),
            ("elapsed 1.5 3.25", "1.75"),
            ("elapsed 1.5 3.25 3", "1.750"),
        ]
        for call, expected in cases:
            with self.subTest(call=call):
                result = bash(call)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.strip(), expected)

    def test_fetch_list_config_names_every_listed_file_with_forward_slashes(self):
        with tempfile.TemporaryDirectory() as folder:
            listing = Path(folder) / "checksums.txt"
            listing.write_text("addons\\ai.pbo\t0123\t12\nreadme.txt\t4567\t3\n")
            result = bash('fetch_list_config "$1" http://host/dayz/ /out', str(listing))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines(), [
            'url = "http://host/dayz/addons/ai.pbo"', 'output = "/out/addons/ai.pbo"',
            'url = "http://host/dayz/readme.txt"', 'output = "/out/readme.txt"',
        ])


class WaitUntilTest(unittest.TestCase):
    def test_conditions(self):
        # (condition, seconds, status, least and most seconds taken)
        cases = [
            ("true", 5, 0, 0.0, 1.0),
            ("false", 1, 1, 0.9, 5.0),
            # Complaints of a condition that does not hold yet are dropped.
            ("ls /no/such/folder", 1, 1, 0.9, 5.0),
            # Holds once a file appears, half a second in.
            ("test -e \"$1/ready\"", 10, 0, 0.4, 5.0),
        ]
        for condition, seconds, status, least, most in cases:
            with self.subTest(condition=condition), tempfile.TemporaryDirectory() as folder:
                started = time.monotonic()
                result = bash(f'(sleep 0.5; touch "$1/ready") &\n'
                              f'wait_until {seconds} {condition}; echo "status $?"', folder)
                taken = time.monotonic() - started
                self.assertEqual(result.stdout.strip(), f"status {status}")
                self.assertEqual(result.stderr, "")
                self.assertTrue(least <= taken <= most, f"took {taken:.2f} s")


class ArgumentsTest(unittest.TestCase):
    SCRIPT = ('usage() { echo "the usage"; }\n'
              'help_or_no_arguments "try: unknown argument \'${1:-}\'" "$@"\n'
              'echo "went on"')

    def test_table(self):
        cases = [
            # arguments, status, standard output, standard error
            ([], 0, "went on\n", ""),
            (["--help"], 0, "the usage\n", ""),
            (["-h", "more"], 0, "the usage\n", ""),
            (["extra"], 2, "", "try: unknown argument 'extra'\n"),
        ]
        for arguments, status, out, err in cases:
            with self.subTest(arguments=arguments):
                result = bash(self.SCRIPT, *arguments)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (status, out, err))


class ServersTest(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="lib-test-"))
        (self.folder / "tree").mkdir()
        (self.folder / "tree" / "hello.txt").write_text("hello\n")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def fetch(self, address):
        with urllib.request.urlopen(address, timeout=10) as answer:
            return answer.read().decode()

    def test_nginx_serves_the_root_and_takes_more_directives(self):
        port = free_port()
        nginx = self.folder / "nginx"
        result = bash('start_nginx "$1" "$2" "$3" "log_format short \'\\$status \\$request_uri\';" '
                      '"access_log $1/access.log short;" >/dev/null 2>&1\n'
                      'echo "status $? pid $nginx_pid"',
                      str(nginx), str(port), str(self.folder / "tree"))
        status, pid = result.stdout.split()[1], int(result.stdout.split()[3])
        try:
            self.assertEqual(status, "0", result.stdout + result.stderr)
            self.assertEqual(self.fetch(f"http://127.0.0.1:{port}/hello.txt"), "hello\n")
            self.assertIn("200 /hello.txt", (nginx / "access.log").read_text())
        finally:
            stop(pid)

    def test_nginx_on_a_taken_port_fails_and_is_stopped(self):
        with taken_port() as port:
            result = bash('start_nginx "$1" "$2" "$3" >/dev/null 2>&1\n'
                          'echo "status $? pid $nginx_pid"',
                          str(self.folder / "nginx"), str(port), str(self.folder / "tree"))
        self.assertEqual(result.stdout.split()[1], "1", result.stdout + result.stderr)
        self.assertFalse(process_runs(int(result.stdout.split()[3])))
        self.assertIn("Address already in use", (self.folder / "nginx" / "error.log").read_text())

    def test_kestrel_serve_gives_its_address(self):
        result = bash('serve_tree "$1" "$2" "$3" --port 0\n'
                      'echo "status $? pid $serve_pid $serve_address"',
                      KESTREL, str(self.folder / "tree"), str(self.folder / "serve.log"))
        _, status, _, pid, address = result.stdout.split()
        try:
            self.assertEqual(status, "0", result.stdout + result.stderr)
            self.assertRegex(address, r"^http://127\.0\.0\.1:[0-9]+$")
            self.assertEqual(self.fetch(f"{address}/hello.txt"), "hello\n")
        finally:
            stop(int(pid))

    def test_kestrel_serve_that_cannot_listen_fails_at_once(self):
        with taken_port() as port:
            started = time.monotonic()
            result = bash('serve_tree "$1" "$2" "$3" --port "$4"; '
                          'echo "status $? pid $serve_pid address=$serve_address"',
                          KESTREL, str(self.folder / "tree"), str(self.folder / "serve.log"),
                          str(port))
            taken_seconds = time.monotonic() - started
        _, status, _, pid, address = result.stdout.split()
        self.assertEqual((status, address), ("1", "address="), result.stdout + result.stderr)
        self.assertFalse(process_runs(int(pid)))
        self.assertIn("cannot listen", (self.folder / "serve.log").read_text())
        # It ended: no waiting out the 10 s given to a server that is starting.
        self.assertLess(taken_seconds, 8)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: lib_test.py KESTREL")
    KESTREL = sys.argv.pop(1)
    unittest.main()

#!/usr/bin/env python3
"""kestrel sync against a real nginx, as communities host their trees.

One nginx, started here on free ports with its own configuration in a
temporary folder, serves three published trees:
  plain     HTTP with keep-alive and ranges; its large file is sent slowly,
            so that a first sync can be killed halfway and a second one must
            continue the partial file with a range request;
  moved     a server block that answers every request with a 301 to the
            plain server block, where the tree lives under another path;
  secure    HTTPS with a certificate of a private authority made here: a sync
            is refused without it, and accepted with SSL_CERT_FILE or
            SSL_CERT_DIR naming it;
  delta     a release whose large file changed in one place, below the plain
            server block: a game folder with the old version fetches the
            block map and range requests only.
Every sync that succeeds must leave the game folder identical to the
published one.

  nginx_test.py KESTREL
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

import nginx_server

KESTREL = None

LARGE_SIZE = 3 * 1024 * 1024
DELTA_SIZE = 6 * 1024 * 1024  # past the size from which files get block maps
LARGE_RATE = "1m"  # bytes per second after the first ones: about 3 s for the file


def pattern(size, seed):
    block = bytes((seed + i * 7) % 251 for i in range(4096))
    return (block * (size // len(block) + 1))[:size]


def game_files():
    files = {f"addons/mod{i:02}.pbo": pattern(2000 + i * 37, i) for i in range(40)}
    files["DayZ_x64.exe"] = pattern(50_000, 200)
    files["addons/large.pbo"] = pattern(LARGE_SIZE, 201)
    files["keys/key with blanks.bikey"] = b"key"
    return files


def folder_files(folder):
    found = {}
    for path in Path(folder).rglob("*"):
        # The lock file of the programs updating the folder is no game file.
        if path.is_file() and path.relative_to(folder).as_posix() != ".kestrel-lock":
            found[path.relative_to(folder).as_posix()] = path.read_bytes()
    return found


def make_certificates(folder):
    """A private authority and a server certificate for 127.0.0.1 it signed."""
    def openssl(*arguments):
        subprocess.run(["openssl", *arguments], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
            "-keyout", "ca.key", "-out", "ca.pem", "-subj", "/CN=Kestrelmor test authority")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key",
            "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    (folder / "server.ext").write_text(
        "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
        "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-days", "2", "-extfile", "server.ext", "-out", "server.pem")
    authorities = folder / "authorities"
    authorities.mkdir()
    shutil.copy(folder / "ca.pem", authorities / "ca.pem")
    openssl("rehash", str(authorities))


NGINX_HTTP = """
    log_format requests '$server_port $connection $connection_requests $status '
                        '"$request_method $uri" range="$http_range"';
    access_log {work}/access.log requests;
    keepalive_timeout 60s;
    keepalive_requests 1000;

    server {{
        listen 127.0.0.1:{plain};
        root {trees}/plain;
        location = /dayz/DZKestrelmor/addons/large.pbo {{
            limit_rate_after 64k;
            limit_rate {rate};
        }}
        location /moved/ {{
            alias {trees}/moved/;
        }}
        location /delta/ {{
            alias {trees}/delta/;
        }}
    }}
    server {{
        listen 127.0.0.1:{redirect};
        return 301 http://127.0.0.1:{plain}/moved$request_uri;
    }}
    server {{
        listen 127.0.0.1:{secure} ssl;
        ssl_certificate {certificates}/server.pem;
        ssl_certificate_key {certificates}/server.key;
        root {trees}/secure;
    }}
"""


class NginxTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp(prefix="launcher-nginx-"))
        cls.source = cls.work / "source"
        for relative, content in game_files().items():
            (cls.source / relative).parent.mkdir(parents=True, exist_ok=True)
            (cls.source / relative).write_bytes(content)
        (cls.work / "launcher").write_bytes(b"launcher bytes")
        cls.ports = {name: nginx_server.free_port() for name in ("plain", "redirect", "secure")}
        cls.addresses = {
            "plain": f"http://127.0.0.1:{cls.ports['plain']}",
            "moved": f"http://127.0.0.1:{cls.ports['redirect']}",
            "secure": f"https://127.0.0.1:{cls.ports['secure']}",
        }
        for tree, address in cls.addresses.items():
            cls.kestrel("publish", "--game", cls.source, "--launcher", cls.work / "launcher",
                        "--out", cls.work / "trees" / tree, "--server", address, check=True)
        cls.delta_old = pattern(DELTA_SIZE, 300)
        cls.delta_new = bytearray(cls.delta_old)
        cls.delta_new[DELTA_SIZE // 2:DELTA_SIZE // 2 + 100] = b"x" * 100
        delta_source = cls.work / "delta-source"
        (delta_source / "addons").mkdir(parents=True)
        (delta_source / "addons" / "big.pbo").write_bytes(cls.delta_new)
        cls.addresses["delta"] = f"{cls.addresses['plain']}/delta"
        cls.kestrel("publish", "--game", delta_source, "--launcher", cls.work / "launcher",
                    "--out", cls.work / "trees" / "delta", "--server", cls.addresses["delta"],
                    check=True)
        certificates = cls.work / "certificates"
        certificates.mkdir()
        make_certificates(certificates)
        cls.authority = certificates / "ca.pem"
        cls.authorities = certificates / "authorities"
        http = NGINX_HTTP.format(work=cls.work, trees=cls.work / "trees",
                                 certificates=certificates, rate=LARGE_RATE, **cls.ports)
        cls.nginx = nginx_server.start(cls.work, http, cls.ports.values())

    @classmethod
    def tearDownClass(cls):
        nginx_server.stop(cls.nginx)
        shutil.rmtree(cls.work, ignore_errors=True)

    @classmethod
    def kestrel(cls, *arguments, check=False, environment=None, **options):
        return subprocess.run([KESTREL, *map(str, arguments)], check=check,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              env=environment, timeout=120, **options)

    def sync(self, tree, game, environment=None):
        # Without a terminal the run must not wait for an answer.
        return self.kestrel("sync", "--game", game, "--patch-server", self.addresses[tree],
                            "--on-report", "stop", environment=environment,
                            stdin=subprocess.DEVNULL)

    def sync_environment(self, **variables):
        environment = {key: value for key, value in os.environ.items()
                       if key not in ("SSL_CERT_FILE", "SSL_CERT_DIR", "CURL_CA_BUNDLE")}
        environment.update({key: str(value) for key, value in variables.items()})
        return environment

    def log_lines(self, port):
        lines = (self.work / "access.log").read_text().splitlines()
        return [line.split(" ", 1)[1] for line in lines if line.startswith(f"{port} ")]

    def expect_published_game(self, game, output):
        self.assertEqual(output.returncode, 0, output.stdout.decode() + output.stderr.decode())
        self.assertEqual(folder_files(game), game_files())

    def test_plain_http_reuses_connections_and_continues_a_killed_download_with_a_range(self):
        game = self.work / "plain" / "DayZ"
        partial = game / ".kestrel-partial"
        first = subprocess.Popen([KESTREL, "sync", "--game", str(game), "--patch-server",
                                  self.addresses["plain"], "--on-report", "stop"],
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 60
        kept = 0
        while kept < 512 * 1024 and first.poll() is None and time.monotonic() < deadline:
            sizes = [path.stat().st_size for path in partial.glob("*") if path.is_file()]
            kept = max(sizes, default=0)
            time.sleep(0.02)
        first.send_signal(signal.SIGKILL)
        first.wait()
        self.assertGreaterEqual(kept, 512 * 1024, "the large file was never half downloaded")

        self.expect_published_game(game, self.sync("plain", game))
        self.assertFalse(partial.exists())

        requests = self.log_lines(self.ports["plain"])
        self.assertTrue(any(line.split()[1] != "1" for line in requests),
                        "no connection carried a second request:\n" + "\n".join(requests))
        continued = [line for line in requests if "large.pbo" in line and " 206 " in line]
        self.assertTrue(continued, "the large file was never asked for by range:\n"
                        + "\n".join(requests))
        self.assertIn("range=\"bytes=", continued[-1])

    def test_a_changed_large_file_costs_its_map_and_changed_blocks(self):
        game = self.work / "delta" / "DayZ"
        (game / "addons").mkdir(parents=True)
        (game / "addons" / "big.pbo").write_bytes(self.delta_old)
        output = self.sync("delta", game)
        self.assertEqual(output.returncode, 0, output.stdout.decode() + output.stderr.decode())
        self.assertEqual((game / "addons" / "big.pbo").read_bytes(), bytes(self.delta_new))
        self.assertNotIn("whole", output.stderr.decode())
        requests = [line for line in self.log_lines(self.ports["plain"]) if "/delta/" in line]
        maps = [line for line in requests if "/blockmaps/" in line]
        pieces = [line for line in requests if "big.pbo" in line]
        self.assertTrue(maps and all(" 200 " in line for line in maps), "\n".join(requests))
        self.assertTrue(pieces and all(" 206 " in line for line in pieces), "\n".join(requests))
        fetched = int(output.stdout.decode().split("Fetched ")[1].split(" ")[0])
        self.assertLess(fetched, 100_000, output.stdout.decode())

    def test_a_moved_tree_is_followed_through_a_301(self):
        game = self.work / "moved" / "DayZ"
        self.expect_published_game(game, self.sync("moved", game))
        redirected = self.log_lines(self.ports["redirect"])
        self.assertTrue(redirected and all(" 301 " in line for line in redirected), redirected)
        self.assertTrue(any("/moved/dayz/checksums.txt" in line and " 200 " in line
                            for line in self.log_lines(self.ports["plain"])))

    def test_https_needs_the_private_authority(self):
        refused = self.work / "secure-refused" / "DayZ"
        output = self.sync("secure", refused, self.sync_environment())
        self.assertNotEqual(output.returncode, 0)
        self.assertEqual(folder_files(refused) if refused.exists() else {}, {})

        cases = {
            "SSL_CERT_FILE": self.authority,
            "CURL_CA_BUNDLE": self.authority,
            "SSL_CERT_DIR": self.authorities,
        }
        for variable, value in cases.items():
            with self.subTest(variable=variable):
                game = self.work / f"secure-{variable}" / "DayZ"
                self.expect_published_game(
                    game, self.sync("secure", game, self.sync_environment(**{variable: value})))


if __name__ == "__main__":
    KESTREL = sys.argv.pop(1)
    unittest.main(verbosity=2)

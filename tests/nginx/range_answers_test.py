#!/usr/bin/env python3
"""The Range table (range_answers.json) against a real nginx.

Every row's answer must be the one nginx gives, so that the table that
kestrel serve and the tests' own server are held to (in
tests/tools/static_server_test.cpp) is nginx's behaviour, not our reading
of it. One nginx, started here on a free port, serves the table's files.

  range_answers_test.py
"""

import http.client
import json
import shutil
import tempfile
import unittest
from pathlib import Path

import nginx_server

TABLE = json.loads(Path(__file__).with_name("range_answers.json").read_text())
DEFAULT_PATH = "/dayz/a.pbo"


def file_bytes(size):
    return bytes(ord("a") + index % 26 for index in range(size))


def parts_of(answer, body):
    """The Content-Range and the bytes of each part of a multipart answer."""
    kind, _, boundary = answer.getheader("Content-Type", "").partition("; boundary=")
    if kind != "multipart/byteranges":
        return f"not a multipart answer: {answer.getheader('Content-Type')}"
    parts = []
    # CRLF "--" boundary before each part and after the last one ("--" CRLF).
    for piece in body.split(b"\r\n--" + boundary.encode())[1:-1]:
        head, _, data = piece.partition(b"\r\n\r\n")
        fields = dict(line.split(": ", 1) for line in head.decode().strip().splitlines())
        parts.append((fields.get("Content-Range"), data))
    return parts


class RangeAnswersTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp(prefix="launcher-nginx-ranges-"))
        root = cls.work / "root"
        for path, size in TABLE["files"].items():
            target = root / path.lstrip("/")
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_bytes(file_bytes(size))
        cls.port = nginx_server.free_port()
        http_block = f"access_log off;\nserver {{ listen 127.0.0.1:{cls.port}; root {root}; }}"
        cls.nginx = nginx_server.start(cls.work, http_block, [cls.port])

    @classmethod
    def tearDownClass(cls):
        nginx_server.stop(cls.nginx)
        shutil.rmtree(cls.work, ignore_errors=True)

    def ask(self, row):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            headers = {"Range": row["range"]} if "range" in row else {}
            connection.request(row.get("method", "GET"), row.get("path", DEFAULT_PATH),
                               headers=headers)
            answer = connection.getresponse()
            return answer, answer.read()
        finally:
            connection.close()

    def test_nginx_gives_every_answer_of_the_table(self):
        for row in TABLE["rows"]:
            with self.subTest(row["name"]):
                answer, body = self.ask(row)
                self.assertEqual(answer.status, row["status"])
                self.assertEqual(answer.getheader("Content-Range"), row.get("contentRange"))
                size = TABLE["files"].get(row.get("path", DEFAULT_PATH), 0)
                content = file_bytes(size)
                if "body" in row:
                    first, length = row["body"]
                    self.assertEqual(answer.getheader("Content-Length"), str(length))
                    expected = b"" if row.get("method") == "HEAD" else content[first:first + length]
                    self.assertEqual(body, expected)
                if "parts" in row:
                    expected = [(f"bytes {first}-{first + length - 1}/{size}",
                                 content[first:first + length]) for first, length in row["parts"]]
                    self.assertEqual(parts_of(answer, body), expected)


if __name__ == "__main__":
    unittest.main(verbosity=2)

"""An nginx of a test's own: its configuration and files in the test's work
folder, listening on ports of 127.0.0.1 that the test chose, stopped by the
test at its end. Shared by the test files of this folder.
"""

import os
import shutil
import socket
import subprocess
import time
from pathlib import Path

NGINX = shutil.which("nginx") or "/usr/sbin/nginx"

CONFIGURATION = """
{user}
daemon off;
worker_processes 1;
pid {work}/nginx.pid;
error_log {work}/error.log warn;
events {{ worker_connections 256; }}
http {{
    default_type application/octet-stream;
    client_body_temp_path {work}/body;
    proxy_temp_path {work}/proxy;
    fastcgi_temp_path {work}/fastcgi;
    uwsgi_temp_path {work}/uwsgi;
    scgi_temp_path {work}/scgi;
{http}
}}
"""


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def start(work, http, ports, timeout=10):
    """Starts nginx with `http` inside its http block (server blocks, logs)
    and returns its process once every port of `ports` takes connections."""
    work = Path(work)
    # nginx's workers must read below the work folder: when run as root they
    # would otherwise drop to a user that cannot enter a private temporary
    # folder.
    os.chmod(work, 0o755)
    config = work / "nginx.conf"
    config.write_text(CONFIGURATION.format(
        user="user root root;" if os.geteuid() == 0 else "", work=work, http=http))
    process = subprocess.Popen([NGINX, "-p", str(work), "-c", str(config)],
                               stderr=subprocess.PIPE)
    deadline = time.monotonic() + timeout
    for port in ports:
        while True:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                if process.poll() is not None or time.monotonic() > deadline:
                    process.kill()
                    raise RuntimeError("nginx did not start: "
                                       + process.stderr.read().decode(errors="replace"))
                time.sleep(0.05)
    return process


def stop(process):
    process.terminate()
    process.wait(timeout=10)

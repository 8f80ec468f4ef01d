# Sourced by the project's scripts (the benchmarks, the end-to-end run, the
# Windows smoke run, the private display): what each of them needs and would
# otherwise write again. It only defines functions, and scripts_folder (this
# folder); it changes no option of the shell that sources it.
#
#   source "$(dirname "$0")/../../scripts/lib.sh"

scripts_folder=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# ---- arguments ---------------------------------------------------------------

# "help_or_no_arguments MESSAGE ARGUMENT...": for a script that takes no
# arguments. -h or --help prints the caller's usage and exits 0; any other
# argument prints MESSAGE on standard error and exits 2.
help_or_no_arguments() {
    local message=$1
    shift
    [[ $# -eq 0 ]] && return 0
    if [[ $1 == "--help" || $1 == "-h" ]]; then
        usage
        exit 0
    fi
    echo "$message" >&2
    exit 2
}

# ---- waiting and processes ------------------------------------------------------

# "wait_until SECONDS COMMAND...": runs the command every 0.1 s until it
# succeeds (0) or the seconds are up (1). Its standard error is dropped: a
# condition that does not hold yet often complains.
wait_until() {
    local deadline=$((${EPOCHREALTIME//[!0-9]/} + $1 * 1000000))
    shift
    until "$@" 2>/dev/null; do
        ((${EPOCHREALTIME//[!0-9]/} < deadline)) || return 1
        sleep 0.1
    done
}

# "stop_process PID...": ends each process and reaps it when it is our
# child; one that has already ended is no error.
stop_process() {
    local pid
    for pid in "$@"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}

# True while the process runs (a child that ended and was not reaped yet
# counts as running).
running() { kill -0 "$1" 2>/dev/null; }

# ---- servers -------------------------------------------------------------------------

# "serve_tree KESTREL TREE LOG OPTION...": `kestrel serve TREE OPTION...` in
# the background, its output in LOG and its pid in serve_pid. Returns once
# it serves, with its address (http://HOST:PORT) in serve_address; 1, with
# the server stopped, when it ended or said nothing within 10 s (LOG says
# why).
serve_tree() {
    local kestrel=$1 tree=$2 log=$3
    shift 3
    "$kestrel" serve "$tree" "$@" >"$log" 2>&1 &
    serve_pid=$!
    serve_address=""
    wait_until 10 serving_or_ended "$log" "$serve_pid" || true
    serve_address=$(sed -n 's|^Serving .* at \(http://[^/]*\)/.*|\1|p' "$log")
    [[ -n $serve_address ]] || { stop_process "$serve_pid"; return 1; }
}
serving_or_ended() { grep -q '^Serving ' "$1" || ! running "$2"; }

# "start_nginx FOLDER PORT ROOT [DIRECTIVE...]": an nginx of our own serving
# ROOT on 127.0.0.1:PORT, never the system's service: its configuration,
# pid, error log and temporary files in FOLDER, made afresh; each DIRECTIVE
# is one more line of its http block (a log format, an access log). Runs
# in the background with its pid in nginx_pid and returns once it answers;
# 1, with nginx stopped, when it did not within 5 s (FOLDER/error.log says
# why).
start_nginx() {
    local folder=$1 port=$2 root=$3 directive
    shift 3
    rm -rf "$folder"
    mkdir -p "$folder/temp"
    {
        cat <<EOF
worker_processes 1;
daemon off;
pid $folder/nginx.pid;
error_log $folder/error.log;
user root root;
events { worker_connections 4096; }
http {
  default_type application/octet-stream;
  sendfile on;
  tcp_nopush on;
  tcp_nodelay on;
  keepalive_requests 1000000;
  client_body_temp_path $folder/temp/body;
  proxy_temp_path $folder/temp/proxy;
  fastcgi_temp_path $folder/temp/fastcgi;
  uwsgi_temp_path $folder/temp/uwsgi;
  scgi_temp_path $folder/temp/scgi;
EOF
        for directive in "$@"; do
            echo "  $directive"
        done
        cat <<EOF
  server {
    listen 127.0.0.1:$port;
    root $root;
  }
}
EOF
    } >"$folder/nginx.conf"
    PATH=$PATH:/usr/sbin nginx -p "$folder" -c "$folder/nginx.conf" -e "$folder/error.log" &
    nginx_pid=$!
    # Any answer will do, a 404 too: curl fails only without one.
    wait_until 5 curl -s -o /dev/null --max-time 1 "http://127.0.0.1:$port/" ||
        { stop_process "$nginx_pid"; return 1; }
}

# ---- measuring ---------------------------------------------------------------------

# Seconds since the epoch, to the nanosecond.
now() { date +%s.%N; }

# "elapsed START END [DECIMALS]": the seconds from START to END (two decimals
# unless said).
elapsed() { awk -v a="$1" -v b="$2" -v d="${3:-2}" 'BEGIN { printf "%.*f", d, b - a }'; }

# "ratio A B [DECIMALS]": A / B (two decimals unless said), or "-" when B is
# not above 0: a reference too quick to measure, or nothing to compare with.
ratio() {
    awk -v a="$1" -v b="$2" -v d="${3:-2}" \
        'BEGIN { if (b > 0) printf "%.*f", d, a / b; else print "-" }'
}

# "minimum A [B]": the smaller of two numbers; an empty B (no best yet) gives A.
minimum() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a + 0 < b + 0) ? a : b }'; }

# "fetch_list_config LIST BASE FOLDER": a curl configuration that fetches
# every file a checksum list names from BASE (ending in /) into FOLDER: the
# reference the benchmarks measure a sync against.
fetch_list_config() {
    tr '\\' '/' <"$1" | cut -f1 |
        awk -v base="$2" -v out="$3/" '{ printf "url = \"%s%s\"\noutput = \"%s%s\"\n", base, $0, out, $0 }'
}

# ---- builds and displays -------------------------------------------------------------

# "configure_release FOLDER": an optimised build in FOLDER, configured
# unless it is already.
configure_release() {
    [[ -f "$1/build.ninja" ]] ||
        cmake -S "$scripts_folder/.." -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
}

# "on_private_display OPTION... -- COMMAND...": unless this already runs on
# a display of scripts/private-display, runs COMMAND (this script again) on
# one instead of this process, with private-display's options.
on_private_display() {
    if [[ -z ${LAUNCHER_PRIVATE_DISPLAY:-} || $LAUNCHER_PRIVATE_DISPLAY != "${DISPLAY:-}" ]]; then
        exec "$scripts_folder/private-display" "$@"
    fi
}

# The launcher's window once it is shown (its X window id), else nothing.
launcher_window() { xdotool search --onlyvisible --name '^DayZ Kestrelmor$' 2>/dev/null | head -n 1; }

# ---- checks --------------------------------------------------------------------------

# One line per check; fail counts the failures in $failures.
pass() { echo "ok - $*"; }
fail() {
    echo "FAIL - $*"
    failures=$((${failures:-0} + 1))
}

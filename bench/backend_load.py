#!/usr/bin/env python3
"""The backend service under a real load client, each figure beside its baseline in the same run.

wrk keeps connections alive over TLS on loopback and posts what a game posts: the
pre-configuration and the advertising configuration (the game's 27 form fields), and batches of
the analytics providers (10 events each). Every figure is beside its baseline from the same run:

  single    one instance (scripts/backend) on one core against nginx (one worker, TLS, the same
            answer bytes as a static body) on that same core, at 1, 16, 64 and 256 connections
  balanced  three instances on three cores behind HAProxy on a core of its own
            (scripts/backend --instances 3) against the one instance
  ingest    the events a second the service stores against SQLite's own rate for the same rows in
            the same batches (bench/sqlite_ingest_baseline)
  stored    latency at 64 connections with 10^4, 10^5 and 10^6 events already stored

Run by hand (not in ctest) on a machine with at least 8 cores; it builds a release service first
unless given --service and --baseline. Prints a Markdown table per part and the raw figures as
JSON lines on standard error.
"""
import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.parse
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
LUA = ROOT / "bench" / "backend_load.lua"
PRECONFIG = "/default/getPreConfigMetadata"
ADS = "/config/ads"
INGEST = "/ingest/v1/batch"
EVENTS_PER_BATCH = 10

# What the game sends: its default request parameters and the time zone.
GAME_FORM = [
    ("package_name", "com.tarvo.hexabrawl"), ("platform", "Google_PlayStore"), ("app_name", "Hexabrawl"),
    ("version", "1.0"), ("device_id", "5f0c2a9e-3b7d-4e21-9a68-0d4c7b1e2f93"), ("model", "Pixel 7"),
    ("is_tv", "False"),
    ("installed_apps", ";".join(f"com.example.app{n}" for n in range(24))),
    ("os", "Android OS 14 / API-34"), ("graphics_device_name", "Mali-G710"), ("system_memory_size", "7687"),
    ("screen_width", "1080"), ("screen_height", "2400"), ("screen_dpi", "420"), ("app_platform", "Android"),
    ("installer_name", "com.android.vending"), ("engine_version", "1.0.0"), ("install_mode", "Store"),
    ("system_language", "English"), ("user_id", ""), ("device_name", "Pixel 7"),
    ("processor", "ARM64 FP ASIMD AES"), ("ram", "7687"), ("graphics_ram", "2048"),
    ("max_texture_size", "16384"), ("test", "0"), ("timezone", "Europe/Berlin"),
]


def log(message):
    print(f"backend_load: {message}", file=sys.stderr, flush=True)


def run(command, **options):
    return subprocess.run(command, check=True, text=True, **options)


def build():
    directory = ROOT / "build" / "bench-backend"
    run(["cmake", "-S", str(ROOT), "-B", str(directory), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
         "-DHEXA_BUILD_TESTS=OFF", "-DHEXA_BUILD_BENCH=ON"], stdout=subprocess.DEVNULL)
    # A shared machine: a few compilers at a time.
    run(["cmake", "--build", str(directory), "-j", "3", "--target", "tarvo-backend", "sqlite_ingest_baseline"],
        stdout=sys.stderr)
    return directory / "apps" / "tarvo-backend" / "tarvo-backend", directory / "bench" / "sqlite_ingest_baseline"


def free_port():
    import socket
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def load_average():
    return os.getloadavg()[0]


class Backend:
    """scripts/backend in a data directory of its own, its processes pinned as asked."""

    def __init__(self, service, work, name, instances, launch_core, instance_cores=()):
        self.data = work / name
        self.logs = work / f"{name}-logs"
        self.err = open(work / f"{name}.err", "w+")
        environment = dict(os.environ, TARVO_BACKEND_BINARY=str(service))
        command = ["taskset", "-c", str(launch_core), str(ROOT / "scripts" / "backend"), "--data-dir",
                   str(self.data), "--log-dir", str(self.logs), "--instances", str(instances), "--", "--threads", "1",
                   # wrk is one client for as many players as it has connections.
                   "--connections", "2048", "--connections-per-client", "2048"]
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=self.err, text=True, env=environment)
        line = self.process.stdout.readline().split()
        if len(line) != 4 or line[0] != "--backend":
            self.stop()
            self.err.seek(0)
            raise RuntimeError(f"scripts/backend did not start:\n{self.err.read()}")
        self.url, self.ca = line[1], line[3]
        self.err.seek(0)
        pids = re.findall(r"^backend: instance (\d+) PID (\d+) at", self.err.read(), re.M)
        for (number, pid), core in zip(pids, instance_cores):
            run(["taskset", "-a", "-p", "-c", str(core), pid], stdout=subprocess.DEVNULL)

    def post(self, path, body, content_type):
        return run(["curl", "-sf", "--cacert", self.ca, "-H", f"Content-Type: {content_type}", "--data-binary",
                    body, self.url + path], stdout=subprocess.PIPE).stdout

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=60)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Nginx:
    """nginx with one worker on `core`, answering each path with a fixed body over TLS."""

    def __init__(self, work, core, certificate, key, bodies):
        self.prefix = work / "nginx"
        self.prefix.mkdir()
        for body in bodies.values():
            if any(c in body for c in "'\\$"):
                raise RuntimeError(f"a body nginx's configuration cannot quote as it is: {body}")
        self.port = free_port()
        locations = "\n".join(
            f"        location = {path} {{ default_type application/json; return 200 '{body}'; }}"
            for path, body in bodies.items())
        config = self.prefix / "nginx.conf"
        config.write_text(f"""worker_processes 1;
daemon off;
pid {self.prefix}/nginx.pid;
error_log {self.prefix}/error.log;
events {{ worker_connections 4096; }}
http {{
    access_log {self.prefix}/access.log;
    client_body_temp_path {self.prefix}/body;
    keepalive_requests 100000000;
    keepalive_timeout 60s;
    server {{
        listen 127.0.0.1:{self.port} ssl;
        ssl_certificate {certificate};
        ssl_certificate_key {key};
        ssl_protocols TLSv1.2 TLSv1.3;
{locations}
    }}
}}
""")
        self.process = subprocess.Popen(["taskset", "-c", str(core), "nginx", "-p", str(self.prefix), "-c",
                                         str(config)], stderr=subprocess.PIPE, text=True)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError(f"nginx did not start: {self.process.stderr.read()}")
            if subprocess.run(["curl", "-sk", "-o", "/dev/null", self.url + "/"], check=False).returncode == 0:
                return
            time.sleep(0.1)
        raise RuntimeError("nginx did not answer")

    @property
    def url(self):
        return f"https://127.0.0.1:{self.port}"

    def stop(self):
        self.process.send_signal(signal.SIGQUIT)
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()


def wrk(url, connections, seconds, cores, mode, body_file=None):
    threads = max(1, min(connections, len(cores)))
    environment = dict(os.environ, TARVO_BENCH_MODE=mode, TARVO_BENCH_EVENTS=str(EVENTS_PER_BATCH))
    if body_file:
        environment["TARVO_BENCH_BODY"] = str(body_file)
    output = run(["taskset", "-c", ",".join(map(str, cores)), "wrk", "-t", str(threads), "-c", str(connections),
                  "-d", f"{seconds}s", "--timeout", "10s", "-s", str(LUA), url], stdout=subprocess.PIPE,
                 env=environment).stdout
    figures = json.loads(output.strip().splitlines()[-1])
    figures["rate"] = figures["requests"] / (figures["duration_us"] / 1e6)
    figures["errors"] = sum(figures[kind] for kind in ("connect", "read", "write", "status", "timeout"))
    return figures


def milliseconds(microseconds):
    return f"{microseconds / 1000:.2f}"


def table(title, header, rows):
    print(f"\n### {title}\n")
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for row in rows:
        print("| " + " | ".join(str(cell) for cell in row) + " |")
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--service", help="a tarvo-backend to measure (default: a release build of this tree)")
    parser.add_argument("--baseline", help="a sqlite_ingest_baseline (default: built beside the service)")
    parser.add_argument("--seconds", type=int, default=10, help="each wrk run (default 10)")
    parser.add_argument("--connections", default="1,16,64,256")
    parser.add_argument("--parts", default="single,balanced,ingest,stored")
    cores = os.cpu_count() or 1
    parser.add_argument("--core", type=int, default=cores - 1, help="the one core of the single instance and nginx")
    parser.add_argument("--instance-cores", default=f"{cores - 4},{cores - 3},{cores - 2}")
    parser.add_argument("--balancer-core", type=int, default=cores - 1)
    parser.add_argument("--load-cores", default=",".join(str(core) for core in range(cores - 8, cores - 4)),
                        help="wrk's cores (default: four others)")
    options = parser.parse_args()
    for tool in ("wrk", "nginx", "haproxy", "curl", "taskset"):
        if not shutil.which(tool):
            sys.exit(f"backend_load: {tool} is missing (scripts/setup installs it)")
    if options.service:
        service = Path(options.service).resolve()
        baseline = Path(options.baseline).resolve() if options.baseline else service.parent.parent.parent / "bench" / "sqlite_ingest_baseline"
    else:
        service, baseline = build()
    connections = [int(count) for count in options.connections.split(",")]
    load_cores = [int(core) for core in options.load_cores.split(",")]
    instance_cores = [int(core) for core in options.instance_cores.split(",")]
    parts = options.parts.split(",")
    seconds = options.seconds
    form = urllib.parse.urlencode(GAME_FORM)

    work = Path(tempfile.mkdtemp(prefix="tarvo-backend-load."))
    body_file = work / "form"
    body_file.write_text(form)
    log(f"working in {work}; load average {load_average():.1f} at the start")
    print(f"Service {service}; {cores} cores; single instance and nginx on core {options.core}; "
          f"wrk on cores {options.load_cores}; {seconds} s per run; load average at the start "
          f"{load_average():.1f}.")
    results = {}
    try:
        single = Backend(service, work, "single", 1, options.core)
        bodies = {PRECONFIG: single.post(PRECONFIG, form, "application/x-www-form-urlencoded"),
                  ADS: single.post(ADS, form, "application/x-www-form-urlencoded"),
                  INGEST: json.dumps({"status": "ok", "stored": EVENTS_PER_BATCH}, separators=(",", ":"))}
        endpoints = [("pre-configuration", PRECONFIG, "form"), ("advertising configuration", ADS, "form"),
                     ("event batch", INGEST, "ingest")]

        if "single" in parts or "balanced" in parts:
            tls = Path(single.ca).parent
            nginx = Nginx(work, options.core, tls / "server.pem", tls / "server.key", bodies)
            rows = []
            for name, path, mode in endpoints:
                for count in connections:
                    ours = wrk(single.url + path, count, seconds, load_cores, mode, body_file)
                    theirs = wrk(nginx.url + path, count, seconds, load_cores, mode, body_file)
                    results[("single", path, count)] = ours
                    log(json.dumps({"part": "single", "path": path, "connections": count, "service": ours,
                                    "nginx": theirs, "load": load_average()}))
                    rows.append([name, f"{len(bodies[path])} B", count, f"{ours['rate']:.0f}",
                                 f"{theirs['rate']:.0f}",
                                 f"**{ours['rate'] / theirs['rate']:.2f}**" if theirs["rate"] > 0 else "",
                                 milliseconds(ours["p50_us"]), milliseconds(ours["p99_us"]),
                                 milliseconds(theirs["p50_us"]), milliseconds(theirs["p99_us"]),
                                 ours["errors"], f"{load_average():.1f}"])
            nginx.stop()
            table("One instance beside nginx, each on the same one core",
                  ["endpoint", "answer", "connections", "service req/s", "nginx req/s", "ratio",
                   "service p50 ms", "service p99 ms", "nginx p50 ms", "nginx p99 ms", "service errors",
                   "load"], rows)

        if "ingest" in parts:
            ours = results.get(("single", INGEST, 64)) or wrk(single.url + INGEST, 64, seconds, load_cores, "ingest")
            stored = ours["requests"] * EVENTS_PER_BATCH
            sqlite = json.loads(run(["taskset", "-c", str(options.core), str(baseline), str(work / "sqlite"),
                                     str(max(stored, 10000)), str(EVENTS_PER_BATCH)],
                                    stdout=subprocess.PIPE).stdout)
            rate = ours["rate"] * EVENTS_PER_BATCH
            log(json.dumps({"part": "ingest", "service": ours, "sqlite": sqlite}))
            table("Event ingest beside SQLite's own batched inserts, on the same one core",
                  ["what", "events/s", "ratio"],
                  [[f"service, 64 connections, batches of {EVENTS_PER_BATCH}", f"{rate:.0f}",
                    f"**{rate / sqlite['events_per_second']:.2f}**"],
                   [f"SQLite, one transaction per batch of {EVENTS_PER_BATCH}, prepared statements",
                    f"{sqlite['events_per_second']:.0f}", "1"]])
        single.stop()

        if "balanced" in parts:
            balanced = Backend(service, work, "balanced", 3, options.balancer_core, instance_cores)
            rows = []
            for name, path, mode in endpoints:
                for count in connections:
                    three = wrk(balanced.url + path, count, seconds, load_cores, mode, body_file)
                    one = results.get(("single", path, count))
                    log(json.dumps({"part": "balanced", "path": path, "connections": count, "three": three,
                                    "load": load_average()}))
                    compared = one is not None and one["rate"] > 0
                    rows.append([name, count, f"{three['rate']:.0f}", f"{one['rate']:.0f}" if one else "",
                                 f"**{three['rate'] / one['rate']:.2f}**" if compared else "",
                                 milliseconds(three["p50_us"]), milliseconds(three["p99_us"]), three["errors"],
                                 f"{load_average():.1f}"])
            balanced.stop()
            table(f"Three instances behind HAProxy (cores {options.instance_cores}, balancer on "
                  f"{options.balancer_core}) beside one instance on one core",
                  ["endpoint", "connections", "three req/s", "one req/s", "ratio", "three p50 ms", "three p99 ms",
                   "errors", "load"], rows)

        if "stored" in parts:
            rows = []
            for events in (10 ** 4, 10 ** 5, 10 ** 6):
                name = f"stored{events}"
                run([str(baseline), str(work / name), str(events), "1000"], stdout=subprocess.DEVNULL)
                backend = Backend(service, work, name, 1, options.core)
                for label, path, mode in endpoints[0:1] + endpoints[2:3]:
                    figures = wrk(backend.url + path, 64, seconds, load_cores, mode, body_file)
                    log(json.dumps({"part": "stored", "events": events, "path": path, "figures": figures}))
                    rows.append([f"{events:,}".replace(",", " "), label, f"{figures['rate']:.0f}",
                                 milliseconds(figures["p50_us"]), milliseconds(figures["p99_us"]), figures["errors"],
                                 f"{load_average():.1f}"])
                backend.stop()
            table("One instance at 64 connections with events already stored",
                  ["events stored", "endpoint", "req/s", "p50 ms", "p99 ms", "errors", "load"], rows)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

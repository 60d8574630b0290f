#!/usr/bin/env python3
"""The backend service under a real load client, each figure beside its baseline in the same run.

wrk keeps connections alive over TLS on loopback and posts what a game posts: the
pre-configuration and the advertising configuration (the game's 27 form fields), and batches of
the analytics providers (10 events each). Every figure is beside its baseline from the same run:

  single    one instance (scripts/backend) on one core against nginx (one worker, TLS, the same
            answer bytes as a static body) on that same core, at 1, 16, 64 and 256 connections
  balanced  three instances on three cores behind HAProxy on a core of its own, which holds
            TLS (scripts/backend --instances 3), against the one instance
  passthrough  the same with TLS passed through to the instances (--passthrough)
            (each balancer part then runs its configuration again with nginx in place of the
            instances: the balancer's own ceiling on its core, beside what the instances reach)
  ingest    the events a second the service stores against SQLite's own rate for the same rows in
            the same batches (bench/sqlite_ingest_baseline)
  stored    latency at 64 connections with 10^4, 10^5 and 10^6 events already stored

Run by hand (not in ctest) on a machine with at least 7 cores; it builds a release service first
unless given --service and --baseline. Prints a Markdown table per part and the raw figures as
JSON lines on standard error, with the CPU each process used (in cores) so the limit shows.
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
    options.setdefault("check", True)
    return subprocess.run(command, text=True, **options)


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


def listening(port):
    import socket
    try:
        socket.create_connection(("127.0.0.1", port), timeout=1).close()
        return True
    except OSError:
        return False


def load_average():
    return os.getloadavg()[0]


def cpu_seconds(pid):
    """User and system time of every thread of `pid` so far (0 once it has gone)."""
    total = 0
    try:
        for thread in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{thread}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
    except (FileNotFoundError, ProcessLookupError):
        pass
    return total / os.sysconf("SC_CLK_TCK")


class Backend:
    """scripts/backend in a data directory of its own, its processes pinned as asked."""

    def __init__(self, service, work, name, instances, launch_core, instance_cores=(), passthrough=False):
        self.data = work / name
        self.logs = work / f"{name}-logs"
        self.err = open(work / f"{name}.err", "w+")
        environment = dict(os.environ, TARVO_BACKEND_BINARY=str(service))
        command = ["taskset", "-c", str(launch_core), str(ROOT / "scripts" / "backend"), "--data-dir",
                   str(self.data), "--log-dir", str(self.logs), "--instances", str(instances)]
        if passthrough:
            command.append("--passthrough")
        command += ["--", "--threads", "1",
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
        reported = self.err.read()
        listed = re.findall(r"^backend: instance \d+ PID (\d+) at \w+://127\.0\.0\.1:(\d+)", reported, re.M)
        self.instances = [int(pid) for pid, _ in listed]
        self.instance_ports = [int(port) for _, port in listed]
        balancer = re.search(r"^backend: balancer PID (\d+)", reported, re.M)
        self.balancer = int(balancer.group(1)) if balancer else None
        statistics = re.search(r"^backend: balancer statistics http://127\.0\.0\.1:(\d+)/", reported, re.M)
        self.statistics_port = int(statistics.group(1)) if statistics else None
        if not self.instances:  # one instance: the script's own child
            children = run(["pgrep", "-P", str(self.process.pid)], stdout=subprocess.PIPE, check=False).stdout.split()
            self.instances = [int(pid) for pid in children]
        for pid, core in zip(self.instances, instance_cores):
            run(["taskset", "-a", "-p", "-c", str(core), str(pid)], stdout=subprocess.DEVNULL)

    def processes(self):
        named = {f"instance{number}": pid for number, pid in enumerate(self.instances, 1)}
        if self.balancer:
            named["balancer"] = self.balancer
        return named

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
    """nginx with one worker on `core`, answering each path with a fixed body over TLS (or plain
    HTTP), optionally behind a balancer that sends the PROXY protocol header."""

    def __init__(self, work, core, certificate, key, bodies, name="nginx", tls=True, proxy_protocol=False):
        self.prefix = work / name
        self.prefix.mkdir()
        self.tls = tls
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
        listen 127.0.0.1:{self.port}{" ssl" if tls else ""}{" proxy_protocol" if proxy_protocol else ""};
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
            workers = run(["pgrep", "-P", str(self.process.pid)], stdout=subprocess.PIPE, check=False).stdout.split()
            if workers and listening(self.port):
                self.worker = int(workers[0])
                return
            time.sleep(0.1)
        raise RuntimeError("nginx did not answer")

    @property
    def url(self):
        return f"{'https' if self.tls else 'http'}://127.0.0.1:{self.port}"

    def stop(self):
        self.process.send_signal(signal.SIGQUIT)
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()


class BalancerAlone:
    """The balancer configuration that scripts/backend wrote for `backend`, run again with an nginx
    (one worker, the same answer bytes) in place of each instance: how much the balancer's one core
    carries when what is behind it costs next to nothing."""

    def __init__(self, backend, work, name, cores, balancer_core, bodies, passthrough):
        tls = Path(backend.ca).parent
        answers = dict(bodies, **{"/ready": '{"status":"ready"}'})
        self.servers = []
        self.balancer = None
        try:
            for number, core in enumerate(cores, 1):
                self.servers.append(Nginx(work, core, tls / "server.pem", tls / "server.key", answers,
                                          f"{name}-nginx{number}", tls=passthrough, proxy_protocol=passthrough))
            config = (backend.data / "balancer" / "haproxy.cfg").read_text()
            self.port, statistics = free_port(), free_port()
            moves = [(int(urllib.parse.urlsplit(backend.url).port), self.port),
                     (backend.statistics_port, statistics)]
            moves += [(old, server.port) for old, server in zip(backend.instance_ports, self.servers)]
            for old, new in moves:
                config = re.sub(rf"127\.0\.0\.1:{old}\b", f"127.0.0.1:{new}", config)
            path = work / f"{name}.cfg"
            path.write_text(config)
            self.balancer = subprocess.Popen(["taskset", "-c", str(balancer_core), "haproxy", "-q", "-db", "-f",
                                              str(path)], stderr=open(work / f"{name}.err", "w"))
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline:
                csv = run(["curl", "-sf", f"http://127.0.0.1:{statistics}/;csv"], stdout=subprocess.PIPE,
                          check=False).stdout
                up = [line for line in csv.splitlines() if re.match(r"instances,instance\d+,", line)
                      and line.split(",")[17] == "UP"]
                if len(up) == len(self.servers):
                    return
                time.sleep(0.2)
            raise RuntimeError(f"the balancer's checks did not find nginx behind it ready: {csv}")
        except BaseException:
            self.stop()
            raise

    @property
    def url(self):
        return f"https://127.0.0.1:{self.port}"

    def processes(self):
        named = {f"nginx{number}": server.worker for number, server in enumerate(self.servers, 1)}
        named["balancer"] = self.balancer.pid
        return named

    def stop(self):
        if self.balancer and self.balancer.poll() is None:
            self.balancer.terminate()
            self.balancer.wait()
        for server in self.servers:
            server.stop()


def wrk(url, connections, seconds, cores, mode, body_file=None, processes=None):
    """wrk's figures, with the cores each of `processes` (name: PID) and wrk itself kept busy."""
    threads = max(1, min(connections, len(cores)))
    processes = processes or {}
    before = {name: cpu_seconds(pid) for name, pid in processes.items()}
    client_before = os.times()
    started = time.monotonic()
    environment = dict(os.environ, TARVO_BENCH_MODE=mode, TARVO_BENCH_EVENTS=str(EVENTS_PER_BATCH))
    if body_file:
        environment["TARVO_BENCH_BODY"] = str(body_file)
    output = run(["taskset", "-c", ",".join(map(str, cores)), "wrk", "-t", str(threads), "-c", str(connections),
                  "-d", f"{seconds}s", "--timeout", "10s", "-s", str(LUA), url], stdout=subprocess.PIPE,
                 env=environment).stdout
    elapsed = time.monotonic() - started
    client_after = os.times()
    figures = json.loads(output.strip().splitlines()[-1])
    figures["cpu"] = {name: round((cpu_seconds(pid) - before[name]) / elapsed, 2) for name, pid in processes.items()}
    figures["cpu"]["wrk"] = round((client_after.children_user - client_before.children_user +
                                   client_after.children_system - client_before.children_system) / elapsed, 2)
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


def cpu_of(figures, *names):
    return " / ".join(f"{figures['cpu'].get(name, 0):.2f}" for name in names)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--service", help="a tarvo-backend to measure (default: a release build of this tree)")
    parser.add_argument("--baseline", help="a sqlite_ingest_baseline (default: built beside the service)")
    parser.add_argument("--seconds", type=int, default=10, help="each wrk run (default 10)")
    parser.add_argument("--connections", default="1,16,64,256")
    parser.add_argument("--parts", default="single,balanced,passthrough,ingest,stored")
    parser.add_argument("--instance-cores", default="1,2,3", help="the three instances' cores (default 1,2,3)")
    parser.add_argument("--core", type=int, help="the single instance's and nginx's core (default: the first "
                                                 "instance core)")
    parser.add_argument("--balancer-core", type=int, default=4, help="HAProxy's core (default 4)")
    parser.add_argument("--load-cores", default="5,6", help="wrk's cores, one thread each (default 5,6)")
    parser.add_argument("--nice", type=int, default=0,
                        help="the niceness of every process the benchmark runs (below 0 needs root): on a shared "
                             "machine, other work that strays onto the pinned cores then takes little of them")
    options = parser.parse_args()
    for tool in ("wrk", "nginx", "haproxy", "curl", "taskset"):
        if not shutil.which(tool):
            sys.exit(f"backend_load: {tool} is missing (scripts/setup installs it)")
    connections = [int(count) for count in options.connections.split(",")]
    load_cores = [int(core) for core in options.load_cores.split(",")]
    instance_cores = [int(core) for core in options.instance_cores.split(",")]
    core = instance_cores[0] if options.core is None else options.core
    cores = os.cpu_count() or 1
    if max(load_cores + instance_cores + [core, options.balancer_core]) >= cores:
        sys.exit(f"backend_load: this machine has cores 0 to {cores - 1}; choose the cores with --instance-cores, "
                 "--core, --balancer-core and --load-cores")
    if options.service:
        service = Path(options.service).resolve()
        baseline = Path(options.baseline).resolve() if options.baseline else service.parent.parent.parent / "bench" / "sqlite_ingest_baseline"
    else:
        service, baseline = build()
    if options.nice:  # after the build, which need not crowd anyone
        os.setpriority(os.PRIO_PROCESS, 0, options.nice)
    parts = options.parts.split(",")
    seconds = options.seconds
    form = urllib.parse.urlencode(GAME_FORM)

    work = Path(tempfile.mkdtemp(prefix="tarvo-backend-load."))
    body_file = work / "form"
    body_file.write_text(form)
    log(f"working in {work}; load average {load_average():.1f} at the start")
    print(f"Service {service}; {cores} cores; the single instance and nginx on core {core}; three instances on "
          f"{options.instance_cores}, HAProxy on {options.balancer_core}; wrk on {options.load_cores}; {seconds} s "
          f"per run; niceness {os.getpriority(os.PRIO_PROCESS, 0)}; load average at the start {load_average():.1f}; CPU "
          "columns in cores busy.")
    results = {}
    try:
        single = Backend(service, work, "single", 1, core)
        bodies = {PRECONFIG: single.post(PRECONFIG, form, "application/x-www-form-urlencoded"),
                  ADS: single.post(ADS, form, "application/x-www-form-urlencoded"),
                  INGEST: json.dumps({"status": "ok", "stored": EVENTS_PER_BATCH}, separators=(",", ":"))}
        endpoints = [("pre-configuration", PRECONFIG, "form"), ("advertising configuration", ADS, "form"),
                     ("event batch", INGEST, "ingest")]

        if "single" in parts:
            tls = Path(single.ca).parent
            nginx = Nginx(work, core, tls / "server.pem", tls / "server.key", bodies)
            rows = []
            for name, path, mode in endpoints:
                for count in connections:
                    ours = wrk(single.url + path, count, seconds, load_cores, mode, body_file,
                               {"service": single.instances[0]})
                    theirs = wrk(nginx.url + path, count, seconds, load_cores, mode, body_file,
                                 {"nginx": nginx.worker})
                    results[("single", path, count)] = ours
                    log(json.dumps({"part": "single", "path": path, "connections": count, "service": ours,
                                    "nginx": theirs, "load": load_average()}))
                    rows.append([name, f"{len(bodies[path])} B", count, f"{ours['rate']:.0f}",
                                 f"{theirs['rate']:.0f}",
                                 f"**{ours['rate'] / theirs['rate']:.2f}**" if theirs["rate"] > 0 else "",
                                 milliseconds(ours["p50_us"]), milliseconds(ours["p99_us"]),
                                 milliseconds(theirs["p50_us"]), milliseconds(theirs["p99_us"]),
                                 ours["errors"], cpu_of(ours, "service", "wrk"), cpu_of(theirs, "nginx", "wrk"),
                                 f"{load_average():.1f}"])
            nginx.stop()
            table("One instance beside nginx, each on the same one core",
                  ["endpoint", "answer", "connections", "service req/s", "nginx req/s", "ratio",
                   "service p50 ms", "service p99 ms", "nginx p50 ms", "nginx p99 ms", "service errors",
                   "CPU service / wrk", "CPU nginx / wrk", "load"], rows)

        if "ingest" in parts:
            ours = results.get(("single", INGEST, 64)) or wrk(single.url + INGEST, 64, seconds, load_cores, "ingest")
            stored = ours["requests"] * EVENTS_PER_BATCH
            sqlite = json.loads(run(["taskset", "-c", str(core), str(baseline), str(work / "sqlite"),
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

        for part, passthrough, title in (("balanced", False, "HAProxy holding TLS"),
                                         ("passthrough", True, "HAProxy passing TLS through (--passthrough)")):
            if part not in parts:
                continue
            balanced = Backend(service, work, part, 3, options.balancer_core, instance_cores, passthrough)
            rows = []
            for name, path, mode in endpoints:
                for count in connections:
                    three = wrk(balanced.url + path, count, seconds, load_cores, mode, body_file,
                                balanced.processes())
                    one = results.get(("single", path, count))
                    results[(part, path, count)] = three
                    log(json.dumps({"part": part, "path": path, "connections": count, "three": three,
                                    "load": load_average()}))
                    compared = one is not None and one["rate"] > 0
                    each = [three["cpu"][f"instance{number}"] for number in (1, 2, 3)]
                    rows.append([name, count, f"{three['rate']:.0f}", f"{one['rate']:.0f}" if one else "",
                                 f"**{three['rate'] / one['rate']:.2f}**" if compared else "",
                                 milliseconds(three["p50_us"]), milliseconds(three["p99_us"]), three["errors"],
                                 f"{three['cpu']['balancer']:.2f}", " ".join(f"{busy:.2f}" for busy in each),
                                 f"{three['cpu']['wrk']:.2f}", f"{load_average():.1f}"])
            balanced.stop()
            table(f"Three instances (cores {options.instance_cores}) behind {title} on core "
                  f"{options.balancer_core}, beside one instance on one core",
                  ["endpoint", "connections", "three req/s", "one req/s", "ratio", "three p50 ms", "three p99 ms",
                   "errors", "CPU balancer", "CPU instances", "CPU wrk", "load"], rows)

            alone = BalancerAlone(balanced, work, f"{part}-alone", instance_cores, options.balancer_core, bodies,
                                  passthrough)
            rows = []
            try:
                for count in connections:
                    ceiling = wrk(alone.url + PRECONFIG, count, seconds, load_cores, "form", body_file,
                                  alone.processes())
                    three = results[(part, PRECONFIG, count)]
                    log(json.dumps({"part": f"{part} ceiling", "path": PRECONFIG, "connections": count,
                                    "nginx behind": ceiling, "load": load_average()}))
                    each = [ceiling["cpu"][f"nginx{number}"] for number in (1, 2, 3)]
                    rows.append([count, f"{ceiling['rate']:.0f}", f"{three['rate']:.0f}",
                                 f"**{three['rate'] / ceiling['rate']:.2f}**" if ceiling["rate"] > 0 else "",
                                 milliseconds(ceiling["p50_us"]), milliseconds(ceiling["p99_us"]), ceiling["errors"],
                                 f"{ceiling['cpu']['balancer']:.2f}", " ".join(f"{busy:.2f}" for busy in each),
                                 f"{ceiling['cpu']['wrk']:.2f}", f"{load_average():.1f}"])
            finally:
                alone.stop()
            table(f"The same balancer ({title}) with nginx behind it in place of the instances: its own ceiling, "
                  "pre-configuration",
                  ["connections", "nginx behind req/s", "instances behind req/s", "instances / ceiling", "p50 ms",
                   "p99 ms", "errors", "CPU balancer", "CPU nginx", "CPU wrk", "load"], rows)

        if "stored" in parts:
            rows = []
            for events in (10 ** 4, 10 ** 5, 10 ** 6):
                name = f"stored{events}"
                run([str(baseline), str(work / name), str(events), "1000"], stdout=subprocess.DEVNULL)
                backend = Backend(service, work, name, 1, core)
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

#!/usr/bin/env python3
"""The real program under Xvfb, driven through WebKitWebDriver.

usage: gui_test.py LARKSPOOL MAKE_LIBRARY [SCREENSHOT.png]

Each case gets its own home folder and its own session bus, so the program's single-instance
name never meets another test's program.
"""
import base64
import json
import os
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

BINARY, MAKE_LIBRARY = sys.argv[1], sys.argv[2]
SCREENSHOT = sys.argv[3] if len(sys.argv) > 3 else None
DRIVER = shutil.which("WebKitWebDriver") or "/usr/bin/WebKitWebDriver"
failures = []


def check(cond, what):
    print(("ok   " if cond else "FAIL ") + what, flush=True)
    if not cond:
        failures.append(what)


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def wait_for(fn, timeout, what):
    end = time.monotonic() + timeout
    last = None
    while time.monotonic() < end:
        try:
            last = fn()
            if last:
                return last
        except Exception as e:  # the driver or page is not ready yet
            last = e
        time.sleep(0.2)
    raise RuntimeError(f"timed out waiting for {what}: {last!r}")


class Home:
    """A home folder with XDG folders, a session bus and the WebDriver."""

    def __init__(self, **extra_env):
        self.dir = tempfile.mkdtemp(prefix="larkspool-gui-")
        self.data = os.path.join(self.dir, "data", "app.larkspool")
        os.makedirs(self.data)
        runtime = os.path.join(self.dir, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        address = self.bus.stdout.readline().strip()
        self.env = dict(os.environ)
        for k in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
                  "LARKSPOOL_AVATAR_URL", "LARKSPOOL_TRACE_EXIT"):
            self.env.pop(k, None)
        self.env.update(HOME=self.dir, XDG_DATA_HOME=os.path.join(self.dir, "data"),
                        XDG_CONFIG_HOME=os.path.join(self.dir, "config"),
                        XDG_CACHE_HOME=os.path.join(self.dir, "cache"),
                        XDG_RUNTIME_DIR=runtime, DBUS_SESSION_BUS_ADDRESS=address,
                        GTK_A11Y="none", NO_AT_BRIDGE="1")
        self.env.update(extra_env)
        self.log_path = os.path.join(self.dir, "program.log")
        self.log = open(self.log_path, "w")
        self.port = free_port()
        self.driver = subprocess.Popen([DRIVER, f"--port={self.port}"], env=self.env,
                                       stdout=self.log, stderr=self.log)
        self.session = None

    def request(self, method, path, body=None, timeout=60):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data,
                                     method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as r:
                return json.loads(r.read() or b"{}")
        except urllib.error.HTTPError as e:
            raise RuntimeError(f"{method} {path}: {e.code} {e.read()[:300]!r}")

    def start(self):
        wait_for(lambda: self.request("GET", "/status")["value"]["ready"], 20, "the driver")
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {
            "binary": BINARY, "args": ["--automation"]}}}}
        self.session = self.request("POST", "/session", caps)["value"]["sessionId"]
        return wait_for(lambda: self.url().startswith("http://localhost:") and self.url(), 30,
                        "the page from the app server")

    def s(self, path):
        return f"/session/{self.session}{path}"

    def url(self):
        return self.request("GET", self.s("/url"))["value"]

    def run_async(self, script, *args):
        return self.request("POST", self.s("/execute/async"),
                            {"script": script, "args": list(args)})["value"]

    def invoke(self, command, args=None):
        """POSTs to the bridge from the current frame: [status, body text]."""
        return self.run_async(
            "const done = arguments[arguments.length - 1];"
            "fetch('ipc://localhost/' + encodeURIComponent(arguments[0]), {method: 'POST',"
            " headers: {'Content-Type': 'application/json'}, body: JSON.stringify(arguments[1])})"
            ".then(async r => done([r.status, await r.text()]))"
            ".catch(e => done(['failed', String(e)]));",
            command, args or {})

    def program_log(self):
        self.log.flush()
        with open(self.log_path) as f:
            return f.read()

    def close(self):
        try:
            if self.session:
                self.request("DELETE", self.s(""), timeout=20)
        except Exception:
            pass
        for p in (self.driver, self.bus):
            p.terminate()
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
        self.log.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def case_old_library_is_upgraded():
    home = Home(LARKSPOOL_TRACE_EXIT="1")
    try:
        lib = os.path.join(home.data, "library.sqlite")
        subprocess.run([MAKE_LIBRARY, lib, "1"], check=True)
        home.start()
        status, body = home.invoke("library_problem")
        check([status, body] == [200, "null"], f"library_problem after an upgrade: {status} {body}")
        db = sqlite3.connect(f"file:{lib}?mode=ro", uri=True)
        version = db.execute("PRAGMA user_version").fetchone()[0]
        titles = [r[0] for r in db.execute("SELECT title FROM vods")]
        db.close()
        check(version == 43, f"the library is at format 43 (found {version})")
        check(titles == ["First stream"], f"the VOD row is still there: {titles}")
        check(os.path.exists(os.path.join(home.data, "library-v1.sqlite")),
              "the copy library-v1.sqlite was kept")

        status, body = home.invoke("set_library_aside")
        check([status, body] == [400, "The library opened; there's nothing to set aside."],
              f"set_library_aside with an open library: {status} {body}")
        status, body = home.invoke("add_vod", {"url": "https://example.com/x", "ticket": 1})
        check([status, body] == [400, "add_vod isn't available in this build yet."],
              f"a command of a later build: {status} {body}")
        status, body = home.invoke("plugin:window|close")
        check([status, body] == [403, "Command plugin:window|close not allowed by ACL"],
              f"closing the window from the page: {status} {body}")
        # Events reach the page's listeners in the order they were sent.
        got = home.run_async(
            "const done = arguments[0]; const seen = [];"
            "const shell = window.__LARKSPOOL_SHELL__;"
            "shell.listen('probe', e => { seen.push(e.payload); if (seen.length === 5) done(seen); })"
            ".then(() => { for (let i = 1; i <= 5; i++)"
            " shell.invoke('plugin:event|emit', {event: 'probe', payload: i}); })"
            ".catch(e => done(String(e)));")
        check(got == [1, 2, 3, 4, 5], f"events arrive in posting order: {got}")
        shown = [home.invoke("plugin:window|show"), home.invoke("plugin:window|is_visible")]
        check(shown == [[200, "null"], [200, "true"]], f"the page shows its window: {shown}")
        status, body = home.invoke("plugin:app|version")
        check([status, body] == [200, '"0.7.3"'], f"the shell's app version: {status} {body}")
        status, body = home.invoke("plugin:opener|open_url", {"url": "http://example.com/"})
        check(status == 400 and "http://example.com/" in body,
              f"the opener refuses an http link: {status} {body}")

        # A frame of its own (opaque) origin inside the page reaches no command.
        home.run_async(
            "const done = arguments[0]; const f = document.createElement('iframe');"
            "f.id = 'probe'; f.sandbox = 'allow-scripts'; f.srcdoc = '<p>frame</p>';"
            "f.onload = () => done(true); document.body.appendChild(f);")
        frame = home.request("POST", home.s("/element"),
                             {"using": "css selector", "value": "#probe"})["value"]
        home.request("POST", home.s("/frame"), {"id": frame})
        status, body = home.invoke("library_problem")
        check(status != 200 and "null" not in str(body),
              f"library_problem from a framed page is refused: {status} {body}")
        home.request("POST", home.s("/frame/parent"), {})

        if SCREENSHOT:
            png = home.request("GET", home.s("/screenshot"))["value"]
            with open(SCREENSHOT, "wb") as f:
                f.write(base64.b64decode(png))

        # A second start hands over to the first one and ends.
        second = subprocess.run([BINARY], env=home.env, capture_output=True, timeout=30)
        check(second.returncode == 0, f"the second start ends with status 0 ({second.returncode})")
        handles = home.request("GET", home.s("/window/handles"))["value"]
        check(len(handles) == 1, f"still one window after a second start: {handles}")
        status, body = home.invoke("library_problem")
        check(status == 200, "the first program still answers after the second start")

        # A page of another origin in the window reaches no command.
        page = home.url()
        other = page.replace("http://localhost:", "http://127.0.0.1:")
        home.request("POST", home.s("/url"), {"url": other})
        status, body = home.invoke("library_problem")
        check(status != 200, f"library_problem from {other} is refused: {status} {body}")

        # Closing the window ends the program through its run events.
        try:
            home.request("DELETE", home.s("/window"), timeout=20)
        except RuntimeError:
            pass
        steps = ["window close asked for", "window destroyed", "exit asked for",
                 "event loop ended", "screen closed", "started processes stopped",
                 "leftover files deleted", "quit's work done: the process ends"]
        lines = wait_for(lambda: (lambda ls: ls if len(ls) >= len(steps) else None)(
            [l for l in home.program_log().splitlines() if l.startswith("exit trace: ")]),
            20, "the close's trace")
        check([l.split(" ms ", 1)[1] for l in lines] == steps, f"the close's steps: {lines}")
    finally:
        home.close()


def case_broken_library_still_opens_the_window():
    home = Home(LARKSPOOL_TRACE_EXIT="")
    try:
        with open(os.path.join(home.data, "library.sqlite"), "w") as f:
            f.write("this is not a database, only some words in a file\n" * 40)
        page = home.start()
        check(page.startswith("http://localhost:"), f"the window shows the app server: {page}")
        status, body = home.invoke("library_problem")
        problem = json.loads(body) if status == 200 else None
        check(isinstance(problem, str) and problem.startswith("open the library at ")
              and "library.sqlite" in problem,
              f"library_problem answers the error chain: {status} {body}")
        log = home.program_log()
        check(problem is not None and ("The library couldn't be opened: " + problem) in log,
              "the problem was printed at start")
        # show_library asks the file manager on the session bus to show the library file.
        monitor = subprocess.Popen(
            ["dbus-monitor", "--address", home.env["DBUS_SESSION_BUS_ADDRESS"]],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(iter(monitor.stdout.readline, "")))
        reader.start()
        # The monitor is in place once it reports its own name.
        wait_for(lambda: any("NameAcquired" in l for l in lines), 10, "dbus-monitor")
        status, body = home.invoke("show_library")
        wait_for(lambda: any("member=ShowItems" in l for l in lines), 10, "the ShowItems call")
        monitor.terminate()
        reader.join(10)
        seen = "".join(lines)
        lib_uri = "file://" + os.path.realpath(os.path.join(home.data, "library.sqlite"))
        check("member=ShowItems" in seen and lib_uri in seen,
              f"show_library asked the file manager for {lib_uri}")
        check(status in (200, 400), f"show_library answered: {status} {body}")

        status, body = home.invoke("list_vods")
        check(status == 400, f"a library command without a library is rejected: {status} {body}")

        # The program ends right after answering, so the page does not wait for the answer.
        try:
            home.run_async("fetch('ipc://localhost/quit_app', {method: 'POST', body: '{}',"
                           " headers: {'Content-Type': 'application/json'}}).catch(() => {});"
                           "setTimeout(arguments[0], 0);")
        except RuntimeError:
            pass  # the driver may see the program end before its script returned
        steps = ["quit asked for by key", "exit asked for", "event loop ended", "screen closed",
                 "started processes stopped", "leftover files deleted",
                 "quit's work done: the process ends"]
        lines = wait_for(lambda: (lambda ls: ls if len(ls) >= len(steps) else None)(
            [l for l in home.program_log().splitlines() if l.startswith("exit trace: ")]),
            20, "the quit's trace")
        check([l.split(" ms ", 1)[1] for l in lines] == steps, f"the quit's steps: {lines}")
        times = [float(l.split()[2]) for l in lines]
        check(times[0] == 0.0 and times == sorted(times), f"trace times rise from 0.0: {times}")
    finally:
        home.close()


def main():
    if not os.environ.get("DISPLAY"):
        print("no display: run me under xvfb-run", file=sys.stderr)
        return 77
    for case in (case_old_library_is_upgraded, case_broken_library_still_opens_the_window):
        print(f"-- {case.__name__}", flush=True)
        try:
            case()
        except Exception as e:
            check(False, f"{case.__name__} raised {e!r}")
    print(f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

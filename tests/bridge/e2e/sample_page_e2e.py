"""The sample claims page in a real headless Chromium drives the agent through brisken.js: Init,
attach an estimate and two photos, upload to the reference server, wait for "COMPLETE", and check
that the server committed the files byte for byte. A page from an origin not on the allow-list is
refused, and a hundred WebSockets it opens before the upload do not keep the allowed page out. The
screenshot of the page after the upload is kept in the output folder.

With --desktop the agent is the desktop program (on the offscreen platform) instead of the command
line's bridge: its transfer window runs the upload. The photos and the foreign page are left out
there, since both would wait for a person (the open-file dialog, the question about the origin)."""

import argparse
import hashlib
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

from devtools import Browser, wait_for

ASSIGNMENT = "{E2E-ASSIGNMENT-0001}"
LONG = int(os.environ.get("E2E_TIMEOUT", "180"))  # seconds: the machine may be busy


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class Processes:
    """Every process started here, stopped at the end whatever happened."""

    def __init__(self):
        self.running = []

    def start(self, argv, **kwargs):
        process = subprocess.Popen(argv, start_new_session=True, **kwargs)
        self.running.append(process)
        return process

    def stop(self, process):
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGTERM)
            try:
                process.wait(timeout=60)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()

    def stop_all(self):
        for process in reversed(self.running):
            self.stop(process)


def first_line_matching(path, pattern, process, what):
    def find():
        if process.poll() is not None:
            raise RuntimeError(f"{what} exited with {process.returncode}:\n{open(path).read()}")
        with open(path, errors="replace") as f:
            match = re.search(pattern, f.read())
        return match
    return wait_for(find, LONG, what)


def start_reference_server(processes, args, home, env):
    """dataup-server on a free loopback port over home/server, serving args.static; (process,
    port)."""
    server_log = f"{args.out}/dataup-server.log"
    server = processes.start([args.server, "--listen", "127.0.0.1:0", "--data", f"{home}/server",
                              "--static", args.static],
                             stdout=open(server_log, "w"), stderr=subprocess.STDOUT, env=env)
    port = int(first_line_matching(server_log, r"127\.0\.0\.1:(\d+)", server,
                                   "dataup-server").group(1))
    return server, port


def text(element):
    return f"document.getElementById('{element}').textContent"


def upload_from_page(page, agent, photos):
    """Drives the sample page through one upload; returns how the run ended."""
    def click(button):
        page.evaluate(f"document.getElementById('{button}').click()")

    click("connect")
    page.wait(f"{text('agent-state')}.startsWith('connected')", LONG, "the page to connect")
    click("init")
    page.wait(f"{text('log')}.includes('Init: OK')", LONG, "Init")
    click("manual-ems")
    page.wait(f"{text('count-Estimates')} === '1'", LONG, "the estimate in the list")
    for n, photo in enumerate(photos, 1):
        agent.stdin.write(f"{photo}\n".encode())  # the headless agent's open-file dialog
        agent.stdin.flush()
        click("select-file")
        page.wait(f"{text('count-Photos')} === '{n}'", LONG, f"photo {n} in the list")
    click("upload")
    status = page.wait(f"['COMPLETE', 'ERROR'].includes({text('status')}) && {text('status')}",
                       LONG, "the upload to end")
    page.wait(f"{text('log')}.includes('IOStatus {status}')", LONG, "the log line")
    return status


def flood_from_foreign_page(browser, server_port, bridge_port, sockets=100):
    """A page from an origin that is not allowed opens a hundred WebSockets to the agent at once;
    every one is refused, and none may keep the door shut for the allowed page after it."""
    foreign = browser.open(f"http://localhost:{server_port}/sample/index.html")
    foreign.evaluate(f"""
        window.floodClosed = 0;
        for (let i = 0; i < {sockets}; i++) {{
          const socket = new WebSocket('ws://127.0.0.1:{bridge_port}/');
          socket.onclose = () => {{ window.floodClosed++; }};
        }}""")
    foreign.wait(f"window.floodClosed === {sockets}", LONG, "the foreign page's sockets to close")
    print(f"foreign page: {sockets} WebSockets opened, all closed by the agent")


def main():
    parser = argparse.ArgumentParser()
    for name in ("cli", "server", "regsvr", "pellam", "sample-maker", "static", "chromium", "out"):
        parser.add_argument(f"--{name}", required=True)
    parser.add_argument("--desktop", help="the desktop program, to drive instead of the cli")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    home = tempfile.mkdtemp(prefix="brisken-e2e-")
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=f"{home}/.config",
               XDG_CACHE_HOME=f"{home}/.cache", XDG_DATA_HOME=f"{home}/.local/share",
               BRISKEN_WINDIR=f"{home}/windows")
    processes = Processes()
    browser = None
    try:
        subprocess.run([args.sample_maker, f"{home}/sample"], check=True, env=env,
                       stdout=subprocess.DEVNULL)
        subprocess.run([args.regsvr, args.pellam], check=True, env=env, stdout=subprocess.DEVNULL)
        subprocess.run([args.server, "seed-assignment", "--data", f"{home}/server", "--guid",
                        ASSIGNMENT, "--claim", "CLM-2026-0042", "--policy", "POL-778899",
                        "--company", "Acme Mutual", "--basename", "12345"], check=True, env=env,
                       stdout=subprocess.DEVNULL)

        server, server_port = start_reference_server(processes, args, home, env)
        site = f"http://127.0.0.1:{server_port}"

        os.makedirs(f"{home}/windows", exist_ok=True)
        with open(f"{home}/windows/ZamtLocal.ini", "w") as ini:
            ini.write(f"[Bridge]\r\nAllowedOrigins={site}\r\n")
        agent_log = f"{args.out}/agent.log"
        if args.desktop:
            argv = [args.desktop, "--port", "0"]
            env = dict(env, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=f"{home}/runtime")
            os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        else:
            argv = [args.cli, "--yes", "bridge", "--port", "0"]
        agent = processes.start(argv, stdin=subprocess.PIPE, stdout=open(agent_log, "w"),
                                stderr=subprocess.STDOUT, env=env)
        bridge_port = int(first_line_matching(agent_log, r"listening on port (\d+)", agent,
                                              "the agent's bridge").group(1))

        browser = Browser(args.chromium, f"{home}/chromium", f"{args.out}/chromium.log")
        estimate = f"{home}/sample/estimates/12345.ENV"
        if not os.path.exists(estimate):
            estimate = f"{home}/sample/estimates/12345.env"
        query = urllib.parse.urlencode({"port": bridge_port, "server": f"127.0.0.1:{server_port}",
                                        "assignment": ASSIGNMENT, "env": estimate})
        if not args.desktop:
            flood_from_foreign_page(browser, server_port, bridge_port)
        page = browser.open(f"{site}/sample/index.html?{query}")
        photos = [] if args.desktop else [
            f"{home}/sample/photos/front.jpg",
            f"{home}/sample/photos/1FTRX18W1XKA12345/vin_plate.jpg"]
        try:
            status = upload_from_page(page, agent, photos)
            page.screenshot(f"{args.out}/sample-page-after-upload.png")
        except Exception:
            page.screenshot(f"{args.out}/sample-page-failed.png")
            print("agent log:\n" + open(agent_log, errors="replace").read()[-6000:])
            raise
        finally:
            print("page log:\n" + (page.evaluate("document.getElementById('log').innerText") or ""))
        if status != "COMPLETE":
            raise AssertionError(f"the upload ended in {status}; see {agent_log}")

        if not args.desktop:
            # A page from another origin (same files, other host name) is refused by the agent.
            foreign = browser.open(
                f"http://localhost:{server_port}/sample/index.html?port={bridge_port}")
            foreign.evaluate("document.getElementById('connect').click()")
            refusal = foreign.wait(
                f"{text('agent-state')}.includes('refused') && {text('agent-state')}", LONG,
                "the foreign page to be refused")
            print(f"foreign page: {refusal}")
            wait_for(lambda: "origin refused" in open(agent_log, errors="replace").read(), LONG,
                     "the agent's log line for the refusal")

        processes.stop(server)
        dump = json.loads(subprocess.run([args.server, "dump", "--data", f"{home}/server",
                                          "--json"], check=True, env=env, capture_output=True,
                                         text=True).stdout)
        with open(f"{args.out}/dump.json", "w") as out:
            json.dump(dump, out, indent=2)
        transactions = dump["transactions"]
        assert len(transactions) == 1, f"expected one transaction, got {len(transactions)}"
        tx = transactions[0]
        assert tx["state"] == "committed", tx["state"]
        kinds = sorted(item["kind"] for item in tx["items"])
        print(f"committed items: {kinds}")
        estimate_files = [os.path.join(f"{home}/sample/estimates", name)
                          for name in os.listdir(f"{home}/sample/estimates")
                          if name.upper().startswith("12345")]
        expected = sorted(sha256(p) for p in photos + estimate_files)
        uploaded = sorted(f["sha256"] for f in tx["files"])
        assert uploaded == expected, f"uploaded files differ:\n{uploaded}\n{expected}"
        for f in tx["files"]:
            assert f["size"] == f["size_on_disk"], f
        print(f"PASS: {len(uploaded)} files committed byte for byte; screenshot in {args.out}")
        return 0
    finally:
        if browser:
            browser.kill()
        processes.stop_all()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""The browser door of Brisken.exe under Wine, reached from a Linux WebSocket client as a page's
browser would: an allowed origin creates IO and calls its members; a page from another origin waits
while the user is asked in Brisken.exe's window (answered here by its buttons' ids through
window_control.exe) and is served, refused, or allowed for good; a question whose page has gone is
withdrawn. Last, a copy of Brisken.exe with a file of defaults beside it, as the installer puts one:
what the user's settings lack comes from there, what they have wins.

Wine's connection table names no owning process for a program that is not a Windows one, so the
door cannot tell this client's account: it refuses it and says why, until section "Bridge" says
"UnknownPeers=Admit"; then it lets it in with a log line.

    bridge_wine_test.py WINE_RUN BRISKEN_EXE WINDOW_CONTROL_EXE
WINEPREFIX names the run's prefix (made by the "wine" fixture)."""
import json
import os
import shutil
import socket
import subprocess
import sys
import threading
import time

import websocket

ALLOWED = "https://claims.example.com"
FOREIGN = "https://elsewhere.example.net"
START_SECONDS = 90
BASE_SETTINGS = ""
WINE_RUN = WINDOW_CONTROL = None
# The question's window: its caption and its buttons' ids (windows/ui/control_ids.h).
QUESTION = "Brisken"
ALLOW, DENY, ALWAYS = 1401, 1402, 1403


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def settings_path():
    # The prefix's Windows directory holds ZamtLocal.ini; the door reads section "Bridge".
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", "windows", "ZamtLocal.ini")


def write_settings(base, port, unknown_peers):
    """The run's other sections as they were, and a "Bridge" section of this test's."""
    kept, skipping = [], False
    for line in base.splitlines():
        if line.strip().startswith("["):
            skipping = line.strip().lower() == "[bridge]"
        if not skipping:
            kept.append(line)
    kept += ["[Bridge]", "AllowedOrigins=" + ALLOWED]
    if port is not None:
        kept.append("Port=%d" % port)
    if unknown_peers is not None:
        kept.append("UnknownPeers=" + unknown_peers)
    with open(settings_path(), "w", newline="\r\n") as ini:
        ini.write("\n".join(kept) + "\n")


class Agent:
    """Brisken.exe started as at login, its log lines collected."""

    def __init__(self, wine_run, exe):
        self.lines = []
        self.port = None
        self.listening = threading.Event()
        self.process = subprocess.Popen([wine_run, exe], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        text=True, errors="replace")
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stderr:
            self.lines.append(line.rstrip("\n"))
            if line.startswith("bridge: listening on port"):
                self.port = int(line.split()[-1])
                self.listening.set()

    def said(self, text):
        time.sleep(0.5)  # the log line of what just happened may still be on its way
        return any(text in line for line in self.lines)

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()


def connect(port, origin):
    return websocket.create_connection("ws://127.0.0.1:%d/" % port, origin=origin, timeout=30)


def request(ws, message):
    ws.send(json.dumps(message))
    while True:
        reply = json.loads(ws.recv())
        if "event" not in reply:
            return reply


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def allowed_page(port):
    ws = connect(port, ALLOWED)
    ready = json.loads(ws.recv())
    check(ready.get("event") == "Ready", "first message %r is not Ready" % ready)
    created = request(ws, {"id": 1, "op": "create"})
    check(created.get("ok") is True, "create: %r" % created)
    io = created["object"]
    init = request(ws, {"id": 2, "op": "call", "object": io, "member": "Init"})
    check(init.get("ok") is True, "Init: %r" % init)
    count = request(ws, {"id": 3, "op": "call", "object": io, "member": "TheCountOf",
                         "args": ["Photos"]})
    check(count == {"id": 3, "ok": True, "result": 0}, "TheCountOf: %r" % count)
    version = request(ws, {"id": 4, "op": "get", "object": io, "member": "Version"})
    check(version.get("result") == ready.get("version"), "Version: %r" % version)
    wrong = request(ws, {"id": 5, "op": "call", "object": io, "member": "NoSuchMember"})
    check(wrong.get("ok") is False and wrong.get("error"), "unknown member: %r" % wrong)
    ws.close()


def question(button, command):
    """Runs window_control on the question's window; its output."""
    done = subprocess.run([WINE_RUN, WINDOW_CONTROL, QUESTION, str(button), command],
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
    check(done.returncode == 0, "window_control %s: exit %d" % (command, done.returncode))
    return done.stdout.strip()


def asked(port, origin):
    """A page from origin that hears that the user is being asked."""
    ws = connect(port, origin)
    first = json.loads(ws.recv())
    check(first == {"event": "Asking"}, "first message %r is not Asking" % first)
    return ws


def ready(ws):
    first = json.loads(ws.recv())
    check(first.get("event") == "Ready", "first message after the answer %r is not Ready" % first)


def pages_share_one_question(port, agent):
    """Two pages of one origin wait for one question; Allow lets both in."""
    first = asked(port, FOREIGN)
    question(ALLOW, "shown")
    second = asked(port, FOREIGN.upper() + "/")
    time.sleep(1)  # a second window, had one been made, is up by now
    check(question(ALLOW, "count") == "1", "the pages of one origin were asked twice")
    question(ALLOW, "click")
    for ws in (first, second):
        ready(ws)
        created = request(ws, {"id": 1, "op": "create"})
        check(created.get("ok") is True, "create after Allow: %r" % created)
        ws.close()
    question(ALLOW, "gone")


def denied_page(port, agent):
    ws = asked(port, "https://denied.example.net")
    question(DENY, "click")
    opcode, data = ws.recv_data(control_frame=True)
    check(opcode == websocket.ABNF.OPCODE_CLOSE, "a denied page got opcode %d" % opcode)
    code = int.from_bytes(data[:2], "big")
    reason = data[2:].decode("utf-8", "replace")
    check(code == 1008 and "origin refused" in reason and "denied by the user" in reason,
          "a denied page was closed with %d %r" % (code, reason))
    ws.close()


ALWAYS_ORIGIN = "https://always.example.org"


def always_allowed_page(port, agent):
    ws = asked(port, ALWAYS_ORIGIN)
    question(ALWAYS, "click")
    ready(ws)
    ws.close()
    with open(settings_path(), errors="replace") as ini:
        check(ALWAYS_ORIGIN in ini.read(), "Always allow was not written to the settings")


def always_allowed_again(port, agent):
    """The next run of the agent lets the page in without a question."""
    ws = connect(port, ALWAYS_ORIGIN)
    ready(ws)
    ws.close()


def page_gone_withdraws_question(port, agent):
    """The window closes when its page goes; nothing is kept, so the origin's next page is asked."""
    ws = asked(port, "https://leaving.example.org")
    question(DENY, "shown")
    ws.close()
    question(DENY, "gone")
    ws = asked(port, "https://leaving.example.org")
    question(DENY, "click")
    ws.close()


def untold_peer_refused(port, agent):
    try:
        allowed_page(port)
    except websocket.WebSocketBadStatusException as refusal:
        check(refusal.status_code == 403, "refused with %d" % refusal.status_code)
        check(agent.said("account cannot be told ("), "the refusal does not say why")
        return
    # This Wine tells the owner: the client, of this account, is let in without the setting.


IT_ORIGIN = "https://claims.shop.example"


def defaults_beneath_user_settings(wine_run, exe, port):
    """Brisken.exe reads bridge-defaults.ini beside it beneath the user's section "Bridge"."""
    folder = os.path.join(os.environ["WINEPREFIX"], "drive_c", "brisken-defaults-test")
    os.makedirs(folder, exist_ok=True)
    copy = shutil.copy(exe, folder)
    installed_port = free_port()
    with open(os.path.join(folder, "bridge-defaults.ini"), "w", newline="\r\n") as ini:
        ini.write("[Bridge]\nPort=%d\nAllowedOrigins=%s\nUnknownPeers=Admit\n"
                  % (installed_port, IT_ORIGIN))

    def served_without_asking(agent, origin):
        ws = connect(agent.port, origin)
        ready(ws)
        ws.close()

    def from_the_defaults(port, agent):
        check(agent.port == installed_port,
              "listening on %d, not on the defaults' %d" % (agent.port, installed_port))
        served_without_asking(agent, IT_ORIGIN)
        served_without_asking(agent, ALLOWED)  # the user's own origin too

    def users_port_wins(port, agent):
        check(agent.port == port, "listening on %d, not on the user's %d" % (agent.port, port))
        served_without_asking(agent, IT_ORIGIN)

    try:
        # The user's section names an origin but no port and says nothing of unknown peers.
        write_settings(BASE_SETTINGS, None, None)
        if not run(wine_run, copy, port, None, [from_the_defaults]):
            return False
        write_settings(BASE_SETTINGS, port, None)
        return run(wine_run, copy, port, None, [users_port_wins])
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def run(wine_run, exe, port, unknown_peers, steps):
    """unknown_peers None: the settings as the last run left them."""
    if unknown_peers is not None:
        write_settings(BASE_SETTINGS, port, unknown_peers)
    agent = Agent(wine_run, exe)
    try:
        if not agent.listening.wait(START_SECONDS):
            raise AssertionError("Brisken.exe did not open the door in %d s" % START_SECONDS)
        for step in steps:
            step(port, agent)
    except (AssertionError, OSError, websocket.WebSocketException) as error:
        agent.said("")
        print("FAILED (UnknownPeers=%s): %s\nBrisken.exe said:\n  %s"
              % (unknown_peers, error, "\n  ".join(agent.lines)))
        return False
    finally:
        agent.stop()
    return True


def main():
    global BASE_SETTINGS, WINE_RUN, WINDOW_CONTROL
    wine_run, exe, WINDOW_CONTROL = sys.argv[1:4]
    WINE_RUN = wine_run
    port = free_port()
    had_settings = os.path.exists(settings_path())
    if had_settings:
        with open(settings_path(), newline="", errors="surrogateescape") as ini:
            BASE_SETTINGS = ini.read()
    try:
        if not run(wine_run, exe, port, "", [untold_peer_refused]):
            return 1
        if not run(wine_run, exe, port, "Admit",
                   [lambda port, agent: allowed_page(port), pages_share_one_question,
                    denied_page, always_allowed_page, page_gone_withdraws_question]):
            return 1
        if not run(wine_run, exe, port, None, [always_allowed_again]):
            return 1
        if not defaults_beneath_user_settings(wine_run, exe, port):
            return 1
    finally:
        if had_settings:
            with open(settings_path(), "w", newline="", errors="surrogateescape") as ini:
                ini.write(BASE_SETTINGS)
        else:
            os.remove(settings_path())
    print("bridge under Wine: an allowed page called IO; pages of other origins were asked about "
          "and allowed, denied, allowed for good, or withdrawn; the installed defaults lie beneath "
          "the user's settings")
    return 0


if __name__ == "__main__":
    sys.exit(main())

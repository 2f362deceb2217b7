"""brisken.js in headless Chromium against the command line's bridge: a list name that is not a
list is a rejected promise, io.transfer() resolves with how a run ended and why, a command the
agent refuses rejects instead of waiting for ever, and the sample assignment the demo scripts seed
is delivered whole, memo files included."""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

from devtools import Browser
from sample_page_e2e import Processes, first_line_matching, sha256, start_reference_server

ASSIGNMENT = "{MODULE-ASSIGNMENT}"

# Runs in the page; returns what each step gave.
SCRIPT = """
(async () => {
  const { connect, BriskenError } = await import('/brisken.js');
  const agent = await connect({ port: %(port)d });
  const io = await agent.create();
  const r = {};
  const rejection = async (work) => {
    try { return { resolved: await work() }; }
    catch (e) { return { reason: e.reason, message: e.message, isBriskenError: e instanceof BriskenError }; }
  };
  await io.Init();
  r.typo = await rejection(() => io.TheCountOf('Fotos'));
  r.typoName = await rejection(() => io.TheNameOf('photos', 1));
  r.count = await io.TheCountOf('Photos');
  const heard = [];
  io.on('IOStatus', (status, message, detail) => heard.push([status, message, detail]));
  r.dead = await io.transfer('MoveFilesToServer', '%(assignment)s', '{W}', '7', '127.0.0.1:1');
  r.unknown = await io.transfer('MoveFilesToServer', '{NOPE}', '{W}', '7', '%(server)s');
  r.upload = await io.transfer('MoveFilesToServer', '%(assignment)s', '{W}', '7', '%(server)s');
  r.mieRefused = await rejection(() => io.transfer('DeliverMIEFile', '{M}', '%(server)s'));
  r.deliver = await io.transfer('DeliverAssignment', '%(assignment)s', '%(server)s');
  await io.set('EnableMIE', true);
  r.deliverMie = await io.transfer('DeliverMIEFile', '{M}', '%(server)s');
  r.notATransfer = await rejection(() => io.transfer('TheCountOf', 'Photos'));
  r.heard = heard;
  return JSON.stringify(r);
})()
"""


def check(condition, what, result):
    if not condition:
        raise AssertionError(f"{what}:\n{json.dumps(result, indent=2)}")


def main():
    parser = argparse.ArgumentParser()
    for name in ("cli", "server", "regsvr", "pellam", "sample-maker", "seed-script", "static",
                 "chromium", "out"):
        parser.add_argument(f"--{name}", required=True)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    home = tempfile.mkdtemp(prefix="brisken-module-")
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=f"{home}/.config",
               XDG_CACHE_HOME=f"{home}/.cache", XDG_DATA_HOME=f"{home}/.local/share",
               BRISKEN_WINDIR=f"{home}/windows")
    processes = Processes()
    browser = None
    try:
        subprocess.run([args.regsvr, args.pellam], check=True, env=env, stdout=subprocess.DEVNULL)
        subprocess.run([args.sample_maker, f"{home}/sample"], check=True, env=env,
                       stdout=subprocess.DEVNULL)
        mie = f"{home}/sample/assignment.mie"
        with open(mie, "w") as f:
            f.write("MIE file\n")
        subprocess.run(["bash", "-c", 'source "$0"; seed_sample_assignment "$@"', args.seed_script,
                        args.server, f"{home}/server", ASSIGNMENT, f"{home}/sample/estimates", mie,
                        "{M}"], check=True, env=env, stdout=subprocess.DEVNULL)
        for key, value in (("EMSImportPath1", f"{home}/mitchell"),
                           ("EMSEstPlatform1", "EMS: Mitchell"), ("MIEDelivery", f"{home}/mie")):
            if key != "EMSEstPlatform1":
                os.makedirs(value, exist_ok=True)
            subprocess.run([args.cli, "settings", "set", key, value], check=True, env=env,
                           stdout=subprocess.DEVNULL)
        _, server_port = start_reference_server(processes, args, home, env)
        site = f"http://127.0.0.1:{server_port}"
        os.makedirs(f"{home}/windows", exist_ok=True)
        with open(f"{home}/windows/ZamtLocal.ini", "a") as ini:
            ini.write(f"[Bridge]\r\nAllowedOrigins={site}\r\n")
        agent_log = f"{args.out}/agent.log"
        agent = processes.start([args.cli, "--yes", "bridge", "--port", "0"],
                                stdin=subprocess.DEVNULL, stdout=open(agent_log, "w"),
                                stderr=subprocess.STDOUT, env=env)
        bridge_port = int(first_line_matching(agent_log, r"listening on port (\d+)", agent,
                                              "the agent's bridge").group(1))
        browser = Browser(args.chromium, f"{home}/chromium", f"{args.out}/chromium.log")
        page = browser.open(f"{site}/sample/index.html")
        r = json.loads(page.evaluate(SCRIPT % {"port": bridge_port, "assignment": ASSIGNMENT,
                                               "server": f"127.0.0.1:{server_port}"}))
        print(json.dumps(r, indent=2))

        check(r["typo"].get("reason") == "call" and '"Fotos" is not a list' in r["typo"]["message"]
              and r["typo"]["isBriskenError"], "a wrong list name rejects", r)
        check(r["typoName"].get("reason") == "call", "list names are case-sensitive", r)
        check(r["count"] == 0, "a right list name answers", r)
        check(r["dead"] == {"status": "ERROR", "message": "Error Occurred",
                            "detail": "cannot connect to 127.0.0.1:1: connection refused (12029)"},
              "a dead server ends in ERROR with the reason in words", r)
        check(r["unknown"]["status"] == "ERROR"
              and r["unknown"]["detail"] == "Read Error: Assignment not found: {NOPE}",
              "an unknown assignment ends in ERROR with the server's reason", r)
        check(r["upload"] == {"status": "COMPLETE", "message": "No Errors", "detail": ""},
              "an upload ends in COMPLETE", r)
        check(r["mieRefused"].get("reason") == "call"
              and "did not start a transfer" in r["mieRefused"]["message"],
              "a refused command rejects instead of waiting", r)
        check(r["notATransfer"].get("reason") == "call", "only transfer members", r)
        check(r["deliver"]["status"] == "COMPLETE", "the sample assignment is delivered", r)
        check(r["deliverMie"]["status"] == "COMPLETE", "the sample MIE file is delivered", r)
        statuses = [h[0] for h in r["heard"]]
        check(statuses == ["BUSY", "ERROR", "BUSY", "ERROR", "BUSY", "COMPLETE"] +
              ["BUSY", "COMPLETE"] * 2, "the events still come beside the promise", r)
        # Every Mitchell part, memo files included, arrives byte for byte.
        written = sorted(os.listdir(f"{home}/mitchell"))
        print(f"delivered: {written}")
        est = f"{home}/sample/estimates"
        sources = {sha256(f"{est}/{n}") for n in os.listdir(est) if n.startswith("12345")}
        check(len(written) == 7 and all(sha256(f"{home}/mitchell/{n}") in sources
                                        for n in written),
              "the seven Mitchell files, each one of the sample estimate's", written)
        check(len(os.listdir(f"{home}/mie")) == 1, "the MIE file is written", r)
        print("PASS")
        return 0
    finally:
        if browser:
            browser.kill()
        processes.stop_all()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

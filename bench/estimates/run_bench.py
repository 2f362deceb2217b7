#!/usr/bin/env python3
"""Times listing a folder of generated estimate sets into the picker's 120 newest candidates with
their details: brisken-cli "estimate list" against the floor (a C program that only lists the
folder, stats the envelopes, sorts and prints 120 names) and the standard-library Python peer,
each as a whole process, interleaved in one run. Prints the medians and the ratios."""
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def run(cmd, env):
    """Wall time, CPU time (user + system) and output of one whole process."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE)
    out = proc.stdout.read()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit("%s failed with %d" % (cmd[0], proc.returncode))
    return wall, usage.ru_utime + usage.ru_stime, out


def main():
    cli, maker, floor, work = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
    count = int(sys.argv[5]) if len(sys.argv) > 5 else 5000
    rounds = int(sys.argv[6]) if len(sys.argv) > 6 else 11
    folder = os.path.join(work, "estimates")
    if not os.path.isdir(folder) or len(os.listdir(folder)) < count * 7:
        os.makedirs(folder, exist_ok=True)
        subprocess.run([maker, folder, str(count)], check=True)
    env = dict(os.environ, BRISKEN_WINDIR=os.path.join(work, "windows"))
    os.makedirs(env["BRISKEN_WINDIR"], exist_ok=True)
    subprocess.run([cli, "settings", "set", "EMSExportPath1", folder], env=env, check=True,
                   stdout=subprocess.DEVNULL)

    ours = [cli, "--json", "estimate", "list"]
    peer = [sys.executable, os.path.join(HERE, "list_estimates.py"), folder]
    import json
    a = run(ours, env)[2]
    b = run(peer, env)[2]
    paths_a = [r["envelope_path"] for r in json.loads(a)]
    paths_b = [r["envelope_path"] for r in json.loads(b)]
    if paths_a != paths_b or len(paths_a) != 120:
        sys.exit("the two listings differ: %d vs %d rows" % (len(paths_a), len(paths_b)))

    lowest = [floor, folder]
    # The floor opens no table, so it cannot skip the envelopes that are no estimates; it only
    # has to print as many names.
    if len(run(lowest, env)[2].decode().split()) != 120:
        sys.exit("the floor did not print 120 envelopes")

    ours_runs, peer_runs, floor_runs = [], [], []
    for _ in range(rounds):
        ours_runs.append(run(ours, env)[:2])
        peer_runs.append(run(peer, env)[:2])
        floor_runs.append(run(lowest, env)[:2])
    print("folder: %d entries (%d envelope sets), median of %d runs each"
          % (len(os.listdir(folder)), count, rounds))
    for label, index in (("wall", 0), ("cpu", 1)):
        mo = statistics.median(r[index] for r in ours_runs)
        mp = statistics.median(r[index] for r in peer_runs)
        mf = statistics.median(r[index] for r in floor_runs)
        print("%-4s brisken-cli estimate list %7.1f ms | C floor %7.1f ms | ours/floor %.2fx | "
              "python3 stdlib peer %7.1f ms | peer/ours %.1fx"
              % (label, mo * 1000, mf * 1000, mo / mf, mp * 1000, mp / mo))


if __name__ == "__main__":
    main()

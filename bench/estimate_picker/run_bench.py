#!/usr/bin/env python3
"""Times opening the estimate picker on a folder of generated estimate sets until its first rows
are painted (offscreen), against brisken-cli "estimate list" on the same folder, interleaved in
one run. The picker's time is taken inside its process, from the SelectEstimate call to the first
paint with rows, for the first opening after the agent started (its tray menu shown) and for a
second opening in the same process; the CLI's time is its whole process.
Prints the medians and the ratios."""
import json
import os
import statistics
import subprocess
import sys
import time


def run(cmd, env):
    """Wall time and output of one whole process."""
    start = time.perf_counter()
    out = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, check=True).stdout
    return time.perf_counter() - start, out


def main():
    cli, maker, picker, work = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
    count = int(sys.argv[5]) if len(sys.argv) > 5 else 5000
    rounds = int(sys.argv[6]) if len(sys.argv) > 6 else 11
    folder = os.path.join(work, "estimates")
    if not os.path.isdir(folder) or len(os.listdir(folder)) < count * 7:
        os.makedirs(folder, exist_ok=True)
        subprocess.run([maker, folder, str(count)], check=True)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    for name, sub in (("BRISKEN_WINDIR", "windows"), ("XDG_CACHE_HOME", "cache"),
                      ("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data")):
        env[name] = os.path.join(work, sub)
        os.makedirs(env[name], exist_ok=True)
    subprocess.run([cli, "settings", "set", "EMSExportPath1", folder], env=env, check=True,
                   stdout=subprocess.DEVNULL)

    ours = [picker, "2"]  # the first opening after start-up, then a second one
    peer = [cli, "--json", "estimate", "list"]
    rows = len(json.loads(run(peer, env)[1]))
    first = run(ours, env)[1].split()
    if rows != 120 or int(first[1]) != 120:
        sys.exit("expected 120 rows: the list has %d, the picker %s" % (rows, first[1]))

    cold, warm, peer_whole, loaded = [], [], [], []
    for _ in range(rounds):
        out = run(ours, env)[1].split()
        cold.append(float(out[0]) / 1000)
        warm.append(float(out[3]) / 1000)
        loaded.append(int(out[2]))
        peer_whole.append(run(peer, env)[0])
    mp, lp = statistics.median(peer_whole), min(peer_whole)
    print("folder: %d entries (%d envelope sets), %d runs each; rows with details read at the "
          "first paint: %d of 120" % (len(os.listdir(folder)), count, rounds,
                                      statistics.median(loaded)))
    print("brisken-cli estimate list (whole process): median %7.1f ms, fastest %7.1f ms"
          % (mp * 1000, lp * 1000))
    # On a shared machine the fastest run shows the work itself, the median what a user waits.
    for label, runs in (("first opening after start-up", cold), ("second opening", warm)):
        m, low = statistics.median(runs), min(runs)
        print("picker, %-29s to first rows painted: median %7.1f ms, ratio %.2fx | fastest "
              "%7.1f ms, ratio %.2fx (goal <= 1.3x)" % (label, m * 1000, m / mp, low * 1000,
                                                      low / lp))


if __name__ == "__main__":
    main()

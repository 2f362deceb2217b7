#!/usr/bin/env python3
"""A 100-photo claim (2 MiB a photo, about 210 MB, in 32,768-byte chunks) uploaded end to end with
brisken-cli upload to dataup-server on loopback, beside the floor measured in the same run: curl
posting the same number of requests of the same sizes over one kept-alive connection to a sink
that throws the bodies away. brisken-cli also uploads the claim to the same sink, so the agent's
own cost per request shows apart from the server's. Prints the medians, the ratios and
brisken-cli's peak memory; dataup-server against the sink shows what the server costs.

    run_bench.py BRISKEN_CLI DATAUP_SERVER UPLOAD_SINK WORK [PHOTOS] [ROUNDS]"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

CHUNK = 32768
PHOTO_SIZE = 64 * CHUNK
GUID = "{00000000-0000-4000-8000-000000000000}"


def run(cmd, env=None):
    """Wall seconds, peak resident KiB and stdout of one whole process."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        begin = time.perf_counter()
        proc = subprocess.Popen(cmd, env=env, stdout=out, stderr=err)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - begin
        out.seek(0)
        err.seek(0)
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit("%s failed:\n%s" % (cmd[0], err.read().decode(errors="replace")))
        return wall, usage.ru_maxrss, out.read()


def start(cmd):
    """Starts a server that prints its address on its first line; returns (process, host:port)."""
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = proc.stdout.readline()
    return proc, line.strip().split("//")[-1].split(" ")[-1]


def floor_config(work, address, photos):
    """A curl config posting, in order, the requests the agent makes for the claim."""
    def body(name, data):
        path = os.path.join(work, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    chunk = os.urandom(CHUNK)
    text = body("text.bin", ("GUID:%s\tAssignmentGUID:%s\tTransactionGUID:%s\tWorkerGUID:%s\t"
                             "WorkerTypeID:1\tCaption:\tFileSize:%d\tLocation:%s\t"
                             % (GUID, GUID, GUID, GUID, PHOTO_SIZE, GUID)).encode())
    write = body("write.bin", ("FileName:%s.JPG\tTransactionGUID:%s\tFileSize:%d\tFile:"
                               % (GUID, GUID, CHUNK)).encode() + chunk + b"\x04")
    append = body("append.bin", ("sLocation:%s\tTransactionGUID:%s\tCurrSize:%d\tBlobSize:%d\t"
                                 "Blob:" % (GUID, GUID, PHOTO_SIZE - CHUNK, CHUNK)).encode()
                  + chunk + b"\x04")
    requests = [("ReadAssignment.asp", text), ("BeginAttachmentTransaction.asp", text)]
    for _ in range(photos):
        requests.append(("WriteFile.asp", write))
        requests += [("AppendToFile.asp", append)] * (PHOTO_SIZE // CHUNK - 1)
        requests.append(("InsertImage.asp", text))
    requests.append(("CommitAttachmentTransaction.asp", text))
    lines = []
    for page, path in requests:
        # Streamed from the file as the agent streams its chunk files (-T with POST).
        lines += ['url = "http://%s/dataup/%s"' % (address, page), 'upload-file = "%s"' % path,
                  'request = "POST"', 'output = "/dev/null"', 'header = "Expect:"', "next"]
    config = body("curl.cfg", "\n".join(lines[:-1]).encode() + b"\n")
    return config, len(requests)


def main():
    cli, server, sink, work = sys.argv[1:5]
    photos = int(sys.argv[5]) if len(sys.argv) > 5 else 100
    rounds = int(sys.argv[6]) if len(sys.argv) > 6 else 3
    os.makedirs(work, exist_ok=True)
    folder = os.path.join(work, "photos")
    if not os.path.isdir(folder) or len(os.listdir(folder)) != photos:
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for n in range(photos):
            with open(os.path.join(folder, "photo%03d.jpg" % n), "wb") as f:
                f.write(os.urandom(PHOTO_SIZE))
    files = sorted(os.path.join(folder, name) for name in os.listdir(folder))
    env = dict(os.environ, HOME=work, XDG_CACHE_HOME=os.path.join(work, "cache"),
               BRISKEN_WINDIR=os.path.join(work, "windows"))

    def agent_command(address):
        cmd = [cli, "--json", "upload", "--server", address, "--assignment", "{BENCH}",
               "--worker", "{W}", "--worker-type", "1"]
        for path in files:
            cmd += ["--file", path]
        return cmd

    def agent_round():
        data = os.path.join(work, "server-data")
        shutil.rmtree(data, ignore_errors=True)
        subprocess.run([server, "seed-assignment", "--data", data, "--guid", "{BENCH}"],
                       check=True, stdout=subprocess.DEVNULL)
        proc, address = start([server, "--listen", "127.0.0.1:0", "--data", data])
        try:
            wall, kib, out = run(agent_command(address), env)
            if json.loads(out)["status"] != "COMPLETE":
                sys.exit("the upload did not complete:\n" + out.decode())
        finally:
            proc.terminate()
            proc.wait()
        dump = json.loads(subprocess.run([server, "dump", "--data", data, "--json"], check=True,
                                         capture_output=True).stdout)
        tx = dump["transactions"][0]
        if tx["state"] != "committed" or len(tx["items"]) != photos:
            sys.exit("the server did not store the claim")
        return wall, kib

    sink_proc, sink_address = start([sink])
    try:
        config, requests = floor_config(work, sink_address, photos)
        agent, agent_sink, floor, peaks = [], [], [], []
        for _ in range(rounds):
            wall, kib = agent_round()
            agent.append(wall)
            peaks.append(kib)
            agent_sink.append(run(agent_command(sink_address), env)[0])
            floor.append(run(["curl", "-sS", "--http1.1", "-K", config])[0])
    finally:
        sink_proc.terminate()
        sink_proc.wait()
    total = photos * PHOTO_SIZE
    a, s, f = statistics.median(agent), statistics.median(agent_sink), statistics.median(floor)
    print("claim: %d photos, %.0f MB, %d requests; median of %d rounds"
          % (photos, total / 1e6, requests, rounds))
    print("brisken-cli upload -> dataup-server  %6.2f s  %6.1f MB/s  peak %5.1f MiB"
          % (a, total / a / 1e6, max(peaks) / 1024))
    print("brisken-cli upload -> sink           %6.2f s  %6.1f MB/s  %.0f us a request"
          % (s, total / s / 1e6, s / requests * 1e6))
    print("curl, one connection -> sink (floor) %6.2f s  %6.1f MB/s  %.0f us a request"
          % (f, total / f / 1e6, f / requests * 1e6))
    # Each round's own ratio, its two uploads taken back to back: the agent's speed moves with the
    # machine's load far more than the server's share does.
    rounds_ratio = statistics.median(x / y for x, y in zip(agent, agent_sink))
    print("brisken-cli to dataup-server / to sink (what the server costs): %.2fx "
          "(median of the rounds' own ratios; %.2fx of the medians)" % (rounds_ratio, a / s))
    print("brisken-cli / floor: %.2fx" % (a / f))
    print("brisken-cli -> sink / floor (the agent's own cost): %.2fx" % (s / f))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The peer of the estimate listing benchmark, standard library only: list the ".env" files of a
folder (one scandir, one stat each), sort them by modification time, and walk the newest, reading
record 1 of each envelope until 120 estimates are found, then the admin-1, admin-2, vehicle and
totals tables of each. Member files are found the same way the program does: the name as written,
with its extension in lower and upper case, then whole in upper and lower case."""
import json
import os
import struct
import sys


def read_record1(path):
    with open(path, "rb") as f:
        head = f.read(32)
        if len(head) < 32 or (head[0] & 7) not in (3, 4):
            return None
        count, header_len, record_len = struct.unpack("<ihh", head[4:12])
        if count <= 0 or header_len <= 0 or record_len <= 0:
            return None
        size = os.fstat(f.fileno()).st_size
        if abs(size - (record_len * count + header_len)) >= 2:
            return None
        fields = {}
        pos = 2
        f.seek(32)
        area = f.read(max(header_len - 32, 1))
        at = 0
        while at < len(area) and area[at] != 0x0D:
            d = area[at:at + 32]
            if len(d) < 32:
                return None
            name = d[:11].split(b"\0", 1)[0].decode("latin-1")
            fields[name] = (pos, d[16])
            pos += d[16]
            at += 32
        f.seek(header_len)
        rec = f.read(record_len)
    return {k: rec[p - 1:p - 1 + n].decode("latin-1") for k, (p, n) in fields.items()}


def resolve(path):
    stem, ext = os.path.splitext(path)
    folder, name = os.path.split(path)
    for candidate in (path, stem + ext.lower(), stem + ext.upper(),
                      os.path.join(folder, name.upper()), os.path.join(folder, name.lower())):
        if os.path.exists(candidate):
            return candidate
    return None


def first_record(*paths):
    for p in paths:
        found = resolve(p)
        if found:
            rec = read_record1(found)
            if rec is not None:
                return rec
    return None


def join(last, first):
    last, first = last.rstrip(" "), first.rstrip(" ")
    if not first:
        return last
    return last + ", " + first if last else first


def main(folder):
    entries = []
    with os.scandir(folder) as it:
        for e in it:
            if e.name.lower().endswith(".env"):
                st = e.stat()
                entries.append((int(st.st_mtime), e.path, st.st_size))
    entries.sort()
    rows = []
    for mtime, path, size in reversed(entries):
        if len(rows) >= 120:
            break
        env = read_record1(path)
        if env is None or env.get("TRANS_TYPE") not in ("E", "S"):
            continue
        base = path[:-4]
        row = {"envelope_path": path, "estimate_id": env.get("ESTFILE_ID", ""),
               "supplement": env.get("TRANS_TYPE") == "S"}
        ad1 = first_record(base + ".ad1", base + "a.ad1") or {}
        row["claim_number"] = ad1.get("CLM_NO", "").rstrip(" ")
        row["insured"] = join(ad1.get("INSD_LN", ""), ad1.get("INSD_FN", ""))
        if ad1.get("CUST_PR") == "C":
            ad2 = first_record(base + ".ad2", base + "b.ad2") or {}
            row["claimant"] = join(ad2.get("CLMT_LN", ""), ad2.get("CLMT_FN", ""))
        veh = first_record(base + ".veh", base + "v.veh") or {}
        row["vin"] = veh.get("V_VIN", "").rstrip(" ")
        ttl = first_record(base + ".ttl") or {}
        try:
            row["total_cents"] = round(float(ttl.get("N_TTL_AMT", "")) * 100)
        except ValueError:
            row["total_cents"] = None
        rows.append(row)
    json.dump(rows, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1])

#!/usr/bin/env python3
"""A save (scan-dump --save) from an NTFS volume whose compressed files meet damage, and into a
target that fills up. The volume is made by mkntfs and filled through an ntfs-3g mount with a
compressed folder (4 KiB clusters: units of 64 KiB); then each case damages it as a failing disk
or a lost run list does, and judges the save by its invariant: every saved file is byte-equal to
its original with the original's time, or the end text names it; no file of the save holds bytes
other than its original's without being named; every checked file neither saved nor named is
counted by the end text's "Saving stopped" line.
- The run list of an incompressible file (175,000 bytes: 43 real clusters, then 5 sparse) loses
  its last, sparse run: its last unit is no stored unit, and the file ends where that unit starts.
- A sector in the middle of a compressed file's first unit cannot be read: the file ends where
  the chunk of the LZNT1 stream that held the sector starts.
- A tmpfs as the target with room for the root's files, Packed/ and a file of Plain/, the
  copy-error question answered Abort (as nobody answers it here): the end says that saving
  stopped and how many checked files were not saved at all.
Each case prints its figures: files whole, bytes right and wrong in the files kept, files named,
files counted as never saved, and the end text."""

import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE = Path(os.environ.get("MERROWIND_SOURCE_DIR", HERE.parent.parent))
sys.path.insert(0, str(HERE))
from testkit import check, failures, skip  # noqa: E402

TOOLS = Path(os.environ.get("MERROWIND_TOOLS_DIR", SOURCE / "build" / "release" / "tests" / "tools"))
SCAN_DUMP = TOOLS / "scan-dump"
STAMP = "2021-04-05 06:07:08"


def text_bytes(n, seed):
    """Compressible lines, different for each seed."""
    lines, i = [], 0
    while sum(len(x) for x in lines) < n:
        lines.append(f"line {i} of inventory {seed}, item {(i * 7919 + seed) % 1000}\n")
        i += 1
    return "".join(lines)[:n].encode()


# The files the volume holds, by path: Packed/ is a compressed folder, Plain/ an ordinary one.
ORIGINALS = {
    "Packed/random.bin": random.Random(60).randbytes(175000),
    "Packed/text.txt": text_bytes(200000, 1),
    **{f"Plain/file{i}.txt": text_bytes(30000 + 1000 * i, 10 + i) for i in range(6)},
}


def run(*args, **kw):
    return subprocess.run([str(a) for a in args], capture_output=True, **kw)


def make_volume(work):
    image, mnt = work / "volume.img", work / "mnt"
    with open(image, "wb") as f:
        f.truncate(8 << 20)
    if run("mkntfs", "-F", "-Q", "-q", "-c", "4096", "-s", "512", "-L", "MW-damage",
           image).returncode != 0:
        skip("mkntfs failed")
    mnt.mkdir()
    r = run("ntfs-3g", "-o", "compression", image, mnt, text=True)
    if r.returncode != 0:
        skip(f"ntfs-3g mount failed: {r.stderr.strip()}")
    try:
        (mnt / "Packed").mkdir()
        (mnt / "Plain").mkdir()
        # FILE_ATTRIBUTE_COMPRESSED on the folder: what is created in it is compressed.
        os.setxattr(mnt / "Packed", "system.ntfs_attrib_be", (0x800).to_bytes(4, "big"))
        for path, data in ORIGINALS.items():
            (mnt / path).write_bytes(data)
            run("touch", "-d", STAMP, mnt / path)
        os.sync()
    finally:
        run("umount", mnt)
    # The FUSE daemon may still hold the image for a moment after umount returns.
    for _ in range(50):
        if run("fuser", image).returncode != 0:
            break
        time.sleep(0.1)
    return image


# FILE records, with their update sequence applied and put back.
def geometry(f):
    f.seek(0)
    bs = f.read(512)
    cluster = struct.unpack_from("<H", bs, 0x0B)[0] * bs[0x0D]
    mft = struct.unpack_from("<Q", bs, 0x30)[0] * cluster
    raw = struct.unpack_from("<b", bs, 0x40)[0]
    return cluster, mft, raw * cluster if raw > 0 else 1 << -raw


def read_record(f, n):
    _, mft, size = geometry(f)
    f.seek(mft + n * size)
    r = bytearray(f.read(size))
    usa, count = struct.unpack_from("<HH", r, 4)
    for i in range(1, count):
        r[i * 512 - 2:i * 512] = r[usa + 2 * i:usa + 2 * i + 2]
    return r


def write_record(f, n, r):
    _, mft, size = geometry(f)
    r = bytearray(r)
    usa, count = struct.unpack_from("<HH", r, 4)
    for i in range(1, count):
        r[usa + 2 * i:usa + 2 * i + 2] = r[i * 512 - 2:i * 512]
        r[i * 512 - 2:i * 512] = r[usa:usa + 2]
    f.seek(mft + n * size)
    f.write(r)


def data_runs(r):
    """The offset of each run's header byte in the record, its cluster count and its first
    cluster (None: sparse), of the unnamed non-resident $DATA."""
    at = struct.unpack_from("<H", r, 0x14)[0]
    while at + 8 <= len(r):
        kind, length = struct.unpack_from("<II", r, at)
        if kind == 0xFFFFFFFF or length == 0:
            return []
        if kind == 0x80 and r[at + 8] == 1 and r[at + 9] == 0:
            break
        at += length
    else:
        return []
    off, lcn, out = at + struct.unpack_from("<H", r, at + 32)[0], 0, []
    while r[off]:
        nl, no = r[off] & 15, r[off] >> 4
        count = int.from_bytes(r[off + 1:off + 1 + nl], "little")
        if no:
            lcn += int.from_bytes(r[off + 1 + nl:off + 1 + nl + no], "little", signed=True)
        out.append((off, count, lcn if no else None))
        off += 1 + nl + no
    return out


def inode_of(image, path):
    for line in run("fls", "-r", "-p", image, text=True).stdout.splitlines():
        kind, rest = line.split(" ", 1)
        addr, name = rest.split(":\t", 1)
        if kind.startswith("r/r") and name == path:
            return int(addr.split("-")[0])
    return None


def save(image, target, bad=()):
    args = [SCAN_DUMP, "--image", image, "--fs", "NTFS", "--mode", "deleted", "--save", target]
    if bad:
        args += ["--bad-sectors", ",".join(str(s) for s in bad)]
    r = run(*args, text=True, env=dict(os.environ, TZ="UTC"))
    # The end text follows "saved N files, B bytes: ".
    end = r.stderr.split(" bytes: ", 1)[1] if " bytes: " in r.stderr else r.stderr
    # Files right in "Lost", and those whose folder chain is broken, are not copied by a save.
    listed = {l.split("\t")[4]: int(l.split("\t")[2]) for l in r.stdout.splitlines()
              if l.startswith("F\t")}
    listed = {p: size for p, size in listed.items()
              if not p.startswith(("Lost/", "?")) or p.count("/") > 1}
    return r.returncode, end.rstrip("\n"), listed


def judge(label, target, end, listed, started):
    """Counts and prints what the save did to the files of ORIGINALS, and checks the invariant.
    Returns the counts."""
    named = {line for line in end.splitlines() if line.startswith(str(target) + "/")}
    stopped = re.search(r"Saving stopped: ([0-9]+) checked files? (?:was|were) not saved at all\.",
                        end)
    n = {"whole": 0, "right": 0, "wrong": 0, "named": 0, "wrong unnamed": 0, "missing unnamed": 0,
         "never held": 0}
    for path, data in ORIGINALS.items():
        p = Path(target) / path
        if not p.is_file():
            if str(p) in named:
                n["named"] += 1
            else:
                n["missing unnamed"] += 1
            continue
        kept = p.read_bytes()
        right = sum(1 for a, b in zip(kept, data) if a == b)
        wrong = len(kept) - right
        n["right"] += right
        n["wrong"] += wrong
        whole = kept == data and int(p.stat().st_mtime) < started
        if whole:
            n["whole"] += 1
        elif str(p) in named:
            n["named"] += 1
            check(int(p.stat().st_mtime) >= started, f"{label}: {path} keeps the source's time")
        else:
            n["wrong unnamed"] += 1
    for p in Path(target).rglob("*"):
        rel = str(p.relative_to(target))
        if p.is_file() and rel not in ORIGINALS and rel not in listed:
            n["never held"] += 1
    # Of every file the scan listed (system files too), those neither saved nor named.
    unsaved = [rel for rel in listed
               if not (Path(target) / rel).is_file() and str(Path(target) / rel) not in named]
    first = end.splitlines()[0] if end else ""
    print(f"{label}: whole {n['whole']}, bytes right {n['right']}, bytes wrong {n['wrong']}, "
          f"named {n['named']}, other bytes unnamed {n['wrong unnamed']}, missing unnamed "
          f"{n['missing unnamed']} (of all listed files: {len(unsaved)}), names never held "
          f"{n['never held']}; end text: {end!r}")
    check(n["wrong unnamed"] == 0, f"{label}: a file with other bytes is not named")
    check(n["never held"] == 0, f"{label}: a name the volume never held")
    counted = int(stopped.group(1)) if stopped else 0
    check(counted == len(unsaved),
          f"{label}: {len(unsaved)} listed files neither saved nor named, the end counts {counted}")
    check(first in ("Saving completed successfully.", "Saving not completed successfully."),
          f"{label}: end text {first!r}")
    return n


def chunk_start(stream, offset):
    """Where in the unit the LZNT1 chunk holding stream byte `offset` starts."""
    at = unit = 0
    while at + 2 <= len(stream):
        header = struct.unpack_from("<H", stream, at)[0]
        if header == 0 and offset >= at + 2:
            return None
        if header == 0 or offset < at + 2 + (header & 0x0FFF) + 1:
            return unit
        at += 2 + (header & 0x0FFF) + 1
        unit += 4096
    return None


def main():
    if not SCAN_DUMP.exists():
        skip(f"{SCAN_DUMP} not built")
    if os.geteuid() != 0 or not Path("/dev/fuse").exists():
        skip("not root or no /dev/fuse: an ntfs-3g mount and a tmpfs are needed")
    for tool in ("mkntfs", "ntfs-3g", "fls"):
        if not shutil.which(tool):
            skip(f"{tool} is missing")
    with tempfile.TemporaryDirectory() as w:
        work = Path(w)
        volume = make_volume(work)
        started = int(time.time()) - 1

        # A healthy volume saves whole.
        code, end, listed = save(volume, work / "whole")
        n = judge("healthy", work / "whole", end, listed, started)
        check(code == 0 and n["whole"] == len(ORIGINALS), f"healthy: exit {code}, {n}")

        # The run list loses its last, sparse run.
        cut = work / "cut.img"
        shutil.copyfile(volume, cut)
        inode = inode_of(cut, "Packed/random.bin")
        with open(cut, "r+b") as f:
            record = read_record(f, inode)
            runs = data_runs(record)
            check([(c, l is None) for _, c, l in runs] == [(43, False), (5, True)],
                  f"random.bin is not laid out as 43 real and 5 sparse clusters: {runs}")
            record[runs[-1][0]] = 0
            write_record(f, inode, record)
        code, end, listed = save(cut, work / "cut")
        n = judge("run list cut", work / "cut", end, listed, started)
        kept = (work / "cut" / "Packed/random.bin").read_bytes()
        check(kept == ORIGINALS["Packed/random.bin"][:2 * 65536],
              f"run list cut: random.bin kept {len(kept)} bytes, not its first two units")
        check(end == "Saving not completed successfully.\n1 file was not fully copied.\n"
              f"Cut short or not saved:\n{work / 'cut' / 'Packed/random.bin'}",
              f"run list cut: end text {end!r}")

        # A sector in the middle of text.txt's first unit cannot be read.
        inode = inode_of(volume, "Packed/text.txt")
        with open(volume, "rb") as f:
            runs = data_runs(read_record(f, inode))
            first = runs[0][2] * 8  # 4 KiB clusters of 512-byte sectors
            f.seek(first * 512)
            stream = f.read(runs[0][1] * 4096)
        bad = first + runs[0][1] * 8 // 2
        keep = chunk_start(stream, (bad - first) * 512)
        check(keep is not None, "bad sector: the sector lies past text.txt's first stream")
        code, end, listed = save(volume, work / "bad", [bad])
        n = judge("bad sector", work / "bad", end, listed, started)
        saved = work / "bad" / "Packed/text.txt"
        kept = saved.read_bytes() if saved.exists() else b""
        check(kept == ORIGINALS["Packed/text.txt"][:keep],
              f"bad sector: text.txt kept {len(kept)} bytes, not the {keep} before the chunk")
        check(end == "Saving not completed successfully.\n1 file was not fully copied.\n"
              f"Sectors could not be read:\n{saved}", f"bad sector: end text {end!r}")

        # A target that fills up; the copy-error question is answered Abort.
        # Room for the root's files, Packed/ and Plain/file0.txt and a little more: the copy
        # stops in Plain/file1.txt, before the four files after it.
        root = sum(size for path, size in listed.items() if "/" not in path)
        room = (root + 175000 + 200000 + 30000 + 4095) // 4096 * 4096 + 16 * 4096
        small = work / "small"
        small.mkdir()
        if run("mount", "-t", "tmpfs", "-o", f"size={room}", "tmpfs", small).returncode != 0:
            skip("mounting a small tmpfs failed")
        try:
            code, end, listed = save(volume, small)
            n = judge("full target, Abort", small, end, listed, started)
        finally:
            run("umount", small)
        check(code == 5 and "\nSaving stopped: " in end, f"full target: exit {code}, {end!r}")
    if failures:
        sys.exit(1)
    print("OK")


if __name__ == "__main__":
    main()

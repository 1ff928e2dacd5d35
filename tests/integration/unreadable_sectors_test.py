#!/usr/bin/env python3
"""A copy from a disk with unreadable sectors, through scan-dump --save with --bad-sectors (the
image's sectors fail every read, each failure answered Skip):
- a file whose data holds the bad sectors comes back as icat gives it but for exactly those
  sectors, which are zeros, and without the file's own time;
- the end text counts it with the files not fully copied and names it by the path it was saved
  under, beside any file the copy cuts short anyway; every other file is whole, with its time.
The bad sectors lie inside one read of many sectors (40 on NTFS, a cluster of 8 on FAT)."""

import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE = Path(os.environ.get("MERROWIND_SOURCE_DIR", HERE.parent.parent))
sys.path.insert(0, str(HERE))
from testkit import check, failures, skip  # noqa: E402

FIX = Path(os.environ.get("MERROWIND_FIXTURE_DIR", SOURCE / "build" / "fixtures"))
TOOLS = Path(os.environ.get("MERROWIND_TOOLS_DIR", SOURCE / "build" / "release" / "tests" / "tools"))
SCAN_DUMP = TOOLS / "scan-dump"

# image, file system, the file's path in the volume, sectors of its data made bad (counted from
# the file's first sector), the files the copy cuts short anyway and the heading it names them
# under: the FAT volume's deleted _ILL.BIN starts where the present folder D/C does, so none of it
# is its own any more.
CASES = [
    ("ntfs/ntfs-c4096.img", "NTFS", "nonresident.bin", [1, 2, 9, 10, 11, 19, 32, 39], [], None),
    ("fat/fat16-s8.img", "FAT16", None, [3], ["_ILL.BIN"], "Overwritten by other data"),
]


def run(*args):
    return subprocess.run([str(x) for x in args], capture_output=True, check=True).stdout


def inode_of(image, name):
    """The TSK address and path of the volume's file `name`, or of its first file of at least
    four clusters' worth of sectors when name is None."""
    for line in run("fls", "-r", "-p", "-u", image).decode("utf-8", "replace").splitlines():
        kind, rest = line.split(" ", 1)
        if not kind.startswith("r/r"):
            continue
        addr, path = rest.split(":\t", 1)
        addr = addr.strip().split("-")[0]
        if name is not None and path == name:
            return addr, path
        if name is None and len(run("icat", image, addr)) >= 16 * 512:
            return addr, path
    return None, None


def first_sector(image, addr):
    """The first sector of the file's data, from istat's list of sectors or clusters."""
    text = run("istat", image, addr).decode("utf-8", "replace")
    lines = text.splitlines()
    if "Sectors:" in text:
        at = lines.index("Sectors:")
        return int(lines[at + 1].split()[0])
    fsstat = run("fsstat", image).decode("utf-8", "replace").splitlines()
    size = int(next(l for l in fsstat if l.startswith("Cluster Size:")).split()[-1])
    return int(lines[-1].split()[0]) * size // 512


def main():
    if not SCAN_DUMP.exists():
        skip(f"{SCAN_DUMP} not built")
    for image_name, fs, name, bad, cut, heading in CASES:
        image = FIX / image_name
        if not image.exists():
            skip(f"fixture {image} not built")
        addr, path = inode_of(image, name)
        check(addr is not None, f"{image_name}: no file to damage")
        if addr is None:
            continue
        want = bytearray(run("icat", image, addr))
        start = first_sector(image, addr)
        for s in bad:
            want[s * 512:(s + 1) * 512] = bytes(len(want[s * 512:(s + 1) * 512]))
        with tempfile.TemporaryDirectory() as work:
            save = Path(work) / "save"
            env = dict(os.environ, TZ="UTC")
            # Files are stamped from a coarser clock than time.time(): a second of margin.
            started = int(time.time()) - 1
            r = subprocess.run([str(SCAN_DUMP), "--image", str(image), "--fs", fs, "--mode",
                                "deleted", "--save", str(save), "--bad-sectors",
                                ",".join(str(start + s) for s in bad)],
                               capture_output=True, text=True, env=env)
            saved = save / path
            check(r.returncode == 5, f"{image_name}: exit {r.returncode}: {r.stderr[-300:]}")
            count = 1 + len(cut)
            end = (f"Saving not completed successfully.\n{count} file"
                   f"{' was' if count == 1 else 's were'} not fully copied.\n" +
                   "".join(f"{heading}:\n{save / c}\n" for c in cut[:1]) +
                   "".join(f"{save / c}\n" for c in cut[1:]) +
                   f"Saved with zeros where sectors could not be read:\n{saved}\n")
            check(r.stderr.endswith(end), f"{image_name}: end text {r.stderr[-400:]!r}")
            check(saved.is_file() and saved.read_bytes() == bytes(want),
                  f"{image_name}: {path} is not the file with exactly its bad sectors zeroed")
            times = {p: int(p.stat().st_mtime) for p in save.rglob("*") if p.is_file()}
            check(times.get(saved, 0) >= started, f"{image_name}: {path} kept the source's time")
            check(any(t < started for p, t in times.items() if p != saved),
                  f"{image_name}: the whole files lost their times")
    if failures:
        sys.exit(1)
    print("OK")


if __name__ == "__main__":
    main()

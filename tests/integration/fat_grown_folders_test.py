#!/usr/bin/env python3
"""FAT folders that grew as people grow them, read back after a quick format.

fat32-split.img (mkfs.vfat, 512-byte clusters): BIG2 holds 420 files; its subfolder SUB was made
after its first 13, and SUB's 30 files fill SUB's two clusters exactly, so BIG2's later clusters
come right after SUB's. fat32-onebyone.img (mformat, 512-byte clusters): Trip holds 400 long-named
files written one by one, so each of its later clusters lies between its files' data. A copy of
each is formatted again with the command that made it (the FAT and the root go, the data area
stays), then scanned with `scan-dump --extract` in formatted and in partition recovery:
- no file is listed in a folder it was not in: a file of BIG2 is in BIG2's folder or under Lost,
  never in SUB; a file of SUB is in SUB or under Lost;
- every file of BIG2 and SUB comes back with its name and bytes;
- at least 95 % of Trip's files come back with their long names and bytes, in Trip's folder or
  under Lost.
fat32-twins.img (mformat, 512-byte clusters): Photos and Thumbs hold the same 120 long names, made
in both in turn, so the folders' clusters take turns and each is cut in a name the other's is cut
in too. No file of either is listed in the other; every one comes back with its bytes, in its own
folder or under Lost.
"""
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE = Path(os.environ.get("MERROWIND_SOURCE_DIR", HERE.parent.parent))
sys.path.insert(0, str(SOURCE / "tests" / "fixtures"))
import oracle as o  # noqa: E402
from testkit import check, failures, fat_listing, skip  # noqa: E402

FIX = Path(os.environ.get("MERROWIND_FIXTURE_DIR", SOURCE / "build" / "fixtures"))
TOOLS = Path(os.environ.get("MERROWIND_TOOLS_DIR", SOURCE / "build" / "release" / "tests" / "tools"))
SCAN_DUMP = TOOLS / "scan-dump"
SPLIT_FORMAT = ["mkfs.vfat", "-F", "32", "-s", "1", "-S", "512", "-i", "5A17F001", "-n", "SPLIT"]
TWINS_FORMAT = ["mformat", "-T", "81920", "-h", "2", "-s", "32", "-F", "-c", "1", "-m", "0xf8",
                "-v", "TWINS", "-i"]
ONEBYONE_FORMAT = ["mformat", "-T", "81920", "-h", "2", "-s", "32", "-F", "-c", "1", "-m", "0xf8",
                   "-v", "ONEBYONE", "-i"]


def trip_name(i):
    return f"Trip note {i} with a somewhat longer name.txt" if i % 7 == 0 else f"Trip note {i}.txt"


def scan(image, out, mode):
    return fat_listing(SCAN_DUMP, image, out, mode, ["--choose", "1"] if mode == "partition" else [])


def quick_format(work, name, command):
    """A copy of fixture fat/fat32-NAME.img in work, quick-formatted with command: its path."""
    source = FIX / "fat" / f"fat32-{name}.img"
    if not source.exists():
        skip(f"{source} missing (run tests/fixtures/build-all.sh)")
    image = work / f"{name}.img"
    subprocess.run(["cp", "--sparse=always", str(source), str(image)], check=True)
    subprocess.run(command + [str(image)] + (["::"] if command[0] == "mformat" else []),
                   check=True, capture_output=True, env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))
    check(not [e for e in o.user_entries(o.fls(image), orphans=False)],
          f"{source.name}: the quick format still lists files")
    return image


def tally(rows, out, expected, home_of):
    """Per file name of `expected` (name -> (folder key, bytes)): where it was listed and whether
    its bytes came back. home_of(path of its folder) gives the folder key a listed folder stands
    for, "Lost" for one under Lost, None for any other."""
    home = right = lost = wrong = saved = 0
    for kind, size, path in rows:
        if kind != "F":
            continue
        folder, _, name = path.rpartition("/")
        if name not in expected:
            continue
        key, want = expected[name]
        where = home_of(folder)
        if where == key:
            right += 1
        elif where == "Lost":
            lost += 1
        else:
            wrong += 1
            check(False, f"{path} was listed in a folder it was not in ({key})")
        written = out / path
        if size == len(want) and written.is_file() and written.read_bytes() == want:
            saved += 1
    return right, lost, wrong, saved


def split_volume(work):
    image = quick_format(work, "split", SPLIT_FORMAT)
    expected = {f"P{i:03d}.TXT": ("BIG2", o.expected_content(f"p{i}", 200 + i)) for i in range(1, 421)}
    expected.update({f"S{i:03d}.TXT": ("SUB", o.expected_content(f"s{i}", 100 + i))
                     for i in range(1, 31)})
    for mode in ("formatted", "partition"):
        out = work / f"split-{mode}"
        code, rows, err = scan(image, out, mode)
        check(code == 0, f"split, {mode}: scan-dump exited {code}: {err}")
        # BIG2's own entry went with the root: it is the found folder that holds SUB.
        subs = [p for k, _, p in rows if k == "D" and p.endswith("/SUB") and not p.startswith("Lost")]
        check(len(subs) == 1, f"split, {mode}: SUB found as {subs}")
        sub = subs[0] if subs else "?"
        big2 = sub.rpartition("/")[0]

        def home_of(folder):
            if folder == sub:
                return "SUB"
            if folder == big2:
                return "BIG2"
            return "Lost" if folder.startswith("Lost/") else None

        right, lost, wrong, saved = tally(rows, out, expected, home_of)
        print(f"split, {mode}: {right} of 450 files in their folder, {lost} under Lost, "
              f"{wrong} in a wrong folder, {saved} saved with their bytes")
        check(wrong == 0 and right + lost == 450 and saved == 450,
              f"split, {mode}: every file of BIG2 and SUB with its name and bytes")


def onebyone_volume(work):
    image = quick_format(work, "onebyone", ONEBYONE_FORMAT)
    expected = {trip_name(i): ("Trip", o.expected_content(f"t{i}", 100 + 7 * i))
                for i in range(1, 401)}
    for mode in ("formatted", "partition"):
        out = work / f"onebyone-{mode}"
        code, rows, err = scan(image, out, mode)
        check(code == 0, f"one by one, {mode}: scan-dump exited {code}: {err}")
        tops = [p for k, _, p in rows if k == "D" and "/" not in p and p != "Lost"]
        check(len(tops) == 1, f"one by one, {mode}: top folders {tops}")
        trip = tops[0] if tops else "?"

        def home_of(folder):
            if folder == trip:
                return "Trip"
            return "Lost" if folder.startswith("Lost/") else None

        right, lost, wrong, saved = tally(rows, out, expected, home_of)
        print(f"one by one, {mode}: {right} of 400 files in their folder, {lost} under Lost, "
              f"{wrong} in a wrong folder, {saved} saved with their names and bytes")
        check(wrong == 0 and saved >= 380,
              f"one by one, {mode}: {saved} of 400 files with their names and bytes")


def twins_volume(work):
    image = quick_format(work, "twins", TWINS_FORMAT)
    # Both folders hold every name: a file's bytes say whose it is.
    versions = {}
    for i in range(1, 121):
        versions[f"Holiday photo number {i}.jpg"] = {
            "Photos": o.expected_content(f"ph{i}", 700 + i),
            "Thumbs": o.expected_content(f"th{i}", 300 + i)}
    for mode in ("formatted", "partition"):
        out = work / f"twins-{mode}"
        code, rows, err = scan(image, out, mode)
        check(code == 0, f"twins, {mode}: scan-dump exited {code}: {err}")
        # The folders lost their names with the root and are named Dir<n> in the order of their
        # clusters: Photos, made first, comes first.
        tops = sorted((p for k, _, p in rows if k == "D" and "/" not in p and p != "Lost"),
                      key=lambda p: int(p[3:]) if p[3:].isdigit() else -1)
        check(len(tops) == 2, f"twins, {mode}: top folders {tops}")
        home = dict(zip(tops, ("Photos", "Thumbs")))
        right = lost = wrong = saved = 0
        for kind, size, path in rows:
            if kind != "F":
                continue
            folder, _, name = path.rpartition("/")
            written = out / path
            got = written.read_bytes() if written.is_file() else None
            owner = next((k for k, v in versions.get(name, {}).items() if v == got), None)
            if owner is not None:
                saved += 1
            if folder.startswith("Lost/"):
                lost += 1
            elif owner is not None and home.get(folder) == owner:
                right += 1
            elif owner is not None:
                wrong += 1
                check(False, f"twins, {mode}: {owner}'s {name} was listed in {home.get(folder)}")
        print(f"twins, {mode}: {right} of 240 files in their folder, {lost} under Lost, "
              f"{wrong} in the other folder, {saved} saved with their names and bytes")
        check(wrong == 0 and right + lost == 240,
              f"twins, {mode}: every file in its own folder or under Lost")


def main():
    if not SCAN_DUMP.exists():
        skip(f"scan-dump not built in {TOOLS}")
    for tool in ("fls", "mformat", "mkfs.vfat"):
        if not shutil.which(tool):
            skip(f"{tool} is not installed")
    with tempfile.TemporaryDirectory() as work:
        split_volume(Path(work))
        onebyone_volume(Path(work))
        twins_volume(Path(work))
    if failures:
        print(f"{len(failures)} failure(s)")
        return 1
    print("grown folders come back, none of their files in a folder it was not in")
    return 0


if __name__ == "__main__":
    sys.exit(main())

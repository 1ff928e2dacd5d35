#!/usr/bin/env python3
"""Nothing found is dropped without a word. A scan of a volume with an unreadable sector, or a
copy under saving settings left from an earlier one (scan-dump --save of one ticked folder, every
failing read answered Skip), judged by its invariant: every saved file is byte-equal to the file
of its name; when a file of the ticked folder is not saved, the end text does not say
"Saving completed successfully." and says why in one line; the scan says what it could not read
as the results page does; the source is unchanged.
- FAT16 (mkfs.fat, mtools): Letters/ gets 40 files of long names; the second sector of the
  folder cannot be read. Only the entries in that sector are lost: the scan reads on past it.
- The same, but the sector of the first FAT that chains the folder to its second cluster cannot
  be read: the files listed there are lost, and the folder is named as not read whole.
- NTFS (mkntfs, ntfs-3g): Album/ gets 12 files; the FILE record of Track6.mp3 cannot be read.
- FAT16: Mixed/ gets 8 files, 3 of them deleted; the copy runs with "Recover Deleted Data Files
  Only" still set: the 5 present files are left out, and the end text counts them.
Each case prints its figures: files of the folder, listed, saved byte-equal, not saved, and the
end text's first line."""

import hashlib
import os
import random
import re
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
FAT_ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1", TZ="UTC")


def run(*args, **kw):
    return subprocess.run([str(a) for a in args], capture_output=True, **kw)


def data(tag, size):
    return random.Random(tag).randbytes(size)


def fls(image):
    """(inode, path, deleted) of every file and folder the volume names."""
    out = []
    for line in run("fls", "-r", "-p", image, text=True).stdout.splitlines():
        kind, rest = line.split(":\t", 1)[0], line.split(":\t", 1)[1]
        out.append((kind.split()[-1].split("-")[0], rest, "*" in kind))
    return out


def fat_volume(work, folder, files, deleted=()):
    """A FAT16 volume whose folder gets files (name: contents) in order, then loses `deleted`."""
    image = work / "fat.img"
    with open(image, "wb") as f:
        f.truncate(20 << 20)
    if run("mkfs.fat", "-a", "-F", "16", "-S", "512", "-s", "4", image).returncode != 0:
        skip("mkfs.fat failed")
    run("mmd", "-i", image, f"::{folder}", env=FAT_ENV, check=True)
    for name, contents in files.items():
        (work / "put").write_bytes(contents)
        run("mcopy", "-i", image, work / "put", f"::{folder}/{name}", env=FAT_ENV, check=True)
    for name in deleted:
        run("mdel", "-i", image, f"::{folder}/{name}", env=FAT_ENV, check=True)
    return image


def letters_volume(work):
    """The Letters/ volume, its files and the sectors of the folder's two clusters."""
    files = {f"Letter number {i}.txt": data(f"letter{i}", 1000 + i) for i in range(1, 41)}
    image = fat_volume(work, "Letters", files)
    inode = next(i for i, p, _ in fls(image) if p == "Letters")
    sectors = run("istat", image, inode, text=True).stdout.split("Sectors:")[1].split()
    return image, files, [int(x) for x in sectors]


def letters(work):
    image, files, sectors = letters_volume(work)
    return image, "FAT16", "Letters", files, [sectors[1]], 0


def letters_chain(work):
    image, files, sectors = letters_volume(work)
    stat = run("fsstat", image, text=True).stdout
    fat = int(re.search(r"\* FAT 0: (\d+)", stat).group(1))
    clusters = int(re.search(r"\*\* Cluster Area: (\d+)", stat).group(1))
    per = int(re.search(r"Cluster Size: (\d+)", stat).group(1)) // 512
    first = (sectors[0] - clusters) // per + 2
    return image, "FAT16", "Letters", files, [fat + first * 2 // 512], 0


def album(work):
    image, mnt = work / "ntfs.img", work / "mnt"
    with open(image, "wb") as f:
        f.truncate(8 << 20)
    if run("mkntfs", "-F", "-Q", "-q", "-c", "4096", "-s", "512", image).returncode != 0:
        skip("mkntfs failed")
    mnt.mkdir()
    r = run("ntfs-3g", image, mnt, text=True)
    if r.returncode != 0:
        skip(f"ntfs-3g mount failed: {r.stderr.strip()}")
    files = {f"Track{i}.mp3": data(f"track{i}", 3000 + i) for i in range(1, 13)}
    try:
        (mnt / "Album").mkdir()
        for name, contents in files.items():
            (mnt / "Album" / name).write_bytes(contents)
        os.sync()
    finally:
        run("umount", mnt)
    for _ in range(50):
        if run("fuser", image).returncode != 0:
            break
        time.sleep(0.1)
    inode = int(next(i for i, p, _ in fls(image) if p == "Album/Track6.mp3"))
    stat = run("fsstat", image, text=True).stdout
    cluster = int(re.search(r"Cluster Size: (\d+)", stat).group(1))
    mft = int(re.search(r"First Cluster of MFT: (\d+)", stat).group(1))
    record = int(re.search(r"Size of MFT Entries: (\d+)", stat).group(1))
    return image, "NTFS", "Album", files, [(mft * cluster + inode * record) // 512], 0


def mixed(work):
    files = {f"Note {i}.txt": data(f"note{i}", 500 + i) for i in range(1, 9)}
    gone = [f"Note {i}.txt" for i in (2, 5, 7)]
    image = fat_volume(work, "Mixed", files, gone)
    return image, "FAT16", "Mixed", files, [], 2


# builder, the lines the end text must hold after its first, and the line of the results page.
LACKS_FOLDER = ("The scan could not read all of 1 checked folder: files stored in what it could "
                "not read are not saved.")
CASES = [
    (letters, [LACKS_FOLDER], "The scan could not read 1 sector (1 folder cluster): files and "
                              "folders stored there are not listed."),
    (letters_chain, [LACKS_FOLDER], "The scan could not read 1 sector: files and folders stored "
                                    "there are not listed."),
    (album, ["The scan could not read 1 sector (1 file record): files stored there were not "
             "found and are not saved."],
     "The scan could not read 1 sector (1 file record): files and folders stored there are not "
     "listed."),
    (mixed, ["5 checked files were left out by the saving settings."], None),
]


def main():
    if not SCAN_DUMP.exists():
        skip(f"{SCAN_DUMP} not built")
    for build, lines, unread in CASES:
        with tempfile.TemporaryDirectory() as w:
            work = Path(w)
            image, fs, folder, files, bad, deleted_filter = build(work)
            before = hashlib.sha256(image.read_bytes()).hexdigest()
            save = work / "save"
            args = [SCAN_DUMP, "--image", image, "--fs", fs, "--mode", "deleted", "--save", save,
                    "--check", folder, "--deleted-filter", deleted_filter]
            if bad:
                args += ["--bad-sectors", ",".join(map(str, bad))]
            r = run(*args, text=True, env=dict(os.environ, TZ="UTC"))
            listed = [l for l in r.stdout.splitlines() if l.startswith("F\t")]
            saved = {p.name: p.read_bytes() for p in (save / folder).glob("*") if p.is_file()}
            equal = sum(1 for n, b in saved.items() if files.get(n) == b)
            missing = len(files) - equal
            err = r.stderr.split("\n")
            end = next((l.split(": ", 1)[1] for l in err if l.startswith("saved ")), "")
            print(f"{folder}: files {len(files)}, listed {len(listed)}, saved byte-equal {equal}, "
                  f"not saved {missing}, end text: {end}")
            check(equal == len(saved), f"{folder}: a saved file holds other bytes")
            check(r.returncode == 5 and end == "Saving not completed successfully.",
                  f"{folder}: {missing} files not saved, exit {r.returncode}, end {end!r}")
            tail = err[err.index(next(l for l in err if l.startswith("saved "))) + 1:]
            for line in lines:
                check(line in tail, f"{folder}: the end text lacks {line!r}: {tail}")
            check((f"unread: {unread}" in err) if unread else
                  not any(l.startswith("unread:") for l in err),
                  f"{folder}: the scan's line is not {unread!r}: {err[:3]}")
            check(hashlib.sha256(image.read_bytes()).hexdigest() == before,
                  f"{folder}: the source changed")
            if build == letters:
                # The 16 entries of that sector hold the short entries of 6 files (and all of
                # the long names of 5 of them): those 6 are lost, and only they.
                check(len(listed) == 34 and equal == 34, f"{folder}: {len(listed)} listed")
    if failures:
        sys.exit(1)
    print("OK")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""A saved name is never another file's. A copy (scan-dump --save) from volumes on which files
came to share a name in one folder the way a person's files do, judged by its invariant: every
present file is saved under its own name with its own bytes; every other saved file holds the
bytes of a file of its name, or the end text names it as saved under another name, with the name
its record holds, and then holds the bytes of a file of that name; no file bears a name its folder
never held unless it is named so; the source is unchanged.
- FAT16 (mkfs.fat, mtools): Notes/ gets Todo.txt, Plan.txt and Plan0.txt; Todo.txt is deleted,
  then Plan.txt, and Plan.txt is written anew (into the entries Todo.txt left): the old Plan.txt
  lies between the new one and Plan0.txt.
- NTFS (mkntfs, ntfs-3g): Album/ gets Track1.mp3 to Track12.mp3; Track1.mp3 is saved again as an
  editor saves (written as Track1.mp3.tmp, the old one deleted, the new one renamed): the old
  record comes before the new one and Track10.mp3 to Track12.mp3 are held.
Each case prints its figures: files under their own name with their bytes, files named as saved
under another name, files with other bytes unnamed, names never held unnamed."""

import hashlib
import os
import random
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
HEADING = "Saved under another name"


def run(*args, **kw):
    return subprocess.run([str(a) for a in args], capture_output=True, **kw)


def data(tag, size):
    return random.Random(tag).randbytes(size)


class Volume:
    """What a volume's folders held, live and deleted: versions[folder][name] lists the contents
    every file of that name had there (live first), live[folder][name] the present one's."""

    def __init__(self):
        self.versions, self.live = {}, {}

    def wrote(self, folder, name, contents):
        self.versions.setdefault(folder, {}).setdefault(name, []).append(contents)
        self.live.setdefault(folder, {})[name] = contents

    def deleted(self, folder, name):
        self.live[folder].pop(name)


def fat_notes(work):
    """Notes/ on FAT16: Plan.txt deleted and written anew, its old version between the new one
    and Plan0.txt."""
    image = work / "fat.img"
    with open(image, "wb") as f:
        f.truncate(20 << 20)
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1", TZ="UTC")
    if run("mkfs.fat", "-a", "-F", "16", "-S", "512", "-s", "4", image).returncode != 0:
        skip("mkfs.fat failed")
    vol = Volume()
    run("mmd", "-i", image, "::Notes", env=env, check=True)

    def put(name, contents):
        src = work / "put"
        src.write_bytes(contents)
        run("mcopy", "-i", image, src, f"::Notes/{name}", env=env, check=True)
        vol.wrote("Notes", name, contents)

    def delete(name):
        run("mdel", "-i", image, f"::Notes/{name}", env=env, check=True)
        vol.deleted("Notes", name)

    put("Todo.txt", data("todo", 5000))
    put("Plan.txt", data("plan-old", 700))
    put("Plan0.txt", data("plan0", 900))
    delete("Todo.txt")
    delete("Plan.txt")
    put("Plan.txt", data("plan-new", 800))
    # Todo.txt's entries now hold the new Plan.txt: the volume no longer names it.
    vol.versions["Notes"].pop("Todo.txt")
    return image, "FAT16", vol


def ntfs_album(work):
    """Album/ on NTFS: Track1.mp3 saved again as an editor saves."""
    image, mnt = work / "ntfs.img", work / "mnt"
    with open(image, "wb") as f:
        f.truncate(8 << 20)
    if run("mkntfs", "-F", "-Q", "-q", "-c", "4096", "-s", "512", image).returncode != 0:
        skip("mkntfs failed")
    mnt.mkdir()
    r = run("ntfs-3g", image, mnt, text=True)
    if r.returncode != 0:
        skip(f"ntfs-3g mount failed: {r.stderr.strip()}")
    vol = Volume()
    try:
        (mnt / "Album").mkdir()
        for i in range(1, 13):
            contents = data(f"track{i}", 3000 + i)
            (mnt / "Album" / f"Track{i}.mp3").write_bytes(contents)
            vol.wrote("Album", f"Track{i}.mp3", contents)
        new = data("track1-new", 3500)
        (mnt / "Album" / "Track1.mp3.tmp").write_bytes(new)
        (mnt / "Album" / "Track1.mp3").unlink()
        (mnt / "Album" / "Track1.mp3.tmp").rename(mnt / "Album" / "Track1.mp3")
        vol.wrote("Album", "Track1.mp3", new)
        os.sync()
    finally:
        run("umount", mnt)
    for _ in range(50):
        if run("fuser", image).returncode != 0:
            break
        time.sleep(0.1)
    return image, "NTFS", vol


def judge(label, vol, save, stdout):
    """The invariant's figures over the folders the volume held."""
    named = {}
    for line in stdout.splitlines():
        parts = line.split("\t")
        if parts[0] == "named" and parts[1] == HEADING:
            named[parts[2]] = parts[3]
    own = other = never = ok_named = 0
    for folder, names in vol.versions.items():
        saved = {p.name: p.read_bytes() for p in (save / folder).iterdir() if p.is_file()}
        for name, contents in names.items():
            live = vol.live[folder].get(name)
            if live is not None:
                check(saved.get(name) == live,
                      f"{label}: the present {folder}/{name} is not saved under its own name")
        for name, contents in saved.items():
            path = f"{folder}/{name}"
            if path in named:
                original = named[path]
                check(contents in names.get(original, []),
                      f"{label}: {path}, named for {original}, holds other bytes")
                ok_named += contents in names.get(original, [])
            elif name not in names:
                never += 1
            elif contents == vol.live[folder].get(name, names[name][0]):
                own += 1
            else:
                other += 1
    print(f"{label}: own name and bytes {own}, named as saved under another name {ok_named}, "
          f"other bytes unnamed {other}, names never held unnamed {never}")
    check(other == 0, f"{label}: {other} files hold other bytes without a word")
    check(never == 0, f"{label}: {never} files bear a name their folder never held")
    return ok_named


# builder, the folder checked, the names the old versions are saved under.
CASES = [
    (fat_notes, "Notes", {"Notes/Plan1.txt": "Plan.txt"}),
    (ntfs_album, "Album", {"Album/Track13.mp3": "Track1.mp3"}),
]


def main():
    if not SCAN_DUMP.exists():
        skip(f"{SCAN_DUMP} not built")
    for build, folder, renamed in CASES:
        with tempfile.TemporaryDirectory() as w:
            work = Path(w)
            image, fs, vol = build(work)
            before = hashlib.sha256(image.read_bytes()).hexdigest()
            save = work / "save"
            r = run(SCAN_DUMP, "--image", image, "--fs", fs, "--mode", "deleted", "--save", save,
                    "--check", folder, text=True, env=dict(os.environ, TZ="UTC"))
            label = f"{fs} {folder}"
            check(r.returncode == 0, f"{label}: exit {r.returncode}: {r.stderr[-300:]}")
            judge(label, vol, save, r.stdout)
            lines = sorted(l for l in r.stdout.splitlines() if l.startswith("named\t"))
            want = sorted(f"named\t{HEADING}\t{p}\t{n}" for p, n in renamed.items())
            check(lines == want, f"{label}: named {lines}, not {want}")
            end = "".join(f"\n{save / p} (was {n})" for p, n in renamed.items())
            check(r.stderr.rstrip("\n").endswith(f"Saving completed successfully.\n{HEADING}:{end}"),
                  f"{label}: end text {r.stderr[-300:]!r}")
            check(hashlib.sha256(image.read_bytes()).hexdigest() == before,
                  f"{label}: the source changed")
    if failures:
        sys.exit(1)
    print("OK")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""FAT volumes formatted again with another layout, saved back as the results page saves them.

fat32-reformat.img (make-fat-reformat.sh) was written the way a machine writes a volume: 2 KiB
clusters, one mcopy per file into folders that grow in turn below one top folder, some files
deleted and others added (which land in pieces in the holes), a folder renamed. A copy of it is
formatted again, each time another way, and `scan-dump --mode formatted --save` copies everything
it finds. What was saved is judged by the files the volume held when it was formatted (names and
bytes from the builder's list, pieces from `istat`):
  byte-equal      saved with a name the volume held and exactly that file's bytes;
  named           saved short of its size, so the end text counts it as not fully copied;
  other, unnamed  saved to its full size with other bytes: a wrong result reported as whole
                  (must be 0 for the files present at the format);
  never held      a file or folder saved under a name the volume never held, such as the end of
                  a long name alone (must be 0).
The end text must not say "Saving completed successfully." while files are named, and must count
them. Deleted files are counted apart: their clusters may hold later files, which no scan can see.

Each row names the layout the format gives:
  - the same layout again (as before: the boot sector places the old folders);
  - 38 reserved sectors (the data area 6 sectors on), FATs of 638 sectors (one cluster earlier,
    mformat), 1 KiB clusters: the old folders' "." entries give the layout they were written with;
  - media byte 0xF0 (mkfs.fat -M, and mformat's own 0xF0 with its 638-sector FATs): accepted;
and the same volume with its boot sector and its copy zeroed, found by partition recovery.
fat16-reformat.img holds the same tree on FAT16 (2 KiB clusters, FATs of 128 sectors), formatted
again with the same layout, 8 reserved sectors and 1 KiB clusters, and found without its boot
sector; there too the files added after the deletions land in pieces.
fat32-onefolder.img holds a single folder: formatted with 38 reserved sectors, no layout can be
told from one folder, and the scan says so and copies nothing.

Run with MERROWIND_TOOLS_DIR naming another build's tools, it prints that build's figures.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE = Path(os.environ.get("MERROWIND_SOURCE_DIR", HERE.parent.parent))
sys.path.insert(0, str(SOURCE / "tests" / "fixtures"))
import oracle as o  # noqa: E402
from testkit import check, failures, skip  # noqa: E402

FIX = Path(os.environ.get("MERROWIND_FIXTURE_DIR", SOURCE / "build" / "fixtures"))
TOOLS = Path(os.environ.get("MERROWIND_TOOLS_DIR", SOURCE / "build" / "release" / "tests" / "tools"))
SCAN_DUMP = TOOLS / "scan-dump"

MKFS = ["mkfs.vfat", "-F", "32", "-S", "512", "-i", "4EF0A002"]
MKFS16 = ["mkfs.vfat", "-F", "16", "-S", "512", "-i", "4EF0A017"]
MFORMAT = ["mformat", "-F", "-c", "4", "-T", "327680"]
# The volumes: file system, and the sectors that hold the boot sector and its copy.
VOLUMES = {"fat32-reformat": ("FAT32", (0, 6)), "fat16-reformat": ("FAT16", (0,))}
# volume, name, how the copy is formatted again (None: boot sectors zeroed), scan mode
ROWS = [
    ("fat32-reformat", "same layout", MKFS + ["-s", "4"], "formatted"),
    ("fat32-reformat", "38 reserved sectors", MKFS + ["-s", "4", "-R", "38"], "formatted"),
    ("fat32-reformat", "FATs of 638 sectors (mformat)", MFORMAT, "formatted"),
    ("fat32-reformat", "1 KiB clusters", MKFS + ["-s", "2"], "formatted"),
    ("fat32-reformat", "media byte 0xF0", MKFS + ["-s", "4", "-M", "0xF0"], "formatted"),
    ("fat32-reformat", "media byte 0xF0 (mformat)", MFORMAT + ["-m", "0xf0"], "formatted"),
    ("fat32-reformat", "boot sectors zeroed, partition recovery", None, "partition"),
    ("fat16-reformat", "same layout", MKFS16 + ["-s", "4"], "formatted"),
    ("fat16-reformat", "8 reserved sectors", MKFS16 + ["-s", "4", "-R", "8"], "formatted"),
    ("fat16-reformat", "1 KiB clusters", MKFS16 + ["-s", "2"], "formatted"),
    ("fat16-reformat", "boot sector zeroed, partition recovery", None, "partition"),
]
NOTICE_NO_LAYOUT = ("The old folders of this volume do not match its present layout or any other "
                    "one, so their files cannot be told from other data.")
# A short name as the volume stores it (a deleted one with '_' for its first byte), or a
# folder's stand-in name.
SHORT = re.compile(r"^[A-Z0-9_~!#$%&'()@^`{}-]{1,8}(\.[A-Z0-9_~!#$%&'()@^`{}-]{1,3})?$")
STAND_IN = re.compile(r"^(Dir\d+|Lost)$")
COMPLETE = "Saving completed successfully."


def env():
    return dict(os.environ, TZ="UTC", LC_ALL="C.UTF-8", MTOOLS_SKIP_CHECK="1")


def short_names(image):
    """short name -> the long names that carry it, as mdir lists the volume (a short name is
    unique in its folder only)."""
    listing = subprocess.run(["mdir", "-/", "-i", str(image), "::/"], capture_output=True,
                             env=env(), check=True).stdout.decode("utf-8", "replace")
    aliases = {}
    for line in listing.splitlines():
        m = re.match(r"^(.{8}) (.{3})\s+\d+ \d{4}-\d\d-\d\d\s+\d+:\d\d\s*(.*)$", line)
        if not m:
            continue
        short = m.group(1).strip() + ("." + m.group(2).strip() if m.group(2).strip() else "")
        aliases.setdefault(short, set()).add(m.group(3) or short)
    return aliases


def held_files(image):
    """name -> (bytes, deleted at the format, in pieces) for every file the volume ever held."""
    manifest = {}
    for line in Path(image).with_suffix(".names").read_text().splitlines():
        name, tag, size = line.split("\t")
        manifest[name] = o.expected_content(tag, int(size))
    live = {}
    for e in o.user_entries(o.fls(image), orphans=False):
        if e.kind == "r" and not e.deleted and e.size > 0:
            live[e.path.rpartition("/")[2]] = len(o.runs(image, e.inode)) > 1
    return {name: (data, name not in live, live.get(name, False)) for name, data in manifest.items()}


def formatted_copy(work, name, command, boot_sectors=(0, 6)):
    image = work / "formatted.img"
    subprocess.run(["cp", "--sparse=always", str(FIX / "fat" / name), str(image)], check=True)
    if command is None:
        with open(image, "r+b") as f:
            for sector in boot_sectors:
                f.seek(sector * 512)
                f.write(bytes(512))
    else:
        args = command + (["-i", str(image), "::"] if command[0] == "mformat" else [str(image)])
        subprocess.run(args, check=True, capture_output=True, env=env())
        check(not [e for e in o.user_entries(o.fls(image), orphans=False)
                   if not e.path.endswith("(Volume Label Entry)")],
              f"{name} {command}: the format still lists files")
    return image


def save(image, mode, out, fs="FAT32"):
    extra = ["--choose", "1"] if mode == "partition" else []
    p = subprocess.run([str(SCAN_DUMP), "--image", str(image), "--fs", fs, "--mode", mode,
                        *extra, "--save", str(out)], capture_output=True, env=env())
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def judge(out, held, aliases):
    """The figures of one save, and the saved names the volume never held. A file saved under its
    short name (its long name could not be read whole) is judged against every file that carried
    that short name."""
    fig = dict(equal=0, named=0, unnamed=0, deleted_equal=0, deleted_other=0,
               pieces=0, pieces_named=0, pieces_unnamed=0, never=[])
    for path in sorted(out.rglob("*")):
        name = path.name
        if path.is_dir():
            if not STAND_IN.match(name) and not SHORT.match(name) and name not in (
                    "Home", "Music Collection", "Music Archive", "Photos", "Papers", "Projects",
                    "Drafts", "Letters"):
                fig["never"].append(str(path.relative_to(out)))
            continue
        candidates = [held[n] for n in ([name] if name in held else aliases.get(name, ()))
                      if n in held]
        if not candidates:
            if not SHORT.match(name):
                fig["never"].append(str(path.relative_to(out)))
            continue
        got = path.read_bytes()
        if all(deleted for _, deleted, _ in candidates):
            equal = any(got == want for want, _, _ in candidates)
            fig["deleted_equal" if equal else "deleted_other"] += 1
            continue
        candidates = [c for c in candidates if not c[1]]
        pieces = any(p for _, _, p in candidates)
        if any(got == want for want, _, _ in candidates):
            kind = "equal"
        elif all(len(got) < len(want) for want, _, _ in candidates):
            kind = "named"
        else:
            kind = "unnamed"
        fig[kind] += 1
        if pieces:
            fig["pieces"] += 1
            fig["pieces_" + kind] = fig.get("pieces_" + kind, 0) + 1
    return fig


def end_text_counts(err, named):
    """The end text names every file saved short: it is not complete and counts at least them."""
    m = re.search(r"(\d+) files? (?:was|were) not fully copied", err)
    counted = int(m.group(1)) if m else 0
    return COMPLETE not in err if named else True, counted >= named


def row(work, volume, held, aliases, label, command, mode):
    fs, boot_sectors = VOLUMES[volume]
    label = f"{volume}, {label}"
    image = formatted_copy(work, f"{volume}.img", command, boot_sectors)
    out = work / "saved"
    shutil.rmtree(out, ignore_errors=True)
    code, listing, err = save(image, mode, out, fs)
    fig = judge(out, held, aliases)
    live = sum(1 for _, deleted, _ in held.values() if not deleted)
    print(f"{label}: exit {code}; of {live} files present at the format: byte-equal "
          f"{fig['equal']}, named {fig['named']}, other bytes unnamed {fig['unnamed']}; in pieces "
          f"{fig['pieces']} saved, {fig.get('pieces_named', 0)} named, "
          f"{fig.get('pieces_unnamed', 0)} unnamed; names never held {len(fig['never'])}; "
          f"deleted: {fig['deleted_equal']} equal, {fig['deleted_other']} other")
    check(fig["unnamed"] == 0, f"{label}: {fig['unnamed']} files saved whole with other bytes")
    check(not fig["never"], f"{label}: names never held: {fig['never'][:5]}")
    incomplete, counted = end_text_counts(err, fig["named"])
    check(incomplete and counted,
          f"{label}: {fig['named']} files short, end text: {err.strip()[-300:]}")
    # Most files come back whole: all but those in pieces and those whose folder lost its chain.
    check(fig["equal"] >= 0.8 * live, f"{label}: only {fig['equal']} of {live} byte-equal")
    # The folder renamed keeps its live name, not the one the rename left behind, deleted.
    folders = {line.rsplit("\t", 1)[1].rpartition("/")[2] for line in listing.splitlines()
               if line.startswith("D\t")}
    check("Music Archive" in folders and not any(f.endswith("USICC~1") for f in folders),
          f"{label}: the renamed folder is listed as {sorted(f for f in folders if 'USI' in f)}")


def one_folder(work):
    image = formatted_copy(work, "fat32-onefolder.img", MKFS + ["-s", "4", "-R", "38"])
    out = work / "saved-one"
    code, listing, err = save(image, "formatted", out)
    saved = [p for p in out.rglob("*") if p.is_file()] if out.exists() else []
    print(f"one folder, 38 reserved sectors: exit {code}, {len(saved)} files saved")
    check(NOTICE_NO_LAYOUT in err, f"one folder: no notice in {err.strip()[-300:]!r}")
    check(not saved and code != 0 and COMPLETE not in err,
          f"one folder: {len(saved)} files saved, exit {code}")


def main():
    if not SCAN_DUMP.exists():
        skip(f"scan-dump not built in {TOOLS}")
    for tool in ("fls", "istat", "mkfs.vfat", "mformat", "mdir"):
        if not shutil.which(tool):
            skip(f"{tool} is not installed")
    for name in (*VOLUMES, "fat32-onefolder"):
        if not (FIX / "fat" / f"{name}.img").exists():
            skip(f"{name}.img missing (run tests/fixtures/build-all.sh)")
    held = {v: held_files(FIX / "fat" / f"{v}.img") for v in VOLUMES}
    aliases = {v: short_names(FIX / "fat" / f"{v}.img") for v in VOLUMES}
    with tempfile.TemporaryDirectory() as tmp:
        work = Path(tmp)
        for volume, label, command, mode in ROWS:
            try:
                row(work, volume, held[volume], aliases[volume], label, command, mode)
            except (o.OracleError, subprocess.CalledProcessError) as e:
                check(False, f"{volume}, {label}: {type(e).__name__}: {e}")
        one_folder(work)
    if failures:
        print(f"{len(failures)} failure(s)")
        return 1
    print("FAT volumes formatted again with another layout give back their own files")
    return 0


if __name__ == "__main__":
    sys.exit(main())

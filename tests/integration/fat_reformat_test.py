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
told from one folder, and nothing is copied as whole.

The person who formats a card or a stick has often written to it again before noticing: rows
marked "then three new folders" write three folders of six files each after the format (mmd,
then one mcopy per file). The new folders lie where the present boot sector puts them and must
not outvote the old ones: the old files come back as without them, the new ones are not put
into old folders, and no old file into a new one. The row marked "then twenty new files in the
root" fills the present root past where an old cluster begins inside it: those entries are the
present root's, and none of them is read as an old folder's through the old layout.

A folder made after the format and deleted again ("then a new folder of six files, deleted") is
the present volume's all the same: it lies where the present boot sector puts it and confirms
nothing of the old layout. Where files were written to the present root besides and two such
folders agree with the present layout ("then four new files in the root and two new folders,
deleted"), the lists are read through it: the present root's files come back whole, and the old
files, whose folders lie elsewhere, are named rather than read through it as whole.

fat16-early.img and fat32-early.img hold the tree with its folders at the start of the data area:
a root of 2,048 entries, FAT16 formatted as FAT32, and FAT32 formatted with 1 KiB clusters write
over every old folder's first cluster. What is found of the old files is then read through a
layout nothing confirms: the scan says so once ("unconfirmed: ..."), and none is saved whole with
other bytes.

Every formatted row also saves its scan log, loads it back on the same image and saves again:
the log must load, and the second save must give the same figures.

Besides the figures, no file is saved in a folder its name was never in (misplaced), by the
folders The Sleuth Kit lists for it on the volume before the format; under Lost/ any folder will
do.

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
# The time of the files written after the format.
T_NEW = "2023-08-09 10:11:12"
# The volumes: file system, and the sectors that hold the boot sector and its copy.
VOLUMES = {"fat32-reformat": ("FAT32", (0, 6)), "fat16-reformat": ("FAT16", (0,)),
           "fat32-early": ("FAT32", (0, 6)), "fat16-early": ("FAT16", (0,))}
# What a save must show besides the invariant: most old files byte-equal ("whole"), or the
# sentence that the old layout could not be confirmed ("unconfirmed"); None: the invariant alone.
WHOLE, UNCONFIRMED = "whole", "unconfirmed"
NEW = "then three new folders"
NEW_ROOT = "then twenty new files in the root"
GONE = "then a new folder of six files, deleted"
ROOT_GONE = "then four new files in the root and two new folders, deleted"
# What each kind of later writing puts where: (folder number, 0 for the root; files in it).
NEW_FILES = {"folders": ((1, 6), (2, 6), (3, 6)), "gone": ((1, 6),), "root": ((0, 20),),
             "root, gone": ((0, 4), (1, 2), (2, 2))}
# volume, name, how the copy is formatted again (None: boot sectors zeroed), scan mode, what is
# written after the format (None; "folders": three new folders; "root": twenty files in the root),
# what the save must show
ROWS = [
    ("fat32-reformat", "same layout", MKFS + ["-s", "4"], "formatted", None, WHOLE),
    ("fat32-reformat", "38 reserved sectors", MKFS + ["-s", "4", "-R", "38"], "formatted", None,
     WHOLE),
    ("fat32-reformat", "FATs of 638 sectors (mformat)", MFORMAT, "formatted", None, WHOLE),
    ("fat32-reformat", "1 KiB clusters", MKFS + ["-s", "2"], "formatted", None, WHOLE),
    ("fat32-reformat", "media byte 0xF0", MKFS + ["-s", "4", "-M", "0xF0"], "formatted", None,
     WHOLE),
    ("fat32-reformat", "media byte 0xF0 (mformat)", MFORMAT + ["-m", "0xf0"], "formatted", None,
     WHOLE),
    ("fat32-reformat", "boot sectors zeroed, partition recovery", None, "partition", None, WHOLE),
    ("fat16-reformat", "same layout", MKFS16 + ["-s", "4"], "formatted", None, WHOLE),
    ("fat16-reformat", "8 reserved sectors", MKFS16 + ["-s", "4", "-R", "8"], "formatted", None,
     WHOLE),
    ("fat16-reformat", "1 KiB clusters", MKFS16 + ["-s", "2"], "formatted", None, WHOLE),
    ("fat16-reformat", "boot sector zeroed, partition recovery", None, "partition", None, WHOLE),
    ("fat32-reformat", "same layout, " + NEW, MKFS + ["-s", "4"], "formatted", "folders", WHOLE),
    ("fat32-reformat", "38 reserved sectors, " + NEW, MKFS + ["-s", "4", "-R", "38"], "formatted",
     "folders", WHOLE),
    ("fat32-reformat", "1 KiB clusters, " + NEW, MKFS + ["-s", "2"], "formatted", "folders", WHOLE),
    ("fat16-reformat", "6 reserved sectors, " + NEW, MKFS16 + ["-s", "4", "-R", "6"], "formatted",
     "folders", WHOLE),
    ("fat16-reformat", "1 KiB clusters, " + NEW, MKFS16 + ["-s", "2"], "formatted", "folders",
     WHOLE),
    ("fat16-early", "a root of 2,048 entries", MKFS16 + ["-s", "4", "-r", "2048"], "formatted",
     None, UNCONFIRMED),
    ("fat16-early", "formatted as FAT32", MKFS + ["-s", "1"], "formatted", None, UNCONFIRMED),
    ("fat32-early", "1 KiB clusters", MKFS + ["-s", "2"], "formatted", None, UNCONFIRMED),
    ("fat32-early", "1 KiB clusters, " + NEW, MKFS + ["-s", "2"], "formatted", "folders",
     UNCONFIRMED),
    ("fat16-reformat", "1 KiB clusters, " + NEW_ROOT, MKFS16 + ["-s", "2"], "formatted", "root",
     WHOLE),
    ("fat32-early", "1 KiB clusters, " + GONE, MKFS + ["-s", "2"], "formatted", "gone",
     UNCONFIRMED),
    ("fat32-reformat", "38 reserved sectors, " + ROOT_GONE, MKFS + ["-s", "4", "-R", "38"],
     "formatted", "root, gone", None),
]
UNCONFIRMED_LINE = "unconfirmed: The layout of the old volume could not be confirmed"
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


def places(image, aliases):
    """name (case folded) -> the folders The Sleuth Kit lists it in (case folded, short names of
    folders given as their long names)."""
    out = {}
    for e in o.user_entries(o.fls(image), orphans=False):
        if e.kind != "r":
            continue
        folder, _, name = e.path.rpartition("/")
        out.setdefault(name.casefold(), set()).add(folder.casefold())
    return out


def new_files(work, image, then_new):
    """Written after the format as a person writes them, one mcopy per file: three folders of six
    files each (the folder first), or twenty files in the root, which fill more of it than an old
    cluster begins into; "gone": one folder of six files, then the folder deleted with them
    (mdeltree); "root, gone": four files in the root, then two folders of two files each, each
    deleted with them in turn (NEW_FILES). name -> bytes, and name -> folder."""
    files, where = {}, {}
    src = work / "new"
    src.mkdir(exist_ok=True)
    for f, count in NEW_FILES[then_new]:
        folder = f"New pictures {f}" if f else ""
        if folder:
            subprocess.run(["mmd", "-i", str(image), f"::/{folder}"], check=True, env=env())
        for i in range(1, count + 1):
            name = f"Picture {f}-{i} of the trip.jpg"
            data = o.expected_content(f"new{f}x{i}", 3000 + 1733 * i)
            (src / name).write_bytes(data)
            subprocess.run(["touch", "-d", T_NEW, str(src / name)], check=True)
            subprocess.run(["mcopy", "-m", "-i", str(image), str(src / name), f"::/{folder}"],
                           check=True, env=env())
            files[name] = data
            where[name.casefold()] = {folder.casefold()}
        if folder and then_new in ("gone", "root, gone"):
            subprocess.run(["mdeltree", "-i", str(image), f"::/{folder}"], check=True, env=env())
    return files, where


def misplaced(out, where, aliases):
    """Saved files in a folder their name was never in. Lost/... stands for any folder, and a
    "Dir<n>" elsewhere for one folder whose name was not found; a short name of a folder for its
    long names."""
    wrong = []
    for path in sorted(out.rglob("*")) if out.exists() else []:
        if not path.is_file():
            continue
        parts = path.relative_to(out).parts
        if parts[0] == "Lost":
            continue
        folders = where.get(parts[-1].casefold())
        if folders is None:
            continue  # a deleted short name: the judge's figures cover it
        pattern = re.compile("/".join(
            "[^/]+" if STAND_IN.match(p) else
            "(?:" + "|".join(re.escape(n.casefold()) for n in {p, *aliases.get(p, ())}) + ")"
            for p in parts[:-1]))
        if not any(pattern.fullmatch(f) for f in folders):
            wrong.append("/".join(parts))
    return wrong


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


def save(image, mode, out, fs="FAT32", log=None):
    extra = ["--choose", "1"] if mode == "partition" else []
    extra += ["--save-log", str(log)] if log else []
    p = subprocess.run([str(SCAN_DUMP), "--image", str(image), "--fs", fs, "--mode", mode,
                        *extra, "--save", str(out)], capture_output=True, env=env())
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def save_from_log(image, log, out):
    """Load Log of the scan's log on the same image, then Save, as a person does later."""
    p = subprocess.run([str(SCAN_DUMP), "--load-log", str(log), "--image", str(image), "--save",
                        str(out)], capture_output=True, env=env())
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def named_files(listing):
    """The files the end text names (scan-dump's "named" lines), by path."""
    return {line.split("\t")[2] for line in listing.splitlines() if line.startswith("named\t")}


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
                    "Drafts", "Letters", "New pictures 1", "New pictures 2", "New pictures 3"):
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


def fs_of(volume, command):
    """The file system the copy holds after the format."""
    if command and "-F" in command and command[0] != "mformat":
        return "FAT" + command[command.index("-F") + 1]
    return "FAT32" if command and command[0] == "mformat" else VOLUMES[volume][0]


def figures_line(label, code, fig, live):
    return (f"{label}: exit {code}; of {live} files present at the format: byte-equal "
            f"{fig['equal']}, named {fig['named']}, other bytes unnamed {fig['unnamed']}, "
            f"misplaced {len(fig['misplaced'])}; in pieces {fig['pieces']} saved, "
            f"{fig.get('pieces_named', 0)} named, {fig.get('pieces_unnamed', 0)} unnamed; names "
            f"never held {len(fig['never'])}; deleted: {fig['deleted_equal']} equal, "
            f"{fig['deleted_other']} other")


def judge_save(out, listing, held, aliases, where):
    fig = judge(out, held, aliases)
    # A file nothing of its own was left of is named and not written: named all the same.
    fig["named"] += sum(1 for rel in named_files(listing) if not (out / rel).is_file())
    fig["misplaced"] = misplaced(out, where, aliases)
    return fig


def row(work, volume, held, aliases, where, label, command, mode, then_new, expect):
    _, boot_sectors = VOLUMES[volume]
    fs = fs_of(volume, command)
    label = f"{volume}, {label}"
    image = formatted_copy(work, f"{volume}.img", command, boot_sectors)
    if then_new:
        new, new_where = new_files(work, image, then_new)
        gone = then_new in ("gone", "root, gone")
        held = dict(held, **{n: (data, gone and new_where[n.casefold()] != {""}, False)
                             for n, data in new.items()})
        where = dict(where, **new_where)
    out, log = work / "saved", work / "scan.kvsl"
    shutil.rmtree(out, ignore_errors=True)
    log.unlink(missing_ok=True)
    code, listing, err = save(image, mode, out, fs, log if mode == "formatted" else None)
    fig = judge_save(out, listing, held, aliases, where)
    live = sum(1 for _, deleted, _ in held.values() if not deleted)
    print(figures_line(label, code, fig, live))
    check(fig["unnamed"] == 0, f"{label}: {fig['unnamed']} files saved whole with other bytes")
    check(not fig["never"], f"{label}: names never held: {fig['never'][:5]}")
    check(not fig["misplaced"], f"{label}: in folders they never were in: {fig['misplaced'][:5]}")
    incomplete, counted = end_text_counts(err, fig["named"])
    check(incomplete and counted,
          f"{label}: {fig['named']} files short, end text: {err.strip()[-300:]}")
    if expect == WHOLE:
        # Most files come back whole: all but those in pieces and those whose folder lost its
        # chain.
        check(fig["equal"] >= 0.8 * live, f"{label}: only {fig['equal']} of {live} byte-equal")
        # The folder renamed keeps its live name, not the one the rename left behind, deleted.
        folders = {line.rsplit("\t", 1)[1].rpartition("/")[2] for line in listing.splitlines()
                   if line.startswith("D\t")}
        check("Music Archive" in folders and not any(f.endswith("USICC~1") for f in folders),
              f"{label}: the renamed folder is listed as {sorted(f for f in folders if 'USI' in f)}")
        check(UNCONFIRMED_LINE not in err, f"{label}: the layout is called unconfirmed")
    elif expect == UNCONFIRMED:
        check(UNCONFIRMED_LINE in err, f"{label}: the unconfirmed layout is not said: {err[:300]!r}")
    if then_new in ("folders", "root"):
        # The new files are the present volume's: each whole, in its own folder, or none listed.
        saved_new = [p for p in out.rglob("Picture *") if p.is_file()]
        home = (lambda p: p.parent.name.startswith("New pictures")) if then_new == "folders" \
            else (lambda p: p.parent == out)
        check(all(home(p) for p in saved_new),
              f"{label}: new files saved in {sorted({p.parent.name for p in saved_new})}")
    if then_new == "root, gone":
        # The present root is read through the layout its own deleted folders agree with.
        whole = [n for n, data in new.items() if new_where[n.casefold()] == {""} and
                 (out / n).is_file() and (out / n).read_bytes() == data]
        check(len(whole) == 4, f"{label}: {len(whole)} of the 4 present root files saved whole")
    if mode != "formatted":
        return
    # The scan's log loads back on the same disk, and the copy after it makes the same checks.
    again = work / "saved-from-log"
    shutil.rmtree(again, ignore_errors=True)
    code2, listing2, err2 = save_from_log(image, log, again)
    fig2 = judge_save(again, listing2, held, aliases, where)
    print(figures_line(label + ", from its scan log", code2, fig2, live))
    check("Please select proper device." not in err2 and code2 in (0, 5),
          f"{label}: the scan log does not load back (exit {code2}): {err2.strip()[-300:]}")
    lists = [sorted(l for l in text.splitlines() if l[:2] in ("D\t", "F\t"))
             for text in (listing, listing2)]
    check(lists[0] == lists[1], f"{label}: the lists loaded from the log differ from the scan's")
    same = ("equal", "named", "unnamed", "deleted_equal", "deleted_other")
    check(all(fig[k] == fig2[k] for k in same) and named_files(listing) == named_files(listing2),
          f"{label}: the save after Load Log differs: {[(k, fig[k], fig2[k]) for k in same]}")


def one_folder(work):
    """One old folder tells no layout: nothing read through a guess is saved whole."""
    image = formatted_copy(work, "fat32-onefolder.img", MKFS + ["-s", "4", "-R", "38"])
    out = work / "saved-one"
    code, listing, err = save(image, "formatted", out)
    saved = [p for p in out.rglob("*") if p.is_file()] if out.exists() else []
    print(f"one folder, 38 reserved sectors: exit {code}, {len(saved)} files saved")
    check(not saved, f"one folder: {len(saved)} files saved, exit {code}")
    check(code != 0 and COMPLETE not in err or not named_files(listing),
          f"one folder: exit {code}, end text {err.strip()[-300:]!r}")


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
    where = {v: places(FIX / "fat" / f"{v}.img", aliases[v]) for v in VOLUMES}
    with tempfile.TemporaryDirectory() as tmp:
        work = Path(tmp)
        for volume, label, command, mode, then_new, expect in ROWS:
            try:
                row(work, volume, held[volume], aliases[volume], where[volume], label, command,
                    mode, then_new, expect)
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

#!/usr/bin/env python3
"""A file is saved as whole only when the volume shows that every byte is its own.

Each row saves (scan-dump --save, as the results page's Save does) every file a scan of a volume
found, where files were written the way machines write them and then another file or volume took
some of their clusters (verdict/, make-verdict.sh), and judges what was saved by the files the
volume held (IMAGE.names):
  byte-equal      saved with a name the volume held and exactly that file's bytes;
  named           not saved whole, and named in the end text (scan-dump's "named" lines);
  other unnamed   saved with other bytes and not named: a wrong result reported as whole (0);
  never held      saved under a name the volume never held (0);
  cut             named, but written with other bytes before where it was cut short (0).
Each row says besides which files must come back byte-equal and under which heading the others
are named; the end text never says "Saving completed successfully." while files are named.
Run with --figures to print the counts only (MERROWIND_TOOLS_DIR may name another build's tools).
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
import hostile  # noqa: E402
import oracle as o  # noqa: E402
from testkit import check, failures, skip  # noqa: E402

FIX = Path(os.environ.get("MERROWIND_FIXTURE_DIR", SOURCE / "build" / "fixtures"))
TOOLS = Path(os.environ.get("MERROWIND_TOOLS_DIR", SOURCE / "build" / "release" / "tests" / "tools"))
SCAN_DUMP = TOOLS / "scan-dump"
VERDICT = FIX / "verdict"

OVERWRITTEN = "Overwritten by other data"
CLAIMED = "Also claimed by another file found"
NOT_CHECKED = "Not checked: the volume's allocation could not be read"
LAYOUT = "Layout of the old volume not confirmed"
DAMAGED = "Its record is damaged"
COMPLETE = "Saving completed successfully."


def env():
    return dict(os.environ, TZ="UTC", LC_ALL="C.UTF-8", MTOOLS_SKIP_CHECK="1")


def held(names_file):
    """path -> bytes of every file the volume held."""
    out = {}
    for line in Path(names_file).read_text().splitlines():
        path, tag, size = line.split("\t")
        out[path] = o.expected_content(tag, int(size))
    return out


def original(saved, files, deleted_names):
    """The path the volume held for a saved path: itself, or, for a deleted 8.3 name shown with '_'
    for its first byte, the held name in the same folder (or in a deleted folder shown so) that
    differs only there; for a file under Lost/, or in a folder "Dir<n>" whose name was not found,
    the held one of that name in any folder."""
    if saved in files:
        return saved
    folder, _, name = saved.rpartition("/")
    anywhere = saved.startswith("Lost/") or re.fullmatch(r"Dir\d+", folder.rpartition("/")[2])

    def same(a, b):  # a saved name and a held one, a deleted 8.3 name with '_' first
        return a == b or (deleted_names and a.startswith("_") and a[1:] == b[1:] and len(b) > 0)

    for path in files:
        pf, _, pn = path.rpartition("/")
        if deleted_names and name.startswith("_") and pf.count("/") == folder.count("/") and \
                all(same(a, b) for a, b in zip(folder.split("/"), pf.split("/"))) and \
                pn[1:] == name[1:]:
            return path
        if anywhere and pn == name:
            return path
    return None


class AfterScan(list):
    """Arguments that hold only after the scan: the scan's log is saved, then loaded back on the
    same image with them for the save, as a disk that got worse since it was scanned."""


def save(image, fs, mode, out, extra=()):
    if isinstance(extra, AfterScan):
        log = out.with_name(out.name + ".kvsl")
        subprocess.run([str(SCAN_DUMP), "--image", str(image), "--fs", fs, "--mode", mode,
                        "--save-log", str(log)], capture_output=True, env=env(), check=True)
        args = ["--load-log", str(log), "--image", str(image), *extra]
    else:
        args = ["--image", str(image), "--fs", fs, "--mode", mode, *extra]
    p = subprocess.run([str(SCAN_DUMP), *args, "--save", str(out)], capture_output=True, env=env())
    stdout = p.stdout.decode("utf-8", "replace")
    err = p.stderr.decode("utf-8", "replace")
    named = {}
    for line in stdout.splitlines():
        if line.startswith("named\t"):
            _, heading, path = line.split("\t")[:3]
            named[path] = heading
    if not named:
        # A build that lists no named files (--figures of an older one): the paths its end text
        # shows under each heading.
        heading = None
        for line in err[err.find("saved "):].splitlines()[1:]:
            if line.endswith(":"):
                heading = line[:-1]
            elif heading and line.startswith(str(out) + "/"):
                named[line[len(str(out)) + 1:]] = heading
    return p.returncode, err, named


def judge(out, files, named, deleted_names):
    fig = dict(equal=[], named=[], unnamed=[], never=[], cut=[])
    for p in sorted(out.rglob("*")) if out.exists() else []:
        if not p.is_file():
            continue
        rel = str(p.relative_to(out))
        if rel.rpartition("/")[2].startswith("$"):
            continue  # NTFS system files: nothing to compare them with
        held_as = original(rel, files, deleted_names)
        if held_as is None:
            fig["never"].append(rel)
        elif p.read_bytes() == files[held_as]:
            fig["equal"].append(held_as)
        elif rel in named:
            fig["named"].append(rel)
            # A file cut short holds its own bytes up to where it ends.
            if not files[held_as].startswith(p.read_bytes()):
                fig["cut"].append(rel)
        else:
            fig["unnamed"].append(rel)
    # Named files the save did not write at all count as named too.
    for rel in named:
        if not (out / rel).is_file():
            fig["named"].append(rel)
    return fig


def ntfs_record_sector(image, n):
    """The first sector of record n of a volume at the image's start."""
    fsstat = o.fsstat(image)
    cluster = int(fsstat["Cluster Size"])
    return int(fsstat["First Cluster of MFT"]) * cluster // 512 + n * 1024 // 512


def ntfs_bitmap_record_sector(image):
    """The first sector of record 6 ($Bitmap) of a volume at the image's start."""
    return ntfs_record_sector(image, 6)


def ntfs_deleted_folder_sector(image):
    """The first sector of the one deleted folder record among the user's records."""
    for n in range(64, 128):
        if "Not Allocated Directory" in o.istat(image, n):
            return ntfs_record_sector(image, n)
    raise o.OracleError(f"{image}: no deleted folder record")


def fat16_root_sector(image):
    """The first sector of the fixed root of a FAT16 volume at the image's start."""
    boot = Path(image).read_bytes()[:512]
    reserved = int.from_bytes(boot[14:16], "little")
    return reserved + boot[16] * int.from_bytes(boot[22:24], "little")


def first_fat_sector(image):
    """The first sector of the first FAT of a FAT volume at the image's start."""
    return int.from_bytes(Path(image).read_bytes()[14:16], "little")


def overlap_choice(image, fs="FAT32"):
    """The number of the file system the partition search found at sector 2048 (the old one)."""
    p = subprocess.run([str(SCAN_DUMP), "--image", str(image), "--fs", fs, "--mode",
                        "partition"], capture_output=True, text=True, env=env(), check=True)
    for line in p.stdout.splitlines():
        _, n, _, start, _ = line.split("\t")
        if start == "2048":
            return n
    return "0"


# label, image, file system, mode, extra arguments (a callable of the image), deleted 8.3 names,
# files that must come back byte-equal, {file: heading} that must be named so. A needs key names
# what the row needs: "ntfs" the NTFS images (root and FUSE), "hostile" a damaged copy.
ROWS = [
    ("NTFS: two files deleted, a file written into their runs", "ntfs-reused.img", "NTFS",
     "deleted", None, False, ["new.bin", "keep.txt", "after.txt", "filler.bin"],
     {"first.bin": OVERWRITTEN, "second.bin": OVERWRITTEN}),
    ("NTFS: a $Bitmap of 68 MiB (2,200 GiB volume)", "ntfs-large.img", "NTFS", "deleted", None,
     False, ["new.bin", "second.bin", "keep.txt"], {"first.bin": OVERWRITTEN}),
    # The record that says first.bin's clusters are new.bin's now still tells; of second.bin's,
    # which nothing took, nothing can.
    ("NTFS: the same, with an unreadable sector in $Bitmap's record", "ntfs-large.img", "NTFS",
     "deleted", lambda i: ["--bad-sectors", str(ntfs_bitmap_record_sector(i))], False,
     ["new.bin", "keep.txt"], {"first.bin": OVERWRITTEN, "second.bin": NOT_CHECKED}),
    # GROWN, deleted, lost its name with the record's move into an attribute list: the lists hold
    # no folder of its number, and its notes lie under Lost, but their records name it.
    ("NTFS: a deleted folder's security descriptor, attribute list and index block in a deleted "
     "file's clusters, the folder's record without its name", "ntfs-folder-list.img", "NTFS",
     "deleted", None, False, ["keep.txt", "after.txt", "filler.bin"], {"victim.bin": CLAIMED}),
    # holder.txt's data lies in its record; its named stream took victim's clusters.
    ("NTFS: a deleted file's clusters taken by a named stream of a file deleted later",
     "ntfs-stream.img", "NTFS", "deleted", None, False,
     ["keep.txt", "after.txt", "filler.bin", "holder.txt"], {"victim.bin": OVERWRITTEN}),
    # GROWN's record, read by the scan, no longer reads when the map is built: where its index
    # block lies cannot be told, so no deleted file's clusters can be told to be its own.
    ("NTFS: a deleted folder's index block in a deleted file's clusters, the folder's record "
     "unreadable after the scan", "ntfs-folder.img", "NTFS", "deleted",
     lambda i: AfterScan(["--bad-sectors", str(ntfs_deleted_folder_sector(i))]), False,
     ["keep.txt", "after.txt", "filler.bin"], {"victim.bin": NOT_CHECKED}),
    ("FAT16: deleted files whose clusters live files and a later deleted file took",
     "fat16-reused.img", "FAT16", "deleted", None, True,
     ["NOTES.TXT", "HOLD.BIN", "CHERRY.BIN", "KEPT/BETA.BIN", "LATE/LAST.TXT"],
     {"KEPT/_LPHA.BIN": OVERWRITTEN, "GONE/_TAY.TXT": OVERWRITTEN, "GONE/_EAR.BIN": CLAIMED,
      "GONE/_UINCE.BIN": CLAIMED, "_OSE.BIN": CLAIMED}),
    ("FAT32: the same", "fat32-reused.img", "FAT32", "deleted", None, True,
     ["NOTES.TXT", "HOLD.BIN", "CHERRY.BIN", "KEPT/BETA.BIN", "LATE/LAST.TXT"],
     {"KEPT/_LPHA.BIN": OVERWRITTEN, "GONE/_TAY.TXT": OVERWRITTEN, "GONE/_EAR.BIN": CLAIMED,
      "GONE/_UINCE.BIN": CLAIMED, "_OSE.BIN": CLAIMED}),
    # BERRY.BIN's run breaks at KEEP's cluster after its first; it went on in the next free ones.
    ("FAT16: a deleted file that went on past a live folder's cluster into an older deleted "
     "file's", "fat16-next-free.img", "FAT16", "deleted", None, True, ["LIVE.TXT"],
     {"_PPLE.BIN": CLAIMED}),
    # The folder over APPLE.BIN's first cluster is named by no entry left; its "." names it.
    ("FAT16: a deleted file whose first cluster a folder took, that folder's entry gone too",
     "fat16-folder-over.img", "FAT16", "deleted", None, True, ["KEEP.TXT", "LAST.TXT"],
     {"_PPLE.BIN": OVERWRITTEN}),
    ("Partition recovery of an old volume a new one was made over", "overlap.img", "FAT32",
     "partition", lambda i: ["--choose", overlap_choice(i)], False,
     [f"OLD/FILE{i}.TXT" for i in (1, 2, 59, 60)], {"OLD/FILE24.TXT": OVERWRITTEN}),
    # The new volume's root, read as a folder of the old one, is no folder of it: what it lists
    # is named, and so are the old files whose clusters the new volume's files took.
    ("Partition recovery of an old volume a volume of root files only was made over",
     "overlap-root.img", "FAT16", "partition", lambda i: ["--choose", overlap_choice(i, "FAT16")],
     False,
     [f"DOCS/OLD{i}.TXT" for i in range(1, 7)], {}),
    ("Partition recovery of a FAT32 volume alone, whose backup boot sector is its own",
     "fat32-part.img", "FAT32", "partition", lambda i: ["--choose", overlap_choice(i)], False,
     ["A/F1.BIN", "A/F2.BIN", "A/F3.BIN", "F4.BIN", "F5.BIN"], {}),
    ("FAT32 formatted again: files found where no old folder confirms the layout",
     "unconfirmed.img", "FAT32", "formatted", None, False, [], {}),
    # The old root is gone with the names of its folders: they are found as Dir1 and Dir2.
    ("FAT32 formatted again, then a file written at the new root and deleted over old files",
     "reformat-deleted.img", "FAT32", "formatted", None, False,
     ["KEEP/K1.TXT", "KEEP/K2.TXT", "DOCS/DOC5.TXT", "DOCS/DOC6.TXT"],
     {f"Dir2/DOC{i}.TXT": OVERWRITTEN for i in range(1, 5)}),
    ("FAT32 formatted again with the same layout, then the same", "reformat-deleted-same.img",
     "FAT32", "formatted", None, False, ["KEEP/K1.TXT", "KEEP/K2.TXT", "DOCS/DOC6.TXT"],
     {f"Dir2/DOC{i}.TXT": OVERWRITTEN for i in range(1, 6)}),
    # The present root's chain is read from the second FAT where the first cannot be read.
    ("FAT32 formatted again with the same layout, then the same, the first FAT's first sector "
     "unreadable", "reformat-deleted-same.img", "FAT32", "formatted",
     lambda i: ["--bad-sectors", str(first_fat_sector(i))], False,
     ["KEEP/K1.TXT", "KEEP/K2.TXT", "DOCS/DOC6.TXT"],
     {f"Dir2/DOC{i}.TXT": OVERWRITTEN for i in range(1, 6)}),
    # BIG.BIN, written after the format and deleted, took A.TXT's first cluster and B.TXT's, as
    # far as it is guessed to reach: an old folder's entry is older than anything the present
    # volume wrote.
    ("FAT16 formatted again: old files whose clusters a file written since and deleted took",
     "formatted-later.img", "FAT16", "formatted", None, True, ["OLD/C.TXT"],
     {"Dir1/A.TXT": OVERWRITTEN, "Dir1/B.TXT": OVERWRITTEN}),
    # The new root's second cluster, read through the old layout, is no old folder: its entries
    # name the new volume's clusters, which the old layout puts 26 sectors off, in DRAFT.TXT's.
    ("FAT32 formatted again: the new root's later cluster where the old layout reads",
     "formatted-root.img", "FAT32", "formatted", None, False,
     [f"ALBUM/Album picture number {i}.jpg" for i in range(1, 7)] +
     [f"NOTES/Note written on day {i}.txt" for i in range(1, 5)], {}),
    # The present root's sector that holds BIG.BIN's deleted entry cannot be read: what the
    # present volume wrote since the format is not all known, so no old file can be told apart
    # from it.
    ("FAT16 formatted again, the same, with the present root's sector unreadable",
     "formatted-later.img", "FAT16", "formatted",
     lambda i: ["--bad-sectors", str(fat16_root_sector(i))], True, [],
     {f"Dir1/{n}.TXT": NOT_CHECKED for n in "ABC"}),
    # What a folder the present volume made and deleted held was written since the format too:
    # BIG.BIN, deleted before it, took nothing of N.TXT's.
    ("FAT16 formatted again: a folder written since and deleted over a file deleted before",
     "formatted-gone.img", "FAT16", "formatted", None, True, ["KEEP.TXT", "NEW/N.TXT"], {}),
    # GONE/'s second cluster lies where the present volume wrote since the format: its entries
    # name clusters the old layout puts seven sectors off.
    ("FAT16 formatted again: a later cluster of a folder written since and deleted, where the "
     "old layout reads", "formatted-run.img", "FAT16", "formatted", None, False,
     ["OLD1/A.TXT", "OLD2/B.TXT"], {}),
    # OLD/ places the first volume six sectors before the present one, so the root's later
    # clusters, which no "." places, may be its.
    ("Partition recovery of a volume formatted three times, a folder of the first layout left",
     "partition-reformat.img", "FAT32", "partition", lambda i: ["--choose", overlap_choice(i)],
     False, [], {}),
    # NEW/, made and deleted since the format, confirms nothing of the old root's layout.
    ("Partition recovery of a volume formatted again, a folder written since and deleted",
     "partition-gone.img", "FAT32", "partition", lambda i: ["--choose", overlap_choice(i)], True,
     [], {}),
]


def damaged_length_row(work):
    """A record whose attribute chain a damaged length breaks before $DATA, on a copy of
    ntfs-c4096.img: the scan lists the file with size 0; it is named, and no empty file with the
    source's time stands for it."""
    image = hostile.damaged_attribute_length(FIX / "ntfs" / "ntfs-c4096.img",
                                             work / "damaged.img")
    out = work / "damaged"
    code, err, named = save(image, "NTFS", "deleted", out)
    listed = (out / "nonresident.bin").exists()
    print(f"NTFS: a damaged attribute length before $DATA: exit {code}, nonresident.bin "
          f"{'written' if listed else 'not written'}, named {named.get('nonresident.bin')!r}")
    return code, err, named, listed


def after_load_log(work, figures):
    """After Load Log the copy judges the files as after the scan: the evidence is built from the
    log's lists on the disk chosen with it."""
    image = VERDICT / "ntfs-reused.img"
    log = work / "reused.kvsl"
    subprocess.run([str(SCAN_DUMP), "--image", str(image), "--fs", "NTFS", "--mode", "deleted",
                    "--save-log", str(log)], capture_output=True, env=env(), check=True)
    out = work / "from-log"
    p = subprocess.run([str(SCAN_DUMP), "--load-log", str(log), "--image", str(image), "--save",
                        str(out)], capture_output=True, env=env())
    named = {line.split("\t")[2]: line.split("\t")[1]
             for line in p.stdout.decode("utf-8", "replace").splitlines()
             if line.startswith("named\t")}
    files = held(image.with_suffix(".names"))
    fig = judge(out, files, named, False)
    print(f"NTFS, after Load Log: byte-equal {len(fig['equal'])}, named {len(fig['named'])}, other "
          f"bytes unnamed {len(fig['unnamed'])}, exit {p.returncode}")
    if not figures:
        check(not fig["unnamed"] and named == {"first.bin": OVERWRITTEN, "second.bin": OVERWRITTEN},
              f"after Load Log: unnamed {fig['unnamed']}, named {named}")


def saved_from_log(work, row, args):
    """A partition row saved again after Load Log of the log saved with its results: the copy
    must name what it named after the scan."""
    label, name, fs, mode = row[:4]
    image = VERDICT / name
    log = work / (re.sub(r"\W+", "-", label) + ".kvsl")
    subprocess.run([str(SCAN_DUMP), "--image", str(image), "--fs", fs, "--mode", mode, *args,
                    "--save-results-log", str(log)], capture_output=True, env=env(), check=True)
    p = subprocess.run([str(SCAN_DUMP), "--load-log", str(log), "--image", str(image), "--save",
                        str(work / (log.stem + "-from-log"))], capture_output=True, env=env())
    return {line.split("\t")[2]: line.split("\t")[1]
            for line in p.stdout.decode("utf-8", "replace").splitlines()
            if line.startswith("named\t")}


def run_row(work, row, figures):
    label, name, fs, mode, extra, deleted_names, equal, must_name = row
    image = VERDICT / name
    files = held(image.with_suffix(".names"))
    out = work / re.sub(r"\W+", "-", label)
    shutil.rmtree(out, ignore_errors=True)
    args = extra(image) if extra else ()
    code, err, named = save(image, fs, mode, out, args)
    fig = judge(out, files, named, deleted_names)
    if mode == "partition" and not figures:
        again = saved_from_log(work, row, args)
        check(again == named, f"{label}: named otherwise after Load Log: "
              f"{sorted(set(again.items()) ^ set(named.items()))[:6]}")
    print(f"{label}: byte-equal {len(fig['equal'])}, named {len(fig['named'])}, other bytes "
          f"unnamed {len(fig['unnamed'])}, names never held {len(fig['never'])}, exit {code}")
    if figures:
        return fig, named
    check(not fig["unnamed"], f"{label}: saved with other bytes, not named: {fig['unnamed'][:6]}")
    check(not fig["never"], f"{label}: names the volume never held: {fig['never'][:6]}")
    check(not fig["cut"], f"{label}: cut short with other bytes before the cut: {fig['cut'][:6]}")
    check(code in (0, 5), f"{label}: scan-dump exit {code}: {err.strip()[-300:]}")
    check(COMPLETE not in err or not named, f"{label}: complete with files named: {err[-300:]}")
    missing = [f for f in equal if f not in fig["equal"]]
    check(not missing, f"{label}: not saved byte-equal: {missing}")
    wrong = {f: named.get(f) for f, heading in must_name.items() if named.get(f) != heading}
    check(not wrong, f"{label}: named otherwise than expected: {wrong}")
    return fig, named


def main():
    figures = "--figures" in sys.argv
    if not SCAN_DUMP.exists():
        skip(f"scan-dump not built in {TOOLS}")
    for tool in ("fls", "fsstat"):
        if not shutil.which(tool):
            skip(f"{tool} is not installed")
    if not (VERDICT / "fat16-reused.img").exists():
        skip(f"{VERDICT} was not built (run tests/fixtures/build-all.sh)")
    ntfs = not (VERDICT / "SKIPPED").exists() and (VERDICT / "ntfs-reused.img").exists()
    with tempfile.TemporaryDirectory() as tmp:
        work = Path(tmp)
        for row in ROWS:
            if row[2] == "NTFS" and not ntfs:
                print(f"SKIP {row[0]}: {(VERDICT / 'SKIPPED').read_text().strip()}")
                continue
            fig, named = run_row(work, row, figures)
            if row[1] == "unconfirmed.img" and not figures:
                # Nothing on the volume places its old clusters: what was found of TRIP's files
                # is named, none is saved whole with bytes six sectors off.
                check(fig["named"] and set(named.values()) == {LAYOUT},
                      f"{row[0]}: files read through the unconfirmed layout named {named}")
        if ntfs:
            after_load_log(work, figures)
        if (FIX / "ntfs" / "ntfs-c4096.img").exists():
            code, err, named, written = damaged_length_row(work)
            if not figures:
                check(code == 5 and named.get("nonresident.bin") == DAMAGED and not written,
                      f"damaged attribute length: exit {code}, named {named}, written {written}")
    if failures:
        print(f"{len(failures)} failure(s)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

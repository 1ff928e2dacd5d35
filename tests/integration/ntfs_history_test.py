#!/usr/bin/env python3
"""Recovery of NTFS volumes with a past (ntfs-history/, make-ntfs-history.sh): formatted again with
the same or another cluster or sector size and written to, grown until $MFT needed an attribute
list, given a new partition table whose volume starts inside them, or followed by a volume after
their boot sector was lost.

Each row saves (scan-dump --save, as the results page's Save does) every file a scan found and
judges what was saved by every file the image ever held (IMAGE.names):
  byte-equal      saved under a name and in a folder it had (or under "Lost") with its bytes;
  named           not saved whole, and named in the end text (scan-dump's "named" lines);
  other unnamed   saved with other bytes and not named: a wrong result reported as whole (0);
  never held      saved under a name the image never held (0);
  misplaced       saved in a folder no file of its name was ever in (0); below "Lost" a folder
                  of the name one was in, or a "Dir<n>" that stands for any.
Each row says besides which files must come back byte-equal, which must be named and under which
heading, and whether the notice that files were written with an unconfirmed cluster size may be
shown; the end text never says "Saving completed successfully." while files are named as cut.
Run with --figures to print the counts only (MERROWIND_TOOLS_DIR may name another build's tools).
"""
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE = Path(os.environ.get("MERROWIND_SOURCE_DIR", HERE.parent.parent))
sys.path.insert(0, str(SOURCE / "tests" / "fixtures"))
import oracle as o  # noqa: E402
from testkit import check, failures, skip  # noqa: E402

FIX = Path(os.environ.get("MERROWIND_FIXTURE_DIR", SOURCE / "build" / "fixtures")) / "ntfs-history"
TOOLS = Path(os.environ.get("MERROWIND_TOOLS_DIR", SOURCE / "build" / "release" / "tests" / "tools"))
SCAN_DUMP = TOOLS / "scan-dump"

OVERWRITTEN = "Overwritten by other data"
CLAIMED = "Also claimed by another file found"
LAYOUT = "Layout of the old volume not confirmed"
RENAMED = "Saved under another name"
COMPLETE = "Saving completed successfully."
# The files of $Extend, which go below "Lost" where the format gave its number another life.
EXTEND = ("$Quota", "$ObjId", "$Reparse", "$UsnJrnl", "$RmMetadata")
SIZE_NOTICE = "Some of the files were written before this NTFS volume was formatted again"


def env():
    return dict(os.environ, TZ="UTC", LC_ALL="C.UTF-8", MTOOLS_SKIP_CHECK="1")


def held(names_file):
    """name -> [(folder, bytes)] of every file the image held."""
    out = {}
    for line in Path(names_file).read_text().splitlines():
        path, tag, size = line.split("\t")
        folder, _, name = path.rpartition("/")
        out.setdefault(name, []).append((folder, o.expected_content(tag, int(size))))
    return out


def choose(image, start):
    """The number of the file system the partition search found at `start`."""
    p = subprocess.run([str(SCAN_DUMP), "--image", str(image), "--fs", "NTFS", "--mode",
                        "partition"], capture_output=True, text=True, env=env(), check=True)
    for line in p.stdout.splitlines():
        _, n, _, at, _ = line.split("\t")
        if int(at) == start:
            return n
    return "0"


def save(image, mode, out, extra=()):
    p = subprocess.run([str(SCAN_DUMP), "--image", str(image), "--fs", "NTFS", "--mode", mode,
                        *extra, "--save", str(out)], capture_output=True, env=env())
    named = {}
    for line in p.stdout.decode("utf-8", "replace").splitlines():
        if line.startswith("named\t"):
            cols = line.split("\t")
            named[cols[2]] = (cols[1], cols[3] if len(cols) > 3 else None)
    return p.returncode, p.stderr.decode("utf-8", "replace"), named


def may_stand_for(saved, folder):
    """Whether the saved folder path can stand for `folder`: the same path, or below "Lost" (after
    the "Dir<n>" stand-ins right after it) the folders it was in, each by its own name or by a
    "Dir<n>" stand-in, from any one of them on."""
    if saved == folder:
        return True
    parts = saved.split("/")
    if parts[0] != "Lost":
        return False
    parts = parts[1:]
    while parts and re.fullmatch(r"Dir\d+", parts[0]):
        parts = parts[1:]
    if not parts:
        return True
    body = "/".join(r"[^/]+" if re.fullmatch(r"Dir\d+", p) else re.escape(p) for p in parts)
    return re.fullmatch(r"(?:.*/)?" + body, folder) is not None


def judge(out, files, named):
    fig = dict(equal=set(), named=set(), unnamed=[], never=[], misplaced=[])
    for p in sorted(out.rglob("*")) if out.exists() else []:
        if not p.is_file():
            continue
        rel = p.relative_to(out).as_posix()
        parts = rel.split("/")
        if parts[0].startswith("$") or (parts[0] == "Lost" and parts[-1].startswith(EXTEND)):
            continue  # NTFS system files, and $Extend's below "Lost": nothing to compare them with
        folder, _, name = rel.rpartition("/")
        heading, original = named.get(rel, (None, None))
        if heading == RENAMED and original:
            name = original
        if name not in files:
            fig["never"].append(rel)
            continue
        placed = [data for f, data in files[name] if may_stand_for(folder, f)]
        if not placed:
            fig["misplaced"].append(rel)
        elif p.read_bytes() in placed:
            fig["equal"].add(rel)
        elif heading and heading != RENAMED:
            fig["named"].add(rel)
        else:
            fig["unnamed"].append(rel)
    fig["named"] |= {rel for rel, (heading, _) in named.items() if heading != RENAMED}
    return fig


# label, image, mode, partition start to choose (None: not partition mode), files that must come
# back byte-equal, {path: heading} that must be named so, whether the cluster-size notice is
# true of the volume (None: either).
ROWS = [
    ("an old folder's record taken by a new folder", "folder-taken.img", "deleted", None,
     ["Holiday/IMG_0001.JPG", "Holiday/IMG_0002.JPG", "Holiday/IMG_0003.JPG"], {}, False),
    ("the same, formatted recovery", "folder-taken.img", "formatted", None,
     ["Holiday/IMG_0001.JPG", "Holiday/IMG_0002.JPG", "Holiday/IMG_0003.JPG"], {}, False),
    ("the same, partition recovery", "folder-taken.img", "partition", 0,
     ["Holiday/IMG_0001.JPG", "Holiday/IMG_0002.JPG", "Holiday/IMG_0003.JPG"], {}, False),
    # Photos' own record, which lists its files, is left where the old $MFT held it.
    ("an old folder's record taken by a new folder, its own record left elsewhere",
     "folder-moved.img", "formatted", None,
     ["Holiday/IMG_0001.JPG", "Lost/Photos/beach.jpg", "Lost/Photos/sky.jpg"], {}, None),
    ("the same, partition recovery", "folder-moved.img", "partition", 0,
     ["Holiday/IMG_0001.JPG", "Lost/Photos/beach.jpg", "Lost/Photos/sky.jpg"], {}, None),
    # Docs' files name record 64 with sequence 1 as the photos do; Photos' own record does not
    # list them.
    ("three lives of record 64, the first one's own record left elsewhere", "folder-lives.img",
     "formatted", None, ["Holiday/IMG_0001.JPG", "Lost/Photos/sky.jpg", "Lost/Dir64/letter.doc"],
     {}, None),
    ("the same, partition recovery", "folder-lives.img", "partition", 0,
     ["Holiday/IMG_0001.JPG", "Lost/Photos/sky.jpg", "Lost/Dir64/letter.doc"], {}, None),
    # The old records the new $MFT still holds count 1 KiB clusters, which nothing confirms.
    ("1 KiB clusters formatted again with 4 KiB", "other-size.img", "deleted", None,
     ["first.bin", "second.bin"], {"photo.jpg": LAYOUT, "readme.txt": LAYOUT}, True),
    ("a later file, deleted, over a file of the life before", "later-file.img", "formatted",
     None, ["newer.bin"], {"keep.bin": OVERWRITTEN}, False),
    ("the same, partition recovery", "later-file.img", "partition", 0, ["newer.bin"],
     {"keep.bin": OVERWRITTEN}, False),
    ("$MFT with an attribute list, never formatted again", "mft-list.img", "formatted", None,
     ["fill/x00001", "fill/x04001", "many/n00000.txt", "many/n12345.txt"], {}, False),
    ("the same, deleted recovery", "mft-list.img", "deleted", None,
     ["fill/x00001", "fill/x04001", "many/n00000.txt", "many/n12345.txt"], {}, False),
    ("512-byte sectors formatted again with 4 KiB ones", "sectors-4k.img", "deleted", None,
     ["new one.txt", "new two.bin"], {}, False),
    ("the same, formatted recovery", "sectors-4k.img", "formatted", None,
     ["new one.txt", "new two.bin"], {}, None),
    ("the same, partition recovery", "sectors-4k.img", "partition", 0,
     ["new one.txt", "new two.bin"], {}, None),
    # bravo and charlie lie under a file of the new volume's life before its own format, which
    # nothing it keeps names; the old notes lie before it.
    ("an old volume an NTFS volume of a new table starts inside", "retable-ntfs.img",
     "partition", 2048, ["Old/a note with a long name, number 1.txt"],
     {"Old/bravo.bin": OVERWRITTEN, "Old/charlie.txt": OVERWRITTEN}, None),
    ("the same with a FAT16 volume", "retable-fat.img", "partition", 2048, [], {}, None),
    ("the same with a FAT12 volume", "retable-fat12.img", "partition", 2048, [], {}, None),
    # Work's files, in use when their volume was formatted again, name record 64 with sequence 1
    # as Old does; Old's index does not list them.
    ("an old volume, and a forgotten folder of the old folder's number inside it",
     "retable-folder.img", "partition", 2048,
     ["Old/a note with a long name, number 1.txt", "Old/a note with a long name, number 16.txt"], {},
     None),
    ("a deleted file under the clusters a compressed file freed", "compressed-over.img",
     "deleted", None, ["Packed/new.csv"], {"old.doc": OVERWRITTEN}, False),
    ("a deleted file under the index blocks of a folder files were moved into", "index-over.img",
     "formatted", None, ["Docs/note1", "Docs/note60"], {"gone.bin": CLAIMED}, False),
    ("a volume beside another whose folder has index blocks", "two-volumes.img", "partition",
     2048, ["big.bin"], {}, None),
    ("a volume after one whose boot sector is lost", "lost-boot.img", "partition", 20480,
     ["New folder/new one.txt", "New folder/new two.bin"], {}, None),
]


def main():
    figures = "--figures" in sys.argv
    if not SCAN_DUMP.exists():
        skip(f"scan-dump not built in {TOOLS}")
    if (FIX / "SKIPPED").exists():
        skip("NTFS history images were not built: " + (FIX / "SKIPPED").read_text().strip())
    for _, image, *_ in ROWS:
        if not (FIX / image).exists():
            skip(f"{FIX / image} missing (run tests/fixtures/build-all.sh)")
    with tempfile.TemporaryDirectory() as work:
        for i, (label, image, mode, start, equal, must_name, notice) in enumerate(ROWS):
            img = FIX / image
            extra = ["--choose", choose(img, start)] if start is not None else []
            out = Path(work) / f"row{i}"
            code, err, named = save(img, mode, out, extra)
            files = held(img.with_suffix(".names"))
            fig = judge(out, files, named)
            print(f"{label} ({image}, {mode}): byte-equal {len(fig['equal'])}, named "
                  f"{len(fig['named'])}, other bytes unnamed {len(fig['unnamed'])}, names never "
                  f"held {len(fig['never'])}, misplaced {len(fig['misplaced'])}, exit {code}")
            if figures:
                continue
            check(code in (0, 5), f"{label}: scan-dump exit {code}: {err.strip()[-300:]}")
            check(not fig["unnamed"], f"{label}: saved with other bytes, not named: "
                                      f"{fig['unnamed'][:6]}")
            check(not fig["never"], f"{label}: names never held: {fig['never'][:6]}")
            check(not fig["misplaced"], f"{label}: in folders they never were in: "
                                        f"{fig['misplaced'][:6]}")
            missing = [p for p in equal if p not in fig["equal"]]
            check(not missing, f"{label}: not saved byte-equal: {missing}")
            for path, heading in must_name.items():
                got = named.get(path, (None,))[0]
                check(got == heading, f"{label}: {path} named {got!r}, not {heading!r}")
            if notice is not None:
                check((SIZE_NOTICE in err) == notice,
                      f"{label}: the cluster-size notice {'missing' if notice else 'shown'}")
            check(not (COMPLETE in err and fig["named"]),
                  f"{label}: the end text calls a copy complete that names "
                  f"{sorted(fig['named'])[:3]}")
    if failures:
        print(f"{len(failures)} failure(s)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

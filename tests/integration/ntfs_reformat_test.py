#!/usr/bin/env python3
"""Formatted NTFS recovery of volumes formatted again (ntfs-reformat/, make-ntfs-reformat.sh).

Each volume was written file by file through ntfs-3g and then formatted again: with another
cluster size, or with the same one and then written to. Formatted recovery (scan-dump --mode
formatted --save, which prints the copy page's end text) is judged by what it saved against the
files the volume held:
  - byte-equal: the saved file is the file of its name;
  - short: the saved file is the start of its file and the end text says files were not fully
    copied;
  - other bytes, named: the end text names the file by path;
  - other bytes, unnamed: neither; must be 0;
  - names never held: a saved file whose name the volume never held; must be 0.
The end text must not call a copy complete when a file is missing or short. System files ($MFT,
...) have no original to compare with and are left out. Run with --figures to print the counts
only.
"""
import os
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE = Path(os.environ.get("MERROWIND_SOURCE_DIR", HERE.parent.parent))
sys.path.insert(0, str(HERE))
from testkit import check, failures, skip  # noqa: E402

FIX = Path(os.environ.get("MERROWIND_FIXTURE_DIR", SOURCE / "build" / "fixtures")) / "ntfs-reformat"
TOOLS = Path(os.environ.get("MERROWIND_TOOLS_DIR", SOURCE / "build" / "release" / "tests" / "tools"))
SCAN_DUMP = TOOLS / "scan-dump"

# image, what was done to it, files that must come back byte-equal (their records and clusters
# lie where neither the new format nor the new files wrote).
CASES = [
    ("c4k-c1k.img", "4 KiB clusters formatted again with 1 KiB", ["file060.bin", "c06.txt"]),
    ("c1k-c2k.img", "1 KiB clusters formatted again with 2 KiB", ["file060.bin", "c06.txt"]),
    ("c1k-c4k.img", "1 KiB clusters formatted again with 4 KiB", ["file060.bin", "c06.txt"]),
    ("quick-new.img", "quick format, then 39 new files", ["new39.dat", "file059.bin", "c06.txt"]),
]


def named_paths(end_text):
    """The paths the end text names under its headings."""
    names, listing = set(), False
    for line in end_text.splitlines():
        if line.endswith(":"):
            listing = True
        elif listing and not line.startswith("and ") and not line.endswith("."):
            names.add(line.strip())
    return names


def judge(image):
    """Saves every file of image's formatted scan and sorts what was saved."""
    held = {p.name: p.read_bytes() for d in ("originals", "new") if (FIX / d).is_dir()
            for p in (FIX / d).iterdir()}
    counts = dict(equal=0, short=0, named=0, unnamed=0, never_held=0, system=0)
    equal, unnamed, never = set(), [], []
    with tempfile.TemporaryDirectory() as work:
        save = Path(work) / "s"
        p = subprocess.run([str(SCAN_DUMP), "--image", str(FIX / image), "--fs", "NTFS",
                            "--mode", "formatted", "--save", str(save)],
                           capture_output=True, env=dict(os.environ, LC_ALL="C.UTF-8"))
        err = p.stderr.decode("utf-8", errors="replace")
        end = err[err.find("saved "):] if "saved " in err else err
        named = named_paths(end)
        for f in sorted(save.rglob("*")) if save.exists() else []:
            if not f.is_file():
                continue
            rel = str(f.relative_to(save))
            if f.name.startswith("$"):
                counts["system"] += 1
                continue
            want = held.get(f.name)
            got = f.read_bytes()
            if want is None:
                counts["never_held"] += 1
                never.append(rel)
            elif got == want:
                counts["equal"] += 1
                equal.add(f.name)
            elif len(got) < len(want) and want.startswith(got) and "not fully copied" in end:
                counts["short"] += 1
            elif any(n.endswith(rel) for n in named):
                counts["named"] += 1
            else:
                counts["unnamed"] += 1
                unnamed.append(rel)
    return p.returncode, end, counts, equal, unnamed, never


def main():
    figures = "--figures" in sys.argv
    if (FIX / "SKIPPED").exists():
        skip((FIX / "SKIPPED").read_text().strip())
    if not (FIX / "c4k-c1k.img").exists():
        skip(f"{FIX} was not built")
    for image, what, must in CASES:
        code, end, counts, equal, unnamed, never = judge(image)
        print(f"{image} ({what}): byte-equal {counts['equal']}, short {counts['short']}, "
              f"other bytes named {counts['named']}, other bytes unnamed {counts['unnamed']}, "
              f"names never held {counts['never_held']}, exit {code}")
        if figures:
            continue
        check(counts["unnamed"] == 0, f"{image}: saved with other bytes, not named: {unnamed[:8]}")
        check(counts["never_held"] == 0, f"{image}: names the volume never held: {never[:8]}")
        check(code in (0, 5), f"{image}: scan-dump exit {code}: {end.strip()[-300:]}")
        complete = "Saving completed successfully." in end
        check(not complete or (counts["short"] == 0 and counts["named"] == 0),
              f"{image}: the end text calls an incomplete copy complete: {end.strip()[-300:]}")
        missing = [n for n in must if n not in equal]
        check(not missing, f"{image}: not saved byte-equal: {missing}")
    if failures:
        print(f"{len(failures)} failure(s)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

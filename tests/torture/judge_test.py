#!/usr/bin/env python3
"""The oracle is not fooled: saves planted with each kind of wrong file are counted as such, and
the names the program rightly shows (stand-in folders, a deleted short name, a short name in
code page 437, a file moved from one folder to another) are not counted against it."""
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import identity  # noqa: E402
import judge  # noqa: E402


def rec(fid, name, folders, size=1500, aliases=(), state="live"):
    return {"fid": fid, "size": size, "names": [name], "aliases": list(aliases),
            "folders": list(folders), "state": state,
            "sha256": judge.hashlib.sha256(identity.contents(fid, size, "text")).hexdigest()}


X = rec(1, "x.txt", [""])
Y = rec(2, "y.txt", ["A"])
MOVED = rec(3, "m.bin", ["A", "B"])
SHORT = rec(4, "naïve façade 5.pdf", ["A"], aliases=["NAÏVEF~1.PDF"], state="deleted")
EMPTY = rec(5, "e.txt", [""], size=0)


def body(r):
    return identity.contents(r["fid"], r["size"], "text")


def end(saved, message="Saving not completed successfully."):
    return f"saved {saved} files, 0 bytes: {message}\n"


# label, saved files (path -> bytes), scan-dump's stdout lines, end notice, originals, FAT,
# expected counts
CASES = [
    ("a file saved whole under its name in its folder", {"x.txt": body(X)}, [], end(1),
     [X], False, {"equal": 1}),
    ("another file's bytes under a name, not named", {"A/y.txt": body(X)}, [], end(1),
     [X, Y], False, {"unnamed": 1}),
    ("another file's bytes under a name the end text names", {"A/y.txt": body(X)},
     ["named\tOverwritten by other data\tA/y.txt"], end(1), [X, Y], False, {"named": 1}),
    ("a name no file held (a numbered name not named)", {"x0.txt": body(X)}, [], end(1),
     [X], False, {"never_held": 1}),
    ("a numbered name the end text gives with its record's name", {"x0.txt": body(X)},
     ["named\tSaved under another name\tx0.txt\tx.txt"], end(1), [X], False, {"equal": 1}),
    ("its name in a folder it never was in", {"B/y.txt": body(Y)}, [], end(1), [Y], False,
     {"misplaced": 1}),
    ("stand-in folders for folders not found, the root among them",
     {"Lost/Dir3/x.txt": body(X), "Dir4/y.txt": body(Y), "Lost/A/y.txt": body(Y)}, [], end(3),
     [X, Y], False, {"equal": 3}),
    ("a stand-in at the top is a folder below the root, not the root", {"Dir4/x.txt": body(X)},
     [], end(1), [X], False, {"misplaced": 1}),
    ("a deleted short name with '_' for its first character, read in code page 437",
     {"A/_A╪VEF~1.PDF": body(SHORT)}, [], end(1), [SHORT], True, {"equal": 1}),
    ("a deleted folder's short name, and a folder's short name in code page 437",
     {"_ME92/x.txt": body(X), "A/NA╪VEF~1/x.txt": body(X)}, [], end(2),
     [dict(X, folders=["HME92", "A/NAÏVEF~1"])], True, {"equal": 2}),
    ("FAT names compare without case", {"a/X.TXT": body(Y)}, [], end(1),
     [rec(2, "x.txt", ["A"])], True, {"equal": 1}),
    ("one file saved twice for one name in one folder", {"x.txt": body(X), "x0.txt": body(X)},
     ["named\tSaved under another name\tx0.txt\tx.txt"], end(2), [X], False,
     {"equal": 1, "unnamed": 1}),
    ("a moved file's old entry and its new one", {"A/m.bin": body(MOVED), "B/m.bin": body(MOVED)},
     [], end(2), [MOVED], False, {"equal": 2}),
    ("empty files may share their bytes", {"e.txt": b"", "A/e.txt": b""}, [], end(2),
     [EMPTY, rec(6, "e.txt", ["A"], size=0)], False, {"equal": 2}),
    ("an admitted file neither saved nor named", {"x.txt": body(X)}, [], end(2), [X], False,
     {"equal": 1, "missing": 1}),
    ("an admitted file named and not saved", {"x.txt": body(X)},
     ["named\tCut short or not saved\tA/y.txt"], end(2), [X, Y], False, {"equal": 1}),
    ("a record not saved, named by the path its namesake's file holds", {"x.txt": body(X)},
     ["F\tn\t1500\t1\tx.txt", "F\ty\t1500\t7\tx.txt", "named\tCut short or not saved\tx.txt"],
     end(2), [X], False, {"equal": 1}),
    ("two records of one name, both saved, one named", {"x.txt": b"\0" * 1500, "x0.txt": body(X)},
     ["F\tn\t1500\t1\tx.txt", "F\ty\t1500\t7\tx.txt",
      "named\tSaved with zeros where sectors could not be read\tx.txt",
      "named\tSaved under another name\tx0.txt\tx.txt"], end(2), [X], False,
     {"equal": 1, "named": 1}),
    ("the files a stop left unsaved", {"x.txt": body(X)}, [],
     end(3, "Saving aborted.\nSaving stopped: 2 checked files were not saved at all."), [X],
     False, {"equal": 1}),
    ("NTFS system files are not judged", {"$MFT": b"FILE", "$MFTMirr0": b"FILE"},
     ["F\tn\t4\t0\t$MFT", "F\tn\t4\t1\t$MFTMirr", "F\tn\t4\t1\t$MFTMirr"], end(3), [X],
     False, {"system": 2}),
    ("$Extend's files under Lost when its record could not be read",
     {"Lost/$Quota": b"", "Lost/$ObjId": b"", "Lost/$Reparse": b""},
     ["F\tn\t0\t24\tLost/$Quota", "F\tn\t0\t25\tLost/$ObjId", "F\tn\t0\t26\tLost/$Reparse"],
     end(3), [X], False, {"system": 3}),
    ("$Extend's files of a life before the format, under Lost in $Extend or its stand-in",
     {"Lost/$Extend/$Quota": b"", "Lost/Dir11/$ObjId": b"", "Lost/Docs/$Reparse": b""},
     ["F\tn\t0\t24\tLost/$Extend/$Quota", "F\tn\t0\t25\tLost/Dir11/$ObjId",
      "F\tn\t0\t26\tLost/Docs/$Reparse"], end(3), [X], False, {"system": 2, "never_held": 1}),
]


def main() -> int:
    failures = 0
    for label, files, named, notice, originals, fat, want in CASES:
        with tempfile.TemporaryDirectory() as tmp:
            root = Path(tmp)
            for rel, data in files.items():
                (root / rel).parent.mkdir(parents=True, exist_ok=True)
                (root / rel).write_bytes(data)
            v = judge.judge(root, "\n".join(named), notice, originals, fat)
        got = {k: n for k, n in v.counts.items() if n}
        if got != want:
            failures += 1
            print(f"FAIL: {label}: counted {got}, not {want}; {v.problems}")
        if v.failed() != any(k in judge.Verdict.MUST_BE_ZERO for k in want):
            failures += 1
            print(f"FAIL: {label}: failed() is {v.failed()}")
    # The end text must not call a copy complete while it names files not saved whole; a file
    # saved whole under another name may be named beside it.
    complete = [("named\tCut short or not saved\tx.txt", True),
                ("named\tSaved under another name\tx.txt\tx.txt", False)]
    for listing, fails in complete:
        with tempfile.TemporaryDirectory() as tmp:
            (Path(tmp) / "x.txt").write_bytes(body(X))
            v = judge.judge(Path(tmp), listing, end(1, "Saving completed successfully."), [X],
                            False)
            if v.failed() != fails:
                failures += 1
                print(f"FAIL: a complete end text beside {listing!r}: failed() is {v.failed()}")
    print(f"judge: {len(CASES) + len(complete)} cases, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

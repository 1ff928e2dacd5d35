"""The oracle: judges one save of everything a scan found by the save invariant.

Its original. A saved file is judged against the files that could be its original in the mode it
was found in:
- deleted and formatted: the files of every life of the volume (each format starts a life),
  live, deleted and those a format went over. A quick format leaves the records and folder
  entries of the life before it, and the present structures can show them (an NTFS $MFT grows
  over the old records), so even the deleted scan can rightly list an old life's files. A volume
  made over another one by a new partition table has that volume's files too;
- partition: as above, for the volume that started where the chosen file system starts (all
  volumes of the disk when the search found no start for it).

A saved file at FOLDER/NAME (its path below the save folder):
- never held: no original ever held NAME (FAT: compared without case, the short name too, and a
  deleted short name with "_" for its lost first character);
- misplaced: originals held NAME, but none was ever in a folder FOLDER can stand for. "Lost" at
  the top and the "Dir<n>" right after it stand for any folders, the root among them (an old
  root found again has no name); any other "Dir<n>" for one folder whose name was not found;
  every other component must be the folder's own name or FAT short name (one it ever had);
- byte-equal: its bytes are those of an original that held NAME in such a folder;
- other bytes, named: not so, and the end text names it (scan-dump's "named" lines);
- other bytes, unnamed: not so, and not named: a wrong file the copy called whole.
A file the end text lists as saved under another name is judged by the name its record holds.
Two files saved whole with the same bytes cannot both be their own (every block carries its file's
number): all but one count as other bytes, unnamed.
NTFS system files ($MFT, $Extend/..., and $Extend's files under "Lost" when its record could not
be read) are counted apart and not judged.
Then: the files the copy admitted are all in the folder or named as not saved (missing), the end
text does not say it completed while it names files not saved whole (false success; a file saved
whole under another name may be named beside a complete end text), and the caller checks that the
source did not change.
"""
import hashlib
import re
from pathlib import Path

import identity

# The groups of the end text that say the file's bytes are not its original's.
RENAMED = "Saved under another name"
SAVED = re.compile(r"^saved (\d+) files, (\d+) bytes: (.*)", re.S | re.M)
NOT_SAVED = re.compile(r"Saving stopped: (\d+) checked files? (?:was|were) not saved at all\.")
# The files of every NTFS volume, which no torture step wrote: not judged.
NTFS_SYSTEM = ("$MFT", "$MFTMirr", "$LogFile", "$Volume", "$AttrDef", "$Bitmap", "$Boot",
               "$BadClus", "$Secure", "$UpCase", "$Extend")
# The files of $Extend, which go right under "Lost" when $Extend's own record cannot be read, or
# below it into a stand-in for $Extend, or one of its old name, when a format gave its number
# another life.
NTFS_EXTEND = ("$Quota", "$ObjId", "$Reparse", "$UsnJrnl", "$RmMetadata")
STAND_IN = re.compile(r"^Dir\d+$")


def ntfs_system(path: str) -> bool:
    """True for a saved path that is an NTFS system file."""
    parts = path.split("/")
    return parts[0].startswith(NTFS_SYSTEM) or (
        len(parts) in (2, 3) and parts[0] == "Lost" and parts[-1].startswith(NTFS_EXTEND) and
        all(p == "$Extend" or STAND_IN.match(p) for p in parts[1:-1]))
COMPLETED = "Saving completed successfully."


class Verdict:
    """The counts of one save; each list of problems holds one line per file."""

    FIELDS = ("equal", "named", "unnamed", "never_held", "misplaced", "missing", "system")
    MUST_BE_ZERO = ("unnamed", "never_held", "misplaced", "missing")

    def __init__(self):
        self.counts = dict.fromkeys(self.FIELDS, 0)
        self.problems = []

    def add(self, field, detail=None):
        self.counts[field] += 1
        if detail and field in self.MUST_BE_ZERO:
            self.problems.append(f"{field}: {detail}")

    def failed(self) -> bool:
        return any(self.counts[f] for f in self.MUST_BE_ZERO) or bool(self.problems)

    def line(self) -> str:
        c = self.counts
        return (f"byte-equal {c['equal']}, other bytes named {c['named']}, other bytes unnamed "
                f"{c['unnamed']}, names never held {c['never_held']}, misplaced {c['misplaced']}, "
                f"missing though called saved {c['missing']}; NTFS system files {c['system']}")


def component(part: str, fat: bool) -> str:
    """A folder name of a saved path as a pattern. FAT: its short name read in code page 437 may
    be mtools' in code page 850, and a deleted short name's "_" stands for its first character."""
    if not fat:
        return re.escape(part)
    forms = {part, part.encode("cp437", "replace").decode("cp850", "replace")}
    pattern = "|".join(re.escape(f) for f in sorted(forms))
    if part.startswith("_") and is_short(part):
        pattern += "|" + "|".join("." + re.escape(f[1:]) for f in sorted(forms))
    return f"(?:{pattern})"


def folder_pattern(parts, fat: bool) -> re.Pattern:
    """The folder paths a saved folder path can stand for."""
    lost = bool(parts) and parts[0] == "Lost"
    if lost:
        # Below "Lost" the place is unknown: the stand-ins that follow it may be any folders, the
        # root among them (an old root found again is a folder without a name).
        parts = parts[1:]
        while parts and STAND_IN.match(parts[0]):
            parts = parts[1:]
    body = "/".join("[^/]+" if STAND_IN.match(p) else component(p, fat) for p in parts)
    if lost:
        body = r"(?:.*/)?" + body if body else ".*"
    return re.compile(body, re.S | (re.I if fat else 0))


def short_names(record: dict) -> list:
    """A FAT file's short names as mtools wrote them (code page 850) and as they read in code page
    437, which the program reads short names in."""
    out = []
    for a in record["aliases"]:
        out += [a, a.encode("cp850", "replace").decode("cp437", "replace")]
    return out


def name_matches(saved: str, record: dict, fat: bool) -> bool:
    if not fat:
        return saved in record["names"]
    s = saved.casefold()
    names = record["names"] + short_names(record)
    if any(s == n.casefold() for n in names):
        return True
    # A deleted entry's lost first character shows as "_".
    return saved[:1] == "_" and any(len(a) == len(saved) and s[1:] == a.casefold()[1:]
                                    for a in names if is_short(a))


def is_short(name: str) -> bool:
    base, _, ext = name.partition(".")
    return 1 <= len(base) <= 8 and len(ext) <= 3 and " " not in name


def folder_matches(pattern: re.Pattern, record: dict) -> bool:
    return any(pattern.fullmatch(f) for f in record["folders"])


def sha256(path: Path) -> str:
    return hashlib.sha256(path.read_bytes()).hexdigest()


def parse_output(stdout: str):
    """The listed files and the named ones of scan-dump's output."""
    listed, named = [], {}
    for line in stdout.splitlines():
        cols = line.split("\t")
        if cols[0] == "named" and len(cols) >= 3:
            named.setdefault(cols[2], []).append((cols[1], cols[3] if len(cols) > 3 else None))
        elif cols[0] in ("F", "D") and len(cols) == 5:
            listed.append(line)
    return listed, named


def judge(save_dir: Path, stdout: str, stderr: str, originals: list, fat: bool) -> Verdict:
    v = Verdict()
    _, named = parse_output(stdout)
    by_name = {}
    for r in originals:
        for n in r["names"] + (short_names(r) if fat else []):
            by_name.setdefault(n.casefold() if fat else n, []).append(r)
    saved = sorted(p for p in save_dir.rglob("*") if p.is_file()) if save_dir.is_dir() else []
    # (sha256, folder, name) -> the saved files byte-equal to an original holding that name there
    same_bytes = {}
    for path in saved:
        rel = path.relative_to(save_dir).as_posix()
        parts = rel.split("/")
        if not fat and ntfs_system(rel):
            v.add("system")
            continue
        name = parts[-1]
        groups = named.get(rel, [])
        for heading, original in groups:
            if heading == RENAMED and original:
                name = original
        key = name.casefold() if fat else name
        holders = [r for r in by_name.get(key, []) if name_matches(name, r, fat)]
        if fat and name[:1] == "_":
            holders += [r for r in originals if r not in holders and name_matches(name, r, fat)]
        if not holders:
            v.add("never_held", f"{rel}: {describe(path)}")
            continue
        pattern = folder_pattern(parts[:-1], fat)
        placed = [r for r in holders if folder_matches(pattern, r)]
        if not placed:
            were = sorted({f or "(root)" for r in holders for f in r["folders"]})
            v.add("misplaced", f"{rel}: its name was held in {', '.join(were[:4])}")
            continue
        digest = sha256(path)
        if any(r["sha256"] == digest for r in placed):
            claimed = (digest, "/".join(parts[:-1]), name.casefold() if fat else name)
            same_bytes.setdefault(claimed, []).append(rel)
        elif any(h != RENAMED for h, _ in groups):
            v.add("named")
        else:
            want = ", ".join(f"file {r['fid']} ({r['size']} bytes, {r['state']})" for r in placed)
            v.add("unnamed", f"{rel}: should be {want}; holds {describe(path, placed[0]['fid'])}")
    # No two files ever written hold the same bytes, but for empty ones: of files saved whole with
    # the same bytes for one name in one folder, one is that file, and each other one is a copy of
    # it the end text did not name (a file moved leaves its old entry: that copy is its own).
    empty = hashlib.sha256(b"").hexdigest()
    for (digest, _, _), paths in same_bytes.items():
        v.add("equal")
        for rel in paths[1:]:
            if digest == empty:
                v.add("equal")
            else:
                v.add("unnamed", f"{rel}: the same bytes as {paths[0]}, unnamed")
    m = SAVED.search(stderr)
    if m:
        admitted = int(m[1])
        message = m[3]
        # NTFS system files are left out of the count: the signature scans find the first records
        # again in $MFTMirr, and a copy of them not saved is named by the path the other holds.
        system = lambda path: not fat and ntfs_system(path)
        listed = {}
        for row in parse_output(stdout)[0]:
            if row.startswith("F"):
                path = row.split("\t")[4]
                listed[path] = listed.get(path, 0) + 1
        admitted -= sum(n for path, n in listed.items() if system(path))
        rels = [p.relative_to(save_dir).as_posix() for p in saved]
        saved_users = [r for r in rels if not system(r)]
        absent = 0
        for path, lines in named.items():
            if system(path):
                continue
            if not (save_dir / path).is_file():
                absent += len(lines)
                continue
            # Records of one name: one file under the name, the others numbered. A named path
            # that another record's file holds names a record that was not saved.
            stem, dot, ext = path.rpartition(".") if "." in path.rpartition("/")[2] else \
                (path, "", "")
            numbered = re.compile(re.escape(stem) + r"\d+" + re.escape(dot + ext))
            files = sum(1 for r in rels if r == path or (numbered.fullmatch(r) and r not in listed))
            absent += min(len(lines), max(0, listed.get(path, 0) - files))
        left = NOT_SAVED.search(message)
        missing = admitted - len(saved_users) - absent - (int(left[1]) if left else 0)
        for _ in range(abs(missing)):
            v.add("missing")
        if missing:
            v.problems.append(f"missing: {admitted} files admitted, {len(saved_users)} saved, {absent} "
                              f"named and absent, {left[1] if left else 0} not saved at all")
        # A file saved whole under a numbered name is saved: the end text names it so the user can
        # find it, and may still say the copy completed.
        cut = [p for p, lines in named.items() if any(h != RENAMED for h, _ in lines)]
        if message.startswith(COMPLETED) and cut:
            v.problems.append(f"the end text says {COMPLETED!r} and names {len(cut)} files")
    return v


def describe(path: Path, fid: int = -1) -> str:
    data = path.read_bytes()
    return f"{len(data)} bytes: {identity.describe(data, fid)}"

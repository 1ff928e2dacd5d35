#!/usr/bin/env python3
"""The torture runner: for each seed, writes a disk with the generator, scans it in every mode that
applies with the test driver scan-dump, saves everything found as the results page's Save does,
and judges each save by the save invariant (judge.py). Each scan runs twice: once on the disk,
saving its scan log, and once from that log loaded back; both saves are judged, and both must
list the same folders and files. The disk must not change in any byte through the scans.

    torture.py --seed N | --seeds A-B | --ci  [-j JOBS] [--keep DIR] [--steps]

Per seed it prints one line per save with its counts (byte-equal, other bytes named, other bytes
unnamed, names never held, misplaced, missing though called saved) and "seed N: ok" or
"seed N: FAILED" with the problems, the command that repeats it and, with --steps, the steps as
shell commands. --keep DIR keeps every seed's work folder (disk, manifest, saves, steps.sh) under
DIR/seed-N. --ci runs the seeds CI runs: 1 to MERROWIND_TORTURE_SEEDS (default 120) but those
cases.txt keeps open, and the cases it marks fixed. Exit 0 when every seed passed, 1 otherwise.
Runs as root with /dev/fuse for NTFS; without, the seeds draw FAT volumes only and say so.
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import generator  # noqa: E402
import judge  # noqa: E402

SOURCE = Path(os.environ.get("MERROWIND_SOURCE_DIR", HERE.parent.parent))
TOOLS = Path(os.environ.get("MERROWIND_TOOLS_DIR", SOURCE / "build" / "release" / "tests" / "tools"))
SCAN_DUMP = TOOLS / "scan-dump"
CASES = HERE / "cases.txt"
FOUND = re.compile(r"^fs\t(\d+)\t([^\t]*)\t(\d+)\t(\d+)$", re.M)
TIMEOUT = 600


def fingerprint(path: Path) -> str:
    """The image's bytes and holes, read from its data regions only (the images are sparse)."""
    h = hashlib.sha256()
    with open(path, "rb") as f:
        size = os.fstat(f.fileno()).st_size
        h.update(b"%d;" % size)
        at = 0
        while at < size:
            try:
                at = os.lseek(f.fileno(), at, os.SEEK_DATA)
            except OSError:
                break
            end = os.lseek(f.fileno(), at, os.SEEK_HOLE)
            f.seek(at)
            h.update(b"%d:" % at)
            left = end - at
            while left:
                chunk = f.read(min(left, 1 << 20))
                h.update(chunk)
                left -= len(chunk)
            at = end
    return h.hexdigest()


def plan(sc: dict) -> list:
    """The scans of a seed: (label, scan-dump arguments, partition search or None, volume)."""
    rng = random.Random(sc["seed"] * 7919 + 1)
    disk, runs = sc["disk"], []
    bad = ["--bad-sectors", ",".join(map(str, sc["bad_sectors"]))] if sc["bad_sectors"] else []
    for v in sc["volumes"]:
        if v["index"] not in sc["partitions"]:
            continue
        fs = v["lives"][-1]["fs"]
        if fs == "FAT12":
            continue  # only partition recovery reads FAT12
        where = ["--start", str(v["start"]), "--end", str(v["start"] + v["sectors"])] \
            if sc["shape"] != "bare" else []
        for mode in ("deleted", "formatted"):
            runs.append((f"{mode} vol{v['index']} {fs}",
                         ["--image", disk, "--fs", fs, "--mode", mode, *where, *bad], None, v))
    if sc["shape"] != "bare" or rng.random() < 0.4:
        families = {}
        for v in sc["volumes"]:
            for life in v["lives"]:
                fam = "NTFS" if life["fs"] == "NTFS" else "FAT"
                if fam == "FAT":
                    families[fam] = "FAT32" if life["fs"] == "FAT32" or \
                        families.get(fam) == "FAT32" else "FAT16"
                else:
                    families[fam] = "NTFS"
        for fs in sorted(families.values()):
            runs.append((f"partition {fs}",
                         ["--image", disk, "--fs", fs, "--mode", "partition", *bad], rng, None))
    return runs


def originals(sc: dict, mode: str, volume, found_start=None) -> list:
    """The files a save of this scan is judged against (judge.py says why)."""
    files = sc["files"]
    if mode == "partition":
        volume = next((v for v in sc["volumes"] if v["start"] == found_start), None)
        if volume is None:
            return list(files)
    # The volume's own files, and those of a volume a new table put it over.
    end = volume["start"] + volume["sectors"]
    under = {v["index"] for v in sc["volumes"]
             if v["start"] < end and volume["start"] < v["start"] + v["sectors"]}
    return [f for f in files if f["volume"] in under]


class Seed:
    """One seed's run: its work folder, its report lines and whether it failed."""

    def __init__(self, seed: int, work: Path, fat_only: bool = False):
        self.seed, self.work, self.fat_only = seed, work, fat_only
        self.lines, self.problems, self.failed = [], [], False
        self.totals = dict.fromkeys(judge.Verdict.FIELDS, 0)
        self.steps = ""
        self.broken = []  # (label, counts) of the saves that broke the invariant
        self.unwritable = ""  # why a tool died writing the disk: the seed shows nothing

    def say(self, text):
        self.lines.append(text)

    def run(self) -> "Seed":
        gen = generator.Generator(self.seed, self.work, allow_ntfs=not self.fat_only)
        try:
            sc = gen.build()
        except generator.StepFailed as e:
            self.steps = gen.sh.script()
            if e.crashed:
                self.unwritable = str(e).splitlines()[-1][:200]
            else:
                self.fail(f"the generator could not run a step: {e}")
            return self
        finally:
            (self.work / "steps.sh").write_text(gen.sh.script())
        self.steps = gen.sh.script()
        (self.work / "manifest.json").write_text(json.dumps(sc, indent=1, ensure_ascii=False))
        for note in sc["notes"]:
            self.say(f"  note: {note}")
        before = fingerprint(Path(sc["disk"]))
        for label, args, rng, volume in plan(sc):
            if rng is None:
                self.scan(sc, label, args, volume, label.split()[0], "NTFS" not in label)
            else:
                self.partition(sc, label, args, rng)
        if fingerprint(Path(sc["disk"])) != before:
            self.fail("the disk image changed while it was scanned and saved from")
        return self

    def fail(self, problem):
        self.failed = True
        self.problems.append(problem)

    def dump(self, args, tag):
        try:
            p = subprocess.run([str(SCAN_DUMP), *args], capture_output=True, timeout=TIMEOUT,
                               env=dict(os.environ, TZ="UTC", LC_ALL="C.UTF-8"))
        except subprocess.TimeoutExpired:
            self.fail(f"{tag}: scan-dump {' '.join(args)} did not end in {TIMEOUT} s")
            return None
        if p.returncode < 0 or p.returncode in (2, 3):
            self.fail(f"{tag}: scan-dump {' '.join(args)} exited {p.returncode}: "
                      f"{p.stderr.decode(errors='replace')[-400:]}")
            return None
        return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")

    def scan(self, sc, label, args, volume, mode, fat, found_start=None, log_flag="--save-log"):
        tag = label.replace(" ", "-")
        log, first, second = self.work / f"{tag}.kvsl", self.work / f"{tag}.save", \
            self.work / f"{tag}.fromlog"
        direct = self.dump([*args, log_flag, str(log), "--save", str(first)], label)
        if direct is None:
            return
        files = originals(sc, mode, volume, found_start)
        self.judge(label, direct, first, files, fat)
        if not log.exists():
            return
        bad = args[args.index("--bad-sectors"):][:2] if "--bad-sectors" in args else []
        loaded = self.dump(["--load-log", str(log), "--image", sc["disk"], *bad, "--save",
                            str(second)], label + " (log)")
        if loaded is None:
            return
        if not judge.SAVED.search(loaded[2]) and judge.SAVED.search(direct[2]):
            notice = " ".join(l for l in loaded[2].splitlines() if l.startswith("notice:"))
            self.fail(f"{label}: the scan log saved after the scan does not load back "
                      f"(exit {loaded[0]}): {notice[:200]}")
            return
        self.judge(label + " (log)", loaded, second, files, fat)
        lists = [judge.parse_output(out)[0] for _, out, _ in (direct, loaded)]
        if lists[0] != lists[1]:
            diff = sorted(set(lists[0]) ^ set(lists[1]))
            self.fail(f"{label}: the lists loaded from the scan log differ from the scan's "
                      f"({len(diff)} lines, such as {diff[:3]})")

    def judge(self, label, result, folder, files, fat):
        code, out, err = result
        if not re.search(judge.SAVED, err):
            notice = " ".join(l for l in err.splitlines() if l.startswith("notice:"))[:200]
            self.say(f"  {label}: nothing saved (exit {code}) {notice}")
            return
        verdict = judge.judge(folder, out, err, files, fat)
        for k, n in verdict.counts.items():
            self.totals[k] += n
        self.say(f"  {label}: {verdict.line()}")
        if verdict.failed():
            self.broken.append((label, verdict.counts))
            self.failed = True
            self.problems += [f"{label}: {p}" for p in verdict.problems]

    def partition(self, sc, label, args, rng):
        first = self.dump(args, label)
        if first is None:
            return
        found = [(int(n), name, int(s), int(e)) for n, name, s, e in FOUND.findall(first[1])]
        self.say(f"  {label}: found {len(found)} file systems "
                 f"({', '.join(f'{name} at {s}' for _, name, s, _ in found)})")
        for n, name, start, _ in rng.sample(found, min(2, len(found))):
            self.scan(sc, f"{label} choose {n} {name}", [*args, "--choose", str(n)], None,
                      "partition", name != "NTFS", start, "--save-results-log")

    def summary(self) -> str:
        """One line of what broke, for cases.txt: per save, the counts that must be 0."""
        names = {"unnamed": "other bytes unnamed", "never_held": "names never held",
                 "misplaced": "misplaced", "missing": "missing"}
        parts = []
        for label, counts in self.broken:
            if label.endswith("(log)"):
                continue
            got = ", ".join(f"{names[k]} {counts[k]}" for k in names if counts[k])
            parts.append(f"{label}: {got or 'see the problems'}")
        others = [p for p in self.problems
                  if not re.match(r"[^:]*: (unnamed|never_held|misplaced|missing):", p)]
        return "; ".join(parts + [o.splitlines()[0] for o in others[:2]])[:500]

    def report(self, steps=False) -> str:
        out = [f"seed {self.seed}:"] + self.lines
        if self.failed:
            out += [f"  PROBLEM {p}" for p in self.problems[:20]]
            if len(self.problems) > 20:
                out.append(f"  and {len(self.problems) - 20} more problems")
            out.append(f"  repeat: {HERE / 'torture.py'} --seed {self.seed} --keep DIR --steps")
            if steps:
                out.append("  steps (W=an empty folder T=" + str(HERE) + " bash):")
                out += ["    " + l for l in self.steps.splitlines()]
        if self.unwritable:
            out.append(f"seed {self.seed}: not run, a tool died writing it: {self.unwritable}")
        else:
            out.append(f"seed {self.seed}: " +
                       (f"FAILED ({self.summary()})" if self.failed else "ok"))
        return "\n".join(out)


def run_seed(seed: int, keep: str = None, fat_only: bool = False) -> Seed:
    if keep:
        work = Path(keep) / f"seed-{seed}"
        shutil.rmtree(work, ignore_errors=True)
        work.mkdir(parents=True)
        return Seed(seed, work, fat_only).run()
    with tempfile.TemporaryDirectory(prefix=f"torture-{seed}-") as tmp:
        return Seed(seed, Path(tmp), fat_only).run()


def read_cases() -> dict:
    """seed -> (status, what it showed) from cases.txt."""
    cases = {}
    for line in CASES.read_text().splitlines():
        if line.strip() and not line.startswith("#"):
            seed, status, *what = line.split(None, 2)
            cases[int(seed)] = (status, what[0] if what else "")
    return cases


def ci_seeds() -> list:
    count = int(os.environ.get("MERROWIND_TORTURE_SEEDS", "120"))
    cases = read_cases()
    seeds = [s for s in range(1, count + 1) if cases.get(s, ("",))[0] != "open"]
    return seeds + sorted(s for s, (status, _) in cases.items()
                          if status == "fixed" and s > count)


def seed_range(text: str) -> list:
    a, _, b = text.partition("-")
    return list(range(int(a), int(b or a) + 1))


def main(argv=None) -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    pick = ap.add_mutually_exclusive_group(required=True)
    pick.add_argument("--seed", type=int)
    pick.add_argument("--seeds", type=seed_range)
    pick.add_argument("--ci", action="store_true")
    ap.add_argument("-j", "--jobs", type=int, default=1)
    ap.add_argument("--keep")
    ap.add_argument("--steps", action="store_true")
    ap.add_argument("--fat-only", action="store_true", help="draw no NTFS volume")
    a = ap.parse_args(argv)
    if not SCAN_DUMP.exists():
        print(f"SKIP: {SCAN_DUMP} is not built")
        return 77
    seeds = [a.seed] if a.seed is not None else a.seeds if a.seeds else ci_seeds()
    failed, totals = [], dict.fromkeys(judge.Verdict.FIELDS, 0)
    with concurrent.futures.ProcessPoolExecutor(a.jobs) as pool:
        jobs = [pool.submit(run_seed, s, a.keep, a.fat_only) for s in seeds]
        for job in jobs:
            result = job.result()
            print(result.report(a.steps), flush=True)
            for k, n in result.totals.items():
                totals[k] += n
            if result.failed:
                failed.append(result.seed)
    print(f"torture: {len(seeds)} seeds, {len(failed)} failed"
          + (f" ({' '.join(map(str, failed))})" if failed else ""))
    print("torture: " + ", ".join(f"{k} {n}" for k, n in totals.items()))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

"""The seeded generator: writes a disk the way machines do, through the real tools, and keeps what
every file was.

From one seed it draws a disk and a sequence of steps and runs them:
- a bare volume, a disk with an MBR of one or two partitions (sfdisk), or a disk whose table was
  replaced by a new one whose volume starts elsewhere over the old volume;
- FAT12/16/32 volumes made by mkfs.fat or mformat and written by mtools (`-i image@@offset`),
  NTFS volumes made by mkntfs and written through an ntfs-3g mount (root and /dev/fuse; a seed
  that needs one where there is none is drawn as FAT instead, and says so);
- per volume life: folders created in turn and nested; files written one by one, from 0 bytes to
  megabytes, some in folders NTFS compresses; long, 8.3, lower-case, Unicode names and the same
  names in other folders; files and folders deleted; renames and moves; new files written into
  the holes (on FAT32 after the next-free hint is reset, as a system that does not trust it does);
  a file deleted and written again under its own name; then a quick format with the same or
  another layout (cluster size, reserved sectors, FAT size, FAT type, root entries, NTFS cluster
  size and MFT zone) and a new life;
- unreadable sectors for the scans (scan-dump --bad-sectors): one in a file's data and one in the
  metadata (a FAT sector, a folder cluster, a FILE record).

Every command runs as logged (`Shell`): the log is a bash script that repeats the seed, with $T
for tests/torture and $W for the work folder. Only the staged copy of each file is made in-process,
as its logged `python3 identity.py` and `touch -d` lines make it (a process each would double
the time of a seed).

The manifest holds every file ever written: its number, size, sha256, time, the volume and the
life (format) it was written in, whether it is live, deleted or formatted over at the end, every
name it held (with its FAT short names) and every folder path it was in (a folder renamed after
the file was put in it adds the new path).
"""
import calendar
import hashlib
import os
import random
import re
import shlex
import subprocess
import time
from pathlib import Path

import identity

ENV = dict(os.environ, TZ="UTC", LC_ALL="C.UTF-8", LANG="C.UTF-8", MTOOLS_SKIP_CHECK="1")


class StepFailed(RuntimeError):
    """A command of a step failed; crashed when the tool itself died (mtools asserts on some
    folders it wrote itself), which says nothing of the program under test."""

    def __init__(self, text, crashed=False):
        super().__init__(text)
        self.crashed = crashed


class Shell:
    """Runs commands and keeps each as a line of the script that repeats them."""

    def __init__(self, work: Path):
        self.work = work
        self.lines = []

    def quote(self, arg) -> str:
        text = str(arg)
        if text.startswith(str(self.work)):
            return '"$W"' + shlex.quote(text[len(str(self.work)):])
        return shlex.quote(text)

    def note(self, text: str):
        self.lines.append("# " + text)

    def log(self, line: str):
        self.lines.append(line)

    def run(self, *argv, stdin: bytes = None, log: str = None, record: bool = True):
        """Runs argv and logs it (as log, when given); a command that only reads is not logged
        with record=False."""
        line = log or " ".join(self.quote(a) for a in argv)
        if stdin is not None and log is None:
            line += " <<'EOF'\n" + stdin.decode() + "EOF"
        if record:
            self.lines.append(line)
        p = subprocess.run([str(a) for a in argv], input=stdin, capture_output=True, env=ENV)
        if p.returncode != 0:
            raise StepFailed(f"{line}\nexit {p.returncode}: {p.stderr.decode(errors='replace')}",
                             crashed=p.returncode < 0)
        return p.stdout.decode("utf-8", "replace")

    def script(self) -> str:
        return ("#!/usr/bin/env bash\n# W: an empty work folder; T: tests/torture of the tree.\n"
                "set -euo pipefail\nexport TZ=UTC LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1\n"
                ": \"${W:?}\" \"${T:?}\"\nmkdir -p \"$W\"/src \"$W\"/mnt0 \"$W\"/mnt1\n" + "\n".join(self.lines) + "\n")


def ntfs_possible() -> str:
    """Empty when an ntfs-3g FUSE mount can be made here, else why not."""
    if os.geteuid() != 0:
        return "not root"
    if not os.path.exists("/dev/fuse"):
        return "/dev/fuse is missing"
    for tool in ("mkntfs", "ntfs-3g", "setfattr"):
        if subprocess.run(["which", tool], capture_output=True).returncode != 0:
            return f"{tool} is not installed"
    return ""


# ---------------------------------------------------------------------------------------------
# What was written


class Folder:
    def __init__(self, parent, name, life):
        self.parent, self.names, self.life, self.live = parent, [name] if name else [], life, True
        self.aliases = []  # FAT short names
        self.compressed = parent.compressed if parent else False

    def path(self) -> str:
        """The folder's present path, "" for the root."""
        if not self.parent:
            return ""
        up = self.parent.path()
        return f"{up}/{self.names[-1]}" if up else self.names[-1]

    def paths(self) -> set:
        """Every path the folder ever had, its FAT short names too."""
        if not self.parent:
            return {""}
        return {f"{p}/{n}" if p else n for p in self.parent.paths()
                for n in self.names + self.aliases}


class File:
    def __init__(self, fid, folder, name, size, kind, mtime, life):
        self.fid, self.size, self.kind, self.mtime, self.life = fid, size, kind, mtime, life
        self.folders, self.names, self.aliases = [folder], [name], set()
        self.folder, self.state = folder, "live"
        self.sha256 = hashlib.sha256(identity.contents(fid, size, kind)).hexdigest()

    def record(self) -> dict:
        paths = set()
        for f in self.folders:
            paths |= f.paths()
        return {"fid": self.fid, "size": self.size, "sha256": self.sha256, "mtime": self.mtime,
                "volume": self.life.volume.index, "life": self.life.number, "state": self.state,
                "names": sorted(set(self.names)), "aliases": sorted(self.aliases),
                "folders": sorted(paths), "kind": self.kind}


class Life:
    """One format of a volume and what was written on it until the next."""

    def __init__(self, volume, number, fs, layout):
        self.volume, self.number, self.fs, self.layout = volume, number, fs, layout
        self.root = Folder(None, "", self)
        self.root_entries = 0  # directory entries used in the root so far, deleted ones too
        self.folders = [self.root]
        self.files = []

    def live_folders(self):
        return [f for f in self.folders if f.live]

    def live_files(self):
        return [f for f in self.files if f.state == "live"]

    def taken(self, folder) -> set:
        names = {f.names[-1] for f in self.folders if f.live and f.parent is folder}
        names |= {f.names[-1] for f in self.files if f.state == "live" and f.folder is folder}
        return {n.casefold() for n in names}


# ---------------------------------------------------------------------------------------------
# Names and sizes

SHARED = ["notes.txt", "README.TXT", "photo.jpg", "Report 2021.docx", "data.bin", "INDEX.HTM",
          "Budget final version.xlsx", "IMG_0001.JPG", "letter.doc", "backup.zip"]
WORDS = ["alpha", "Bravo", "report", "Holiday", "draft", "Invoice", "summary", "archive", "Music",
         "photos", "Projects", "old", "New", "final", "copy", "Scan"]
UNICODE = ["Überraschung", "café", "日本語のファイル", "Ωmega", "naïve façade", "Привет", "smörgåsbord",
           "Ελληνικά", "中文文件夹", "Déjà vu"]
EXTS = ["txt", "bin", "jpg", "doc", "dat", "log", "pdf", "zip", "csv"]


def draw_name(rng: random.Random, folder: bool) -> str:
    kind = rng.choices(["83", "lower", "long", "verylong", "unicode", "shared"],
                       [20, 10, 30, 6, 14, 0 if folder else 20])[0]
    ext = "" if folder else "." + rng.choice(EXTS)
    if kind == "83":
        base = "".join(rng.choice("ABCDEFGHKMNPRSTWXYZ0123456789_") for _ in range(rng.randint(1, 8)))
        return base + ext.upper()
    if kind == "lower":
        return rng.choice(WORDS).lower()[:8] + ext
    if kind == "long":
        return " ".join(rng.sample(WORDS, rng.randint(2, 4))) + f" {rng.randint(1, 999)}" + ext
    if kind == "verylong":
        # Past the 8.3 alias and over several long-name entries; well inside 255 bytes of UTF-8.
        return ("Long " + "-".join(rng.choice(WORDS) for _ in range(rng.randint(15, 25))))[:200] + ext
    if kind == "unicode":
        return rng.choice(UNICODE) + f" {rng.randint(1, 99)}" + ext
    return rng.choice(SHARED)


def draw_size(rng: random.Random, cluster: int, room: int) -> int:
    r = rng.random()
    if r < 0.05:
        size = 0
    elif r < 0.20:
        size = rng.randint(1, 511)
    elif r < 0.50:
        size = rng.randint(512, 3 * cluster)
    elif r < 0.78:
        size = rng.randint(3 * cluster, 64 * 1024)
    elif r < 0.96:
        size = rng.randint(64 * 1024, 512 * 1024)
    else:
        size = rng.randint(512 * 1024, 3 * 1024 * 1024)
    return min(size, max(room, 0))


def draw_mtime(rng: random.Random) -> str:
    # Even seconds: FAT keeps two-second steps.
    t = rng.randint(1262304000, 1735689600) // 2 * 2
    return time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(t))


# ---------------------------------------------------------------------------------------------
# Layouts

# (file system, sectors, sectors per cluster) that mkfs.fat makes with a cluster count its type
# allows; NTFS: (sectors, cluster bytes).
FAT_SIZES = {"FAT12": [4096, 8192, 16384], "FAT16": [32768, 65536, 98304],
             "FAT32": [73728, 147456]}


def fat_clusters(fs, sectors, spc, reserved, root_entries):
    root = 0 if fs == "FAT32" else root_entries * 32 // 512
    width = {"FAT12": 1.5, "FAT16": 2, "FAT32": 4}[fs]
    fat = int(sectors / spc * width / 512) + 1
    return (sectors - reserved - 2 * fat - root) // spc


def fat_length(layout, sectors):
    """The sectors one FAT needs for the clusters it leaves."""
    width = {"FAT12": 1.5, "FAT16": 2, "FAT32": 4}[layout["fs"]]
    root = 0 if layout["fs"] == "FAT32" else layout["root"] * 32 // 512
    fat = 1
    for _ in range(30):
        clusters = (sectors - layout["reserved"] - 2 * fat - root) // layout["spc"]
        need = -(-int((clusters + 2) * width) // 512)
        if need <= fat:
            return fat
        fat = need
    return fat


def fat_layout(rng, fs, sectors):
    limits = {"FAT12": (1, 4000), "FAT16": (4200, 65000), "FAT32": (65600, 1 << 28)}[fs]
    choices = []
    for spc in (1, 2, 4, 8, 16):
        for reserved in ((32, 38, 64) if fs == "FAT32" else (1, 4, 8)):
            for root in ((0,) if fs == "FAT32" else (112, 224, 512, 1024)):
                if limits[0] <= fat_clusters(fs, sectors, spc, reserved, root) <= limits[1]:
                    choices.append((spc, reserved, root))
    if not choices:
        return None
    spc, reserved, root = rng.choice(choices)
    return {"fs": fs, "spc": spc, "reserved": reserved, "root": root,
            "tool": rng.choice(["mkfs.fat", "mkfs.fat", "mformat"]),
            # mformat with FATs longer than they need be, as some systems make them.
            "fat_extra": rng.choice([0, 0, 1, 7, 32])}


def ntfs_layout(rng):
    return {"fs": "NTFS", "cluster": rng.choice([512, 1024, 2048, 4096]),
            "zone": rng.randint(1, 4)}


# ---------------------------------------------------------------------------------------------
# Volumes


class Volume:
    """A region of the disk image that holds one file system after another."""

    def __init__(self, gen, index, start, sectors, family):
        self.gen, self.sh, self.index = gen, gen.sh, index
        self.start, self.sectors, self.family = start, sectors, family
        self.lives = []
        self.mount = gen.work / f"mnt{index}"
        # NTFS is written through a mount of a file of its own; inside a disk it is copied out
        # before and back after.
        self.own_file = gen.work / f"vol{index}.img" if gen.partitioned else gen.disk

    @property
    def life(self) -> Life:
        return self.lives[-1]

    def cluster(self) -> int:
        lay = self.life.layout
        return lay["cluster"] if lay["fs"] == "NTFS" else lay["spc"] * 512

    def room(self) -> int:
        used = sum(f.size + self.cluster() for f in self.life.live_files())
        share = 0.3 if self.life.fs == "NTFS" else 0.5
        return min(6 << 20, int(self.sectors * 512 * share)) - used

    # --- formats

    def format(self, layout):
        number = len(self.lives) + 1
        self.sh.note(f"volume {self.index}, life {number}: {layout}")
        if layout["fs"] == "NTFS":
            self._copy_out()
            self.sh.run("mkntfs", "-F", "-Q", "-q", "-c", layout["cluster"], "-s", 512,
                        "-z", layout["zone"], "-p", self.start, "-L", f"TORTURE{number}",
                        self.own_file, self.sectors)
        elif layout["tool"] == "mformat":
            fat = []
            if layout["fat_extra"]:
                fat = ["-L", fat_length(layout, self.sectors) + layout["fat_extra"]]
            self.sh.run("mformat", "-i", self.target(), "-T", self.sectors, "-h", 16, "-s", 63,
                        "-H", self.start, "-c", layout["spc"], "-R", layout["reserved"], *fat,
                        *(["-F"] if layout["fs"] == "FAT32" else
                          ["-r", layout["root"] * 32 // 512]),
                        "-N", f"{0x4EF00000 + self.index * 16 + number:08X}",
                        "-v", f"TORTURE{number}", "::")
        else:
            self.sh.run("mkfs.fat", "-a", "-F", layout["fs"][3:], "-s", layout["spc"], "-S", 512,
                        "-R", layout["reserved"],
                        *(["-r", layout["root"]] if layout["fs"] != "FAT32" else []),
                        "-h", self.start, "-i", f"{0x4EF00000 + self.index * 16 + number:08X}",
                        "-n", f"TORTURE{number}", "--offset", self.start, self.gen.disk,
                        self.sectors // 2)
        for f in self.life.files if self.lives else []:
            if f.state == "live":
                f.state = "formatted"
        self.lives.append(Life(self, number, layout["fs"], layout))

    def target(self) -> str:
        return f"{self.gen.disk}@@{self.start * 512}"

    def _copy_out(self):
        if self.own_file != self.gen.disk:
            self.sh.run("dd", f"if={self.gen.disk}", f"of={self.own_file}", "bs=512",
                        f"skip={self.start}", f"count={self.sectors}", "conv=sparse",
                        "status=none")

    def _copy_back(self):
        if self.own_file != self.gen.disk:
            self.sh.run("dd", f"if={self.own_file}", f"of={self.gen.disk}", "bs=512",
                        f"seek={self.start}", "conv=notrunc", "status=none")

    # --- NTFS sessions

    def begin(self):
        if self.life.fs != "NTFS":
            return
        self.mount.mkdir(exist_ok=True)
        self.sh.run("ntfs-3g", self.own_file, self.mount)

    def end(self):
        if self.life.fs != "NTFS":
            return
        self.sh.run("umount", self.mount)
        wait_for_ntfs3g(self.own_file)
        self.sh.log("sleep 1  # ntfs-3g writes its last changes after umount returns")

    def finish(self):
        """The life is written: an NTFS volume of a file of its own goes back into the disk."""
        if self.life.fs == "NTFS":
            self._copy_back()

    # --- writes

    def mkdir(self, path):
        if self.life.fs == "NTFS":
            self.sh.run("mkdir", self.mount / path)
        else:
            self.sh.run("mmd", "-i", self.target(), "::/" + path)

    def compress(self, path):
        self.sh.run("setfattr", "-h", "-v", "0x00000800", "-n", "system.ntfs_attrib_be",
                    self.mount / path)

    def put(self, src, path, mtime):
        # As `touch -d`, without a process per file.
        self.sh.log(f"touch -d '{mtime}' {self.sh.quote(src)}")
        t = calendar.timegm(time.strptime(mtime, "%Y-%m-%d %H:%M:%S"))
        os.utime(src, (t, t))
        if self.life.fs == "NTFS":
            self.sh.run("cp", "--preserve=timestamps", src, self.mount / path)
        else:
            self.sh.run("mcopy", "-m", "-i", self.target(), src, "::/" + path)

    def delete(self, path, folder=False):
        if self.life.fs == "NTFS":
            self.sh.run("rm", *(["-r"] if folder else []), self.mount / path)
        else:
            self.sh.run("mdeltree" if folder else "mdel", "-i", self.target(), "::/" + path)

    def rename(self, old, new) -> bool:
        """Renames or moves old to new; False when mtools died on it and left the disk as it was
        (its folder cache asserts on some folders it wrote itself), and the step is left out."""
        if self.life.fs == "NTFS":
            self.sh.run("mv", "-T", self.mount / old, self.mount / new)
            return True
        tool = "mren" if old.rpartition("/")[0] == new.rpartition("/")[0] else "mmove"
        before = self.gen.disk_digest()
        try:
            self.sh.run(tool, "-i", self.target(), "::/" + old, "::/" + new)
        except StepFailed as e:
            if not e.crashed or self.gen.disk_digest() != before:
                raise
            self.sh.lines.pop()
            self.sh.note(f"{tool} died on {old} -> {new} without writing: step left out")
            return False
        return True

    def aliases(self, folder_path) -> dict:
        """long name -> short name of each entry of a FAT folder, as mdir lists them."""
        out = self.sh.run("mdir", "-a", "-i", self.target(), "::/" + folder_path, record=False)
        found = {}
        for line in out.splitlines():
            m = MDIR_LINE.match(line)
            if m:
                short = m[1].strip() + ("." + m[2].strip() if m[2].strip() else "")
                found[m[3].strip() or short] = short
        return found

    def reset_hint(self):
        """Marks the FAT32 next-free hint unknown, so that the next writes fill holes first."""
        with open(self.gen.disk, "rb") as f:
            f.seek(self.start * 512 + 48)
            info = int.from_bytes(f.read(2), "little")
        at = (self.start + info) * 512 + 492
        self.sh.run("bash", "-c", f"printf '\\xff\\xff\\xff\\xff' | dd of={self.gen.disk} bs=1 "
                    f"seek={at} conv=notrunc status=none",
                    log=f"printf '\\xff\\xff\\xff\\xff' | dd of=\"$W/{self.gen.disk.name}\" bs=1 "
                        f"seek={at} conv=notrunc status=none")


# "NAME     EXT   size date time long name", "<DIR>" in place of a folder's size.
MDIR_LINE = re.compile(r"^(.{8}) (.{3}) +(?:<DIR>|\d+) +\d{4}-\d\d-\d\d +\d+:\d\d(.*)$")


def wait_for_ntfs3g(image: Path):
    """ntfs-3g writes its last changes after umount returns: wait until its process has gone."""
    deadline = time.time() + 20
    while time.time() < deadline:
        busy = False
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                cmd = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")
            except OSError:
                continue
            if cmd and cmd[0].endswith(b"ntfs-3g") and str(image).encode() in cmd:
                busy = True
        if not busy:
            return
        time.sleep(0.05)
    raise StepFailed(f"ntfs-3g of {image} did not end")


# ---------------------------------------------------------------------------------------------
# The generator


class Generator:
    def __init__(self, seed: int, work: Path, allow_ntfs: bool = True):
        self.seed, self.work = seed, work
        self.rng = random.Random(seed)
        self.sh = Shell(work)
        self.next_fid = 1
        self.volumes = []
        self.bad_sectors = []
        self.notes = []
        self.src = work / "src"
        self.src.mkdir(parents=True, exist_ok=True)
        why = ntfs_possible() if allow_ntfs else "not asked for"
        self.ntfs = not why
        if why:
            self.notes.append(f"NTFS drawn as FAT: {why}")
        self.disk = work / "disk.img"
        self.partitioned = False

    def disk_digest(self) -> bytes:
        with open(self.disk, "rb") as f:
            return hashlib.file_digest(f, "sha1").digest()

    # --- the whole seed

    def build(self) -> dict:
        rng = self.rng
        shape = rng.choices(["bare", "disk", "retable"], [5, 3, 2])[0]
        self.partitioned = shape != "bare"
        self.sh.note(f"seed {self.seed}: {shape}")
        if shape == "bare":
            family = self.draw_family()
            fs = self.draw_fs(family)
            sectors = self.draw_sectors(fs)
            self.sh.run("truncate", "-s", sectors * 512, self.disk)
            self.life_cycle(Volume(self, 0, 0, sectors, family), fs)
        else:
            first = self.draw_fs(self.draw_family())
            second = self.draw_fs(self.draw_family()) if shape == "disk" and rng.random() < .5 \
                else None
            starts = [rng.choice([63, 2048])]
            sizes = [self.draw_sectors(first)]
            if second:
                starts.append(starts[0] + sizes[0] + rng.choice([0, 2048]))
                sizes.append(self.draw_sectors(second))
            total = starts[-1] + sizes[-1] + 2048
            self.sh.run("truncate", "-s", total * 512, self.disk)
            self.table(list(zip(starts, sizes, [first, second][:len(starts)])))
            for i, (start, size, fs) in enumerate(zip(starts, sizes, [first, second])):
                self.life_cycle(Volume(self, i, start, size, family_of(fs)), fs)
            if shape == "retable":
                # A new table whose one partition starts inside the old volume, made and written
                # over it: the old volume's boot sector and first folders stay before it.
                old = self.volumes[0]
                fs = self.draw_fs(self.draw_family())
                start = old.start + rng.choice([1024, min(4096, old.sectors // 4)])
                size = min(self.draw_sectors(fs), total - start - 64)
                if fs == "NTFS" and size < 8192:
                    fs = "FAT16"
                if fs != "NTFS" and fat_layout(rng, fs, size) is None:
                    fs = next((t for t in ("FAT16", "FAT32", "FAT12")
                               if fat_layout(rng, t, size)), "NTFS" if self.ntfs else None)
                if fs is None:
                    size, fs = FAT_SIZES["FAT16"][0], "FAT16"
                self.table([(start, size, fs)])
                self.life_cycle(Volume(self, 1, start, size, family_of(fs)), fs)
        self.draw_bad_sectors()
        return self.scenario(shape)

    def draw_family(self):
        # The draw is made either way, so that a seed draws the same steps where NTFS cannot be.
        ntfs = self.rng.random() < 0.45
        return "NTFS" if ntfs and self.ntfs else "FAT"

    def draw_fs(self, family):
        if family == "NTFS":
            return "NTFS"
        return self.rng.choices(["FAT12", "FAT16", "FAT32"], [1, 5, 4])[0]

    def draw_sectors(self, fs):
        if fs == "NTFS":
            return self.rng.choice([16384, 32768, 65536])
        return self.rng.choice(FAT_SIZES[fs])

    def table(self, parts):
        kinds = {"FAT12": "1", "FAT16": "6", "FAT32": "c", "NTFS": "7"}
        text = "label: dos\n" + "".join(f"start={s}, size={n}, type={kinds[fs]}\n"
                                         for s, n, fs in parts)
        self.sh.run("sfdisk", "-q", "--no-reread", "--no-tell-kernel", self.disk,
                    stdin=text.encode())

    # --- one volume

    def draw_layout(self, fs, sectors):
        if fs == "NTFS":
            return ntfs_layout(self.rng)
        return fat_layout(self.rng, fs, sectors)

    def life_cycle(self, volume, fs):
        self.volumes.append(volume)
        lives = self.rng.choices([1, 2, 3], [35, 45, 20])[0]
        for n in range(lives):
            if n:
                # Formatted again: the same layout, or another of the same family.
                if fs != "NTFS" and self.rng.random() < 0.4:
                    other = {"FAT16": "FAT32", "FAT32": "FAT16", "FAT12": "FAT12"}[fs]
                    if fat_layout(self.rng, other, volume.sectors):
                        fs = other
                layout = dict(volume.life.layout) if self.rng.random() < 0.3 else \
                    self.draw_layout(fs, volume.sectors)
            else:
                layout = self.draw_layout(fs, volume.sectors)
            volume.format(layout)
            self.write_life(volume)

    def write_life(self, v):
        rng = self.rng
        steps = rng.randint(8, 24)
        v.begin()
        for n in range(steps):
            if v.life.fs == "NTFS" and n and rng.random() < 0.25:
                v.end()
                v.begin()
            step = rng.choices(
                ["mkdir", "write", "batch", "delete", "deltree", "rename", "move", "rewrite",
                 "hint"], [15, 30, 12, 12, 4, 6, 3, 8, 3 if v.life.fs == "FAT32" else 0])[0]
            getattr(self, "step_" + step)(v)
        v.end()
        v.finish()

    def folder_for(self, v, name=""):
        """A live folder to write into; not a FAT12/16 root that is close to full."""
        folders = v.life.live_folders()
        if v.life.fs in ("FAT12", "FAT16"):
            need = v.life.root_entries + 1 + (len(name) or 64) // 13 + 1
            if need > v.life.layout["root"] * 3 // 4 and len(folders) > 1:
                folders = folders[1:]
        return self.rng.choice(folders)

    def placed(self, v, folder, name):
        """Counts the entries a name takes in the root of FAT12/16, whose size is fixed."""
        if folder is v.life.root:
            v.life.root_entries += 2 + len(name.encode("utf-16-le")) // 26

    def step_mkdir(self, v):
        parent = self.folder_for(v)
        if v.life.fs == "FAT12" and len(v.life.live_folders()) > 6:
            return
        name = self.unique(v, parent, folder=True)
        if self.crowded(v, parent, name):
            return
        folder = Folder(parent, name, v.life)
        path = folder.path()
        v.mkdir(path)
        self.placed(v, parent, name)
        self.note_alias(v, folder, name)
        v.life.folders.append(folder)
        if v.life.fs == "NTFS" and v.cluster() <= 4096 and self.rng.random() < 0.2:
            v.compress(path)
            folder.compressed = True

    def unique(self, v, parent, folder=False):
        taken = v.life.taken(parent)
        for _ in range(50):
            name = draw_name(self.rng, folder)
            if v.life.fs == "FAT12":
                name = name if len(name) <= 12 and name.isascii() else f"F{self.next_fid}.DAT"
            if name.casefold() not in taken and name not in ("Lost",) and \
                    not (name.startswith("Dir") and name[3:].isdigit()):
                return name
        return f"unique {self.next_fid}" + ("" if folder else ".bin")

    def crowded(self, v, folder, name):
        if v.life.fs not in ("FAT12", "FAT16") or folder is not v.life.root:
            return False
        need = v.life.root_entries + 2 + len(name.encode("utf-16-le")) // 26
        return need > v.life.layout["root"] - 8

    def step_write(self, v, folder=None, name=None):
        folder = folder or self.folder_for(v)
        name = name or self.unique(v, folder)
        if self.crowded(v, folder, name):
            return None
        size = draw_size(self.rng, v.cluster(), v.room())
        kind = "text" if folder.compressed or self.rng.random() < 0.5 else "random"
        fid = self.next_fid
        self.next_fid += 1
        src = self.src / f"f{fid}"
        src.write_bytes(identity.contents(fid, size, kind))
        self.sh.log(f'python3 "$T/identity.py" {fid} {size} {kind} > "$W"/src/f{fid}')
        f = File(fid, folder, name, size, kind, draw_mtime(self.rng), v.life)
        path = f"{folder.path()}/{name}" if folder.path() else name
        v.put(src, path, f.mtime)
        self.placed(v, folder, name)
        src.unlink()
        v.life.files.append(f)
        self.note_alias(v, f, name)
        return f

    def note_alias(self, v, item, name):
        """Keeps the short name mtools gave a FAT file or folder whose name is not one already."""
        if v.life.fs != "NTFS" and not (name.isascii() and is_83(name) and
                                        (name.isupper() or name.islower())):
            where = item.parent if isinstance(item, Folder) else item.folder
            short = v.aliases(where.path()).get(name)
            if short and isinstance(item, Folder):
                item.aliases.append(short)
            elif short:
                item.aliases.add(short)

    def step_batch(self, v):
        folder = self.folder_for(v)
        for _ in range(self.rng.randint(3, 8)):
            self.step_write(v, folder)

    def step_delete(self, v):
        files = v.life.live_files()
        if files:
            f = self.rng.choice(files)
            v.delete(self.path_of(f))
            f.state = "deleted"

    def step_deltree(self, v):
        folders = [f for f in v.life.live_folders() if f.parent]
        if not folders:
            return
        top = self.rng.choice(folders)
        v.delete(top.path(), folder=True)
        gone = {top}
        for f in v.life.folders:  # in creation order: parents come first
            if f.parent in gone:
                gone.add(f)
        for f in gone:
            f.live = False
        for f in v.life.files:
            if f.state == "live" and f.folder in gone:
                f.state = "deleted"

    def step_rename(self, v):
        if self.rng.random() < 0.5:
            files = v.life.live_files()
            if not files:
                return
            f = self.rng.choice(files)
            new = self.unique(v, f.folder)
            if self.crowded(v, f.folder, new):
                return
            if not v.rename(self.path_of(f), self.join(f.folder, new)):
                return
            self.placed(v, f.folder, new)
            f.names.append(new)
            self.note_alias(v, f, new)
        else:
            folders = [f for f in v.life.live_folders() if f.parent]
            if not folders:
                return
            d = self.rng.choice(folders)
            new = self.unique(v, d.parent, folder=True)
            if self.crowded(v, d.parent, new):
                return
            if not v.rename(d.path(), self.join(d.parent, new)):
                return
            self.placed(v, d.parent, new)
            d.names.append(new)
            self.note_alias(v, d, new)

    def step_move(self, v):
        files = v.life.live_files()
        if not files:
            return
        f = self.rng.choice(files)
        to = self.folder_for(v)
        if to is f.folder or f.names[-1].casefold() in v.life.taken(to) or \
                self.crowded(v, to, f.names[-1]):
            return
        if not v.rename(self.path_of(f), self.join(to, f.names[-1])):
            return
        self.placed(v, to, f.names[-1])
        f.folder = to
        f.folders.append(to)
        self.note_alias(v, f, f.names[-1])

    def step_rewrite(self, v):
        """A file deleted and written again under its own name, with other contents."""
        files = v.life.live_files()
        if not files:
            return
        f = self.rng.choice(files)
        v.delete(self.path_of(f))
        f.state = "deleted"
        self.step_write(v, f.folder, f.names[-1])

    def step_hint(self, v):
        v.reset_hint()

    def join(self, folder, name):
        return f"{folder.path()}/{name}" if folder.path() else name

    def path_of(self, f):
        return self.join(f.folder, f.names[-1])

    # --- bad sectors

    def draw_bad_sectors(self):
        """One sector of a file's data and one of the metadata (a FILE or INDX record, a folder
        cluster, a sector of the first FAT) fail every read, in a quarter of the seeds."""
        if self.rng.random() >= 0.25:
            return
        data, meta = [], []
        with open(self.disk, "rb") as img:
            size = os.fstat(img.fileno()).st_size
            at = 0
            while at < size:
                try:
                    at = os.lseek(img.fileno(), at, os.SEEK_DATA)
                except OSError:
                    break
                end = os.lseek(img.fileno(), at, os.SEEK_HOLE)
                img.seek(at)
                chunk = img.read(end - at)
                for off in range(0, len(chunk) - 511, 512):
                    head = chunk[off:off + 4]
                    sector = (at + off) // 512
                    if head == b"MWT:":
                        data.append(sector)
                    elif head in (b"FILE", b"INDX") or chunk[off:off + 11] == b".          ":
                        meta.append(sector)
                at = end
            # The sectors of each FAT volume's first FAT that map clusters in use.
            for v in self.volumes:
                if v.life.fs == "NTFS":
                    continue
                img.seek(v.start * 512)
                boot = img.read(512)
                reserved = int.from_bytes(boot[14:16], "little")
                fat = int.from_bytes(boot[22:24], "little") or int.from_bytes(boot[36:40], "little")
                for sector in range(v.start + reserved, v.start + reserved + min(fat, 64)):
                    img.seek(sector * 512)
                    if img.read(512).strip(b"\0"):
                        meta.append(sector)
        for pool in (data, meta):
            if pool:
                self.bad_sectors.append(self.rng.choice(pool))
        if self.bad_sectors:
            self.sh.note(f"scans read with --bad-sectors {','.join(map(str, self.bad_sectors))}")

    # --- what the runner needs

    def scenario(self, shape) -> dict:
        vols = []
        for v in self.volumes:
            vols.append({"index": v.index, "start": v.start, "sectors": v.sectors,
                         "lives": [{"fs": l.fs, "layout": l.layout} for l in v.lives]})
        files = [f.record() for v in self.volumes for l in v.lives for f in l.files]
        return {"seed": self.seed, "shape": shape, "disk": str(self.disk),
                "volumes": vols, "files": files, "bad_sectors": self.bad_sectors,
                "notes": self.notes,
                # Only the volumes of the last table can be chosen as partitions.
                "partitions": [v.index for v in self.volumes
                               if shape != "retable" or v.index == 1] if shape != "bare" else [0]}


def is_83(name):
    base, dot, ext = name.partition(".")
    return 1 <= len(base) <= 8 and len(ext) <= 3 and " " not in name and "." not in ext


def family_of(fs):
    return "NTFS" if fs == "NTFS" else "FAT"

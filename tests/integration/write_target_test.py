#!/usr/bin/env python3
"""Every write target the program offers or accepts, on real loop devices, FUSE drivers and
mounts this test makes and removes: storage that shows the source under another name, or that
cannot be told apart from it, is asked about as a copy target and refused as an imaging target
disk and as an image folder, saying why; nothing is written there without a Yes, and the source
images' sha256 never changes. A plain copy of a source and an unrelated volume are not asked
about and take the image. A disk the system holds read-only is refused as read-only, and a
read-only folder says so.

The program looks at a system root the test lays out (write-target --root): its sysfs holds only
the test's loop devices, its mount table only the test's mounts, its /proc only the test's FUSE
drivers, and the test's own files lie on a disk of that root which the program lists nowhere.

Cases (source: what is chosen on the source page):
  FAT image   fusefat of the image, absolute and relative mount point; fusefat of a copy
  NTFS image  ntfs-3g of the image file; bindfs of that mount; a loop over a sparse file in that
              mount (as a disk, and mounted as a volume); a loop over the image at an offset;
              ntfs-3g of a copy
  ext4 image  an overlay whose upper folder is on a mount of the image
  any         an unrelated volume and disk; a read-only disk; a read-only folder

Prints one line per check: case, target, what the program did, and whether the source stayed
the same. Needs root, loop devices, FUSE, fusefat, bindfs and ntfs-3g; skips with the reason.
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from testkit import check, failures, skip  # noqa: E402

TOOL = os.path.join(os.environ.get("MERROWIND_TOOLS_DIR", ""), "write-target")

if os.geteuid() != 0:
    skip("needs root for loop devices and mounts")
if not os.access(TOOL, os.X_OK):
    skip("write-target is not built")
for program in ("losetup", "fusefat", "bindfs", "ntfs-3g", "mkntfs", "mkfs.fat", "mkfs.ext4",
                "mcopy"):
    if not shutil.which(program):
        skip(program + " is not installed (scripts/setup installs it)")
if not os.path.exists("/dev/fuse"):
    skip("no FUSE here (/dev/fuse is missing)")

SECTORS = 2048  # the part of each source the image copies


def run(*cmd, cwd=None, env=None):
    return subprocess.run(cmd, check=True, capture_output=True, text=True, cwd=cwd, env=env)


def sha(path):
    with open(path, "rb") as f:
        return hashlib.file_digest(f, "sha256").hexdigest()


def settled(path):
    """The image's sha256 once what a mount of it writes on its own has reached it."""
    os.sync()
    last = sha(path)
    for _ in range(40):
        time.sleep(0.25)
        os.sync()
        now = sha(path)
        if now == last:
            return now
        last = now
    return last


# Volumes made whole at once: the kernel then writes nothing into them on its own after a mount
# (an ext4 made lazily zeroes its tables later, into the source images under the test).
EXT4 = ("mkfs.ext4", "-q", "-F", "-E", "lazy_itable_init=0,lazy_journal_init=0")


class World:
    """The loop devices, drivers and mounts made so far, undone in reverse order."""

    def __init__(self, root):
        self.root = root
        self.undo = []
        self.loops = []
        self.drivers = []

    def attach(self, path, *options):
        out = subprocess.run(["losetup", "-f", "--show", *options, path], capture_output=True,
                             text=True)
        if out.returncode != 0:
            raise RuntimeError("losetup: " + out.stderr.strip())
        loop = out.stdout.strip()
        self.loops.append(loop)
        self.undo.append(lambda: subprocess.run(["losetup", "-d", loop], capture_output=True))
        return loop

    def mounted(self, point):
        self.undo.append(lambda: self.unmount(point))

    @staticmethod
    def unmount(point):
        for _ in range(50):
            if subprocess.run(["umount", point], capture_output=True).returncode == 0:
                return
            time.sleep(0.1)
        subprocess.run(["umount", "-l", point], capture_output=True)

    def mount(self, point, *args):
        os.makedirs(point, exist_ok=True)
        run("mount", *args, point)
        self.mounted(point)

    def fuse(self, point, args, cwd=None):
        """A FUSE driver in the foreground, so that its process is known."""
        os.makedirs(point, exist_ok=True)
        driver = subprocess.Popen(args, cwd=cwd, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        self.drivers.append(driver)
        self.undo.append(lambda: driver.wait(timeout=20))
        for _ in range(100):
            if os.path.ismount(point):
                break
            time.sleep(0.1)
        else:
            raise RuntimeError("no mount at " + point + " from " + args[0])
        self.mounted(point)

    def lay_out(self):
        """The system root as the program sees it: only what this test made."""
        r = self.root
        for folder in ("sys/block", "sys/class/block/host", "dev", "proc/self", "config"):
            os.makedirs(os.path.join(r, folder), exist_ok=True)
        with open(os.path.join(r, "sys/class/block/host/size"), "w") as f:
            f.write("1048576\n")
        # The kernel names the files behind loop devices by their real paths: those lead back
        # into the root.
        if not os.path.lexists(r + r):
            os.makedirs(os.path.dirname(r + r), exist_ok=True)
            os.symlink(r, r + r)
        for loop in self.loops:
            name = os.path.basename(loop)
            for link, target in ((f"sys/block/{name}", f"/sys/block/{name}"),
                                 (f"sys/class/block/{name}", f"/sys/class/block/{name}"),
                                 (f"dev/{name}", loop)):
                if not os.path.lexists(os.path.join(r, link)):
                    os.symlink(target, os.path.join(r, link))
        for driver in self.drivers:
            link = os.path.join(r, "proc", str(driver.pid))
            if not os.path.lexists(link):
                os.symlink(f"/proc/{driver.pid}", link)
        # The test's own files lie on the root's disk; its mounts as the kernel lists them.
        lines = ["20 1 0:90000 / / rw - ext4 /dev/host rw"]
        with open("/proc/self/mountinfo") as table:
            for line in table:
                fields = line.split()
                if len(fields) > 4 and fields[4].startswith(r + "/"):
                    lines.append(line.rstrip("\n"))
        with open(os.path.join(r, "proc/self/mountinfo"), "w") as f:
            f.write("\n".join(lines) + "\n")

    def tear_down(self):
        for step in reversed(self.undo):
            try:
                step()
            except Exception as e:  # noqa: BLE001  every step is tried
                print("cleanup:", e)


def program(world, source, *actions):
    out = run(TOOL, "--root", world.root, "--source", "/dev/" + os.path.basename(source),
              "--start", "0", "--end", str(SECTORS), *actions)
    return [line.split("\t") for line in out.stdout.splitlines()]


def main(work):
    root = os.path.join(work, "root")
    files = os.path.join(root, "files")
    mnt = os.path.join(root, "mnt")
    os.makedirs(files)
    os.makedirs(mnt)
    world = World(root)
    try:
        return cases(world, files, mnt)
    finally:
        world.tear_down()


def cases(world, files, mnt):
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    img = lambda name: os.path.join(files, name)  # noqa: E731
    # The sources: a FAT, an NTFS and an ext4 volume, each a whole disk image with a file on it.
    for name in ("src-fat.img", "src-ntfs.img", "src-ext4.img", "other.img", "blank.img",
                 "readonly.img"):
        with open(img(name), "wb") as f:
            f.truncate(32 << 20)
    with open(img("note.txt"), "w") as f:
        f.write("recover me\n" * 100)
    run("mkfs.fat", "-F", "16", "-n", "SOURCE", img("src-fat.img"))
    run("mcopy", "-i", img("src-fat.img"), img("note.txt"), "::NOTE.TXT", env=env)
    run("mkntfs", "-F", "-Q", "-L", "SOURCE", img("src-ntfs.img"))
    run("ntfscp", img("src-ntfs.img"), img("note.txt"), "note.txt")
    run(*EXT4, img("src-ext4.img"))
    run(*EXT4, img("other.img"))
    shutil.copyfile(img("src-fat.img"), img("copy-fat.img"))
    shutil.copyfile(img("src-ntfs.img"), img("copy-ntfs.img"))

    try:
        fat = world.attach(img("src-fat.img"), "-r")
        ntfs = world.attach(img("src-ntfs.img"), "-r")
        ext = world.attach(img("src-ext4.img"), "-r")
        alias = world.attach(img("src-ntfs.img"), "-o", str(1 << 20))
        ext_alias = world.attach(img("src-ext4.img"))
        other = world.attach(img("other.img"))
        blank = world.attach(img("blank.img"))
        readonly = world.attach(img("readonly.img"), "-r")
        os.makedirs(img("low"))
        world.fuse(os.path.join(mnt, "fat-abs"),
                   ["fusefat", "-f", "-o", "rw+", img("src-fat.img"), os.path.join(mnt, "fat-abs")])
        world.fuse(img("fat-rel"), ["fusefat", "-f", "-o", "rw+", "src-fat.img", "fat-rel"],
                   cwd=files)
        world.fuse(os.path.join(mnt, "fat-copy"),
                   ["fusefat", "-f", "-o", "rw+", img("copy-fat.img"), os.path.join(mnt, "fat-copy")])
        world.fuse(os.path.join(mnt, "ntfs"),
                   ["ntfs-3g", "-o", "no_detach", img("src-ntfs.img"), os.path.join(mnt, "ntfs")])
        world.fuse(os.path.join(mnt, "ntfs-copy"),
                   ["ntfs-3g", "-o", "no_detach", img("copy-ntfs.img"),
                    os.path.join(mnt, "ntfs-copy")])
        world.fuse(os.path.join(mnt, "bind"), ["bindfs", "-f", os.path.join(mnt, "ntfs"),
                                                os.path.join(mnt, "bind")])
        # A sparse file in the NTFS source, as a loop device holding an ext4 volume.
        inner_file = os.path.join(mnt, "ntfs", "inner.img")
        with open(inner_file, "wb") as f:
            f.truncate(16 << 20)
        inner = world.attach(inner_file)
        run(*EXT4, inner)
        world.mount(os.path.join(mnt, "ext-alias"), "-o", "noatime", ext_alias)
        os.makedirs(os.path.join(mnt, "ext-alias", "up"))
        os.makedirs(os.path.join(mnt, "ext-alias", "work"))
        world.mount(os.path.join(mnt, "ov"), "-t", "overlay", "overlay", "-o",
                    f"lowerdir={img('low')},upperdir={mnt}/ext-alias/up,"
                    f"workdir={mnt}/ext-alias/work")
        world.mount(os.path.join(mnt, "other"), other)
        world.mount(os.path.join(mnt, "readonly"), "-t", "tmpfs", "-o", "ro,size=1m", "tmpfs")
    except (RuntimeError, subprocess.CalledProcessError) as e:
        skip("could not set up the devices and mounts: " + str(e).strip())
    world.lay_out()
    sources = {fat: img("src-fat.img"), ntfs: img("src-ntfs.img"), ext: img("src-ext4.img")}
    before = {s: settled(path) for s, path in sources.items()}

    def outcome(source, name, target, action, want, has=""):
        """One action of the program; want is what it must do ("asked", "refused", "not asked",
        "created", "aborted", "not offered", "offered"), has a part of its words."""
        rows = program(world, source, action, target)
        row = rows[-1] if rows else ["?", "nothing printed"]
        text = "\t".join(row[1:])
        if row[1] == "notice":
            did = "created" if "created successfully" in row[2] else "aborted"
        else:
            did = row[1]
        now = sha(sources[source])
        same = now == before[source]
        before[source] = now  # each line says what its own action did
        image = os.path.join(target, "DiskImage0.dmg")
        wrote = action in ("--image-into", "--worker-into") and os.path.exists(image)
        shown = target if target.startswith("/dev/") else os.path.relpath(target, world.root)
        print(f"{name}\t{shown}\t{action[2:]}\t{did}\t"
              f"source {'same' if same else 'CHANGED'}\t{text[:160]}")
        check(did == want, f"{name}: {action} {target}: {did}, want {want}: {text}")
        check(has in text, f"{name}: {action} {target}: the words lack {has!r}: {text}")
        check(same, f"{name}: {action} {target}: the source image changed")
        if did != "created":
            check(not wrote, f"{name}: {action} {target}: an image was written though refused")
        elif wrote:
            os.remove(image)

    def folder_cases(source, name, folder, want_copy, has=""):
        refused = want_copy == "asked"
        outcome(source, name, folder, "--copy-into", want_copy, has)
        outcome(source, name, folder, "--image-into", "refused" if refused else "created", has)
        outcome(source, name, folder, "--worker-into", "aborted" if refused else "created", has)

    def disk_cases(source, name, disk, want, has=""):
        node = "/dev/" + os.path.basename(disk)
        listed = [row for row in program(world, source, "--targets") if row[1] == node]
        offered = "offered" if listed and listed[0][2] == "offered" else \
            "refused" if listed else "not offered"
        print(f"{name}\t{node}\ttargets\t{offered}")
        check(offered == want, f"{name}: {node} in the target list: {offered}, want {want}")
        onto = {"offered": "created", "refused": "refused", "not offered": "not offered"}[want]
        outcome(source, name, disk, "--image-onto", onto, has)
        outcome(source, name, disk, "--worker-onto", "created" if want == "offered" else "aborted",
                has)

    m = lambda name: os.path.join(mnt, name)  # noqa: E731
    folder_cases(fat, "fusefat of the source image", m("fat-abs"), "asked", "src-fat.img")
    folder_cases(fat, "fusefat, relative mount point", img("fat-rel"), "asked", "src-fat.img")
    folder_cases(fat, "fusefat of a plain copy", m("fat-copy"), "not asked")
    folder_cases(ntfs, "ntfs-3g of the source image file", m("ntfs"), "asked", "src-ntfs.img")
    folder_cases(ntfs, "bindfs of a mount of the source", m("bind"), "asked", "src-ntfs.img")
    folder_cases(ntfs, "ntfs-3g of a plain copy", m("ntfs-copy"), "not asked")
    folder_cases(ext, "overlay, upper folder on the source", m("ov"), "asked", "upper folder")
    folder_cases(ntfs, "an unrelated volume", m("other"), "not asked")
    disk_cases(ntfs, "a loop over a sparse file in the source", inner, "not offered")
    disk_cases(ntfs, "a loop over the source at an offset", alias, "not offered")
    disk_cases(ntfs, "an unrelated disk", blank, "offered")
    disk_cases(ntfs, "a read-only disk", readonly, "refused", "read-only")
    # The volume in the sparse file, mounted (which writes into the source: it is the source's
    # state from then on): a folder there takes the source's free space.
    run(*EXT4, inner)
    world.mount(m("inner"), "-o", "noatime", inner)
    world.lay_out()
    before[ntfs] = settled(sources[ntfs])
    folder_cases(ntfs, "a volume in a sparse file in the source", m("inner"), "asked",
                 "free space of the source")
    outcome(ntfs, "a read-only folder", m("readonly"), "--copy-into", "not asked",
            "Read-only file system")
    outcome(ntfs, "a read-only folder", m("readonly"), "--image-into", "aborted",
            "Read-only file system")
    return 1 if failures else 0


with tempfile.TemporaryDirectory(dir=os.environ.get("MERROWIND_BUILD_DIR")) as work:
    code = main(work)
if failures:
    print(f"{len(failures)} checks failed")
sys.exit(code)

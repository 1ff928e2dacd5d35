#!/usr/bin/env bash
# Recovers the deleted files of a FAT32 volume of 100,000 small files (1 byte to 32 KiB, 4 KiB
# clusters, 30,000 of them deleted) with `scan-dump --mode deleted --extract --only-deleted`
# against The Sleuth Kit's `tsk_recover` of the same volume (which recovers the deleted files by
# default), each into a fresh folder of a tmpfs so that neither pays for the other's write-back,
# page cache warm, best of three runs of each. Then counts the read and write calls of one
# extraction with strace: target at most 1.5 reads and 1.2 writes per recovered file, and the
# extraction at most 0.25 times tsk_recover's time.
# usage: bench/fat_extract.sh [BUILD_DIR]   (default build/release; FAT_EXTRACT_TMPFS names the
# tmpfs folder to write in, /dev/shm by default). The volume is made with mtools in a folder
# bench/volumes.sh chooses.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
dump="$build/tests/tools/scan-dump"
[ -x "$dump" ] || { echo "build $dump first (cmake --build --preset release)"; exit 1; }
for tool in tsk_recover strace mcopy mkfs.fat; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 1; }
done
source "$root/bench/common.sh"
source "$root/bench/volumes.sh"

image="$vols/fat32_100k_small.img"
if [ ! -f "$image.done" ]; then
  echo "making $image (once; several minutes)"
  src=$(mktemp -d)
  # Sizes from 1 byte to 32 KiB, spread evenly; folders of 250 (mcopy slows down with the square
  # of a folder's size).
  python3 - "$src" <<'PY'
import os, sys
src = sys.argv[1]
for n in range(100000):
    d = os.path.join(src, f"folder{n // 250:03d}")
    if n % 250 == 0:
        os.mkdir(d)
    with open(os.path.join(d, f"doc{n:06d}_report.bin"), "wb") as out:
        out.write(bytes([n % 251]) * (1 + (n * 7919) % 32768))
PY
  rm -f "$image"
  truncate -s 4G "$image"
  MTOOLS_SKIP_CHECK=1 mkfs.fat -a -F 32 -s 8 -S 512 -n MWSMALL "$image" >/dev/null
  MTOOLS_SKIP_CHECK=1 mcopy -s -m -i "$image" "$src"/* ::/ || { rm -f "$image"; exit 1; }
  # Three in ten deleted: files whose number ends in 0, 3 or 7.
  for d in "$src"/*; do
    MTOOLS_SKIP_CHECK=1 mdel -i "$image" "::/$(basename "$d")/doc*[037]_report.bin"
  done
  rm -rf "$src"
  touch "$image.done"
fi
cat "$image" >/dev/null  # warm the page cache

tmpfs=${FAT_EXTRACT_TMPFS:-/dev/shm}
[ "$(stat -f -c %T "$tmpfs")" = tmpfs ] || { echo "$tmpfs is not a tmpfs (set FAT_EXTRACT_TMPFS)"; exit 1; }
out=$(mktemp -d "$tmpfs/merrowind-fat-extract-XXXXXX")
trap 'rm -rf "$out"; [ -n "${MERROWIND_BENCH_VOLUMES:-}" ] || rm -rf "$vols"' EXIT

extract() { rm -rf "$out/x"; "$dump" --image "$image" --fs FAT32 --mode deleted --only-deleted --extract "$out/x"; }
recover() { rm -rf "$out/t"; tsk_recover "$image" "$out/t"; }
t_extract=$(best extract)
t_recover=$(best recover)
files=$(find "$out/x" -type f | wc -l)

# Calls of one extraction, less those of the scan alone.
calls() {
  strace -f -c -e trace=pread64,read,write,pwrite64 -o "$out/strace" "$@" >/dev/null 2>&1
  python3 - "$out/strace" <<'PY'
import sys
n = {}
for line in open(sys.argv[1]):
    f = line.split()
    if len(f) >= 5 and f[-1] in ("pread64", "read", "write", "pwrite64"):
        n[f[-1]] = int(f[3])
print(n.get("pread64", 0) + n.get("read", 0), n.get("write", 0) + n.get("pwrite64", 0))
PY
}
rm -rf "$out/x"
read -r r_all w_all <<<"$(calls "$dump" --image "$image" --fs FAT32 --mode deleted --only-deleted --extract "$out/x")"
read -r r_scan w_scan <<<"$(calls "$dump" --image "$image" --fs FAT32 --mode deleted)"
python3 - "$t_extract" "$t_recover" "$files" "$r_all" "$w_all" "$r_scan" "$w_scan" <<'PY'
import sys
e, t = float(sys.argv[1]), float(sys.argv[2])
files, ra, wa, rs, ws = (int(x) for x in sys.argv[3:8])
print(f"scan-dump --extract of the deleted files: {e:.3f} s ({files} files)")
print(f"tsk_recover:                              {t:.3f} s")
print(f"the extraction takes {e / t:.2f} times tsk_recover's time (target at most 0.25)")
print(f"read calls per file {(ra - rs) / files:.2f} (target at most 1.5), "
      f"write calls per file {(wa - ws) / files:.2f} (target at most 1.2)")
PY

#!/usr/bin/env bash
# Times NTFS file extraction (scan-dump --extract) against The Sleuth Kit's icat on the same
# entries, with the page cache warm. Two volumes, two parts:
#   - a deleted 2 GiB file in about 64 fragments, extracted alone (scan-dump --only-name, the
#     whole process, its scan included) against `icat` of it into a file of the same folder, runs
#     paired (A B A B ...), the target removed and the earlier run's dirty pages written out before
#     each run; prints each one's median [range] and ours/icat pair by pair (target: at most
#     0.35), and checks that the two files are equal; then dd of as many bytes of the image into a
#     file against icat the same way: the share of the time that is the kernel's copying alone;
#   - a volume with a 512 MiB file in dozens of fragments, 2,000 small files (1 to 64 KiB) and the
#     8 MiB files that made the holes; the best of three runs of each: every file the scan finds,
#     ours (extract time = scan with --extract minus scan alone) against one `icat` per file, and
#     the 512 MiB file alone (minus the scan) against `icat` of it (target: ratio icat/ours >= 1).
# usage: bench/ntfs_extract.sh [BUILD_DIR]   (default build/release)
# MERROWIND_BENCH_ROUNDS sets the pairs of the first part (default 5); MERROWIND_BENCH_EXTRACT_ROWS
# the parts run ("large many", the default, or one of them). The images are built once (an ntfs-3g
# FUSE mount: root and /dev/fuse needed) and kept under build/bench/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
dump="$build/tests/tools/scan-dump"
[ -x "$dump" ] || { echo "build $dump first (cmake --build --preset release)"; exit 1; }
for tool in mkntfs ntfs-3g icat python3; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 1; }
done

dir="$root/build/bench"
mkdir -p "$dir"
rows=" ${MERROWIND_BENCH_EXTRACT_ROWS:-large many} "
rounds=${MERROWIND_BENCH_ROUNDS:-5}
source "$root/bench/common.sh"

if [[ $rows == *" large "* ]]; then
  large="$dir/ntfs_extract_2g.img"
  if [ ! -f "$large.done" ]; then
    [ "$(id -u)" -eq 0 ] && [ -c /dev/fuse ] || { echo "building the image needs root and /dev/fuse"; exit 1; }
    echo "making $large (a deleted 2 GiB file in about 64 fragments; once)"
    rm -f "$large" "$large.tmp"
    truncate -s 4600M "$large.tmp"
    mkntfs -F -Q -q -s 512 -c 4096 -L MW-LARGE "$large.tmp" 2>/dev/null
    mnt=$(mktemp -d)
    ntfs-3g -o noatime "$large.tmp" "$mnt"
    python3 - "$mnt" <<'PY'
import errno, os, random, sys
m = sys.argv[1]
rnd = random.Random(70)
# 32 MiB files fill the volume and every other one is cut to nothing: the 2 GiB file written next
# lies in the 32 MiB holes, and is deleted in its turn. (Deleted fillers would still claim the
# holes' clusters in their records, and the copy would rightly stop where they do.)
fill = os.path.join(m, "fill")
os.makedirs(fill)
chunk = b"\x5a" * (32 << 20)
n = 0
while True:
    try:
        with open(os.path.join(fill, f"{n:05d}"), "wb") as f:
            f.write(chunk)
        n += 1
    except OSError as e:
        if e.errno != errno.ENOSPC:
            raise
        os.truncate(os.path.join(fill, f"{n:05d}"), 0)  # kept empty, as the others
        break
for i in range(0, n, 2):
    os.truncate(os.path.join(fill, f"{i:05d}"), 0)
with open(os.path.join(m, "big.bin"), "wb") as big:
    for i in range(2048):
        big.write(rnd.randbytes(1 << 20))
os.unlink(os.path.join(m, "big.bin"))
PY
    umount "$mnt"
    rmdir "$mnt"
    for _ in $(seq 100); do fuser -s "$large.tmp" 2>/dev/null || break; sleep 0.1; done
    mv "$large.tmp" "$large"
    touch "$large.done"
  fi
  cat "$large" >/dev/null  # warm the page cache
  large_out="$dir/ntfs_extract_2g.out"
  large_id=$("$dump" --image "$large" --fs NTFS --mode deleted |
    awk -F'\t' '$1 == "F" && $5 == "big.bin" {print $4}')
  [ -n "$large_id" ] || { echo "the deleted big.bin not found by the scan"; exit 1; }
  echo "deleted 2 GiB file, runs: $(istat -r "$large" "$large_id" 2>/dev/null | grep -c 'Starting address' || true)"
  fresh_large() { rm -rf "$large_out"; mkdir -p "$large_out"; sync; }
  ours_large() {
    "$dump" --image "$large" --fs NTFS --mode deleted --extract "$large_out/ours" \
      --only-name big.bin >/dev/null
  }
  icat_large() { icat "$large" "$large_id" >"$large_out/big.icat"; }
  # The same number of bytes read from the warm image and written to a new file in 1 MiB calls,
  # nothing else: the page-cache copies any extraction pays, the floor under ours/icat.
  copy_only() {
    dd if="$large" of="$large_out/big.dd" bs=1M count=2048 status=none
  }
  echo "a deleted 2 GiB file, whole process, ours against icat (target: at most 0.35):"
  paired "$rounds" ours_large icat_large fresh_large
  echo "the kernel's copy alone (dd bs=1M of 2 GiB of the image into a file) against icat:"
  paired "$rounds" copy_only icat_large fresh_large
  ours_large
  icat_large
  cmp "$large_out/ours/big.bin" "$large_out/big.icat" || { echo "big.bin differs from icat"; exit 1; }
  rm -rf "$large_out"
fi
[[ $rows == *" many "* ]] || exit 0

image="$dir/ntfs_extract.img"
if [ ! -f "$image.done" ]; then
  [ "$(id -u)" -eq 0 ] && [ -c /dev/fuse ] || { echo "building the image needs root and /dev/fuse"; exit 1; }
  echo "making $image (a 512 MiB fragmented file and 2,000 small files; once)"
  rm -f "$image" "$image.tmp"
  truncate -s 1300M "$image.tmp"
  mkntfs -F -Q -q -s 512 -c 4096 -L MW-EXTRACT "$image.tmp" 2>/dev/null
  mnt=$(mktemp -d)
  ntfs-3g -o noatime "$image.tmp" "$mnt"
  python3 - "$mnt" <<'PY'
import errno, os, random, sys
m = sys.argv[1]
rnd = random.Random(7)
# Fill the volume with 8 MiB files and delete every other one: the free space is then holes of
# 8 MiB, and the big file written into them comes out in dozens of runs. (With hundreds of runs
# its $FILE_NAME would move to an extension record, which the deleted-file scan does not read.)
fill = os.path.join(m, "fill")
os.makedirs(fill)
chunk = b"\xa5" * (8 << 20)
n = 0
while True:
    try:
        with open(os.path.join(fill, f"{n:05d}"), "wb") as f:
            f.write(chunk)
        n += 1
    except OSError as e:
        if e.errno != errno.ENOSPC:
            raise
        os.unlink(os.path.join(fill, f"{n:05d}"))
        break
for i in range(0, n, 2):
    os.unlink(os.path.join(fill, f"{i:05d}"))
os.makedirs(os.path.join(m, "small"))
for i in range(2000):
    with open(os.path.join(m, "small", f"file{i:04d}.bin"), "wb") as f:
        f.write(rnd.randbytes(rnd.randint(1024, 64 * 1024)))
with open(os.path.join(m, "big.bin"), "wb") as big:
    for i in range(512):
        big.write(rnd.randbytes(1 << 20))
PY
  umount "$mnt"
  rmdir "$mnt"
  for _ in $(seq 100); do fuser -s "$image.tmp" 2>/dev/null || break; sleep 0.1; done
  mv "$image.tmp" "$image"
  touch "$image.done"
fi

cat "$image" >/dev/null  # warm the page cache
out="$dir/ntfs_extract.out"
list="$dir/ntfs_extract.list"
"$dump" --image "$image" --fs NTFS --mode deleted > "$list"
big_id=$(awk -F'\t' '$1 == "F" && $5 == "big.bin" {print $4}' "$list")
[ -n "$big_id" ] || { echo "big.bin not found by the scan"; exit 1; }
echo "runs of big.bin: $(istat -r "$image" "$big_id" 2>/dev/null | grep -c 'Starting address' || true)"

now() { date +%s.%N; }
best() { sort -g | head -1; }

scan_only=() extract=() icat_all=() icat_big=() ours_big=()
# Each timing starts after a sync, so no run pays for the write-back of the one before.
for round in 1 2 3; do
  rm -rf "$out"; mkdir -p "$out"; sync
  t0=$(now); "$dump" --image "$image" --fs NTFS --mode deleted > /dev/null; t1=$(now)
  scan_only+=("$(echo "$t1 - $t0" | bc)")

  sync
  t0=$(now)
  "$dump" --image "$image" --fs NTFS --mode deleted --extract "$out/one" --only-name big.bin >/dev/null
  t1=$(now)
  ours_big+=("$(echo "$t1 - $t0" | bc)")

  sync
  t0=$(now); icat "$image" "$big_id" > "$out/big.icat"; t1=$(now)
  icat_big+=("$(echo "$t1 - $t0" | bc)")

  sync
  t0=$(now); "$dump" --image "$image" --fs NTFS --mode deleted --extract "$out/ours" > /dev/null; t1=$(now)
  extract+=("$(echo "$t1 - $t0" | bc)")

  # icat on the same entries, each into the same path.
  sync
  t0=$(now)
  awk -F'\t' '$1 == "F" {print $4 "\t" $5}' "$list" | while IFS=$'\t' read -r id path; do
    mkdir -p "$out/icat/$(dirname "$path")"
    icat "$image" "$id" > "$out/icat/$path" 2>/dev/null || true  # records without an unnamed $DATA
  done
  t1=$(now)
  icat_all+=("$(echo "$t1 - $t0" | bc)")
done

cmp "$out/ours/big.bin" "$out/icat/big.bin" || { echo "big.bin differs from icat"; exit 1; }
cmp "$out/one/big.bin" "$out/big.icat" || { echo "big.bin alone differs from icat"; exit 1; }
files=$(awk -F'\t' '$1 == "F"' "$list" | wc -l)
bytes=$(du -sb "$out/ours" | cut -f1)
s=$(printf '%s\n' "${scan_only[@]}" | best)
e=$(printf '%s\n' "${extract[@]}" | best)
ia=$(printf '%s\n' "${icat_all[@]}" | best)
ib=$(printf '%s\n' "${icat_big[@]}" | best)
ob=$(printf '%s\n' "${ours_big[@]}" | best)
ob=$(echo "$ob - $s" | bc -l)
ours=$(echo "$e - $s" | bc -l)
printf 'entries: %d files, %d bytes\n' "$files" "$bytes"
printf 'scan alone %.3f s; scan + extract %.3f s; extraction %.3f s (%.0f MiB/s)\n' \
  "$s" "$e" "$ours" "$(echo "$bytes / 1048576 / $ours" | bc -l)"
printf 'icat, one per file: %.3f s   ratio icat/ours %.2f\n' "$ia" "$(echo "$ia / $ours" | bc -l)"
printf 'big.bin (512 MiB): ours %.3f s (%.0f MiB/s), icat %.3f s (%.0f MiB/s)   ratio icat/ours %.2f\n' \
  "$ob" "$(echo "512 / $ob" | bc -l)" "$ib" "$(echo "512 / $ib" | bc -l)" "$(echo "$ib / $ob" | bc -l)"
rm -rf "$out"

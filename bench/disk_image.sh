#!/usr/bin/env bash
# Create Disk Image against dd on the same source, in one run, runs paired (A B A B ...):
#   - into 2 GiB pieces in a folder (image-dump --multi, as the imaging page runs the worker)
#     against `dd bs=1M conv=fsync` into a file of that folder (target: at most 0.8 of dd's time);
#   - onto another disk: a loop device the script makes over a file and removes, the worker run
#     as the imaging page runs it onto a listed disk (write-target --worker-onto, on a system root
#     that holds only the script's own loop devices), against `dd bs=1M conv=fsync` onto the same
#     loop device (target: at most 1.0 of dd's time). The source is read through a loop device
#     too, by both.
# Every run writes its target afresh (pieces and dd's file removed, and the earlier run's dirty
# pages written out, before each run, untimed); the source stays in the page cache. Prints each
# one's median [range] and the ratio pair by pair, and checks that the image equals the source.
# usage: bench/disk_image.sh [BUILD_DIR]   (default build/release; root and loop devices needed
#        for the disk target, which is left out with a reason otherwise)
# MERROWIND_BENCH_IMAGE_GIB sets the size in GiB (default 4), MERROWIND_BENCH_ROUNDS the pairs
# (default 5), MERROWIND_BENCH_IMAGE_ROWS the rows run ("pieces disk", the default, or one of
# them). The source (random bytes, so that nothing is sparse or compressible) and the targets live
# in a folder bench/volumes.sh chooses.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
image_dump="$build/tests/tools/image-dump"
write_target="$build/tests/tools/write-target"
for exe in "$image_dump" "$write_target"; do
  [ -x "$exe" ] || { echo "build $exe first (cmake --build --preset release)"; exit 1; }
done
source "$root/bench/common.sh"
source "$root/bench/volumes.sh"

gib=${MERROWIND_BENCH_IMAGE_GIB:-4}
rounds=${MERROWIND_BENCH_ROUNDS:-5}
rows=" ${MERROWIND_BENCH_IMAGE_ROWS:-pieces disk} "
bytes=$((gib * 1024 * 1024 * 1024))
sectors=$((bytes / 512))
src="$vols/disk_image_src_${gib}g.img"
if [ "$(stat -c %s "$src" 2>/dev/null || echo 0)" != "$bytes" ]; then
  echo "making $src"
  head -c "$bytes" /dev/urandom >"$src.tmp" && mv "$src.tmp" "$src"
fi
cat "$src" >/dev/null  # warm the page cache

out="$vols/disk_image_out"
sysroot="$vols/disk_image_root"
loops=()
cleanup() {
  local loop
  for loop in "${loops[@]}"; do losetup -d "$loop" 2>/dev/null || true; done
  rm -rf "$out" "$sysroot"
  [ -n "${MERROWIND_BENCH_VOLUMES:-}" ] || rm -rf "$vols"
}
trap cleanup EXIT
mkdir -p "$out"

# Into pieces.
fresh_folder() { rm -f "$out"/*; sync; }
pieces() {
  local said
  said=$("$image_dump" --image "$src" --start 0 --end "$sectors" --to "$out" --multi)
  [[ $said == *"notice: Disk Image created successfully."* ]] ||
    { echo "imaging into pieces failed: $said"; exit 1; }
}
dd_file() { dd if="$src" of="$out/dd.img" bs=1M conv=fsync status=none; }
if [[ $rows == *" pieces "* ]]; then
  echo "into 2 GiB pieces, $gib GiB (target: at most 0.8):"
  paired "$rounds" pieces dd_file fresh_folder
  fresh_folder
  pieces
  cat "$out"/DiskImage*.dmg | cmp -s - "$src" || { echo "the pieces differ from the source"; exit 1; }
  fresh_folder
fi
[[ $rows == *" disk "* ]] || exit 0

# Onto another disk.
if [ "$(id -u)" -ne 0 ] || ! losetup -f >/dev/null 2>&1; then
  echo "onto another disk: left out (needs root and loop devices)"
  exit 0
fi
# The system root the program sees: the two loop devices and a disk of its own for the files.
files="$sysroot/files"
mkdir -p "$files" "$sysroot/sys/block" "$sysroot/sys/class/block/host" "$sysroot/dev" \
  "$sysroot/proc/self"
echo 1048576 >"$sysroot/sys/class/block/host/size"
echo "20 1 0:90000 / / rw - ext4 /dev/host rw" >"$sysroot/proc/self/mountinfo"
# The kernel names the files behind loop devices by their real paths: those lead back into the
# root.
mkdir -p "$(dirname "$sysroot$sysroot")"
ln -s "$sysroot" "$sysroot$sysroot"
ln "$src" "$files/source.img" 2>/dev/null || cp "$src" "$files/source.img"
fallocate -l "$bytes" "$files/target.img" 2>/dev/null || truncate -s "$bytes" "$files/target.img"
source_loop=$(losetup -f --show -r "$files/source.img")
loops+=("$source_loop")
target_loop=$(losetup -f --show "$files/target.img")
loops+=("$target_loop")
for loop in "$source_loop" "$target_loop"; do
  name=$(basename "$loop")
  ln -s "/sys/block/$name" "$sysroot/sys/block/$name"
  ln -s "/sys/class/block/$name" "$sysroot/sys/class/block/$name"
  ln -s "$loop" "$sysroot/dev/$name"
done
cat "$source_loop" >/dev/null  # the loop device's own cache, warm for both

written_out() { sync; }
disk() {
  local said
  said=$("$write_target" --root "$sysroot" --source "$source_loop" --start 0 --end "$sectors" \
    --worker-onto "$target_loop")
  [[ $said == *"Disk Image created successfully."* ]] ||
    { echo "imaging onto $target_loop failed: $said"; exit 1; }
}
dd_disk() { dd if="$source_loop" of="$target_loop" bs=1M conv=fsync status=none; }
echo "onto another disk ($target_loop over a file), $gib GiB (target: at most 1.0):"
paired "$rounds" disk dd_disk written_out
dd if=/dev/zero of="$target_loop" bs=1M count=16 conv=fsync status=none
disk
cmp -s "$source_loop" "$target_loop" || { echo "the target disk differs from the source"; exit 1; }

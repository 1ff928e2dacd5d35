#!/usr/bin/env bash
# The NTFS partition search (the first pass of partition recovery: every sector looked at for a
# boot sector and file records, the index blocks its pass met read from what it kept) over the
# 8 GiB NTFS volume of 300,000 files against `dd` reading the same bytes in 1 MiB blocks, in the
# same run with the page cache warm, five rounds taken in turn; prints the best and the median of
# each and the search's time as a multiple of dd's (target: at most 1.1), with the file systems
# found. The volume is bench/ntfs_scan.sh's, made in a folder bench/volumes.sh chooses.
# usage: bench/ntfs_partition.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
dump="$build/tests/tools/scan-dump"
[ -x "$dump" ] || { echo "build $dump first (cmake --build --preset release)"; exit 1; }
source "$root/bench/common.sh"
source "$root/bench/volumes.sh"

image="$vols/ntfs_300k_8g.img"
make_ntfs_files "$image" 8G 300000
cat "$image" >/dev/null  # warm the page cache
blocks=$(($(stat -c %s "$image") / 1048576))

search=() copy=()
for _ in 1 2 3 4 5; do
  copy+=("$(once dd if="$image" of=/dev/null bs=1M count="$blocks")")
  search+=("$(once "$dump" --image "$image" --fs NTFS --mode partition)")
done
found=$("$dump" --image "$image" --fs NTFS --mode partition | grep -c $'^fs\t' || true)
python3 - "$found" "${search[*]}" "${copy[*]}" <<'PY'
import statistics, sys
found = sys.argv[1]
search = [float(x) for x in sys.argv[2].split()]
copy = [float(x) for x in sys.argv[3].split()]
print(f"scan-dump --mode partition: best {min(search):.3f} s, median {statistics.median(search):.3f} s "
      f"({found} file systems found)")
print(f"dd bs=1M:                   best {min(copy):.3f} s, median {statistics.median(copy):.3f} s")
print(f"the partition search takes {min(search) / min(copy):.2f} times dd's time at best "
      f"(medians: {statistics.median(search) / statistics.median(copy):.2f}; target at most 1.1)")
PY

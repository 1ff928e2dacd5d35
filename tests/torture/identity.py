"""File contents that say whose they are: every 512-byte block of a torture file begins with the
file's number and the block's number, so a saved file whose bytes are wrong shows whose bytes it
holds and where they came from.

A block is b"MWT:<file, 6 hex>:<block, 8 hex>:" followed by filler: for a "text" file the same
line again and again (which NTFS compresses), for a "random" file bytes drawn from the file and
block number (which it does not). The file ends where its size cuts it, inside a block or not.

    python3 identity.py FILE-NUMBER SIZE text|random > PATH     writes one file's contents
"""
import hashlib
import re
import sys

BLOCK = 512
_HEAD = re.compile(rb"MWT:([0-9a-f]{6}):([0-9a-f]{8}):")


def block(fid: int, index: int, kind: str) -> bytes:
    head = b"MWT:%06x:%08x:" % (fid, index)
    if kind == "text":
        line = head + b" file %d block %d\r\n" % (fid, index)
        return (line * (BLOCK // len(line) + 1))[:BLOCK]
    seed = hashlib.sha256(head).digest()
    fill = b"".join(hashlib.sha256(seed + bytes([i])).digest() for i in range(BLOCK // 32))
    return (head + fill)[:BLOCK]


def contents(fid: int, size: int, kind: str) -> bytes:
    blocks = (size + BLOCK - 1) // BLOCK
    return b"".join(block(fid, i, kind) for i in range(blocks))[:size]


def owners(data: bytes) -> list:
    """What each 512-byte block of data is: (file, block) of the torture file it was written as,
    "zeros", or "other" (metadata, or a block too short to carry its head)."""
    out = []
    for at in range(0, len(data), BLOCK):
        piece = data[at:at + BLOCK]
        m = _HEAD.match(piece)
        if m:
            out.append((int(m[1], 16), int(m[2], 16)))
        elif not piece.strip(b"\0"):
            out.append("zeros")
        else:
            out.append("other")
    return out


def describe(data: bytes, fid: int) -> str:
    """A short account of data against the file it should be: runs of blocks by owner, such as
    "0-3 own, 4 zeros, 5-9 of file 17 (blocks 0-4)"."""
    runs = []
    for i, who in enumerate(owners(data)):
        if isinstance(who, tuple):
            label = "own" if who == (fid, i) else f"of file {who[0]}"
            key = (label, who[1] - i)
        else:
            label, key = who, (who, 0)
        if runs and runs[-1][0] == key and runs[-1][2] == i - 1:
            runs[-1][2] = i
        else:
            runs.append([key, i, i, who[1] if isinstance(who, tuple) else None])
    parts = []
    for (label, _), first, last, their in runs:
        span = f"{first}" if first == last else f"{first}-{last}"
        if label.startswith("of file"):
            label += f" (blocks {their}" + ("" if first == last else f"-{their + last - first}") + ")"
        parts.append(f"{span} {label}")
    return ", ".join(parts) if parts else "empty"


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[3] not in ("text", "random"):
        sys.exit(__doc__)
    sys.stdout.buffer.write(contents(int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]))

#!/usr/bin/env python3
"""Writes an old version of a large file (random bytes) and a new version
changed in one of the benchmark's shapes, streaming, with a fixed seed.

  make_versions.py SHAPE SIZE_MIB OLD NEW

Shapes:
  zsync      ten 4 KiB overwrites at random places, one 100 KiB insertion
             in the middle
  start      one 4 KiB block overwritten at the start
  scattered  5 % of the file rewritten in 64 KiB runs at random places,
             and two 64 KiB insertions
"""
import os
import random
import sys

CHUNK = 4 << 20


def write_random(path, size, rng):
    with open(path, "wb") as out:
        left = size
        while left > 0:
            count = min(CHUNK, left)
            out.write(rng.randbytes(count))
            left -= count


def edits_of(shape, size, rng):
    """(offset in the old file, 'overwrite' or 'insert', bytes), sorted."""
    edits = []
    if shape == "zsync":
        for _ in range(10):
            edits.append((rng.randrange(0, size - 4096), "overwrite", rng.randbytes(4096)))
        edits.append((size // 2, "insert", rng.randbytes(100 * 1024)))
    elif shape == "start":
        edits.append((0, "overwrite", rng.randbytes(4096)))
    elif shape == "scattered":
        run = 64 * 1024
        runs = size * 5 // 100 // run
        slots = rng.sample(range(size // run - 1), runs)
        for slot in slots:
            # Anywhere inside its own 64 KiB slot and the next: runs never
            # overlap and rarely line up with blocks.
            edits.append((slot * run + rng.randrange(0, run), "overwrite", rng.randbytes(run)))
        edits.append((size // 3 + 12345, "insert", rng.randbytes(run)))
        edits.append((2 * size // 3 + 54321, "insert", rng.randbytes(run)))
    else:
        sys.exit("make_versions.py: unknown shape " + shape)
    edits.sort(key=lambda edit: edit[0])
    # Overlapping overwrites: the later one starts where the earlier ended.
    merged = []
    position = 0
    for offset, kind, data in edits:
        if offset < position:
            if kind == "overwrite":
                data = data[position - offset:]
            offset = position
        merged.append((offset, kind, data))
        position = offset + (len(data) if kind == "overwrite" else 0)
    return merged


def copy_range(source, out, count):
    while count > 0:
        data = source.read(min(CHUNK, count))
        if not data:
            break
        out.write(data)
        count -= len(data)


def main():
    shape, size_mib, old, new = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    size = size_mib << 20
    rng = random.Random(f"{shape}-{size_mib}")
    write_random(old, size, rng)
    with open(old, "rb") as source, open(new, "wb") as out:
        position = 0
        for offset, kind, data in edits_of(shape, size, rng):
            copy_range(source, out, offset - position)
            out.write(data)
            position = offset
            if kind == "overwrite":
                source.seek(len(data), os.SEEK_CUR)
                position += len(data)
        copy_range(source, out, size - position)


main()

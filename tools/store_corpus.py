#!/usr/bin/env python3
"""Damages copies of a real prefs store and checks that the game refuses every damaged one.

A store is made by the game itself (the win bot plays a few levels into a fresh data folder, then a
few hundred shop entries are added so the file spans several pages); then each copy gets one kind
of damage: bit flips, a truncation, or a zeroed range. For each, `stopgo prefs` must exit 1 naming
the file, leaving its bytes as they were and nothing beside it, whenever SQLite's own integrity
check finds fault with the copy; a copy that passes that check may open. Prints one summary line.

    python3 tools/store_corpus.py build/stopgo [COUNT] [SEED]
"""
import os
import random
import sqlite3
import subprocess
import sys
import tempfile


def integrity(path):
    scratch = path + ".scratch"
    with open(path, "rb") as src, open(scratch, "wb") as dst:
        dst.write(src.read())
    try:
        con = sqlite3.connect("file:" + scratch + "?mode=ro", uri=True)
        con.text_factory = lambda b: b.decode("utf-8", "replace")
        try:
            return con.execute("PRAGMA integrity_check").fetchone()[0]
        finally:
            con.close()
    except (sqlite3.DatabaseError, UnicodeDecodeError) as e:
        return str(e)
    finally:
        for suffix in ("", "-wal", "-shm"):
            if os.path.exists(scratch + suffix):
                os.remove(scratch + suffix)


def main():
    stopgo = os.path.abspath(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 400
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    with tempfile.TemporaryDirectory() as root:
        data = os.path.join(root, "data")
        subprocess.run([stopgo, "--headless", "--bot", "win", "--levels", "3", "--seed", "1", "--data-dir", data],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        store = os.path.join(data, "prefs.sqlite3")
        con = sqlite3.connect(store)
        con.executemany("INSERT INTO prefs VALUES (?, 0, 1)", [("%dItem%d" % (i, i),) for i in range(300)])
        con.commit()
        con.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        con.close()
        with open(store, "rb") as f:
            good = f.read()
        damaged = refused = wrongly_accepted = touched = 0
        for n in range(count):
            data_copy = bytearray(good)
            kind = n % 3
            if kind == 0:
                for _ in range(rng.randint(1, 8)):
                    i = rng.randrange(len(data_copy))
                    data_copy[i] ^= 1 << rng.randrange(8)
            elif kind == 1:
                del data_copy[rng.randrange(1, len(data_copy)):]
            else:
                at = rng.randrange(len(data_copy))
                length = min(rng.randint(1, 4096), len(data_copy) - at)
                data_copy[at:at + length] = bytes(length)
            folder = os.path.join(root, "case")
            os.makedirs(folder, exist_ok=True)
            path = os.path.join(folder, "prefs.sqlite3")
            for name in os.listdir(folder):
                os.remove(os.path.join(folder, name))
            with open(path, "wb") as f:
                f.write(data_copy)
            verdict = integrity(path)
            run = subprocess.run([stopgo, "prefs", "--data-dir", folder], capture_output=True, text=True, errors="replace")
            if verdict != "ok":
                damaged += 1
            if run.returncode == 1 and path in run.stderr:
                refused += 1
                with open(path, "rb") as f:
                    if f.read() != bytes(data_copy) or sorted(os.listdir(folder)) != ["prefs.sqlite3"]:
                        touched += 1
            elif verdict != "ok":
                wrongly_accepted += 1
        print("%d damaged copies: %d fail SQLite's integrity check, %d refused, %d accepted although damaged, "
              "%d refused but touched" % (count, damaged, refused, wrongly_accepted, touched))
        return 1 if wrongly_accepted or touched else 0


if __name__ == "__main__":
    sys.exit(main())

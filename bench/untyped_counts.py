#!/usr/bin/env python3
"""untyped_counts: how many files that their name does not type were indexed by name only.

Reads two indexes that index_bench --keep --pass-only made over the same folders (one by the program
before the content filter read such files, one after) and counts, per kind, the files whose content was
not read:

  extensionless   no extension (README, Makefile, Kconfig, COPYING ...)
  #!              a script: its first bytes are "#!", and its extension is none or has no row of its own
  unknown ext     an extension that had no row before the pass (.pod, .y, .in, .1 ...)
  compressed      .gz, .bz2, .xz, .zst

A file's content counts as read when its indexer reads content (not 0 or 500), its extension is text-indexed
(or it has none and got the content filter, 700), and it carries none of the tags #NoData, #TooBig, #NoOpen.
The files still indexed by name only afterwards are listed by their MIME type (file --mime-type), so that
one sees whether they are binary or opaque.

  untyped_counts.py BEFORE_HOME AFTER_HOME
"""
import collections
import os
import sqlite3
import subprocess
import sys

COMPRESSED = ('.gz', '.bz2', '.xz', '.zst')


def file_ext(name):
    dot = name.rfind('.')
    if dot <= 0 or dot + 1 >= len(name):
        return ''
    ext = name[dot:]
    if len(ext) > 17 or any(c in ext for c in ' \t\r\n'):
        return ''
    return ext.lower()


def rows(home):
    db = sqlite3.connect(f'file:{os.path.join(home, "data", "ZuSl.db")}?mode=ro', uri=True)
    exts = {r[0]: (r[1], r[2]) for r in db.execute('SELECT ExtID,FtsAppID,IsFtsExt FROM Extension')}
    ext_text = {r[0]: r[1] for r in db.execute('SELECT ExtID,ExtText FROM Extension')}
    out = {}
    for path, name, ext_id, app, no_data, too_big, no_open in db.execute(
            'SELECT P.Path,U.UriExtText,U.ExtID,U.FtsAppID,U.TagNoData,U.TagTooBig,U.TagNoOpen '
            'FROM Uri U JOIN Path P ON P.PathID=U.PathID'):
        if ext_id and ext_id in exts:
            fts = exts[ext_id][1] == 1
        else:
            fts = app == 700
        read = app not in (0, 500) and fts and not (no_data or too_big or no_open)
        out[path + name] = read
    return out, db, ext_text


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    before, db_before, _ = rows(sys.argv[1])
    after, _, _ = rows(sys.argv[2])
    # Extensions that had no row of their own before the pass: the pass inserted them, with indexer 0,
    # after the rows that the patch chain wrote.
    seeded = {r[0] for r in db_before.execute('SELECT ExtText FROM Extension WHERE FtsAppID<>0')}
    counts = collections.defaultdict(lambda: [0, 0, 0])  # files, name only before, name only after
    left = collections.defaultdict(list)
    for path in sorted(before):
        if path not in after:
            continue
        name = path[path.rfind('/') + 1:]
        ext = file_ext(name)
        if ext in COMPRESSED:
            kind = 'compressed'
        elif ext and ext in seeded:
            continue  # typed by its extension: not what this counts
        else:
            try:
                with open(path, 'rb') as f:
                    head = f.read(2)
            except OSError:
                head = b''
            kind = '#!' if head == b'#!' else ('extensionless' if not ext else 'unknown ext')
        c = counts[kind]
        c[0] += 1
        c[1] += 0 if before[path] else 1
        c[2] += 0 if after[path] else 1
        if not after[path]:
            left[kind].append(path)
    total = [0, 0, 0]
    print(f'{"kind":<16}{"files":>8}{"name only before":>18}{"name only after":>17}')
    for kind in ('extensionless', '#!', 'unknown ext', 'compressed'):
        c = counts[kind]
        total = [a + b for a, b in zip(total, c)]
        print(f'{kind:<16}{c[0]:>8}{c[1]:>18}{c[2]:>17}')
    print(f'{"all":<16}{total[0]:>8}{total[1]:>18}{total[2]:>17}')
    for kind, paths in left.items():
        if not paths:
            continue
        mimes = collections.Counter()
        res = subprocess.run(['file', '-b', '--mime-type', '-f', '-'], input='\n'.join(paths), text=True,
                             capture_output=True)
        for line in res.stdout.splitlines():
            mimes[line.strip()] += 1
        print(f'\nstill name only, {kind}: ' + ', '.join(f'{m} {n}' for m, n in mimes.most_common(12)))
    return 0


if __name__ == '__main__':
    sys.exit(main())

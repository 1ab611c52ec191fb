#!/usr/bin/env python3
"""Smallest runner: the compact writer beside qpdf's strongest lossless rewrite, per file.

Over every PDF of the given folders (default: ../shared/corpus/real) and a generated large
file (bench/make_large_pdf.py, written once to /tmp), it runs the compact writer's driver at
effort normal and max, and `qpdf --object-streams=generate --recompress-flate
--compression-level=9`; each output counts as the source when it is not smaller (never
larger). It prints per file the sizes, wall times and peak memory (GNU time), then:
- totals and the ratio of each compact total to qpdf's, and the files where the compact
  output is larger than qpdf's;
- wall time totals against qpdf's, and the files over the memory bound 4 x source + 64 MB;
- a step table over the folders' files: the compact writer with every step off, then the
  steps turned on one by one (object streams, duplicate merge, libdeflate recompression,
  predictor choice, content in its shortest text, Zopfli), with the bytes each one saves.
Effort max (Zopfli on every stream) takes minutes per 10 MB, so it runs only on files below
--max-below megabytes; a file above counts as its source in that column and is marked so.

Build the driver in an optimised tree first:
    cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DUZ_BUILD_BENCHMARKS=ON
    ninja -C build-release pdfcore_smallest_bench
    bench/smallest_runner.py [--driver build-release/bench/pdfcore_smallest_bench]
                             [--large-megabytes 100] [--max-below 20] [--no-steps] [--verify]
                             [--cpdf /tmp/cpdf/node_modules] [folder ...]
With --cpdf (after `npm install coherentpdf` in a scratch folder), the peer's squeeze with
generated object streams runs as a third line, and Smallest is also compared with the smaller
of the two peers' totals.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
from corpus_runner import timed  # noqa: E402

# The step table: each line turns one more step on. The last two are the comparison's
# columns (all steps at effort normal and max) and are taken from it rather than run again.
STEPS = (
    ("compact syntax only", ["--without", "objstm,merge,recompress,predictors,content"], None),
    ("+ object streams", ["--without", "merge,recompress,predictors,content"], None),
    ("+ duplicate merge", ["--without", "recompress,predictors,content"], None),
    ("+ libdeflate recompression", ["--without", "predictors,content"], None),
    ("+ predictor choice", ["--without", "content"], None),
    ("+ content in shortest text", [], "smallest"),
    ("+ Zopfli (effort max)", ["--effort", "max"], "smallest-max"),
)
MEMORY_FACTOR = 4.0
MEMORY_EXTRA = 64 * 1048576


def large_file(megabytes):
    path = "/tmp/uz-large-%dMB.pdf" % megabytes
    if not os.path.exists(path):
        subprocess.run([sys.executable, os.path.join(HERE, "make_large_pdf.py"), path,
                        "--megabytes", str(megabytes)], check=True)
    return path


def run(command, out):
    """Runs one command; returns (output size or None when it failed, seconds, peak KiB).
    An empty command is a run left out: no output, no time."""
    if not command:
        return None, 0.0, 0
    if os.path.exists(out):
        os.remove(out)
    status, seconds, peak = timed(command)
    ok = status in (0, 3) and os.path.exists(out)  # qpdf exits 3 on warnings
    return (os.path.getsize(out) if ok else None), seconds, peak


def compare(files, lines, work):
    """Runs every line on every file; returns {name: [(size, out or None, seconds, peak)]}."""
    names = [name for name, _ in lines]
    results = {name: [] for name in names}
    print("%-30s %11s " % ("file", "source") + " ".join("%27s" % n for n in names))
    for path in files:
        size = os.path.getsize(path)
        cells = []
        for name, make in lines:
            out = os.path.join(work, name + ".pdf")
            out_size, seconds, peak = run(make(path, out), out)
            results[name].append((size, out_size, seconds, peak))
            shown = ("FAIL" if seconds > 0 else "skipped") if out_size is None else "%d" % out_size
            cells.append("%11s %7.2fs %5dM" % (shown, seconds, peak // 1024))
        print("%-30s %11d " % (os.path.basename(path)[:30], size) + " ".join("%27s" % c for c in cells))
        sys.stdout.flush()
    return results


def never_larger(row):
    size, out_size = row[0], row[1]
    return size if out_size is None else min(size, out_size)


def report(files, results, base):
    print()
    base_total = sum(never_larger(r) for r in results[base])
    base_time = sum(r[2] for r in results[base])
    source_total = sum(r[0] for r in results[base])
    print("sources total %d bytes" % source_total)
    for name, rows in results.items():
        total = sum(never_larger(r) for r in rows)
        seconds = sum(r[2] for r in rows)
        failed = [os.path.basename(f) for f, r in zip(files, rows) if r[1] is None and r[2] > 0]
        print("%-14s never-larger total %11d  of sources %.4f  vs %s %.4f  wall %8.2fs"
              "  vs %s %.2f%s" % (
                  name, total, total / source_total, base, total / base_total, seconds, base,
                  seconds / max(base_time, 1e-9),
                  ("  FAILED: " + ", ".join(failed)) if failed else ""))
        # A line left out on some files (effort max above its size bound) is also compared on
        # the files it ran on alone.
        ran = [(r, b) for r, b in zip(rows, results[base]) if r[2] > 0]
        if len(ran) < len(rows):
            own = sum(never_larger(r) for r, _ in ran)
            theirs = sum(never_larger(b) for _, b in ran)
            print("%-14s on the %d files it ran on: total %d vs %s %d, ratio %.4f; wall %.2fs vs"
                  " %.2fs" % (name, len(ran), own, base, theirs, own / max(theirs, 1),
                              sum(r[2] for r, _ in ran), sum(b[2] for _, b in ran)))
    for name, rows in results.items():
        if name == base:
            continue
        larger = ["%s (%d > %d)" % (os.path.basename(f), never_larger(r), never_larger(b))
                  for f, r, b in zip(files, rows, results[base])
                  if r[2] > 0 and never_larger(r) > never_larger(b)]
        heavy = ["%s (%dM > %dM)" % (os.path.basename(f), r[3] // 1024,
                                     (MEMORY_FACTOR * r[0] + MEMORY_EXTRA) // 1048576)
                 for f, r in zip(files, rows) if r[3] * 1024 > MEMORY_FACTOR * r[0] + MEMORY_EXTRA]
        slower = ["%s (%.2fs > %.2fs)" % (os.path.basename(f), r[2], b[2])
                  for f, r, b in zip(files, rows, results[base]) if r[2] > b[2]]
        print("%s: larger than %s on: %s" % (name, base, ", ".join(larger) or "none"))
        print("%s: slower than %s on: %s" % (name, base, ", ".join(slower) or "none"))
        print("%s: peak memory over 4 x source + 64 MB on: %s" % (name, ", ".join(heavy) or "none"))


def peers_report(files, results, name, peers):
    """`name` against the smaller of the peers' totals, and the files where it is larger than
    any peer's output."""
    totals = {peer: sum(never_larger(r) for r in results[peer]) for peer in peers}
    best = min(totals, key=totals.get)
    own = sum(never_larger(r) for r in results[name])
    print("%s against the smaller peer total (%s %d): %.4f" % (name, best, totals[best],
                                                               own / max(totals[best], 1)))
    for peer in peers:
        larger = ["%s (%d > %d)" % (os.path.basename(f), never_larger(r), never_larger(p))
                  for f, r, p in zip(files, results[name], results[peer])
                  if never_larger(r) > never_larger(p)]
        print("%s: larger than %s on: %s" % (name, peer, ", ".join(larger) or "none"))


def step_table(files, driver, work, results):
    """The step table over `files`, the first len(files) rows of `results`."""
    print()
    print("step table over %d files (raw output totals; saved = the line above minus this line)"
          % len(files))
    out = os.path.join(work, "step.pdf")
    source_total = sum(os.path.getsize(f) for f in files)
    print("%-28s %12s %12s %10s" % ("step", "total", "saved", "wall"))
    print("%-28s %12d" % ("sources", source_total))
    previous = None
    for label, extra, column in STEPS:
        if column in results:
            rows = results[column][:len(files)]
            if any(r[1] is None for r in rows):
                print("%-28s (not measured on every file)" % label)
                continue
            total = sum(r[1] for r in rows)
            seconds = sum(r[2] for r in rows)
        else:
            total = 0
            seconds = 0.0
            for path in files:
                size, spent, _ = run([driver, path, out] + extra, out)
                total += os.path.getsize(path) if size is None else size
                seconds += spent
        saved = "" if previous is None else "%d" % (previous - total)
        print("%-28s %12d %12s %9.2fs" % (label, total, saved, seconds))
        sys.stdout.flush()
        previous = total


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver",
                        default=os.path.join(ROOT, "build-release", "bin", "pdfcore_smallest_bench"))
    parser.add_argument("--large-megabytes", type=int, default=100,
                        help="size of the generated file; 0 leaves it out")
    parser.add_argument("--max-below", type=float, default=20.0,
                        help="effort max only on files below this many megabytes")
    parser.add_argument("--no-steps", action="store_true", help="skip the step table")
    parser.add_argument("--no-max", action="store_true", help="skip effort max in the comparison")
    parser.add_argument("--verify", action="store_true",
                        help="the driver also reads its output back and compares it, as the job does")
    parser.add_argument("--cpdf", metavar="NODE_MODULES",
                        help="a scratch npm install of coherentpdf: adds its squeeze as a peer")
    parser.add_argument("folders", nargs="*",
                        default=[os.path.join(ROOT, "..", "shared", "corpus", "real")])
    args = parser.parse_args()

    files = []
    for folder in args.folders:
        files += sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.lower().endswith(".pdf"))
    folder_files = list(files)
    if args.large_megabytes > 0:
        files.append(large_file(args.large_megabytes))
    verify = ["--verify"] if args.verify else []
    driver = args.driver
    lines = [("smallest", lambda s, o: [driver, s, o] + verify)]
    if not args.no_max:
        max_bytes = args.max_below * 1048576
        lines.append(("smallest-max", lambda s, o: [driver, s, o, "--effort", "max"] + verify
                      if os.path.getsize(s) < max_bytes else []))
    lines.append(("qpdf", lambda s, o: ["qpdf", "--object-streams=generate", "--recompress-flate",
                                        "--compression-level=9", s, o]))
    if args.cpdf:
        os.environ["NODE_PATH"] = os.path.abspath(args.cpdf)
        squeeze = os.path.join(HERE, "cpdf_squeeze.js")
        lines.append(("cpdf", lambda s, o: ["node", squeeze, s, o]))

    work = tempfile.mkdtemp(prefix="uz-smallest-")
    try:
        results = compare(files, lines, work)
        report(files, results, "qpdf")
        if args.cpdf:
            peers_report(files, results, "smallest", ["qpdf", "cpdf"])
        if not args.no_steps:
            step_table(folder_files, driver, work, results)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

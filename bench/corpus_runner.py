#!/usr/bin/env python3
"""Corpus runner: compresses every PDF of a folder with our CLI and with qpdf, side by side.

For each file and each command it records the output size, the wall time and the peak
resident memory (GNU time), then prints a table, per-command totals, and the median and
total time ratios against the first qpdf line. Build the optimised CLI first (./run.sh --help).

    bench/corpus_runner.py [--cli build/bin/uzeredidiz-cli] [--algorithms extreme,ultra,flate]
                           [folder ...]   (default: ../shared/corpus/real)
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def timed(command):
    """Runs a command under GNU time; returns (exit status, seconds, peak KiB).

    The wall time is taken here (GNU time's %e has only 10 ms steps, too coarse for the small
    corpus files); GNU time gives the peak resident size of the command."""
    with tempfile.NamedTemporaryFile(mode="r", suffix=".time") as report:
        start = time.perf_counter()
        status = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + command,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
        seconds = time.perf_counter() - start
        fields = report.read().split()
    peak = int(fields[-1]) if fields and fields[-1].isdigit() else 0
    return status, seconds, peak


def commands(cli, algorithms):
    lines = []
    for algorithm in algorithms:
        extra = ["--level", "maximum"] if algorithm == "flate" else []
        lines.append((algorithm, lambda s, o, a=algorithm, e=extra:
                      [cli, "--quiet", "--algorithm", a] + e + [s, o]))
    lines.append(("qpdf-9", lambda s, o: ["qpdf", "--recompress-flate", "--compression-level=9",
                                          "--object-streams=disable", s, o]))
    lines.append(("qpdf-9-os", lambda s, o: ["qpdf", "--recompress-flate", "--compression-level=9",
                                             "--object-streams=generate", s, o]))
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", default=os.path.join(ROOT, "build", "bin", "uzeredidiz-cli"))
    parser.add_argument("--algorithms", default="extreme")
    parser.add_argument("folders", nargs="*", default=[os.path.join(ROOT, "..", "shared", "corpus", "real")])
    args = parser.parse_args()

    files = []
    for folder in args.folders:
        files += sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.lower().endswith(".pdf"))
    lines = commands(args.cli, args.algorithms.split(","))
    names = [name for name, _ in lines]
    results = {name: [] for name in names}

    work = tempfile.mkdtemp(prefix="uz-corpus-")
    try:
        print("%-28s %10s " % ("file", "source") + " ".join("%25s" % n for n in names))
        for path in files:
            size = os.path.getsize(path)
            cells = []
            for name, make in lines:
                out = os.path.join(work, name + ".pdf")
                if os.path.exists(out):
                    os.remove(out)
                status, seconds, peak = timed(make(path, out))
                out_size = os.path.getsize(out) if os.path.exists(out) else -1
                # qpdf exits 3 on warnings with a usable output; our CLI exits 0 when done.
                failed = status not in ((0, 3) if name.startswith("qpdf") else (0,)) or out_size < 0
                if failed:
                    out_size = size  # counted as the source, marked FAIL in the table
                results[name].append((path, size, out_size, seconds, peak, status, failed))
                cells.append("%10d%s %6.2fs %5dM" % (out_size, "!" if failed else " ", seconds, peak // 1024))
            print("%-28s %10d " % (os.path.basename(path)[:28], size) + " ".join("%25s" % c for c in cells))
            sys.stdout.flush()
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print()
    base = "qpdf-9"  # the first qpdf line: the yardstick for time, memory and size goals
    for name in names:
        rows = results[name]
        total_out = sum(max(r[2], 0) for r in rows)
        total_time = sum(r[3] for r in rows)
        worst_mem = max((r[4] / 1024.0 - 64) / max(r[1] / 1048576.0, 1e-9) for r in rows) if rows else 0
        ratios = [r[3] / b[3] for r, b in zip(rows, results[base]) if b[3] > 0]
        print("%-10s total output %12d  total time %7.2fs  time ratio vs %s: median %.2f total %.2f"
              "  worst (peak-64MB)/source %.2f" % (
                  name, total_out, total_time, base,
                  statistics.median(ratios) if ratios else 0.0,
                  total_time / max(sum(b[3] for b in results[base]), 1e-9), worst_mem))
    never_larger = sum(min(r[1], r[2]) for r in results[base])
    print("qpdf made never-larger: total %d" % never_larger)
    for name in names:
        failures = [os.path.basename(r[0]) + " (exit %d)" % r[5] for r in results[name] if r[6]]
        if failures:
            print("%s FAILED (size counted as the source, marked !): %s" % (name, ", ".join(failures)))

    print()
    for name, time_factor, memory_factor in (("extreme", 1.0, 4.0), ("ultra", 4.0, 6.0)):
        if name not in results:
            continue
        report_goals(name, results[name], results[base], never_larger, time_factor, memory_factor)


def report_goals(name, rows, base_rows, never_larger, time_factor, memory_factor):
    """Prints the speed, memory and (for ultra) size goals of one algorithm as met or not."""
    def verdict(ok):
        return "met" if ok else "NOT met"

    total_time = sum(r[3] for r in rows)
    base_time = sum(b[3] for b in base_rows)
    slow = [os.path.basename(r[0]) for r, b in zip(rows, base_rows) if r[3] > time_factor * b[3]]
    print("%s time <= %gx qpdf: total %.2fs vs %.2fs -> %s; files over it: %s" % (
        name, time_factor, total_time, time_factor * base_time,
        verdict(total_time <= time_factor * base_time), ", ".join(slow) or "none"))
    heavy = ["%s (%dM > %dM)" % (os.path.basename(r[0]), r[4] // 1024,
                                 (memory_factor * r[1] + 64 * 1048576) // 1048576)
             for r in rows if r[4] * 1024 > memory_factor * r[1] + 64 * 1048576]
    print("%s peak memory <= %gx source + 64MB: %s; files over it: %s" % (
        name, memory_factor, verdict(not heavy), ", ".join(heavy) or "none"))
    if name == "ultra":
        total_out = sum(r[2] for r in rows)
        print("ultra total output %d <= never-larger qpdf total %d -> %s" % (
            total_out, never_larger, verdict(total_out <= never_larger)))


if __name__ == "__main__":
    main()

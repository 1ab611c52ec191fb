#!/usr/bin/env python3
"""Peak memory and temporary space of every road of the CLI, one file at a time.

For each source and each algorithm the CLI runs alone under GNU time (peak resident size)
with TMPDIR pointing at a fresh empty folder; a second thread samples the bytes held under
that folder every few milliseconds, and the largest sum it saw is the temporary space (the
job keeps every candidate and its work file there). Each figure is set against its goal:
peak memory at most 6 x the source + 64 MiB, temporary space at most 30 x the source.
With --folder, a folder job over all sources (in one folder, --jobs 1) is measured too:
its peak must stay near the single-file peak of its largest file.

    bench/road_memory.py [--cli build-release/bin/uzeredidiz-cli]
                         [--algorithms flate,runlength,extreme,ultra] [--folder] FILE ...

Use an optimised build: sanitizers change the memory figures. A sample every 5 ms can miss
a candidate that lives shorter than that; the figure is then a lower bound.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
MIB = 1048576
SAMPLE_SECONDS = 0.005


def bytes_under(folder):
    total = 0
    for top, _, names in os.walk(folder):
        for name in names:
            try:
                total += os.lstat(os.path.join(top, name)).st_size
            except FileNotFoundError:
                pass  # removed between the listing and the look
    return total


class SpaceSampler(threading.Thread):
    """Keeps the largest number of bytes seen under a folder until stopped."""

    def __init__(self, folder):
        super().__init__(daemon=True)
        self.folder = folder
        self.peak = 0
        self.running = True

    def run(self):
        while self.running:
            self.peak = max(self.peak, bytes_under(self.folder))
            time.sleep(SAMPLE_SECONDS)

    def stop(self):
        self.running = False
        self.join()
        self.peak = max(self.peak, bytes_under(self.folder))


def measure(command, temp):
    """Runs command under GNU time with TMPDIR=temp; returns (status, seconds, peak KiB, temp bytes)."""
    environment = dict(os.environ, TMPDIR=temp)
    sampler = SpaceSampler(temp)
    sampler.start()
    with tempfile.NamedTemporaryFile(mode="r", suffix=".time") as report:
        start = time.perf_counter()
        status = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + command,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                env=environment).returncode
        seconds = time.perf_counter() - start
        fields = report.read().split()
    sampler.stop()
    peak = int(fields[-1]) if fields and fields[-1].isdigit() else -1
    return status, seconds, peak, sampler.peak


def road_command(cli, algorithm, source, output):
    extra = ["--level", "maximum"] if algorithm in ("flate", "runlength") else []
    return [cli, "--quiet", "--algorithm", algorithm] + extra + [source, output]


def verdict(peak_kib, temp_bytes, source_bytes):
    memory_goal = 6 * source_bytes + 64 * MIB
    temp_goal = 30 * source_bytes
    memory_ok = 0 <= peak_kib * 1024 <= memory_goal
    temp_ok = temp_bytes <= temp_goal
    return memory_ok, temp_ok


def print_row(name, algorithm, source_bytes, status, seconds, peak_kib, temp_bytes, output_bytes):
    memory_ok, temp_ok = verdict(peak_kib, temp_bytes, source_bytes)
    print("%-26s %-9s %9.1f %5d %8.1f %9.1f %6.2f %-4s %9.1f %6.2f %-4s %9.1f" % (
        name[:26], algorithm, source_bytes / MIB, status, seconds, peak_kib / 1024,
        peak_kib * 1024 / max(source_bytes, 1), "ok" if memory_ok else "OVER",
        temp_bytes / MIB, temp_bytes / max(source_bytes, 1), "ok" if temp_ok else "OVER",
        output_bytes / MIB), flush=True)
    return status == 0 and memory_ok and temp_ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", default=os.path.join(ROOT, "build-release", "bin", "uzeredidiz-cli"))
    parser.add_argument("--algorithms", default="flate,runlength,extreme,ultra")
    parser.add_argument("--folder", action="store_true",
                        help="also run one folder job over all FILEs")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    if not os.access(args.cli, os.X_OK):
        sys.exit("no CLI at %s; build it first" % args.cli)

    print("%-26s %-9s %9s %5s %8s %9s %6s %-4s %9s %6s %-4s %9s" % (
        "file", "road", "src MiB", "exit", "seconds", "peak MiB", "x src", "goal",
        "temp MiB", "x src", "goal", "out MiB"))
    all_met = True
    work = tempfile.mkdtemp(prefix="uz-road-memory-")
    try:
        for path in args.files:
            source_bytes = os.path.getsize(path)
            for algorithm in args.algorithms.split(","):
                temp = os.path.join(work, "tmp")
                os.mkdir(temp)
                output = os.path.join(work, "out.pdf")
                status, seconds, peak, space = measure(
                    road_command(args.cli, algorithm, path, output), temp)
                output_bytes = os.path.getsize(output) if os.path.exists(output) else -1
                all_met &= print_row(os.path.basename(path), algorithm, source_bytes, status,
                                     seconds, peak, space, output_bytes)
                shutil.rmtree(temp)
                if os.path.exists(output):
                    os.remove(output)
        if args.folder:
            sources = os.path.join(work, "sources")
            os.mkdir(sources)
            # Copies, not links: a folder job takes regular files only.
            for path in args.files:
                shutil.copyfile(path, os.path.join(sources, os.path.basename(path)))
            temp = os.path.join(work, "tmp")
            os.mkdir(temp)
            largest = max(os.path.getsize(p) for p in args.files)
            status, seconds, peak, space = measure(
                [args.cli, "--quiet", "--jobs", "1", sources, os.path.join(work, "folder-out")], temp)
            all_met &= print_row("folder (largest file)", "folder", largest, status, seconds, peak,
                                 space, bytes_under(os.path.join(work, "folder-out")))
    finally:
        shutil.rmtree(work)
    print("every goal met" if all_met else "a goal was missed (OVER) or a run failed")
    return 0 if all_met else 1


if __name__ == "__main__":
    sys.exit(main())

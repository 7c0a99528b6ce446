#!/usr/bin/env python3
"""Host CPU of "velmoran -p" against flashrom's dummy programmer.

For each road, velmoran programs an image into the part of a simulated PC and
flashrom writes and verifies the same bytes into its dummy programmer's
emulated SPI chip, starting from the same old contents. The two run in turn,
each from a fresh copy of its inputs, and the ratio of their CPU times (user +
system of the whole process) is taken pair by pair; the median of the ratios
is compared with the road's target.

flashrom is Debian's package, installed here with apt-get when missing; it is
a peer to measure against and is only run.

Usage: bench/compare-flashrom.py [--runs N] [--road ROAD ...] [BUILD_DIR]
BUILD_DIR (default build-bench) holds velmoran and velmoran-bench
(configure with -DVELMORAN_BENCH=ON).
"""

import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile

# road for velmoran-bench --setup, part, flashrom's emulated chip, size, target ratio
ROADS = [
    ("seprom", "M25P10", "M25P10.RES", 128 * 1024, 0.1),
    ("tx10", "W25X80", "VARIABLE_SIZE,size=1048576", 1024 * 1024, 0.5),
    ("bitbanged-spi", "W25X80", "VARIABLE_SIZE,size=1048576", 1024 * 1024, 3.0),
]


def ensure_flashrom():
    if shutil.which("flashrom"):
        return shutil.which("flashrom")
    command = ["apt-get", "install", "-y", "flashrom"]
    if os.geteuid() != 0:
        command = ["sudo"] + command
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return shutil.which("flashrom")


def cpu_of(command, cwd, env=None):
    """Runs command to its end; gives the CPU seconds of the child and its exit code."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    with open(os.devnull, "rb") as stdin, open(os.devnull, "wb") as out:
        code = subprocess.run(command, cwd=cwd, env=env, stdin=stdin, stdout=out, stderr=out).returncode
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime), code


def same(path_a, path_b):
    with open(path_a, "rb") as a, open(path_b, "rb") as b:
        return a.read() == b.read()


def compare(build, flashrom, road, runs, work):
    key, part, chip, size, target = road
    setup = os.path.join(work, key)
    args = subprocess.run([os.path.join(build, "velmoran-bench"), "--setup", key, part, setup], check=True,
                          capture_output=True, text=True).stdout.split()
    for name in ("pc.json", "rom.bin"):
        shutil.copy(os.path.join(setup, name), os.path.join(setup, name + ".orig"))
    expected = os.path.join(setup, "expected.bin")
    shutil.copy(os.path.join(setup, "rom.bin"), os.path.join(setup, "emulated.orig"))

    velmoran = [os.path.join(build, "velmoran")] + args
    env = dict(os.environ, VELMORAN_MACHINE=os.path.join(setup, "pc.json"))
    peer = [flashrom, "-p", "dummy:emulate=%s,image=emulated.bin" % chip, "-w", expected]

    ratios, ours, theirs = [], [], []
    for _ in range(runs + 1):  # the first pair warms the caches and is not counted
        for name in ("pc.json", "rom.bin"):
            shutil.copy(os.path.join(setup, name + ".orig"), os.path.join(setup, name))
        shutil.copy(os.path.join(setup, "emulated.orig"), os.path.join(setup, "emulated.bin"))
        a, code_a = cpu_of(velmoran, setup, env)
        b, code_b = cpu_of(peer, setup)
        if code_a != 0 or not same(os.path.join(setup, "rom.bin"), expected):
            sys.exit("velmoran -p on the %s road failed (exit %d)" % (key, code_a))
        if code_b != 0 or not same(os.path.join(setup, "emulated.bin"), expected):
            sys.exit("flashrom on the %s road failed (exit %d)" % (key, code_b))
        ours.append(a)
        theirs.append(b)
        ratios.append(a / b)
    ours, theirs, ratios = ours[1:], theirs[1:], ratios[1:]
    median = statistics.median(ratios)
    print("%-14s %-7s %6d KB %12.3f %12.3f %8.3f %8.3f %8.3f %8.2f  %s" % (
        key, part, size // 1024, statistics.median(ours), statistics.median(theirs), min(ratios), median,
        max(ratios), target, "within" if median <= target else "ABOVE"))
    sys.stdout.flush()
    return median <= target


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", nargs="?", default="build-bench")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--road", action="append", choices=[road[0] for road in ROADS],
                        help="only this road (repeatable); all three by default")
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    flashrom = ensure_flashrom()
    print("%-14s %-7s %9s %12s %12s %8s %8s %8s %8s" % (
        "road", "part", "image", "velmoran s", "flashrom s", "min", "median", "max", "target"))
    with tempfile.TemporaryDirectory(prefix="velmoran-flashrom-") as work:
        roads = [road for road in ROADS if not options.road or road[0] in options.road]
        results = [compare(build, flashrom, road, options.runs, work) for road in roads]
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())

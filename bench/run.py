#!/usr/bin/env python3
"""Times qel on the benchmark program for each target at several sizes, and
tcc (and gcc -O0 with --gcc) on the C twin when installed. Prints, per compile, the
best wall, user and system time of R runs, the peak resident memory of the
compiler process and the wall time per procedure.

    bench/run.py --qel PATH [--sizes 1000,5000] [--targets morphos,amigaos]
                 [--runs 3] [--work DIR] [--no-c]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import generate  # noqa: E402

TARGET_OPTIONS = {"morphos": "MORPHOS", "amigaos4": "AMIGAOS4", "amigaos": "AMIGAOS"}


def measure(cmd, cwd, launcher):
    """Runs cmd once through the launcher; returns (wall, user, sys, peak KiB)."""
    proc = subprocess.run([launcher] + cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if proc.returncode != 0:
        sys.stdout.write(proc.stdout.decode(errors="replace") + proc.stderr.decode(errors="replace"))
        raise SystemExit(f"failed ({proc.returncode}): {' '.join(cmd)}")
    wall, user, sys_, peak = proc.stderr.decode().strip().splitlines()[-1].split()
    return float(wall), float(user), float(sys_), int(peak)


def build_launcher(work):
    exe = os.path.join(work, "measure")
    cc = shutil.which("cc") or shutil.which("gcc") or shutil.which("clang")
    if not cc:
        raise SystemExit("a C compiler (cc) is needed to build bench/measure.c")
    subprocess.run([cc, "-O2", "-o", exe, os.path.join(HERE, "measure.c")], check=True)
    return exe


def best(cmd, cwd, runs, launcher):
    results = [measure(cmd, cwd, launcher) for _ in range(runs)]
    fastest = min(results, key=lambda r: r[0])
    return fastest[0], fastest[1], fastest[2], max(r[3] for r in results)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--qel", required=True)
    ap.add_argument("--sizes", default="1000,5000,10000,40000")
    ap.add_argument("--targets", default="morphos,amigaos4,amigaos")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--work")
    ap.add_argument("--no-c", action="store_true")
    ap.add_argument("--gcc", action="store_true", help="also time gcc -O0 (slow at large sizes)")
    args = ap.parse_args()

    qel = os.path.abspath(args.qel)
    sizes = [int(s) for s in args.sizes.split(",") if s]
    targets = [t for t in args.targets.split(",") if t]
    for t in targets:
        if t not in TARGET_OPTIONS:
            raise SystemExit(f"unknown target {t}; known: {', '.join(TARGET_OPTIONS)}")
    work = args.work or tempfile.mkdtemp(prefix="qel-bench-")
    os.makedirs(work, exist_ok=True)
    launcher = build_launcher(work)
    # A private resident module cache, as a user's own would be: the first
    # run fills it, the timed runs find the modules there. The shared
    # default cache holds whatever other runs left in it.
    cache = f"/qelbench-{os.getpid()}"
    os.environ["QEL_CACHE_NAME"] = cache
    try:
        run_all(args, qel, sizes, targets, work, launcher)
    finally:
        shm = "/dev/shm" + cache
        if os.path.exists(shm):
            os.remove(shm)


def run_all(args, qel, sizes, targets, work, launcher):
    c_compilers = []
    if not args.no_c:
        if shutil.which("tcc"):
            c_compilers.append(("tcc", ["tcc"]))
        else:
            print("# tcc not found; install it to compare: apt-get install -y tcc")
        if args.gcc and shutil.which("gcc"):
            c_compilers.append(("gcc -O0", ["gcc", "-O0"]))

    print(f"# best of {args.runs} runs after one warm-up run; qel with a private module cache ({os.environ['QEL_CACHE_NAME']})")
    print(f"# peak = largest resident set of the compiler; work dir {work}")
    print(f"{'compiler':<16}{'N':>7}{'wall s':>9}{'user s':>9}{'sys s':>9}{'peak MB':>9}{'us/proc':>9}")
    rows = {}
    for n in sizes:
        base = generate.write(n, work)
        name = os.path.basename(base)
        for t in targets:
            cmd = [qel, name + ".e", TARGET_OPTIONS[t], "QUIET"]
            measure(cmd, work, launcher)  # fills the cache
            r = best(cmd, work, args.runs, launcher)
            rows[(f"qel {t}", n)] = r
            report(f"qel {t}", n, r)
        for label, cc in c_compilers:
            cmd = cc + [name + ".c", "-o", name + "_c"]
            measure(cmd, work, launcher)  # the same warm start as qel's
            r = best(cmd, work, args.runs, launcher)
            rows[(label, n)] = r
            report(label, n, r)
    summary(rows, sizes, targets, [c[0] for c in c_compilers])


def report(label, n, r):
    wall, user, sys_, peak = r
    print(f"{label:<16}{n:>7}{wall:>9.3f}{user:>9.3f}{sys_:>9.3f}{peak / 1024:>9.1f}{wall / n * 1e6:>9.1f}", flush=True)


def summary(rows, sizes, targets, c_labels):
    print("# ratios to each C compiler: wall time, CPU time (user + system) and peak memory;")
    print("# growth = wall (and CPU) time per procedure at N over that at the smallest N")
    for t in targets:
        q = f"qel {t}"
        w0, u0, s0, _ = rows[(q, sizes[0])]
        for n in sizes:
            wall, user, sys_, peak = rows[(q, n)]
            growth = (wall / n) / (w0 / sizes[0])
            cpu_growth = ((user + sys_) / n) / ((u0 + s0) / sizes[0])
            parts = [f"{q:<16}{n:>7}", f"growth {growth:5.2f} cpu {cpu_growth:5.2f}"]
            for c in c_labels:
                cw, cu, cs, cp = rows[(c, n)]
                parts.append(f"vs {c}: time {wall / cw:5.2f} cpu {(user + sys_) / (cu + cs):5.2f} mem {peak / cp:5.2f}")
            print("  ".join(parts))


if __name__ == "__main__":
    main()

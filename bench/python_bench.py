#!/usr/bin/python3
"""The Python module's speed, as ratios within one run (rounds interleaved, medians).

    PYTHONPATH=build/python bench/python_bench.py convert [--tool build/cli/ambimint-convert] [--amounts 1000000]
    PYTHONPATH=build/python bench/python_bench.py dask [--records 10000000]

convert: a million amounts in a NumPy array through ambimint.convert, against
the batch tool on one thread converting the same amounts (its twelve rows a
line), and against a loop over decimal.Decimal doing the exact conversion
the legal route does (the amount over the rate, rounded half away from zero
to the cents), on one thread each.

dask: examples/dask_ledger.py on a ledger of RECORDS records, on a cluster
of 3 workers against one of 1 (each worker one process of one thread), all
on this machine's loopback address.
"""

import argparse
import decimal
import os
import pathlib
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

import ambimint

ROOT = pathlib.Path(__file__).resolve().parents[1]


def load():
    return os.getloadavg()[0]


def amounts(n, seed=1):
    rng = np.random.default_rng(seed)
    whole = rng.integers(-10**7, 10**7, n)
    cents = rng.integers(0, 100, n)
    return np.array([f"{w}.{c:02d}" for w, c in zip(whole, cents)])


def bench_convert(args):
    texts = amounts(args.amounts)
    work = pathlib.Path(tempfile.mkdtemp())
    lines = work / "lines.tsv"
    lines.write_text("".join(f"DEM\t{t}\n" for t in texts))
    rate, cent = decimal.Decimal("1.95583"), decimal.Decimal("0.01")
    context = decimal.Context(prec=28, rounding=decimal.ROUND_HALF_UP)
    as_list = texts.tolist()

    def tool():
        with open(lines, "rb") as src:
            subprocess.run([args.tool, "--batch", "--threads", "1"], stdin=src, stdout=subprocess.DEVNULL, check=True)

    def module():
        ambimint.convert(texts, "DEM", "EUR")

    def module_legal():
        ambimint.convert(texts, "DEM", "EUR", legal=True)

    def decimal_loop():
        [context.quantize(context.divide(decimal.Decimal(t), rate), cent) for t in as_list]

    # The loop's answers are the legal route's: checked before it is timed.
    sample = as_list[:20000]
    assert [context.quantize(context.divide(decimal.Decimal(t), rate), cent) for t in sample] == \
        ambimint.convert(sample, "DEM", "EUR", legal=True)

    runs = {"tool": tool, "convert": module, "convert legal": module_legal, "Decimal loop": decimal_loop}
    times = {name: [] for name in runs}
    for _ in range(args.rounds):
        for name, run in runs.items():
            start = time.perf_counter()
            run()
            times[name].append(time.perf_counter() - start)
    shutil.rmtree(work)
    median = {name: statistics.median(t) for name, t in times.items()}
    for name, t in median.items():
        print(f"{name:14s} {t * 1000:8.1f} ms   {args.amounts / t / 1e6:6.2f} M amounts/s")
    print(f"convert at {median['tool'] / median['convert'] * 100:.0f} % of the batch tool's speed (goal: 50 %)")
    print(f"convert {median['Decimal loop'] / median['convert']:.2f}x, convert legal "
          f"{median['Decimal loop'] / median['convert legal']:.2f}x the Decimal loop (goal: 10x)")
    print(f"load average: {load():.2f} on {os.cpu_count()} cores")


def module_environment():
    # The workers and the example import the module this run imported, from any folder.
    return dict(os.environ, PYTHONPATH=str(pathlib.Path(ambimint.__file__).resolve().parents[1]))


def start_cluster(work, workers):
    dask = shutil.which("dask", path="/usr/bin:" + os.environ.get("PATH", ""))
    scheduler_file = work / f"scheduler-{workers}.json"
    processes = []
    environment = module_environment()

    def start(*args):
        with open(work / f"{args[0]}-{workers}-{len(processes)}.log", "wb") as log:
            processes.append(subprocess.Popen([dask, *args], cwd=work, stdout=log, stderr=subprocess.STDOUT,
                                              env=environment))
    start("scheduler", "--host", "127.0.0.1", "--port", "0", "--no-dashboard", "--scheduler-file", str(scheduler_file))
    for i in range(workers):
        start("worker", "--scheduler-file", str(scheduler_file), "--nthreads", "1", "--host", "127.0.0.1",
              "--no-dashboard", "--local-directory", str(work / f"w{workers}-{i}"))
    while not scheduler_file.exists():
        time.sleep(0.2)
    from distributed import Client
    with Client(scheduler_file=str(scheduler_file), timeout=60) as client:
        client.wait_for_workers(workers, timeout=300)
    return scheduler_file, processes


def stop_cluster(processes):
    for process in reversed(processes):
        process.terminate()
        try:
            process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def bench_dask(args):
    # A time limit's SIGTERM still stops the clusters.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    work = pathlib.Path(tempfile.mkdtemp())
    ledger = work / "ledger.csv"
    chunk = 1_000_000
    with open(ledger, "w") as out:
        out.write("id,amount,currency,note\n")
        for start in range(0, args.records, chunk):
            n = min(chunk, args.records - start)
            texts = amounts(n, seed=start)
            out.write("".join(f"{start + i},{t},DEM,r{i % 97}\n" for i, t in enumerate(texts)))
    print(f"ledger: {args.records} records, {ledger.stat().st_size / 1e6:.0f} MB")
    clusters = {workers: start_cluster(work, workers) for workers in (1, 3)}
    times = {workers: [] for workers in clusters}
    try:
        for _ in range(args.rounds):
            for workers, (scheduler_file, _) in clusters.items():
                output = work / f"out-{workers}"
                shutil.rmtree(output, ignore_errors=True)
                start = time.perf_counter()
                subprocess.run([sys.executable, str(ROOT / "examples" / "dask_ledger.py"), "--scheduler-file",
                                str(scheduler_file), "--amount", "amount", "--from", "DEM", "--to", "EUR",
                                "--blocksize", args.blocksize, str(ledger), str(output)], check=True,
                               stderr=subprocess.DEVNULL, timeout=1800, env=module_environment())
                times[workers].append(time.perf_counter() - start)
    except BaseException:
        for log in sorted(work.glob("*.log")):
            print(f"--- {log.name}\n{log.read_text(errors='replace')[-2000:]}", file=sys.stderr)
        raise
    finally:
        for _, processes in clusters.values():
            stop_cluster(processes)
        shutil.rmtree(work)
    median = {workers: statistics.median(t) for workers, t in times.items()}
    for workers, t in median.items():
        print(f"{workers} worker{'s' if workers > 1 else ''}: {t:.2f} s")
    print(f"3 workers {median[1] / median[3]:.2f}x faster than 1 (goal: 2x)")
    print(f"load average: {load():.2f} on {os.cpu_count()} cores")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("what", choices=["convert", "dask"])
    parser.add_argument("--tool", default=str(ROOT / "build" / "cli" / "ambimint-convert"))
    parser.add_argument("--amounts", type=int, default=1_000_000)
    parser.add_argument("--records", type=int, default=10_000_000)
    parser.add_argument("--blocksize", default="32MB")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    print(f"load average: {load():.2f} on {os.cpu_count()} cores")
    bench_convert(args) if args.what == "convert" else bench_dask(args)


if __name__ == "__main__":
    main()

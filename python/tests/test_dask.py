"""examples/dask_ledger.py on a real cluster: a scheduler and three worker
processes on the loopback address, each started as `dask` starts them."""

import io
import os
import shutil
import subprocess
import sys
import time

import pandas as pd
import pytest

from conftest import SOURCE

EXAMPLE = SOURCE / "examples" / "dask_ledger.py"


def stop(process):
    # By its PID; a worker's nanny stops the worker process it started. They
    # stay in the test's process group, so that stopping the test's group
    # (a time limit) stops them too.
    process.terminate()
    try:
        process.wait(timeout=60)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


@pytest.fixture
def cluster(tmp_path):
    dask = shutil.which("dask", path="/usr/bin:" + os.environ.get("PATH", ""))
    assert dask, "no dask command: install python3-distributed"
    scheduler_file = tmp_path / "scheduler.json"
    processes = []

    def start(name, *args):
        log = open(tmp_path / f"{name}.log", "wb")
        processes.append(subprocess.Popen([dask, *args], cwd=tmp_path, stdout=log, stderr=subprocess.STDOUT,
                                          stdin=subprocess.DEVNULL))
        log.close()

    def logs():
        return "\n".join(f"--- {p.name}\n{p.read_text(errors='replace')[-3000:]}" for p in tmp_path.glob("*.log"))

    try:
        # Port 0: the scheduler takes a free one and writes it to its file.
        start("scheduler", "scheduler", "--host", "127.0.0.1", "--port", "0", "--no-dashboard",
              "--scheduler-file", str(scheduler_file))
        for i in range(3):
            start(f"worker{i}", "worker", "--scheduler-file", str(scheduler_file), "--nthreads", "1",
                  "--host", "127.0.0.1", "--no-dashboard", "--name", f"worker{i}",
                  "--local-directory", str(tmp_path / f"worker{i}"))
        from distributed import Client
        deadline = time.monotonic() + 180  # only a hang takes this long
        while not scheduler_file.exists():
            assert processes[0].poll() is None and time.monotonic() < deadline, "no scheduler\n" + logs()
            time.sleep(0.2)
        with Client(scheduler_file=str(scheduler_file), timeout=60) as client:
            client.wait_for_workers(3, timeout=180)
        yield scheduler_file, logs
    finally:
        for process in reversed(processes):
            stop(process)


def test_the_example_on_three_workers_gives_the_tools_amounts(cluster, run_tool, tmp_path):
    scheduler_file, logs = cluster
    currencies = ["DEM", "FRF", "ITL", "BGN", "xyz", "Euro"]
    amounts = ["-1250,00", "0,005", "4321,5", "123456789012345,67", "1e-7", "abc", "", "7", "0,125", "99999,995"]
    rows = [f"{i};{amounts[i % len(amounts)] if i % 7 else str(i * 37 % 100003) + ',' + str(i % 100)};"
            f"{currencies[i % len(currencies)]};note {i}" for i in range(60000)]
    ledger = tmp_path / "ledger.csv"
    ledger.write_text("id;Betrag;Währung;Text\n" + "\n".join(rows) + "\n", encoding="utf-8")

    example = subprocess.run(
        [sys.executable, str(EXAMPLE), "--scheduler-file", str(scheduler_file), "--amount", "Betrag",
         "--currency", "Währung", "--to", "EUR", "--delimiter", ";", "--decimal-symbol", ",", "--blocksize", "256KB",
         str(ledger), str(tmp_path / "out")], capture_output=True, text=True, timeout=600)
    assert example.returncode == 0, example.stderr + logs()
    assert " on 3 workers " in example.stderr

    parts = sorted((tmp_path / "out").glob("part-*.csv"), key=lambda p: int(p.stem.split("-")[1]))
    assert len(parts) > 3  # many partitions, spread over the workers
    read = dict(sep=";", dtype=str, keep_default_na=False)
    ours = pd.concat([pd.read_csv(part, **read) for part in parts], ignore_index=True)
    tool = run_tool("--csv", "--delimiter", ";", "--decimal-symbol", ",", "--amount", "Betrag", "--currency",
                    "Währung", "--to", "EUR", str(ledger))
    theirs = pd.read_csv(io.BytesIO(tool.stdout), **read)
    assert ours["id"].tolist() == theirs["id"].tolist()
    assert ours["Betrag_Euro"].tolist() == theirs["Betrag_Euro"].tolist()
    assert (ours["Betrag_Euro"] != "").sum() > 40000

#!/usr/bin/python3
"""Converts the amount column of a large CSV ledger on a Dask cluster.

Every worker reads its own blocks of the ledger (all as text: an amount
never passes through a binary float), converts them with ambimint.convert
and writes its part of the result; the rows of part N follow those of part
N - 1. The new column holds the texts `ambimint-convert --csv` writes in its
column AMOUNT_TARGET, empty where a record failed.

    dask scheduler --host 127.0.0.1 --scheduler-file cluster.json &
    dask worker --scheduler-file cluster.json --nthreads 1 &   # on each machine
    python3 examples/dask_ledger.py --scheduler-file cluster.json \\
        --amount Betrag --from DEM --to EUR --delimiter ';' --decimal-symbol , ledger.csv converted/

Each worker needs the module (the python3-ambimint package, or the build's
python/ folder on its PYTHONPATH) and the ledger under the same path.
"""

import argparse
import os
import sys
import time

import dask.dataframe as dd
import pandas as pd
from distributed import Client

import ambimint


def convert_partition(frame, amount, source, currency, target, decimal_symbol, column):
    """One partition's amounts in `target`: a record's own currency where `currency` names its column."""
    if currency is None:
        texts = ambimint.convert(frame[amount], source, target, texts="text", decimal_symbol=decimal_symbol,
                                 errors="coerce")
    else:
        texts = pd.Series(None, index=frame.index, dtype=object)
        for code, rows in frame.groupby(currency, sort=False).groups.items():
            try:
                texts.loc[rows] = ambimint.convert(frame.loc[rows, amount], code.strip(), target, texts="text",
                                                   decimal_symbol=decimal_symbol, errors="coerce").to_numpy()
            except ValueError:  # not a currency: those records fail, as in the tool
                pass
    texts.name = column
    return texts.fillna("")


def module_problem():
    """On a worker: why the module cannot be imported there, or None."""
    try:
        import ambimint  # noqa: F401
    except ImportError as e:
        return str(e)
    return None


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("ledger", help="the CSV file, with a header line")
    parser.add_argument("output", help="a folder for the converted parts (part-0.csv, part-1.csv, ...)")
    where = parser.add_mutually_exclusive_group(required=True)
    where.add_argument("--scheduler", help="the scheduler's address (tcp://HOST:PORT)")
    where.add_argument("--scheduler-file", help="the file `dask scheduler --scheduler-file` wrote")
    parser.add_argument("--amount", required=True, help="the amount column's header name")
    of = parser.add_mutually_exclusive_group(required=True)
    of.add_argument("--from", dest="source", help="the currency of every amount")
    of.add_argument("--currency", help="the column that names each record's currency")
    parser.add_argument("--to", required=True, help="the target currency")
    parser.add_argument("--delimiter", default=",")
    parser.add_argument("--decimal-symbol", default=".")
    parser.add_argument("--blocksize", default="64MB", help="how much of the ledger one partition reads")
    args = parser.parse_args(argv)

    codes = {rate.code.upper(): rate.code for rate in ambimint.rates()}
    codes["EUR"] = "Euro"
    if args.to.upper() not in codes:
        parser.error(f"--to: unknown currency '{args.to}'")
    target = codes[args.to.upper()]
    client = Client(args.scheduler or None, scheduler_file=args.scheduler_file)
    # A worker without the module would die on its first partition.
    missing = {worker: why for worker, why in client.run(module_problem).items() if why}
    if missing:
        sys.exit("workers without the ambimint module (install python3-ambimint there): " +
                 ", ".join(f"{worker} ({why})" for worker, why in missing.items()))
    start = time.monotonic()
    # Every column as text, nothing read as missing: the fields come out as they went in.
    frame = dd.read_csv(args.ledger, sep=args.delimiter, dtype=str, keep_default_na=False, na_filter=False,
                        blocksize=args.blocksize, encoding="utf-8")
    column = f"{args.amount}_{target}"
    frame[column] = frame.map_partitions(convert_partition, args.amount, args.source, args.currency, args.to,
                                         args.decimal_symbol, column, meta=(column, object))
    os.makedirs(args.output, exist_ok=True)
    frame.to_csv(os.path.join(args.output, "part-*.csv"), sep=args.delimiter, index=False,
                 name_function=str, compute=True)
    print(f"converted {frame.npartitions} partitions on {len(client.scheduler_info()['workers'])} workers "
          f"in {time.monotonic() - start:.2f} s", file=sys.stderr)
    client.close()


if __name__ == "__main__":
    main()

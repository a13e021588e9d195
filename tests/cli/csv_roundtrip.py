"""Strips the added fields from a converted ledger and compares the rest
with the input, byte for byte, using Python's own CSV reader to find them.
Usage: csv_roundtrip.py INPUT OUTPUT DELIMITER ADDED"""
import csv
import io
import sys

source, converted, delimiter, added = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
data_in = open(source, "rb").read()
data_out = open(converted, "rb").read()


def records(data):
    return list(csv.reader(io.StringIO(data.decode("utf-8"), newline=""), delimiter=delimiter))


def quoted(field):
    if any(c in field for c in (delimiter, '"', "\r", "\n")):
        return '"' + field.replace('"', '""') + '"'
    return field


rows_in, rows_out = records(data_in), records(data_out)
if len(rows_in) != len(rows_out):
    sys.exit(f"{len(rows_in)} records in, {len(rows_out)} out")
text = data_out.decode("utf-8")
kept, at = [], 0
for number, (row_in, row_out) in enumerate(zip(rows_in, rows_out), 1):
    if not row_in:
        if row_out:
            sys.exit(f"record {number}: a blank line gained fields")
        continue
    if row_out[:len(row_in)] != row_in or len(row_out) != len(row_in) + added:
        sys.exit(f"record {number}: fields {row_in} came out as {row_out}")
    suffix = "".join(delimiter + quoted(f) for f in row_out[len(row_in):])
    end = at
    while True:  # the suffix right before a line ending or the end of the output
        end = text.find(suffix, end)
        if end < 0:
            sys.exit(f"record {number}: added fields {suffix!r} not found")
        after = end + len(suffix)
        if after == len(text) or text[after] in "\r\n":
            break
        end += 1
    kept.append(text[at:end])
    at = end + len(suffix)
kept.append(text[at:])
if "".join(kept).encode("utf-8") != data_in:
    sys.exit("the input bytes did not come out unchanged")
print(f"ok   round trip {source}: {len(rows_in)} records, {added} fields added to each")

"""Strips the added fields from a converted ledger and compares the rest
with the input, byte for byte, using Python's own CSV reader to find them;
then reads the output with pandas and checks each added column's values
under its header. A record shorter than the header was completed with
empty fields; one longer than it has no converted text.
Usage: csv_roundtrip.py INPUT OUTPUT DELIMITER ADDED [ENCODING [HEADER_LINE]]"""
import csv
import io
import sys

import pandas

source, converted, delimiter, added = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
encoding = sys.argv[5] if len(sys.argv) > 5 else "utf-8"
header_line = int(sys.argv[6]) if len(sys.argv) > 6 else 1
data_in = open(source, "rb").read()
data_out = open(converted, "rb").read()
text_in, text = data_in.decode(encoding), data_out.decode(encoding)
preamble_in = "".join(io.StringIO(text_in, newline="").readlines()[:header_line - 1])
preamble_out = "".join(io.StringIO(text, newline="").readlines()[:header_line - 1])
if preamble_in != preamble_out:
    sys.exit("the lines before the header changed")


def records(data):
    return list(csv.reader(io.StringIO(data, newline=""), delimiter=delimiter))


def quoted(field):
    if any(c in field for c in (delimiter, '"', "\r", "\n")):
        return '"' + field.replace('"', '""') + '"'
    return field


rows_in, rows_out = records(text_in[len(preamble_in):]), records(text[len(preamble_out):])
if len(rows_in) != len(rows_out):
    sys.exit(f"{len(rows_in)} records in, {len(rows_out)} out")
columns = len(rows_in[0])
kept, at = [preamble_out], len(preamble_out)
for number, (row_in, row_out) in enumerate(zip(rows_in, rows_out), 1):
    if not row_in:
        if row_out:
            sys.exit(f"record {number}: a blank line gained fields")
        continue
    padding = max(0, columns - len(row_in))
    if (row_out[:len(row_in)] != row_in or row_out[len(row_in):len(row_in) + padding] != [""] * padding
            or len(row_out) != len(row_in) + padding + added):
        sys.exit(f"record {number}: fields {row_in} came out as {row_out}")
    if len(row_in) > columns and any(row_out[-added:-1]):
        sys.exit(f"record {number}: converted text in a record longer than the header")
    suffix = delimiter * padding + "".join(delimiter + quoted(f) for f in row_out[len(row_in) + padding:])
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
if "".join(kept).encode(encoding) != data_in:
    sys.exit("the input bytes did not come out unchanged")

# pandas by the header's names: the records it skips are those longer than
# the header, and the added columns hold what the CSV reader found there.
too_long = []
frame = pandas.read_csv(io.StringIO(text[len(preamble_out):]), sep=delimiter, dtype=str, keep_default_na=False,
                        engine="python", on_bad_lines=lambda line: too_long.append(line) and None)
header = [rows_out[0][0].lstrip("\ufeff")] + rows_out[0][1:]  # pandas drops a byte-order mark
if list(frame.columns) != header:
    sys.exit(f"pandas found the columns {list(frame.columns)}, not {header}")
wide = [row for row in rows_out[1:] if len(row) > len(header)]
if len(too_long) != len(wide):
    sys.exit(f"pandas refused {len(too_long)} records, {len(wide)} are longer than the header")
fitting = [row for row in rows_out[1:] if row and len(row) == len(header)]
for name in header[columns:]:
    if list(frame[name]) != [row[header.index(name)] for row in fitting]:
        sys.exit(f"pandas: column {name} does not hold the added texts")
print(f"ok   round trip {source}: {len(rows_in)} records, {added} fields added to each, "
      f"pandas reads {len(frame)} under their headers")

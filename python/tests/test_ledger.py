import io
import os

import pytest

import ambimint
from conftest import DATA

FLAGS = {"--no-header", "--loose-amounts", "--legal", "--round-up"}

# The fixture ledgers with the options the tool's own tests convert them with.
FIXTURES = {
    "german": "--delimiter ; --decimal-symbol , --thousands-separator . --amount Betrag --from DEM --to EUR --texts both",
    "quoted": ["--decimal-symbol", ".", "--amount", "price, net", "--currency", "Currency", "--to", "EUR,ITL",
               "--texts", "both"],
    "mixed": "--decimal-symbol . --amount amount --currency currency --to EUR,BEF,LUF --texts both",
    "french": ["--delimiter", ";", "--decimal-symbol", ",", "--thousands-separator", "\u202f", "--amount", "Montant",
               "--currency", "Devise", "--to", "EUR,DEM"],
    "windows-1252": "--encoding windows-1252 --delimiter ; --decimal-symbol , --thousands-separator . --amount Betrag "
                    "--currency Währung --to EUR",
    "windows-1251": ["--encoding", "windows-1251", "--delimiter", ";", "--decimal-symbol", ",",
                     "--thousands-separator", " ", "--amount", "Сума", "--from", "BGN", "--to", "EUR,DEM",
                     "--texts", "both"],
    "utf16": "--decimal-symbol . --amount Amount --currency Currency --to EUR",
    "bank": "--header-line 5 --delimiter ; --decimal-symbol , --thousands-separator . --amount Betrag --from DEM "
            "--to EUR --texts both",
    "ragged": "--decimal-symbol . --amount amount --currency currency --to EUR",
    "displayed": "--loose-amounts --delimiter ; --decimal-symbol , --thousands-separator . --amount Betrag "
                 "--currency Währung --to EUR",
    "excel-sep": "--loose-amounts --decimal-symbol , --thousands-separator . --amount Betrag --from DEM --to EUR "
                 "--texts both",
    "datev": ["--delimiter", ";", "--decimal-symbol", ",", "--thousands-separator", ".", "--amount", "1",
              "--currency", "WKZ Umsatz", "--default-currency", "DEM", "--to", "EUR"],
    "lire": "--decimal-symbol . --amount Importo --from ITL --to EUR,DEM",
}


def keywords(args):
    """The tool's arguments as convert_ledger's keywords."""
    options, i = {}, 0
    while i < len(args):
        name = args[i][2:].replace("-", "_")
        name = "from_" if name == "from" else name
        if args[i] in FLAGS:
            options[name] = True
            i += 1
        else:
            options[name] = args[i + 1]
            i += 2
    return options


@pytest.mark.parametrize("name", FIXTURES)
def test_fixture_ledgers_byte_for_byte(run_tool, tmp_path, name):
    args = FIXTURES[name].split(" ") if isinstance(FIXTURES[name], str) else FIXTURES[name]
    source = DATA / "csv" / f"{name}.csv"
    tool = run_tool("--csv", *args, str(source))
    expected = (DATA / "csv" / f"{name}.expected.csv").read_bytes()
    assert tool.stdout == expected

    summary = ambimint.convert_ledger(source, tmp_path / "out.csv", **keywords(args))
    assert (tmp_path / "out.csv").read_bytes() == expected
    said = [line.removeprefix("ambimint-convert: ") for line in tool.stderr.decode().splitlines()]
    assert [s for s in (summary.warning, summary.message) if s] == said
    assert summary.failed == len(summary.failures) and (summary.failed > 0) == (tool.returncode == 1)

    # File objects, and several threads, give the same bytes.
    out = io.BytesIO()
    with open(source, "rb") as src:
        assert ambimint.convert_ledger(src, out, threads=3, **keywords(args)) == summary
    assert out.getvalue() == expected


def test_summary_of_failures():
    summary = ambimint.convert_ledger(DATA / "csv" / "german.csv", io.BytesIO(), **keywords(FIXTURES["german"].split()))
    assert summary == ambimint.LedgerSummary(7, 1, [(5, 6, "Not a valid value.")], 0,
                                             "1 of 7 records failed: 5 (line 6)", "")


def test_options_by_python_values(tmp_path):
    ledger = tmp_path / "in.csv"
    ledger.write_bytes(b"a;b\n100;x\n1,5;y\n")
    out = io.BytesIO()
    summary = ambimint.convert_ledger(os.fspath(ledger), out, amount=1, to=["EUR", "DEM"], **{"from": "DEM"},
                                      delimiter=";", decimal_symbol=",", legal=True, round_up=False, no_header=False,
                                      threads=1)
    assert out.getvalue() == b"a;b;a_Euro;a_DEM;a_error\n100;x;51,13;100,00;\n1,5;y;0,77;1,50;\n"
    assert (summary.records, summary.failed) == (2, 0)


@pytest.mark.parametrize("options, error, message", [
    ({"amount": "X", "from_": "DEM", "to": "EUR"}, ValueError, "^--amount: the header has no column 'X'"),
    ({"amount": "a", "to": "EUR"}, ValueError, "^--csv needs exactly one of --currency COLUMN and --from CURRENCY$"),
    ({"amount": "a", "from_": "XEU", "to": "EUR"}, ValueError, "^--from: unknown currency 'XEU'$"),
    ({"amount": "a", "from_": "DEM", "to": "EUR", "bogus": "1"}, ValueError, "^unknown option '--bogus' for --csv$"),
    ({"amount": "a", "from_": "DEM", "to": "EUR", "legal": "yes"}, ValueError, "^--legal takes no value$"),
    ({"amount": "a", "from_": "DEM", "to": "EUR", "threads": 0}, ValueError, "^--threads needs a number from 1"),
    ({"amount": "a", "from_": "DEM", "to": "EUR", "output": "x.csv"}, ValueError, "^output does not apply here"),
    ({"amount": "a", "from_": "DEM", "to": "EUR", "propose": True}, ValueError, "^propose does not apply here"),
    ({"amount": "a", "from_": "DEM", "to": "EUR", "delimiter": 1.5}, TypeError, "^delimiter takes a str"),
])
def test_refused_options(tmp_path, options, error, message):
    ledger = tmp_path / "in.csv"
    ledger.write_bytes(b"a\n1\n")
    with pytest.raises(error, match=message):
        ambimint.convert_ledger(ledger, tmp_path / "out.csv", **options)
    assert not (tmp_path / "out.csv").exists()


def test_read_and_write_errors(tmp_path):
    ledger = tmp_path / "in.csv"
    ledger.write_bytes(b"a\n1\n")
    options = {"amount": "a", "from_": "DEM", "to": "EUR"}
    with pytest.raises(FileNotFoundError):
        ambimint.convert_ledger(tmp_path / "missing.csv", io.BytesIO(), **options)
    with pytest.raises(ValueError, match="^dst names the src file"):
        ambimint.convert_ledger(ledger, ledger, **options)
    with pytest.raises(TypeError, match="binary mode"):
        with open(ledger, encoding="utf-8") as text:
            ambimint.convert_ledger(text, io.BytesIO(), **options)

    class Broken(io.RawIOBase):
        def writable(self):
            return True

        def write(self, b):
            raise RuntimeError("disk on fire")
    with pytest.raises(RuntimeError, match="disk on fire"):
        ambimint.convert_ledger(ledger, Broken(), **options)
    with pytest.raises(ValueError, match="^cannot read src: line 2 is not valid UTF-8"):
        ambimint.convert_ledger(io.BytesIO(b"a\n\xff\n"), io.BytesIO(), **options)
    # A path's replacement is abandoned on failure: what was there stays.
    (tmp_path / "kept.csv").write_bytes(b"old")
    with pytest.raises(ValueError):
        ambimint.convert_ledger(ledger, tmp_path / "kept.csv", amount="nope", from_="DEM", to="EUR")
    assert (tmp_path / "kept.csv").read_bytes() == b"old"
    assert sorted(os.listdir(tmp_path)) == ["in.csv", "kept.csv"]

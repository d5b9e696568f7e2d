#!/usr/bin/python3
"""Exports both reports of a small demo agenda with solvenda-cli, with and without documents, and
reads the workbooks back with an independent reader.

    check_export.py openpyxl SOLVENDA_CLI     cells, types, number formats and formulas (openpyxl)
    check_export.py libreoffice SOLVENDA_CLI  LibreOffice recalculates and converts each workbook to
                                              CSV; rows and totals match the report's JSON
Exit status 0 when everything matches; the first mismatch is printed.
"""
import csv
import datetime
import json
import os
import subprocess
import sys
import tempfile

MONEY = "# ### ### ##0.00"
DATE = "d.m.yyyy"
TODAY = "2026-06-30"
EPOCH = datetime.datetime(1899, 12, 30)


def run(command, **options):
    return subprocess.run(command, check=True, capture_output=True, timeout=600, **options)


class Agenda:
    def __init__(self, cli, root):
        self.cli = cli
        run([cli, "demo", os.path.join(root, "data"), "--seed", "5", "--firms", "40", "--documents", "400"])
        self.options = ["--year-folder", os.path.join(root, "data", "AGENDA.001", "ROK.2026"),
                        "--password", "demo", "--config", "Demo", "--today", TODAY]

    def report(self, kind):
        out = run([self.cli, *self.options, "report", kind, "--format", "json"]).stdout
        report = json.loads(out)
        # The export lists firms and documents as the report window first sorts them.
        firms = sorted(report["firms"], key=lambda firm: -firm["ZbyvaUhrPoSpl"])
        documents = sorted(report["documents"], key=lambda document: -document["ZbyvaUhr"])
        return report, firms, documents

    def export(self, kind, path, with_documents):
        command = [self.cli, *self.options, "report", kind, "--xlsx", path]
        run(command + (["--with-documents"] if with_documents else []))


def fail(message):
    print(message)
    sys.exit(1)


def expect(actual, expected, where):
    if actual != expected:
        fail(f"{where}: {actual!r} != {expected!r}")


def text(value):
    return value if value else None


def date(value):
    return datetime.datetime.fromisoformat(value) if value else None


def firm_cells(firm):
    return [text(firm["NazevFirmy"]), text(firm["ICO"]), firm["PocetDokladu"], firm["NejDnuPoSpl"],
            firm["PrumerDnuPoSpl"], firm["ZbyvaUhrPoSpl"], text(firm["Email"]), text(firm["Telefon"])]


def document_cells(document, kind):
    fifth = date(document["Uhrazeno"]) if kind == "morality" else text(document["Popis"])
    return [text(document["Doklad"]), text(document["VarSymbol"]), date(document["Vystaveno"]),
            date(document["Splatno"]), fifth, document["DnuPoSpl"], document["CenaCelkem"],
            document["ZbyvaUhr"], text(document["Mena"])]


def expected_rows(kind, firms, documents, with_documents):
    """(cells, kind of row) of every row below the headings, the total row excluded."""
    rows = []
    for firm in firms:
        if not with_documents:
            rows.append((firm_cells(firm), "firm"))
            continue
        rows.append(([text(firm["NazevFirmy"]), text(firm["ICO"]), text(firm["Email"]),
                      text(firm["Telefon"]), firm["PocetDokladu"], firm["NejDnuPoSpl"], None,
                      firm["ZbyvaUhrPoSpl"], None], "firm"))
        own = [document for document in documents if document["ParentID"] == firm["ID"]]
        for document in own or [None]:
            rows.append((document_cells(document, kind) if document else [None] * 9, "document"))
        rows.append(([None] * 9, "spacer"))
    return rows


def check_openpyxl(agenda, folder):
    import openpyxl
    for kind in ("debtors", "morality"):
        report, firms, documents = agenda.report(kind)
        for with_documents in (False, True):
            path = os.path.join(folder, f"{kind}-{with_documents}.xlsx")
            agenda.export(kind, path, with_documents)
            sheet = openpyxl.load_workbook(path).active
            where = os.path.basename(path)
            expect(sheet["A1"].value, "Seznam dlužníků" if kind == "debtors" else
                   "Odběratelé, kteří hradili nebo dosud neuhradili po splatnosti", where + " A1")
            date_cell = sheet["I2"] if with_documents else sheet["H2"]
            expect(date_cell.value, datetime.datetime.fromisoformat(TODAY), where + " date")
            expect(date_cell.number_format, DATE, where + " date format")
            first = 6 if with_documents else 5
            rows = expected_rows(kind, firms, documents, with_documents)
            for offset, (cells, row_kind) in enumerate(rows):
                row = first + offset
                actual = [sheet.cell(row=row, column=column).value for column in range(1, len(cells) + 1)]
                expect(actual, cells, f"{where} row {row} ({row_kind})")
                money_columns = [6] if not with_documents else ([8] if row_kind == "firm" else [7, 8])
                for column in money_columns if row_kind != "spacer" else []:
                    expect(sheet.cell(row=row, column=column).number_format, MONEY, f"{where} row {row} format")
                if row_kind == "document" and cells[2] is not None:
                    expect(sheet.cell(row=row, column=3).number_format, DATE, f"{where} row {row} date format")
            total = first + len(rows)
            last = total - 1
            if with_documents:
                expect(sheet.cell(row=total, column=8).value, f'=SUMIF(I6:I{last},"",H6:H{last})', where + " total")
            else:
                expect(sheet.cell(row=total, column=6).value, f"=SUBTOTAL(9,F5:F{last})", where + " total")
            expect(sheet.max_row, total, where + " last row")
            print(f"{where}: {len(rows)} rows checked")


def check_libreoffice(agenda, folder):
    profile = os.path.join(folder, "profile")
    for kind in ("debtors", "morality"):
        report, firms, documents = agenda.report(kind)
        for with_documents in (False, True):
            name = f"{kind}-{with_documents}"
            path = os.path.join(folder, name + ".xlsx")
            agenda.export(kind, path, with_documents)
            run(["libreoffice", f"-env:UserInstallation=file://{profile}", "--headless", "--convert-to",
                 "csv:Text - txt - csv (StarCalc):44,34,76,1", "--outdir", folder, path],
                env={**os.environ, "HOME": folder})
            with open(os.path.join(folder, name + ".csv"), encoding="utf-8") as file:
                lines = list(csv.reader(file))
            first = 6 if with_documents else 5
            rows = expected_rows(kind, firms, documents, with_documents)
            for offset, (cells, row_kind) in enumerate(rows):
                line = lines[first - 1 + offset]
                expect(line[0], cells[0] or "", f"{name} row {first + offset} first column")
            total_line = lines[first - 1 + len(rows)]
            column = 7 if with_documents else 5
            shown = total_line[column].replace(" ", "").replace("\u00a0", "")
            expect(shown, f"{report['totalRemaining']:.2f}", f"{name} total (recalculated)")
            if not with_documents:
                expect(total_line[2].strip(), str(sum(firm["PocetDokladu"] for firm in firms)), f"{name} count")


def main():
    mode, cli = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="solvenda-export-") as folder:
        agenda = Agenda(cli, folder)
        {"openpyxl": check_openpyxl, "libreoffice": check_libreoffice}[mode](agenda, folder)
    print(f"{mode}: the exported workbooks match the reports")


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Reads a workbook that kwelt wrote back with openpyxl and compares every cell
with the CSV of the same table, types included.

usage: xlsx_matches_csv.py WORKBOOK CSV [SHEET TEXT_COLUMNS [SHEETS]]

The sheet must be "解析結果" (or SHEET) and hold the CSV's rows and nothing
else: the fields of file and totals rows outside the text columns (by default
the path, column 1; else TEXT_COLUMNS, numbers from 0 joined by ",", e.g.
"1,2") as whole numbers, every other field as text (bytes of the CSV that are not UTF-8 read as U+FFFD, one per byte), an
empty field as an empty cell. The header row must be bold (and no other row),
frozen, and carry the autofilter over the header and file rows; every column
must be wide enough for its cells. Prints each difference; exit status 0 when
there is none.

The workbook holds that sheet alone, or the sheets SHEETS (names joined by
",") in that order. A CSV with empty lines is a sheet of blocks (a report's
summary): each block's first row bold, an empty row between blocks, no frozen
header and no filter, and a field outside TEXT_COLUMNS is a number when it is
a whole number.

A text column written "2d" holds dates: its cells must be real dates that
read as the CSV's text ("2024/02/05 10:00:00 +09:00", the offset the
format's literal text). Numbers must show with
thousands separators ("#,##0"). Every worksheet must print as a report is
handed over: A4 across, one page wide, the sheet's name in the header and the
page numbers in the footer, a table's header row on every page.
"""

import csv
import datetime
import io
import re
import sys
import unicodedata

import openpyxl
import openpyxl.reader.excel
import openpyxl.utils
from openpyxl.cell.text import Text
from openpyxl.xml.constants import SHEET_MAIN_NS
from openpyxl.xml.functions import iterparse

ESCAPE = re.compile("_x([0-9A-Fa-f]{4})_")


# openpyxl 3.0 leaves "_xHHHH_" escapes in text as they are (and only drops
# "x005F_" from shared strings); read every text, shared or inline, as Excel
# does, with each "_xHHHH_" standing for UTF-16 unit HHHH.
_plain_content = Text.content.fget
Text.content = property(lambda self: ESCAPE.sub(lambda m: chr(int(m.group(1), 16)),
                                                _plain_content(self)))


def read_string_table(xml_source):
    strings = []
    for _, node in iterparse(xml_source):
        if node.tag == "{%s}si" % SHEET_MAIN_NS:
            strings.append(Text.from_tree(node).content)
            node.clear()
    return strings


openpyxl.reader.excel.read_string_table = read_string_table


def display_width(text):
    return sum(2 if unicodedata.east_asian_width(ch) in "WF" else 1 for ch in text)


def csv_rows(path):
    with open(path, "rb") as f:
        data = f.read()
    # Each byte that is not UTF-8 becomes one lone surrogate, then U+FFFD.
    text = data.decode("utf-8", "surrogateescape")
    text = re.sub("[\udc80-\udcff]", "\ufffd", text)
    return list(csv.reader(io.StringIO(text, newline=""), strict=True))


def main():
    workbook_path, csv_path = sys.argv[1], sys.argv[2]
    sheet_name = sys.argv[3] if len(sys.argv) > 3 else "解析結果"
    columns_given = sys.argv[4].split(",") if len(sys.argv) > 4 else ["1"]
    text_columns = {int(c.rstrip("d")) for c in columns_given}
    date_columns = {int(c[:-1]) for c in columns_given if c.endswith("d")}
    sheets = sys.argv[5].split(",") if len(sys.argv) > 5 else [sheet_name]
    problems = []
    expected = csv_rows(csv_path)
    blocks = [] in expected
    columns = max(len(r) for r in expected) if expected else 7
    workbook = openpyxl.load_workbook(workbook_path)
    if workbook.sheetnames != sheets:
        problems.append(f"sheets {workbook.sheetnames}, expected {sheets!r}")
    sheet = workbook[sheet_name] if sheet_name in workbook.sheetnames else workbook.active

    if (sheet.max_row, sheet.max_column) != (len(expected), columns):
        problems.append(f"sheet is {sheet.max_row} x {sheet.max_column}, "
                        f"the CSV {len(expected)} x {columns}")
    widest = [0] * columns
    header = True
    for r, fields in enumerate(expected):
        if blocks and not fields:
            for c in range(columns):
                if sheet.cell(row=r + 1, column=c + 1).value is not None:
                    problems.append(f"row {r + 1} between blocks is not empty")
            header = True
            continue
        if len(fields) != columns and not blocks:
            problems.append(f"CSV row {r + 1} has {len(fields)} fields")
            continue
        for c in range(columns):
            field = fields[c] if c < len(fields) else ""
            cell = sheet.cell(row=r + 1, column=c + 1)
            value = cell.value
            if field == "":
                want = None
            elif not header and c in date_columns:
                want = field
                if not isinstance(value, datetime.datetime):
                    problems.append(f"{cell.coordinate}: {value!r} is no date")
                else:
                    value = value.strftime("%Y/%m/%d %H:%M:%S")
                    # The zone's offset, which a date cannot hold, is the
                    # format's literal text.
                    zone = re.search(r' "([+-][0-9][0-9]:[0-9][0-9])"$', cell.number_format)
                    if zone:
                        value += " " + zone.group(1)
            elif not header and c not in text_columns and (
                    not blocks or re.fullmatch("-?[0-9]+", field)):
                want = int(field)
            else:
                want = field
            if type(value) is not type(want) or value != want:
                problems.append(f"{cell.coordinate}: {value!r} ({type(value).__name__}), "
                                f"the CSV has {want!r} ({type(want).__name__})")
            if isinstance(value, int) and cell.number_format != "#,##0":
                problems.append(f"{cell.coordinate}: number format {cell.number_format!r}")
            if field != "" and bool(cell.font.b) != header:
                problems.append(f"{cell.coordinate}: bold is {bool(cell.font.b)}")
            # The header's autofilter button takes about two characters. In a
            # sheet of blocks, a text closing a row narrower than the sheet
            # runs on into the empty cells beside it.
            need = display_width(field) + (2 if header and not blocks else 0)
            spills = blocks and c == len(fields) - 1 and len(fields) < columns and not isinstance(want, int)
            if not spills:
                widest[c] = max(widest[c], need)
        header = False

    for c in range(columns):
        letter = openpyxl.utils.get_column_letter(c + 1)
        width = sheet.column_dimensions[letter].width
        # Excel's widest column is 255 characters; the file adds the cell
        # padding (0.71 at the default font) to the width set.
        fits = 255 <= width < 256 if widest[c] >= 255 else widest[c] < width < 256
        if not fits:
            problems.append(f"column {letter} is {width} wide, its widest cell {widest[c]}")
    if blocks:
        if sheet.freeze_panes is not None or sheet.auto_filter.ref is not None:
            problems.append(f"a sheet of blocks frozen at {sheet.freeze_panes}, "
                            f"filtered over {sheet.auto_filter.ref}")
    else:
        if sheet.freeze_panes != "A2":
            problems.append(f"frozen at {sheet.freeze_panes}, expected A2")
        last = openpyxl.utils.get_column_letter(columns)
        want_filter = f"A1:{last}{max(1, len(expected) - 1)}"
        if sheet.auto_filter.ref != want_filter:
            problems.append(f"autofilter {sheet.auto_filter.ref}, expected {want_filter}")

    for ws in workbook.worksheets:
        setup = ws.page_setup
        # A width of 1 is the default, and left out of the file.
        printed = (setup.orientation, str(setup.paperSize), ws.sheet_properties.pageSetUpPr.fitToPage,
                   setup.fitToWidth or 1, setup.fitToHeight, ws.oddHeader.center.text,
                   ws.oddFooter.center.text)
        if printed != ("landscape", "9", True, 1, 0, "&A", "&P / &N"):
            problems.append(f"sheet {ws.title} prints as {printed}")
        if ws is sheet and not blocks and ws.print_title_rows not in ("1:1", "$1:$1"):
            problems.append(f"sheet {ws.title} repeats rows {ws.print_title_rows}")

    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

"""Reads workbooks back with openpyxl and compares them with the job they were made from: the row
count, the title, the header and, on a sample of data rows (the first, the last, every k-th and
a seeded random few), every cell's value and number format. Prints one line per workbook and
exits with 1 when any of them differs.

usage: check_outputs.py JOB_JSON LABEL=XLSX...
"""
import json
import random
import sys

import warnings

import openpyxl

FORMATS = {"string": "General", "integer": "0;\\-0"}


def float_format(decimals):
    if decimals < 0:
        return "General"
    digits = "0." + "0" * decimals if decimals else "0"
    return digits + ";\\-" + digits


def expected_rows(job):
    """The title row, the header row and the data rows as (value, number format) lists."""
    fields = job["Field"]
    title = [(job["TitleName"], "General")] + [(None, "General")] * (len(fields) - 1)
    header = [(f["value"], "General") for f in fields]
    yield title
    yield header
    for element in job["Data"]:
        row = []
        for f in fields:
            value = element[f["name"]]
            if f["type"] == "string":
                row.append((str(value), FORMATS["string"]))
            elif f["type"] == "integer":
                row.append((int(value), FORMATS["integer"]))
            else:
                row.append((float(value), float_format(int(f["aDecimalPlaces"]))))
        yield row


def sample_indexes(count):
    step = max(1, count // 200)
    picked = {0, 1, 2, count - 1} | set(range(0, count, step))
    picked |= set(random.Random(11).sample(range(count), min(count, 100)))
    return picked


def check(job, expected, path):
    sample = sample_indexes(len(expected))
    book = openpyxl.load_workbook(path, read_only=True)
    sheet = book["Sheet1"]
    faults, rows_seen = [], 0
    for index, row in enumerate(sheet.iter_rows()):
        rows_seen += 1
        if index not in sample or index >= len(expected):
            continue
        got = [(cell.value, cell.number_format) for cell in row]
        want = expected[index]
        got += [(None, "General")] * (len(want) - len(got))
        for column, (g, w) in enumerate(zip(got, want)):
            # Empty cells of the title row have no value; their format is not compared.
            if w[0] is None and g[0] is None:
                continue
            if g != w:
                faults.append("row %d column %d: %r, expected %r" % (index + 1, column + 1, g, w))
    book.close()
    if rows_seen != len(expected):
        faults.append("%d rows, expected %d" % (rows_seen, len(expected)))
    return len(sample), faults


def main():
    warnings.simplefilter("ignore")  # styles the reader fills in itself are no fault here
    with open(sys.argv[1], encoding="utf-8") as f:
        job = json.load(f)
    expected = list(expected_rows(job))
    failed = False
    for argument in sys.argv[2:]:
        label, path = argument.split("=", 1)
        sampled, faults = check(job, expected, path)
        if faults:
            failed = True
            print("read back %s: %d faults, first: %s" % (label, len(faults), faults[0]))
        else:
            print("read back %s: %d rows, %d sampled rows equal the job" %
                  (label, len(expected), sampled))
    sys.exit(1 if failed else 0)


main()

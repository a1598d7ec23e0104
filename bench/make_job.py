"""Writes the benchmark job: ROWS data rows x 10 columns (4 texts, 3 integers, 3 floats with 2
decimals) under a string title. The texts repeat as real exports do: a unique customer per row,
5 regions, 512 products and 2000 notes. About 215 bytes of JSON a row.

usage: make_job.py ROWS PATH [EXPORT_NAME]
"""
import json
import sys

rows, path = int(sys.argv[1]), sys.argv[2]
export_name = sys.argv[3] if len(sys.argv) > 3 else "bench/whole_run"
columns = [("customer", "string"), ("qty", "integer"), ("price", "float"),
           ("region", "string"), ("orders", "integer"), ("amount", "float"),
           ("product", "string"), ("stock", "integer"), ("discount", "float"),
           ("note", "string")]
field = [{"type": t, "name": n, "value": n.capitalize(), "width": str(60 + 10 * i),
          "FontSize": "10", "FontName": "Arial", "aDecimalPlaces": "2" if t == "float" else "0"}
         for i, (n, t) in enumerate(columns)]
regions = ["East", "South", "North", "West", "Central"]
with open(path, "w", encoding="utf-8") as out:
    out.write(json.dumps({"method": "tabulon", "taskid": "bench-whole-run",
                          "exportfilename": export_name, "Preview": "0",
                          "TitleName": "Whole-run benchmark", "TitleType": "string",
                          "TitleWidth": "160", "TitleFontSize": "14", "TitleFontName": "Arial",
                          "TitleAlignment": "2", "Field": field}, ensure_ascii=False)[:-1])
    out.write(', "Data": [')
    for r in range(rows):
        row = {"customer": "Customer %06d" % r, "qty": r % 1000, "price": round(r / 8.0, 2),
               "region": regions[r % 5] + " region", "orders": r * 7 % 10007,
               "amount": round(r * 1.25 + 0.5, 2), "product": "Product %d" % (r % 512),
               "stock": (r * 13) % 5000, "discount": round((r % 100) / 100.0, 2),
               "note": "Note %d" % (r % 2000)}
        out.write(("," if r else "") + json.dumps(row))
    out.write("]}")

"""The yardstick for `orda catalog --format html`: the same reading, sorting
and escaping in plain Python. It reads the five databases, sorts the live
records by directory and name, and writes a section per directory with a
row per file (name, size with its unit, ISO date, levels, marks, each
escaped) and the page's search records. make bench times the tool beside it.

    page_write.py CATALOGUE_DIR OUT.html
"""
import html
import json
import struct
import sys


def levels(bits):
    on = [i for i in range(64) if bits[i // 8] & (0x80 >> (i % 8))]
    runs, start = [], None
    for i, level in enumerate(on):
        if start is None:
            start = level
        if i + 1 == len(on) or on[i + 1] != level + 1:
            runs.append(str(start) if start == level else "%d-%d" % (start, level))
            start = None
    return ",".join(runs) or "-"


rows = []
for n in range(5):
    with open("%s/FILES_%d.CTL" % (sys.argv[1], n), "rb") as f:
        data = f.read()
    for at in range(112, len(data) - 111, 112):
        rec = data[at:at + 112]
        if rec[0]:
            continue
        size, month, day, year = struct.unpack_from("<IBBH", rec, 93)
        year += 2000 if year < 80 else 1900 if year < 100 else 0
        marks = ", ".join(m for m, on in (("CD-ROM", rec[110]), ("offline", rec[109] == 7)) if on)
        rows.append((rec[32:93].split(b"\0", 1)[0], rec[1:32].split(b"\0", 1)[0], size, year, month, day,
                     levels(rec[101:109]), marks))
rows.sort()
out, records, last = ["<!DOCTYPE html>\n<html><body><main>\n"], [], None
for directory, name, size, year, month, day, level, marks in rows:
    if directory != last:
        out.append("</tbody></table></section>\n" if last is not None else "")
        out.append("<section><h2>%s</h2><table><tbody>\n" % html.escape(directory.decode("cp437")))
        records.append([])
        last = directory
    text = name.decode("cp437")
    unit = "" if size < 1024 else " <span>(%.1f KB)</span>" % (size / 1024)
    out.append("<tr><td>%s</td><td>%s%s</td><td>%04d-%02d-%02d</td><td>%s</td><td>%s</td></tr>\n" %
               (html.escape(text), format(size, ","), unit, year, month, day, html.escape(level), marks))
    records[-1].append([text, size, year * 10000 + month * 100 + day])
out.append("</tbody></table></section>\n" if last is not None else "")
out.append("</main><script type=\"application/json\">%s</script></body></html>\n" %
           json.dumps({"areas": records}).replace("<", "\\u003c"))
with open(sys.argv[2], "w", encoding="utf-8") as f:
    f.write("".join(out))

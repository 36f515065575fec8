"""The floor for `orda catalog --format html`: read the five databases,
sort by directory and name, group into areas and write every row escaped,
in plain Python. make bench times the tool beside it.

    page_write.py CATALOGUE_DIR OUT.html
"""
import html
import struct
import sys

rows = []
for n in range(5):
    with open("%s/FILES_%d.CTL" % (sys.argv[1], n), "rb") as f:
        data = f.read()
    for at in range(112, len(data) - 111, 112):
        if data[at]:
            continue
        name = data[at + 1:at + 32].split(b"\0", 1)[0]
        directory = data[at + 32:at + 93].split(b"\0", 1)[0]
        size, month, day, year = struct.unpack_from("<IBBH", data, at + 93)
        rows.append((directory, name, size, "%04d-%02d-%02d" % (year, month, day)))
rows.sort()
out = ["<!DOCTYPE html>\n<html><body><main>\n"]
last = None
for directory, name, size, date in rows:
    if directory != last:
        if last is not None:
            out.append("</tbody></table></section>\n")
        out.append("<section><h2>%s</h2><table><tbody>\n" % html.escape(directory.decode("cp437")))
        last = directory
    out.append("<tr><td>%s</td><td>%d</td><td>%s</td></tr>\n" % (html.escape(name.decode("cp437")), size, date))
out.append("</tbody></table></section>\n</main></body></html>\n" if last is not None else "</main></body></html>\n")
with open(sys.argv[2], "w", encoding="utf-8") as f:
    f.write("".join(out))

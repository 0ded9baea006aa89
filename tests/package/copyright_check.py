# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright The VESKA developers
#
# The package's copyright file, read by Debian's own parser of the
# machine-readable format (python3-debian): every file is the VESKA
# developers' under GPL-3+ but xterm.js (veska-web's page), under its own
# Expat licence; every licence's text is there, GPL-3+'s saying where its
# full text is.
#   python3 copyright_check.py COPYRIGHT_FILE
import sys
import warnings

from debian.copyright import Copyright

warnings.simplefilter("error")  # the parser only warns of some faults


def check(path):
    with open(path, encoding="utf-8") as stream:
        copyright = Copyright(stream, strict=True)
    header = copyright.header
    if header.format != "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/":
        return f"Format: {header.format}"
    if header.upstream_name != "VESKA":
        return f"Upstream-Name: {header.upstream_name}"
    files = list(copyright.all_files_paragraphs())
    if not files or files[0].files != ("*",):
        return "the first Files paragraph is not Files: *"
    texts = {p.license.synopsis: p.license.text for p in copyright.all_license_paragraphs()}
    for paragraph in files:
        if all(f.startswith("usr/share/veska/web/xterm.") for f in paragraph.files):
            if paragraph.license.synopsis != "Expat" or "Permission is hereby granted" not in texts.get("Expat", ""):
                return f"Files: {' '.join(paragraph.files)}: License: {paragraph.license.synopsis}, with its text"
            continue
        if "The VESKA developers" not in paragraph.copyright:
            return f"Files: {' '.join(paragraph.files)}: Copyright: {paragraph.copyright}"
        if paragraph.license.synopsis != "GPL-3+":
            return f"Files: {' '.join(paragraph.files)}: License: {paragraph.license.synopsis}"
    text = " ".join(texts.get("GPL-3+", "").split())
    for words in ("either version 3 of the License, or (at your option) any later version",
                  '"/usr/share/common-licenses/GPL-3"'):
        if words not in text:
            return f"the GPL-3+ licence paragraph does not say {words}"
    return None


if __name__ == "__main__":
    try:
        fault = check(sys.argv[1])
    except Exception as error:  # the parser's own complaint, whatever its kind
        fault = f"{type(error).__name__}: {error}"
    if fault:
        print(f"FAIL: {sys.argv[1]}: {fault}", file=sys.stderr)
        sys.exit(1)

#!/usr/bin/python3
"""THIRD-PARTY-NOTICES of ARCHIVE against Debian's copyright files.

usage: /usr/bin/python3 .ci/notices.py ARCHIVE

The linked files are found again from the link maps of ARCHIVE's build tree
(link-maps/*.map), not taken from the build's own list, with the archive
step's parser and package lookup (.ci/common.py); only the programs' object
files are left out.  Each file's package needs a row in notices/packages.txt
and its notice whole in ARCHIVE.  The notice must name, on a "Copyright"
line, every holder that the package's copyright file names, whatever code
the programs link: no table can narrow what a notice owes.  A
machine-readable copyright file: each holder of each Files paragraph, and
each licence's text whole.  GCC's, which is not: each holder of a
"Copyright YEARS NAME" statement, the licence as the file names it, and the
runtime exception's text from its title to the end of section 2.
"""

import os
import re
import sys

from debian.copyright import Copyright, NotMachineReadableError

from common import linked_files, owners, regular_files


def shipped_notices(archive_path):
    texts = [
        data
        for name, data in regular_files(archive_path).items()
        if name.endswith("/THIRD-PARTY-NOTICES")
    ]
    if len(texts) != 1:
        sys.exit(f"FAIL: {archive_path} has {len(texts)} THIRD-PARTY-NOTICES files")
    return texts[0].decode("utf-8")


def notice_table():
    """{package: notice file} of notices/packages.txt: two columns, no more."""
    table = {}
    with open("notices/packages.txt", encoding="utf-8") as rows:
        for row in rows:
            if row.strip() and not row.startswith("#"):
                fields = [field.strip() for field in row.split("|")]
                if len(fields) != 2:
                    sys.exit(
                        f"FAIL: notices/packages.txt: '{row.strip()}' is not " "'package | notice'"
                    )
                table[fields[0]] = fields[1]
    return table


def flat(text):
    """Words, whatever the spacing; a copyright file's "." line is a blank one."""
    lines = [line for line in text.splitlines() if line.strip() != "."]
    return " ".join(" ".join(lines).replace("\u00a9", "(c)").split()).casefold()


def holder(line):
    """The name in a Copyright line: no years, (c), "by", addresses, "All
    rights reserved" or end dot."""
    line = re.sub(r"<[^>]*>|\ball rights reserved\b", "", line, flags=re.I)
    line = re.sub(r"^(copyright\s*)?(\(c\)\s*)?", "", line.strip(), flags=re.I)
    line = re.sub(r"^[\d\s,/\-]+(by\s+)?", "", line)
    return line.strip().rstrip(".,").strip()


def gcc_rule(text, notice):
    """The holders that GCC's copyright file names, and the failures of the
    notice against its licence and runtime exception."""
    stated = re.search(
        r"under the terms of the\s+(GNU General Public License \([^)]*\))\s+"
        r"with version 3\.1 of the GCC\s+Runtime Library Exception",
        text,
    )
    exception = re.search(
        r"^GCC RUNTIME LIBRARY EXCEPTION\n.*?^2\. No Weakening of GCC Copyleft\." r"\n\n.*?\n\n",
        text,
        re.M | re.S,
    )
    holders = {
        holder(found) for found in re.findall(r"Copyright\s+(?:\(C\)\s*)?(\d{4}[^\n]*)", text, re.I)
    }
    if not stated or not exception:
        return holders, ["no GCC Runtime Library Exception 3.1 with its licence found in it"]
    failures = []
    if flat(stated.group(1)) not in notice:
        failures.append(f"does not name the {stated.group(1)}")
    if flat(exception.group(0)) not in notice:
        failures.append("lacks the GCC Runtime Library Exception's whole text")
    return holders, failures


def machine_readable(copyright_):
    """The holders and licence texts of every Files paragraph."""
    licences = {
        paragraph.license.synopsis: paragraph.license.text
        for paragraph in copyright_.all_license_paragraphs()
    }
    holders, texts = set(), set()
    for paragraph in copyright_.all_files_paragraphs():
        holders.update(map(holder, (paragraph.copyright or "").splitlines()))
        if paragraph.license.text:
            texts.add(paragraph.license.text)
        else:
            texts.update(
                licences.get(part.strip(), "")
                for part in re.split(r" and | or ", paragraph.license.synopsis)
            )
    return holders, {flat(text) for text in texts if flat(text)}


def main(archive_path):
    table = notice_table()
    shipped = shipped_notices(archive_path)
    sections = dict(
        zip(*[iter(re.split(r"^======== (\S+) ========$", shipped, flags=re.M)[1:])] * 2)
    )

    packages = {}
    for path, package in owners(
        linked_files(os.path.dirname(os.path.abspath(archive_path)))
    ).items():
        if not package:
            sys.exit(f"FAIL: {archive_path}: {path} was linked, but belongs to no Debian package")
        packages.setdefault(package.split(":")[0], path)

    failures = []
    for package in sorted(packages):
        if package not in table:
            failures.append(f"{package} has no notice in notices/packages.txt")
            continue
        notice_file = table[package]
        section = sections.get(notice_file.removesuffix(".txt"), "")
        notice_text = flat(section)
        with open(os.path.join("notices", notice_file), encoding="utf-8") as notice:
            if flat(notice.read()) != notice_text:
                failures.append(f"the archive's notices do not hold notices/{notice_file} whole")
        copyright_lines = [
            flat(line)
            for line in section.splitlines()
            if line.strip().lower().startswith("copyright")
        ]
        copyright_path = f"/usr/share/doc/{package}/copyright"
        with open(copyright_path, encoding="utf-8") as copyright_file:
            text = copyright_file.read()
        try:
            holders, licences = machine_readable(Copyright(text.splitlines()))
        except NotMachineReadableError:
            holders, found = gcc_rule(text, notice_text)
            licences = set()
            failures += [f"notices/{notice_file} ({package}, {copyright_path}): {f}" for f in found]
        holders = {name for name in holders if name and name.casefold() != "public-domain"}
        failures += [
            f"notices/{notice_file} has no Copyright line naming {name}, whom "
            f"{copyright_path} names"
            for name in sorted(holders)
            if not any(flat(name) in line for line in copyright_lines)
        ]
        failures += [
            f"notices/{notice_file} lacks the whole licence that begins '{licence[:60]}' "
            f"({package})"
            for licence in sorted(licences)
            if licence not in notice_text
        ]
        print(
            f"{package}: notices/{notice_file} names the {len(holders)} holders of "
            f"{copyright_path}; {len(licences)} whole licence texts"
        )
    for failure in failures:
        print(f"FAIL: {archive_path}: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: notices.py ARCHIVE")
    sys.exit(main(sys.argv[1]))

#!/usr/bin/python3
"""The notices of an archive's build against Debian's copyright files.

usage: /usr/bin/python3 .ci/notices.py BUILD

BUILD/link-maps/notices.txt, which the build's notices step writes, names
each package whose files the programs link and its notice in notices/.  The
notice must name, on a "Copyright" line, every holder that the package's
copyright file names, whatever code the programs link: no table can narrow
what a notice owes.  A machine-readable copyright file: each holder of each
Files paragraph, and each licence's text whole.  GCC's, which is not: each
holder of a "Copyright YEARS NAME" statement, the licence as the file names
it, and the runtime exception's text from its title to the end of section 2.
"""

import os
import re
import sys

from debian.copyright import Copyright, NotMachineReadableError

NOTICES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "notices")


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


def main(build):
    with open(os.path.join(build, "link-maps", "notices.txt"), encoding="utf-8") as mapped:
        rows = [line.split() for line in mapped if line.strip()]
    if not rows:
        sys.exit(f"FAIL: {build}/link-maps/notices.txt names no package")
    failures = []
    for package, notice_file in rows:
        package = package.split(":")[0]
        with open(os.path.join(NOTICES, notice_file), encoding="utf-8") as notice:
            section = notice.read()
        notice_text = flat(section)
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
            f"{copyright_path} names: add it"
            for name in sorted(holders)
            if not any(flat(name) in line for line in copyright_lines)
        ]
        failures += [
            f"notices/{notice_file} lacks the whole licence that begins '{licence[:60]}' "
            f"({copyright_path}): add its text"
            for licence in sorted(licences)
            if licence not in notice_text
        ]
        print(
            f"{package}: notices/{notice_file} names the {len(holders)} holders of "
            f"{copyright_path}; {len(licences)} whole licence texts"
        )
    for failure in failures:
        print(f"FAIL: {build}: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: notices.py BUILD")
    sys.exit(main(sys.argv[1]))

#!/usr/bin/python3
"""Checks what a shipped artefact says of itself against the files that say
it first: its members' dates and modes, its manual pages' footer and date,
and its documents.

usage: /usr/bin/python3 .ci/metadata.py [--install] ARTEFACT ...

ARTEFACT is a .zip, a .tar.gz or a .deb, or with --install a folder that
`cmake --install` wrote.  In each:

- every member is a regular file or a folder, of mode 0755 if it is a folder
  or a program (bin/NAME, bin/NAME.exe for NAME in programs.txt) and 0644
  otherwise, whatever the builder's umask or the source's modes;
- in an archive, every member is dated as the newest entry of debian/changelog
  (dpkg-parsechangelog's Timestamp).  An install keeps the build's file times,
  which nothing promises, so its dates are not checked;
- each program's manual page (share/man/man1/NAME.1, gzipped in a .deb) has
  no @VARIABLE@ left unconfigured, its footer `.Os numtables X.Y.Z` names the
  changelog's version and its `.Dd` the changelog's date, in UTC;
- README.md, NEWS and LICENSE, and the .deb's copyright and changelog, are
  the source's own bytes (gzipped or not); THIRD-PARTY-NOTICES names LICENSE's licence.

Each member that is wrong is named; exit status 1 then, 2 when misused.
"""

import gzip
import os
import re
import sys
import time

from common import SOURCE, Member, changelog, members, program_names

FOLDER_MODE, PROGRAM_MODE, FILE_MODE = 0o755, 0o755, 0o644
# mdoc's dates are in English, whatever the locale.
MONTHS = "January February March April May June July August September October November December"
PAGE = re.compile(r"(^|/)share/man/man1/([^/]+)\.1(\.gz)?$")


def folder_members(folder):
    """[Member, ...] of an installed tree, its top folder as ".", not
    following links."""
    found = []
    for parent, folders, files in os.walk(folder):
        for name in [""] + sorted(folders) + sorted(files):
            path = os.path.join(parent, name) if name else parent
            if not name and parent != folder:
                continue
            info = os.lstat(path)
            kind = {0o040000: "dir", 0o100000: "file", 0o120000: "link"}.get(
                info.st_mode & 0o170000, "other"
            )
            data = b""
            if kind == "file":
                with open(path, "rb") as file:
                    data = file.read()
            name = os.path.relpath(path, folder)
            found.append(Member(name, kind, info.st_mode & 0o7777, int(info.st_mtime), data))
    return found


def wanted_mode(member, programs):
    """The member's mode by the release's policy, or None for a kind that
    may not ship at all."""
    if member.kind == "dir":
        return FOLDER_MODE
    if member.kind != "file":
        return None
    parent, base = os.path.split(member.name)
    if os.path.basename(parent) == "bin" and re.sub(r"\.exe$", "", base) in programs:
        return PROGRAM_MODE
    return FILE_MODE


def page_problems(name, text, version, day):
    """What is wrong with an installed manual page's text."""
    problems = []
    for left in sorted(set(re.findall(r"@[A-Za-z0-9_]+@", text))):
        problems.append(f"{name}: {left} was never configured")
    footer = [line for line in text.splitlines() if line.startswith(".Os")]
    if footer != [f".Os numtables {version}"]:
        problems.append(
            f"{name}: its footer is {footer or 'missing'}, "
            f"debian/changelog says '.Os numtables {version}'"
        )
    dated = [line for line in text.splitlines() if line.startswith(".Dd")]
    if dated != [f".Dd {day}"]:
        problems.append(f"{name}: dated {dated or 'nowhere'}, debian/changelog says '.Dd {day}'")
    return problems


def source_bytes(*parts):
    with open(os.path.join(SOURCE, *parts), "rb") as file:
        return file.read()


def licence_name():
    """The licence's name from LICENSE's first line, "MIT License"."""
    first = source_bytes("LICENSE").decode("utf-8").splitlines()[0]
    found = re.fullmatch(r"(\S+) License", first.strip())
    if not found:
        sys.exit(f"FAIL: LICENSE's first line, '{first}', is not 'NAME License'")
    return found.group(1)


def check(path, found, dated, programs, version, day, epoch):
    problems = []
    shown_epoch = time.strftime("%Y-%m-%d %H:%M:%S UTC", time.gmtime(epoch))
    pages = set()
    for member in found:
        name = member.name
        mode = wanted_mode(member, programs)
        if mode is None:
            problems.append(f"{name}: a {member.kind}, not a regular file or a folder")
        elif member.mode != mode:
            problems.append(f"{name}: mode {member.mode:04o}, the release's policy is {mode:04o}")
        if dated and member.mtime != epoch:
            problems.append(
                f"{name}: dated "
                f"{time.strftime('%Y-%m-%d %H:%M:%S UTC', time.gmtime(member.mtime))}, "
                f"debian/changelog's newest entry {shown_epoch}"
            )
        if member.kind != "file":
            continue
        data = gzip.decompress(member.data) if name.endswith(".gz") else member.data
        base = re.sub(r"\.gz$", "", os.path.basename(name))
        page = PAGE.search(name)
        if page:
            pages.add(page.group(2))
            problems += page_problems(name, data.decode("utf-8", "replace"), version, day)
        elif base in ("README.md", "NEWS", "LICENSE") and data != source_bytes(base):
            problems.append(f"{name}: not the source's {base}")
        elif base in ("copyright", "changelog") and data != source_bytes("debian", base):
            problems.append(f"{name}: not the source's debian/{base}")
        elif base == "THIRD-PARTY-NOTICES":
            sentence = f"numtables itself is under the {licence_name()} licence, in LICENSE."
            if sentence not in data.decode("utf-8", "replace").splitlines():
                problems.append(f"{name}: its header does not say '{sentence}', as LICENSE has it")
    # A Windows tree has no manual pages; every other ships one a program.
    windows = any(m.name.endswith(".exe") for m in found)
    for program in programs:
        if not windows and program not in pages:
            problems.append(f"no manual page share/man/man1/{program}.1 for {program}")
    bases = {re.sub(r"\.gz$", "", os.path.basename(m.name)) for m in found if m.kind == "file"}
    if not bases & {"LICENSE", "copyright"}:
        problems.append("neither LICENSE nor a copyright file: the licence does not travel")
    return problems


def main():
    arguments = sys.argv[1:]
    install = arguments[:1] == ["--install"]
    paths = arguments[1:] if install else arguments
    if not paths:
        sys.exit(__doc__.split("\n\n")[1])
    programs = program_names()
    version_field = changelog("Version")
    found_version = re.match(r"[0-9]+\.[0-9]+\.[0-9]+", version_field)
    if not found_version:
        sys.exit(f"FAIL: debian/changelog's version '{version_field}' is not X.Y.Z")
    version = found_version.group(0)
    epoch = int(changelog("Timestamp"))
    when = time.gmtime(epoch)
    day = f"{MONTHS.split()[when.tm_mon - 1]} {when.tm_mday}, {when.tm_year}"
    failed = False
    for path in paths:
        if install and not os.path.isdir(path):
            print(f"FAIL: {path}: no such installed folder")
            failed = True
            continue
        if not install and not os.path.isfile(path):
            print(f"FAIL: {path}: no such artefact")
            failed = True
            continue
        found = folder_members(path) if install else members(path)
        pages = sum(1 for m in found if PAGE.search(m.name))
        problems = check(path, found, not install, programs, version, day, epoch)
        shown = f"the install in {path}" if install else os.path.basename(path)
        for problem in problems:
            print(f"FAIL: {shown}: {problem}")
        if problems:
            failed = True
        else:
            dates = "" if install else f", all dated {time.strftime('%Y-%m-%d %H:%M', when)} UTC"
            print(
                f"passed: {shown}: {len(found)} members of modes 0755 and 0644"
                f"{dates}; {pages} manual pages of numtables {version}, {day}"
            )
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

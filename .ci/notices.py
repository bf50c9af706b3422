#!/usr/bin/python3
"""Checks the THIRD-PARTY-NOTICES that an archive ships against Debian's copyright files.

usage: /usr/bin/python3 .ci/notices.py ARCHIVE

Reads THIRD-PARTY-NOTICES from ARCHIVE (.tar.gz or .zip) as a user unpacks
it.  The files the linker took in are found again in the maps of the build
tree that holds ARCHIVE (link-maps/*.map), apart from the build's own list
on purpose: a path relative to the build tree counts as much as an absolute
one; only the programs' own object files are left out.  Each linked file's
Debian package must have a row in notices/packages.txt, and its notice must
stand in ARCHIVE whole, under its heading.  Against the package's copyright
file in /usr/share/doc/:
  - machine-readable: a paragraph applies to the programs when its Files
    can name linked code: within the package's linked sources (the third
    column of notices/packages.txt; the whole package where there is
    none), not under debian/ nor in a folder of another processor, naming
    a whole folder (a last part of *) or a file whose name, without its
    extension, is a linked member's.  Every holder of every such paragraph
    must stand on a line of the notice that starts with "Copyright", and
    each of its licences' whole text (whitespace aside) must be in it.
  - GCC's (not machine-readable): the file states that the runtime
    libraries are under "the GNU General Public License (...)" with
    version 3.1 of the GCC Runtime Library Exception, which it includes.
    The notice must name that licence as the file does, and carry the
    exception's whole text: from its title, GCC RUNTIME LIBRARY EXCEPTION,
    to the end of its section 2.
  - any other form fails: there is no rule to check it by.
"""

import fnmatch
import os
import re
import subprocess
import sys
import tarfile
import zipfile

from debian.copyright import Copyright, NotMachineReadableError

PROCESSORS = {"aarch64", "arm", "i386", "x86_64", "x32", "mips", "mips64", "mipsn32",
              "powerpc", "powerpc64", "riscv64", "s390x", "sh", "m68k", "microblaze", "or1k"}


def shipped_notices(archive_path):
    if archive_path.endswith(".zip"):
        with zipfile.ZipFile(archive_path) as archive:
            names = [n for n in archive.namelist() if n.endswith("/THIRD-PARTY-NOTICES")]
            texts = [archive.read(n) for n in names]
    else:
        with tarfile.open(archive_path) as archive:
            names = [m for m in archive.getmembers() if m.name.endswith("/THIRD-PARTY-NOTICES")]
            texts = [archive.extractfile(m).read() for m in names if m.isfile()]
    if len(texts) != 1:
        sys.exit(f"notices: {archive_path} has {len(texts)} THIRD-PARTY-NOTICES files")
    return texts[0].decode("utf-8")


def linked(build_dir, programs):
    """{file: {member basename, ...}} of the files whose code was linked."""
    files = {}
    maps = os.path.join(build_dir, "link-maps")
    own = tuple(os.path.join(os.path.realpath(build_dir), "CMakeFiles", p + ".dir") + "/"
                for p in programs)
    found = []
    for name in sorted(os.listdir(maps)):
        if not name.endswith(".map"):
            continue
        with open(os.path.join(maps, name), encoding="utf-8", errors="replace") as map_file:
            text = map_file.read()
        found += re.findall(r"(?:^|[ \t])([^\s:()*?]+\.a)\(([^)]+)\)", text, re.M)
        found += [(path, os.path.basename(path)) for path in
                  re.findall(r"(?:^|[ \t])([^\s:()*?]+\.o(?:bj)?)(?=[: ]|$)", text, re.M)]
    if not found:
        sys.exit(f"notices: the maps in {maps} name no linked file")
    for path, member in found:
        path = os.path.realpath(os.path.join(build_dir, path))
        if not path.startswith(own):
            files.setdefault(path, set()).add(member)
    return files


def stem(member):
    """A member's source name: lib64_libmingwex_a-gdtoa.o is gdtoa."""
    member = re.sub(r"^lib\w*?_a-", "", member)
    return os.path.splitext(member)[0]


def owner(path):
    short = re.sub(r"^/usr/(bin|sbin|lib[^/]*)/", r"/\1/", path)
    for asked in (path, short):
        answer = subprocess.run(["dpkg-query", "-S", asked], capture_output=True, text=True,
                                check=False).stdout
        if answer:
            return answer.split(":")[0].split(",")[0]
    sys.exit(f"notices: {path} was linked, but belongs to no Debian package")


def flat(text):
    """Words, whatever the spacing; a copyright file's "." line is a blank one."""
    lines = [line for line in text.splitlines() if line.strip() != "."]
    return " ".join(" ".join(lines).replace("\u00a9", "(c)").split()).casefold()


def holder(line):
    """The name in a Copyright line: no years, (c), addresses or end dot."""
    line = re.sub(r"<[^>]*>", "", line)
    line = re.sub(r"^(copyright\s*)?(\(c\)\s*)?", "", line.strip(), flags=re.I)
    line = re.sub(r"^[\d\s,\-]+", "", line)
    return line.strip().rstrip(".").strip()


def gcc_rule(text, notice):
    """What GCC's copyright file asks of the notice: (failures, what was checked)."""
    stated = re.search(r"under the terms of the\s+(GNU General Public License \([^)]*\))\s+"
                       r"with version 3\.1 of the GCC\s+Runtime Library Exception", text)
    exception = re.search(r"^GCC RUNTIME LIBRARY EXCEPTION\n.*?^2\. No Weakening of GCC Copyleft\."
                          r"\n\n.*?\n\n", text, re.M | re.S)
    if not stated or not exception:
        return ["no GCC Runtime Library Exception 3.1 with its licence found in it"], ""
    failures = []
    if flat(stated.group(1)) not in notice:
        failures.append(f"does not name the {stated.group(1)}")
    if flat(exception.group(0)) not in notice:
        failures.append("lacks the GCC Runtime Library Exception's whole text")
    return failures, f"the {stated.group(1)} and the whole exception"


def main(archive_path):
    table = {}
    with open("notices/packages.txt", encoding="utf-8") as rows:
        for row in rows:
            if row.strip() and not row.startswith("#"):
                fields = [field.strip() for field in row.split("|")]
                table[fields[0]] = (fields[1], fields[2] if len(fields) > 2 else "")
    with open("programs.txt", encoding="utf-8") as names:
        programs = [line.strip() for line in names if line.strip() and not line.startswith("#")]
    shipped = shipped_notices(archive_path)
    sections = dict(zip(*[iter(re.split(r"^======== (\S+) ========$", shipped, flags=re.M)[1:])] * 2))

    files = linked(os.path.dirname(os.path.abspath(archive_path)), programs)
    packages = {}
    for path, members in files.items():
        packages.setdefault(owner(path), set()).update(stem(member) for member in members)
    processor = "aarch64" if "aarch64" in " ".join(files) else "x86_64"

    failures = []
    for package, stems in sorted(packages.items()):
        if package not in table:
            failures.append(f"{package} has no notice in notices/packages.txt")
            continue
        notice_file, scope = table[package]
        section = sections.get(notice_file.removesuffix(".txt"), "")
        with open(os.path.join("notices", notice_file), encoding="utf-8") as notice:
            if flat(notice.read()) != flat(section):
                failures.append(f"the archive's notices do not hold notices/{notice_file} whole")
        notice_text = flat(section)
        copyright_lines = [flat(line) for line in section.splitlines()
                           if line.strip().lower().startswith("copyright")]
        copyright_path = f"/usr/share/doc/{package}/copyright"
        with open(copyright_path, encoding="utf-8") as copyright_file:
            text = copyright_file.read()
        try:
            copyright_ = Copyright(text.splitlines())
        except NotMachineReadableError:
            found, checked = gcc_rule(text, notice_text)
            failures += [f"notices/{notice_file} ({package}, {copyright_path}): {f}" for f in found]
            print(f"{package}: notices/{notice_file} checked for {checked or 'nothing: no rule applies'}")
            continue
        licences = {paragraph.license.synopsis: paragraph.license.text
                    for paragraph in copyright_.all_license_paragraphs()}
        wanted_holders, wanted_licences = set(), set()
        for paragraph in copyright_.all_files_paragraphs():
            applies = False
            for pattern in paragraph.files:
                parts = pattern.split("/")
                if parts[0] == "debian" or (scope and pattern != "*" and not pattern.startswith(scope)):
                    continue
                if any(part in PROCESSORS and part != processor for part in parts[:-1]):
                    continue
                if parts[-1] == "*" or any(fnmatch.fnmatch(s + ext, parts[-1]) for s in stems
                                          for ext in ("", ".c", ".s", ".S", ".cc")):
                    applies = True
            if not applies:
                continue
            for line in paragraph.copyright.splitlines():
                name = holder(line)
                if name and name.casefold() != "public-domain":
                    wanted_holders.add(name)
            synopsis = paragraph.license.synopsis
            texts = [paragraph.license.text] if paragraph.license.text else [
                licences.get(part.strip(), "") for part in re.split(r" and | or ", synopsis)]
            wanted_licences.update(flat(t) for t in texts if flat(t))
        for name in sorted(wanted_holders):
            if not any(flat(name) in line for line in copyright_lines):
                failures.append(f"notices/{notice_file} has no Copyright line naming {name} ({package})")
        for licence in sorted(wanted_licences):
            if licence not in notice_text:
                failures.append(f"notices/{notice_file} lacks the whole licence that begins "
                                f"'{licence[:60]}' ({package})")
        print(f"{package} ({processor}): notices/{notice_file} names "
              f"{'; '.join(sorted(wanted_holders))}; {len(wanted_licences)} whole licence texts")
    for failure in failures:
        print(f"FAIL: {archive_path}: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: notices.py ARCHIVE")
    sys.exit(main(sys.argv[1]))

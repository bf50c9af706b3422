#!/usr/bin/python3
"""THIRD-PARTY-NOTICES of ARCHIVE against Debian's copyright files.

usage: /usr/bin/python3 .ci/notices.py ARCHIVE

The linked files are found again in ARCHIVE's build tree (link-maps/*.map),
not taken from the build's own list; only the programs' object files are left
out.  Each file's package needs a row in notices/packages.txt and its notice
whole in ARCHIVE.  A machine-readable copyright file: every paragraph whose
Files can name linked code (within the row's linked sources, not debian/ nor
another processor's folder; a whole folder or a linked member's name) has each
holder on a "Copyright" line of the notice and each licence's text in it.
GCC's: the licence named as the file names it, and the runtime exception's
text from its title to the end of section 2.  Any other form fails.
"""

import fnmatch
import os
import re
import subprocess
import sys
from debian.copyright import Copyright, NotMachineReadableError

from common import program_names, regular_files

PROCESSORS = {"aarch64", "arm", "i386", "x86_64", "x32", "mips", "mips64", "mipsn32",
              "powerpc", "powerpc64", "riscv64", "s390x", "sh", "m68k", "microblaze", "or1k"}


def shipped_notices(archive_path):
    texts = [data for name, data in regular_files(archive_path).items()
             if name.endswith("/THIRD-PARTY-NOTICES")]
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
    """The failures of the notice against GCC's copyright file."""
    stated = re.search(r"under the terms of the\s+(GNU General Public License \([^)]*\))\s+"
                       r"with version 3\.1 of the GCC\s+Runtime Library Exception", text)
    exception = re.search(r"^GCC RUNTIME LIBRARY EXCEPTION\n.*?^2\. No Weakening of GCC Copyleft\."
                          r"\n\n.*?\n\n", text, re.M | re.S)
    if not stated or not exception:
        return ["no GCC Runtime Library Exception 3.1 with its licence found in it"]
    failures = []
    if flat(stated.group(1)) not in notice:
        failures.append(f"does not name the {stated.group(1)}")
    if flat(exception.group(0)) not in notice:
        failures.append("lacks the GCC Runtime Library Exception's whole text")
    return failures


def applies(pattern, scope, processor, stems):
    """Whether a Files pattern can name linked code."""
    parts = pattern.split("/")
    if parts[0] == "debian" or (scope and pattern != "*" and not pattern.startswith(scope)):
        return False
    if any(part in PROCESSORS and part != processor for part in parts[:-1]):
        return False
    return parts[-1] == "*" or any(fnmatch.fnmatch(s + ext, parts[-1]) for s in stems
                                   for ext in ("", ".c", ".s", ".S", ".cc"))


def main(archive_path):
    table = {}
    with open("notices/packages.txt", encoding="utf-8") as rows:
        for row in rows:
            if row.strip() and not row.startswith("#"):
                fields = [field.strip() for field in row.split("|")]
                table[fields[0]] = (fields[1], fields[2] if len(fields) > 2 else "")
    shipped = shipped_notices(archive_path)
    sections = dict(zip(*[iter(re.split(r"^======== (\S+) ========$", shipped, flags=re.M)[1:])] * 2))

    files = linked(os.path.dirname(os.path.abspath(archive_path)), program_names())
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
        notice_text = flat(section)
        with open(os.path.join("notices", notice_file), encoding="utf-8") as notice:
            if flat(notice.read()) != notice_text:
                failures.append(f"the archive's notices do not hold notices/{notice_file} whole")
        copyright_lines = [flat(line) for line in section.splitlines()
                           if line.strip().lower().startswith("copyright")]
        copyright_path = f"/usr/share/doc/{package}/copyright"
        with open(copyright_path, encoding="utf-8") as copyright_file:
            text = copyright_file.read()
        try:
            copyright_ = Copyright(text.splitlines())
        except NotMachineReadableError:
            failures += [f"notices/{notice_file} ({package}, {copyright_path}): {f}"
                         for f in gcc_rule(text, notice_text)]
            print(f"{package}: notices/{notice_file} by GCC's licence and runtime exception")
            continue
        licences = {paragraph.license.synopsis: paragraph.license.text
                    for paragraph in copyright_.all_license_paragraphs()}
        wanted_holders, wanted_licences = set(), set()
        for paragraph in copyright_.all_files_paragraphs():
            if not any(applies(pattern, scope, processor, stems) for pattern in paragraph.files):
                continue
            wanted_holders.update(name for name in map(holder, paragraph.copyright.splitlines())
                                  if name and name.casefold() != "public-domain")
            texts = [paragraph.license.text] if paragraph.license.text else [
                licences.get(part.strip(), "") for part in re.split(r" and | or ", paragraph.license.synopsis)]
            wanted_licences.update(flat(t) for t in texts if flat(t))
        failures += [f"notices/{notice_file} has no Copyright line naming {name} ({package})"
                     for name in sorted(wanted_holders)
                     if not any(flat(name) in line for line in copyright_lines)]
        failures += [f"notices/{notice_file} lacks the whole licence that begins '{licence[:60]}' ({package})"
                     for licence in sorted(wanted_licences) if licence not in notice_text]
        print(f"{package} ({processor}): notices/{notice_file} names "
              f"{'; '.join(sorted(wanted_holders))}; {len(wanted_licences)} whole licence texts")
    for failure in failures:
        print(f"FAIL: {archive_path}: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: notices.py ARCHIVE")
    sys.exit(main(sys.argv[1]))

#!/usr/bin/python3
"""Checks a static build's THIRD-PARTY-NOTICES against Debian's copyright files.

usage: /usr/bin/python3 .ci/notices.py BUILD_DIR

For each file the linker took in (BUILD_DIR/link-maps/*.map), the Debian
package that owns it, and that package's machine-readable copyright file in
/usr/share/doc/.  A paragraph of it applies to the programs when its Files
can name linked code:
  - it lies within the package's linked sources (the third column of
    notices/packages.txt; the whole package where there is none), not under
    debian/ and not in a folder of another processor;
  - it names a whole folder (a last part of *), which may hold any member,
    or a file whose name, without its extension, is a linked member's.
Every copyright holder of every such paragraph, and the first line of each
of its licences, must be in the package's notice, and so in
BUILD_DIR/THIRD-PARTY-NOTICES.  A package whose copyright file is not in
the machine-readable form is named, to be checked by hand.  Prints what each
package's notice must name.
"""

import fnmatch
import os
import re
import subprocess
import sys

from debian.copyright import Copyright, NotMachineReadableError

PROCESSORS = {"aarch64", "arm", "i386", "x86_64", "x32", "mips", "mips64", "mipsn32",
              "powerpc", "powerpc64", "riscv64", "s390x", "sh", "m68k", "microblaze", "or1k"}


def linked(build_dir):
    """{file: {member basename, ...}} of the files whose code was linked."""
    files = {}
    maps = os.path.join(build_dir, "link-maps")
    for name in sorted(os.listdir(maps)):
        with open(os.path.join(maps, name), encoding="utf-8", errors="replace") as map_file:
            text = map_file.read()
        for path, member in re.findall(r"(/[^\s:()]+\.a)\(([^)]+)\)", text):
            files.setdefault(os.path.realpath(path), set()).add(member)
        for path in re.findall(r"(/[^\s:()]+\.o(?:bj)?)(?![\w(])", text):
            if ".dir/" not in path:
                files.setdefault(os.path.realpath(path), set()).add(os.path.basename(path))
    return files


def stem(member):
    """A member's source name: lib64_libmingwex_a-gdtoa.o is gdtoa."""
    member = re.sub(r"^lib\w*?_a-", "", member)
    return os.path.splitext(member)[0]


def owner(path):
    answer = subprocess.run(["dpkg-query", "-S", path], capture_output=True, text=True,
                            check=False).stdout
    if not answer:
        short = re.sub(r"^/usr/(bin|sbin|lib[^/]*)/", r"/\1/", path)
        answer = subprocess.run(["dpkg-query", "-S", short], capture_output=True, text=True,
                                check=False).stdout
    if not answer:
        sys.exit(f"notices: {path} belongs to no Debian package")
    return answer.split(":")[0].split(",")[0]


def flat(text):
    return " ".join(text.replace("\u00a9", "(c)").split()).casefold()


def holder(line):
    """The name in a Copyright line: no years, (c), addresses or end dot."""
    line = re.sub(r"<[^>]*>", "", line)
    line = re.sub(r"^(copyright\s*)?(\(c\)\s*)?", "", line.strip(), flags=re.I)
    line = re.sub(r"^[\d\s,\-]+", "", line)
    return line.strip().rstrip(".").strip()


def main(build_dir):
    table = {}
    with open("notices/packages.txt", encoding="utf-8") as rows:
        for row in rows:
            if row.strip() and not row.startswith("#"):
                fields = [field.strip() for field in row.split("|")]
                table[fields[0]] = (fields[1], fields[2] if len(fields) > 2 else "")
    with open(os.path.join(build_dir, "THIRD-PARTY-NOTICES"), encoding="utf-8") as shipped:
        shipped_text = flat(shipped.read())

    packages = {}
    for path, members in linked(build_dir).items():
        packages.setdefault(owner(path), set()).update(stem(member) for member in members)
    processor = "aarch64" if "aarch64" in " ".join(linked(build_dir)) else "x86_64"

    failures = []
    for package, stems in sorted(packages.items()):
        if package not in table:
            failures.append(f"{package} has no notice in notices/packages.txt")
            continue
        notice_file, scope = table[package]
        with open(os.path.join("notices", notice_file), encoding="utf-8") as notice:
            notice_text = flat(notice.read())
        if notice_text not in shipped_text:
            failures.append(f"THIRD-PARTY-NOTICES lacks notices/{notice_file}")
        copyright_path = f"/usr/share/doc/{package}/copyright"
        try:
            with open(copyright_path, encoding="utf-8") as copyright_file:
                copyright_ = Copyright(copyright_file)
        except NotMachineReadableError:
            print(f"{package}: {copyright_path} is not machine-readable: "
                  f"notices/{notice_file} is checked by hand")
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
            for text in texts:
                first = next((line for line in text.splitlines() if line.strip() not in ("", ".")), "")
                if first:
                    wanted_licences.add(first.strip())
        for name in sorted(wanted_holders):
            if flat(name) not in notice_text:
                failures.append(f"notices/{notice_file} does not name {name} ({package})")
        for first in sorted(wanted_licences):
            if flat(first) not in notice_text:
                failures.append(f"notices/{notice_file} lacks the licence that begins '{first}'")
        print(f"{package} ({processor}): notices/{notice_file} names "
              f"{'; '.join(sorted(wanted_holders))}; {len(wanted_licences)} licence texts")
    for failure in failures:
        print(f"FAIL: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: notices.py BUILD_DIR")
    sys.exit(main(sys.argv[1]))

#!/usr/bin/python3
"""Reads an archive's .buildinfo as Debian's tools do, with python3-debian.

usage: /usr/bin/python3 .ci/buildinfo.py RECORD ARCHIVE

The parser must find every package of Installed-Build-Depends, each at
exactly the version installed here, which built the archive; so must
debootsnap's own reader of the file (devscripts; it needs python3-pycurl),
which makes a system of those versions from Debian's snapshot archive.  The
sums must be the archive's; nothing in it may depend on when or where it was
made.  Architecture must be that of the programs in the archive's bin/, by
their headers: ELF machine 62 is amd64, 183 arm64; a Windows program has
none.  Debian's /usr/bin/python3 has python3-debian; another python3 may not.
"""

import hashlib
import importlib.machinery
import importlib.util
import subprocess
import sys
import tarfile
import zipfile

from debian.deb822 import BuildInfo


ELF_MACHINES = {62: "amd64", 183: "arm64"}


def architectures(archive_path):
    """Debian's architecture of each program in the archive's bin/ (None
    for a Windows program), by its header."""
    if archive_path.endswith(".zip"):
        with zipfile.ZipFile(archive_path) as archive:
            heads = [archive.read(name)[:20] for name in archive.namelist()
                     if not name.endswith("/") and name.split("/")[-2:-1] == ["bin"]]
    else:
        with tarfile.open(archive_path) as archive:
            heads = [archive.extractfile(member).read(20) for member in archive.getmembers()
                     if member.isfile() and member.name.split("/")[-2:-1] == ["bin"]]
    found = []
    for head in heads:
        if head[:4] == b"\x7fELF":
            machine = int.from_bytes(head[18:20], "little" if head[5] == 1 else "big")
            found.append(ELF_MACHINES.get(machine, f"ELF machine {machine}"))
        elif head[:2] == b"MZ":
            found.append(None)
        else:
            found.append(f"not a program: {head[:4]!r}")
    return found


def main(record_path, archive_path):
    with open(record_path, encoding="utf-8") as record_file:
        record = BuildInfo(record_file)
    failures = []

    lines = [line.strip().rstrip(",") for line in
             record["Installed-Build-Depends"].strip().splitlines()]
    parsed = []
    for alternatives in record.relations["installed-build-depends"]:
        if len(alternatives) != 1 or not alternatives[0].get("version"):
            failures.append(f"not a plain 'package (= version)': {alternatives}")
            continue
        relation = alternatives[0]
        name = relation["name"]
        if relation.get("archqual"):
            name += ":" + relation["archqual"]
        operator, version = relation["version"]
        if operator != "=":
            failures.append(f"{name}: '{operator}', not '='")
        parsed.append(f"{name} (= {version})")
        # An unqualified name is the package of the build's architecture
        # (or of none), where several architectures have it installed.
        wanted_arch = relation.get("archqual") or record.get("Build-Architecture")
        shown = subprocess.run(
            ["dpkg-query", "-W", "-f", "${Architecture} ${Version}\n", relation["name"]],
            capture_output=True, text=True, check=False).stdout.split("\n")
        installed = " ".join(line.split(" ", 1)[1] for line in shown
                             if line.split(" ")[0] in (wanted_arch, "all"))
        if installed != version:
            failures.append(f"{name}: recorded {version}, installed {installed or 'nothing'}")
    if parsed != lines:
        failures.append("the parser read other packages than the field lists")
    loader = importlib.machinery.SourceFileLoader("debootsnap", "/usr/bin/debootsnap")
    debootsnap = importlib.util.module_from_spec(importlib.util.spec_from_loader("debootsnap", loader))
    loader.exec_module(debootsnap)
    packages, build_arch = debootsnap.parse_buildinfo(record_path)
    read = [f"{name}{':' + arch if arch else ''} (= {version})" for name, arch, version in packages]
    if read != lines or build_arch != record.get("Build-Architecture"):
        failures.append("debootsnap reads other packages or another architecture")
    if not parsed:
        failures.append("no package recorded")

    with open(archive_path, "rb") as archive:
        data = archive.read()
    name = archive_path.rsplit("/", 1)[-1]
    for field, algorithm in (("Checksums-Md5", "md5"), ("Checksums-Sha1", "sha1"),
                             ("Checksums-Sha256", "sha256")):
        want = [f"{hashlib.new(algorithm, data).hexdigest()} {len(data)} {name}"]
        # The parser gives each line of the field as a mapping of its words.
        got = [" ".join(str(word) for word in line.values()) for line in record.get(field, [])]
        if got != want:
            failures.append(f"{field} is not the archive's: {got}")

    programs = set(architectures(archive_path))
    if len(programs) != 1:
        failures.append(f"the programs in bin/ are of {len(programs)} architectures: {programs}")
    elif record.get("Architecture") != next(iter(programs)):
        failures.append(f"Architecture is {record.get('Architecture', 'absent')}, "
                        f"the programs' {next(iter(programs)) or 'absent (Windows)'}")

    for field in ("Build-Date", "Build-Path", "Build-Kernel-Version"):
        if field in record:
            failures.append(f"{field} differs from one builder to the next")
    if not record.get("Build-Architecture"):
        failures.append("no Build-Architecture")

    for failure in failures:
        print(f"FAIL: {record_path}: {failure}")
    if failures:
        return 1
    print(f"{name}: its .buildinfo names {len(parsed)} packages, each as installed, "
          "as python3-debian and debootsnap read it")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: buildinfo.py RECORD ARCHIVE")
    sys.exit(main(sys.argv[1], sys.argv[2]))

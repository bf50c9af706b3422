#!/usr/bin/python3
"""An archive's .buildinfo, read as Debian's tools read it.

usage: /usr/bin/python3 .ci/buildinfo.py RECORD ARCHIVE

python3-debian and debootsnap (devscripts, with python3-pycurl) must both read
every package of Installed-Build-Depends at the version installed here, which
built the archive.  The sums are the archive's, nothing depends on when or where
it was made, and Architecture is that of the programs in bin/ by their headers
(none for Windows).
"""

import hashlib
import runpy
import subprocess
import sys

from debian.deb822 import BuildInfo

from common import regular_files


ELF_MACHINES = {62: "amd64", 183: "arm64"}


def architectures(archive_path):
    """Debian's architecture of each program in bin/; None for Windows."""
    heads = [data[:20] for name, data in regular_files(archive_path).items()
             if name.split("/")[-2:-1] == ["bin"]]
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
        name = relation["name"] + (":" + relation["archqual"] if relation.get("archqual") else "")
        operator, version = relation["version"]
        if operator != "=":
            failures.append(f"{name}: '{operator}', not '='")
        parsed.append(f"{name} (= {version})")
        # Unqualified: the build's architecture's, or all.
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
    debootsnap = runpy.run_path("/usr/bin/debootsnap", run_name="debootsnap")
    packages, build_arch = debootsnap["parse_buildinfo"](record_path)
    read = [f"{name}{':' + arch if arch else ''} (= {version})" for name, arch, version in packages]
    if read != lines or build_arch != record.get("Build-Architecture"):
        failures.append("debootsnap reads other packages or another architecture")
    if not parsed:
        failures.append("no package recorded")

    with open(archive_path, "rb") as archive:
        data = archive.read()
    name = archive_path.rsplit("/", 1)[-1]
    for algorithm in ("Md5", "Sha1", "Sha256"):
        field = f"Checksums-{algorithm}"
        want = [f"{hashlib.new(algorithm.lower(), data).hexdigest()} {len(data)} {name}"]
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
    if not failures:
        print(f"{name}: {len(parsed)} packages recorded, each as installed")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: buildinfo.py RECORD ARCHIVE")
    sys.exit(main(sys.argv[1], sys.argv[2]))

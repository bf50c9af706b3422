#!/usr/bin/python3
"""An archive's .buildinfo, read as Debian's tools read it.

usage: /usr/bin/python3 .ci/buildinfo.py RECORD ARCHIVE

python3-debian and debootsnap (devscripts, with python3-pycurl) must both read
every package of Installed-Build-Depends at the version installed here, which
built the archive, and the field must be dpkg-genbuildinfo's (dpkg-dev) for a
package that build-depends on the platform's packages, cmake and ninja-build.
Source and Version are debian/changelog's, and SOURCE_DATE_EPOCH its newest
entry's date (dpkg-parsechangelog); Binary names the programs of programs.txt,
which are the programs in bin/; Architecture is Debian's of their machine,
read from their headers and looked up in cmake/platforms.txt (none where the
table has -).  Build-Flags are, line for line, the declaration of that row's
preset (tests/declared/flags/).  The sums are the archive's, and nothing
depends on when or where it was made.
"""

import hashlib
import os
import runpy
import shutil
import subprocess
import sys
import tempfile

from debian.deb822 import BuildInfo

from common import SOURCE, changelog, platforms, program_names, regular_files


def machine(data):
    """elf:E_MACHINE or pe:MACHINE of a program, as cmake/platforms.txt writes them."""
    if data[:4] == b"\x7fELF":
        return f"elf:{int.from_bytes(data[18:20], 'little' if data[5] == 1 else 'big')}"
    if data[:2] == b"MZ":
        header = int.from_bytes(data[0x3C:0x40], "little")
        if data[header : header + 4] == b"PE\0\0":
            return f"pe:{hex(int.from_bytes(data[header + 4 : header + 6], 'little'))}"
    return f"not a program: {data[:4]!r}"


def programs_in_bin(archive_path):
    """{name without .exe: machine} of the files in the archive's bin/."""
    return {
        name.split("/")[-1].removesuffix(".exe"): machine(data)
        for name, data in regular_files(archive_path).items()
        if name.split("/")[-2:-1] == ["bin"]
    }


def flag_failures(record, preset):
    """Build-Flags against the preset's declaration, without its comments."""
    path = os.path.join("tests", "declared", "flags", f"{preset}.txt")
    try:
        with open(os.path.join(SOURCE, path), encoding="utf-8") as declaration:
            declared = [line.rstrip("\n") for line in declaration if not line.startswith("#")]
    except FileNotFoundError:
        return [f"{path}, the declaration of {preset}'s flags, is missing"]
    recorded = [line[1:] for line in record.get("Build-Flags", "").strip("\n").split("\n")]
    if recorded != declared:
        at = next(
            (n for n, pair in enumerate(zip(recorded, declared)) if pair[0] != pair[1]),
            min(len(recorded), len(declared)),
        )
        return [
            f"Build-Flags differ from {path} at its line {at + 1} of flags: recorded "
            f"{recorded[at:at + 1]}, declared {declared[at:at + 1]}"
        ]
    return []


def genbuildinfo_depends(packages):
    """Installed-Build-Depends as dpkg-genbuildinfo gives it for a binary
    build of a package that build-depends on PACKAGES."""
    with tempfile.TemporaryDirectory() as work:
        os.mkdir(os.path.join(work, "debian"))
        os.mkdir(os.path.join(work, "upload"))
        shutil.copy(os.path.join(SOURCE, "debian", "changelog"), os.path.join(work, "debian"))
        with open(os.path.join(work, "debian", "control"), "w", encoding="utf-8") as control:
            control.write(
                f"Source: {changelog('Source')}\nBuild-Depends: {', '.join(packages)}\n\n"
                "Package: numtables\nArchitecture: any\nDescription: d\n d\n"
            )
        with open(os.path.join(work, "debian", "files"), "w", encoding="utf-8") as files:
            files.write("numtables.deb misc optional\n")
        with open(os.path.join(work, "upload", "numtables.deb"), "w", encoding="utf-8"):
            pass
        made = subprocess.run(
            ["dpkg-genbuildinfo", "--build=any", "-uupload", "-O"],
            capture_output=True,
            text=True,
            check=False,
            cwd=work,
        )
    if made.returncode != 0:
        sys.exit(f"FAIL: dpkg-genbuildinfo: {made.stderr.strip()}")
    field = BuildInfo(made.stdout)["Installed-Build-Depends"]
    return [line.strip().rstrip(",") for line in field.strip().splitlines()]


def main(record_path, archive_path):
    with open(record_path, encoding="utf-8") as record_file:
        record = BuildInfo(record_file)
    failures = []

    lines = [
        line.strip().rstrip(",") for line in record["Installed-Build-Depends"].strip().splitlines()
    ]
    parsed = []
    versions = {}
    for line in subprocess.run(
        ["dpkg-query", "-W", "-f", "${Package} ${Architecture} ${Version}\n"],
        capture_output=True,
        text=True,
        check=True,
    ).stdout.splitlines():
        package, arch, version = line.split(" ")
        if version:
            versions.setdefault((package, arch), []).append(version)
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
        installed = " ".join(
            version
            for arch in (wanted_arch, "all")
            for version in versions.get((relation["name"], arch), [])
        )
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

    found = programs_in_bin(archive_path)
    names = program_names()
    if sorted(found) != sorted(names):
        failures.append(f"bin/ holds {sorted(found)}, not programs.txt's {sorted(names)}")
    if record.get("Binary") != " ".join(names):
        failures.append(
            f"Binary is {record.get('Binary', 'absent')!r}, not programs.txt's "
            f"{' '.join(names)!r}"
        )
    rows = platforms("machine", "debian", "preset", "packages")
    debian = {row["machine"]: row["debian"] for row in rows}
    machines = set(found.values())
    if len(machines) != 1 or next(iter(machines)) not in debian:
        failures.append(
            f"the programs in bin/ are of {machines}, not of one machine of "
            f"cmake/platforms.txt ({', '.join(debian)})"
        )
    else:
        wanted = debian[next(iter(machines))]
        wanted = None if wanted == "-" else wanted
        if record.get("Architecture") != wanted:
            failures.append(
                f"Architecture is {record.get('Architecture', 'absent')}, the "
                f"programs' ({next(iter(machines))}) {wanted or 'none'}"
            )
        row = next(row for row in rows if row["machine"] in machines)
        failures += flag_failures(record, row["preset"])
        wanted = genbuildinfo_depends(row["packages"].split(",") + ["cmake", "ninja-build"])
        if lines != wanted:
            failures.append(
                "Installed-Build-Depends is not dpkg-genbuildinfo's: "
                f"more {sorted(set(lines) - set(wanted))}, less {sorted(set(wanted) - set(lines))}"
            )
    for field in ("Source", "Version"):
        if record.get(field) != changelog(field):
            failures.append(
                f"{field} is {record.get(field, 'absent')!r}, debian/changelog's "
                f"{changelog(field)!r}"
            )
    epoch = f'SOURCE_DATE_EPOCH="{changelog("Timestamp")}"'
    if record.get("Environment", "").split() != [epoch]:
        failures.append(
            f"Environment is {record.get('Environment', 'absent')!r}, not {epoch} "
            "(debian/changelog's date)"
        )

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

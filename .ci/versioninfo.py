#!/usr/bin/python3
"""Reads each shipped .exe's version resource back, with python3-pefile.

usage: /usr/bin/python3 .ci/versioninfo.py BUILD_DIR   (of a Windows row of cmake/platforms.txt)

For every program NAME of programs.txt, bin/NAME.exe in BUILD_DIR's .zip of
debian/changelog's newest version X.Y.Z must carry the resource that
cmake/versioninfo.rc.in describes: X,Y,Z,0, and the strings from the
changelog, man/NAME.1's .Nd line and LICENSE's Copyright line.  Anything
missing or different fails, naming the program and the field.
"""

import os
import re
import sys
import zipfile

import pefile
from debian.changelog import Changelog

from common import SOURCE, platforms, program_names, regular_files


def first(name, prefix):
    """The rest of file `name`'s first line that starts with `prefix`."""
    with open(os.path.join(SOURCE, name), encoding="utf-8") as file:
        found = [line[len(prefix) :].strip() for line in file if line.startswith(prefix)]
    return found[0] if found else sys.exit(f"FAIL: {name} has no line that starts '{prefix}'")


def resource(data):
    """The fixed part, the string tables by language and the translations
    of a PE file's version resource."""
    pe = pefile.PE(data=data, fast_load=True)
    pe.parse_data_directories(
        directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]]
    )
    if len(getattr(pe, "VS_FIXEDFILEINFO", [])) != 1 or not getattr(pe, "FileInfo", None):
        raise ValueError("no version resource (VS_VERSIONINFO), or more than one")
    tables, translations = {}, []
    for info in pe.FileInfo[0]:
        for table in getattr(info, "StringTable", []):
            tables[table.LangID.decode().upper()] = {
                key.decode(): value.decode() for key, value in table.entries.items()
            }
        for var in getattr(info, "Var", []):
            translations += var.entry.get(b"Translation", "").split()
    return pe.VS_FIXEDFILEINFO[0], tables, " ".join(translations)


def check(name, data, version, strings):
    try:
        fixed, tables, translation = resource(data)
    except (pefile.PEFormatError, ValueError) as error:
        return [f"{name}: {error}"]
    numbers = f"{version.replace('.', ',')},0"
    found = {
        "Translation": translation,
        "FILEOS": hex(fixed.FileOS),
        "FILETYPE": hex(fixed.FileType),
        "FILEFLAGS": hex(fixed.FileFlags & fixed.FileFlagsMask),
    }
    for field in ("FileVersion", "ProductVersion"):
        high, low = getattr(fixed, field + "MS"), getattr(fixed, field + "LS")
        found[f"the fixed {field}"] = f"{high >> 16},{high & 0xFFFF},{low >> 16},{low & 0xFFFF}"
    found.update(tables.get("040904B0", {}))
    wanted = {
        "Translation": "0x0409 0x04b0",
        "FILEOS": "0x40004",
        "FILETYPE": "0x1",
        "FILEFLAGS": "0x0",
        "the fixed FileVersion": numbers,
        "the fixed ProductVersion": numbers,
        **strings,
    }
    return [
        f"{name}: {field} is {repr(found[field]) if field in found else 'missing'}, "
        f"not '{value}'"
        for field, value in wanted.items()
        if found.get(field) != value
    ]


def main(build_dir):
    with open(os.path.join(SOURCE, "debian/changelog"), encoding="utf-8") as changelog_file:
        changelog = Changelog(changelog_file, max_blocks=1)
    version = re.match(r"\d+\.\d+\.\d+", changelog.upstream_version or "")
    if not version:
        sys.exit(f"FAIL: debian/changelog's version {changelog.version} is not X.Y.Z")
    version, product = version.group(0), changelog.package
    # The zip of the build's platform row, whose preset is the folder's name.
    rows = [
        row
        for row in platforms("preset", "archive")
        if row["preset"] == os.path.basename(os.path.normpath(build_dir))
    ]
    if not rows or not rows[0]["archive"].endswith(".zip"):
        sys.exit(f"FAIL: {build_dir} is no build of a zip's row of cmake/platforms.txt")
    stem = f"{product}-{version}-{rows[0]['archive'].removesuffix('.zip')}"
    archive = os.path.join(build_dir, f"{stem}.zip")
    try:
        shipped = regular_files(archive)
    except (OSError, zipfile.BadZipFile) as error:
        sys.exit(f"FAIL: {archive}: {error}")
    failures = []
    copyright_line = "Copyright " + first("LICENSE", "Copyright ")
    for name in program_names():
        strings = {
            "FileVersion": version,
            "ProductVersion": version,
            "ProductName": product,
            "FileDescription": first(f"man/{name}.1", ".Nd "),
            "InternalName": name,
            "OriginalFilename": f"{name}.exe",
            "LegalCopyright": copyright_line,
        }
        member = f"{stem}/bin/{name}.exe"
        if member not in shipped:
            failures.append(f"{name}: the zip has no {member}")
            continue
        found = check(name, shipped[member], version, strings)
        failures += found
        if not found:
            print(
                f"{name}.exe: {version}, "
                + ", ".join(strings[key] for key in ("FileDescription", "LegalCopyright"))
            )
    for failure in failures:
        print(f"FAIL: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: versioninfo.py BUILD_DIR")
    sys.exit(main(sys.argv[1]))

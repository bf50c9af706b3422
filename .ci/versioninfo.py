#!/usr/bin/python3
"""Reads each shipped .exe's version resource back, with python3-pefile.

usage: /usr/bin/python3 .ci/versioninfo.py [BUILD_DIR]

BUILD_DIR (build/windows-x64 of this tree if left out) must hold the .zip
that the windows-x64 workflow ships, numtables-X.Y.Z-win64.zip, for the
version X.Y.Z of this tree's debian/changelog (its newest entry, as
python3-debian reads it; a rebuild's suffix such as +b1 left out, as the
build leaves it).  For every program NAME of programs.txt, the zip's
bin/NAME.exe must carry, in its VS_FIXEDFILEINFO, the file and product
versions X,Y,Z,0, VOS_NT_WINDOWS32 and VFT_APP with no flags, and in its
US English, Unicode string table (040904B0, which its Translation must
name):
  FileVersion, ProductVersion   X.Y.Z
  ProductName                   the changelog's package, numtables
  FileDescription               the text of man/NAME.1's .Nd line
  InternalName                  NAME
  OriginalFilename              NAME.exe
  LegalCopyright                LICENSE's line that starts `Copyright `
A missing zip, program, resource or field, or a field of another value,
fails, naming the program and the field.  Debian's /usr/bin/python3 has
python3-debian and python3-pefile; another python3 may not.
"""

import os
import re
import sys
import zipfile

import pefile
from debian.changelog import Changelog

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VOS_NT_WINDOWS32 = 0x40004
VFT_APP = 0x1
US_ENGLISH_UNICODE = "040904B0"
TRANSLATION = [0x0409, 1200]


def source_file(name):
    with open(os.path.join(SOURCE, name), encoding="utf-8") as file:
        return file.read().splitlines()


def first_line(name, pattern, prefix=""):
    """The first line of file `name` that starts with `pattern`, stripped,
    without what `prefix` matches at its start."""
    for line in source_file(name):
        if re.match(pattern, line):
            return re.sub(f"^{prefix}", "", line).strip()
    sys.exit(f"FAIL: {name} has no line that matches '{pattern}'")


def resource(data):
    """(the fixed file info, {string table's language: {key: value}},
    [translations]) of a PE file's version resource; raises ValueError if it
    has none."""
    pe = pefile.PE(data=data, fast_load=True)
    pe.parse_data_directories(
        directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    if not getattr(pe, "VS_FIXEDFILEINFO", None) or not getattr(pe, "FileInfo", None):
        raise ValueError("no version resource (VS_VERSIONINFO)")
    if len(pe.VS_FIXEDFILEINFO) != 1:
        raise ValueError(f"{len(pe.VS_FIXEDFILEINFO)} version resources, not one")
    tables, translations = {}, []
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                tables[table.LangID.decode("ascii").upper()] = {
                    key.decode("utf-8"): value.decode("utf-8")
                    for key, value in table.entries.items()}
        elif info.Key == b"VarFileInfo":
            for var in info.Var:
                if b"Translation" in var.entry:
                    translations += [int(word, 16) for word in var.entry[b"Translation"].split()]
    return pe.VS_FIXEDFILEINFO[0], tables, translations


def check_program(name, data, expected):
    """What is wrong with the version resource of program `name`, whose
    .exe is `data`: a list of lines that name the program and the field."""
    try:
        fixed, tables, translations = resource(data)
    except (pefile.PEFormatError, ValueError) as error:
        return [f"{name}: {error}"]
    failures = []

    def check(field, found, wanted, source):
        if found is None:
            failures.append(f"{name}: {field} is missing ({source} says '{wanted}')")
        elif found != wanted:
            failures.append(f"{name}: {field} is '{found}', {source} says '{wanted}'")

    # The fixed part: X,Y,Z,0 as two 32-bit words of two 16-bit numbers each.
    for field in ("FileVersion", "ProductVersion"):
        high, low = getattr(fixed, field + "MS"), getattr(fixed, field + "LS")
        check(f"the fixed {field}", f"{high >> 16},{high & 0xFFFF},{low >> 16},{low & 0xFFFF}",
              expected["numbers"], "debian/changelog")
    check("FILEOS", hex(fixed.FileOS), hex(VOS_NT_WINDOWS32), "VOS_NT_WINDOWS32")
    check("FILETYPE", hex(fixed.FileType), hex(VFT_APP), "VFT_APP")
    check("FILEFLAGS", hex(fixed.FileFlags & fixed.FileFlagsMask), hex(0), "a release build")
    check("Translation", " ".join(f"0x{word:04x}" for word in translations) or None,
          " ".join(f"0x{word:04x}" for word in TRANSLATION), "US English, Unicode")

    strings = tables.get(US_ENGLISH_UNICODE)
    if strings is None:
        failures.append(f"{name}: no StringFileInfo table {US_ENGLISH_UNICODE} "
                        f"(US English, Unicode); found {sorted(tables) or 'none'}")
        return failures
    for field, (wanted, source) in expected["strings"].items():
        check(field, strings.get(field), wanted, source)
    return failures


def main(build_dir):
    with open(os.path.join(SOURCE, "debian/changelog"), encoding="utf-8") as changelog_file:
        changelog = Changelog(changelog_file, max_blocks=1)
    match = re.match(r"(\d+)\.(\d+)\.(\d+)", changelog.upstream_version or "")
    if not match:
        sys.exit(f"FAIL: debian/changelog's version {changelog.version} is not X.Y.Z")
    version = match.group(0)
    product = changelog.package
    programs = [line.strip() for line in source_file("programs.txt")
                if line.strip() and not line.startswith("#")]
    copyright_ = first_line("LICENSE", r"Copyright ")

    stem = f"{product}-{version}-win64"
    archive = os.path.join(build_dir, f"{stem}.zip")
    if not os.path.isfile(archive):
        sys.exit(f"FAIL: {archive} is missing: the windows-x64 workflow "
                 f"(cmake --workflow --preset windows-x64) ships it")
    print(f"{archive}: debian/changelog says {product} {version}")

    failures = []
    try:
        shipped = zipfile.ZipFile(archive)
    except zipfile.BadZipFile as error:
        sys.exit(f"FAIL: {archive}: {error}")
    with shipped:
        members = set(shipped.namelist())
        for name in programs:
            member = f"{stem}/bin/{name}.exe"
            if member not in members:
                failures.append(f"{name}: the zip has no {member}")
                continue
            description = first_line(f"man/{name}.1", r"\.Nd ", prefix=r"\.Nd +")
            expected = {
                "numbers": f"{version.replace('.', ',')},0",
                "strings": {
                    "FileDescription": (description, f"man/{name}.1's .Nd line"),
                    "FileVersion": (version, "debian/changelog"),
                    "InternalName": (name, "programs.txt"),
                    "LegalCopyright": (copyright_, "LICENSE"),
                    "OriginalFilename": (f"{name}.exe", "programs.txt"),
                    "ProductName": (product, "debian/changelog"),
                    "ProductVersion": (version, "debian/changelog"),
                },
            }
            found = check_program(name, shipped.read(member), expected)
            if not found:
                print(f"{member}: {expected['numbers']}, {version}, '{description}', "
                      f"{name}, {name}.exe, {product}, {copyright_}")
            failures += found
    for failure in failures:
        print(f"FAIL: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) > 2:
        sys.exit(__doc__.split("\n\n")[1])
    sys.exit(main(sys.argv[1] if len(sys.argv) == 2 else os.path.join(SOURCE, "build/windows-x64")))

"""What the checkers of .ci/ share: the tree's list of programs, an
archive's members as the archive itself records them (and a .deb's control
part), the platforms' table, debian/changelog's fields, a file's Debian
package and the files that a build's link maps name.  The last two are
the archive step's own lookups (cmake/archive-steps.cmake), run as
commands: the archive step runs where python3 may not be installed, and
one lookup serves both.

The checkers import this module, never one another.
"""

import calendar
import glob
import io
import os
import subprocess
import sys
import tarfile
import tempfile
import zipfile
from dataclasses import dataclass

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def program_names():
    """The programs of programs.txt: one a line, # starting a comment."""
    with open(os.path.join(SOURCE, "programs.txt"), encoding="utf-8") as names:
        return [line.strip() for line in names if line.strip() and not line.startswith("#")]


@dataclass
class Member:
    """One member of an archive: its kind ("file", "dir", "link" or "other"),
    its permission bits, its time in seconds since the epoch, its bytes
    (files only) and what it points to (links only)."""

    name: str
    kind: str
    mode: int
    mtime: int
    data: bytes = b""
    target: str = ""


def _tar_members(archive):
    found = []
    for info in archive.getmembers():
        kind = "file" if info.isfile() else "dir" if info.isdir() else "other"
        if info.issym() or info.islnk():
            kind = "link"
        data = archive.extractfile(info).read() if kind == "file" else b""
        name, mode = info.name.rstrip("/"), info.mode & 0o7777
        found.append(Member(name, kind, mode, info.mtime, data, info.linkname))
    return found


def members(archive_path):
    """[Member, ...] of a .zip, .tar.gz or .deb (its data part), in the
    archive's order."""
    if archive_path.endswith(".zip"):
        found = []
        with zipfile.ZipFile(archive_path) as archive:
            for info in archive.infolist():
                unix = info.external_attr >> 16
                kind = {0o040000: "dir", 0o100000: "file", 0o120000: "link"}.get(
                    unix & 0o170000, "other"
                )
                if not unix:
                    kind = "dir" if info.is_dir() else "file"
                # A zip holds local times without a zone; the archives write UTC.
                mtime = calendar.timegm(info.date_time + (0, 0, -1))
                data = archive.read(info) if kind in ("file", "link") else b""
                # A link's bytes are where it points.
                target = data.decode("utf-8", "replace") if kind == "link" else ""
                data = b"" if kind == "link" else data
                name, mode = info.filename.rstrip("/"), unix & 0o7777
                found.append(Member(name, kind, mode, mtime, data, target))
        return found
    if archive_path.endswith(".deb"):
        return _deb_part(archive_path, "--fsys-tarfile")
    with tarfile.open(archive_path) as archive:
        return _tar_members(archive)


def _deb_part(deb_path, option):
    run = subprocess.run(["dpkg-deb", option, deb_path], capture_output=True, check=False)
    if run.returncode != 0:
        sys.exit(f"FAIL: dpkg-deb {option} {deb_path}: {run.stderr.decode(errors='replace')}")
    with tarfile.open(fileobj=io.BytesIO(run.stdout)) as archive:
        return _tar_members(archive)


def control_part(deb_path):
    """([Member, ...] of a .deb's control part, {field: value} of its
    control file, in the file's order)."""
    try:
        from debian.deb822 import Deb822  # only this reader needs it
    except ImportError:
        sys.exit("FAIL: python3-debian is missing: apt-get install python3-debian")

    found = _deb_part(deb_path, "--ctrl-tarfile")
    control = [m.data for m in found if m.name == "./control" and m.kind == "file"]
    return found, dict(Deb822(control[0].decode("utf-8"))) if control else {}


def regular_files(archive_path):
    """{name: bytes} of the regular files of an archive."""
    return {m.name: m.data for m in members(archive_path) if m.kind == "file"}


def _cmake_script(script, **definitions):
    """Runs `cmake -P cmake/SCRIPT` with -DNAME=VALUE for each definition
    (a list joined by ;); a failure ends the checker with CMake's message."""
    arguments = [
        f"-D{name}={';'.join(value) if isinstance(value, list) else value}"
        for name, value in definitions.items()
    ]
    done = subprocess.run(
        ["cmake", *arguments, "-P", os.path.join(SOURCE, "cmake", script)],
        capture_output=True,
        text=True,
        check=False,
    )
    if done.returncode != 0:
        sys.exit(f"FAIL: cmake/{script}: {done.stderr.strip()}")
    return done.stdout


def platforms(*columns):
    """[{column: value}, ...] for each row of cmake/platforms.txt, read by its
    one reader, which fails naming a missing column or value."""
    rows = _cmake_script("NumtablesPlatform.cmake", COLUMNS=list(columns)).splitlines()
    return [dict(zip(columns, row.split(" "))) for row in rows]


def owners(paths):
    """{path: Debian package or None} of each path, by the archive step's
    lookup (cmake/archive-steps.cmake's owners), the tree's only one."""
    with tempfile.TemporaryDirectory() as work:
        asked, answer = os.path.join(work, "paths"), os.path.join(work, "owners")
        with open(asked, "w", encoding="utf-8") as listing:
            listing.write("".join(f"{path}\n" for path in paths))
        _cmake_script("archive-steps.cmake", STEP="owners", INPUT=asked, OUTPUT=answer)
        with open(answer, encoding="utf-8") as lines:
            found = dict(reversed(line.rstrip("\n").split(" ", 1)) for line in lines)
    return {path: None if found.get(path, "-") == "-" else found[path] for path in paths}


def linked_files(build_dir):
    """The files whose code the programs of a build tree link, read from its
    link maps (link-maps/*.map) by the archive step's parser, less the
    programs' own object files."""
    maps = sorted(glob.glob(os.path.join(build_dir, "link-maps", "*.map")))
    if not maps:
        sys.exit(f"FAIL: {build_dir} has no link maps (link-maps/*.map)")
    with tempfile.TemporaryDirectory() as work:
        answer = os.path.join(work, "linked")
        _cmake_script(
            "archive-steps.cmake",
            STEP="linked",
            MAPS=maps,
            OUTPUT=answer,
            BINARY_DIR=os.path.realpath(build_dir),
            PROGRAMS=program_names(),
        )
        with open(answer, encoding="utf-8") as lines:
            return [line.strip() for line in lines if line.strip()]


def changelog(field):
    """A field of debian/changelog's newest entry, as dpkg-parsechangelog
    gives it (Source, Version, Timestamp...)."""
    path = os.path.join(SOURCE, "debian", "changelog")
    try:
        run = subprocess.run(
            ["dpkg-parsechangelog", "-l", path, "-S" + field], capture_output=True, text=True
        )
    except FileNotFoundError:
        sys.exit("FAIL: dpkg-parsechangelog is missing: apt-get install dpkg-dev")
    if run.returncode != 0 or not run.stdout.strip():
        sys.exit(f"FAIL: dpkg-parsechangelog -S{field} cannot read {path}: {run.stderr.strip()}")
    return run.stdout.strip()

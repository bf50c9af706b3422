"""What the checkers of .ci/ share: the tree's list of programs, and an
archive's members as the archive itself records them.

The checkers import this module, never one another.
"""

import calendar
import io
import os
import subprocess
import tarfile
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
    its permission bits, its time in seconds since the epoch, and its bytes
    (files only)."""

    name: str
    kind: str
    mode: int
    mtime: int
    data: bytes = b""


def _tar_members(archive):
    found = []
    for info in archive.getmembers():
        kind = "file" if info.isfile() else "dir" if info.isdir() else "other"
        if info.issym() or info.islnk():
            kind = "link"
        data = archive.extractfile(info).read() if kind == "file" else b""
        found.append(Member(info.name.rstrip("/"), kind, info.mode & 0o7777, info.mtime, data))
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
                data = archive.read(info) if kind == "file" else b""
                found.append(Member(info.filename.rstrip("/"), kind, unix & 0o7777, mtime, data))
        return found
    if archive_path.endswith(".deb"):
        data = subprocess.run(
            ["dpkg-deb", "--fsys-tarfile", archive_path], capture_output=True, check=True
        ).stdout
        with tarfile.open(fileobj=io.BytesIO(data)) as archive:
            return _tar_members(archive)
    with tarfile.open(archive_path) as archive:
        return _tar_members(archive)


def regular_files(archive_path):
    """{name: bytes} of the regular files of an archive."""
    return {m.name: m.data for m in members(archive_path) if m.kind == "file"}

#!/usr/bin/python3
"""A room's record (.buildinfo) against the reference's.

usage: /usr/bin/python3 .ci/room/record.py RECORD REFERENCE

A record names, as dpkg-genbuildinfo does, the installed closure of the
build's dependencies: where a dependency has alternatives, the one that the
builder has installed, and build-essential's part only where it is installed.
Two builders with other packages installed beside the same tools write other
lists, so the two records are compared as what they say: every field the
same but Installed-Build-Depends, and there every package that both name at
the same version.  Exit status 1 on a difference, each named.
"""

import sys

from debian.deb822 import BuildInfo


def read(path):
    with open(path, encoding="utf-8") as file:
        return BuildInfo(file)


def installed(record):
    """{package: version} of Installed-Build-Depends."""
    found = {}
    for entry in record.get("Installed-Build-Depends", "").split(","):
        entry = entry.strip()
        if entry:
            name, _, version = entry.partition(" (= ")
            found[name] = version.rstrip(")")
    return found


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.split("\n\n")[1])
    room, reference = (read(path) for path in sys.argv[1:])
    problems = []
    for field in sorted(set(room) | set(reference)):
        if field != "Installed-Build-Depends" and room.get(field) != reference.get(field):
            problems.append(
                f"{field} is {room.get(field)!r}, the reference's {reference.get(field)!r}"
            )
    here, there = installed(room), installed(reference)
    if not here:
        problems.append("Installed-Build-Depends names no package")
    both = sorted(set(here) & set(there))
    for name in both:
        if here[name] != there[name]:
            problems.append(f"{name} is at {here[name]}, in the reference's record {there[name]}")
    for problem in problems:
        print(f"FAIL: {sys.argv[1]}: {problem}")
    if problems:
        return 1
    print(
        f"the reference's record but for the packages installed beside the tools: {len(both)} at "
        f"the same versions, {len(set(here) - set(there))} only here, "
        f"{len(set(there) - set(here))} only there"
    )
    return 0


if __name__ == "__main__":
    sys.exit(main())

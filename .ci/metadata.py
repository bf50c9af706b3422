#!/usr/bin/python3
"""Judges a shipped artefact whole: its members, and a .deb's control part
and fields, against its declaration in tests/declared/artefacts/; its
members' dates, its manual pages and its documents against the files that
say them first.

usage: /usr/bin/python3 .ci/metadata.py [--declare] [--install] ARTEFACT ...

ARTEFACT is a .zip, a .tar.gz or a .deb, or with --install a folder that
`cmake --install` wrote.  Each is judged by one declaration, named for it:
numtables.deb and numtables-dbgsym.deb for the .deb files (by package),
the part of an archive's name after numtables-X.Y.Z- (linux-x86_64.tar.gz,
win64.zip...), and install for an installed folder.  In each:

- the members are those declared, none more, none fewer, each of the
  declared kind and mode (and a link of the declared target); in a .deb,
  so are the members of its control part (no maintainer script, no
  conffiles unless declared), and its control file has exactly the declared
  fields, of the declared values;
- in an archive, every member is dated as the newest entry of debian/changelog
  (dpkg-parsechangelog's Timestamp).  An install keeps the build's file times,
  which nothing promises, so its dates are not checked;
- each program's manual page (share/man/man1/NAME.1, gzipped in a .deb) has
  no @VARIABLE@ left unconfigured, its footer `.Os numtables X.Y.Z` names the
  changelog's version and its `.Dd` the changelog's date, in UTC;
- README.md, NEWS and LICENSE, and the .deb's copyright and changelog, are
  the source's own bytes (gzipped or not); THIRD-PARTY-NOTICES names LICENSE's licence.

With --declare, each ARTEFACT's declaration is written from it instead, for
review (`git diff tests/declared/artefacts`), and nothing is judged.

A declaration's lines, # starting a comment:
  member KIND MODE PATH [-> TARGET]  a member (a .deb's data part): KIND is
                                     file, dir or link, MODE four octal digits
  control KIND MODE PATH             a member of a .deb's control part
  field NAME VALUE                   a field of a .deb's control file
where these stand for what has a source already:
  {version}          debian/changelog's version X.Y.Z, as archives are named
  {program}          each name of programs.txt: the line is one a program
  {build-id}         each build id of the Build-Ids field, as XX/REST
  {build-id-folder}  its first two digits, XX
  {debian/changelog} (in a value) the changelog's whole version
  {debian/control}   (a whole value) the field in debian/control's paragraph
                     of the declared Package, or else in its source paragraph
  {arch}             the machine's Debian architecture (dpkg --print-architecture)
  {build-ids}        one build id (40 hex digits) a program, a space between two
  {number}           a decimal number

Each difference is named; exit status 1 then, 2 when misused.
"""

import gzip
import os
import re
import subprocess
import sys
import textwrap
import time

from common import SOURCE, Member, changelog, control_part, members, program_names

DECLARED = os.path.join("tests", "declared", "artefacts")
# mdoc's dates are in English, whatever the locale.
MONTHS = "January February March April May June July August September October November December"
PAGE = re.compile(r"(^|/)share/man/man1/([^/]+)\.1(\.gz)?$")
PLACEHOLDER = re.compile(r"\{[a-z/-]+\}")
BUILD_ID = "[0-9a-f]{40}"


def folder_members(folder):
    """[Member, ...] of an installed tree, its top folder as ".", not
    following links."""
    found = []
    for parent, folders, files in os.walk(folder):
        for name in [""] + sorted(folders) + sorted(files):
            path = os.path.join(parent, name) if name else parent
            if not name and parent != folder:
                continue
            info = os.lstat(path)
            kind = {0o040000: "dir", 0o100000: "file", 0o120000: "link"}.get(
                info.st_mode & 0o170000, "other"
            )
            data, target = b"", ""
            if kind == "file":
                with open(path, "rb") as file:
                    data = file.read()
            if kind == "link":
                target = os.readlink(path)
            name = os.path.relpath(path, folder)
            mode = info.st_mode & 0o7777
            found.append(Member(name, kind, mode, int(info.st_mtime), data, target))
    return found


class Release:
    """What the sources say of the release, read once."""

    def __init__(self):
        self.programs = program_names()
        self.debian_version = changelog("Version")
        found = re.match(r"[0-9]+\.[0-9]+\.[0-9]+", self.debian_version)
        if not found:
            sys.exit(f"FAIL: debian/changelog's version '{self.debian_version}' is not X.Y.Z")
        self.version = found.group(0)
        self.epoch = int(changelog("Timestamp"))
        when = time.gmtime(self.epoch)
        self.day = f"{MONTHS.split()[when.tm_mon - 1]} {when.tm_mday}, {when.tm_year}"
        self._arch = None
        self._control = None

    def arch(self):
        if self._arch is None:
            run = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True)
            if run.returncode != 0:
                sys.exit(f"FAIL: dpkg --print-architecture: {run.stderr.strip()}")
            self._arch = run.stdout.strip()
        return self._arch

    def control(self, package, field):
        """debian/control's FIELD for PACKAGE's paragraph, or else the source
        paragraph's; None if neither has it."""
        if self._control is None:
            try:
                from debian.deb822 import Deb822
            except ImportError:
                sys.exit("FAIL: python3-debian is missing: apt-get install python3-debian")

            with open(os.path.join(SOURCE, "debian", "control"), encoding="utf-8") as file:
                self._control = list(Deb822.iter_paragraphs(file))
        for paragraph in self._control[1:] + self._control[:1]:
            if paragraph.get("Package", package) == package and field in paragraph:
                return paragraph[field]
        return None


def declaration_name(path, install, release):
    """The declaration that judges PATH, or None if its name says none."""
    if install:
        return "install"
    base = os.path.basename(path)
    if base.endswith(".deb"):
        return base.split("_")[0] + ".deb"
    prefix = f"numtables-{release.version}-"
    return base[len(prefix) :] if base.startswith(prefix) else None


def read_declaration(name):
    """(members, control members, fields) that tests/declared/artefacts/NAME
    declares: {path: (kind, mode, target)} with the placeholders still in,
    and {field: value}.  A line that cannot be read stops the checker."""
    path = os.path.join(SOURCE, DECLARED, name)
    parts = {"member": [], "control": []}
    fields = {}
    with open(path, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            line = line.rstrip("\n")
            words = line.split(maxsplit=3)
            if not words or line.startswith("#"):
                continue
            where = f"{DECLARED}/{name}:{number}"
            if words[0] == "field" and len(words) >= 3:
                _, field, value = line.split(maxsplit=2)
                fields[field] = value
            elif words[0] in parts and len(words) == 4 and words[1] in ("file", "dir", "link"):
                member, _, target = words[3].partition(" -> ")
                if not re.fullmatch("[0-7]{4}", words[2]) or (words[1] == "link") != bool(target):
                    sys.exit(
                        f"FAIL: {where}: a mode of four octal digits, a target for a link only"
                    )
                parts[words[0]].append((member, (words[1], int(words[2], 8), target)))
            else:
                sys.exit(
                    f"FAIL: {where}: neither 'member|control KIND MODE PATH [-> TARGET]' "
                    f"nor 'field NAME VALUE': {line}"
                )
    return parts["member"], parts["control"], fields


def expand(text, values):
    """TEXT once for each value of its placeholders (values: {placeholder:
    [value, ...]}); none if a placeholder has no value."""
    out = [text]
    for key, options in values.items():
        if key in text:
            out = [one.replace(key, option) for one in out for option in options]
    return out


def concrete(declared, values, where):
    """{path: (kind, mode, target)} of the declared members, placeholders
    filled in."""
    found = {}
    for path, (kind, mode, target) in declared:
        for one in expand(path, values):
            left = PLACEHOLDER.findall(one)
            if left:
                sys.exit(f"FAIL: {where}: unknown placeholder {left[0]} in {path}")
            found[one] = (kind, mode, expand(target, values)[0] if target else "")
    return found


def shown(kind, mode, target):
    return f"{kind} {mode:04o}" + (f" -> {target}" if target else "")


def member_problems(part, found, declared):
    """What differs between the members FOUND and those DECLARED."""
    problems = []
    seen = set()
    for member in found:
        if member.name in seen:
            problems.append(f"{part} {member.name} is there twice")
        seen.add(member.name)
        have = shown(member.kind, member.mode, member.target)
        if member.name not in declared:
            problems.append(f"undeclared {part} {member.name} ({have})")
        elif have != shown(*declared[member.name]):
            problems.append(
                f"{part} {member.name} is {have}, declared {shown(*declared[member.name])}"
            )
    for path in declared:
        if path not in seen:
            problems.append(f"missing {part} {path} ({shown(*declared[path])}), as declared")
    return problems


def field_pattern(package, field, value, release):
    """(regex, the value as shown) that a declared field value allows."""
    pattern, text = "", ""
    for piece in re.split(r"(\{[a-z/-]+\})", value):
        if piece == "{debian/control}":
            known = release.control(package, field)
            if known is None:
                sys.exit(f"FAIL: {DECLARED}: {field} is {piece}, which debian/control lacks")
            literal = known
        elif piece == "{debian/changelog}":
            literal = release.debian_version
        elif piece == "{arch}":
            literal = release.arch()
        elif piece == "{number}":
            pattern, text = pattern + "[0-9]+", text + "N"
            continue
        elif piece == "{build-ids}":
            count = len(release.programs)
            pattern += " ".join([BUILD_ID] * count)
            text += f"{{build-ids}}: one build id a program, {count}"
            continue
        elif PLACEHOLDER.fullmatch(piece):
            sys.exit(f"FAIL: {DECLARED}: unknown placeholder {piece} in field {field}")
        else:
            literal = piece
        pattern, text = pattern + re.escape(literal), text + literal
    return pattern, text


def field_problems(fields, declared, release):
    problems = []
    package = declared.get("Package", "")
    for field, value in fields.items():
        if field not in declared:
            problems.append(f"undeclared field {field}: '{value}'")
            continue
        pattern, text = field_pattern(package, field, declared[field], release)
        if re.fullmatch(pattern, value):
            continue
        lines, wanted = value.split("\n"), text.split("\n")
        if len(lines) == 1 and len(wanted) == 1:
            problems.append(f"{field} is '{value}', declared '{text}'")
            continue
        number = next(
            n for n, pair in enumerate(zip(lines + [""], wanted + [""])) if len(set(pair)) > 1
        )
        have, want = (lines + [""])[number], (wanted + [""])[number]
        problems.append(f"{field}'s line {number + 1} is '{have}', declared '{want}'")
    for field in declared:
        if field not in fields:
            problems.append(f"missing field {field}, declared '{declared[field]}'")
    return problems


def page_problems(name, text, release):
    """What is wrong with an installed manual page's text."""
    problems = []
    for left in sorted(set(re.findall(r"@[A-Za-z0-9_]+@", text))):
        problems.append(f"{name}: {left} was never configured")
    footer = [line for line in text.splitlines() if line.startswith(".Os")]
    if footer != [f".Os numtables {release.version}"]:
        problems.append(
            f"{name}: its footer is {footer or 'missing'}, "
            f"debian/changelog says '.Os numtables {release.version}'"
        )
    dated = [line for line in text.splitlines() if line.startswith(".Dd")]
    if dated != [f".Dd {release.day}"]:
        problems.append(
            f"{name}: dated {dated or 'nowhere'}, debian/changelog says '.Dd {release.day}'"
        )
    return problems


def source_bytes(*parts):
    with open(os.path.join(SOURCE, *parts), "rb") as file:
        return file.read()


def licence_name():
    """The licence's name from LICENSE's first line, "MIT License"."""
    first = source_bytes("LICENSE").decode("utf-8").splitlines()[0]
    found = re.fullmatch(r"(\S+) License", first.strip())
    if not found:
        sys.exit(f"FAIL: LICENSE's first line, '{first}', is not 'NAME License'")
    return found.group(1)


def content_problems(found, dated, release):
    """The dates, the manual pages and the documents."""
    problems = []
    shown_epoch = time.strftime("%Y-%m-%d %H:%M:%S UTC", time.gmtime(release.epoch))
    for member in found:
        name = member.name
        if dated and member.mtime != release.epoch:
            problems.append(
                f"{name}: dated "
                f"{time.strftime('%Y-%m-%d %H:%M:%S UTC', time.gmtime(member.mtime))}, "
                f"debian/changelog's newest entry {shown_epoch}"
            )
        if member.kind != "file":
            continue
        data = gzip.decompress(member.data) if name.endswith(".gz") else member.data
        base = re.sub(r"\.gz$", "", os.path.basename(name))
        if PAGE.search(name):
            problems += page_problems(name, data.decode("utf-8", "replace"), release)
        elif base in ("README.md", "NEWS", "LICENSE") and data != source_bytes(base):
            problems.append(f"{name}: not the source's {base}")
        elif base in ("copyright", "changelog") and data != source_bytes("debian", base):
            problems.append(f"{name}: not the source's debian/{base}")
        elif base == "THIRD-PARTY-NOTICES":
            sentence = f"numtables itself is under the {licence_name()} licence, in LICENSE."
            if sentence not in data.decode("utf-8", "replace").splitlines():
                problems.append(f"{name}: its header does not say '{sentence}', as LICENSE has it")
    return problems


def build_ids(fields):
    return fields.get("Build-Ids", "").split()


def placeholders(release, ids):
    return {
        "{version}": [release.version],
        "{program}": release.programs,
        "{build-id}": [f"{i[:2]}/{i[2:]}" for i in ids],
        "{build-id-folder}": sorted({i[:2] for i in ids}),
    }


def check(path, name, install, release):
    """The problems of the artefact at PATH, judged by declaration NAME, and
    the count of its members."""
    where = f"{DECLARED}/{name}"
    declared, declared_control, declared_fields = read_declaration(name)
    found = folder_members(path) if install else members(path)
    problems = []
    everything = list(found)
    values = placeholders(release, [])
    if path.endswith(".deb"):
        control, fields = control_part(path)
        everything += control
        values = placeholders(release, build_ids(fields))
        problems += field_problems(fields, declared_fields, release)
        declared_control = concrete(declared_control, values, where)
        problems += member_problems("control member", control, declared_control)
        expected = f"{fields.get('Package')}_{re.sub('^[0-9]+:', '', fields.get('Version', ''))}"
        expected += f"_{fields.get('Architecture')}.deb"
        if os.path.basename(path) != expected:
            problems.append(f"named {os.path.basename(path)}, its fields say {expected}")
    elif declared_control or declared_fields:
        sys.exit(f"FAIL: {where}: control members or fields, but it judges no .deb")
    problems += member_problems("member", found, concrete(declared, values, where))
    problems += content_problems(everything, not install, release)
    return problems, len(everything)


def generalised(text, release, ids):
    """TEXT with what a placeholder stands for replaced by the placeholder."""
    text = text.replace(f"numtables-{release.version}-", "numtables-{version}-")
    for one in ids:
        text = text.replace(f"{one[:2]}/{one[2:]}", "{build-id}")
        text = text.replace(f".build-id/{one[:2]}", ".build-id/{build-id-folder}")
    parts = text.split("/")
    for program in release.programs:
        parts = [
            "{program}" + part[len(program) :]
            if part == program or part.startswith(program + ".")
            else part
            for part in parts
        ]
    return "/".join(parts)


HEADER = (
    "What {what} holds, whole: {holds}, each as a line below.  .ci/metadata.py, which"
    " {reader}, fails on anything that is not declared here or that differs, and on anything"
    " declared here that is missing; the top of .ci/metadata.py explains the lines and the"
    " {{placeholders}}, which stand for what has a source already (programs.txt,"
    " debian/changelog, debian/control), so that a release or a new program needs no edit"
    " here.  After a change that is meant, build the artefact, write this file again with"
)


def declare(path, name, install, release):
    """Writes declaration NAME from the artefact at PATH."""
    found = folder_members(path) if install else members(path)
    lines, ids = [], []
    if path.endswith(".deb"):
        control, fields = control_part(path)
        ids = build_ids(fields)
        package = fields.get("Package", "")
        for field, value in fields.items():
            if field == "Build-Ids":
                value = "{build-ids}"
            elif field == "Installed-Size":
                value = "{number}"
            elif field == "Version" and value == release.debian_version:
                value = "{debian/changelog}"
            elif field != "Package" and value == release.control(package, field):
                value = "{debian/control}"
            elif field == "Architecture" and value == release.arch():
                value = "{arch}"
            else:
                value = value.replace(release.debian_version, "{debian/changelog}")
            if "\n" in value:
                sys.exit(f"FAIL: {path}: {field} has lines that debian/control does not give")
            lines.append(f"field {field} {value}")
        for member in control:
            lines.append(f"control {declared_line(member, release, ids)}")
        what = f"the .deb of package {package}"
        holds = "its members, its control part's members and its control fields"
    else:
        what = "an install (cmake --install)" if install else f"numtables-{{version}}-{name}"
        holds = "its members with their kinds and modes"
    for member in found:
        lines.append(f"member {declared_line(member, release, ids)}")
    unique = list(dict.fromkeys(lines))
    command = declare_command(install, "DIR" if install else "ARTEFACT")
    reader = "tests/install.sh runs in the dev preset" if install else ".ci/packages runs on it"
    header = textwrap.fill(HEADER.format(what=what, holds=holds, reader=reader), 76)
    header += (
        "".join(f"\n  {line}" for line in command)
        + f"\nand review `git diff {DECLARED}` before committing it.\n"
    )
    header = "".join(f"# {line}".rstrip() + "\n" for line in header.splitlines())
    os.makedirs(os.path.join(SOURCE, DECLARED), exist_ok=True)
    with open(os.path.join(SOURCE, DECLARED, name), "w", encoding="utf-8") as file:
        file.write(header + "\n" + "".join(f"{line}\n" for line in unique))
    print(f"wrote {DECLARED}/{name} from {path}: review it with git diff")


def declare_command(install, path):
    """How a contributor writes the declaration of PATH again: [command, ...]."""
    if install:
        # The tests install into a scratch folder that is gone by now.
        return [
            f"cmake --install build/dev --component Unspecified --prefix {path}",
            f"/usr/bin/python3 .ci/metadata.py --declare --install {path}",
        ]
    return [f"/usr/bin/python3 .ci/metadata.py --declare {path}"]


def declared_line(member, release, ids):
    if member.kind not in ("file", "dir", "link"):
        sys.exit(f"FAIL: {member.name}: a {member.kind}, which no declaration can hold")
    line = f"{member.kind:<4} {member.mode:04o} {generalised(member.name, release, ids)}"
    return line + (f" -> {generalised(member.target, release, ids)}" if member.target else "")


def main():
    arguments = sys.argv[1:]
    writing = "--declare" in arguments
    install = "--install" in arguments
    paths = [a for a in arguments if a not in ("--declare", "--install")]
    if not paths or any(a.startswith("--") for a in paths):
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    release = Release()
    failed = False
    for path in paths:
        if install and not os.path.isdir(path):
            print(f"FAIL: {path}: no such installed folder")
            failed = True
            continue
        if not install and not os.path.isfile(path):
            print(f"FAIL: {path}: no such artefact")
            failed = True
            continue
        shown_path = f"the install in {path}" if install else os.path.basename(path)
        name = declaration_name(path, install, release)
        if name is None:
            print(f"FAIL: {shown_path}: not named numtables-{release.version}-..., as the release")
            failed = True
            continue
        if writing:
            declare(path, name, install, release)
            continue
        if not os.path.isfile(os.path.join(SOURCE, DECLARED, name)):
            print(f"FAIL: {shown_path}: no declaration {DECLARED}/{name}")
            print(f"  To declare what it holds: /usr/bin/python3 .ci/metadata.py --declare {path}")
            failed = True
            continue
        problems, count = check(path, name, install, release)
        for problem in problems:
            print(f"FAIL: {shown_path}: {problem}")
        if problems:
            failed = True
            commands = declare_command(install, "DIR" if install else path)
            print(
                f"  A program added to programs.txt as CONTRIBUTING.md says is declared"
                f" already ({{program}}).\n  For any other change that is meant, write"
                f" {DECLARED}/{name} again:\n"
                + "".join(f"    {line}\n" for line in commands)
                + f"  and review `git diff {DECLARED}` before committing it."
            )
        else:
            when = time.strftime("%Y-%m-%d %H:%M", time.gmtime(release.epoch))
            dates = "" if install else f", all dated {when} UTC"
            print(
                f"passed: {shown_path}: {count} members as {DECLARED}/{name} declares"
                f"{dates}; pages and documents of numtables {release.version}, {release.day}"
            )
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

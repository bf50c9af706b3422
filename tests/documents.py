#!/usr/bin/python3
"""Checks what the documents say of the programs and the release against the
files it comes from, where the build cannot fill it in.  (The build fills
each manual page's output, sizes, full-disk line and SEE ALSO from
tests/expected/, tests/cases.txt and programs.txt.)

  README.md    names every program of programs.txt, and no other, in its list
               at the top ("- `NAME` ...").  A display of a program's run,
               "$ .../NAME" in a fenced block, shows the lines that follow it
               (up to the next "$ " line or the block's end): with nothing
               after NAME, tests/expected/NAME.out; with "| iconv -f CODE -t
               UTF-8", that output decoded from CODE; with ">/dev/full", the
               line that tests/cases.txt's full-disk row expects on standard
               error.
  code pages   every `chcp N` and "code page N" of README.md and man/*.1 is the
               Windows code page (Python's codec cpN) that decodes the first
               line of the output that tests/cases.txt's heading=TEXT row
               names to TEXT.
  exit status  each manual page's EXIT STATUS section, rendered by mandoc,
               gives every exit status and names every signal (SIGNAME) that
               tests/cases.txt's rows for the program expect, and no other.
  NEWS         names every program; its newest dated heading, "X.Y.Z
               (YYYY-MM-DD)", is the version of debian/changelog's newest entry,
               which is not UNRELEASED; each release it dates from the oldest
               entry on has its entry, of that day in UTC; every package name
               of README.md and REBUILDING.md (numtables-X.Y.Z, numtables_X.Y.Z,
               vX.Y.Z) is that version; and the release's date has passed.

usage: documents.py SOURCE MANDOC PAGE...
  SOURCE is the source tree, PAGE a manual page as the build configured it.
Exit status: 0 passed, 1 failed, 2 misused.
"""

import datetime
import difflib
import email.utils
import os
import re
import signal
import subprocess
import sys


def read(path):
    try:
        with open(os.path.join(SOURCE, path), "rb") as file:
            return file.read()
    except OSError as error:
        sys.exit(f"FAIL: {path}: {error.strerror}")


def text(path):
    return read(path).decode("utf-8")


def programs():
    """programs.txt's names, as the build reads them: no comment or blank."""
    return [line for line in text("programs.txt").splitlines() if line and line[0] != "#"]


def cases():
    """tests/cases.txt's rows, as dictionaries keyed by its header's names."""
    header, rows = None, []
    for line in text("tests/cases.txt").splitlines():
        if re.match(r"#\s*program\s*\|", line):
            header = [name.strip() for name in line.lstrip("#").split("|")]
        elif line.strip() and not line.startswith("#") and header:
            cells = [cell.strip() for cell in line.split("|", len(header) - 1)]
            rows.append(dict(zip(header, cells)))
    if not rows:
        sys.exit("FAIL: tests/cases.txt has no header '# program | ...' with rows under it")
    return rows


def full_disk(rows, program):
    """The line that the program's full-disk row (its own, or else *'s)
    expects on standard error."""
    for whose in (program, "*"):
        for row in rows:
            if row["program"] == whose and row["stdout"] == "full":
                return row["stderr"].replace("<program>", program)
    sys.exit(f"FAIL: tests/cases.txt has no row whose stdout is full for {program}")


def readme_list(names):
    top = text("README.md").split("\n## ", 1)[0]
    listed = re.findall(r"^- `([^`]+)`", top, re.M)
    problems = [
        f"README.md's list at the top lacks {name}: add '- `{name}` prints ...'"
        for name in names
        if name not in listed
    ]
    problems += [
        f"README.md's list at the top names {name}, which programs.txt does not: "
        "remove it, or add the program"
        for name in listed
        if name not in names
    ]
    return problems


def shown_output(rows, program, rest):
    """The lines that `$ .../PROGRAM REST` prints and the file they come
    from, or None and a problem."""
    expected = f"tests/expected/{program}.out"
    output = read(expected)
    if rest == "":
        try:
            return output.decode("ascii").splitlines(), f"the lines of {expected}"
        except UnicodeDecodeError:
            return None, f"{program}'s output is not ASCII: show it through iconv"
    if rest == ">/dev/full":
        return [full_disk(rows, program)], "the stderr of tests/cases.txt's full-disk row"
    converted = re.fullmatch(r"\| iconv -f (\S+) -t UTF-8", rest)
    if converted:
        try:
            decoded = output.decode(converted.group(1)).splitlines()
            return decoded, f"the lines of {expected} decoded from {converted.group(1)}"
        except (LookupError, UnicodeDecodeError):
            return None, f"{program}'s output cannot be decoded from {converted.group(1)}"
    return None, (
        f"this check does not know what '{rest}' makes of {program}'s output: show it bare, "
        "through '| iconv -f CODE -t UTF-8' or into '>/dev/full'"
    )


def readme_displays(names, rows):
    problems, shown = [], set()
    blocks = re.findall(r"^```[^\n]*\n(.*?)^```", text("README.md"), re.M | re.S)
    for block in blocks:
        lines = block.splitlines()
        for at, line in enumerate(lines):
            command = re.match(r"\$ (\S+)\s*(.*?)\s*$", line)
            if not command:
                continue
            program = re.sub(r"\.exe$", "", re.split(r"[/\\]", command.group(1))[-1])
            if program not in names:
                continue
            end = next((n for n in range(at + 1, len(lines)) if lines[n].startswith("$ ")), None)
            lines_shown = lines[at + 1 : end]
            wanted, origin = shown_output(rows, program, command.group(2))
            if wanted is None:
                problems.append(f"README.md, '{line}': {origin}")
            elif lines_shown != wanted:
                difference = difflib.unified_diff(
                    lines_shown, wanted, "README.md", origin, n=1, lineterm=""
                )
                problems.append(
                    f"README.md's display of '{line}' is not what it prints: show "
                    f"{origin}\n    " + "\n    ".join(difference)
                )
            shown.add(program)
    return problems, shown


def code_pages(rows):
    headed = [row for row in rows if row["check"].startswith("heading=")]
    if len(headed) != 1:
        return ["tests/cases.txt has no one heading=TEXT row, which the code pages are read by"]
    heading = headed[0]["check"][len("heading=") :]
    expected = f"tests/expected/{headed[0]['program']}.out"
    raw = read(expected).split(b"\n")[0]
    documents = ["README.md"] + sorted(
        f"man/{name}" for name in os.listdir(os.path.join(SOURCE, "man")) if name.endswith(".1")
    )
    problems, stated = [], 0
    for document in documents:
        words = " ".join(text(document).split())
        pages = re.findall(r"\bchcp (\d+)", words) + re.findall(r"\bcode page (\d+)", words)
        stated += len(pages)
        for page in sorted(set(pages)):
            try:
                decoded = raw.decode(f"cp{page}")
            except LookupError:
                decoded = f"nothing: Python has no codec cp{page}"
            except UnicodeDecodeError:
                decoded = f"nothing: cp{page} cannot decode its bytes"
            if decoded != heading:
                problems.append(
                    f"{document} gives code page {page}, which shows {expected}'s heading as "
                    f"{decoded}; tests/cases.txt states '{heading}': give the code page whose "
                    "codec decodes it so"
                )
    if not re.search(r"\bchcp \d+", text("README.md")):
        problems.append("README.md gives no `chcp N` for the heading on Windows: give one")
    return problems, stated


def status_of(entry):
    """("exit", N) or ("signal", "SIGNAME") for a status column entry."""
    if entry.isdigit():
        number = int(entry)
        if number <= 128:
            return ("exit", number)
        try:
            return ("signal", signal.Signals(number - 128).name)
        except ValueError:
            pass
    elif hasattr(signal.Signals, entry) and entry.startswith("SIG"):
        return ("signal", entry)
    sys.exit(f"FAIL: tests/cases.txt: the status '{entry}' is neither an exit status nor a signal")


def listed(statuses):
    return ", ".join(str(value) for _, value in sorted(statuses, key=str)) or "none"


def exit_statuses(rows, mandoc, page):
    program = os.path.basename(page)[: -len(".1")]
    wanted = {status_of(row["status"]) for row in rows if row["program"] in ("*", program)}
    rendered = subprocess.run([mandoc, "-T", "utf8", page], capture_output=True, check=False)
    if rendered.returncode != 0:
        return [f"{mandoc} cannot render {page}: {rendered.stderr.decode()}"]
    plain = re.sub(r".\x08", "", rendered.stdout.decode("utf-8"))
    section = re.search(r"^EXIT STATUS\n(.*?)^\S", plain, re.M | re.S)
    if not section:
        return [f"man/{program}.1 has no EXIT STATUS section: add one"]
    words = section.group(1)
    # ">0", the mdoc's standard sentence for "not 0", states none.
    given = {("exit", int(n)) for n in re.findall(r"(?<![>\w.-])(\d+)(?![\w.]\w)", words)}
    given |= {("signal", name) for name in re.findall(r"\bSIG[A-Z]+[0-9]*\b", words)}
    if given == wanted:
        return []
    return [
        f"man/{program}.1's EXIT STATUS gives {listed(given)}; tests/cases.txt's rows for "
        f"{program} expect {listed(wanted)}: give each of those, and no other"
    ]


def changelog():
    """debian/changelog's entries, newest first: (version X.Y.Z, the
    distribution, the date as an aware datetime)."""
    entries, heading = [], None
    for line in text("debian/changelog").splitlines():
        opened = re.match(r"numtables \(([0-9]+\.[0-9]+\.[0-9]+)[^)]*\) (\S+);", line)
        if opened:
            heading = opened.groups()
        elif line.startswith(" -- ") and heading:
            try:
                date = email.utils.parsedate_to_datetime(line.split(">  ", 1)[1])
            except (IndexError, TypeError, ValueError):
                sys.exit(f"FAIL: debian/changelog: entry {heading[0]} has no date: '{line}'")
            entries.append((heading[0], heading[1], date))
            heading = None
    if not entries:
        sys.exit("FAIL: debian/changelog has no entry 'numtables (X.Y.Z) DIST; ...' with a date")
    return entries


def release(names):
    entries = changelog()
    version, distribution, date = entries[0]
    news = text("NEWS")
    problems = [
        f"NEWS does not name {name}: tell of it under 'Not yet released'"
        for name in names
        if not re.search(rf"(?<![\w-]){re.escape(name)}(?![\w-])", news)
    ]
    headings = re.findall(r"^(\S+) \((\S+)\)$", news, re.M)
    if not headings:
        return problems + ["NEWS has no release heading 'X.Y.Z (YYYY-MM-DD)'"]
    if headings[0][0] != version:
        problems.append(
            f"NEWS's newest release is {headings[0][0]}, debian/changelog's newest entry "
            f"{version}: head NEWS's newest release '{version} (YYYY-MM-DD)', the entry's "
            "version and day, or give the release its changelog entry (`dch -v`)"
        )
    elif distribution == "UNRELEASED":
        problems.append(
            f"NEWS dates {version} {headings[0][1]}, but debian/changelog's entry {version} is "
            "UNRELEASED: run `dch -r`, which releases it and dates it now, and date NEWS's "
            "heading by that day in UTC"
        )
    days = {entry: day.astimezone(datetime.timezone.utc).date() for entry, _, day in entries}
    oldest = tuple(int(part) for part in entries[-1][0].split("."))
    for named, day in headings:
        if not re.fullmatch(r"[0-9]+\.[0-9]+\.[0-9]+ \(\d{4}-\d\d-\d\d\)", f"{named} ({day})"):
            problems.append(f"NEWS: the heading '{named} ({day})' is not 'X.Y.Z (YYYY-MM-DD)'")
        elif tuple(int(part) for part in named.split(".")) < oldest:
            continue  # released before the Debian package, which has no entry for it
        elif named not in days:
            problems.append(
                f"NEWS dates {named} {day}, but debian/changelog has no entry {named}: "
                "add it (`dch -v`), or correct the heading"
            )
        elif str(days[named]) != day:
            problems.append(
                f"NEWS dates {named} {day}, debian/changelog's entry {named} is of "
                f"{days[named]} (UTC): date the heading by the entry"
            )
    if date > datetime.datetime.now(datetime.timezone.utc):
        problems.append(
            f"debian/changelog's entry {version} is dated {date}, in the future, where dpkg "
            "would leave the build's own times in the .deb: date it now (`dch -r`)"
        )
    for document in ("README.md", "REBUILDING.md"):
        for name in sorted(
            set(re.findall(r"(?:numtables[-_]|v)[0-9]+\.[0-9]+\.[0-9]+", text(document)))
        ):
            if re.sub(r"^[^0-9]+", "", name) != version:
                problems.append(
                    f"{document} shows {name}, debian/changelog's newest entry is {version}: "
                    "name that version"
                )
    return problems


def main():
    global SOURCE
    if len(sys.argv) < 4:
        sys.stderr.write(__doc__)
        sys.exit(2)
    SOURCE, mandoc, pages = sys.argv[1], sys.argv[2], sys.argv[3:]
    names, rows = programs(), cases()
    problems = readme_list(names)
    shown_problems, shown = readme_displays(names, rows)
    problems += shown_problems
    page_problems, stated = code_pages(rows)
    problems += page_problems
    for page in pages:
        problems += exit_statuses(rows, mandoc, page)
    problems += release(names)
    for problem in problems:
        print(f"FAIL: {problem}")
    if problems:
        sys.exit(1)
    print(
        f"passed: README.md lists {', '.join(names)} and shows {', '.join(sorted(shown))}; "
        f"{stated} statements of a code page; the EXIT STATUS of {len(pages)} pages; NEWS "
        f"and the package names name {changelog()[0][0]}"
    )


SOURCE = "."
if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Checks a claim that the documents make of the programs and the release,
whole, against the file it comes from:

  code-page    README.md's `chcp N` and "code page N": N is the Windows code
               page whose codec (Python's cpN) decodes the first line of the
               expected output that tests/cases.txt's heading=TEXT row
               names to TEXT.
  exit-status  a manual page's EXIT STATUS section, rendered by mandoc: every exit
               status it gives and every signal it names (SIGNAME), and no
               other, is one that tests/cases.txt's rows for the program
               expect.  A status column entry of 128+N or naming SIGNAME
               means the signal; any other number is an exit status.
  record       REBUILDING.md's debootsnap lines read a record:
               --buildinfo=numtables-VERSION-ARCHIVE.buildinfo, with
               ARCHIVE a row's archive column in cmake/platforms.txt
               without its format.

usage: prose.py code-page SOURCE
       prose.py exit-status SOURCE PROGRAM PAGE MANDOC
       prose.py record SOURCE VERSION
Exit status: 0 passed, 1 failed, 2 misused.
"""

import os
import re
import signal
import subprocess
import sys


def read(source, path):
    try:
        with open(os.path.join(source, path), "rb") as file:
            return file.read()
    except OSError as error:
        sys.exit(f"FAIL: {path}: {error.strerror}")


def table(source, path, first):
    """The rows of a table, as dictionaries: its header is the line that
    starts with the column named first, in a comment or not, the last such
    line before the rows."""
    header, rows = None, []
    for line in read(source, path).decode("utf-8").splitlines():
        bare = re.sub(r"^#\s*", "", line)
        if not rows and bare.split()[:1] == [first]:
            header = bare
            continue
        if line.startswith("#") or not line.strip() or header is None:
            continue
        split = "|" if "|" in header else None
        names = [name.strip() for name in header.split(split)]
        cells = [cell.strip() for cell in line.split(split, len(names) - 1)]
        rows.append(dict(zip(names, cells)))
    if not rows:
        sys.exit(f"FAIL: {path} has no header '{first} ...' and rows under it")
    return rows


def code_page(source):
    rows = [
        row
        for row in table(source, "tests/cases.txt", "program")
        if row["check"].startswith("heading=")
    ]
    if len(rows) != 1:
        sys.exit("FAIL: tests/cases.txt has no one heading=TEXT row to read the heading from")
    heading = rows[0]["check"][len("heading=") :]
    expected = f"tests/expected/{rows[0]['program']}.out"
    raw = read(source, expected).split(b"\n")[0]
    text = " ".join(read(source, "README.md").decode("utf-8").split())
    stated = {int(n) for n in re.findall(r"\bchcp (\d+)", text)}
    stated |= {int(n) for n in re.findall(r"\bcode page (\d+)", text)}
    if not re.search(r"\bchcp \d+", text):
        return ["README.md gives no `chcp N`"]
    problems = []
    for page in sorted(stated):
        try:
            shown = raw.decode(f"cp{page}")
        except LookupError:
            shown = f"nothing: Python has no codec cp{page}"
        except UnicodeDecodeError:
            shown = f"nothing: cp{page} cannot decode its bytes"
        if shown != heading:
            problems.append(
                f"README.md gives code page {page}, which shows {expected}'s heading as "
                f"{shown}; tests/cases.txt states '{heading}'"
            )
    return problems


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
    else:
        named = re.search(r"\b(?:SIG)?([A-Z]+[0-9]*)\b", entry)
        if named and hasattr(signal.Signals, "SIG" + named.group(1)):
            return ("signal", "SIG" + named.group(1))
    sys.exit(f"FAIL: tests/cases.txt: the status '{entry}' is neither an exit status nor a signal")


def shown(statuses):
    return ", ".join(str(value) for _, value in sorted(statuses, key=str)) or "none"


def exit_status(source, program, page, mandoc):
    rows = table(source, "tests/cases.txt", "program")
    wanted = {status_of(row["status"]) for row in rows if row["program"] in ("*", program)}
    rendered = subprocess.run([mandoc, "-T", "utf8", page], capture_output=True, check=False)
    if rendered.returncode != 0:
        sys.exit(f"FAIL: {mandoc} cannot render {page}: {rendered.stderr.decode()}")
    text = re.sub(r".\x08", "", rendered.stdout.decode("utf-8"))
    section = re.search(r"^EXIT STATUS\n(.*?)^\S", text, re.M | re.S)
    if not section:
        return [f"man/{program}.1 has no EXIT STATUS section"]
    words = section.group(1)
    # ">0", the mdoc's standard sentence for "not 0", states none.
    given = {("exit", int(n)) for n in re.findall(r"(?<![>\w.-])(\d+)(?![\w.]\w)", words)}
    given |= {("signal", name) for name in re.findall(r"\bSIG[A-Z]+[0-9]*\b", words)}
    if given == wanted:
        return []
    return [
        f"man/{program}.1's EXIT STATUS gives {shown(given)}; tests/cases.txt's rows for "
        f"{program} expect {shown(wanted)}: each status and signal, and no other"
    ]


def record(source, version):
    stems = []
    for row in table(source, "cmake/platforms.txt", "preset"):
        stem = re.sub(r"\.(tar\.[a-z0-9]+|zip)$", "", row["archive"])
        if stem == row["archive"]:
            sys.exit(f"FAIL: cmake/platforms.txt: the archive {stem} has no format to remove")
        stems.append(f"numtables-{version}-{stem}.buildinfo")
    text = " ".join(read(source, "REBUILDING.md").decode("utf-8").split())
    named = re.findall(r"\bdebootsnap --buildinfo[= ]([^\s`]+)", text)
    if not named:
        return ["REBUILDING.md has no `debootsnap --buildinfo=RECORD` line"]
    return [
        f"REBUILDING.md's debootsnap reads {name}, not a record: "
        f"numtables-{version}-ARCHIVE.buildinfo ({', '.join(stems)})"
        for name in named
        if name not in stems
    ]


def main():
    claims = {"code-page": (code_page, 1), "exit-status": (exit_status, 4), "record": (record, 2)}
    if (
        len(sys.argv) < 2
        or sys.argv[1] not in claims
        or len(sys.argv) != 2 + claims[sys.argv[1]][1]
    ):
        sys.stderr.write(__doc__)
        sys.exit(2)
    check = claims[sys.argv[1]][0]
    problems = check(*sys.argv[2:])
    for problem in problems:
        print(f"FAIL: {problem}")
    if not problems:
        print(f"passed: {sys.argv[1]} {' '.join(sys.argv[3:])}".rstrip())
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()

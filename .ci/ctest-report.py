"""usage: ctest-report.py REPORT | --declare [PRESET ...]

REPORT is CTest's JUnit report of one run of a test preset, where the
presets leave it: SOURCE/build/PRESET/ctest-results.xml.  The run is judged
against the preset's declared list, SOURCE/tests/declared/tests/PRESET.txt:
every test it declares ran and passed (none failed, in error, skipped or
disabled), no other test ran, and the preset, as configured in SOURCE/build,
selects exactly those tests with the declared labels (ctest --show-only).
A skip is a failure here, as in strict mode: a test that can't run for a
missing tool keeps its name, and is named with its reason.  Prints the
report's counts; on failure, what is wrong and which tests.

--declare writes the declared lists, for review: each test preset's (all
that `ctest --list-presets` shows, a list of a preset that is gone removed)
or the named ones', each configured first in strict mode, as CI builds it.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

COUNTS = ("tests", "failures", "errors", "skipped", "disabled")
SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DECLARED = os.path.join("tests", "declared", "tests")
HEADER = """\
# The tests that the {0} test preset runs (`ctest --preset {0}`), one a
# line, sorted: its name, then its labels (- for none).
# .ci/ctest-report.py judges each run of the preset, by its report
# build/{0}/ctest-results.xml, against this list: every test here ran and
# passed, no other ran, and the preset selects these with these labels.  A
# test skipped for a missing tool keeps its name, and fails the run.
# Written by `.ci/ctest-report.py --declare` (or `--declare {0}`), which
# configures the preset in strict mode: review its difference, don't edit.
"""


def selected(source, preset):
    """{name: labels} of the tests that preset selects in its configured
    build, or a string that says why there are none."""
    command = ["ctest", "--preset", preset, "--show-only=json-v1"]
    # In a copy of the presets and the build's lists of tests: CTest would
    # write its log in the build (as root, in a user's tree) and overwrite
    # the preset's report with an empty one.
    with tempfile.TemporaryDirectory() as scratch:
        shutil.copy(os.path.join(source, "CMakePresets.json"), scratch)
        build = os.path.join(source, "build", preset)
        for folder, _, files in os.walk(build):
            if "CTestTestfile.cmake" in files:
                copy = os.path.join(scratch, "build", preset, os.path.relpath(folder, build))
                os.makedirs(copy, exist_ok=True)
                shutil.copy(os.path.join(folder, "CTestTestfile.cmake"), copy)
        try:
            run = subprocess.run(command, cwd=scratch, capture_output=True, text=True)
        except OSError as error:
            return f"{' '.join(command[:3])}: {error}"
    if run.returncode:
        return f"{' '.join(command[:3])} failed: {run.stderr.strip()}"
    tests = {}
    for test in json.loads(run.stdout)["tests"]:
        labels = [p["value"] for p in test.get("properties", []) if p["name"] == "LABELS"]
        tests[test["name"]] = ",".join(labels[0]) if labels else "-"
    return tests


def declared(source, preset):
    """{name: labels} of the preset's declared list, or a string that says
    why there is none."""
    path = os.path.join(source, DECLARED, f"{preset}.txt")
    try:
        with open(path, encoding="utf-8") as lines:
            rows = [line.split() for line in lines if not line.startswith("#")]
    except OSError as error:
        return f"no declared list: {error}; write it with .ci/ctest-report.py --declare {preset}"
    bad = [" ".join(row) for row in rows if len(row) != 2]
    if bad:
        return f"{path}: a line is not NAME LABELS: {bad[0]!r}"
    if not rows:
        return f"{path} declares no test"
    return dict(rows)


def differences(found, wanted, what):
    """What found, {name: labels} from what, has that wanted lacks, and the reverse."""
    lines = []
    extra = sorted(set(found) - set(wanted))
    if extra:
        lines.append(f"{what}, not declared: " + ", ".join(extra))
    missing = sorted(set(wanted) - set(found))
    if missing:
        lines.append(f"declared, not {what}: " + ", ".join(missing))
    return lines


def reason(case):
    """The first line of a test's output, where a skip gives its reason."""
    out = (case.findtext("system-out") or "").strip()
    return out.splitlines()[0] if out else "no output"


def problems(path):
    """What is wrong with the report at path, and its counts."""
    try:
        suite = ET.parse(path).getroot()
    except (OSError, ET.ParseError) as error:
        return [f"no readable report: {error}"], {}
    if suite.tag != "testsuite":
        return [f"the report's root is <{suite.tag}>, not CTest's <testsuite>"], {}
    try:
        count = {key: int(suite.get(key, 0)) for key in COUNTS}
    except ValueError as error:
        return [f"a count that is not a number: {error}"], {}
    cases = suite.findall("testcase")
    found = []
    if count["tests"] != len(cases):
        found.append(f"it counts {count['tests']} tests but holds {len(cases)}")
    not_passed = [key for key in COUNTS[1:] if count[key]]
    if not_passed:
        found.append("it counts " + ", ".join(f"{count[key]} {key}" for key in not_passed))
    # A skip's reason; a failure's output is in CTest's log, which shows it.
    unrun = [
        f"{c.get('name')} ({c.get('status')}: {reason(c)})"
        if c.get("status") == "notrun"
        else f"{c.get('name')} ({c.get('status')})"
        for c in cases
        if c.get("status") != "run"
    ]
    if unrun:
        found.append(f"{len(unrun)} of {len(cases)} did not pass: " + ", ".join(unrun))

    # Where the presets leave the report: SOURCE/build/PRESET/.
    folder = os.path.dirname(os.path.abspath(path))
    preset = os.path.basename(folder)
    source = os.path.dirname(os.path.dirname(folder))
    if os.path.basename(path) != "ctest-results.xml" or not folder.endswith(f"/build/{preset}"):
        found.append("not at SOURCE/build/PRESET/ctest-results.xml: no preset to judge it by")
        return found, count
    wanted = declared(source, preset)
    if isinstance(wanted, str):
        return found + [wanted], count
    found += differences(dict.fromkeys(c.get("name") for c in cases), wanted, "ran")
    now = selected(source, preset)
    if isinstance(now, str):
        return found + [now], count
    found += differences(now, wanted, f"selected by the {preset} preset")
    relabelled = [
        f"{n} {now[n]} (declared {wanted[n]})" for n in now if wanted.get(n, now[n]) != now[n]
    ]
    if relabelled:
        found.append("labelled otherwise than declared: " + ", ".join(relabelled))
    return found, count


def test_presets(source):
    """The test presets that `ctest --list-presets` shows."""
    listing = subprocess.run(
        ["ctest", "--list-presets"], cwd=source, capture_output=True, text=True, check=True
    ).stdout
    return [line.split('"')[1] for line in listing.splitlines() if line.startswith('  "')]


def configure_preset(presets, name):
    """The configure preset of the test preset name, through its inherits."""
    preset = next(p for p in presets["testPresets"] if p["name"] == name)
    if "configurePreset" in preset:
        return preset["configurePreset"]
    parents = preset.get("inherits", [])
    for parent in [parents] if isinstance(parents, str) else parents:
        found = configure_preset(presets, parent)
        if found:
            return found
    return None


def declare(names):
    all_presets = test_presets(SOURCE)
    unknown = sorted(set(names) - set(all_presets))
    if unknown:
        sys.exit("no test preset " + ", ".join(unknown) + "; there are " + ", ".join(all_presets))
    with open(os.path.join(SOURCE, "CMakePresets.json"), encoding="utf-8") as file:
        presets = json.load(file)
    folder = os.path.join(SOURCE, DECLARED)
    os.makedirs(folder, exist_ok=True)
    for preset in names or all_presets:
        configure = ["cmake", "--preset", configure_preset(presets, preset)]
        run = subprocess.run(
            configure,
            cwd=SOURCE,
            env=dict(os.environ, NUMTABLES_STRICT="1"),
            capture_output=True,
            text=True,
        )
        if run.returncode:
            sys.exit(f"{run.stdout}{run.stderr}{' '.join(configure)} failed (strict)")
        tests = selected(SOURCE, preset)
        if isinstance(tests, str):
            sys.exit(tests)
        path = os.path.join(folder, f"{preset}.txt")
        with open(path, "w", encoding="utf-8") as file:
            file.write(HEADER.format(preset))
            file.writelines(f"{name} {tests[name]}\n" for name in sorted(tests))
        print(f"{os.path.relpath(path, SOURCE)}: written")
    for stale in sorted(os.listdir(folder)) if not names else []:
        if stale.removesuffix(".txt") not in all_presets:
            os.remove(os.path.join(folder, stale))
            print(f"{DECLARED}/{stale}: removed, no such test preset")


def main():
    if sys.argv[1:2] == ["--declare"]:
        declare(sys.argv[2:])
        return
    if len(sys.argv) != 2 or sys.argv[1].startswith("-"):
        sys.exit(__doc__.split("\n\n")[0])
    path = sys.argv[1]
    found, count = problems(path)
    print(" ".join(f"{key}={value}" for key, value in count.items()))
    if found:
        sys.exit(f"{path}: " + "; ".join(found))


if __name__ == "__main__":
    main()

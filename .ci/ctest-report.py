"""usage: ctest-report.py REPORT

REPORT is CTest's JUnit report of one test run (outputJUnitFile of the
presets, build/PRESET/ctest-results.xml).  It passes when the report counts
tests, holds as many test cases as it counts, and every one of them ran and
passed: none failed, in error, skipped or disabled.  A skip is a failure
here, as in strict mode: a run that passes has done all that it claims.
Prints the counts; on failure, what is wrong and which tests.
"""

import sys
import xml.etree.ElementTree as ET

COUNTS = ("tests", "failures", "errors", "skipped", "disabled")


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
    if not cases or count["tests"] == 0:
        found.append("the run counts no test")
    if count["tests"] != len(cases):
        found.append(f"it counts {count['tests']} tests but holds {len(cases)}")
    not_passed = [key for key in COUNTS[1:] if count[key]]
    if not_passed:
        found.append("it counts " + ", ".join(f"{count[key]} {key}" for key in not_passed))
    unrun = [f"{c.get('name')} ({c.get('status')})" for c in cases if c.get("status") != "run"]
    if unrun:
        found.append(f"{len(unrun)} of {len(cases)} did not pass: " + ", ".join(unrun))
    return found, count


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.split("\n\n")[0])
    path = sys.argv[1]
    found, count = problems(path)
    print(" ".join(f"{key}={value}" for key, value in count.items()))
    if found:
        sys.exit(f"{path}: " + "; ".join(found))


if __name__ == "__main__":
    main()

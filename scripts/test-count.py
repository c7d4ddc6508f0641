#!/usr/bin/env python3
"""Counts the test cases of one or more CTest runs.

    test-count.py [--skipped N] [--failed N] TREE...

TREE is a build tree whose last CTest run wrote its JUnit report to TREE/junit.xml (a second
CTest run beside it to TREE/junit-<name>.xml) and whose GoogleTest programs wrote theirs to
TREE/test-results/<CTest name>.xml. A CTest entry that ran a GoogleTest program (listed in
TREE/gtest-entries.txt) counts as its test cases, and as one failed case when its report is
missing or unreadable, whatever CTest said; any other entry (a script-level check) counts as one
case. The entries that only make and end a Wine prefix or wait for the setup folder under test are
not tests and are left out when they pass; a failed one counts as a failure. An entry that CTest did not run (its set-up failed, its
program is missing) counts as failed: nothing showed that it would pass. A CTest entry that failed
although its program's report shows no failed case (a crash, a time-out) counts one failed case
more. --skipped adds cases that were not run at all on purpose, --failed failures outside any test
(a set that could not be built, a run that left no report); each may be given more than once.

Prints "N passed, N failed" (", N skipped" when any were skipped) and exits 1 when any failed.
"""
import glob
import os
import re
import sys
import xml.etree.ElementTree as ET

SETUP_ENTRY = re.compile(r"(^|_)prefix_(up|down)$|^wow64_shipped_kit$")


def gtest_counts(report):
    """(passed, failed, skipped) of one GoogleTest XML report, or None when it is unreadable."""
    try:
        root = ET.parse(report).getroot()
    except (OSError, ET.ParseError):
        return None
    passed = failed = skipped = 0
    for case in root.iter("testcase"):
        if case.find("failure") is not None or case.find("error") is not None:
            failed += 1
        elif case.get("status") == "notrun" or case.get("result") in ("skipped", "suppressed"):
            skipped += 1
        else:
            passed += 1
    return passed, failed, skipped


def entry_failed(case):
    return case.find("failure") is not None or case.find("error") is not None


def entry_not_run(case):
    return case.find("skipped") is not None or case.get("status") in ("notrun", "disabled")


def gtest_entries(tree):
    """The names of the tree's entries that run a GoogleTest program."""
    try:
        with open(os.path.join(tree, "gtest-entries.txt")) as listing:
            return {line.strip() for line in listing if line.strip()}
    except OSError:
        return set()


def tree_counts(tree):
    entries = []
    for junit in [os.path.join(tree, "junit.xml")] + sorted(glob.glob(os.path.join(tree, "junit-*.xml"))):
        try:
            entries += list(ET.parse(junit).getroot().iter("testcase"))
        except (OSError, ET.ParseError):
            return 0, 1, 0  # no report: the run itself failed
    if not entries:
        return 0, 1, 0  # a run of no test shows nothing
    with_report = gtest_entries(tree)
    passed = failed = skipped = 0
    for entry in entries:
        name = entry.get("name", "")
        if entry_not_run(entry) or (SETUP_ENTRY.search(name) and entry_failed(entry)):
            failed += 1
            continue
        if SETUP_ENTRY.search(name):
            continue
        counts = gtest_counts(os.path.join(tree, "test-results", name + ".xml"))
        if counts is None:
            if entry_failed(entry) or name in with_report:
                failed += 1
            else:
                passed += 1
            continue
        passed += counts[0]
        failed += counts[1]
        skipped += counts[2]
        if entry_failed(entry) and counts[1] == 0:
            failed += 1
    return passed, failed, skipped


def main(argv):
    extra_skipped = extra_failed = 0
    trees = []
    i = 0
    while i < len(argv):
        if argv[i] == "--skipped":
            extra_skipped += int(argv[i + 1])
            i += 2
        elif argv[i] == "--failed":
            extra_failed += int(argv[i + 1])
            i += 2
        else:
            trees.append(argv[i])
            i += 1
    passed = failed = skipped = 0
    for tree in trees:
        p, f, s = tree_counts(tree)
        passed, failed, skipped = passed + p, failed + f, skipped + s
    skipped += extra_skipped
    failed += extra_failed
    line = "%d passed, %d failed" % (passed, failed)
    if skipped:
        line += ", %d skipped" % skipped
    print(line)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

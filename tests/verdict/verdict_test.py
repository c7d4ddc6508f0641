#!/usr/bin/env python3
"""The test run's own verdict: tests/verdict.sh, which judges each CTest entry, and
scripts/test-count.py, which counts the run. Each case is a stand-in program or a stand-in run
with what a real one can leave behind (a crash after the summary, no report, a set-up that failed),
and the verdict it must get.

    verdict_test.py CHECKOUT

Prints one line per case and a closing "verdict test: N cases, N failed"; exits 0 only when every
case got its verdict.
"""
import os
import subprocess
import sys
import tempfile

GOOD_SUMMARY = "[==========] 3 tests from 1 test suite ran.\n[  PASSED  ] 3 tests.\n"
REPORT = '<testsuites><testsuite name="S"><testcase name="a"/><testcase name="b"/><testcase name="c"/></testsuite></testsuites>'
FAILED_REPORT = '<testsuites><testsuite name="S"><testcase name="a"><failure message="x"/></testcase></testsuite></testsuites>'
EMPTY_REPORT = '<testsuites></testsuites>'

# name, verdict mode, what the stand-in prints, its exit status, the report it leaves (None: none),
# whether the entry must pass
VERDICT_CASES = [
    ("a whole GoogleTest run", "gtest", GOOD_SUMMARY, 0, REPORT, True),
    ("a crash at exit after the summary", "gtest", GOOD_SUMMARY, 3, REPORT, False),
    ("an abort at exit after the summary", "gtest", GOOD_SUMMARY, 134, REPORT, False),
    ("a summary of no test", "gtest", "[  PASSED  ] 0 tests.\n", 0, EMPTY_REPORT, False),
    ("exit 0 without a summary (a stack overflow under Wine)", "gtest", "[ RUN      ] S.a\n", 0, REPORT, False),
    ("a failed case and exit 0", "gtest", "[  FAILED  ] S.a\n" + GOOD_SUMMARY, 0, REPORT, False),
    ("no report", "gtest", GOOD_SUMMARY, 0, None, False),
    ("a report without cases", "gtest", GOOD_SUMMARY, 0, EMPTY_REPORT, False),
    ("a report with a failed case", "gtest", GOOD_SUMMARY, 0, FAILED_REPORT, False),
    ("a figures line and exit 0", "marker", "fuzz: seed 1, 3000 inputs in 2.0 s, 0 failed\n", 0, None, True),
    ("exit 0 without the figures line", "marker", "input 17\n", 0, None, False),
    ("the figures line and a crash", "marker", "fuzz: seed 1, 3000 inputs in 2.0 s, 0 failed\n", 5, None, False),
]
MARKER = "^fuzz: seed 1, 3000 inputs in "


def run_verdict(checkout, work, mode, printed, status, report_text):
    report = os.path.join(work, "report.xml")
    # A report left by an earlier run must not count for this one.
    with open(report, "w") as stale:
        stale.write(REPORT)
    program = os.path.join(work, "program.sh")
    with open(program, "w") as script:
        script.write("cat <<'END'\n%sEND\n" % printed)
        if report_text is not None:
            script.write("cat >'%s' <<'END'\n%s\nEND\n" % (report, report_text))
        script.write("exit %d\n" % status)
    option = ["--gtest", report] if mode == "gtest" else ["--marker", MARKER]
    done = subprocess.run(["sh", os.path.join(checkout, "tests", "verdict.sh")] + option + ["--", "sh", program],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return done.returncode == 0, done.stdout


def junit(entries):
    """A CTest JUnit report of (name, state) entries; state: passed, failed or notrun."""
    cases = []
    for name, state in entries:
        if state == "passed":
            cases.append('<testcase name="%s" status="run"/>' % name)
        elif state == "failed":
            cases.append('<testcase name="%s" status="fail"><failure message="Failed"/></testcase>' % name)
        else:
            cases.append('<testcase name="%s" status="notrun"><skipped message="Not Run"/></testcase>' % name)
    return '<testsuite name="x">%s</testsuite>' % "".join(cases)


# name, CTest entries, GoogleTest entries, the reports in test-results, the closing line it must print
COUNT_CASES = [
    ("a whole run", [("wine_prefix_up", "passed"), ("a_test", "passed"), ("pe_check", "passed")], ["a_test"],
     {"a_test": REPORT}, "4 passed, 0 failed"),
    ("a GoogleTest entry without its report", [("a_test", "passed")], ["a_test"], {}, "0 passed, 1 failed"),
    ("a prefix that could not be made", [("wine_prefix_up", "failed"), ("a_test", "notrun"), ("b_test", "notrun")],
     ["a_test", "b_test"], {}, "0 passed, 3 failed"),
    ("an entry that was not run", [("pe_check", "notrun")], [], {}, "0 passed, 1 failed"),
    ("a run of no test", [], [], {}, "0 passed, 1 failed"),
]


def run_count(checkout, work, entries, gtest_entries, reports):
    tree = os.path.join(work, "tree")
    os.makedirs(os.path.join(tree, "test-results"))
    with open(os.path.join(tree, "junit.xml"), "w") as out:
        out.write(junit(entries))
    with open(os.path.join(tree, "gtest-entries.txt"), "w") as out:
        out.write("".join(name + "\n" for name in gtest_entries))
    for name, text in reports.items():
        with open(os.path.join(tree, "test-results", name + ".xml"), "w") as out:
            out.write(text)
    done = subprocess.run([sys.executable, os.path.join(checkout, "scripts", "test-count.py"), tree],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return done.stdout.strip().splitlines()[-1] if done.stdout.strip() else "", done.returncode


def main():
    checkout = sys.argv[1]
    failures = 0
    cases = 0
    for name, mode, printed, status, report, must_pass in VERDICT_CASES:
        cases += 1
        with tempfile.TemporaryDirectory() as work:
            passed, output = run_verdict(checkout, work, mode, printed, status, report)
        ok = passed == must_pass
        failures += 0 if ok else 1
        print("%s verdict: %s: %s" % ("ok  " if ok else "FAIL", name, "passed" if passed else "failed"))
        if not ok:
            print("  " + output.replace("\n", "\n  "))
    for name, entries, gtest_entries, reports, wanted in COUNT_CASES:
        cases += 1
        with tempfile.TemporaryDirectory() as work:
            line, status = run_count(checkout, work, entries, gtest_entries, reports)
        ok = line == wanted and (status != 0) == (" 0 failed" not in line)
        failures += 0 if ok else 1
        print("%s count: %s: %r (wanted %r)" % ("ok  " if ok else "FAIL", name, line, wanted))
    print("verdict test: %d cases, %d failed" % (cases, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

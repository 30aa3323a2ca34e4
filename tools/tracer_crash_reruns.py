#!/usr/bin/env python3
"""Reads the JUnit file of a sanitizer-build ctest run that failed.

LeakSanitizer checks for leaks at every exit, and its stop-the-world tracer
itself crashes now and then ("Tracer caught signal"), after a test has passed
and without reporting any leak. A test whose only fault is that may run once
more. So may a test whose only failure is what the dovrik fixture raises when
a dovrik it started ended that way (tests/engine/DovrikFixture.h). Every other
failure stands.

Prints a ctest -R expression naming the tests to run again and exits 0 when
every failure is such a crash; exits 1 when any failure is anything else.
"""
import re
import sys
import xml.etree.ElementTree as ElementTree

TRACER_CRASH = "Tracer caught signal"
PASSED = "[  PASSED  ]"
# How a Google Test shows the exception the dovrik fixture raises when
# LeakSanitizer's tracer crashed as the dovrik it ran exited.
CHILD_TRACER_CRASH = re.compile(
    r'^unknown file: Failure\nC\+\+ exception with description "'
    + re.escape("LeakSanitizer's tracer crashed as dovrik exited:\n" + TRACER_CRASH), re.MULTILINE)
# Any of these means a sanitizer found a fault of ours: never run again.
REPORTS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer: detected memory leaks",
           "runtime error:")
# ctest cut the output short: what was left out may hold a report.
CUT = "This part of the test output was removed"
# One line per failed assertion or exception in a Google Test.
GTEST_FAILURE = re.compile(r"^.*: Failure$", re.MULTILINE)


def trustworthy(output):
    return CUT not in output and not any(report in output for report in REPORTS)


def only_the_tracer_crashed(output):
    passed_at = output.rfind(PASSED)
    return (passed_at >= 0
            and "[  FAILED  ]" not in output
            and output.find(TRACER_CRASH, passed_at) >= 0
            and trustworthy(output))


def only_a_child_tracer_crashed(output):
    return (len(GTEST_FAILURE.findall(output)) == 1
            and CHILD_TRACER_CRASH.search(output) is not None
            and trustworthy(output))


def failed_cases(junit_path):
    for case in ElementTree.parse(junit_path).getroot().iter("testcase"):
        if case.get("status") == "fail" or case.find("failure") is not None:
            yield case.get("name"), case.findtext("system-out") or ""


def may_run_again(output):
    return only_the_tracer_crashed(output) or only_a_child_tracer_crashed(output)


def main(junit_path):
    failures = list(failed_cases(junit_path))
    if not failures or not all(may_run_again(output) for _, output in failures):
        return 1
    for name, _ in failures:
        print(f"== running {name} again: it passed, then LeakSanitizer's tracer crashed at exit",
              file=sys.stderr)
    print("^(" + "|".join(re.escape(name) for name, _ in failures) + ")$")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))

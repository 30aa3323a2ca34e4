"""Which failed tests of a sanitizer-build run tools/tracer_crash_reruns.py
names for a second run, over JUnit files as ctest writes them."""
import contextlib
import importlib.util
import io
import os
import tempfile
import unittest
from xml.sax.saxutils import escape

TOOL = os.path.join(os.path.dirname(__file__), "..", "..", "tools", "tracer_crash_reruns.py")
spec = importlib.util.spec_from_file_location("tracer_crash_reruns", TOOL)
reruns = importlib.util.module_from_spec(spec)
spec.loader.exec_module(reruns)

RUN = "[==========] Running 1 test from 1 test suite.\n[ RUN      ] Suite.Case\n"
PASSED = "[       OK ] Suite.Case (40 ms)\n[==========] 1 test from 1 test suite ran. (41 ms total)\n" \
         "[  PASSED  ] 1 test.\n"
TRACER = "Tracer caught signal 11: addr=0x7f5a1c0e1000 pc=0x7f5a1e2a3b4c sp=0x7f5a1b0ff000\n" \
         "==4242==LeakSanitizer has encountered a fatal error.\n" \
         "==4242==HINT: For debugging, try setting environment variable " \
         "LSAN_OPTIONS=verbosity=1:log_threads=1\n" \
         "==4242==HINT: LeakSanitizer does not work under ptrace (strace, gdb, etc)\n"
LEAK = "\n=================================================================\n" \
       "==4242==ERROR: LeakSanitizer: detected memory leaks\n\n" \
       "Direct leak of 16 byte(s) in 1 object(s) allocated from:\n" \
       "    #0 0x7f5a1e8b in __interceptor_malloc\n"
FAILED = "[  FAILED  ] Suite.Case (40 ms)\n[==========] 1 test from 1 test suite ran.\n" \
         "[  PASSED  ] 0 tests.\n[  FAILED  ] 1 test, listed below:\n[  FAILED  ] Suite.Case\n\n" \
         " 1 FAILED TEST\n"
ASSERTION = "tests/engine/DovrikTest.cpp:88: Failure\nExpected equality of these values:\n" \
            "  run.status\n    Which is: 1\n  0\n"
# What the dovrik fixture raises when the dovrik it ran ended with a tracer crash.
CHILD_TRACER = "unknown file: Failure\nC++ exception with description \"LeakSanitizer's tracer " \
               "crashed as dovrik exited:\n" + TRACER + "\" thrown in the test body.\n"
ASAN_CRASH = "AddressSanitizer:DEADLYSIGNAL\n==4242==ERROR: AddressSanitizer: SEGV on unknown " \
             "address 0x000000000000\n"
CUT = "\n...\n[This part of the test output was removed since it exceeds the threshold of " \
      "307200 bytes.]\n"


def junit(cases):
    """A ctest JUnit file: (name, output) failed, (name, None) passed."""
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<testsuite name="build-asan">']
    for name, output in cases:
        if output is None:
            lines.append(f'<testcase name="{escape(name)}" status="run"><system-out/></testcase>')
        else:
            lines.append(f'<testcase name="{escape(name)}" status="fail"><failure message=""/>'
                         f'<system-out>{escape(output)}</system-out></testcase>')
    lines.append("</testsuite>")
    return "\n".join(lines)


def run_tool(cases):
    """The tool's exit status and what it printed for the ctest -R option."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "sanitized-results.xml")
        with open(path, "w", encoding="utf-8") as out:
            out.write(junit(cases))
        printed = io.StringIO()
        with contextlib.redirect_stdout(printed), contextlib.redirect_stderr(io.StringIO()):
            status = reruns.main(path)
    return status, printed.getvalue().strip()


class TracerCrashReruns(unittest.TestCase):
    def test_only_a_tracer_crash_after_the_test_passed_runs_again(self):
        cases = {
            "the test program's tracer, after PASSED": RUN + PASSED + TRACER,
            "a dovrik child's tracer, the fixture's one failure": RUN + CHILD_TRACER + FAILED,
        }
        for what, output in cases.items():
            with self.subTest(what):
                self.assertEqual(run_tool([("Dovrik.Case", output), ("Other.Case", None)]),
                                 (0, r"^(Dovrik\.Case)$"))

    def test_every_other_failure_stands(self):
        cases = {
            "a leak report": RUN + PASSED + LEAK,
            "a leak report, then a tracer crash": RUN + PASSED + LEAK + TRACER,
            "a failed assertion, then a tracer crash": RUN + ASSERTION + FAILED + TRACER,
            "a tracer crash before PASSED": RUN + TRACER,
            "a crash before PASSED": RUN + ASAN_CRASH,
            "a crash before PASSED, a tracer crash in its output": RUN + TRACER + ASAN_CRASH,
            "output cut in the middle": RUN + CUT + PASSED + TRACER,
            "output cut at the end": RUN + PASSED + CUT,
            "a child's tracer crash beside a failed assertion":
                RUN + ASSERTION + CHILD_TRACER + FAILED,
            "a child's tracer crash with a leak report of the test program":
                RUN + CHILD_TRACER + FAILED + LEAK,
            "a failed assertion that prints a child's tracer crash":
                RUN + ASSERTION + TRACER + FAILED,
            "no output at all": "",
        }
        for what, output in cases.items():
            with self.subTest(what):
                self.assertEqual(run_tool([("Suite.Case", output)]), (1, ""))

    def test_one_failure_that_stands_keeps_every_test_from_running_again(self):
        self.assertEqual(run_tool([("A.Crashed", RUN + PASSED + TRACER),
                                   ("B.Leaked", RUN + PASSED + LEAK)]), (1, ""))

    def test_names_are_matched_whole_and_literally(self):
        status, pattern = run_tool([("Guide/GuideExample.Runs/3", RUN + PASSED + TRACER),
                                    ("Dovrik.Case", RUN + CHILD_TRACER + FAILED)])
        self.assertEqual((status, pattern), (0, r"^(Guide/GuideExample\.Runs/3|Dovrik\.Case)$"))

    def test_a_run_with_no_failed_test_names_none(self):
        self.assertEqual(run_tool([("Suite.Case", None)]), (1, ""))


if __name__ == "__main__":
    unittest.main()

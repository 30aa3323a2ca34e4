"""Which Debian source dev.sh's fetch_source takes: the version our patches
were made for while Debian serves it, else the one Debian serves, saying
so; and a cached copy of the version they were made for asks Debian
nothing. apt-get is a stand-in that serves the versions a case names."""
import os
import re
import shutil
import subprocess
import tempfile
import textwrap
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

# Serves source package versions from $SERVED (newest last) as apt-get
# does: a version asked for matches a served one that starts with it, and
# one that none starts with is an error.
FAKE_APT_GET = textwrap.dedent("""\
    #!/usr/bin/env bash
    echo "$*" >>"$APT_CALLS"
    [[ "$1" == update ]] && exit 0
    [[ "$1" == source ]] || exit 1
    shift
    print=0
    [[ "$1" == --print-uris ]] && { print=1; shift; }
    [[ "$1" == -qq ]] && shift
    name="${1%%=*}" asked=""
    [[ "$1" == *=* ]] && asked="${1#*=}"
    found=""
    for version in $SERVED; do
      [[ -z "$asked" || "$version" == "$asked"* ]] && found="$version"
    done
    [[ -n "$found" ]] || { echo "E: Can not find version '$asked' of package '$name'" >&2; exit 100; }
    if ((print)); then
      echo "'http://deb.example/${name}_${found}.dsc' ${name}_${found}.dsc 100 SHA256:00"
      exit 0
    fi
    mkdir -p "$name-upstream/src" "$name-upstream/debian"
    touch "$name-upstream/src/luajit.h"
    echo "$name ($found) unstable; urgency=medium" >"$name-upstream/debian/changelog"
    """)


def pinned_version():
    with open(os.path.join(ROOT, "tools", "debian-sources.txt")) as pins:
        for line in pins:
            fields = line.split()
            if fields and fields[0] == "luajit":
                return fields[1]
    raise AssertionError("tools/debian-sources.txt pins no luajit")


PINNED = pinned_version()
NEXT = re.sub(r"\d+$", lambda number: str(int(number.group()) + 1), PINNED)
# A later version that starts with the pinned one, as apt-get matches them.
LONGER = PINNED + "+b1"


class FetchSourceTest(unittest.TestCase):
    def fetch(self, served, cached):
        """fetch_source luajit with Debian serving `served`, over a cache
        holding `cached` (or nothing); returns what it said, what it asked
        apt-get and the version it left in the cache."""
        work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, work)
        bin_dir, cache = os.path.join(work, "bin"), os.path.join(work, "cache")
        os.makedirs(bin_dir)
        fake = os.path.join(bin_dir, "apt-get")
        with open(fake, "w") as script:
            script.write(FAKE_APT_GET)
        os.chmod(fake, 0o755)
        if cached:
            os.makedirs(os.path.join(cache, "luajit", "debian"))
            with open(os.path.join(cache, "luajit", "debian", "changelog"), "w") as log:
                log.write("luajit (%s) unstable; urgency=medium\n" % cached)
            with open(os.path.join(cache, "luajit", ".ready"), "w") as ready:
                ready.write("luajit_%s.dsc\n" % cached)
        calls = os.path.join(work, "apt-calls")
        open(calls, "w").close()
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"],
                   ORVANE_CACHE_DIR=cache, SERVED=" ".join(served), APT_CALLS=calls)
        # The machine's apt sources are not the test's to change.
        run = subprocess.run(
            ["bash", "-c", 'source "$1"; enable_deb_src() { :; }; fetch_source luajit src/luajit.h',
             "fetch", os.path.join(ROOT, "dev.sh")],
            env=env, cwd=work, capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(calls) as asked:
            apt = asked.read()
        with open(os.path.join(cache, "luajit", "debian", "changelog")) as log:
            version = re.match(r"luajit \(([^)]+)\)", log.readline()).group(1)
        with open(os.path.join(cache, "luajit", ".ready")) as ready:
            self.assertEqual(ready.read().strip(), "luajit_%s.dsc" % version)
        return run.stderr, apt, version

    def test_versions(self):
        gone = "Debian no longer serves luajit %s, which our patches were made for" % PINNED
        cases = [
            # served (newest last), cached, version taken, words said, asked apt-get for a source
            ([PINNED], None, PINNED, [], True),
            ([PINNED, NEXT], None, PINNED, [], True),
            ([NEXT], None, NEXT, [gone, "trying them on luajit_" + NEXT], True),
            ([LONGER], None, LONGER, [gone], True),
            ([NEXT], PINNED, PINNED, [], False),
            ([NEXT], NEXT, NEXT, [gone], False),
        ]
        for served, cached, taken, said, fetched in cases:
            with self.subTest(served=served, cached=cached):
                stderr, apt, version = self.fetch(served, cached)
                self.assertEqual(version, taken, stderr)
                for words in said:
                    self.assertIn(words, stderr)
                if not said:
                    self.assertNotIn("no longer serves", stderr)
                self.assertEqual(bool(re.search(r"^source -qq ", apt, re.M)), fetched, apt)
                if cached == PINNED:
                    self.assertEqual(apt, "", "a cached copy of the pinned version asks Debian")


if __name__ == "__main__":
    unittest.main()

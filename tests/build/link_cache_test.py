#!/usr/bin/env python3
"""The trees' link cache (cmake/kit_link_cache.py) against a stand-in linker: a link whose inputs
are the same, in another checkout, is restored without linking; a link whose inputs differ in any
file it reads links again; a failed link stores nothing.

    link_cache_test.py CHECKOUT

The stand-in linker writes its output from the contents of the files it is given (and of the
files a response file names) and counts its own runs. Prints one line per case and a closing
"link cache test: N cases, N failed"; exits 0 only when every case held.
"""
import os
import shutil
import subprocess
import sys
import tempfile

STAND_IN_LINKER = r'''
import os, sys
arguments = sys.argv[1:]
with open(os.environ["LINKS_COUNTED"], "a") as count:
    count.write("link\n")
if "fail" in arguments:
    sys.exit(1)
output = arguments[arguments.index("-o") + 1]
inputs = []
for argument in arguments:
    if argument.startswith("@"):
        inputs += open(argument[1:]).read().split()
    elif not argument.startswith("-") and argument != output and os.path.isfile(argument):
        inputs.append(argument)
with open(output, "wb") as program:
    for name in inputs:
        program.write(open(name, "rb").read())
'''


class Checkout:
    """A checkout with one target folder: objects, an archive and a response file."""

    def __init__(self, root, objects):
        self.root = root
        self.target = os.path.join(root, "build", "tests")
        os.makedirs(self.target)
        os.makedirs(os.path.join(root, "build", "bin"))
        for name, content in objects.items():
            self.write(name, content)

    def write(self, name, content):
        with open(os.path.join(self.target, name), "w") as file:
            file.write(content)

    def program(self):
        path = os.path.join(self.root, "build", "bin", "program.exe")
        return open(path).read() if os.path.exists(path) else None


def link(checkout, cache, linker, counter, extra=()):
    os.remove(counter) if os.path.exists(counter) else None
    path = os.path.join(checkout.root, "build", "bin", "program.exe")
    if os.path.exists(path):
        os.remove(path)
    command = [sys.executable, os.path.join(CHECKOUT, "cmake", "kit_link_cache.py"), "--cache", cache,
               "--basedir", checkout.root, "--", sys.executable, linker, "-O3", "main.o", "@libs.rsp",
               "-o", "../bin/program.exe", "-Wl,--out-implib," + os.path.join(checkout.root, "build", "lib.a")]
    command += list(extra)
    status = subprocess.call(command, cwd=checkout.target, env=dict(os.environ, LINKS_COUNTED=counter))
    runs = len(open(counter).read().split()) if os.path.exists(counter) else 0
    return status, runs


def run_cases(work):
    linker = os.path.join(work, "ld.py")
    with open(linker, "w") as file:
        file.write(STAND_IN_LINKER)
    counter = os.path.join(work, "count")
    cache = os.path.join(work, "cache")
    objects = {"main.o": "main\n", "lib.a": "library\n", "libs.rsp": "lib.a\n"}
    first = Checkout(os.path.join(work, "first"), objects)
    second = Checkout(os.path.join(work, "second-checkout"), objects)
    results = []

    def case(name, held):
        results.append(held)
        print("%s: %s" % ("ok  " if held else "FAIL", name))

    status, runs = link(first, cache, linker, counter)
    case("a new link runs the linker", status == 0 and runs == 1 and first.program() == "main\nlibrary\n")
    status, runs = link(first, cache, linker, counter)
    case("the same link again is restored, not linked", status == 0 and runs == 0 and
         first.program() == "main\nlibrary\n")
    status, runs = link(second, cache, linker, counter)
    case("the same inputs in another checkout are restored", status == 0 and runs == 0 and
         second.program() == "main\nlibrary\n")
    second.write("lib.a", "library changed\n")
    status, runs = link(second, cache, linker, counter)
    case("a changed archive named in a response file links again", status == 0 and runs == 1 and
         second.program() == "main\nlibrary changed\n")
    second.write("main.o", "main changed\n")
    status, runs = link(second, cache, linker, counter)
    case("a changed object links again", status == 0 and runs == 1 and
         second.program() == "main changed\nlibrary changed\n")
    status, runs = link(first, cache, linker, counter, ["-DEXTRA"])
    case("another command line links again", status == 0 and runs == 1)
    status, runs = link(first, cache, linker, counter, ["fail"])
    status_again, runs_again = link(first, cache, linker, counter, ["fail"])
    case("a failed link fails and is not stored", status != 0 and status_again != 0 and runs == 1 and runs_again == 1)
    status, runs = link(first, linker, linker, counter)  # a file where the cache folder should be
    case("a cache that cannot be used only means the link runs", status == 0 and runs == 1 and
         first.program() == "main\nlibrary\n")
    return results


def main(argv):
    global CHECKOUT
    CHECKOUT = os.path.abspath(argv[0])
    work = tempfile.mkdtemp(prefix="link-cache-test-")
    try:
        results = run_cases(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    failed = results.count(False)
    print("link cache test: %d cases, %d failed" % (len(results), failed))
    return 1 if failed or not results else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

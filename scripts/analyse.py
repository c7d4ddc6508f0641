#!/usr/bin/env python3
"""Static analysis of the product code: clang-tidy (the checks of .clang-tidy) and cppcheck.

    analyse.py ROOT COMPILE_COMMANDS WORK_FOLDER

COMPILE_COMMANDS is the clang x86-64 tree's compilation database. Each product source
(foundation/, logging/, logserver/, launcher/, cleanup/, owners/) is analysed once, with the
first command that compiles it. Prints every finding as "file:line: ..." and a closing
"analysis: N findings (clang-tidy N, cppcheck N)" line; exits 1 when there is any finding or a
tool could not run.

A source whose clang-tidy run found nothing is remembered by the hash of its preprocessed text
(comments kept, so a removed NOLINT counts), its command and the check set, in KIT_ANALYSIS_CACHE
(default /var/cache/tavi-kit/analysis, skipped when it cannot be written): a checkout that
changed nothing of it does not analyse it again. Findings are never remembered.
"""
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys

PRODUCT = ("foundation", "logging", "logserver", "launcher", "cleanup", "owners")
CPPCHECK_ENABLE = "warning,style,performance,portability"
# Left out: useStlAlgorithm, a style preference (each loop reads as the algorithm it is).
CPPCHECK_LEFT_OUT = ("useStlAlgorithm",)


def expanded(arguments, directory):
    """The arguments with CMake's response files (@file) read in."""
    out = []
    for argument in arguments:
        if argument.startswith("@"):
            with open(os.path.join(directory, argument[1:])) as response:
                out += shlex.split(response.read())
        else:
            out.append(argument)
    return out


def product_commands(root, database):
    """One command per product source: (file, directory, arguments)."""
    seen = {}
    for entry in json.load(open(database)):
        source = os.path.relpath(entry["file"], root)
        if source.split(os.sep)[0] not in PRODUCT or source in seen:
            continue
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        seen[source] = (entry["file"], entry["directory"], expanded(arguments, entry["directory"]))
    return [seen[source] for source in sorted(seen)]


def cache_folder():
    folder = os.environ.get("KIT_ANALYSIS_CACHE", "/var/cache/tavi-kit/analysis")
    try:
        os.makedirs(folder, exist_ok=True)
        return folder if os.access(folder, os.W_OK) else None
    except OSError:
        return None


def clean_key(root, source, directory, arguments, tidy_version, checks):
    """The hash that a clean run of clang-tidy on the source is remembered by, or None."""
    preprocess = list(arguments)
    at = preprocess.index("-o")
    del preprocess[at:at + 2]
    # The compile time of an undated tree would make every run's text differ.
    preprocess = [a for a in preprocess if a != "-c"] + ["-E", "-P", "-C", "-o", "-", "-Wno-builtin-macro-redefined",
                                                         "-D__DATE__=\"\"", "-D__TIME__=\"\""]
    run = subprocess.run(preprocess, cwd=directory, capture_output=True)
    if run.returncode != 0:
        return None
    digest = hashlib.sha256()
    for part in (tidy_version, checks, " ".join(arguments).replace(root, "."), run.stdout.replace(root.encode(), b".")):
        digest.update(part if isinstance(part, bytes) else part.encode())
        digest.update(b"\0")
    return digest.hexdigest()


def tidy_one(root, work, command, cache, tidy_version, checks):
    """(source, findings, remembered): the findings as lines."""
    source, directory, arguments = command
    key = clean_key(root, source, directory, arguments, tidy_version, checks) if cache else None
    if key and os.path.exists(os.path.join(cache, key)):
        return source, [], True
    run = subprocess.run(["clang-tidy", "--quiet", "-p", work, source],
                         cwd=root, capture_output=True, text=True)
    findings = [line.replace(root + "/", "") for line in run.stdout.splitlines()
                if re.search(r": (warning|error): ", line)]
    if run.returncode != 0 and not findings:
        findings = ["%s: error: clang-tidy could not run: %s" % (os.path.relpath(source, root),
                                                                 run.stderr.strip().splitlines()[-1:])]
    if not findings and key:
        open(os.path.join(cache, key), "w").close()
    return source, findings, False


def run_tidy(root, work, commands, jobs):
    tidy_version = subprocess.run(["clang-tidy", "--version"], capture_output=True, text=True).stdout
    checks = open(os.path.join(root, ".clang-tidy")).read()
    cache = cache_folder()
    findings, remembered = [], 0
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for _, found, hit in pool.map(lambda c: tidy_one(root, work, c, cache, tidy_version, checks), commands):
            findings += found
            remembered += hit
    # A header's finding shows once for each source that includes it.
    return sorted(set(findings)), remembered


def run_cppcheck(root, work, jobs):
    # cppcheck reads the database's "arguments" (a list), not CMake's shell-quoted "command",
    # whose escaped quotes in KIT_BUILD_VERSION=L"..." make cppcheck 2.10 give up on the profiles.
    template = "{file}:{line}: {severity}: {message} [{id}]"
    run = subprocess.run(["cppcheck", "--project=" + os.path.join(work, "compile_commands.json"),
                          "--enable=" + CPPCHECK_ENABLE, "--inline-suppr", "--platform=win64", "--library=windows",
                          "--std=c++17", "--error-exitcode=0", "--quiet", "-j", str(jobs),
                          "--suppress=missingIncludeSystem", "--template=" + template]
                         + ["--suppress=" + check for check in CPPCHECK_LEFT_OUT],
                         cwd=root, capture_output=True, text=True)
    findings = [line.replace(root + "/", "") for line in run.stderr.splitlines() if line.strip()]
    if run.returncode != 0:
        findings.append("cppcheck: error: exit code %d" % run.returncode)
    return sorted(set(findings))


def main(argv):
    root, database, work = (os.path.abspath(a) for a in argv[1:4])
    jobs = int(os.environ.get("KIT_JOBS", "2"))
    commands = product_commands(root, database)
    if not commands:
        print("analysis: no product source in %s" % database)
        return 1
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(work, "compile_commands.json"), "w") as out:
        json.dump([{"directory": d, "file": f, "arguments": a} for f, d, a in commands], out, indent=1)
    tidy, remembered = run_tidy(root, work, commands, jobs)
    cppcheck = run_cppcheck(root, work, jobs)
    for line in tidy + cppcheck:
        print(line)
    print("analysis: %d sources, %d of them clean in an earlier run" % (len(commands), remembered))
    print("analysis: %d findings (clang-tidy %d, cppcheck %d)" % (len(tidy) + len(cppcheck), len(tidy), len(cppcheck)))
    return 1 if tidy or cppcheck else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

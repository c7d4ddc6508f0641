#!/usr/bin/env python3
"""A cache of links, as ccache is one of compiles: the link launcher of the trees.

    kit_link_cache.py --cache DIR --basedir CHECKOUT -- <link command...>

A link's outputs (the program or library, and its import library) are kept under a key made of
everything the link reads: the command line with the checkout's folder taken out, the contents of
every file it names (objects, archives, response files and the files they name) and the identity
of the toolchain (the driver, the linker and the files of the target's library folders, by size
and time). The same key gives the same bytes: the links are deterministic (no time stamp, archives
without dates) and their outputs do not depend on where the checkout lies. So a fresh clone on a
machine that built the same sources before links nothing it linked then; a link whose key is new
runs and stores what it made. Any failure of the cache itself only means the link runs.
"""
import hashlib
import os
import random
import shutil
import subprocess
import sys
import tempfile

VERSION = b"kit link cache 1"
MAX_BYTES = 3 * 1024 ** 3


def parse_arguments(argv):
    cache = basedir = None
    while argv and argv[0] != "--":
        option, value, argv = argv[0], argv[1], argv[2:]
        if option == "--cache":
            cache = value
        elif option == "--basedir":
            basedir = value
    return cache, basedir, argv[1:]


def outputs_of(command):
    """The files the link writes: -o's and an --out-implib's, as named on the command line."""
    outputs = {}
    for at, argument in enumerate(command):
        if argument == "-o" and at + 1 < len(command):
            outputs["program"] = command[at + 1]
        elif argument.startswith("-Wl,"):
            parts = argument[4:].split(",")
            for index, part in enumerate(parts):
                if part == "--out-implib" and index + 1 < len(parts):
                    outputs["implib"] = parts[index + 1]
                elif part.startswith("--out-implib="):
                    outputs["implib"] = part.split("=", 1)[1]
    return outputs


def response_tokens(path):
    with open(path, encoding="utf-8", errors="surrogateescape") as response:
        return response.read().split()


class Key:
    def __init__(self, basedir, outputs):
        self.digest = hashlib.sha256(VERSION)
        self.basedir = basedir
        self.written = {os.path.abspath(path) for path in outputs.values()}

    def text(self, text):
        if self.basedir:
            text = text.replace(self.basedir, "<checkout>")
        self.digest.update(text.encode("utf-8", "surrogateescape") + b"\0")

    def file_named_by(self, name):
        if os.path.abspath(name) in self.written or not os.path.isfile(name):
            return
        with open(name, "rb") as read:
            self.digest.update(hashlib.sha256(read.read()).digest())

    def argument(self, argument):
        self.text(argument)
        if argument.startswith("@"):
            for token in response_tokens(argument[1:]):
                self.argument(token)
        elif argument.startswith("-Wl,"):
            for part in argument[4:].split(","):
                self.file_named_by(part)
        elif not argument.startswith("-"):
            self.file_named_by(argument)

    def stat(self, path):
        try:
            status = os.stat(path)
        except OSError:
            self.text(path + " missing")
            return
        self.text("%s %d %d" % (path, status.st_size, status.st_mtime_ns))

    def toolchain(self, driver):
        driver = os.path.realpath(shutil.which(driver) or driver)
        self.stat(driver)
        name = os.path.basename(driver)
        target = name[: name.index("-g")] if "-g" in name else name
        self.stat("/usr/bin/%s-ld" % target)
        # A package that adds, replaces or removes a library renames files in its folder, which
        # changes the folder's time: the folders stand for their files.
        for folder in ("/usr/%s/lib" % target, "/usr/lib/gcc/%s" % target):
            for walk_root, _, _ in sorted(os.walk(folder)):
                self.stat(walk_root)

    def hex(self):
        return self.digest.hexdigest()


def copy_into_place(source, destination):
    folder = os.path.dirname(os.path.abspath(destination))
    handle, temporary = tempfile.mkstemp(dir=folder, prefix=".link-cache-")
    os.close(handle)
    shutil.copyfile(source, temporary)
    os.chmod(temporary, 0o755)
    os.replace(temporary, destination)


# An import library is written only when the program exports something: an entry holds the
# outputs that its link wrote, the program always.
def restore(entry, outputs):
    if not os.path.isfile(os.path.join(entry, "program")):
        return False
    for role, path in outputs.items():
        if os.path.isfile(os.path.join(entry, role)):
            copy_into_place(os.path.join(entry, role), path)
    os.utime(entry)  # the pruning below keeps what was used last
    return True


def store(cache, entry, outputs):
    staging = tempfile.mkdtemp(dir=cache, prefix=".store-")
    try:
        for role, path in outputs.items():
            if os.path.isfile(path):
                shutil.copyfile(path, os.path.join(staging, role))
        os.makedirs(os.path.dirname(entry), exist_ok=True)
        os.rename(staging, entry)  # whole entries only; a parallel store of the same key wins
    except OSError:
        shutil.rmtree(staging, ignore_errors=True)


def prune(cache):
    entries = []
    for shard in os.scandir(cache):
        if shard.is_dir() and not shard.name.startswith("."):
            for entry in os.scandir(shard.path):
                size = sum(os.path.getsize(os.path.join(entry.path, f)) for f in os.listdir(entry.path))
                entries.append((entry.stat().st_mtime, size, entry.path))
    total = sum(size for _, size, _ in entries)
    for _, size, path in sorted(entries):
        if total <= MAX_BYTES * 3 // 4:
            break
        shutil.rmtree(path, ignore_errors=True)
        total -= size


def main(argv):
    cache, basedir, command = parse_arguments(argv)
    if not command:
        sys.exit("usage: kit_link_cache.py --cache DIR --basedir CHECKOUT -- <link command...>")
    outputs = outputs_of(command)
    entry = None
    try:
        if cache and "program" in outputs:
            key = Key(basedir, outputs)
            key.toolchain(command[0])
            for argument in command:
                key.argument(argument)
            digest = key.hex()
            entry = os.path.join(cache, digest[:2], digest)
            if restore(entry, outputs):
                return 0
    except OSError:
        entry = None
    status = subprocess.call(command)
    if status == 0 and entry:
        try:
            os.makedirs(cache, exist_ok=True)
            store(cache, entry, outputs)
            if random.random() < 0.02:
                prune(cache)
        except OSError:
            pass
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

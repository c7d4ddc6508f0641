#!/usr/bin/env python3
"""Writes a zip archive of a folder's files that depends on nothing but their names and bytes:
names in a fixed order under one top folder, every entry dated SOURCE_DATE_EPOCH (UTC), fixed
attributes, the same compression.

    zip-folder.py FOLDER TOP-FOLDER-NAME ARCHIVE
"""
import os
import sys
import time
import zipfile

REGULAR_FILE_MODE = 0o100644
ZIP_EARLIEST = (1980, 1, 1, 0, 0, 0)  # a zip entry cannot be dated earlier
UNIX = 3  # the system the attributes are meant for, whatever system writes the archive


def entry_time():
    seconds = int(os.environ.get("SOURCE_DATE_EPOCH", "0"))
    return max(ZIP_EARLIEST, tuple(time.gmtime(seconds)[:6]))


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    folder, top, archive = sys.argv[1:]
    date_time = entry_time()
    names = sorted(name for name in os.listdir(folder) if os.path.isfile(os.path.join(folder, name)))
    with zipfile.ZipFile(archive, "w") as out:
        for name in names:
            entry = zipfile.ZipInfo("%s/%s" % (top, name), date_time=date_time)
            entry.create_system = UNIX
            entry.external_attr = REGULAR_FILE_MODE << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            with open(os.path.join(folder, name), "rb") as source:
                out.writestr(entry, source.read(), compresslevel=9)
    return 0


if __name__ == "__main__":
    sys.exit(main())

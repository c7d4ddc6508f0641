#!/usr/bin/env python3
"""Checks that every entry of a zip archive is dated the source date, in its local header and in
the central directory.

    archive_dates.py ARCHIVE SOURCE-DATE-EPOCH

A zip entry holds an MS-DOS date and time without a zone: the release writes the UTC calendar time
of the source date, to two seconds (the format keeps even seconds), and never earlier than
1980-01-01 00:00:00, the first moment the format can hold. Exits 1 naming each entry dated
otherwise, and when the archive has no entry at all.
"""
import struct
import sys
import time
import zipfile

LOCAL_HEADER = struct.Struct("<4s5H3L2H")
LOCAL_HEADER_SIGNATURE = b"PK\x03\x04"


def dos_stamp(seconds):
    """The (date, time) words of the UTC calendar time `seconds` after the epoch."""
    year, month, day, hour, minute, second = time.gmtime(seconds)[:6]
    if year < 1980:
        year, month, day, hour, minute, second = 1980, 1, 1, 0, 0, 0
    return ((year - 1980) << 9 | month << 5 | day, hour << 11 | minute << 5 | second // 2)


def local_stamp(archive, entry):
    archive.fp.seek(entry.header_offset)
    fields = LOCAL_HEADER.unpack(archive.fp.read(LOCAL_HEADER.size))
    if fields[0] != LOCAL_HEADER_SIGNATURE:
        return None
    return (fields[5], fields[4])  # date, time


def central_stamp(entry):
    year, month, day, hour, minute, second = entry.date_time
    return ((year - 1980) << 9 | month << 5 | day, hour << 11 | minute << 5 | second // 2)


def show(stamp):
    if stamp is None:
        return "no local header"
    date, clock = stamp
    return "%04d-%02d-%02d %02d:%02d:%02d" % (
        (date >> 9) + 1980, (date >> 5) & 0xF, date & 0x1F, clock >> 11, (clock >> 5) & 0x3F, (clock & 0x1F) * 2)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    path, epoch = sys.argv[1], int(sys.argv[2])
    expected = dos_stamp(epoch)
    wrong = 0
    with zipfile.ZipFile(path) as archive:
        entries = archive.infolist()
        for entry in entries:
            for where, stamp in (("central directory", central_stamp(entry)),
                                 ("local header", local_stamp(archive, entry))):
                if stamp != expected:
                    print("%s: %s dated %s in its %s, not the source date %s"
                          % (path, entry.filename, show(stamp), where, show(expected)))
                    wrong += 1
    if not entries:
        print("%s: no entries" % path)
        return 1
    if wrong == 0:
        print("%s: all %d entries dated the source date %s" % (path, len(entries), show(expected)))
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())

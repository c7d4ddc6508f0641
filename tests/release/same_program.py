#!/usr/bin/env python3
"""Tells whether a signed program is an unsigned one with an Authenticode signature added: the
two agree in every byte that the signature's digest covers, that is all but the PE checksum, the
certificate table's directory entry and the certificate table itself, with the zero padding to a
multiple of eight bytes that the signer puts before the table.

    same_program.py UNSIGNED SIGNED      exit status 0 when they agree
"""
import struct
import sys

PE_MAGIC_64 = 0x20B
CHECKSUM_IN_OPTIONAL_HEADER = 64
SECURITY_DIRECTORY = 4


def covered_bytes(path):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    optional = pe + 24
    is64 = struct.unpack_from("<H", data, optional)[0] == PE_MAGIC_64
    security = optional + (112 if is64 else 96) + 8 * SECURITY_DIRECTORY
    table, _ = struct.unpack_from("<II", data, security)
    if table:
        del data[table:]
    checksum = optional + CHECKSUM_IN_OPTIONAL_HEADER
    data[checksum:checksum + 4] = bytes(4)
    data[security:security + 8] = bytes(8)
    data += bytes(-len(data) % 8)
    return bytes(data)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    unsigned, signed = sys.argv[1:]
    if covered_bytes(unsigned) != covered_bytes(signed):
        print("%s is not %s with a signature added" % (signed, unsigned))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

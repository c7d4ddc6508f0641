#!/usr/bin/env python3
"""Reads the shipped files of a setup folder as PE files and checks what Windows will see:
machine type, subsystem, imported DLLs, exports, resources and manifests."""
import struct
import sys

MACHINES = {0x14C: "x86", 0x8664: "x64"}
SUBSYSTEM_WINDOWS_GUI = 2
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
SECURITY_DIRECTORY = 4
WIN_CERT_REVISION_2_0, WIN_CERT_TYPE_PKCS_SIGNED_DATA = 0x200, 2

# The system's known DLLs (the KnownDLLs of current Windows, with ntdll and kernelbase, which are
# always the system's): Windows loads them from the system folder whatever the program's folder
# holds. Any other DLL imported at load time is looked for beside the program first, where a
# planted one would run with the program's rights: such DLLs are loaded by full path at run
# time instead. The launcher imports its own Quillmark.dll as well.
KNOWN_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "ole32.dll", "oleaut32.dll", "shell32.dll",
    "shlwapi.dll", "msvcrt.dll", "comdlg32.dll", "rpcrt4.dll", "sechost.dll", "ws2_32.dll", "combase.dll",
    "setupapi.dll", "imm32.dll", "psapi.dll", "normaliz.dll", "nsi.dll", "wldap32.dll", "imagehlp.dll",
    "difxapi.dll", "clbcatq.dll", "coml2.dll", "gdiplus.dll", "msctf.dll", "shcore.dll", "ntdll.dll",
    "kernelbase.dll",
}
LAUNCHER_IMPORTS = {"quillmark.dll"}
# Well-known functions that Vista's system DLLs lack.
NEWER_THAN_VISTA = {
    "GetSystemTimePreciseAsFileTime", "CreateFile2", "SetThreadDescription", "GetThreadDescription",
    "InitializeSynchronizationBarrier", "WaitOnAddress", "WakeByAddressSingle", "GetCurrentPackageId",
    "SetDefaultDllDirectories", "AddDllDirectory", "TryAcquireSRWLockExclusive", "TryAcquireSRWLockShared",
    "GetLogicalProcessorInformationEx", "GetActiveProcessorCount", "QueryUnbiasedInterruptTime",
    "CreateSymbolicLinkTransactedW",
}


class PeFile:
    def __init__(self, path):
        self.path = path
        with open(path, "rb") as f:
            self.data = f.read()
        d = self.data
        if d[:2] != b"MZ":
            raise ValueError("not an MZ file")
        pe = struct.unpack_from("<I", d, 0x3C)[0]
        if d[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        self.machine, sections, _, _, _, optional_size, self.characteristics = struct.unpack_from("<HHIIIHH", d, pe + 4)
        opt = pe + 24
        magic = struct.unpack_from("<H", d, opt)[0]
        self.is64 = magic == 0x20B
        self.subsystem = struct.unpack_from("<H", d, opt + 68)[0]
        directories = opt + (112 if self.is64 else 96)
        self.directories = [struct.unpack_from("<II", d, directories + 8 * i) for i in range(16)]
        self.sections = []
        table = opt + optional_size
        for i in range(sections):
            name, vsize, vaddr, rsize, raddr = struct.unpack_from("<8sIIII", d, table + 40 * i)
            self.sections.append((vaddr, max(vsize, rsize), raddr))

    def offset(self, rva):
        for vaddr, size, raddr in self.sections:
            if vaddr <= rva < vaddr + size:
                return rva - vaddr + raddr
        raise ValueError("rva %#x outside the sections" % rva)

    def cstring(self, rva):
        at = self.offset(rva)
        return self.data[at:self.data.index(b"\0", at)].decode("latin-1")

    def imports(self):
        rva, size = self.directories[1]
        result = {}
        if not rva:
            return result
        at = self.offset(rva)
        thunk_size = 8 if self.is64 else 4
        while True:
            lookup, _, _, name_rva, first_thunk = struct.unpack_from("<IIIII", self.data, at)
            if not name_rva:
                return result
            names = []
            t = self.offset(lookup or first_thunk)
            while True:
                value = struct.unpack_from("<Q" if self.is64 else "<I", self.data, t)[0]
                if not value:
                    break
                if value >> (63 if self.is64 else 31):
                    names.append("#%d" % (value & 0xFFFF))
                else:
                    names.append(self.cstring((value & 0x7FFFFFFF) + 2))
                t += thunk_size
            result[self.cstring(name_rva)] = names
            at += 20

    def exports(self):
        rva, _ = self.directories[0]
        if not rva:
            return []
        at = self.offset(rva)
        count, names_rva = struct.unpack_from("<I", self.data, at + 24)[0], struct.unpack_from("<I", self.data, at + 32)[0]
        return [self.cstring(struct.unpack_from("<I", self.data, self.offset(names_rva) + 4 * i)[0]) for i in range(count)]

    def resources(self):
        """{(type, id): [data bytes of each language]}"""
        rva, _ = self.directories[2]
        found = {}
        if not rva:
            return found
        base = self.offset(rva)

        def entries(at):
            named, ids = struct.unpack_from("<HH", self.data, at + 12)
            for i in range(named + ids):
                name, target = struct.unpack_from("<II", self.data, at + 16 + 8 * i)
                yield name, target

        for type_id, type_target in entries(base):
            if not type_target & 0x80000000:
                continue
            for name_id, name_target in entries(base + (type_target & 0x7FFFFFFF)):
                if not name_target & 0x80000000:
                    continue
                for _, lang_target in entries(base + (name_target & 0x7FFFFFFF)):
                    data_rva, data_size = struct.unpack_from("<II", self.data, base + lang_target)
                    at = self.offset(data_rva)
                    found.setdefault((type_id, name_id), []).append(self.data[at:at + data_size])
        return found

    def file_version(self):
        for (type_id, _), blobs in self.resources().items():
            if type_id == RT_VERSION:
                blob = blobs[0]
                at = blob.find(struct.pack("<I", 0xFEEF04BD))
                if at < 0:
                    return None
                ms, ls = struct.unpack_from("<II", blob, at + 8)
                return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
        return None

    def manifest(self):
        for (type_id, _), blobs in self.resources().items():
            if type_id == RT_MANIFEST:
                return blobs[0].decode("utf-8", "replace")
        return None


failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def check_file(folder, name, machine, version, exports=None, icon_group=None, elevation=None, kind="exe",
               own_dlls=frozenset()):
    path = "%s/%s" % (folder, name)
    try:
        pe = PeFile(path)
    except (OSError, ValueError) as error:
        failures.append("%s: %s" % (name, error))
        return
    check(MACHINES.get(pe.machine) == machine, "%s: machine %s, want %s" % (name, MACHINES.get(pe.machine, hex(pe.machine)), machine))
    check(pe.subsystem == SUBSYSTEM_WINDOWS_GUI, "%s: subsystem %d, want Windows GUI (2)" % (name, pe.subsystem))
    is_dll = bool(pe.characteristics & 0x2000)
    check(is_dll == (kind == "dll"), "%s: DLL flag %s" % (name, is_dll))
    for dll, functions in pe.imports().items():
        check(dll.lower() in KNOWN_DLLS or dll.lower() in own_dlls,
              "%s imports %s at load time, which is not a known DLL of the system" % (name, dll))
        for function in functions:
            check(function not in NEWER_THAN_VISTA, "%s imports %s!%s, which Vista lacks" % (name, dll, function))
    check(pe.file_version() == version, "%s: file version %s, want %s" % (name, pe.file_version(), version))
    if exports is not None:
        check(sorted(pe.exports()) == sorted(exports), "%s: exports %s, want %s" % (name, pe.exports(), exports))
    if icon_group is not None:
        check((RT_GROUP_ICON, icon_group) in pe.resources(), "%s: no group icon %d" % (name, icon_group))
    if elevation is not None:
        manifest = pe.manifest() or ""
        check('level="%s"' % elevation in manifest, "%s: manifest does not request %s" % (name, elevation))
        check('uiAccess="false"' in manifest, "%s: manifest without uiAccess false" % name)


def check_kit(folder, arch):
    check_file(folder, "Stagehand.exe", arch, "3.1.29.0", icon_group=107, elevation="asInvoker",
               own_dlls=LAUNCHER_IMPORTS)
    check_file(folder, "Quillmark.dll", arch, "3.1.29.0", exports=["GetLoggerVer", "StartLogger", "StopLogger"], kind="dll")
    check_file(folder, "Sweeper32.exe", arch, "3.1.26.0", elevation="requireAdministrator")
    check_file(folder, "Sweeper64.exe", "x64", "3.1.29.0", elevation="requireAdministrator")


def check_signature(folder, name):
    """The file carries one Authenticode signature: a PKCS#7 certificate entry at the end."""
    try:
        pe = PeFile("%s/%s" % (folder, name))
    except (OSError, ValueError) as error:
        failures.append("%s: %s" % (name, error))
        return
    at, size = pe.directories[SECURITY_DIRECTORY]  # a file offset, not an RVA
    if not (at and size):
        failures.append("%s: not signed" % name)
        return
    length, revision, kind = struct.unpack_from("<IHH", pe.data, at)
    check(revision == WIN_CERT_REVISION_2_0 and kind == WIN_CERT_TYPE_PKCS_SIGNED_DATA,
          "%s: certificate entry revision %#x type %d, want PKCS#7 signed data" % (name, revision, kind))
    check(at + size == len(pe.data) and length <= size, "%s: the certificate table is not the file's end" % name)


def main():
    if sys.argv[1:2] == ["--signed"]:
        # A release's setup folder: the shipped files, each signed.
        kit = sys.argv[2]
        check_kit(kit, "x86")
        for name in ("Stagehand.exe", "Quillmark.dll", "Sweeper32.exe", "Sweeper64.exe"):
            check_signature(kit, name)
        where = kit
    else:
        kit = sys.argv[1] if len(sys.argv) > 1 else "out/kit"
        kit64 = sys.argv[2] if len(sys.argv) > 2 else "out/kit-x64"
        check_kit(kit, "x86")
        check_kit(kit64, "x64")
        where = "%s and %s" % (kit, kit64)
    for failure in failures:
        print("FAIL", failure)
    print("PE check: %d problem(s) in %s" % (len(failures), where))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

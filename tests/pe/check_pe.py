#!/usr/bin/env python3
"""Reads the shipped files of a setup folder as PE files and checks what Windows will see:
machine type, subsystem, imported DLLs, exports, resources and manifests."""
import os
import re
import struct
import sys

try:
    import pefile
except ImportError:
    # Debian's python3-pefile lives in the system interpreter's package folder; a python3 of
    # another installation found first on the search path can read it from there too.
    sys.path.append("/usr/lib/python3/dist-packages")
    import pefile

VERSION_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake", "KitVersion.cmake")
MACHINES = {pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"]: "x86",
            pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"]: "x64"}
SUBSYSTEM_WINDOWS_GUI = pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"]
RT_GROUP_ICON, RT_MANIFEST = pefile.RESOURCE_TYPE["RT_GROUP_ICON"], pefile.RESOURCE_TYPE["RT_MANIFEST"]
SECURITY_DIRECTORY = pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]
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


def version_settings():
    """The versions the build gives the programs, from the one file that defines them."""
    settings = {}
    with open(VERSION_FILE, encoding="utf-8") as f:
        for name, value in re.findall(r'^set\((KIT_\w+) "([^"]*)"\)', f.read(), re.MULTILINE):
            settings[name] = value
    return settings


def load(folder, name):
    """The file read as a PE file; None, with the reason among the failures, when it cannot be."""
    try:
        return pefile.PE("%s/%s" % (folder, name))
    except OSError as error:
        failures.append("%s: %s" % (name, error))
    except pefile.PEFormatError as error:
        failures.append("%s: %s" % (name, error.value))
    return None


def imports(pe):
    """{DLL name: [function names, "#ordinal" for those imported by ordinal]}"""
    result = {}
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        result[entry.dll.decode("latin-1")] = [
            imported.name.decode("latin-1") if imported.name else "#%d" % imported.ordinal
            for imported in entry.imports]
    return result


def exports(pe):
    directory = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
    if directory is None:
        return []
    return [symbol.name.decode("latin-1") for symbol in directory.symbols if symbol.name]


def resources(pe):
    """{(type, id): [data bytes of each language]}"""
    found = {}
    root = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for kind in root.entries if root else []:
        for item in kind.directory.entries if hasattr(kind, "directory") else []:
            for language in item.directory.entries if hasattr(item, "directory") else []:
                data = language.data.struct
                found.setdefault((kind.id, item.id), []).append(pe.get_data(data.OffsetToData, data.Size))
    return found


def file_version(pe):
    fixed = getattr(pe, "VS_FIXEDFILEINFO", None)
    if not fixed:
        return None
    ms, ls = fixed[0].FileVersionMS, fixed[0].FileVersionLS
    return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)


def manifest(pe):
    for (type_id, _), data in resources(pe).items():
        if type_id == RT_MANIFEST:
            return data[0].decode("utf-8", "replace")
    return None


failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def check_file(folder, name, machine, version, exports_wanted=None, icon_group=None, elevation=None, kind="exe",
               own_dlls=frozenset()):
    pe = load(folder, name)
    if pe is None:
        return
    found_machine = MACHINES.get(pe.FILE_HEADER.Machine)
    check(found_machine == machine, "%s: machine %s, want %s" % (name, found_machine or hex(pe.FILE_HEADER.Machine), machine))
    subsystem = pe.OPTIONAL_HEADER.Subsystem
    check(subsystem == SUBSYSTEM_WINDOWS_GUI, "%s: subsystem %d, want Windows GUI (2)" % (name, subsystem))
    is_dll = pe.is_dll()
    check(is_dll == (kind == "dll"), "%s: DLL flag %s" % (name, is_dll))
    for dll, functions in imports(pe).items():
        check(dll.lower() in KNOWN_DLLS or dll.lower() in own_dlls,
              "%s imports %s at load time, which is not a known DLL of the system" % (name, dll))
        for function in functions:
            check(function not in NEWER_THAN_VISTA, "%s imports %s!%s, which Vista lacks" % (name, dll, function))
    check(file_version(pe) == version, "%s: file version %s, want %s" % (name, file_version(pe), version))
    if exports_wanted is not None:
        check(sorted(exports(pe)) == sorted(exports_wanted), "%s: exports %s, want %s" % (name, exports(pe), exports_wanted))
    if icon_group is not None:
        check((RT_GROUP_ICON, icon_group) in resources(pe), "%s: no group icon %d" % (name, icon_group))
    if elevation is not None:
        text = manifest(pe) or ""
        check('level="%s"' % elevation in text, "%s: manifest does not request %s" % (name, elevation))
        check('uiAccess="false"' in text, "%s: manifest without uiAccess false" % name)


def check_kit(folder, arch):
    versions = version_settings()
    build, sweeper32 = versions["KIT_BUILD_VERSION"], versions["KIT_SWEEPER32_VERSION"]
    check_file(folder, "Stagehand.exe", arch, build, icon_group=107, elevation="asInvoker",
               own_dlls=LAUNCHER_IMPORTS)
    check_file(folder, "Quillmark.dll", arch, build, exports_wanted=["GetLoggerFile", "GetLoggerVer", "StartLogger", "StopLogger"],
               kind="dll")
    check_file(folder, "Sweeper32.exe", arch, sweeper32, elevation="requireAdministrator")
    check_file(folder, "Sweeper64.exe", "x64", build, elevation="requireAdministrator")


def check_signature(folder, name):
    """The file carries one Authenticode signature: a PKCS#7 certificate entry at the end."""
    pe = load(folder, name)
    if pe is None:
        return
    directory = pe.OPTIONAL_HEADER.DATA_DIRECTORY[SECURITY_DIRECTORY]
    at, size = directory.VirtualAddress, directory.Size  # a file offset, not an RVA
    if not (at and size):
        failures.append("%s: not signed" % name)
        return
    data = pe.__data__
    length, revision, kind = struct.unpack_from("<IHH", data, at)
    check(revision == WIN_CERT_REVISION_2_0 and kind == WIN_CERT_TYPE_PKCS_SIGNED_DATA,
          "%s: certificate entry revision %#x type %d, want PKCS#7 signed data" % (name, revision, kind))
    check(at + size == len(data) and length <= size, "%s: the certificate table is not the file's end" % name)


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

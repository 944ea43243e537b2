#!/usr/bin/env python3
"""What Windows reads out of fretlark.exe before it runs it, read back out of the
packed file: the PE header (Windows 10 as system and subsystem, a windowed
program, ASLR and DEP, the build's SOURCE_DATE_EPOCH as its time), the system
DLLs it imports, the name of its debug file, its manifest, and no path of the
machine that built it.

    check_exe.py EXE EPOCH FORBIDDEN-PATH...

Prints one line per finding and exits 1 if any is wrong."""

import re
import subprocess
import sys
import xml.etree.ElementTree as ET

# Windows 10's identifier, which Windows 11 shares.
WINDOWS_10 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
# What a Windows installation brings: the only DLLs the program may load.
SYSTEM_DLLS = {
    "advapi32.dll", "api-ms-win-core-synch-l1-2-0.dll", "comdlg32.dll", "d3d9.dll", "dwmapi.dll",
    "dwrite.dll", "gdi32.dll", "imm32.dll", "kernel32.dll", "msvcrt.dll", "ole32.dll",
    "oleaut32.dll", "setupapi.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "userenv.dll",
    "uxtheme.dll", "version.dll", "winmm.dll", "ws2_32.dll", "wtsapi32.dll", "authz.dll",
    "netapi32.dll", "mpr.dll", "shcore.dll", "crypt32.dll", "bcrypt.dll", "dxgi.dll", "d3d11.dll",
    "uiautomationcore.dll", "comctl32.dll",
    # API sets of Windows 8 and later, which the loader maps to combase.dll
    # (the windows platform asks Windows 10 through them for its tablet mode).
    "api-ms-win-core-winrt-l1-1-0.dll", "api-ms-win-core-winrt-string-l1-1-0.dll",
}
NS = {
    "asm1": "urn:schemas-microsoft-com:asm.v1",
    "asm3": "urn:schemas-microsoft-com:asm.v3",
    "compat": "urn:schemas-microsoft-com:compatibility.v1",
    "ws2005": "http://schemas.microsoft.com/SMI/2005/WindowsSettings",
    "ws2016": "http://schemas.microsoft.com/SMI/2016/WindowsSettings",
    "ws2019": "http://schemas.microsoft.com/SMI/2019/WindowsSettings",
}

problems = []


def expect(what, seen, wanted):
    ok = seen == wanted
    print(f"{'ok' if ok else 'WRONG'}: {what}: {seen!r}" + ("" if ok else f" (wanted {wanted!r})"))
    if not ok:
        problems.append(what)


def header_fields(dump):
    fields = {}
    for line in dump.splitlines():
        match = re.match(r"^(\w+)\s+(\S+)", line)
        if match and match.group(1) not in fields:
            fields[match.group(1)] = match.group(2)
    return fields


def main():
    exe, epoch, forbidden = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", exe], check=True,
                          capture_output=True, text=True).stdout
    fields = header_fields(dump)
    expect("system version", (fields.get("MajorOSystemVersion"), fields.get("MinorOSystemVersion")), ("10", "0"))
    expect("subsystem version", (fields.get("MajorSubsystemVersion"), fields.get("MinorSubsystemVersion")),
           ("10", "0"))
    expect("subsystem", fields.get("Subsystem"), "00000002")  # Windows GUI
    characteristics = int(fields.get("DllCharacteristics", "0"), 16)
    # DYNAMIC_BASE (ASLR), HIGH_ENTROPY_VA (64-bit ASLR) and NX_COMPAT (DEP).
    expect("ASLR, high-entropy ASLR and DEP", hex(characteristics & 0x160), hex(0x160))
    expect("time stamp", timestamp(exe), epoch)
    imported = {name.lower() for name in re.findall(r"DLL Name: (\S+)", dump)}
    expect("DLLs beyond the system's", sorted(imported - SYSTEM_DLLS), [])

    sections = subprocess.run(["x86_64-w64-mingw32-objdump", "-h", exe], check=True,
                              capture_output=True, text=True).stdout
    expect("debug information left in", sorted(set(re.findall(r"\s(\.debug_\w+)\s", sections))), [])
    link = subprocess.run(["x86_64-w64-mingw32-objcopy", "--dump-section", ".gnu_debuglink=/dev/stdout", exe,
                           "/dev/null"], capture_output=True).stdout
    expect("debug file named", link.split(b"\0")[0].decode(errors="replace"), "fretlark.debug")

    manifest = subprocess.run(["wrestool", "--extract", "--raw", "--type=24", "--name=1", exe],
                              capture_output=True).stdout
    try:
        check_manifest(ET.fromstring(manifest))
    except ET.ParseError as error:
        expect("manifest", f"unreadable ({error})", "resource 1 of type 24")

    data = open(exe, "rb").read()
    for path in forbidden:
        expect(f"mentions of {path}", data.count(path.encode()) + data.count(path.encode("utf-16-le")), 0)
    return 1 if problems else 0


def check_manifest(root):
    expect("supported systems", [os.get("Id") for os in root.findall(
        "compat:compatibility/compat:application/compat:supportedOS", NS)], [WINDOWS_10])
    settings = "asm3:application/asm3:windowsSettings/"
    expect("DPI awareness", root.findtext(settings + "ws2016:dpiAwareness", namespaces=NS), "PerMonitorV2")
    expect("DPI awareness before Windows 10 1607", root.findtext(settings + "ws2005:dpiAware", namespaces=NS),
           "true/pm")
    expect("active code page", root.findtext(settings + "ws2019:activeCodePage", namespaces=NS), "UTF-8")
    controls = [(a.get("name"), a.get("version")) for a in root.findall(
        "asm1:dependency/asm1:dependentAssembly/asm1:assemblyIdentity", NS)]
    expect("common controls", controls, [("Microsoft.Windows.Common-Controls", "6.0.0.0")])
    level = root.find("asm3:trustInfo/asm3:security/asm3:requestedPrivileges/asm3:requestedExecutionLevel", NS)
    expect("execution level", None if level is None else (level.get("level"), level.get("uiAccess")),
           ("asInvoker", "false"))


def timestamp(exe):
    # The COFF header's TimeDateStamp, 8 bytes after the PE signature.
    data = open(exe, "rb").read(4096)
    pe = int.from_bytes(data[0x3C:0x40], "little")
    return int.from_bytes(data[pe + 8:pe + 12], "little")


if __name__ == "__main__":
    sys.exit(main())

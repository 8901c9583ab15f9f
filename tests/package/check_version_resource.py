#!/usr/bin/env python3
"""Reads the version resource of a Windows file of the project (the module or
blockhost.exe) back, as a user's tools do, and checks it against the
project's version.

Usage: check_version_resource.py FILE VERSION DESCRIPTION ORIGINAL_FILE_NAME

VERSION is x.y.z. The fixed part must hold x.y.z.0 as file and product
version, and the file type of ORIGINAL_FILE_NAME (an application for .exe,
a DLL for anything else); the string table must hold VERSION as FileVersion
and ProductVersion, DESCRIPTION as FileDescription and ORIGINAL_FILE_NAME as
OriginalFilename. Needs pefile (Debian: python3-pefile).
"""
import sys

try:
    import pefile
except ImportError:
    sys.exit("check_version_resource: pefile is missing (Debian: python3-pefile, for /usr/bin/python3)")


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    dll, version, description, original_name = sys.argv[1:]
    numbers = [int(part) for part in version.split(".")]
    if len(numbers) != 3:
        sys.exit(f"check_version_resource: version {version!r} is not x.y.z")

    try:
        pe = pefile.PE(dll, fast_load=True)
    except (OSError, pefile.PEFormatError) as error:
        sys.exit(f"check_version_resource: {dll} is no PE file: {error}")
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    if not getattr(pe, "VS_FIXEDFILEINFO", None):
        sys.exit(f"check_version_resource: {dll} has no version resource")
    fixed = pe.VS_FIXEDFILEINFO[0]

    def four(ms, ls):
        return [ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF]

    strings = {}
    for info in getattr(pe, "FileInfo", []):
        for entry in info:
            for table in getattr(entry, "StringTable", []):
                for key, value in table.entries.items():
                    strings[key.decode()] = value.decode()

    want_numbers = numbers + [0]
    vft_app, vft_dll = 1, 2  # winver.h
    want_type = vft_app if original_name.lower().endswith(".exe") else vft_dll
    checks = [
        ("fixed file type", fixed.FileType, want_type),
        ("fixed file version", four(fixed.FileVersionMS, fixed.FileVersionLS), want_numbers),
        ("fixed product version", four(fixed.ProductVersionMS, fixed.ProductVersionLS), want_numbers),
        ("FileVersion", strings.get("FileVersion"), version),
        ("ProductVersion", strings.get("ProductVersion"), version),
        ("FileDescription", strings.get("FileDescription"), description),
        ("OriginalFilename", strings.get("OriginalFilename"), original_name),
    ]
    wrong = [f"{name}: {got!r}, expected {want!r}" for name, got, want in checks if got != want]
    if wrong:
        sys.exit(f"check_version_resource: {dll}:\n  " + "\n  ".join(wrong))
    print(f"check_version_resource: {dll}: version {version}, \"{description}\", {original_name}")


main()

"""porukami.exe is a GUI-subsystem program that carries its manifest (resource type 24: per-monitor
v2 DPI awareness, Windows 10/11, no elevation) and its version resource (type 16: product name,
1.0.0 and the licence's copyright line), and no icon of its own.
    python3 exe_resources_test.py porukami.exe LICENSE"""

import struct
import sys
from pathlib import Path

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
IMAGE_SUBSYSTEM_WINDOWS_GUI = 2


class Image:
    """A PE file's headers, sections and resource tree, read as the loader reads them."""

    def __init__(self, data):
        self.data = data
        (pe,) = struct.unpack_from("<I", data, 0x3C)
        if data[pe : pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        _, sections, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        magic, = struct.unpack_from("<H", data, optional)
        if magic != 0x20B:
            raise ValueError(f"not a PE32+ image (magic 0x{magic:x})")
        (self.subsystem,) = struct.unpack_from("<H", data, optional + 68)
        # Data directory 2 is the resource table.
        self.resource_rva, _ = struct.unpack_from("<II", data, optional + 112 + 2 * 8)
        table = optional + optional_size
        self.sections = [struct.unpack_from("<8xIIII", data, table + i * 40) for i in range(sections)]

    def offset(self, rva):
        for virtual_size, address, raw_size, raw_offset in self.sections:
            if address <= rva < address + max(virtual_size, raw_size):
                return raw_offset + rva - address
        raise ValueError(f"RVA 0x{rva:x} in no section")

    def _entries(self, directory):
        base = self.offset(self.resource_rva)
        named, numbered = struct.unpack_from("<12xHH", self.data, base + directory)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", self.data, base + directory + 16 + i * 8)
            yield name, target

    def resources(self):
        """{type id: [data bytes, ...]} of every numbered type, through the name and language levels."""
        found = {}
        if not self.resource_rva:
            return found
        base = self.offset(self.resource_rva)
        for kind, names in self._entries(0):
            for _, languages in self._entries(names & 0x7FFFFFFF):
                for _, leaf in self._entries(languages & 0x7FFFFFFF):
                    rva, size = struct.unpack_from("<II", self.data, base + leaf)
                    start = self.offset(rva)
                    found.setdefault(kind, []).append(self.data[start : start + size])
        return found


def main():
    exe, licence = Path(sys.argv[1]), Path(sys.argv[2])
    image = Image(exe.read_bytes())
    faults = []
    if image.subsystem != IMAGE_SUBSYSTEM_WINDOWS_GUI:
        faults.append(f"subsystem {image.subsystem}, not the GUI's ({IMAGE_SUBSYSTEM_WINDOWS_GUI})")
    resources = image.resources()
    manifests = resources.get(RT_MANIFEST, [])
    if len(manifests) != 1:
        faults.append(f"{len(manifests)} manifests, not one")
    else:
        manifest = manifests[0].decode()
        for needed in ("<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2<",
                       "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm<",
                       "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",
                       "<requestedExecutionLevel level=\"asInvoker\""):
            if needed not in manifest:
                faults.append(f"the manifest lacks {needed}")
    versions = resources.get(RT_VERSION, [])
    if len(versions) != 1:
        faults.append(f"{len(versions)} version resources, not one")
    else:
        # The version resource's strings are UTF-16, each key followed by its value.
        text = versions[0].decode("utf-16-le", errors="replace")
        copyright_line = next(line for line in licence.read_text().splitlines() if line.startswith("Copyright "))
        for key, value in (("ProductName", "porukami"), ("ProductVersion", "1.0.0"),
                           ("LegalCopyright", copyright_line)):
            if f"{key}\0{value}\0" not in text.replace("\0\0", "\0"):
                faults.append(f"the version resource lacks {key} {value!r}")
        # The fixed part: file version 1.0.0.0 (high and low double words) after its signature.
        signature = versions[0].find(struct.pack("<I", 0xFEEF04BD))
        if signature < 0 or struct.unpack_from("<II", versions[0], signature + 8) != (0x10000, 0):
            faults.append("the version resource's file version is not 1.0.0.0")
    for kind in (RT_ICON, RT_GROUP_ICON):
        if kind in resources:
            faults.append(f"an icon of its own (resource type {kind}): the window is to have the system's")
    for fault in faults:
        print(f"FAIL: {exe}: {fault}", file=sys.stderr)
    if not faults:
        print(f"{exe}: GUI subsystem, manifest and version resource; types {sorted(resources)}")
    sys.exit(1 if faults else 0)


main()

#!/usr/bin/env python3
"""Reads and writes the plug-in state that the standalone app keeps in its settings file.

  standalone-state.py read SETTINGS          prints the saved state: one "id=value" line per parameter, then
                                             "winScale=..." (when saved) and "ui=..."
  standalone-state.py plant SETTINGS id=v... writes a settings file whose saved state holds only these parameters

The app stores the state as the framework's binary-wrapped XML ("VC2!", length, text, zero byte), in the framework's
own base-64 form: "<byte count>.<characters>", six bits a character, least significant bits first.
"""
import struct
import sys
import xml.etree.ElementTree as ET
from xml.sax.saxutils import quoteattr

TABLE = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def decode(text):
    count, _, chars = text.partition(".")
    n = 0
    for i, c in enumerate(chars):
        n |= TABLE.index(c) << (6 * i)
    return (n & ((1 << (8 * int(count))) - 1)).to_bytes(int(count), "little")


def encode(data):
    n = int.from_bytes(data, "little")
    chars = "".join(TABLE[(n >> (6 * i)) & 63] for i in range((len(data) * 8 + 5) // 6))
    return f"{len(data)}.{chars}"


def unwrap(blob):
    magic, length = struct.unpack_from("<II", blob)
    if magic != 0x21324356:
        sys.exit("not a saved state")
    return blob[8:8 + length].decode("utf-8")


def wrap(xml_text):
    body = xml_text.encode("utf-8")
    return struct.pack("<II", 0x21324356, len(body)) + body + b"\0"


def read(path):
    state = ET.parse(path).getroot().find("VALUE[@name='filterState']")
    if state is None:
        sys.exit("no saved state in " + path)
    root = ET.fromstring(unwrap(decode(state.get("val"))))
    for param in root.findall("PARAM"):
        print(f"{param.get('id')}={param.get('value')}")
    if root.get("winScale") is not None:
        print(f"winScale={root.get('winScale')}")
    print(f"ui={root.get('ui', '')}")


def plant(path, pairs):
    params = "".join(f"<PARAM id={quoteattr(k)} value={quoteattr(v)}/>" for k, v in (p.split("=", 1) for p in pairs))
    state = encode(wrap(f'<?xml version="1.0" encoding="UTF-8"?>\n<RYPLUGIN ui="" eng="">{params}</RYPLUGIN>'))
    with open(path, "w", encoding="utf-8") as f:
        f.write(f'<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="filterState" val="{state}"/>\n</PROPERTIES>\n')


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "read":
        read(sys.argv[2])
    elif len(sys.argv) >= 3 and sys.argv[1] == "plant":
        plant(sys.argv[2], sys.argv[3:])
    else:
        sys.exit(__doc__)

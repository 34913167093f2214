"""The erg result files the demo checks read: the column names and types from the ".info",
the records from the binary file (little-endian, no header)."""
import re
import struct

SIZES = {"double": "d", "float": "f", "int": "i", "uint": "I", "short": "h", "ushort": "H",
         "char": "b", "uchar": "B"}


def read_erg(path):
    names, types = {}, {}
    with open(path + ".info", encoding="utf-8", errors="replace") as f:
        for line in f:
            m = re.match(r"^File\.At\.(\d+)\.(Name|Type) = (.*)$", line.rstrip("\n"))
            if m:
                (names if m.group(2) == "Name" else types)[int(m.group(1))] = m.group(3)
    order = sorted(types)
    fmt = "<" + "".join(SIZES[types[i]] for i in order)
    rec = struct.calcsize(fmt)
    with open(path, "rb") as f:
        data = f.read()
    if rec == 0 or len(data) % rec:
        raise ValueError(f"{path}: record size {rec}, file size {len(data)}")
    cols = [names[i] for i in order]
    return cols, list(struct.iter_unpack(fmt, data))

#!/usr/bin/python3
"""Oracle of the description reader: canmatrix reads data/body.dbc and writes what each frame
and signal must become (data/body_frames.txt). Identifiers without the DBC's extended-frame bit;
start bits as the DBC writer numbers them (a Motorola signal by its most significant bit); ranges physical.

Run with /usr/bin/python3 (Debian's python3-canmatrix); the C++ test reads the committed file.
"""
import os
import canmatrix.formats

here = os.path.dirname(os.path.abspath(__file__))
db = canmatrix.formats.loadp_flat(os.path.join(here, "data", "body.dbc"))

out = ["# F name identifier extended length",
       "# S name start size order factor offset min max mux (S selector, value, - plain)"]
for fr in db.frames:
    out.append("F %s %d %d %d" % (fr.name, fr.arbitration_id.id, 1 if fr.arbitration_id.extended else 0, fr.size))
    for s in fr.signals:
        start = s.get_startbit(bit_numbering=1)
        order = "LSB" if s.is_little_endian else "MSB"
        if s.is_multiplexer:
            mux = "S"
        elif s.multiplex is not None:
            mux = str(s.multiplex)
        else:
            mux = "-"
        out.append("S %s %d %d %s %r %r %r %r %s" % (s.name, start, s.size, order, float(s.factor), float(s.offset),
                                                 float(s.min), float(s.max), mux))
with open(os.path.join(here, "data", "body_frames.txt"), "w") as f:
    f.write("\n".join(out) + "\n")

#!/usr/bin/env python3
"""Reads an MDF 4 measurement file of the XCP storage back and compares it with what the XCP
slave (tools/xcp_slave.py --dump) sent.

Usage: mdf4_check.py --reader own|asammdf FILE.mf4 DUMP [--period S] [--unit S] [--list N]

The reader "own" is written from the block layouts of the ASAM MDF 4 standard (ID, HD, DG,
CG, CN, CC, TX/MD, DT, DZ, DL and HL blocks), not from the program's writer; "asammdf" uses
that library (exit code 77 when it is not installed).

Checks, for the channel group of the list (the group whose master channel is "DAQ.<list>.Time",
so that a result file of the data storage with other groups is read too): one master channel
(channel type 2, sync type 1, time) in seconds; its values rise by the DAQ event period from
record to record, so they never run back, also where the slave's 32-bit time stamp wraps; each
record's time, in time-stamp units modulo 2^32, is a time stamp the slave sent, the raw stamp
channel "DAQ.<list>.Timestamp" holds it, and the bytes after the raw stamp are the bytes the slave
sent with it; the channel "Counter" reads the slave's counter and rises by one per record.
Exit code 0 when every check holds, 1 otherwise."""
import argparse
import struct
import sys
import zlib


class Fail(Exception):
    pass


# ---- our own reader, from the standard's block layouts ----

class Block:
    def __init__(self, buf, at):
        if at <= 0 or at + 24 > len(buf):
            raise Fail("block link %d outside the file (%d bytes)" % (at, len(buf)))
        self.id = buf[at:at + 4].decode("latin-1")
        if self.id[:2] != "##":
            raise Fail("no block at %d (%r)" % (at, self.id))
        self.length, nlinks = struct.unpack_from("<QQ", buf, at + 8)
        if self.length < 24 + 8 * nlinks or at + self.length > len(buf):
            raise Fail("block %s at %d: bad length %d" % (self.id, at, self.length))
        self.links = list(struct.unpack_from("<%dq" % nlinks, buf, at + 24))
        self.data = buf[at + 24 + 8 * nlinks:at + self.length]

    def link(self, i):
        return self.links[i] if i < len(self.links) else 0


def text(buf, at):
    """A TX block's text, or the XML of an MD block (its <TX> element for a comment)."""
    if at == 0:
        return ""
    b = Block(buf, at)
    if b.id not in ("##TX", "##MD"):
        raise Fail("text link to a %s block" % b.id)
    s = b.data.split(b"\0", 1)[0].decode("utf-8")
    return s


def data_bytes(buf, at):
    """The records of a data link: a DT block, a DZ block, or a list (DL, below an HL) of them."""
    if at == 0:
        return b""
    b = Block(buf, at)
    if b.id == "##DT":
        return bytes(b.data)
    if b.id == "##DZ":
        org, ztype, _, param, org_len, z_len = struct.unpack_from("<2sBBIQQ", b.data, 0)
        if org != b"DT":
            raise Fail("DZ of a %r block" % org)
        raw = zlib.decompress(bytes(b.data[24:24 + z_len]))
        if len(raw) != org_len:
            raise Fail("DZ: %d bytes inflated, %d announced" % (len(raw), org_len))
        if ztype == 0:
            return raw
        if ztype != 1:
            raise Fail("DZ: zip type %d" % ztype)
        # transposition: a matrix of param columns and org_len // param rows, stored column
        # after column; the bytes past the last whole row follow untransposed
        rows = org_len // param
        out = bytearray(org_len)
        for c in range(param):
            out[c:rows * param:param] = raw[c * rows:(c + 1) * rows]
        out[rows * param:] = raw[rows * param:]
        return bytes(out)
    if b.id == "##HL":
        return data_bytes(buf, b.link(0))
    if b.id == "##DL":
        out = []
        while True:
            flags, count = struct.unpack_from("<B3xI", b.data, 0)
            if len(b.links) < 1 + count:
                raise Fail("DL: %d links for %d blocks" % (len(b.links), count))
            out += [data_bytes(buf, b.links[1 + k]) for k in range(count)]
            if b.link(0) == 0:
                return b"".join(out)
            b = Block(buf, b.link(0))
            if b.id != "##DL":
                raise Fail("DL followed by %s" % b.id)
    raise Fail("data link to a %s block" % b.id)


def conversion(buf, at):
    """(unit, function raw -> physical) of a CC block; identity and linear only."""
    if at == 0:
        return "", lambda v: v
    b = Block(buf, at)
    if b.id != "##CC":
        raise Fail("conversion link to a %s block" % b.id)
    ctype, _, _, nref, nval = struct.unpack_from("<BBHHH", b.data, 0)
    vals = struct.unpack_from("<%dd" % nval, b.data, 24)
    unit = text(buf, b.link(1))
    if ctype == 0:
        return unit, lambda v: v
    if ctype == 1:
        return unit, lambda v, a=vals[0], f=vals[1]: a + f * v
    raise Fail("conversion type %d not read here" % ctype)


RAW_STAMP = 4   # bytes of the raw time stamp that begin every record of the XCP storage


def read_own(path):
    with open(path, "rb") as f:
        buf = f.read()
    if buf[:8] != b"MDF     " or not buf[8:9] == b"4":
        raise Fail("not an MDF 4 file: %r %r" % (buf[:8], buf[8:16]))
    hd = Block(buf, 64)
    if hd.id != "##HD":
        raise Fail("no HD block after the identification")
    groups = []
    dg_at = hd.link(0)
    while dg_at:
        dg = Block(buf, dg_at)
        if dg.id != "##DG":
            raise Fail("DG link to a %s block" % dg.id)
        rec_id = dg.data[0]
        records = data_bytes(buf, dg.link(2))
        cg_at = dg.link(1)
        while cg_at:
            cg = Block(buf, cg_at)
            if cg.id != "##CG":
                raise Fail("CG link to a %s block" % cg.id)
            _, cycles, flags, _, nbytes, ninval = struct.unpack_from("<QQHH4xII", cg.data, 0)
            chans = []
            cn_at = cg.link(1)
            while cn_at:
                cn = Block(buf, cn_at)
                if cn.id != "##CN":
                    raise Fail("CN link to a %s block" % cn.id)
                ctype, sync, dtype, bit_off, byte_off, bit_count = struct.unpack_from("<BBBBII", cn.data, 0)
                cc_unit, conv = conversion(buf, cn.link(4))
                unit = text(buf, cn.link(6)) or cc_unit
                chans.append(dict(name=text(buf, cn.link(2)), type=ctype, sync=sync, dtype=dtype,
                                  bit_off=bit_off, byte_off=byte_off, bits=bit_count, unit=unit, conv=conv))
                cn_at = cn.link(0)
            groups.append(dict(rec_id=rec_id, cycles=cycles, bytes=nbytes, inval=ninval, chans=chans,
                               records=records))
            cg_at = cg.link(0)
        dg_at = dg.link(0)
    return groups


def raw_value(rec, ch):
    dt, bits, off, bo = ch["dtype"], ch["bits"], ch["byte_off"], ch["bit_off"]
    n = (bo + bits + 7) // 8
    chunk = rec[off:off + n]
    if len(chunk) < n:
        raise Fail("channel %s beyond its record" % ch["name"])
    if dt in (4, 5):
        if bo or bits not in (32, 64):
            raise Fail("float channel %s of %d bits at bit %d" % (ch["name"], bits, bo))
        return struct.unpack(("<" if dt == 4 else ">") + ("f" if bits == 32 else "d"), chunk)[0]
    if dt not in (0, 1, 2, 3):
        raise Fail("channel %s of data type %d not read here" % (ch["name"], dt))
    v = int.from_bytes(chunk, "little" if dt in (0, 2) else "big") >> bo
    v &= (1 << bits) - 1
    if dt in (2, 3) and v >> (bits - 1):
        v -= 1 << bits
    return v


def master_of(chans):
    masters = [c for c in chans if c["type"] == 2]
    if len(masters) != 1 or masters[0]["sync"] != 1:
        raise Fail("no master time channel: %s" % [(c["name"], c["type"], c["sync"]) for c in chans])
    return masters[0]


def own_series(path, list_no):
    """(times s, records' bytes between the raw stamp and the time axis, [(channel, raw values)]
    of the other channels, master unit) of a list's channel group."""
    groups = read_own(path)
    mine = [g for g in groups if any(c["type"] == 2 and c["name"] == "DAQ.%d.Time" % list_no for c in g["chans"])]
    if len(mine) != 1:
        raise Fail("%d channel groups with the master DAQ.%d.Time among %d" % (len(mine), list_no, len(groups)))
    g = mine[0]
    if g["rec_id"] != 0:
        raise Fail("unsorted data group (record id size %d)" % g["rec_id"])
    size = g["bytes"] + g["inval"]
    if size <= 0 or len(g["records"]) % size:
        raise Fail("%d data bytes for records of %d" % (len(g["records"]), size))
    n = len(g["records"]) // size
    if n != g["cycles"]:
        raise Fail("%d records, cycle count %d" % (n, g["cycles"]))
    m = master_of(g["chans"])
    if m["dtype"] != 4 or m["bits"] != 64 or m["bit_off"] != 0:
        raise Fail("master channel of data type %d, %d bits at bit %d: not a double" % (m["dtype"], m["bits"], m["bit_off"]))
    recs = [g["records"][i * size:(i + 1) * size] for i in range(n)]
    times = [m["conv"](raw_value(r, m)) for r in recs]
    others = [(c, [raw_value(r, c) for r in recs]) for c in g["chans"] if c is not m]
    return times, [r[RAW_STAMP:m["byte_off"]] for r in recs], others, m["unit"]


def asammdf_series(path, list_no):
    try:
        from asammdf import MDF
    except ImportError:
        print("mdf4_check: asammdf is not installed")
        sys.exit(77)
    mdf = MDF(path)
    want = "DAQ.%d.Time" % list_no
    found = [k for k, grp in enumerate(mdf.groups) if any(c.channel_type == 2 and c.name == want for c in grp.channels)]
    if len(found) != 1:
        raise Fail("asammdf: %d groups with the master %s" % (len(found), want))
    list_no = found[0]
    chans = mdf.groups[list_no].channels
    mch = [c for c in chans if c.channel_type == 2]
    if len(mch) != 1 or mch[0].sync_type != 1:
        raise Fail("asammdf: no master time channel among %s" % [c.name for c in chans])
    m = mch[0]
    times = [float(t) for t in mdf.get_master(list_no)]
    unit = m.unit
    if not unit and m.conversion is not None:
        unit = m.conversion.unit
    others = []
    for c in chans:
        if c is m:
            continue
        sig = mdf.get(c.name, group=list_no, raw=True)
        if [float(t) for t in sig.timestamps] != times:
            raise Fail("asammdf: %s has other time stamps than the master channel" % c.name)
        desc = dict(name=c.name, dtype=c.data_type, bits=c.bit_count, byte_off=c.byte_offset,
                    bit_off=c.bit_offset)
        others.append((desc, [v.item() if hasattr(v, "item") else v for v in sig.samples]))
    return times, None, others, unit


def read_dump(path, list_no):
    sent = {}
    with open(path) as f:
        for line in f:
            w = line.split()
            if len(w) >= 3 and int(w[1]) == list_no and int(w[2]) == 0:
                sent[int(w[0])] = bytes.fromhex(w[3]) if len(w) > 3 else b""
    return sent


def check(times, recs, others, unit, sent, period, unit_s, list_no):
    if unit != "s":
        raise Fail("master channel unit %r" % unit)
    if len(times) < 10:
        raise Fail("only %d records" % len(times))
    steps = [b - a for a, b in zip(times, times[1:])]
    bad = [i for i, s in enumerate(steps) if abs(s - period) > 1e-9]
    if bad:
        i = bad[0]
        raise Fail("%d of %d steps are not %g s; first at record %d: %r -> %r" %
                   (len(bad), len(steps), period, i, times[i], times[i + 1]))
    names = [c["name"] for c, _ in others]
    for need in ("Counter", "DAQ.%d.Timestamp" % list_no):
        if need not in names:
            raise Fail("no channel %s among %s" % (need, names))
    wraps = 0
    for i, t in enumerate(times):
        ticks = round(t / unit_s)
        raw = ticks & 0xFFFFFFFF
        if i and raw < (round(times[i - 1] / unit_s) & 0xFFFFFFFF):
            wraps += 1
        if abs(ticks * unit_s - t) > 1e-9 or raw not in sent:
            raise Fail("record %d: time %r is no time stamp the slave sent" % (i, t))
        want = sent[raw]
        if recs is not None and bytes(recs[i]) != want:
            raise Fail("record %d at %r s: bytes %s, the slave sent %s" % (i, t, bytes(recs[i]).hex(), want.hex()))
        for c, vals in others:
            exp = raw_value(struct.pack(">I", raw) + want, c)
            if vals[i] != exp:
                raise Fail("record %d at %r s: %s %r, the slave sent %r" % (i, t, c["name"], vals[i], exp))
    counts = next(vals for c, vals in others if c["name"] == "Counter")
    rises = [b - a for a, b in zip(counts, counts[1:]) if (b - a) % 65536 != 1]
    if rises:
        raise Fail("Counter does not rise by one per record (%d times)" % len(rises))
    print("mdf4_check: %d records, %.6f .. %.6f s, step %g s, %d wraps of the raw stamp, channels %s as sent" %
          (len(times), times[0], times[-1], period, wraps, " ".join(names)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--reader", choices=("own", "asammdf"), required=True)
    ap.add_argument("file")
    ap.add_argument("dump")
    ap.add_argument("--period", type=float, default=0.01)
    ap.add_argument("--unit", type=float, default=0.001, help="seconds per raw time stamp count")
    ap.add_argument("--list", type=int, default=0)
    a = ap.parse_args()
    try:
        series = own_series if a.reader == "own" else asammdf_series
        times, recs, others, unit = series(a.file, a.list)
        check(times, recs, others, unit, read_dump(a.dump, a.list), a.period, a.unit, a.list)
    except Fail as e:
        print("mdf4_check (%s): FAILED: %s" % (a.reader, e))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

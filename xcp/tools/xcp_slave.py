#!/usr/bin/env python3
"""An XCP slave on Ethernet (UDP or TCP) for tests and the demo.

Usage: xcp_slave.py [--tcp] [--port N] [--log FILE] [--dump FILE] [--unknown-procinfo]
                    [--entry-size-1] [--silent-after N] [--relative] [--ns-from N] [--event-100ms]

Frames: XCP on Ethernet, a 16-bit length and a 16-bit counter (little-endian) before each
packet. The slave answers the standard's command codes for connect, memory access and
dynamic DAQ with absolute ODT numbers (DAQ_KEY_BYTE 0), a 4-byte timestamp in 1 ms units in
the first ODT of each list, and one event channel "10ms" (number 0) that fires every 10 ms
(with --event-100ms a second one, number 1, every tenth of them; SET_DAQ_LIST_MODE on an event
channel the slave does not have is refused with ERR_OUT_OF_RANGE).
The timestamp is the event's own time on that 10 ms schedule since the slave started (a late
event keeps its time; after more than 1 s behind the schedule restarts from now).
STIM packets (lists in direction STIM) write the ECU memory.

Memory (little-endian), as in examples/demo/Data/Config/DemoECU.a2l: 0x1000 Counter UWORD (+1 per
event), 0x1004 Ramp FLOAT32 (+0.01 per event), 0x1008 Setpoint SWORD (written by the master); as in
xcp/tools/GearboxECU.a2l: 0x1010 Ticks ULONG (the event's time stamp in ms), 0x1018 OilTemp FLOAT64
(20 + 0.001 per event), 0x1020 Gear UBYTE (1 to 6, one step a second).

The first line printed is the port listened on (port 0 picks one). With --log every command
received is written as its name, one per line. With --dump every data packet sent is written
as "<timestamp> <list> <odt> <hex bytes after the identification and timestamp>", one per line.
--unknown-procinfo answers
GET_DAQ_PROCESSOR_INFO with ERR_CMD_UNKNOWN, --entry-size-1 reports a maximum ODT entry
size of 1 for DAQ, --silent-after N stops sending data packets after N events, --relative
identifies packets by relative ODT number and a DAQ list byte (DAQ_KEY_BYTE 0x40) instead.
--ns-from N gives the time stamps in 1 ns units from N at the start of the first acquisition (an
ECU that counts nanoseconds: its 4-byte stamp wraps every 4.295 s, N near 2^32 wraps it soon).
"""
import argparse
import select
import socket
import struct
import sys
import time

NAMES = {
    0xFF: "CONNECT", 0xFE: "DISCONNECT", 0xFD: "GET_STATUS", 0xFC: "SYNCH", 0xF6: "SET_MTA",
    0xF5: "UPLOAD", 0xF4: "SHORT_UPLOAD", 0xF0: "DOWNLOAD", 0xED: "SHORT_DOWNLOAD",
    0xE3: "CLEAR_DAQ_LIST", 0xE2: "SET_DAQ_PTR", 0xE1: "WRITE_DAQ", 0xE0: "SET_DAQ_LIST_MODE",
    0xDF: "GET_DAQ_LIST_MODE", 0xDE: "START_STOP_DAQ_LIST", 0xDD: "START_STOP_SYNCH",
    0xDA: "GET_DAQ_PROCESSOR_INFO", 0xD9: "GET_DAQ_RESOLUTION_INFO", 0xD8: "GET_DAQ_LIST_INFO",
    0xD7: "GET_DAQ_EVENT_INFO", 0xD6: "FREE_DAQ", 0xD5: "ALLOC_DAQ", 0xD4: "ALLOC_ODT",
    0xD3: "ALLOC_ODT_ENTRY",
}
ERR_CMD_SYNCH, ERR_CMD_UNKNOWN, ERR_OUT_OF_RANGE, ERR_SEQUENCE = 0x00, 0x20, 0x22, 0x29


class Slave:
    def __init__(self, args):
        self.args = args
        self.mem = bytearray(0x2000)
        self.counter = 0
        self.ramp = 0.0
        self.mta = 0
        self.free_daq()
        self.running = False
        self.ns_origin = None
        self.events = 0
        self.log = open(args.log, "a", buffering=1) if args.log else None
        self.dump = open(args.dump, "a", buffering=1) if args.dump else None
        self.t0 = time.monotonic()

    def n_events(self):
        return 2 if self.args.event_100ms else 1

    def free_daq(self):
        self.daq = []          # per list: dict(odts=[[entries]], mode, event, prescaler, selected, first_pid)
        self.ptr = None

    def u16(self, b, o):
        return struct.unpack_from("<H", b, o)[0]

    def u32(self, b, o):
        return struct.unpack_from("<I", b, o)[0]

    def err(self, code):
        return bytes([0xFE, code])

    def command(self, c):
        code = c[0]
        if self.log:
            self.log.write(NAMES.get(code, "0x%02X" % code) + "\n")
        ok = bytes([0xFF])
        if code == 0xFF:
            return bytes([0xFF, 0x05, 0x00, 8]) + struct.pack("<H", 256) + bytes([1, 1])
        if code == 0xFE:
            self.running = False
            return ok
        if code == 0xFD:
            return bytes([0xFF, 0x40 if self.running else 0, 0, 0, 0, 0])
        if code == 0xFC:
            return self.err(ERR_CMD_SYNCH)
        if code == 0xF6:
            self.mta = self.u32(c, 4)
            return ok
        if code == 0xF5:
            n = c[1]
            data = bytes(self.mem[self.mta:self.mta + n])
            self.mta += n
            return ok + data
        if code == 0xF4:
            n, a = c[1], self.u32(c, 4)
            return ok + bytes(self.mem[a:a + n])
        if code == 0xF0:
            n = c[1]
            self.mem[self.mta:self.mta + n] = c[2:2 + n]
            self.mta += n
            return ok
        if code == 0xED:
            n, a = c[1], self.u32(c, 4)
            self.mem[a:a + n] = c[8:8 + n]
            return ok
        if code == 0xDA:
            if self.args.unknown_procinfo:
                return self.err(ERR_CMD_UNKNOWN)
            # dynamic, prescaler, bit-STIM, timestamps; MAX_DAQ 16, 1 or 2 events, MIN_DAQ 0, absolute
            key = 0x40 if self.args.relative else 0x00
            return bytes([0xFF, 0x1B]) + struct.pack("<HH", 16, self.n_events()) + bytes([0, key])
        if code == 0xD9:
            size = 1 if self.args.entry_size_1 else 8
            # time stamps of 4 bytes in 1 ms (unit code 6) or 1 ns (unit code 0)
            mode = 0x04 if self.args.ns_from is not None else 0x64
            return bytes([0xFF, 1, size, 1, 8, mode]) + struct.pack("<H", 1)
        if code == 0xD7:
            ev = self.u16(c, 2)
            if ev >= self.n_events():
                return self.err(ERR_OUT_OF_RANGE)
            return bytes([0xFF, 0x0C, 0xFF, 4 if ev == 0 else 5, 10 if ev == 0 else 100, 6, 0])
        if code == 0xD8:
            return self.err(ERR_OUT_OF_RANGE)
        if code == 0xD6:
            self.free_daq()
            return ok
        if code == 0xE3:
            return ok
        if code == 0xD5:
            if self.running:
                return self.err(ERR_SEQUENCE)
            self.daq = [dict(odts=[], mode=0, event=0, prescaler=1, selected=False, first_pid=0)
                        for _ in range(self.u16(c, 2))]
            return ok
        if code == 0xD4:
            d = self.u16(c, 2)
            if d >= len(self.daq):
                return self.err(ERR_OUT_OF_RANGE)
            self.daq[d]["odts"] = [[] for _ in range(c[4])]
            return ok
        if code == 0xD3:
            d, o, n = self.u16(c, 2), c[4], c[5]
            if d >= len(self.daq) or o >= len(self.daq[d]["odts"]):
                return self.err(ERR_OUT_OF_RANGE)
            self.daq[d]["odts"][o] = [None] * n
            return ok
        if code == 0xE2:
            d, o, e = self.u16(c, 2), c[4], c[5]
            if d >= len(self.daq) or o >= len(self.daq[d]["odts"]) or e >= len(self.daq[d]["odts"][o]):
                return self.err(ERR_OUT_OF_RANGE)
            self.ptr = [d, o, e]
            return ok
        if code == 0xE1:
            size, ext, addr = c[2], c[3], self.u32(c, 4)
            maxsz = 1 if self.args.entry_size_1 else 8
            if self.ptr is None or size > maxsz:
                return self.err(ERR_OUT_OF_RANGE)
            d, o, e = self.ptr
            entries = self.daq[d]["odts"][o]
            if e >= len(entries):
                return self.err(ERR_OUT_OF_RANGE)
            entries[e] = (addr, size)
            self.ptr[2] += 1
            return ok
        if code == 0xE0:
            d = self.u16(c, 2)
            if d >= len(self.daq):
                return self.err(ERR_OUT_OF_RANGE)
            if self.u16(c, 4) >= self.n_events():   # no such event channel
                return self.err(ERR_OUT_OF_RANGE)
            lst = self.daq[d]
            lst["mode"], lst["event"], lst["prescaler"] = c[1], self.u16(c, 4), max(1, c[6])
            return ok
        if code == 0xDE:
            mode, d = c[1], self.u16(c, 2)
            if d >= len(self.daq):
                return self.err(ERR_OUT_OF_RANGE)
            pid = sum(len(x["odts"]) for x in self.daq[:d])
            self.daq[d]["first_pid"] = pid
            if mode == 2:
                self.daq[d]["selected"] = True
            elif mode == 1:
                self.daq[d]["selected"] = True
                self.running = True
            else:
                self.daq[d]["selected"] = False
            return bytes([0xFF, pid])
        if code == 0xDD:
            if c[1] == 0:
                self.running = False
                for x in self.daq:
                    x["selected"] = False
            elif c[1] == 1:
                self.running = any(x["selected"] for x in self.daq)
            else:
                self.running = False
            return ok
        return self.err(ERR_CMD_UNKNOWN)

    def stim(self, pkt):
        if self.args.relative:
            if len(pkt) < 2 or pkt[1] >= len(self.daq):
                return False
            x = self.daq[pkt[1]]
            if not (x["mode"] & 0x02) or pkt[0] >= len(x["odts"]):
                return False
            data, pos = pkt[2:], 0
            for ent in x["odts"][pkt[0]]:
                if ent is not None:
                    a, n = ent
                    self.mem[a:a + n] = data[pos:pos + n]
                    pos += n
            return True
        pid = pkt[0]
        for x in self.daq:
            if x["first_pid"] <= pid < x["first_pid"] + len(x["odts"]) and (x["mode"] & 0x02):
                data = pkt[1:]
                pos = 0
                for ent in x["odts"][pid - x["first_pid"]]:
                    if ent is None:
                        continue
                    a, n = ent
                    self.mem[a:a + n] = data[pos:pos + n]
                    pos += n
                return True
        return False

    def tick(self, ms):
        """One 10 ms event at ms: the memory image moves on, the DAQ lists of event 0 sample it."""
        if self.running and self.ns_origin is None:
            self.ns_origin = ms
        # the nanosecond stamps count from N at the first acquisition's start: a wrap soon after
        # N comes at the same point of the acquisition however long the set-up took
        ts = ms if self.args.ns_from is None else self.args.ns_from + (ms - (self.ns_origin or ms)) * 1000000
        self.counter = (self.counter + 1) & 0xFFFF
        self.ramp += 0.01
        struct.pack_into("<H", self.mem, 0x1000, self.counter)
        struct.pack_into("<f", self.mem, 0x1004, self.ramp)
        struct.pack_into("<I", self.mem, 0x1010, ms & 0xFFFFFFFF)
        struct.pack_into("<d", self.mem, 0x1018, 20 + 0.001 * (self.events + 1))
        struct.pack_into("<B", self.mem, 0x1020, 1 + ((self.events + 1) // 100) % 6)
        self.events += 1
        out = []
        if not self.running:
            return out
        if self.args.silent_after is not None and self.events > self.args.silent_after:
            return out
        ts &= 0xFFFFFFFF
        for d, x in enumerate(self.daq):
            if not x["selected"] or (x["mode"] & 0x02):
                continue
            if x["event"] == 1 and self.events % 10:   # the 100 ms event: every tenth tick
                continue
            if self.events % x["prescaler"]:
                continue
            for k, odt in enumerate(x["odts"]):
                pkt = bytearray([k, d]) if self.args.relative else bytearray([x["first_pid"] + k])
                if k == 0 and (x["mode"] & 0x10):
                    pkt += struct.pack("<I", ts)
                head = len(pkt)
                for ent in odt:
                    if ent is not None:
                        a, n = ent
                        pkt += self.mem[a:a + n]
                if self.dump:
                    self.dump.write("%d %d %d %s\n" % (ts, d, k, bytes(pkt[head:]).hex()))
                out.append(bytes(pkt))
        return out


def frame(ctr, pkt):
    return struct.pack("<HH", len(pkt), ctr & 0xFFFF) + pkt


def main():
    ap = argparse.ArgumentParser(description="An XCP slave on Ethernet for tests and the demo (see the module's text).")
    ap.add_argument("--tcp", action="store_true", help="XCP on TCP (default UDP)")
    ap.add_argument("--port", type=int, default=0, help="port to listen on (0: one the system picks; printed first)")
    ap.add_argument("--log", help="append every command received to FILE, one name a line")
    ap.add_argument("--dump", help="append every data packet sent to FILE: time stamp, list, ODT, hex bytes")
    ap.add_argument("--unknown-procinfo", action="store_true", help="answer GET_DAQ_PROCESSOR_INFO with ERR_CMD_UNKNOWN")
    ap.add_argument("--entry-size-1", action="store_true", help="report a maximum ODT entry size of 1 for DAQ")
    ap.add_argument("--silent-after", type=int, metavar="N", help="send no data packets after N events")
    ap.add_argument("--relative", action="store_true", help="relative ODT numbers with a DAQ list byte")
    ap.add_argument("--ns-from", type=int, metavar="N", help="time stamps in 1 ns units from N (4 bytes: they wrap)")
    ap.add_argument("--event-100ms", action="store_true", help="a second event channel, number 1, every 100 ms")
    args = ap.parse_args()
    slave = Slave(args)
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM if args.tcp else socket.SOCK_DGRAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", args.port))
    if args.tcp:
        srv.listen(1)
    print(srv.getsockname()[1], flush=True)
    conn, peer, ctr, buf = None, None, 0, b""
    tick_no = 1   # the next event, at t0 + tick_no x 10 ms

    def send(pkt):
        nonlocal ctr
        data = frame(ctr, pkt)
        ctr += 1
        try:
            if args.tcp and conn is not None:
                conn.sendall(data)
            elif not args.tcp and peer is not None:
                srv.sendto(data, peer)
        except OSError:
            pass

    while True:
        socks = [sys.stdin]
        socks.append(conn if args.tcp and conn is not None else srv)
        wait = max(0.0, slave.t0 + tick_no * 0.01 - time.monotonic())
        ready, _, _ = select.select(socks, [], [], wait)
        for s in ready:
            if s is sys.stdin:
                line = sys.stdin.readline()
                if not line or line.strip() == "quit":
                    return
            elif args.tcp and s is srv:
                conn, _ = srv.accept()
                buf = b""
            elif args.tcp:
                chunk = conn.recv(65536)
                if not chunk:
                    conn.close()
                    conn = None
                    slave.running = False
                    continue
                buf += chunk
            else:
                data, peer = srv.recvfrom(65536)
                buf = data
            while len(buf) >= 4:
                n = struct.unpack_from("<H", buf, 0)[0]
                if len(buf) < 4 + n:
                    break
                pkt, buf = buf[4:4 + n], buf[4 + n:]
                if not pkt:
                    continue
                if pkt[0] >= 0xC0:
                    send(slave.command(pkt))
                else:
                    slave.stim(pkt)
            if not args.tcp:
                buf = b""
        now = time.monotonic()
        while now >= slave.t0 + tick_no * 0.01:
            for pkt in slave.tick(tick_no * 10):
                send(pkt)
            tick_no += 1
            if now - (slave.t0 + tick_no * 0.01) > 1.0:   # fell far behind: do not burst
                tick_no = int((now - slave.t0) / 0.01) + 1


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""A CCP 2.1 slave on CAN for tests and demos, reached through the test bus's UDP bridge.

Usage: ccp_slave.py BRIDGE_PORT CRO_ID DTO_ID [--station N] [--motorola]
                    [--answer ok|0x10|0x22|none] [--on CMD] [--silent] [--log FILE]

Identifiers are C literals with bit 31 for an extended one. A bridge frame is 13 bytes:
identifier little-endian, flags (bit 0 extended, bits 2-5 DLC), 8 data bytes. The slave
greets the bridge with an empty datagram, then answers each command (CRO) on CRO_ID with a
command return message (CRM: 0xFF, error code, command counter, 5 data bytes) on DTO_ID:

  CONNECT (0x01)         station address Intel; a connect to another station is not answered
  DISCONNECT (0x07)      ends the session (DAQ stopped)
  GET_DAQ_SIZE (0x14)    lists 0 and 1 of two ODTs each, first PIDs 0 and 2; other lists 0
  SET_DAQ_PTR (0x15)     list, ODT, element
  WRITE_DAQ (0x16)       size, address extension, address (ECU byte order)
  START_STOP (0x06)      mode 0 stop, 1 start, 2 prepare; list, last ODT, event, prescaler
  START_STOP_ALL (0x08)  1 starts, 0 stops all prepared lists
  anything else          error 0x30 (unknown command)

Multi-byte parameters are in the ECU's byte order: Intel unless --motorola. --answer makes
the slave reply with error 0x10 (command processor busy), 0x22 (DAQ list initialisation
requested) or not at all, to every command or only to code --on. --silent sends no DTOs.

Every 10 ms the running lists whose prescaler divides the tick count send one DTO per
programmed ODT (PID = first PID + ODT number, then the elements' bytes in element order)
from this memory image, as ECU.a2l of the tests describes it (Intel):
  0x1000 Counter UWORD, +1 per tick while a DAQ runs; 0x1002 Flags UBYTE 0x25;
  0x1003 Temp UBYTE 130; 0x1004 Level ULONG 0x01020304.
The slave reads lines on standard input: "quit" (or end of input) ends it.
"""
import argparse
import select
import socket
import struct
import sys
import time

LISTS = {0: (2, 0), 1: (2, 2)}   # list: (ODT count, first PID)


def frame(can_id, data):
    flags = (1 if can_id & 0x80000000 else 0) | (len(data) << 2)
    return struct.pack("<IB", can_id & 0x9FFFFFFF, flags) + bytes(data) + bytes(8 - len(data))


class Slave:
    def __init__(self, a):
        self.a = a
        self.order = ">" if a.motorola else "<"
        self.mem = bytearray(0x2000)
        self.mem[0x1002] = 0x25
        self.mem[0x1003] = 130
        struct.pack_into("<I", self.mem, 0x1004, 0x01020304)
        self.connected = False
        self.ptr = None
        self.odts = {}       # (list, odt) -> {element: (size, ext, addr)}
        self.prep = {}       # list: (last odt, event, prescaler)
        self.running = set()
        self.ticks = 0
        self.log = open(a.log, "a", buffering=1) if a.log else None

    def u16(self, b):
        return struct.unpack(self.order + "H", bytes(b))[0]

    def u32(self, b):
        return struct.unpack(self.order + "I", bytes(b))[0]

    def command(self, c):
        """The CRM for a CRO, or None for no answer."""
        code, ctr = c[0], c[1]
        if self.log:
            self.log.write("%02X\n" % code)
        if self.a.answer != "ok" and (self.a.on is None or self.a.on == code):
            if self.a.answer == "none":
                return None
            return [0xFF, int(self.a.answer, 0), ctr, 0, 0, 0, 0, 0]
        ok = [0xFF, 0x00, ctr, 0, 0, 0, 0, 0]
        if code == 0x01:
            if c[2] | c[3] << 8 != self.a.station:
                return None
            self.connected = True
            return ok
        if not self.connected:
            return None
        if code == 0x07:
            self.running.clear()
            if c[2] == 1:
                self.connected = False
            return ok
        if code == 0x14:
            n, first = LISTS.get(c[2], (0, 0))
            return [0xFF, 0x00, ctr, n, first, 0, 0, 0]
        if code == 0x15:
            lst, odt, elem = c[2], c[3], c[4]
            if lst not in LISTS or odt >= LISTS[lst][0] or elem > 6:
                return [0xFF, 0x32, ctr, 0, 0, 0, 0, 0]
            self.ptr = [lst, odt, elem]
            return ok
        if code == 0x16:
            if self.ptr is None or c[2] not in (1, 2, 4):
                return [0xFF, 0x32, ctr, 0, 0, 0, 0, 0]
            lst, odt, elem = self.ptr
            self.odts.setdefault((lst, odt), {})[elem] = (c[2], c[3], self.u32(c[4:8]))
            self.ptr[2] += 1
            return ok
        if code == 0x06:
            mode, lst, last, event, presc = c[2], c[3], c[4], c[5], self.u16(c[6:8])
            if lst not in LISTS:
                return [0xFF, 0x32, ctr, 0, 0, 0, 0, 0]
            if mode == 0:
                self.running.discard(lst)
            else:
                self.prep[lst] = (last, event, max(presc, 1))
                if mode == 1:
                    self.running.add(lst)
            return ok
        if code == 0x08:
            if c[2] == 1:
                self.running = set(self.prep)
            else:
                self.running.clear()
            return ok
        return [0xFF, 0x30, ctr, 0, 0, 0, 0, 0]

    def tick(self):
        """The DTOs of one 10 ms event."""
        out = []
        if not self.running:
            return out
        self.ticks += 1
        struct.pack_into("<H", self.mem, 0x1000, (struct.unpack_from("<H", self.mem, 0x1000)[0] + 1) & 0xFFFF)
        if self.a.silent:
            return out
        for lst in sorted(self.running):
            last, _event, presc = self.prep[lst]
            if self.ticks % presc:
                continue
            for odt in range(last + 1):
                elems = self.odts.get((lst, odt), {})
                data = bytearray()
                for e in sorted(elems):
                    size, _ext, addr = elems[e]
                    data += self.mem[addr:addr + size]
                out.append([LISTS[lst][1] + odt] + list(data[:7]))
        return out


def main():
    p = argparse.ArgumentParser(description="A CCP 2.1 slave behind the test bus's UDP bridge (see the module's text).")
    p.add_argument("port", type=int, help="the bridge's UDP port")
    p.add_argument("cro", type=lambda s: int(s, 0), help="CAN identifier of the commands (bit 31: extended)")
    p.add_argument("dto", type=lambda s: int(s, 0), help="CAN identifier of the answers and data")
    p.add_argument("--station", type=lambda s: int(s, 0), default=0, help="station address (default 0)")
    p.add_argument("--motorola", action="store_true", help="ECU byte order Motorola (default Intel)")
    p.add_argument("--answer", default="ok", help="ok, 0x10 (busy), 0x22 (DAQ init requested) or none")
    p.add_argument("--on", type=lambda s: int(s, 0), default=None, metavar="CMD",
                   help="give the --answer only to this command code")
    p.add_argument("--silent", action="store_true", help="send no DTOs")
    p.add_argument("--log", help="append every command received to FILE")
    a = p.parse_args()
    slave = Slave(a)
    bridge = ("127.0.0.1", a.port)
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    s.sendto(b"", bridge)
    next_tick = time.monotonic() + 0.01
    while True:
        wait = max(0.0, next_tick - time.monotonic())
        r, _, _ = select.select([s, sys.stdin], [], [], wait)
        if sys.stdin in r:
            line = sys.stdin.readline()
            if not line or line.strip() == "quit":
                return
        if s in r:
            data, _ = s.recvfrom(64)
            if len(data) == 13:
                can_id, flags = struct.unpack("<IB", data[:5])
                can_id = (can_id & 0x1FFFFFFF) | (0x80000000 if flags & 1 else 0)
                dlc = min((flags >> 2) & 15, 8)
                if can_id == a.cro and dlc >= 2:
                    crm = slave.command(list(data[5:13]))
                    if crm is not None:
                        s.sendto(frame(a.dto, crm), bridge)
        now = time.monotonic()
        if now >= next_tick:
            next_tick += 0.01
            if next_tick < now:
                next_tick = now + 0.01
            for dto in slave.tick():
                s.sendto(frame(a.dto, dto), bridge)


if __name__ == "__main__":
    main()

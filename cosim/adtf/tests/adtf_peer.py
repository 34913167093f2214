#!/usr/bin/env python3
"""A stand-in for an ADTF framework, written from the wire format of the coupling alone.

Every datagram has a 168-byte little-endian header: magic 0xAD0FAD0F, the bytes 01 FF 01 00 00,
a signed 64-bit time stamp in microseconds at 9, the fragment size at 17, the zero-filled name
(stream or control word) at 32, the total size at 162, fragment index and count at 166 and 167;
the fragment's payload follows.

The peer listens on --port (the framework's port on this host: the program binds the next one
and sends here). It answers "subscribe" with "subscribed" (unless --never-answer), sends the
doubles of --send as input stream --in-stream every --period seconds while subscribed, echoes
each datagram of --echo with one datagram of --echo-as (sync mode 3) until --echo-count echoes
were sent, and records what arrives. While subscribed it sends a datagram of a stream the
program does not know every 0.5 s, as a framework streaming data would: the program drops it but
hears the framework (it falls back to subscribing after 5 s of silence). At the end (an "unsubscribe", --duration or SIGTERM) it
writes a JSON report to --report: the count of datagrams by name and the first double of each
datagram of --watch, in arrival order.
"""
import argparse
import json
import select
import signal
import socket
import struct
import sys
import time

MAGIC = 0xAD0FAD0F
HDR = 168


def datagram(name, payload=b"", ts=None, idx=0, cnt=1):
    if ts is None:
        ts = int(time.monotonic() * 1e6)
    h = bytearray(HDR)
    struct.pack_into("<I", h, 0, MAGIC)
    h[4:9] = bytes([0x01, 0xFF, 0x01, 0x00, 0x00])
    struct.pack_into("<q", h, 9, ts)
    struct.pack_into("<I", h, 17, len(payload))
    n = name.encode()[:127]
    h[32:32 + len(n)] = n
    struct.pack_into("<I", h, 162, len(payload))
    h[166] = idx
    h[167] = cnt
    return bytes(h) + payload


def parse(d):
    if len(d) < HDR:
        return None
    magic, = struct.unpack_from("<I", d, 0)
    ts, = struct.unpack_from("<q", d, 9)
    name = d[32:160].split(b"\0", 1)[0].decode(errors="replace")
    return magic, ts, name, d[HDR:]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--report", required=True)
    ap.add_argument("--never-answer", action="store_true")
    ap.add_argument("--in-stream", default="CarIn")
    ap.add_argument("--send", default="", help="comma-separated doubles of the input stream")
    ap.add_argument("--period", type=float, default=0.01)
    ap.add_argument("--echo", default="")
    ap.add_argument("--echo-as", default="SyncIn")
    ap.add_argument("--echo-count", type=int, default=-1)
    ap.add_argument("--watch", default="CarOut")
    ap.add_argument("--duration", type=float, default=120.0)
    a = ap.parse_args()

    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("127.0.0.1", a.port))
    program = ("127.0.0.1", a.port + 1)
    payload = b"".join(struct.pack("<d", float(v)) for v in a.send.split(",") if v)

    counts, watched = {}, []
    state = {"subscribed": False, "echoes": 0, "done": False}

    def finish(*_):
        state["done"] = True

    signal.signal(signal.SIGTERM, finish)
    with open(a.report + ".ready", "w") as f:
        f.write("listening\n")
    t_end = time.monotonic() + a.duration
    next_send = 0.0
    next_beat = 0.0
    while not state["done"] and time.monotonic() < t_end:
        r, _, _ = select.select([sock], [], [], 0.002)
        if r:
            d, _ = sock.recvfrom(65536)
            p = parse(d)
            if p is None:
                continue
            magic, ts, name, body = p
            counts[name] = counts.get(name, 0) + 1
            if a.never_answer:
                continue
            if name == "subscribe":
                sock.sendto(datagram("subscribed"), program)
                state["subscribed"] = True
            elif name.startswith("unsubscribe"):
                state["done"] = True
            elif name == a.watch and len(body) >= 8:
                watched.append(struct.unpack_from("<d", body, 0)[0])
            if a.echo and name == a.echo and (a.echo_count < 0 or state["echoes"] < a.echo_count):
                sock.sendto(datagram(a.echo_as, bytes(8)), program)
                state["echoes"] += 1
        now = time.monotonic()
        if state["subscribed"] and now >= next_beat:
            sock.sendto(datagram("PeerHeartbeat"), program)
            next_beat = now + 0.5
        if payload and state["subscribed"] and now >= next_send:
            sock.sendto(datagram(a.in_stream, payload), program)
            next_send = now + a.period
    with open(a.report, "w") as f:
        json.dump({"counts": counts, "watched": watched, "echoes": state["echoes"]}, f)
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""A stand-in for an ADAS-RP framework, written from the wire format of the coupling alone.

Datagrams carry every integer and double most significant byte first: an 8-byte header
(protocol version word, 0x0100, message type), then the body. The program's hello (type 1)
holds a time stamp, the byte-order word 0x12345678, its version word and its identification
text; the framework answers with 0x87654321, 0x0101 and its own text. Vehicle states (type 5)
have a 57-byte body, preceded by the identification text in the old protocol (0x0100).

The peer listens on --port, answers the program's hello unless --silent, sends one batch
(type 7) of --batch records after the first vehicle state, and writes a JSON report to
--report when the program's end message (type 2) arrives, after --duration or on SIGTERM: the
hellos seen, and every vehicle state decoded.
"""
import argparse
import json
import select
import signal
import socket
import struct
import sys
import time


def decode_state(body):
    yaw, dist = struct.unpack_from(">dd", body, 0)
    (t_s, lat, lon, elev, vy, vx, vz, t_ms, wc_s, wc_ms) = struct.unpack_from(">Iiiiiiiiii", body, 16)
    return {"yawrate": yaw, "dist": dist, "t_s": t_s, "lat": lat, "long": lon, "elev": elev, "vy": vy,
            "vx": vx, "vz": vz, "t_ms": t_ms, "reverse": body[56]}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--report", required=True)
    ap.add_argument("--silent", action="store_true")
    ap.add_argument("--batch", type=int, default=0)
    ap.add_argument("--duration", type=float, default=120.0)
    a = ap.parse_args()

    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", a.port))
    report = {"hellos": [], "states": [], "ends": 0, "old": 0}
    done = {"v": False}
    signal.signal(signal.SIGTERM, lambda *_: done.update(v=True))
    with open(a.report + ".ready", "w") as f:
        f.write("listening\n")
    batch_sent = False
    t_end = time.monotonic() + a.duration
    while not done["v"] and time.monotonic() < t_end:
        r, _, _ = select.select([sock], [], [], 0.01)
        if not r:
            continue
        d, src = sock.recvfrom(256)
        if len(d) < 8:
            continue
        ver, _w2, mtype = struct.unpack_from(">HHI", d, 0)
        body = d[8:]
        if ver == 0x0100:
            report["old"] += 1
            text, _, body = body.partition(b"\0")
            report.setdefault("ident", text.decode(errors="replace"))
        if mtype == 1 and len(body) >= 14:
            order, = struct.unpack_from(">I", body, 8)
            text = body[14:].split(b"\0", 1)[0].decode(errors="replace")
            report["hellos"].append({"order": order, "text": text})
            if not a.silent:
                ans = struct.pack(">HHI", 0x0101, 0x0100, 1) + struct.pack(">QIH", 0, 0x87654321, 0x0101) + \
                    b"AdasRP peer\0"
                sock.sendto(ans, src)
        elif mtype == 5 and len(body) >= 57:
            report["states"].append(decode_state(body))
            if a.batch and not batch_sent:
                recs = b"".join(struct.pack(">I8sHQ", 0x100 + i, bytes([i] * 8), i, 0) for i in range(a.batch))
                sock.sendto(struct.pack(">HHII", 0x0101, 0x0100, 7, a.batch) + recs, src)
                batch_sent = True
        elif mtype == 2:
            report["ends"] += 1
            done["v"] = True
    with open(a.report, "w") as f:
        json.dump(report, f)
    return 0


if __name__ == "__main__":
    sys.exit(main())

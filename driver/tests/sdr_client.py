#!/usr/bin/env python3
"""A front-end client written from comm/PROTOCOL.md alone that listens on channel 2 and prints
every driver results message it receives ("sdr", 20 bytes) as "<kind> <count> <length>", one per
line, until the message of a written results file (kind 2) arrives. Usage: sdr_client.py <port>.
Exit code 0 when it arrived within 30 s."""
import socket
import struct
import sys
import time

WELCOME, APPMSG_S2C = 0x81, 0x82


def str16(text):
    b = text.encode()
    return struct.pack(">H", len(b)) + b


def main():
    sock = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=30)
    body = struct.pack(">HHIiBB", 1, 0, 1 << 2, 4243, 0, 0) + str16("sdr client") + str16("")
    sock.sendall(struct.pack(">IBBH", len(body), 0x01, 0, 0) + body)
    buf = b""
    end = time.time() + 30
    while time.time() < end:
        while len(buf) >= 8:
            n, kind, _, aux = struct.unpack(">IBBH", buf[:8])
            if len(buf) < 8 + n:
                break
            msg, buf = buf[8:8 + n], buf[8 + n:]
            if kind == APPMSG_S2C and aux == 2 and msg[:8] == b"sdr\0\0\0\0\0":
                what = msg[8]
                count = struct.unpack(">i", msg[16:20])[0] if len(msg) >= 20 else -1
                print("%d %d %d" % (what, count, len(msg)), flush=True)
                if what == 2:
                    return 0
        sock.settimeout(max(0.01, end - time.time()))
        try:
            chunk = sock.recv(65536)
        except socket.timeout:
            continue
        if not chunk:
            break
        buf += chunk
    sys.stderr.write("no results-file message\n")
    return 1


if __name__ == "__main__":
    sys.exit(main())

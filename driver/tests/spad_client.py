#!/usr/bin/env python3
"""A front-end client written from comm/PROTOCOL.md alone that listens on channel 2 and prints
every scratchpad message it receives ("asyndata..."), one per line as hex, until the note type
"End" arrives. Usage: spad_client.py <port>. Exit code 0 when "End" was seen within 30 s."""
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
    body = struct.pack(">HHIiBB", 1, 0, 1 << 2, 4243, 0, 0) + str16("spad client") + str16("")
    sock.sendall(struct.pack(">IBBH", len(body), 0x01, 0, 0) + body)
    buf = b""
    end = time.time() + 30
    welcomed = False
    while time.time() < end:
        while len(buf) >= 8:
            n, kind, _, aux = struct.unpack(">IBBH", buf[:8])
            if len(buf) < 8 + n:
                break
            msg, buf = buf[8:8 + n], buf[8 + n:]
            if kind == WELCOME:
                welcomed = True
            elif kind == APPMSG_S2C and aux == 2 and msg.startswith(b"asyndata"):
                print(msg.hex(), flush=True)
                if msg.startswith(b"asyndataEnd\n") and not msg.startswith(b"asyndataEnd\nDEF\n"):
                    return 0
        sock.settimeout(max(0.01, end - time.time()))
        try:
            chunk = sock.recv(65536)
        except socket.timeout:
            continue
        if not chunk:
            break
        buf += chunk
    sys.stderr.write("no End note (welcomed %s)\n" % welcomed)
    return 1


if __name__ == "__main__":
    sys.exit(main())

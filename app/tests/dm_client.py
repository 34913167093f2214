#!/usr/bin/env python3
"""A front end written from comm/PROTOCOL.md alone that sends the manoeuvre messages "DMjmp" and
"DMsmc": a jump outside Simulate, then, while DemoRun runs, new commands for manoeuvre 2 without a
jump and a command set for a label that does not exist (the run then ends with that error).
Usage: dm_client.py <port>. Exit code 0 when every step was seen; the caller checks the program's
manoeuvres and log."""
import socket
import struct
import sys
import time

APPMSG_C2S, WELCOME, APPMSG_S2C = 0x03, 0x81, 0x82
IDLE, SIMULATE = 2, 8


def tag8(text):
    return text.encode().ljust(8, b"\0")


def str16(text):
    b = text.encode()
    return struct.pack(">H", len(b)) + b


class FrontEnd:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=30)
        self.buf = b""
        body = struct.pack(">HHIiBB", 1, 0, 1 << 2, 4242, 1, 0) + str16("dm client") + str16("")
        self.send(0x01, body)
        kind, _, _ = self.frame(30)
        if kind != WELCOME:
            sys.exit("no WELCOME (frame type %#x)" % kind)

    def send(self, kind, body, aux=0):
        self.sock.sendall(struct.pack(">IBBH", len(body), kind, 0, aux) + body)

    def app(self, body):
        self.send(APPMSG_C2S, body, 2)

    def frame(self, timeout):
        end = time.time() + timeout
        while True:
            if len(self.buf) >= 8:
                n, kind, flags, aux = struct.unpack(">IBBH", self.buf[:8])
                if len(self.buf) >= 8 + n:
                    body = self.buf[8:8 + n]
                    self.buf = self.buf[8 + n:]
                    return kind, aux, body
            left = end - time.time()
            if left <= 0:
                return None, None, None
            self.sock.settimeout(left)
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                continue
            if not chunk:
                return None, None, None
            self.buf += chunk

    def wait_state(self, state, timeout):
        """True once an "ss2" reports the state."""
        end = time.time() + timeout
        while time.time() < end:
            kind, aux, body = self.frame(end - time.time())
            if kind is None:
                return False
            if kind == APPMSG_S2C and aux == 2 and body[:8] == tag8("ss2") and len(body) >= 12:
                if struct.unpack(">i", body[8:12])[0] == state:
                    return True
        return False


def dmsmc(jump, ref, lines):
    body = tag8("DMsmc") + bytes([1 if jump else 0]) + b"\0" * 7 + ref.encode() + b"\0"
    for line in lines:
        body += line.encode() + b"\0"
    return body


def main():
    fe = FrontEnd(int(sys.argv[1]))
    if not fe.wait_state(IDLE, 30):
        sys.exit("program not idle")
    fe.app(tag8("DMjmp") + b"+1\0")   # outside Simulate: ignored with a warning

    start = tag8("simstart") + bytes([0, 0, 0, 0]) + struct.pack(">i", -1)
    for text in ("", "tester", "DemoRun", "", ""):
        start += text.encode() + b"\0"
    fe.app(start)
    if not fe.wait_state(SIMULATE, 60):
        sys.exit("the run did not start")
    time.sleep(0.3)
    # flag 0: replace the commands of manoeuvre 2 without a jump
    fe.app(dmsmc(False, "2", ["Log \"from the front end\"", "# a note", "", "  Time=1 DMjmp +1"]))
    fe.app(dmsmc(True, "NoSuchMan", ["Log \"never\""]))
    if not fe.wait_state(IDLE, 60):
        sys.exit("the run did not end")
    print("dm client done")


if __name__ == "__main__":
    main()

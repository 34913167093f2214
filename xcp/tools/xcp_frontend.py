#!/usr/bin/env python3
"""A front end of the simulation program written from comm/PROTOCOL.md (the handshake, the
"simstart" message, the "ss2" status) and xcp/README.md (the "XCPx" messages of the XCP master,
"Measuring an ECU from a test run"; every number big-endian).

Used as a module by xcp_demo.py; run alone (xcp_frontend.py PORT) it prints the XCPx messages
it receives until the program goes."""
import argparse
import socket
import struct
import sys
import time

HELLO, APPMSG_C2S, WELCOME, APPMSG_S2C = 0x01, 0x03, 0x81, 0x82
IDLE, SIMULATE, END = 2, 8, 9


def tag8(text):
    return text.encode().ljust(8, b"\0")


def str16(text):
    b = text.encode()
    return struct.pack(">H", len(b)) + b


def xcp(msg_id, body=b""):
    return b"XCPx" + struct.pack(">I", msg_id) + body


def xcp_id(body):
    """The id of an "XCPx" message, or None."""
    if len(body) >= 8 and body[:4] == b"XCPx":
        return struct.unpack(">I", body[4:8])[0]
    return None


class FrontEnd:
    def __init__(self, port, timeout=30.0, alive=lambda: True):
        """Connects and greets; alive() false (the program has ended) stops the waiting at once.
        RuntimeError names the port and what went wrong."""
        end = time.time() + timeout
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
                break
            except OSError as e:
                if not alive():
                    raise RuntimeError("the program ended before it took a connection on port %d" % port)
                if time.time() > end:
                    raise RuntimeError("no connection on port %d within %g s: %s" % (port, timeout, e))
                time.sleep(0.1)
        self.buf = b""
        self.state = None
        self.xcp_msgs = []   # every "XCPx" message received, in order
        body = struct.pack(">HHIiBB", 1, 0, (1 << 2) | (1 << 6), 4711, 1, 0) + str16("xcp front end") + str16("")
        self.send(HELLO, body)
        kind = None
        while kind is None and time.time() < end and alive():
            kind, _, _ = self.frame(min(0.5, max(0.0, end - time.time())))
        if kind != WELCOME:
            raise RuntimeError("port %d did not greet as the program does (%s): another program may hold it"
                               % (port, "it ended" if not alive() else "no WELCOME, frame type %r" % kind))

    def send(self, kind, body, aux=0):
        self.sock.sendall(struct.pack(">IBBH", len(body), kind, 0, aux) + body)

    def app(self, body, channel=2):
        self.send(APPMSG_C2S, body, channel)

    def frame(self, timeout):
        end = time.time() + timeout
        while True:
            if len(self.buf) >= 8:
                n, kind, _, aux = struct.unpack(">IBBH", self.buf[:8])
                if len(self.buf) >= 8 + n:
                    body = self.buf[8:8 + n]
                    self.buf = self.buf[8 + n:]
                    if kind == APPMSG_S2C:
                        if body[:8] == tag8("ss2") and len(body) >= 12:
                            self.state = struct.unpack(">i", body[8:12])[0]
                        elif xcp_id(body) is not None:
                            self.xcp_msgs.append(body)
                    return kind, aux, body
            left = end - time.time()
            if left <= 0:
                return None, None, None
            self.sock.settimeout(left)
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                continue
            except OSError:
                return None, None, None
            if not chunk:
                return None, None, None
            self.buf += chunk

    def wait(self, pred, timeout):
        """Reads frames until pred() holds; False after the time-out or when the program goes."""
        end = time.time() + timeout
        while not pred():
            if time.time() > end:
                return False
            kind, _, _ = self.frame(min(0.2, max(0.0, end - time.time())))
            if kind is None and time.time() > end:
                return False
        return True

    def wait_state(self, state, timeout):
        return self.wait(lambda: self.state == state, timeout)

    def wait_xcp(self, msg_id, timeout, pred=lambda m: True, after=0):
        """The first "XCPx" message with the id (and pred) from position after on."""
        found = []

        def seen():
            for m in self.xcp_msgs[after:]:
                if xcp_id(m) == msg_id and pred(m):
                    found.append(m)
                    return True
            return False

        return found[0] if self.wait(seen, timeout) else None

    def simstart(self, testrun):
        body = tag8("simstart") + bytes([0, 0, 0, 0]) + struct.pack(">i", -1)
        for text in ("", "xcp", testrun, "", ""):
            body += text.encode() + b"\0"
        self.app(body)


def u32(m, off):
    return struct.unpack(">I", m[off:off + 4])[0]


def main():
    ap = argparse.ArgumentParser(description="Connects to the program's front-end port and prints every XCPx "
                                             "message it receives (id and hex bytes) until the program goes.")
    ap.add_argument("port", type=int, help="the program's front-end TCP port (its YUXPORT)")
    args = ap.parse_args()
    fe = FrontEnd(args.port)
    while True:
        kind, _, body = fe.frame(60)
        if kind is None:
            break
        if kind == APPMSG_S2C and xcp_id(body) is not None:
            print("XCPx %#06x %s" % (xcp_id(body), body[8:].hex()), flush=True)


if __name__ == "__main__":
    main()

"""What the channel-2 test clients share, written from comm/PROTOCOL.md alone: the connection
with its hello on channel 2 and the loop that splits the stream into messages."""
import socket
import struct
import time

WELCOME, APPMSG_S2C = 0x81, 0x82


def str16(text):
    b = text.encode()
    return struct.pack(">H", len(b)) + b


def listen(port, name, handle, seconds=30):
    """Connects as client `name` on channel 2 and hands every whole message received to
    handle(kind, aux, body) until it returns True (then True) or the time is up or the server
    closes (then False)."""
    sock = socket.create_connection(("127.0.0.1", port), timeout=seconds)
    body = struct.pack(">HHIiBB", 1, 0, 1 << 2, 4243, 0, 0) + str16(name) + str16("")
    sock.sendall(struct.pack(">IBBH", len(body), 0x01, 0, 0) + body)
    buf = b""
    end = time.time() + seconds
    while time.time() < end:
        while len(buf) >= 8:
            n, kind, _, aux = struct.unpack(">IBBH", buf[:8])
            if len(buf) < 8 + n:
                break
            msg, buf = buf[8:8 + n], buf[8 + n:]
            if handle(kind, aux, msg):
                return True
        sock.settimeout(max(0.01, end - time.time()))
        try:
            chunk = sock.recv(65536)
        except socket.timeout:
            continue
        if not chunk:
            break
        buf += chunk
    return False

#!/usr/bin/env python3
"""A scripted XCP slave's socket for the Ethernet transport tests.

Usage: eth_peer.py tcp|udp. Prints the port it listens on, then runs commands read line by
line from stdin:
  recv N      reads N bytes (TCP: from the stream; UDP: one datagram) and prints them as hex
  send HEX    sends the bytes (TCP: on the stream; UDP: one datagram to the last sender)
  close       closes the TCP connection
  quit        ends without an answer
Every other command answers one line ("ok", the hex, or "error ...").
"""
import socket
import sys


def main():
    tcp = sys.argv[1] == "tcp"
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM if tcp else socket.SOCK_DGRAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    if tcp:
        srv.listen(1)
    srv.settimeout(5.0)
    print(srv.getsockname()[1], flush=True)
    conn = None
    peer = None
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        try:
            if words[0] == "quit":
                break
            if tcp and conn is None and words[0] in ("recv", "send"):
                conn, _ = srv.accept()
                conn.settimeout(5.0)
            if words[0] == "recv":
                n = int(words[1])
                if tcp:
                    data = b""
                    while len(data) < n:
                        chunk = conn.recv(n - len(data))
                        if not chunk:
                            break
                        data += chunk
                else:
                    data, peer = srv.recvfrom(65536)
                print(data.hex() or "-", flush=True)
            elif words[0] == "send":
                data = bytes.fromhex(words[1])
                if tcp:
                    conn.sendall(data)
                else:
                    srv.sendto(data, peer)
                print("ok", flush=True)
            elif words[0] == "close":
                if conn is not None:
                    conn.close()
                    conn = None
                print("ok", flush=True)
            else:
                print("error unknown", flush=True)
        except Exception as exc:  # the test reads the failure as a line
            print("error %s" % exc, flush=True)


if __name__ == "__main__":
    main()

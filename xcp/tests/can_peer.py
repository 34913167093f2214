#!/usr/bin/env python3
"""An XCP slave on CAN for the tests, reached through the test bus's UDP bridge.

Usage: can_peer.py BRIDGE_PORT MASTER_ID SLAVE_ID (identifiers as C literals, bit 31 for an
extended one). Greets the bridge with an empty datagram, then answers each command frame on
the master identifier: CONNECT with a positive response (byte order Intel, MAX_CTO 8,
MAX_DTO 8, versions 1), GET_STATUS with a status of zeros, DISCONNECT with a positive response
after which it ends, anything else with ERR_CMD_UNKNOWN. A frame is 13 bytes: identifier
little-endian, flags (bit 0 extended, bits 2-5 DLC), 8 data bytes.
"""
import socket
import struct
import sys


def frame(can_id, data):
    flags = (1 if can_id & 0x80000000 else 0) | (len(data) << 2)
    return struct.pack("<IB", can_id, flags) + bytes(data) + bytes(8 - len(data))


def main():
    bridge = ("127.0.0.1", int(sys.argv[1]))
    master = int(sys.argv[2], 0)
    slave = int(sys.argv[3], 0)
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    s.settimeout(10.0)
    s.sendto(b"", bridge)
    while True:
        try:
            data, _ = s.recvfrom(64)
        except socket.timeout:
            return
        if len(data) != 13:
            continue
        can_id, flags = struct.unpack("<IB", data[:5])
        dlc = min((flags >> 2) & 15, 8)
        payload = data[5:5 + dlc]
        if can_id != master or not payload:
            continue
        cmd = payload[0]
        if cmd == 0xFF:
            s.sendto(frame(slave, [0xFF, 0x05, 0x80, 0x08, 0x08, 0x00, 0x01, 0x01]), bridge)
        elif cmd == 0xFD:
            s.sendto(frame(slave, [0xFF, 0x00, 0x00, 0x00, 0x00, 0x00]), bridge)
        elif cmd == 0xFE:
            s.sendto(frame(slave, [0xFF]), bridge)
            return
        else:
            s.sendto(frame(slave, [0xFE, 0x20]), bridge)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""A front-end client written from comm/PROTOCOL.md alone that listens on channel 2 and prints
every driver results message it receives ("sdr", 20 bytes) as "<kind> <count> <length>", one per
line, until the message of a written results file (kind 2) arrives. Usage: sdr_client.py <port>.
Exit code 0 when it arrived within 30 s."""
import struct
import sys

from channel2_client import APPMSG_S2C, listen


def main():
    def handle(kind, aux, msg):
        if kind == APPMSG_S2C and aux == 2 and msg[:8] == b"sdr\0\0\0\0\0":
            what = msg[8]
            count = struct.unpack(">i", msg[16:20])[0] if len(msg) >= 20 else -1
            print("%d %d %d" % (what, count, len(msg)), flush=True)
            return what == 2
        return False

    if listen(int(sys.argv[1]), "sdr client", handle):
        return 0
    sys.stderr.write("no results-file message\n")
    return 1


if __name__ == "__main__":
    sys.exit(main())

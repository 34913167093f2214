#!/usr/bin/env python3
"""A front-end client written from comm/PROTOCOL.md alone that listens on channel 2 and prints
every scratchpad message it receives ("asyndata..."), one per line as hex, until the note type
"End" arrives. Usage: spad_client.py <port>. Exit code 0 when "End" was seen within 30 s."""
import sys

from channel2_client import APPMSG_S2C, WELCOME, listen


def main():
    welcomed = False

    def handle(kind, aux, msg):
        nonlocal welcomed
        if kind == WELCOME:
            welcomed = True
        elif kind == APPMSG_S2C and aux == 2 and msg.startswith(b"asyndata"):
            print(msg.hex(), flush=True)
            return msg.startswith(b"asyndataEnd\n") and not msg.startswith(b"asyndataEnd\nDEF\n")
        return False

    if listen(int(sys.argv[1]), "spad client", handle):
        return 0
    sys.stderr.write("no End note (welcomed %s)\n" % welcomed)
    return 1


if __name__ == "__main__":
    sys.exit(main())

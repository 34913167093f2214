#!/usr/bin/env python3
"""The XCP demo end to end: the demo ECU (xcp_slave.py) on 127.0.0.1:5555, the program with
"-tstop 10", and a front end (xcp_frontend.py) that asks for the ECU, connects it, reads its
DAQ properties, configures one DAQ list with Counter, Ramp and Setpoint, starts acquisition and
runs the test run XCPDemo. While it runs a raw SHORT_DOWNLOAD writes 250 to the Setpoint
(0x1008); the run's result must show the counter rising by 100 +- 3 per second of the ECU's
DAQ time, UserOut_00 at 0.01 x Counter in every row, the DAQ time rising and the Setpoint at
25.0 within 0.1 s.

Usage: xcp_demo.py EXAMPLES_DIR [--exe PROGRAM] [--free-ports] [--keep]
The demo folder is copied to a temporary folder first. Exit code 0 when every check holds."""
import argparse
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import xcp_frontend as fe_mod  # noqa: E402

SUBSCRIBE, SUBACK, DATA = 0x04, 0x85, 0x86
WIRE = {0: ">d", 1: ">f", 2: ">q", 3: ">Q", 4: ">i", 5: ">I", 6: ">i", 7: ">I", 8: ">h", 9: ">H", 10: ">b", 11: ">B"}


def free_port(kind=socket.SOCK_STREAM):
    s = socket.socket(socket.AF_INET, kind)
    s.bind(("127.0.0.1", 0))
    p = s.getsockname()[1]
    s.close()
    return p


def find_exe(root):
    for cand in ("build/release/app/kestrion", "build/test/app/kestrion", "build/app/kestrion"):
        p = os.path.join(root, cand)
        if os.path.exists(p):
            return p
    return None


def fail(msg, prog_log=None):
    print("xcp_demo: FAILED: " + msg)
    if prog_log and os.path.exists(prog_log):
        with open(prog_log, errors="replace") as f:
            print("".join(f.readlines()[-40:]))
    sys.exit(1)


def daq_config(a2l_name):
    """Message 0x4400: one DAQ list on event 0 with one ODT of Counter, Ramp and Setpoint."""
    body = struct.pack(">I", 0) + a2l_name.encode() + b"\0"
    body += struct.pack(">HH", 1, 0)
    body += struct.pack(">HBHB", 0, 1, 0, 1)
    body += struct.pack(">B", 3)
    for addr, size, meas in ((0x1000, 2, 0), (0x1004, 4, 1), (0x1008, 2, 2)):
        body += struct.pack(">IBBii", addr, 0, size, 0, meas)
    return body


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("examples")
    ap.add_argument("--exe")
    ap.add_argument("--free-ports", action="store_true")
    ap.add_argument("--keep", action="store_true")
    args = ap.parse_args()
    root = os.path.dirname(os.path.dirname(HERE))
    exe = args.exe or os.environ.get("KESTRION") or find_exe(root)
    exe = os.path.abspath(exe) if exe else exe
    if not exe:
        fail("no program: give --exe")
    tmp = tempfile.mkdtemp(prefix="ks_xcp_demo_")
    proj = os.path.join(tmp, "demo")
    shutil.copytree(args.examples, proj, symlinks=True, ignore=shutil.ignore_patterns("SimOutput"))
    ecu_port = free_port(socket.SOCK_DGRAM) if args.free_ports else 5555
    if args.free_ports:
        a2l = os.path.join(proj, "Data", "Config", "DemoECU.a2l")
        with open(a2l) as f:
            text = f.read()
        with open(a2l, "w") as f:
            f.write(text.replace("0x0100 5555", "0x0100 %d" % ecu_port))
    yux_port = free_port()
    slave = subprocess.Popen([sys.executable, os.path.join(HERE, "xcp_slave.py"), "--port", str(ecu_port)],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    slave.stdout.readline()
    prog_log = os.path.join(tmp, "program.log")
    env = dict(os.environ, YUXPORT=str(yux_port))
    with open(prog_log, "w") as lf:
        prog = subprocess.Popen([exe, "-projectdir", proj, "-tstop", "10", "-kv", "SimParam.TAccel=1"],
                                cwd=tmp, env=env, stdout=lf, stderr=subprocess.STDOUT)
    try:
        run(prog, prog_log, yux_port, proj)
    finally:
        if prog.poll() is None:
            prog.kill()
        prog.wait()
        try:
            slave.stdin.write("quit\n")
            slave.stdin.flush()
        except OSError:
            pass
        slave.wait(timeout=5)
        if not args.keep:
            shutil.rmtree(tmp, ignore_errors=True)
    print("xcp_demo: all checks passed")


def run(prog, prog_log, yux_port, proj):
    fe = fe_mod.FrontEnd(yux_port, timeout=30)
    if not fe.wait_state(fe_mod.IDLE, 30):
        fail("program not idle", prog_log)
    ecu = struct.pack(">I", 0)
    fe.app(fe_mod.xcp(0x5100, ecu))          # ask to take part in the next start
    fe.simstart("XCPDemo")
    if fe.wait_xcp(0x4100, 30) is None:
        fail("no ready message of the ECU set-up", prog_log)
    fe.app(fe_mod.xcp(0x0100))
    if fe.wait_xcp(0x0100, 5) is None:
        fail("no ECU list", prog_log)
    mark = len(fe.xcp_msgs)
    fe.app(fe_mod.xcp(0x00FF, ecu))
    if fe.wait_xcp(0x0200, 5, lambda m: fe_mod.u32(m, 12) == 2, mark) is None:
        fail("not connected", prog_log)
    fe.app(fe_mod.xcp(0x4200, ecu))
    if fe.wait_xcp(0x4300, 5) is None:
        fail("no ECU info", prog_log)
    mark = len(fe.xcp_msgs)
    fe.app(fe_mod.xcp(0x4400, daq_config("DemoECU.a2l")))
    prog_msg = fe.wait_xcp(0x4400, 5, after=mark)
    if prog_msg is None or fe_mod.u32(prog_msg, 12) != 0:
        fail("DAQ lists not programmed", prog_log)
    fe.app(fe_mod.xcp(0x4500, ecu))
    if fe.wait_xcp(0x4500, 5) is None:
        fail("acquisition not started", prog_log)
    if not fe.wait_state(fe_mod.SIMULATE, 30):
        fail("the run did not start", prog_log)

    # watch the Setpoint, then write 250 raw (25.0 physical) into it
    name = "XCP.DemoECU.Engine.Setpoint"
    b = name.encode()
    fe.send(SUBSCRIBE, struct.pack(">BBHI", 0, 0, 1, 1) + struct.pack(">H", len(b)) + b)
    layout = {}

    def on_frames(timeout):
        kind, _, body = fe.frame(timeout)
        if kind == SUBACK:
            seq = struct.unpack(">I", body[:4])[0]
            idx, typ = struct.unpack(">iB", body[16:21])
            layout["seq"], layout["type"] = seq, typ
        elif kind == DATA and "seq" in layout and struct.unpack(">I", body[:4])[0] == layout["seq"]:
            fmt = WIRE.get(layout["type"], ">d")
            return struct.unpack(fmt, body[12:12 + struct.calcsize(fmt)])[0]
        return None

    end = time.time() + 5
    while "seq" not in layout and time.time() < end:
        on_frames(0.2)
    time.sleep(1.0)
    mark = len(fe.xcp_msgs)
    fe.app(fe_mod.xcp(0x1200, ecu + bytes([0xED, 2, 0, 0]) + struct.pack("<I", 0x1008) + struct.pack("<h", 250)))
    t_sent = time.time()
    if fe.wait_xcp(0x1100, 2, lambda m: fe_mod.u32(m, 12) == 0xED, mark) is None:
        fail("SHORT_DOWNLOAD not answered", prog_log)
    seen_at = None
    while time.time() - t_sent < 2 and seen_at is None:
        v = on_frames(0.05)
        if v is not None and abs(v - 25.0) < 1e-9:
            seen_at = time.time()
    if seen_at is None or seen_at - t_sent > 0.1:
        fail("Setpoint 25.0 not seen within 0.1 s (%s)" % (seen_at and seen_at - t_sent), prog_log)

    if not fe.wait_state(fe_mod.IDLE, 60):
        fail("the run did not end", prog_log)
    fe.app(fe_mod.tag8("quit"))
    try:
        prog.wait(timeout=30)
    except subprocess.TimeoutExpired:
        fail("the program did not quit", prog_log)
    check_result(proj, prog_log)


def check_result(proj, prog_log):
    host = os.path.join(proj, "SimOutput")
    hostdir = os.path.join(host, os.listdir(host)[0])
    dats = [n for n in os.listdir(hostdir) if n.endswith(".dat")]
    if not dats:
        fail("no result file", prog_log)
    with open(os.path.join(hostdir, dats[0])) as f:
        lines = f.read().splitlines()
    names = lines[0].split("\t")
    rows = [[float(v) for v in l.split("\t")] for l in lines[2:] if l]
    col = {n: i for i, n in enumerate(names)}
    for n in ("Time", "XCP.DemoECU.Engine.Counter", "XCP.DemoECU.Time.DAQ", "UserOut_00",
              "XCP.DemoECU.Engine.Setpoint"):
        if n not in col:
            fail("result lacks %s" % n, prog_log)
    t = [r[col["Time"]] for r in rows]
    c = [r[col["XCP.DemoECU.Engine.Counter"]] for r in rows]
    u = [r[col["UserOut_00"]] for r in rows]
    d = [r[col["XCP.DemoECU.Time.DAQ"]] for r in rows]
    bad = [i for i in range(len(rows)) if abs(u[i] - 0.01 * c[i]) > 1e-9 * max(1.0, abs(c[i]))]
    if bad:
        fail("UserOut_00 differs from 0.01 x Counter in %d rows (first at t=%g)" % (len(bad), t[bad[0]]), prog_log)
    live = [i for i in range(len(rows)) if d[i] > 0]
    if len(live) < 2:
        fail("no data packets decoded", prog_log)
    i0, i1 = live[0], live[-1]
    if not d[i1] > d[i0]:
        fail("Time.DAQ does not rise", prog_log)
    # The ECU counts on its own clock, which the DAQ time carries: a program that runs behind
    # real time on a loaded machine sees more counts per simulated second, not per ECU second.
    rate = (c[i1] - c[i0]) / (d[i1] - d[i0])
    if abs(rate - 100) > 3:
        fail("Counter rises by %.1f per second of DAQ time" % rate, prog_log)
    print("xcp_demo: Counter %.1f per s over %.1f s, %d rows" % (rate, t[i1] - t[i0], len(rows)))


if __name__ == "__main__":
    main()

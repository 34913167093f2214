#!/usr/bin/env python3
"""Measures an XCP ECU from a test run, as a front end written from xcp/README.md ("Measuring an
ECU from a test run") does it: the program on a copy of the project with "-tstop", and on its link
the messages 0x5100 (hold the start), "simstart XCPDemo", wait for ready 0x4100, 0x0100 (ECU list),
0x00FF (connect, status with state 2), 0x4200 (ECU info 0x4300), 0x4400 (one DAQ list of the chosen
measurements per DAQ event: a measurement's own event where its A2L fixes one (IF_DATA XCP,
FIXED_EVENT_LIST or DEFAULT_EVENT_LIST), else the ECU's first DAQ event; DAQ programmed 0x4400
with 0), 0x4500 (DAQ state started); the run's result must hold decoded samples of every chosen
measurement and a rising Time.DAQ, and the run's log no error.

Usage: xcp_demo.py EXAMPLES_DIR [--exe PROGRAM] [--a2l FILE] [--ecu HOST:PORT] [--tcp]
                   [--measure MODULE.NAME ...] [--rising MODULE.NAME ...] [--no-slave]
                   [--tstop S] [--free-ports] [--yux-port N] [--save-mode MODE] [--keep]

EXAMPLES_DIR is the demo project (examples/demo, or the folder above it). Without --a2l the demo
ECU (Data/Config/DemoECU.a2l) is measured and the demo's own checks run too: the counter rises by
100 +- 3 per second of the ECU's DAQ time, UserOut_00 is 0.01 x Counter in every row (the mapping
of Data/Config/DAQParameters), and a raw SHORT_DOWNLOAD of 250 to the Setpoint shows 25.0 within
0.1 s. With --a2l the file goes into the copy's Data/Config, XCPParameters names it (the ECU is
named after the A2L's PROJECT) and XCPDemo stores XCP.<ECU>.*; the files it includes (/include,
also from included files) are copied beside it. --ecu (or --free-ports for the slave started
here) overrides the A2L's address; --tcp prefers XCP on TCP. --measure chooses what is acquired
(default: every measurement of the first module); --rising names measurements whose value must
rise over the run. The program's front-end port is --yux-port, else YUXPORT, else a free one.
--save-mode (on, zip, zip transpose) also stores the acquisition in the XCP storage's MF4 file,
which must hold records. Unless --no-slave is given, tools/xcp_slave.py plays the ECU (it serves
the addresses of DemoECU.a2l and GearboxECU.a2l, and its 100 ms event where the A2L has an
event channel 1). --keep keeps
the project copy and prints where it is. Exit code 0 when every check holds; a refusal of the
ECU is reported with the command it refused."""
import argparse
import glob
import os
import re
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
SIZES = {"UBYTE": 1, "SBYTE": 1, "UWORD": 2, "SWORD": 2, "ULONG": 4, "SLONG": 4, "FLOAT32_IEEE": 4,
         "A_UINT64": 8, "A_INT64": 8, "FLOAT64_IEEE": 8}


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


def logged_errors(prog_log):
    """The error lines of the run's log (it lies below the project copy beside the output)."""
    out = []
    for n in sorted(glob.glob(os.path.join(os.path.dirname(prog_log), "demo", "SimOutput", "*", "Log", "*"))):
        with open(n, errors="replace") as f:
            out += [l.rstrip("\n") for l in f if l.startswith("ERROR")]
    return out


PROG_LOG = None   # the program's output of the run, once it was started


def fail(msg, prog_log=None):
    print("xcp_demo: FAILED: " + msg)
    prog_log = prog_log or PROG_LOG
    if prog_log and os.path.exists(prog_log):
        with open(prog_log, errors="replace") as f:
            lines = f.readlines()[-40:]
        print("xcp_demo: the program's output%s:\n%s" % (" (its last 40 lines)" if len(lines) == 40 else "",
                                                        "".join(lines) if lines else "(nothing)"))
        errors = logged_errors(prog_log)
        if errors:
            print("xcp_demo: the run's log holds %d error(s):\n%s" % (len(errors), "\n".join(errors[:20])))
    sys.exit(1)


# ---- what the front end needs of the A2L ----

def tokens(text):
    """The A2L's tokens: comments removed, a quoted string one token (quotes dropped)."""
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    return [m.group(1) if m.group(1) is not None else m.group(2)
            for m in re.finditer(r'"((?:[^"]|"")*)"|(\S+)', text)]


def expand(path):
    """The A2L's text with every /include put where it stands (names relative to the main file's
    folder, as the program reads them), and the included files: [(name as written, path)]."""
    top = os.path.dirname(os.path.abspath(path))
    included = []

    def read(p, depth):
        if depth > 16:
            raise ValueError("%s: includes nested deeper than 16" % path)
        with open(p, errors="replace") as f:
            text = re.sub(r"/\*.*?\*/", " ", f.read(), flags=re.S)
        text = re.sub(r"//[^\n]*", " ", text)

        def one(m):
            name = m.group(1) if m.group(1) is not None else m.group(2)
            src = name if os.path.isabs(name) else os.path.join(top, name)
            if not os.path.isfile(src):
                raise ValueError("%s: the included file %s is not there" % (path, name))
            included.append((name, src))
            return " " + read(src, depth + 1) + " "

        return re.sub(r'/include\s+(?:"([^"]*)"|(\S+))', one, text)

    return read(path, 0), included


class A2L:
    """Project name, modules with their measurements (in file order, each with the event its
    IF_DATA XCP fixes or proposes), the XCP on IP blocks, the files it includes."""

    def __init__(self, path):
        self.path = path
        text, self.includes = expand(path)
        t = tokens(text)
        self.project = None
        self.modules = []       # [(name, [dict(name, type, size, addr, ext)])]
        self.ip = {}            # "UDP"/"TCP" -> (port, address or host)
        self.events = []        # event channel numbers of the DAQ block
        i = 0
        while i < len(t):
            if t[i] == "/begin" and i + 1 < len(t):
                kind = t[i + 1]
                if kind == "PROJECT" and self.project is None:
                    self.project = t[i + 2]
                elif kind == "MODULE":
                    self.modules.append((t[i + 2], []))
                elif kind == "MEASUREMENT" and self.modules:
                    m = dict(name=t[i + 2], module=self.modules[-1][0], type=t[i + 4], size=SIZES.get(t[i + 4], 0),
                             addr=None, ext=0, event=None)
                    j = i + 10
                    while j < len(t) and not (t[j] == "/end" and t[j + 1] == "MEASUREMENT"):
                        if t[j] == "/begin":   # IF_DATA and the like: skipped to their end
                            depth, j = 1, j + 2
                            fixed = None
                            while j < len(t) and depth:
                                depth += 1 if t[j] == "/begin" else -1 if t[j] == "/end" else 0
                                # DAQ_EVENT: the first EVENT of a FIXED (or else DEFAULT) list
                                if t[j] in ("FIXED_EVENT_LIST", "DEFAULT_EVENT_LIST") and j + 2 < len(t) \
                                        and t[j + 1] == "EVENT":
                                    ev = int(t[j + 2], 0)
                                    if t[j] == "FIXED_EVENT_LIST":
                                        fixed = ev
                                    elif m["event"] is None:
                                        m["event"] = ev
                                j += 1
                            if fixed is not None:
                                m["event"] = fixed
                            continue
                        if t[j] == "ECU_ADDRESS":
                            m["addr"] = int(t[j + 1], 0)
                        elif t[j] == "ECU_ADDRESS_EXTENSION":
                            m["ext"] = int(t[j + 1], 0)
                        j += 1
                    self.modules[-1][1].append(m)
                    i = j
                elif kind == "EVENT" and i + 4 < len(t):
                    self.events.append(int(t[i + 4], 0))
                elif kind in ("XCP_ON_UDP_IP", "XCP_ON_TCP_IP"):
                    port = int(t[i + 3], 0)
                    where = None
                    for k in range(i + 4, min(i + 12, len(t) - 1)):
                        if t[k] in ("ADDRESS", "HOST_NAME"):
                            where = t[k + 1]
                            break
                    self.ip[kind[7:10]] = (port, where)
            i += 1
        if not self.project or not self.modules:
            raise ValueError("%s: no PROJECT with a MODULE" % path)

    def find(self, qualified):
        """(module index, measurement index, record) of "MODULE.NAME" (or "NAME" in any module)."""
        mod, _, name = qualified.rpartition(".")
        for mi, (mname, meas) in enumerate(self.modules):
            if mod and mname != mod:
                continue
            for k, m in enumerate(meas):
                if m["name"] == name:
                    return mi, k, m
        return None


# ---- the messages of the document ----

def ecu_info(m):
    """From the ECU info 0x4300: (time-stamp size, identification bytes, max entry size, DAQ event
    numbers)."""
    word = fe_mod.u32(m, 12)
    ts_size = (word >> 16) & 7
    key = (word >> 8) & 0xFF
    ident = {0: 1, 1: 2, 2: 3, 3: 4}[(key >> 6) & 3]
    max_entry = m[22]
    n = fe_mod.u32(m, 23)
    at = 27 + 13 * n
    ne = fe_mod.u32(m, at)
    events = [k for k in range(ne) if fe_mod.u32(m, at + 4 + 8 * k) & 1]
    # each event's cycle in s (time cycle times 10^(unit - 9)), None where the ECU gives none
    cycles = {k: (m[at + 9 + 8 * k] * 10.0 ** (m[at + 10 + 8 * k] - 9) if m[at + 9 + 8 * k] else None)
              for k in range(ne)}
    return ts_size, ident, max_entry, events, cycles


def by_event(entries, first_event):
    """[(event, entries)]: each measurement on the event its A2L fixes, the others on first_event."""
    groups = {}
    for e in entries:
        ev = e[2]["event"] if e[2]["event"] is not None else first_event
        groups.setdefault(ev, []).append(e)
    return sorted(groups.items())


def daq_config(a2l_name, groups, max_dto, ts_size, ident, max_entry):
    """Message 0x4400: one DAQ list (prescaler 1) per event of groups, its measurements packed into
    ODTs of at most MAX_DTO bytes (identification, and the time stamp in the first)."""
    body = struct.pack(">I", 0) + a2l_name.encode() + b"\0"
    body += struct.pack(">HH", len(groups), 0)
    for number, (event, entries) in enumerate(groups):
        odts, cur, room = [], [], max_dto - ident - ts_size
        for mi, k, m in entries:
            if m["size"] <= 0 or m["size"] > max_entry or m["size"] > max_dto - ident:
                fail("%s: size %d does not fit an ODT entry (at most %d)" % (m["name"], m["size"], max_entry))
            if m["size"] > room:
                odts.append(cur)
                cur, room = [], max_dto - ident
            cur.append((mi, k, m))
            room -= m["size"]
        odts.append(cur)
        body += struct.pack(">HBHB", number, 1, event, len(odts))
        for odt in odts:
            body += struct.pack(">B", len(odt))
            for mi, k, m in odt:
                body += struct.pack(">IBBII", m["addr"], m["ext"], m["size"], mi, k)
    return body


COMMANDS = {0xE2: "SET_DAQ_PTR", 0xE1: "WRITE_DAQ", 0xE0: "SET_DAQ_LIST_MODE", 0xDE: "START_STOP_DAQ_LIST",
            0xDD: "START_STOP_SYNCH", 0xD6: "FREE_DAQ", 0xD5: "ALLOC_DAQ", 0xD4: "ALLOC_ODT",
            0xD3: "ALLOC_ODT_ENTRY", 0xD7: "GET_DAQ_EVENT_INFO"}


def logged_refusals(prog_log):
    """The master's warnings of a command the ECU refused while it programmed the lists (from the
    run's log, which lies beside the program's output)."""
    out = []
    logs = glob.glob(os.path.join(os.path.dirname(prog_log), "demo", "SimOutput", "*", "Log", "*"))
    for n in sorted(logs):
        with open(n, errors="replace") as f:
            for line in f:
                if "refused command" in line:
                    cmd = re.search(r"command 0x([0-9A-Fa-f]{2})", line)
                    name = COMMANDS.get(int(cmd.group(1), 16), "") if cmd else ""
                    out.append(line.split("\t")[-1].strip() + (" (%s)" % name if name else ""))
    return out


def refusals(fe, after):
    """The ECU's refusals the program reported (0x1300 not sent or out of repeats, 0x2000 an
    error answer): "COMMAND (0xNN): ECU error 0xNN" each."""
    out = []
    for m in fe.xcp_msgs[after:]:
        mid = fe_mod.xcp_id(m)
        if mid in (0x1300, 0x2000) and len(m) >= 20:
            cmd, code = fe_mod.u32(m, 12), fe_mod.u32(m, 16)
            out.append("%s (0x%02X): %s 0x%02X" % (COMMANDS.get(cmd, "command"), cmd,
                                                   "ECU error" if mid == 0x2000 else "not answered, result", code))
    return out


# ---- the project copy ----

def set_keys(path, keys, drop=()):
    with open(path) as f:
        lines = [l for l in f.read().splitlines() if l.split(" =")[0].strip() not in keys and
                 l.split(" =")[0].strip() not in drop]
    lines += ["%s = %s" % kv for kv in keys.items()]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def prepare(args, proj):
    """Copies the A2L into the project and writes XCPParameters and XCPDemo for it; returns
    (A2L, ECU name, the chosen entries, host, port, tcp)."""
    cfg = os.path.join(proj, "Data", "Config")
    src = args.a2l or os.path.join(cfg, "DemoECU.a2l")
    try:
        a2l = A2L(src)
    except (OSError, ValueError) as e:
        fail(str(e))
    name = os.path.basename(src)
    if args.a2l:
        shutil.copyfile(src, os.path.join(cfg, name))
        for inc, path in a2l.includes:
            if os.path.isabs(inc):
                continue   # the program reads it where it is
            dst = os.path.normpath(os.path.join(cfg, inc))
            if os.path.relpath(dst, cfg).startswith(".."):
                fail("%s includes %s from outside its folder: copy it by hand" % (src, inc))
            os.makedirs(os.path.dirname(dst), exist_ok=True)
            shutil.copyfile(path, dst)
    ecu = a2l.project
    tcp = args.tcp or ("TCP" in a2l.ip and "UDP" not in a2l.ip)
    port, host = a2l.ip.get("TCP" if tcp else "UDP", a2l.ip.get("UDP", (5555, "127.0.0.1")))
    keys = {"ECU.0.Name": ecu, "ECU.0.ASAP2_File": name, "ECU.0.ASAP2_Filter": "ddict",
            "ECU.0.TransportLayer": "Ethernet"}
    if args.ecu or args.free_ports or tcp:
        if args.ecu:
            host, _, p = args.ecu.rpartition(":")
            port = int(p, 0)
        elif args.free_ports:
            port = free_port(socket.SOCK_STREAM if tcp else socket.SOCK_DGRAM)
        t = "ECU.0.TransportLayer.Ethernet."
        keys["ECU.0.OverrideASAP2"] = "1"
        keys[t + "Port"] = str(port)
        keys[t + "Preferred"] = "tcp" if tcp else "udp"
        if re.fullmatch(r"\d+\.\d+\.\d+\.\d+", host or ""):
            keys[t + "IP"] = host
        elif host:
            keys[t + "HostName"] = host
            keys[t + "IP"] = "0.0.0.0"
    if args.save_mode:
        keys["ECU.0.SaveMode"] = args.save_mode
    set_keys(os.path.join(cfg, "XCPParameters"), keys, drop=() if not args.a2l else ("DAQParameters",))
    if args.a2l:
        tr = os.path.join(proj, "Data", "TestRun", "XCPDemo")
        with open(tr) as f:
            text = f.read()
        text = text.replace("XCP.DemoECU.Engine.* XCP.DemoECU.Time.DAQ UserOut_00", "XCP.%s.*" % ecu)
        with open(tr, "w") as f:
            f.write(text)
    wanted = args.measure or ["%s.%s" % (a2l.modules[0][0], m["name"]) for m in a2l.modules[0][1]]
    entries = []
    for q in wanted:
        hit = a2l.find(q)
        if not hit or hit[2]["addr"] is None:
            fail("%s: no measurement %s with an ECU_ADDRESS" % (src, q))
        entries.append(hit)
    return a2l, ecu, name, entries, host, port, tcp


def main():
    ap = argparse.ArgumentParser(description="Measures an XCP ECU from a test run through the program's front-end "
                                             "messages (see the module's text and xcp/README.md).")
    ap.add_argument("examples", help="the demo project (examples/demo, or the folder above it); a copy is run")
    ap.add_argument("--exe", help="the program (default: $KESTRION, else build/*/app/kestrion)")
    ap.add_argument("--a2l", help="measure this ECU description instead of the demo ECU (copied with its includes)")
    ap.add_argument("--ecu", metavar="HOST:PORT", help="the ECU's address instead of the A2L's")
    ap.add_argument("--tcp", action="store_true", help="prefer XCP on TCP")
    ap.add_argument("--measure", action="append", metavar="MODULE.NAME",
                    help="a measurement to acquire (repeatable; default every measurement of the first module)")
    ap.add_argument("--rising", action="append", default=[], metavar="MODULE.NAME",
                    help="a measurement whose value must rise over the run (repeatable)")
    ap.add_argument("--no-slave", action="store_true", help="measure an ECU that runs already (no xcp_slave.py)")
    ap.add_argument("--tstop", type=float, default=10, help="simulated seconds of the run (default 10)")
    ap.add_argument("--free-ports", action="store_true", help="the started slave on a free port")
    ap.add_argument("--yux-port", type=int, metavar="N",
                    help="the program's front-end port (default: YUXPORT, else a free port)")
    ap.add_argument("--save-mode", choices=("on", "zip", "zip transpose"),
                    help="also store the acquisition in the XCP storage (ECU.0.SaveMode); its file must hold records")
    ap.add_argument("--keep", action="store_true", help="keep the project copy and print where it is")
    args = ap.parse_args()
    root = os.path.dirname(os.path.dirname(HERE))
    exe = args.exe or os.environ.get("KESTRION") or find_exe(root)
    exe = os.path.abspath(exe) if exe else exe
    if not exe:
        fail("no program: give --exe")
    if args.a2l:
        args.a2l = os.path.abspath(args.a2l)
    examples = args.examples
    if not os.path.isdir(os.path.join(examples, "Data")) and os.path.isdir(os.path.join(examples, "demo")):
        examples = os.path.join(examples, "demo")
    tmp = tempfile.mkdtemp(prefix="ks_xcp_demo_")
    slave = prog = None
    try:
        proj = os.path.join(tmp, "demo")
        shutil.copytree(examples, proj, symlinks=True, ignore=shutil.ignore_patterns("SimOutput"))
        a2l, ecu, a2l_name, entries, host, port, tcp = prepare(args, proj)
        if args.yux_port is not None:
            yux_port = args.yux_port
        elif os.environ.get("YUXPORT", "0") not in ("", "0"):
            yux_port = int(os.environ["YUXPORT"])
        else:
            yux_port = free_port()
        if not args.no_slave:
            # the slave's second event where the description has it, so that both agree
            cmd = [sys.executable, os.path.join(HERE, "xcp_slave.py"), "--port", str(port)] + \
                (["--event-100ms"] if 1 in a2l.events else []) + (["--tcp"] if tcp else [])
            slave = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            slave.stdout.readline()
        global PROG_LOG
        prog_log = PROG_LOG = os.path.join(tmp, "program.log")
        env = dict(os.environ, YUXPORT=str(yux_port))
        with open(prog_log, "w") as lf:
            prog = subprocess.Popen([exe, "-projectdir", proj, "-tstop", "%g" % args.tstop, "-kv", "SimParam.TAccel=1"],
                                    cwd=tmp, env=env, stdout=lf, stderr=subprocess.STDOUT)
        run(prog, prog_log, yux_port, a2l_name, entries, demo=not args.a2l)
        check_result(proj, prog_log, ecu, entries, args.rising, demo=not args.a2l, own_slave=slave is not None)
        if args.save_mode:
            check_storage(proj, prog_log)
    except (OSError, RuntimeError, ValueError, subprocess.SubprocessError) as e:
        fail("%s: %s" % (type(e).__name__, e))
    finally:
        if prog is not None:
            if prog.poll() is None:
                prog.kill()
            prog.wait()
        if slave:
            try:
                slave.stdin.write("quit\n")
                slave.stdin.flush()
            except OSError:
                pass
            try:
                slave.wait(timeout=5)
            except subprocess.TimeoutExpired:
                slave.kill()
        if args.keep:
            print("xcp_demo: the project copy, the program's output and its results are kept in %s" % tmp)
        else:
            shutil.rmtree(tmp, ignore_errors=True)
    print("xcp_demo: all checks passed")


def run(prog, prog_log, yux_port, a2l_name, entries, demo):
    fe = fe_mod.FrontEnd(yux_port, timeout=30, alive=lambda: prog.poll() is None)
    if not fe.wait_state(fe_mod.IDLE, 30):
        fail("program not idle", prog_log)
    ecu = struct.pack(">I", 0)
    fe.app(fe_mod.xcp(0x5100, ecu))          # 1. the next start waits for this ECU
    fe.simstart("XCPDemo")                   # 2.
    if fe.wait_xcp(0x4100, 30) is None:
        fail("no ready message of the ECU set-up", prog_log)
    fe.app(fe_mod.xcp(0x0100))               # 3. the ECU list: MAX_DTO
    lst = fe.wait_xcp(0x0100, 5)
    if lst is None:
        fail("no ECU list", prog_log)
    p = 16
    for _ in range(3):                       # name, ASAP2 file, transport
        p = lst.index(b"\0", p) + 1
    max_dto = fe_mod.u32(lst, p + 4)
    mark = len(fe.xcp_msgs)
    fe.app(fe_mod.xcp(0x00FF, ecu))          # 4. connect
    if fe.wait_xcp(0x0200, 10, lambda m: fe_mod.u32(m, 12) == 2, mark) is None:
        fail("not connected", prog_log)
    fe.app(fe_mod.xcp(0x4200, ecu))          # 5. DAQ properties
    info = fe.wait_xcp(0x4300, 10)
    if info is None:
        fail("no ECU info", prog_log)
    ts_size, ident, max_entry, events, cycles = ecu_info(info)
    groups = by_event(entries, events[0] if events else 0)
    for event, ents in groups:
        for _, _, m in ents:
            m["cycle"] = cycles.get(event)
    for number, (event, ents) in enumerate(groups):
        print("xcp_demo: DAQ list %d on event %d: %s" % (number, event, " ".join(m["name"] for _, _, m in ents)))
    mark = len(fe.xcp_msgs)
    fe.app(fe_mod.xcp(0x4400, daq_config(a2l_name, groups, max_dto, ts_size, ident, max_entry)))   # 6.
    prog_msg = fe.wait_xcp(0x4400, 10, after=mark)
    if prog_msg is None or fe_mod.u32(prog_msg, 12) != 0:
        err = fe.wait_xcp(0x0400, 0.1, after=mark)
        refused = refusals(fe, mark) + logged_refusals(prog_log)
        if refused:
            fail("the ECU refused the DAQ lists: %s" % "; ".join(refused), prog_log)
        fail("DAQ lists not programmed%s" % (" (error %d)" % fe_mod.u32(err, 12) if err else ""), prog_log)
    fe.app(fe_mod.xcp(0x4500, ecu))          # 7. start acquisition
    if fe.wait_xcp(0x4500, 10) is None:
        fail("acquisition not started", prog_log)
    if not fe.wait_state(fe_mod.SIMULATE, 30):
        fail("the run did not start", prog_log)
    if demo:
        setpoint_write(fe, ecu, prog_log)
    if not fe.wait_state(fe_mod.IDLE, 60 + 2 * 10):
        fail("the run did not end", prog_log)
    fe.app(fe_mod.xcp(0x0300, ecu))          # 8. stop and disconnect
    fe.app(fe_mod.tag8("quit"))
    try:
        prog.wait(timeout=30)
    except subprocess.TimeoutExpired:
        fail("the program did not quit", prog_log)
    if prog.returncode != 0:   # a sanitizer's report ends it with its own code
        fail("the program ended with exit code %d" % prog.returncode, prog_log)


def setpoint_write(fe, ecu, prog_log):
    """Watches the Setpoint, then writes 250 raw (25.0 physical) into it with a raw SHORT_DOWNLOAD."""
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


def check_result(proj, prog_log, ecu, entries, rising, demo, own_slave):
    host = os.path.join(proj, "SimOutput")
    # the host's folder (the XCP storage's files lie beside it)
    hostdir = [os.path.join(host, n) for n in os.listdir(host) if os.path.isdir(os.path.join(host, n))][0]
    dats = [n for n in os.listdir(hostdir) if n.endswith(".dat")]
    if not dats:
        fail("no result file", prog_log)
    with open(os.path.join(hostdir, dats[0])) as f:
        lines = f.read().splitlines()
    names = lines[0].split("\t")
    rows = [[float(v) for v in l.split("\t")] for l in lines[2:] if l]
    col = {n: i for i, n in enumerate(names)}
    daq = "XCP.%s.Time.DAQ" % ecu
    if daq not in col:
        fail("result lacks %s" % daq, prog_log)
    d = [r[col[daq]] for r in rows]
    live = [i for i in range(len(rows)) if d[i] > 0]
    if len(live) < 2:
        fail("no data packets decoded", prog_log)
    i0, i1 = live[0], live[-1]
    if not d[i1] > d[i0]:
        fail("Time.DAQ does not rise", prog_log)
    for mi, k, m in entries:
        q = "XCP.%s.%s.%s" % (ecu, m["module"], m["name"])
        if q not in col:
            fail("result lacks %s" % q, prog_log)
        v = [r[col[q]] for r in rows]
        print("xcp_demo: %s from %g to %g over %.1f s of DAQ time" % (q, v[i0], v[i1], d[i1] - d[i0]))
        if "%s.%s" % (m["module"], m["name"]) in rising:
            back = [i for i, j in zip(live, live[1:]) if v[j] < v[i]]
            if back or not v[i1] > v[i0]:
                fail("%s does not rise (%d steps back)" % (q, len(back)), prog_log)
            # a rising value moves once per sample of its DAQ list: at its event's rate
            if m.get("cycle"):
                steps = sum(1 for i, j in zip(live, live[1:]) if v[j] != v[i])
                rate = steps / (d[i1] - d[i0])
                if abs(rate * m["cycle"] - 1) > 0.3:
                    fail("%s changes %.1f times a second, its event every %g s" % (q, rate, m["cycle"]), prog_log)
    logs = os.path.join(hostdir, "Log")
    text = ""
    for n in sorted(os.listdir(logs)) if os.path.isdir(logs) else []:
        with open(os.path.join(logs, n), errors="replace") as f:
            text += f.read()
    if any(l.startswith("ERROR") for l in text.splitlines()):
        fail("the run logged an error", prog_log)
    if "mismatch" in text:
        msg = "the ECU's answers disagree with its A2L:\n" + "\n".join(
            l for l in text.splitlines() if "mismatch" in l or l.startswith("\t"))
        if own_slave:
            fail(msg, prog_log)
        print("xcp_demo: " + msg)
    if not demo:
        return
    t = [r[col["Time"]] for r in rows]
    c = [r[col["XCP.DemoECU.Engine.Counter"]] for r in rows]
    u = [r[col["UserOut_00"]] for r in rows]
    bad = [i for i in range(len(rows)) if abs(u[i] - 0.01 * c[i]) > 1e-9 * max(1.0, abs(c[i]))]
    if bad:
        fail("UserOut_00 differs from 0.01 x Counter in %d rows (first at t=%g)" % (len(bad), t[bad[0]]), prog_log)
    # The ECU counts on its own clock, which the DAQ time carries: a program that runs behind
    # real time on a loaded machine sees more counts per simulated second, not per ECU second.
    rate = (c[i1] - c[i0]) / (d[i1] - d[i0])
    if abs(rate - 100) > 3:
        fail("Counter rises by %.1f per second of DAQ time" % rate, prog_log)
    print("xcp_demo: Counter %.1f per s over %.1f s, %d rows" % (rate, t[i1] - t[i0], len(rows)))


def check_storage(proj, prog_log):
    """The XCP storage's file of the run: an MF4 file (finished) with records in a channel group."""
    host = os.path.join(proj, "SimOutput")
    files = [os.path.join(d, n) for d, _, ns in os.walk(host) for n in ns if n.endswith(".mf4")]
    if not files:
        fail("no XCP storage file (.mf4) below %s" % host, prog_log)
    for path in files:
        with open(path, "rb") as f:
            buf = f.read()
        if buf[:8] != b"MDF     ":
            fail("%s is not a finished MDF file (%r)" % (path, buf[:8]), prog_log)
        n = buf.count(b"##DT") + buf.count(b"##DZ")
        if n == 0:
            fail("%s holds no data block" % path, prog_log)
        print("xcp_demo: XCP storage %s (%d bytes, %d data blocks)" % (os.path.basename(path), len(buf), n))


if __name__ == "__main__":
    main()

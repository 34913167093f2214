#!/usr/bin/env python3
"""Two coupled instances of the program on the demo project: the master is started with
"-SimNet 0" in (a copy of) the project; over shared memory it starts its partner SimNet01
itself, over UDP (--udp, free ports on 127.0.0.1 unless --udp-ports gives two) this script starts
it. The master's front-end port is --yux-port, else $YUXPORT, else a free one. Once the partner
reports ("SimNet.Vhcl.SimNet01.CycleNo" rises in the master) the front end sends "simstart
SimNetBase";
after the run the master is told to quit, and both must end.

With --check the master's result (stored as ascii) is checked: the traffic object Ego1 stays
within 0.05 m (plus its height offset in z) of the position the partner reported, both result
infos name the application, its role and the roles. With --kill S the partner is killed S seconds
into the run; the master must end its run with the SimNet error and exit. With --flood N (over
UDP) a stranger on another loopback address sends N datagrams a second to both applications' ports
from before the start to the end: the run must still reach its end at about real time, with the
strangers only counted.

Usage: simnet_demo.py <kestrion> [--project DIR] [--udp] [--tstop S] [--check] [--kill S]
                      [--shm-timeout S] [--runs N] [--flood N] [--yux-port N]
                      [--udp-ports P0 P1] [--keep]"""
import argparse
import glob
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "xcp", "tools"))
import xcp_frontend as fe_mod  # noqa: E402

SUBSCRIBE, SUBACK, DATA = 0x04, 0x85, 0x86


def free_port(kind=socket.SOCK_STREAM):
    s = socket.socket(socket.AF_INET, kind)
    s.bind(("127.0.0.1", 0))
    p = s.getsockname()[1]
    s.close()
    return p


def subscribe(fe, names, interval=50):
    body = struct.pack(">BBHI", 0, 0, interval, len(names))
    for n in names:
        body += fe_mod.str16(n)
    fe.send(SUBSCRIBE, body)


def wait_partner(fe, timeout):
    """Reads DATA of "SimNet.Vhcl.SimNet01.CycleNo" until it rises; False after the time-out."""
    subscribe(fe, ["SimNet.Vhcl.SimNet01.CycleNo"])
    end = time.time() + timeout
    seq, first = None, None
    while time.time() < end:
        kind, _, body = fe.frame(0.5)
        if kind == SUBACK:
            seq = struct.unpack(">I", body[:4])[0]
            idx = struct.unpack(">i", body[16:20])[0]
            if idx < 0:
                return False
        elif kind == DATA and seq is not None and struct.unpack(">I", body[:4])[0] == seq:
            value = struct.unpack(">I", body[12:16])[0]
            if first is None:
                first = value
            elif value > first:
                subscribe(fe, [])
                return True
    return False


def read_ascii(path):
    with open(path) as f:
        lines = f.read().splitlines()
    names = lines[0].split("\t")   # then a line of units
    rows = [[float(v) for v in l.split("\t")] for l in lines[2:] if l.strip()]
    return names, rows


def read_info(path):
    keys = {}
    with open(path, errors="replace") as f:
        for line in f:
            m = re.match(r"^(\S+)\s*=\s*(.*)$", line.rstrip("\n"))
            if m:
                keys[m.group(1)] = m.group(2)
    return keys


def prepare(args, tmp):
    proj = os.path.join(tmp, "demo")
    shutil.copytree(args.project, proj, ignore=shutil.ignore_patterns("SimOutput"))
    par = os.path.join(proj, "Data", "Config", "SimNetParameters")
    with open(par) as f:
        text = f.read()
    if args.udp:
        text = re.sub(r"(?m)^Mode = .*$", "Mode = 2", text)
        if not args.udp_ports:
            args.ports = [free_port(socket.SOCK_DGRAM), free_port(socket.SOCK_DGRAM)]
        else:
            args.ports = args.udp_ports
        for i, p in enumerate(args.ports):
            text += "SimNet%02d.Port = %d\nSimNet%02d.Address = 127.0.0.1\n" % (i, p, i)
        text += "Sync.Timeout = %g\n" % args.sync_timeout
    if args.shm_timeout:
        text = re.sub(r"(?m)^ShM.Timeout = .*$", "ShM.Timeout = %g" % args.shm_timeout, text)
    with open(par, "w") as f:
        f.write(text)
    if args.check:
        tr = os.path.join(proj, "Data", "TestRun", "SimNetBase")
        for name in ("SimNetBase", "SimNetBase_Ego0", "SimNetBase_Ego1"):
            p = os.path.join(proj, "Data", "TestRun", name)
            with open(p) as f:
                t = f.read()
            with open(p, "w") as f:
                t = re.sub(r"(?m)^DStore\.Format = .*$", "DStore.Format = ascii", t)
                # the coupling's quantities exist only with "-SimNet"
                f.write(re.sub(r"(?m)^(\tSC\.CycleNo .*)$", r"\1 SimNet.Vhcl.SimNet01.Fr1A.*", t))
    return proj


class Flood:
    """A stranger sending `rate` datagrams a second of 1400 bytes to the given ports of 127.0.0.1,
    from 127.0.0.2 (another address than the partners'), until stopped."""

    def __init__(self, ports, rate):
        self.ports, self.rate, self.sent = ports, rate, 0
        self.stop = threading.Event()
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.2", 0))
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        data = b"\x5a" * 1400
        t0 = time.time()
        while not self.stop.is_set():
            due = int((time.time() - t0) * self.rate)
            while self.sent < due:
                for p in self.ports:
                    try:
                        self.sock.sendto(data, ("127.0.0.1", p))
                    except OSError:
                        pass
                self.sent += 1
            time.sleep(0.001)

    def end(self):
        self.stop.set()
        self.thread.join()
        self.sock.close()
        return self.sent


def partner_pids(master_pid):
    """The partner processes the master started (shared memory)."""
    out = subprocess.run(["ps", "-o", "pid=,ppid=,args=", "-e"], stdout=subprocess.PIPE, text=True).stdout
    pids = []
    for line in out.splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3 and int(parts[1]) == master_pid and "-SimNet" in parts[2]:
            pids.append(int(parts[0]))
    return pids


def main():
    ap = argparse.ArgumentParser(description="Two coupled instances of the program on the demo project "
                                             "(see the module's text).")
    ap.add_argument("exe", help="the program (build/release/app/kestrion)")
    ap.add_argument("--project", default=os.path.join(HERE, "..", "..", "examples", "demo"),
                    help="the project to copy and run (default examples/demo)")
    ap.add_argument("--udp", action="store_true", help="couple over UDP (default: shared memory)")
    ap.add_argument("--tstop", type=float, default=3.0, help="simulated seconds of the run (default 3)")
    ap.add_argument("--check", action="store_true", help="check the master's result against the partner's")
    ap.add_argument("--kill", type=float, default=0.0, metavar="S",
                    help="kill the partner S s into the run; the master must end with the SimNet error")
    ap.add_argument("--shm-timeout", type=float, default=0.0, metavar="S",
                    help="ShM.Timeout of the SimNet parameters (0: the project's value)")
    # A kill test measures the time-out, so it stays short there; a coupled run that checks its
    # results waits long enough for a partner on a loaded machine (a sanitizer build beside
    # other builds can stall it for seconds).
    ap.add_argument("--sync-timeout", type=float, default=None, metavar="S",
                    help="Sync.Timeout of the SimNet parameters over UDP (default 2 s with --kill, else 20 s)")
    ap.add_argument("--runs", type=int, default=1, help="coupled runs one after the other (default 1)")
    ap.add_argument("--flood", type=float, default=0.0, metavar="N",
                    help="strangers' datagrams a second sent to both applications' ports during the run (UDP only)")
    ap.add_argument("--yux-port", type=int, metavar="N",
                    help="the master's front-end port (default: $YUXPORT when set, else a free one)")
    ap.add_argument("--udp-ports", type=int, nargs=2, metavar=("P0", "P1"),
                    help="the two applications' UDP ports with --udp (default: free ones)")
    ap.add_argument("--keep", action="store_true", help="keep the temporary folder and print where it is")
    args = ap.parse_args()
    if args.udp_ports and not args.udp:
        ap.error("--udp-ports needs --udp")
    if args.sync_timeout is None:
        args.sync_timeout = 2.0 if args.kill else 20.0
    exe = os.path.abspath(args.exe)
    tmp = tempfile.mkdtemp(prefix="ks_simnet_demo_")
    failures = []
    procs = []
    try:
        proj = prepare(args, tmp)
        if args.yux_port is not None:
            yux = args.yux_port
        elif os.environ.get("YUXPORT", "0") not in ("", "0"):
            yux = int(os.environ["YUXPORT"])
        else:
            yux = free_port()
        env = dict(os.environ, YUXPORT=str(yux), USER="ksdemo%d" % os.getpid())
        mlog = open(os.path.join(tmp, "master.out"), "w")
        master = subprocess.Popen([exe, "-SimNet", "0", "-tstop", str(args.tstop), "-kv", "SimParam.TAccel=1"],
                                  cwd=proj, env=env, stdout=mlog, stderr=subprocess.STDOUT)
        procs.append(master)
        if args.udp:
            slog = open(os.path.join(tmp, "partner.out"), "w")
            procs.append(subprocess.Popen([exe, "-SimNet", "01"], cwd=proj, env=dict(env, YUXPORT="0"),
                                          stdout=slog, stderr=subprocess.STDOUT))
        fe = fe_mod.FrontEnd(yux, timeout=60, alive=lambda: master.poll() is None)
        if not fe.wait_state(fe_mod.IDLE, 60):
            raise RuntimeError("the master did not become idle")
        if not wait_partner(fe, 60):
            raise RuntimeError("the partner did not report")
        partner = procs[1].pid if args.udp else None
        if not args.udp:
            found = partner_pids(master.pid)
            partner = found[0] if found else None
        flood = Flood(args.ports, args.flood) if args.udp and args.flood else None
        t0 = time.time()
        fe.simstart("SimNetBase")
        if not fe.wait_state(fe_mod.SIMULATE, 60):
            raise RuntimeError("the master did not reach Simulate")
        if args.kill:
            fe.wait(lambda: False, args.kill)
            if partner:
                os.kill(partner, signal.SIGKILL)
            tk = time.time()
        ended = fe.wait(lambda: fe.state is not None and fe.state != fe_mod.SIMULATE, args.tstop + 60)
        if not ended:
            failures.append("the master's run did not end")
        if flood:
            t_run = time.time() - t0
            n = flood.end()
            print("simnet_demo: %d datagrams a port from a stranger in %.1f s" % (n, t_run))
            # the run goes at real time: a start of a few seconds plus tstop, not a multiple of it
            if t_run > args.tstop + 15:
                failures.append("the flooded run took %.1f s for %g s simulated" % (t_run, args.tstop))
        for n in range(1, args.runs):
            # the coupled scene again, once both are idle
            if not fe.wait_state(fe_mod.IDLE, 60) or not wait_partner(fe, 60):
                failures.append("run %d: the applications did not become idle" % (n + 1))
                break
            fe.simstart("SimNetBase")
            if not fe.wait_state(fe_mod.SIMULATE, 60):
                failures.append("run %d: the master did not reach Simulate" % (n + 1))
                break
            if not fe.wait(lambda: fe.state is not None and fe.state != fe_mod.SIMULATE, args.tstop + 60):
                failures.append("run %d: the master's run did not end" % (n + 1))
        if args.kill:
            delay = time.time() - tk
            print("simnet_demo: the master's run ended %.2f s after the kill" % delay)
            if args.udp:
                if delay > args.sync_timeout + 1:
                    failures.append("the run ended %.2f s after the kill, Sync.Timeout is %g s" % (delay, args.sync_timeout))
            elif args.shm_timeout and not (args.shm_timeout - 0.2 <= delay <= args.shm_timeout + 2):
                failures.append("the run ended %.2f s after the kill, ShM.Timeout is %g s" % (delay, args.shm_timeout))
        fe.wait_state(fe_mod.IDLE, 60)
        fe.app(fe_mod.tag8("quit"))
        if args.udp:
            # over UDP a partner outlives the master's leaving: it is told to end
            master.wait(timeout=30)
            if procs[1].poll() is None:
                procs[1].send_signal(signal.SIGTERM)
        for p in procs:
            try:
                p.wait(timeout=30)
            except subprocess.TimeoutExpired:
                failures.append("process %d did not end" % p.pid)
        if partner and not args.udp:
            for _ in range(100):
                if not os.path.exists("/proc/%d" % partner) or \
                        open("/proc/%d/stat" % partner).read().split()[2] == "Z":
                    break
                time.sleep(0.1)
            else:
                failures.append("the partner did not end")
        print("simnet_demo: run of %.1f s" % (time.time() - t0))
        check(args, proj, tmp, failures)
        sanitizer_reports(tmp, failures)
    except Exception as e:  # noqa: BLE001
        failures.append(str(e))
    finally:
        for p in procs:
            if p.poll() is None:
                p.kill()
                p.wait()
        leftovers = glob.glob("/dev/shm/*KS_SimNet-ksdemo%d*" % os.getpid())
        if leftovers:
            failures.append("/dev/shm holds %s" % leftovers)
        if failures or args.keep:
            print("simnet_demo: files in", tmp)
            for log in glob.glob(os.path.join(tmp, "demo", "SimOutput", "*", "Log", "*")) + \
                    glob.glob(os.path.join(tmp, "demo", "*.log")):
                print("----", log)
                with open(log, errors="replace") as f:
                    print("".join(l for l in f if l.startswith(("ERROR", "WARNING")))[:4000])
        else:
            shutil.rmtree(tmp, ignore_errors=True)
    for f in failures:
        print("FAILED:", f)
    if not failures:
        print("simnet_demo: all checks passed")
    return 1 if failures else 0


def logs(proj):
    text = {}
    for log in glob.glob(os.path.join(proj, "SimOutput", "*", "Log", "*")) + glob.glob(os.path.join(proj, "*.log")):
        with open(log, errors="replace") as f:
            text[os.path.basename(log)] = f.read()
    return text


def sanitizer_reports(tmp, failures):
    """A sanitizer's report in the output of either application (the shared-memory partner
    writes into the master's) fails the run, also where the build lets the program go on."""
    marks = ("WARNING: ThreadSanitizer", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")
    for name in ("master.out", "partner.out"):
        path = os.path.join(tmp, name)
        if not os.path.exists(path):
            continue
        with open(path, errors="replace") as f:
            text = f.read()
        for m in marks:
            if m in text:
                failures.append("%s: %d sanitizer reports (%s)" % (name, text.count(m), m))


def check(args, proj, tmp, failures):
    def expect(cond, what):
        if not cond:
            failures.append(what)

    all_logs = logs(proj)
    if args.kill:
        text = "\n".join(all_logs.values())
        want = ("SimNet00: Error during data exchange with other applications!" if args.udp
                else "SimNet00: Error during synchronization with other applications!")
        expect(want in text, "the master logs %r" % want)
        return
    if not args.check:
        return
    for name, text in all_logs.items():
        errs = [l for l in text.splitlines() if l.startswith("ERROR")]
        expect(not errs, "no error in %s (%s)" % (name, errs[:3]))
    infos = glob.glob(os.path.join(proj, "SimOutput", "**", "*.info"), recursive=True)
    roles = {}
    for path in infos:
        keys = read_info(path)
        if "SimNet.Result.Role" in keys:
            roles[keys["SimNet.Result.Role"]] = (path, keys)
    expect(set(roles) == {"Ego0", "Ego1"}, "result infos of both roles (got %s)" % sorted(roles))
    for role, (path, keys) in roles.items():
        expect(keys.get("SimNet.Result.Roles") == "Ego0 Ego1", "%s: SimNet.Result.Roles = Ego0 Ego1" % role)
        expect(keys.get("SimNet.Result.AppID") == ("00" if role == "Ego0" else "01"), "%s: its AppID" % role)
    if "Ego1" in roles and os.path.exists(roles["Ego1"][0][:-len(".info")]):
        # stored in mode 1 (collect): nothing is saved without a save command
        _, prow = read_ascii(roles["Ego1"][0][:-len(".info")])
        expect(not prow, "the partner stores in mode 1 (%d rows saved)" % len(prow))
    if "Ego0" not in roles:
        return
    dat = roles["Ego0"][0][:-len(".info")]
    if not os.path.exists(dat):
        expect(False, "the master's result %s" % dat)
        return
    names, rows = read_ascii(dat)
    need = ["Traffic.Ego1.tx", "Traffic.Ego1.ty", "Traffic.Ego1.tz", "SimNet.Vhcl.SimNet01.Fr1A.tx_0",
            "SimNet.Vhcl.SimNet01.Fr1A.ty_0", "SimNet.Vhcl.SimNet01.Fr1A.tz_0"]
    for n in need:
        expect(n in names, "the result stores %s" % n)
    if any(n not in names for n in need):
        return
    ix = [names.index(n) for n in need]
    # rows right after a new report: the report was measured tStart (1) cycle earlier
    pairs, prev = [], None
    for r in rows:
        rep = r[ix[3]]
        if prev is not None and rep != prev:
            pairs.append((r[ix[0]] - r[ix[3]], r[ix[1]] - r[ix[4]], r[ix[2]] - r[ix[5]]))
        prev = rep
    compared = len(pairs)
    worst = 0.0
    if pairs:
        # the object's origin lies half its height plus its offset above the vehicle's
        dzs = sorted(p[2] for p in pairs)
        off = dzs[len(dzs) // 2]
        expect(0 <= off < 3, "a height offset of the object (got %g m)" % off)
        worst = max(max(abs(p[0]), abs(p[1]), abs(p[2] - off)) for p in pairs)
    expect(compared > 10, "the partner's reports change during the run (%d)" % compared)
    expect(worst < 0.05, "Ego1 stays within 0.05 m of the reported position (worst %.4f m)" % worst)
    print("simnet_demo: %d reports compared, worst deviation %.4f m" % (compared, worst))


if __name__ == "__main__":
    sys.exit(main())

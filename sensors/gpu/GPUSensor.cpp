/* The GPU sensor processes (see sensors/gpu/GPUSensor.h). */
#include "sensors/gpu/GPUSensor.h"

#include "comm/Yux.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "sensors/FSpaceSensor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <netdb.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Keeps the table of GPU sensor processes that exchange jobs and results with the simulation over
// the message layer. Start-up stores and parses the front end's message, drops stale instances,
// connects to or spawns the wanted processes and lets them register. Kinds of sensor then claim
// instances with Assign, set their sizes and have buffers allocated. In the run, JobStart stamps
// the cycles of a job, RecvResult fills the buffer, and WaitResults blocks when a result is due
// and hands it to the function of its type. The shared state sits in gs, and nUsed must follow the
// instance states.
extern char** environ;

// The calls into the message layer go through this table so that they can be replaced, as a test
// does with SetBigAppMsgSize. Lock and Unlock start out null, and TableLock leaves out a null one.
tGPUSensorComm GPUSensorComm = {
    YuxsIsClientUp, YuxsMtSetOption, YuxsMtWaitIO, YuxsMtPoll, YuxsMtSetBigAppMsgSize,
    YuxsMtGetLastAppMsgBuf, YuxsMtClientKind, nullptr, nullptr,
};

namespace {

// Each member is released the way it was obtained: Host comes from strdup, ResultBuf from new[]
// and the instance from new.
struct InstanceFree {
    void operator()(tGPUSensor* g) const
    {
        std::free(g->Host);
        delete[] g->ResultBuf;
        delete g;
    }
};
using tInstPtr = std::unique_ptr<tGPUSensor, InstanceFree>;

/* The start thread's hold on the instance table against a registration in the main thread's
 * message pump. */
struct TableLock {
    // The functions that hold this lock do not call others that take it, so it need not be
    // recursive. Keep it that way: DeclQuants, for instance, calls the local declQuants for each
    // instance and not BindQuants, which would lock again.
    TableLock()
    {
        if (GPUSensorComm.Lock)
            GPUSensorComm.Lock();
    }
    ~TableLock()
    {
        if (GPUSensorComm.Unlock)
            GPUSensorComm.Unlock();
    }
    // A copy would unlock a second time when it is destroyed.
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;
};

struct {
    // The table holds pointers, so an instance keeps its address when the table grows or is
    // sorted. A pointer got from Assign ends with the purge in DeclQuants, with Init or with
    // Cleanup.
    std::vector<tInstPtr> table;
    // Capacity granted so far. Register doubles it (8, 16, 32 and so on) and refuses a new
    // instance once the doubled value would exceed GPUSENSOR_MAX.
    size_t room = 0;
    int maxCount = 0;          /* registrations to wait for */
    // Set by CountUsed from the Ready instances and lowered by disable; WaitResults returns at
    // once when it is 0.
    int nUsed = 0;
    double timeout = 2.0;
    int startSensors = 0;
    // Tells Assign whether an empty table is normal (New has run and found no sensors) or a sign
    // that New was never called.
    int setUpDone = 0;
    // Raw copy of the front end's message, kept because it arrives before New parses it.
    std::vector<char> startupMsg;
    tInfo* startupInf = nullptr;
    // Targets for the dictionary quantities while no instance may be referenced, one for each of
    // the three quantities.
    double dummy[3] = {0, 0, 0};
    char label[300] = "";
    // Indexed by the sensor type, as KindNames is. Only the first entry is preset; the other kinds
    // enter theirs through SetResultFunc, and a null entry makes WaitResults log an error.
    tGPUSensorResultFunc resultFn[6] = {FSpaceSensor_Result, nullptr, nullptr, nullptr, nullptr, nullptr};
    std::vector<pid_t> children;   /* locally started processes not yet reaped; outlive Cleanup */
} gs;

// Indexed by the state value, so the order must match the GPUState constants; StateName accepts 0
// to 7 to fit these eight entries.
const char* const StateNames[] = {"Disabled", "Unused", "Assigned", "Ready", "Processing",
                                  "ProcessingFirst", "ProcessingTooLong", "Buffering"};
const char* const KindNames[] = {"FSpace", "USonicRSI", "RadarRSI", "LidarRSI", "", "RadarRSILeg"};

// The states an instance passes through after CountUsed has counted it. Only when leaving one of
// these may disable lower nUsed.
bool inUse(int st)
{
    return st == GPUState_Ready || st == GPUState_Processing || st == GPUState_ProcessingFirst ||
           st == GPUState_Buffering;
}

void setState(tGPUSensor* g, int st)
{
    g->State = st;
    if (simCore.LogGPUSensor)
        Log("GPUSensors: %s: state changed to '%s'\n", SimCore_GPUSensor_Label(g), SimCore_GPUSensor_StateName(st));
}

void disable(tGPUSensor* g, const char* reason)
{
    LogErrF(EC_GPUSensor, "GPUSensor %s: %s", SimCore_GPUSensor_Label(g), reason);
    // Must be read before setState overwrites the state. An instance that is already Disabled
    // gives false here, so disabling it twice lowers the count once.
    const bool used = inUse(g->State);
    setState(g, GPUState_Disabled);
    if (used)
        gs.nUsed--;
    if (simCore.LogGPUSensor)
        Log("GPUSensors: nGPUSensorsUsed=%d\n", gs.nUsed);
}

/* The first network address of a host name; false when it cannot be resolved. */
bool resolve(const char* host, sockaddr_storage* out, socklen_t* outLen)
{
    addrinfo hints{};
    // IPv4 only: sameAddress and ConnectRequest read the result as a sockaddr_in.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (host == nullptr || getaddrinfo(host, nullptr, &hints, &res) != 0 || res == nullptr)
        return false;
    // No service was asked for, so the port in the copied address is 0 and the caller has to fill
    // it in.
    std::memcpy(out, res->ai_addr, res->ai_addrlen);
    *outLen = res->ai_addrlen;
    freeaddrinfo(res);
    return true;
}

// Compares the IPv4 address alone. Ports are compared separately by the caller, since resolve does
// not supply one.
bool sameAddress(const sockaddr_storage& a, const sockaddr_storage& b)
{
    const auto& x = reinterpret_cast<const sockaddr_in&>(a);
    const auto& y = reinterpret_cast<const sockaddr_in&>(b);
    return x.sin_addr.s_addr == y.sin_addr.s_addr;
}

// Binds the three dictionary quantities of one instance either to its own fields or to gs.dummy.
// The dictionary works with the addresses, so they have to point at the dummies before an instance
// is freed.
void declQuants(tGPUSensor* g, int toDummies)
{
    tDDictPrefix* p = DDictPrefixNew("SC.GPUSensor.%d.", g->ID);
    DDefDouble4(p, "TimeJobStart", "s", toDummies ? &gs.dummy[0] : &g->TimeJobStart, 0);
    DDefDouble4(p, "TimeJobFinish", "s", toDummies ? &gs.dummy[1] : &g->TimeJobFinish, 0);
    DDictPrefixSet(p, "TGPU.GPUSensor.%d.", g->ID);
    DDefDouble4(p, "Total", "s", toDummies ? &gs.dummy[2] : &g->TimeTotal, 0);
    DDictPrefixDelete(p);
}

} // namespace

const char* SimCore_GPUSensor_StateName(int st)
{
    return st >= 0 && st <= 7 ? StateNames[st] : "???";
}

// The text lives in one shared buffer and is overwritten by the next call, so use it at once and
// never take two labels for the same output line.
const char* SimCore_GPUSensor_Label(const tGPUSensor* g)
{
    std::snprintf(gs.label, sizeof gs.label, "A%d:%s.%d", static_cast<int>(g->YuxID), g->Host ? g->Host : "",
                  g->ID);
    return gs.label;
}

void SimCore_GPUSensor_SetResultFunc(int type, tGPUSensorResultFunc fn)
{
    if (type >= 0 && type <= 5)
        gs.resultFn[type] = fn;
}

// Empties the table but leaves the startup message and the list of child processes alone; New
// needs the first and ReapLocal the second.
int SimCore_GPUSensor_Init(void)
{
    gs.table.clear();
    gs.table.reserve(8);
    gs.room = 8;
    gs.maxCount = 0;
    gs.nUsed = 0;
    gs.setUpDone = 0;
    return 0;
}

void SimCore_GPUSensor_Cleanup(void)
{
    SimCore_GPUSensor_ReapLocal();   /* one still running is collected by a later call */
    // Has to come before the table is cleared, or the dictionary would keep addresses inside freed
    // instances.
    for (auto& g : gs.table)
        declQuants(g.get(), 1);
    gs.startupMsg.clear();
    gs.startupMsg.shrink_to_fit();
    InfoDestroy(gs.startupInf);
    gs.startupInf = nullptr;
    gs.table.clear();
    gs.table.shrink_to_fit();
    gs.room = 0;
    gs.nUsed = 0;
    gs.setUpDone = 0;
}

void SimCore_GPUSensor_SetMaxCount(int n) { gs.maxCount = n; }
int  SimCore_GPUSensor_GetMaxCount(void) { return gs.maxCount; }
void SimCore_GPUSensor_SetStartSensors(int on) { gs.startSensors = on; }
int  SimCore_GPUSensor_Count(void) { return static_cast<int>(gs.table.size()); }
int  SimCore_GPUSensor_nUsed(void) { return gs.nUsed; }

tGPUSensor* SimCore_GPUSensor_Get(int i)
{
    return i >= 0 && i < SimCore_GPUSensor_Count() ? gs.table[i].get() : nullptr;
}

// Without parameters the wait limit is 2 s. WaitResults measures it in wall-clock time from the
// start of a job.
double SimCore_GPUSensor_ReadTimeout(tInfo* simParam)
{
    gs.timeout = simParam ? iGetDoubleDef(simParam, "GPUSensor.Timeout_s", 2.0) : 2.0;
    return gs.timeout;
}

int SimCore_GPUSensor_StoreInfo(int client, const char* msg, int len)
{
    /* Where the program connects and which processes it starts is the front end's choice alone. */
    /* Refused like a malformed message: a warning counted for the sender, no error, which any
     * client could otherwise use to end a running test run. */
    if (GPUSensorComm.ClientKind(client) != YUXCK_FrontEnd) {
        YuxLogRefused("'startup' message refused (len=%d, client %d): not from the front end", len, client);
        return -1;
    }
    // The first 8 bytes are a header that ParseInfo skips, so a shorter message has nothing to
    // parse.
    if (msg == nullptr || len < 8)
        return -1;
    gs.startupMsg.assign(msg, msg + len);
    return 0;
}

// After the 8 header bytes the message is a run of key and value texts, each ended by a NUL. With
// "KSInstance" and "2" the key starts at byte 8, its NUL is byte 18, the value is byte 19 and its
// NUL byte 20; p becomes 21, the length of the message, and the loop ends. The result belongs to
// gs and is replaced by the next successful parse.
tInfo* SimCore_GPUSensor_ParseInfo(void)
{
    if (gs.startupMsg.empty())
        return nullptr;
    InfoDestroy(gs.startupInf);
    gs.startupInf = InfoCreate();
    if (gs.startupInf == nullptr)
        return nullptr;
    const char* p = gs.startupMsg.data() + 8;
    const char* end = gs.startupMsg.data() + gs.startupMsg.size();
    while (p < end) {
        const char* key = p;
        const char* kEnd = static_cast<const char*>(std::memchr(key, 0, end - key));
        // A key without its NUL, or an empty key, ends the list; the pairs read up to then are
        // kept.
        if (kEnd == nullptr || kEnd == key)
            break;
        const char* val = kEnd + 1;
        // When the key's NUL is the last byte, val equals end and nothing may be searched there.
        const char* vEnd = val < end ? static_cast<const char*>(std::memchr(val, 0, end - val)) : nullptr;
        if (vEnd == nullptr)
            break;
        iSetStringIfAbsent(gs.startupInf, key, val);
        p = vEnd + 1;
    }
    return gs.startupInf;
}

tInfo* SimCore_GPUSensor_GetInfo(void) { return gs.startupInf; }

// ID and host together identify an instance. A process that registers again therefore gets its old
// entry back with the new client number and state Unused, instead of a second entry. Returns 0
// when registered, 1 when the table is full or the host name cannot be copied.
int SimCore_GPUSensor_Register(const char* host, int port, int id, int client, int type)
{
    if (host == nullptr)
        host = "";
    const TableLock lock;
    tGPUSensor* g = nullptr;
    for (auto& t : gs.table)
        if (t->ID == id && std::strcmp(t->Host, host) == 0) {
            g = t.get();
            break;
        }
    if (g == nullptr) {
        if (gs.table.size() >= gs.room) {
            const size_t room = gs.room ? gs.room * 2 : 8;
            if (room > GPUSENSOR_MAX) {
                LogErrF(EC_GPUSensor, "GPUSensor: Max. no. of GPU Sensors (%d) is exceeded.", GPUSENSOR_MAX);
                LogErrF(EC_GPUSensor, "SimCore.GPUSensor.Instance: Memory allocation\t\t       \tfailed.");
                return 1;
            }
            gs.table.reserve(room);
            gs.room = room;
        }
        // Owned from the first moment, so the early return below frees it.
        tInstPtr n(new tGPUSensor{});
        n->Host = strdup(host);
        if (n->Host == nullptr)
            return 1;
        n->ID = id;
        n->Port = port;
        g = n.get();
        gs.table.push_back(std::move(n));
    }
    g->YuxID = static_cast<uint32_t>(client);
    g->State = GPUState_Unused;
    g->Type = type;
    if (simCore.LogGPUSensor)
        Log("GPUSensors: %s registered\n", SimCore_GPUSensor_Label(g));
    return 0;
}

// Prepares the table for a new test run: purges instances whose client is gone or which the
// startup data does not list, and resets the rest. Afterwards the sizes are 0 and there are no
// buffers, so sizes must be set and AllocResults called before results can be taken in.
void SimCore_GPUSensor_DeclQuants(void)
{
    const TableLock lock;
    // Done for the whole table first, because the loop below frees instances.
    for (auto& g : gs.table)
        declQuants(g.get(), 1);
    for (size_t i = 0; i < gs.table.size();) {
        tGPUSensor* g = gs.table[i].get();
        bool purge = !GPUSensorComm.IsClientUp(static_cast<int>(g->YuxID));
        if (!purge && gs.startupInf) {
            const int n = iGetIntDef(gs.startupInf, "GPU.Sensor.N", 0);
            // A negative count purges everything and a count of 0 or none given purges nothing on
            // this ground. With a positive count the port decides: given ports 11020 and 11021, an
            // instance on 11022 is purged.
            if (n < 0)
                purge = true;
            else if (n > 0) {
                bool found = false;
                for (int j = 0; j < n && !found; j++) {
                    const std::string k = "GPU.Sensor." + std::to_string(j) + ".Port";
                    found = iGetIntDef(gs.startupInf, k.c_str(), -1) == g->Port;
                }
                purge = !found;
            }
        }
        if (purge) {
            if (simCore.LogGPUSensor)
                Log("GPUSensors: %s: purged\n", SimCore_GPUSensor_Label(g));
            // The last entry fills the gap, and i stays where it is so that the moved entry is
            // checked too. If i is already the last, the entry is moved onto itself and pop_back
            // frees it. The order changes, which Sort can restore.
            gs.table[i] = std::move(gs.table.back());
            gs.table.pop_back();
            continue;
        }
        delete[] g->ResultBuf;
        g->ResultBuf = g->ResultEnd = nullptr;
        g->State = GPUState_Unused;
        g->DataSize = g->ResultSize = 0;
        g->TimeJobStart = g->TimeJobFinish = g->TimeTotal = 0;
        i++;
    }
    if (simCore.LogGPUSensor) {
        Log("Available GPUSensor:\n");
        for (auto& g : gs.table)
            Log("    %s\n", SimCore_GPUSensor_Label(g.get()));
    }
}

int SimCore_GPUSensor_ConnectText(char* buf, int size)
{
    return std::snprintf(buf, size, "Reconnect %s %d %lu\n", SimCore.HostName, 0,
                         static_cast<unsigned long>(YuxsGetPid()));
}

// Sends one line of text and closes the connection. A return of 0 means the text was sent, not
// that the process has registered; AllRegistered tells that.
int SimCore_GPUSensor_ConnectRequest(const char* host, int port)
{
    sockaddr_storage addr{};
    socklen_t alen = 0;
    if (!resolve(host, &addr, &alen)) {
        LogWarnF(EC_GPUSensor, "Sending connect request failed.");
        return 1;
    }
    reinterpret_cast<sockaddr_in&>(addr).sin_port = htons(static_cast<uint16_t>(port));
    const double t0 = SysGetTime();
    int fd = -1;
    for (;;) {
        // A fresh socket for each try, since one whose connect failed cannot be relied on for
        // another.
        fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), alen) == 0)
            break;
        if (fd >= 0)
            close(fd);
        fd = -1;
        // Checked after a failed try: with connections refused at once, tries fall at about 0, 1,
        // 2, 3, 4 and 5 s before giving up. A connect that itself blocks can make the total
        // longer.
        if (SysGetTime() - t0 > 5.0) {
            LogWarnF(EC_GPUSensor, "Sending connect request failed.");
            return 1;
        }
        SysSleep(1.0);
    }
    char text[512];
    const int n = SimCore_GPUSensor_ConnectText(text, sizeof text);
    // MSG_NOSIGNAL turns a connection closed by the other side into an error return; without it
    // SIGPIPE could end the simulation.
    const bool ok = n > 0 && send(fd, text, static_cast<size_t>(n), MSG_NOSIGNAL) == n;
    close(fd);
    if (!ok) {
        LogWarnF(EC_GPUSensor, "Sending connect request failed.");
        return 1;
    }
    return 0;
}

int SimCore_GPUSensor_StartCmdLine(char* buf, int size, int id, int ksInstance, int deviceId)
{
    const std::string prog = std::string(SimCore.Dir.Home) + "/GUI/kestrion-render";
    return std::snprintf(buf, size, "%s -GPUSensor %d -KSInstance %d -apphost localhost             -headless -GPU %d",
                         prog.c_str(), id, ksInstance, deviceId);
}

int SimCore_GPUSensor_StartLocal(int id, int ksInstance, int deviceId)
{
    const std::string prog = std::string(SimCore.Dir.Home) + "/GUI/kestrion-render";
    if (simCore.LogGPUSensor) {
        char cmd[SC_PATH_SIZE + 128];
        SimCore_GPUSensor_StartCmdLine(cmd, sizeof cmd, id, ksInstance, deviceId);
        Log("GPUSensors: starting '%s'\n", cmd);
    }
    const std::string sId = std::to_string(id), sInst = std::to_string(ksInstance), sDev = std::to_string(deviceId);
    /* The same words as the viewer's documented command line, without a shell between. */
    const char* argv[] = {prog.c_str(), "-GPUSensor", sId.c_str(), "-KSInstance", sInst.c_str(), "-apphost",
                          "localhost", "-headless", "-GPU", sDev.c_str(), nullptr};
    pid_t pid = 0;
    // The program is given by its full path and not looked up in PATH. The error code is the
    // return value itself, not errno.
    const int rc = posix_spawn(&pid, prog.c_str(), nullptr, nullptr, const_cast<char* const*>(argv), environ);
    if (rc != 0) {
        LogErrF(EC_GPUSensor, "CreateProcess failed (%lu).", static_cast<unsigned long>(rc));
        return -1;
    }
    // Remembered so that ReapLocal can collect the exit status; otherwise an ended process would
    // stay as a zombie.
    gs.children.push_back(pid);
    return 0;
}

int SimCore_GPUSensor_ReapLocal(void)
{
    std::erase_if(gs.children, [](pid_t pid) {
        int status = 0;
        // WNOHANG keeps this from blocking on a process that is still running.
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == 0)
            return false;   /* still running */
        if (r == pid && simCore.LogGPUSensor)
            Log("GPUSensors: render process %ld ended (status %d)\n", static_cast<long>(pid), status);
        return true;        /* collected, or no longer a child of ours */
    });
    return static_cast<int>(gs.children.size());
}

// Returns 1 without startup data, -1 when too many sensors are asked for and otherwise 0, even if
// connections failed. Failures show up later, when AllRegistered still misses instances.
int SimCore_GPUSensor_New(tInfo* startup)
{
    SimCore_GPUSensor_ReapLocal();
    gs.setUpDone = 1;
    tInfo* inf = startup;
    if (inf == nullptr)
        inf = SimCore_GPUSensor_ParseInfo();
    // Must follow ParseInfo, because the purge reads the parsed startup data.
    SimCore_GPUSensor_DeclQuants();
    if (inf == nullptr)
        return 1;
    const int ksInst = iGetIntDef(inf, "KSInstance", 0);
    const int n = iGetIntDef(inf, "GPU.Sensor.N", 0);
    if (n > GPUSENSOR_MAX) {
        /* each would be waited for and connected to in turn, up to 5 s apiece */
        LogErrF(EC_Init, "GPUSensors: GPU.Sensor.N = %d exceeds the limit of %d sensors", n, (int)GPUSENSOR_MAX);
        // With 0 expected, AllRegistered is true at once and nobody waits for sensors that were
        // not started.
        gs.maxCount = 0;
        return -1;
    }
    gs.maxCount = n;
    if (n <= 0)
        return 0;
    for (int i = 0; i < n; i++) {
        const std::string pre = "GPU.Sensor." + std::to_string(i) + ".";
        const int id = iGetLong(inf, (pre + "ID").c_str());
        const char* host = iGetString(inf, (pre + "Host").c_str());
        int port = iGetLong(inf, (pre + "Port").c_str());
        // Default port from the instance and the ID: KSInstance 2 and ID 3 give 11020 + 128 + 3 =
        // 11151.
        if (port == 0)
            port = 11020 + 64 * ksInst + id;
        if (simCore.LogGPUSensor)
            Log("GPUSensors: Checking if %s:%u is connected\n", host ? host : "", static_cast<unsigned>(port));
        /* the names are resolved outside the table's lock: a lookup may take long */
        std::vector<std::pair<std::string, int>> known;
        {
            const TableLock lock;
            for (auto& g : gs.table)
                known.emplace_back(g->Host, g->Port);
        }
        bool connected = false;
        for (const auto& [gHost, gPort] : known) {
            sockaddr_storage a{}, b{};
            socklen_t la = 0, lb = 0;
            // A name that cannot be resolved ends the comparison and counts as not connected, so a
            // connection is still tried below.
            if (!resolve(host, &a, &la)) {
                if (simCore.LogGPUSensor)
                    Log("GPUSensors: Could not resolve address for: %s\n", host ? host : "");
                break;
            }
            if (!resolve(gHost.c_str(), &b, &lb)) {
                if (simCore.LogGPUSensor)
                    Log("GPUSensors: Could not resolve address for: %s\n", gHost.c_str());
                break;
            }
            if (sameAddress(a, b) && gPort == port) {
                connected = true;
                break;
            }
        }
        if (connected)
            continue;
        const int dev = iGetLong(inf, (pre + "DeviceID").c_str());
        if (gs.startSensors) {
            // A process may already be running, so it is asked first. Only when that fails is one
            // started, and the second request then gives it time to open its port.
            if (SimCore_GPUSensor_ConnectRequest("localhost", port) != 0) {
                SimCore_GPUSensor_StartLocal(id, ksInst, dev);
                SimCore_GPUSensor_ConnectRequest("localhost", port);
            }
        } else if (SimCore_GPUSensor_ConnectRequest(host, port) != 0) {
            LogWarnF(EC_GPUSensor, "Could not connect to %s:%d", host ? host : "", port);
        }
    }
    return 0;
}

int SimCore_GPUSensor_AllRegistered(void)
{
    const TableLock lock;
    return SimCore_GPUSensor_Count() >= gs.maxCount ? 1 : 0;
}

// Anything but Unused is printed as "Error", so the list makes sense after registration and before
// Assign.
void SimCore_GPUSensor_PrintList(void)
{
    if (!simCore.LogGPUSensor)
        return;
    const TableLock lock;
    Log("GPUSensors: List of Sensors for this TestRun:\n");
    for (size_t i = 0; i < gs.table.size(); i++) {
        const tGPUSensor* g = gs.table[i].get();
        Log("GPUSensors:   %s #%d: ID=%d, Host=%s, YuxID=%d, State: %s\n",
            g->Type == GPUType_VDS ? "VDS" : "GPUSensor", static_cast<int>(i), g->ID, g->Host,
            static_cast<int>(g->YuxID), g->State == GPUState_Unused ? "Connected" : "Error");
    }
}

// Assign takes the first fitting entry, so this order decides which process serves which sensor.
// Equal IDs on different hosts keep their relative order.
void SimCore_GPUSensor_Sort(void)
{
    const TableLock lock;
    std::stable_sort(gs.table.begin(), gs.table.end(), [](const tInstPtr& a, const tInstPtr& b) { return a->ID < b->ID; });
}

void SimCore_GPUSensor_BindQuants(int toDummies)
{
    const TableLock lock;
    for (auto& g : gs.table)
        declQuants(g.get(), toDummies);
}

void SimCore_GPUSensor_WriteCount(tInfo* inf)
{
    if (inf == nullptr)
        return;
    InfoSetInt(inf, "GPUSensors.Count", gs.nUsed);
    InfoAddCommentAfter(inf, "GPUSensors.Count", "");
}

// Sensors with the same update cycle, offset and type share an instance. Two requests with 10, 0
// and the same type both get the first one, while a request with offset 5 takes the next Unused.
// Returns null when none fits.
tGPUSensor* SimCore_GPUSensor_Assign(int updCycles, int cycleOffset, int type)
{
    const TableLock lock;
    if (gs.table.empty()) {
        if (!gs.setUpDone)
            LogErrF(EC_GPUSensor,
                    "GPUSensor: Initialization error detected! Project Update incomplete (KS_Main out of date)!");
        return nullptr;
    }
    for (auto& t : gs.table) {
        tGPUSensor* g = t.get();
        if (g->Type == GPUType_VDS)
            continue;
        const bool same = g->State != GPUState_Unused && g->nUpdate == updCycles && g->nOffset == cycleOffset &&
                          g->Type == type;
        if (same || g->State == GPUState_Unused) {
            g->nUpdate = updCycles;
            g->nOffset = cycleOffset;
            g->Type = type;
            if (simCore.LogGPUSensor)
                Log("GPUSensors: %s: assign (nupdate=%d noffset=%d type=%d)\n", SimCore_GPUSensor_Label(g),
                    updCycles, cycleOffset, type);
            setState(g, GPUState_Assigned);
            return g;
        }
    }
    return nullptr;
}

// The accessors from here to GetResultTime accept null and then give Disabled, -1, an empty text,
// 0 or null, so a sensor without an instance can be asked like any other.
int SimCore_GPUSensor_GetState(const tGPUSensor* g) { return g ? g->State : GPUState_Disabled; }
int SimCore_GPUSensor_GetID(const tGPUSensor* g) { return g ? g->ID : -1; }
const char* SimCore_GPUSensor_GetName(const tGPUSensor* g) { return g ? g->Host : ""; }
int SimCore_GPUSensor_GetYuxID(const tGPUSensor* g) { return g ? static_cast<int>(g->YuxID) : -1; }
size_t SimCore_GPUSensor_GetDataSize(const tGPUSensor* g) { return g ? static_cast<size_t>(g->DataSize) : 0; }
void SimCore_GPUSensor_SetDataSize(tGPUSensor* g, size_t s) { if (g) g->DataSize = static_cast<int64_t>(s); }
size_t SimCore_GPUSensor_GetResultSize(const tGPUSensor* g) { return g ? static_cast<size_t>(g->ResultSize) : 0; }
// Only records the size; the buffer is made by AllocResults, which adds 4 bytes for types other
// than FSpace.
void SimCore_GPUSensor_SetResultSize(tGPUSensor* g, size_t s) { if (g) g->ResultSize = static_cast<int64_t>(s); }
const unsigned char* SimCore_GPUSensor_GetResultBuf(const tGPUSensor* g) { return g ? g->ResultBuf : nullptr; }
const unsigned char* SimCore_GPUSensor_GetResultEnd(const tGPUSensor* g) { return g ? g->ResultEnd : nullptr; }
// The simulation time at which the job was started, not the time its result arrived.
double SimCore_GPUSensor_GetResultTime(const tGPUSensor* g) { return g ? g->TimeJobStart : 0; }

// The result is expected b cycles from now and used a cycles from now. At cycle 1000 with a = 20
// and b = 15, WaitResults blocks for it from cycle 1015 and hands it over from cycle 1020, even if
// it arrived earlier.
void SimCore_GPUSensor_JobStart(tGPUSensor* g, int a, int b)
{
    const uint32_t c = SimCore.CycleNo;
    g->TimeStartWC = SysGetTime();
    g->TimeJobStart = SimCore.Time;
    g->CycleStart = c;
    g->CycleUse = c + static_cast<uint32_t>(a);
    g->CycleExpect = c + static_cast<uint32_t>(b);
    // Jobs early in the run are marked as first ones: with b = 50 and DeltaT = 0.001 s the limit
    // is 0.1 s, so a job started at 0.05 s is ProcessingFirst and one at 0.15 s is Processing.
    setState(g, 2.0 * b * DeltaT > SimCore.Time ? GPUState_ProcessingFirst : GPUState_Processing);
}

// Rewinds the buffer for the next job. Until then RecvResult appends behind the old bytes.
void SimCore_GPUSensor_ResultDone(tGPUSensor* g)
{
    g->ResultEnd = g->ResultBuf;
    g->State = GPUState_Ready;
    g->TimeJobFinish = SimCore.Time;
}

void SimCore_GPUSensor_Disable(tGPUSensor* g, const char* reason)
{
    if (g)
        disable(g, reason);
}

tGPUSensor* SimCore_GPUSensor_GetInstanceByYuxID(int client)
{
    for (auto& g : gs.table)
        if (static_cast<int>(g->YuxID) == client)
            return g.get();
    if (simCore.LogGPUSensor)
        Log("GPUSensors: SimCore_GPUSensor_GetInstanceByYuxID(%d): No GPUSensor with this id\n", client);
    return nullptr;
}

tGPUSensor* SimCore_GPUSensor_GetInstanceByID(int id)
{
    for (auto& g : gs.table)
        if (g->ID == id)
            return g.get();
    if (simCore.LogGPUSensor)
        Log("GPUSensors: SimCore_GPUSensor_GetInstanceByID(%d): No GPUSensor with this id\n", id);
    return nullptr;
}

int SimCore_GPUSensor_RecvResult(int client, const char* msg, int len)
{
    int blen = 0;
    // A large message is held in a buffer of the message layer; the bytes passed in are used when
    // there is none.
    const void* buf = GPUSensorComm.GetLastAppMsgBuf ? GPUSensorComm.GetLastAppMsgBuf(&blen) : nullptr;
    if (buf == nullptr) {
        buf = msg;
        blen = len;
    }
    tGPUSensor* g = SimCore_GPUSensor_GetInstanceByYuxID(client);
    if (g == nullptr || g->Type == GPUType_VDS || buf == nullptr || blen < 0)
        return 1;
    // Space left behind what has already arrived. Without a buffer it is 0, so a message with
    // content is refused before the copy.
    const int64_t room = g->ResultBuf ? (g->ResultBuf + g->ResultSize) - g->ResultEnd : 0;
    if (room < blen) {
        LogErrF(EC_GPUSensor, "GPUSensor %d: Result msg corrupted.", g->ID);
        return 1;
    }
    std::memcpy(g->ResultEnd, buf, static_cast<size_t>(blen));
    g->ResultEnd += blen;
    // An FSpace result may come in parts and is complete only when the buffer is exactly full:
    // with 6000 bytes expected, a part of 4000 leaves the state as it is and the next 2000 make it
    // Buffering. For the other types each message is a complete result.
    if (g->Type != GPUType_FSpace || g->ResultEnd == g->ResultBuf + g->ResultSize) {
        g->State = GPUState_Buffering;
        g->TimeTotal = SysGetTime() - g->TimeStartWC;
    }
    return 0;
}

// The message carries a signed 16-bit code in bytes 2 and 3, low byte first, and a NUL-ended text
// from byte 4. Codes -69 to -60 are logged as warnings and the rest as errors: the bytes C4 FF
// give -60, a warning.
int SimCore_GPUSensor_RecvLog(int client, const char* msg, int len)
{
    tGPUSensor* g = SimCore_GPUSensor_GetInstanceByYuxID(client);
    if (g == nullptr)
        return 1;
    /* A text that is not ended inside the message is not read past its end. */
    if (msg == nullptr || len < 5 || std::memchr(msg + 4, 0, static_cast<size_t>(len - 4)) == nullptr) {
        LogErrF(EC_GPUSensor, "GPUSensor %s: Log message corrupted.", SimCore_GPUSensor_Label(g));
        return 1;
    }
    const int code = static_cast<int16_t>(static_cast<uint8_t>(msg[2]) | (static_cast<uint8_t>(msg[3]) << 8));
    const char* kind = g->Type >= 0 && g->Type <= 5 ? KindNames[g->Type] : "";
    if (code >= -69 && code <= -60)
        LogWarnF(EC_GPUSensor, "%s: %s (%d)", kind, msg + 4, code);
    else
        LogErrF(EC_GPUSensor, "%s: %s (%d)", kind, msg + 4, code);
    return 0;
}

// Returns 1 only for a registered client whose instance is not in state Assigned; an unknown
// client gives 0.
int SimCore_GPUSensor_IgnoreMsg(int client)
{
    for (auto& g : gs.table)
        if (static_cast<int>(g->YuxID) == client) {
            if (g->State != GPUState_Assigned) {
                if (simCore.LogAnmWait)
                    Log("    message came from unassigned sensor - ignored\n");
                return 1;
            }
            return 0;
        }
    return 0;
}

// Does not touch nUsed; CountUsed has to run after the sensors have become Ready this way.
void SimCore_GPUSensor_setStateByYuxID(int client, int state)
{
    for (auto& g : gs.table)
        if (static_cast<int>(g->YuxID) == client) {
            setState(g.get(), state);
            return;
        }
    if (simCore.LogGPUSensor)
        Log("GPUSensors: SimCore_GPUSensor_setStateByYuxID(%d): No GPUSensor with this id\n", client);
}

int SimCore_GPUSensor_AllocResults(void)
{
    const TableLock lock;
    for (auto& t : gs.table) {
        tGPUSensor* g = t.get();
        if (g->Type == GPUType_VDS)
            continue;
        if (g->Type != GPUType_FSpace) {
            // The sizes grow with each call, so call this once after they have been set;
            // DeclQuants puts them back to 0.
            g->ResultSize += 4;
            g->DataSize += 4;
        }
        GPUSensorComm.SetBigAppMsgSize(static_cast<int>(g->YuxID), static_cast<int>(g->DataSize));
        delete[] g->ResultBuf;
        // Zeroed, and at least 1 byte long, so that a null pointer means failure alone. The
        // nothrow form is what lets the check below report it.
        g->ResultBuf = new (std::nothrow) unsigned char[g->ResultSize > 0 ? g->ResultSize : 1]();
        g->ResultEnd = g->ResultBuf;
        if (g->ResultBuf == nullptr) {
            LogErrF(EC_GPUSensor, "GPUSensor: Memory allocation failed.");
            return 1;
        }
    }
    return 0;
}

// An instance still Assigned has not answered since Assign. Returns 1 when there is none and 0
// after logging each late one.
int SimCore_GPUSensor_CheckReady(void)
{
    int late = 0;
    for (auto& g : gs.table)
        if (g->State == GPUState_Assigned) {
            Log("GPUSensor %s: Timeout during initialization\n", SimCore_GPUSensor_Label(g.get()));
            late++;
        }
    if (late) {
        LogErrF(EC_GPUSensor, "One or more GPUSensors not ready in time");
        return 0;
    }
    return 1;
}

// Tells whether waiting for the start still makes sense. An instance whose client has gone is not
// waited for here, but CheckReady still reports it.
int SimCore_GPUSensor_StartPending(void)
{
    for (auto& g : gs.table)
        if (g->State == GPUState_Assigned && GPUSensorComm.IsClientUp(static_cast<int>(g->YuxID)))
            return 1;
    return 0;
}

void SimCore_GPUSensor_CountUsed(void)
{
    gs.nUsed = 0;
    for (auto& g : gs.table)
        if (g->State == GPUState_Ready)
            gs.nUsed++;
    if (simCore.LogGPUSensor)
        Log("GPUSensors: nGPUSensorsUsed=%d\n", gs.nUsed);
}

namespace {
bool stillSimulating()
{
    return SimCore.State == SCState_Simulate &&
           (SimCore.NextState == SCState_Simulate || SimCore.NextState == SimCore.State);
}
} // namespace

// Blocks the simulation cycle while a due result is missing, then delivers what can be used in
// this cycle. The pump is called before the first check and after each poll, so that messages
// already received can change the states.
void SimCore_GPUSensor_WaitResults(void (*pump)(void))
{
    if (gs.nUsed == 0 || !stillSimulating())
        return;
    // Limits the message layer to client messages during the wait; it is switched back at the end,
    // so there must be no return in between.
    GPUSensorComm.SetOption(YUXOPT_ClientMsgsOnly, 1);
    if (pump)
        pump();
    while (stillSimulating()) {
        tGPUSensor* next = nullptr;
        bool lost = false;
        for (auto& t : gs.table) {
            tGPUSensor* g = t.get();
            if (g->State != GPUState_Disabled && !GPUSensorComm.IsClientUp(static_cast<int>(g->YuxID))) {
                disable(g, "Connection lost");
                lost = true;
                break;
            }
            // Of the running jobs, the one expected earliest decides whether to wait.
            if ((g->State == GPUState_Processing || g->State == GPUState_ProcessingFirst) &&
                (next == nullptr || g->CycleExpect < next->CycleExpect))
                next = g;
        }
        // Ends the wait for this cycle; results already buffered are still delivered below, and
        // other pending jobs are looked at in the next call.
        if (lost)
            break;
        const uint32_t c = SimCore.CycleNo;
        // The limit applies only past the expected cycle, and its clock runs from the start of the
        // job, not from the start of this wait.
        if (next && c > next->CycleExpect && SysGetTime() - next->TimeStartWC >= gs.timeout) {
            disable(next, "Timeout");
            break;
        }
        // Nothing is pending, or the earliest result is not due yet, so the simulation may go on.
        if (next == nullptr || c < next->CycleExpect)
            break;
        if (GPUSensorComm.WaitIO(100)) {
            GPUSensorComm.Poll(42.0);
            if (pump)
                pump();
        }
    }
    for (size_t i = 0; i < gs.table.size(); i++) {
        tGPUSensor* g = gs.table[i].get();
        // A result that came early stays buffered until its cycle of use, which keeps the delay
        // seen by the model independent of how fast the process was.
        if (g->State != GPUState_Buffering || g->CycleUse > SimCore.CycleNo)
            continue;
        if (g->Type < 0 || g->Type > 5 || gs.resultFn[g->Type] == nullptr)
            LogErrF(EC_GPUSensor, "GPUSensor result not assignable.");
        else
            gs.resultFn[g->Type](g);
    }
    GPUSensorComm.SetOption(YUXOPT_ClientMsgsOnly, 0);
}

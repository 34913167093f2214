/*
 * A stand-in of the CRUISE powertrain library for the coupling tests: the six exports and an
 * interface object laid out as the coupling reads it, built at LoadInterface from the script
 * record (ptStubs.h). Operate copies the scripted input values into each port and keeps what the
 * port gave.
 *
 * The layout is written here field by field at its byte offsets, independently of the coupling's
 * own table, so that a wrong offset on either side shows in the tests.
 */
#include "powertrain/tests/stubs_so/ptStubs.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Builds a fake library object in plain byte buffers and answers the calls made through its
// function pointers. The test fills the record behind CruiseStub_Script first; LoadInterface then
// has build() lay out ports, signal descriptors and groups from it and returns the object. Operate
// and the other functions read their return codes and values from the same record when called, and
// write their counters and received values back to it. Changes to the number of ports or signals
// therefore need a new LoadInterface, while changed input values take effect at the next Operate.
#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

tCruiseStubScript Script;

typedef void (*tLogCB)(const char* fmt, ...);
tLogCB LogCB = nullptr, WarnCB = nullptr, ErrCB = nullptr;

/* the library's memory */
std::vector<char> IFObj(272), ModelDescr(88);
// The interface object holds raw addresses into these buffers. build() may reallocate them, so
// pointers taken from one LoadInterface must not be used after the next.
std::vector<char> PortMem, GroupMem, VarMem;
// Indexed by 2 * port + direction, with 0 for inputs and 1 for outputs: the outputs of port 1 are
// entry 3.
std::vector<std::vector<char>> Descr;     /* per port and direction: 100 descriptors */
std::vector<std::vector<int>> Lists;      /* per port and direction: count, numbers */
std::vector<int> IntVals;                 /* int input values, per port 100 */
double GroupVals[16][2];

// Copies the bytes of v to the offset, which needs no typed structure and no alignment of the
// target.
template <class T>
void put(char* base, size_t off, T v)
{
    std::memcpy(base + off, &v, sizeof v);
}

// Port records lie back to back, 3912 bytes each, so port 2 starts at byte 7824. The address is
// valid only after build() has sized PortMem.
char* port(int p)
{
    return PortMem.data() + static_cast<size_t>(p) * 3912;
}

// The call is counted before the scripted result is returned, so failed starts count too. A null
// project is kept as an empty string.
int StartUp(const char* project)
{
    Script.nStartUp++;
    std::snprintf(Script.Project, sizeof Script.Project, "%s", project ? project : "");
    if (LogCB)
        LogCB("stub: project %s started", Script.Project);
    return Script.RcStartUp;
}

int Initialize(int, int)
{
    Script.nInitialize++;
    return Script.RcInitialize;
}

int Operate(double t)
{
    Script.nOperate++;
    Script.LastOperateArg = t;
    for (int p = 0; p < Script.nPorts && p < STUB_MAXPORTS; p++) {
        tCruiseStubPort& sp = Script.Ports[p];
        // Input descriptors of double signals point into this area, so the copy alone makes the
        // new values visible through them.
        std::memcpy(port(p) + 664, sp.InVals, sizeof sp.InVals);
        std::memcpy(sp.OutSeen, port(p) + 3040, sizeof sp.OutSeen);
        /* output descriptors carry the values the port gave */
        for (int j = 0; j < sp.nOut && j < STUB_MAXLIST; j++) {
            // The signal number, not its place in the list, selects both value and descriptor:
            // number 5 listed first takes OutSeen[5] and the descriptor at byte 1560.
            const int n = sp.Out[j].Num;
            if (n >= 0 && n < STUB_NSIG) {
                char* d = Descr[2 * p + 1].data() + static_cast<size_t>(n) * 312;
                put<double>(d, 280, sp.OutSeen[n]);
                // The int copy drops the fraction, so 2.9 is stored as 2.
                put<int>(d, 288, static_cast<int>(sp.OutSeen[n]));
            }
        }
    }
    return Script.RcOperate;
}

int Publish()
{
    Script.nPublish++;
    return Script.RcPublish;
}

void Exit()
{
    Script.nExit++;
}

// Components 100 to 103 are hubs and 200 and 201 batteries, each stored at its offset: component
// 102 sets HubInertia[2]. Any other combination of name and component returns 3 and stores
// nothing.
int SetValue(int comp, int, int, const char* name, double value, const char*, int)
{
    if (std::strcmp(name, "TRAEGHEITSMOMENT") == 0 && comp >= 100 && comp < 104) {
        Script.HubInertia[comp - 100] = value;
        return 0;
    }
    if (std::strcmp(name, "ANFANGSLADUNG") == 0 && (comp == 200 || comp == 201)) {
        Script.InitialCharge[comp - 200] = value;
        return 0;
    }
    return 3;
}

int GetValue(int comp, const char*, const char*, const char* name, double* value, const char*, int)
{
    // Component 7 is the number GetMap reports for "ZOR_IF_KS". Its values come from the script by
    // name, and *value is left untouched when the scripted code is not 0.
    if (comp == 7) {
        for (int i = 0; i < Script.nIFValues && i < STUB_MAXVALS; i++)
            if (std::strcmp(Script.IFValues[i].Name, name) == 0) {
                if (Script.IFValues[i].Rc == 0)
                    *value = Script.IFValues[i].Value;
                return Script.IFValues[i].Rc;
            }
        return 5;
    }
    if (comp >= 100 && comp < 104) {
        if (std::strcmp(name, "EINBAUORT") == 0) {
            *value = Script.HubPos[comp - 100];
            return 0;
        }
        if (std::strcmp(name, "TRAEGHEITSMOMENT") == 0) {
            *value = Script.HubInertia[comp - 100];
            return 0;
        }
    }
    if ((comp == 200 || comp == 201) && std::strcmp(name, "ANFANGSLADUNG") == 0) {
        *value = Script.InitialCharge[comp - 200];
        return 0;
    }
    return 5;
}

// Uses malloc because ReleaseMemory hands the block to free. Each block raises nUnreleased by one
// and its release lowers it, so a balanced run ends at 0.
double* numbers(std::initializer_list<double> v)
{
    auto* d = static_cast<double*>(std::malloc(sizeof(double) * (v.size() ? v.size() : 1)));
    size_t i = 0;
    for (double x : v)
        d[i++] = x;
    Script.nUnreleased++;
    return d;
}

int GetMap(int comp, const char* compName, const char*, const char* map, double** data, int* rows, int* cols)
{
    *data = nullptr;
    *rows = *cols = 0;
    // Component 0 together with a name is a search: the answer is a table of the component numbers
    // that carry that name.
    if (comp == 0 && compName) {
        if (std::strcmp(compName, "ZOR_IF_KS") == 0) {
            if (Script.RcIFComponents != 0)
                return Script.RcIFComponents;
            *data = numbers({7.0});
            *rows = *cols = 1;
            return 0;
        }
        // Four numbers are always stored, and the row count limits what the caller reads: with
        // nHubs of 2 it sees 100 and 101.
        if (std::strcmp(compName, "NABE") == 0) {
            if (Script.nHubs == 0)
                return 4;
            *data = numbers({100, 101, 102, 103});
            *rows = Script.nHubs;
            *cols = 1;
            return 0;
        }
        // "BATTERIE" has eight characters, so index 8 is its terminator and gives 200; in
        // "BATTERIE_1" it is the underscore and gives 201.
        if (std::strcmp(compName, "BATTERIE") == 0 || std::strcmp(compName, "BATTERIE_1") == 0) {
            *data = numbers({compName[8] ? 201.0 : 200.0});
            *rows = *cols = 1;
            return 0;
        }
        return 4;
    }
    if (comp == 7 && map && std::strcmp(map, "GB_RATIO_TABLE_KS") == 0) {
        // A negative count means there is no table and yields an error, while 0 yields a valid
        // table without rows that still has to be released.
        if (Script.nGearRows < 0)
            return 6;
        const int n = Script.nGearRows;
        auto* d = static_cast<double*>(std::malloc(sizeof(double) * 2 * (n ? n : 1)));
        for (int i = 0; i < n; i++) {
            // The table is stored row by row: the second row lies in d[2] and d[3].
            d[2 * i] = Script.GearRows[i][0];
            d[2 * i + 1] = Script.GearRows[i][1];
        }
        Script.nUnreleased++;
        *data = d;
        *rows = n;
        *cols = 2;
        return 0;
    }
    return 4;
}

// The text lives in one static buffer, so it holds only until the next call.
const char* ErrText(int code)
{
    static char buf[64];
    std::snprintf(buf, sizeof buf, "stub error %d", code);
    return buf;
}

double IniValues[32];
const char* IniNames[32];
int nIni = 0;

double GetIniValue(const char* name)
{
    for (int i = 0; i < nIni; i++)
        if (std::strcmp(IniNames[i], name) == 0)
            return IniValues[i];
    return -1.0;
}

// Only the pointer to the name is kept, so the caller's string must outlive the later GetIniValue
// calls. Calls beyond the 32 places are counted but not stored.
int SetIniValue(const char* name, double v)
{
    Script.nIniSet++;
    if (nIni < 32) {
        IniNames[nIni] = name;
        IniValues[nIni++] = v;
    }
    return Script.RcSetIni;
}

// An input descriptor receives the address where its value lies, an output descriptor only a flag
// for its type. A double input with number 3 points to area + 3, which is byte 688 of the port
// record. With NoValue these fields keep the zeros from build().
void writeSignal(char* d, const tCruiseStubSignal& s, int dir, double* area, int* intArea)
{
    std::snprintf(d + 8, 256, "%s", s.Name);
    std::memcpy(d + 264, s.Unit, 10);
    put<int16_t>(d, 274, static_cast<int16_t>(s.Active));
    if (dir == 0) {
        if (!s.NoValue && s.IsInt)
            put<int*>(d, 280, intArea + s.Num);
        if (!s.NoValue && !s.IsInt)
            put<double*>(d, 288, area + s.Num);
    } else if (!s.NoValue) {
        put<int>(d, s.IsInt ? 296 : 292, 1);
    }
}

// Each buffer gets its full size and zeros before any address in it is stored; resizing one later
// in the function would leave the stored addresses dangling.
void build()
{
    // With no ports, room for one is still allocated, so the addresses stay usable while the
    // reported count is 0.
    const int np = Script.nPorts > 0 ? Script.nPorts : 0;
    PortMem.assign(static_cast<size_t>(np ? np : 1) * 3912, 0);
    Descr.assign(2 * (np ? np : 1), std::vector<char>(100 * 312, 0));
    Lists.assign(2 * (np ? np : 1), std::vector<int>(STUB_MAXLIST + 1, 0));
    IntVals.assign(static_cast<size_t>(np ? np : 1) * 100, 0);
    for (int p = 0; p < np; p++) {
        const tCruiseStubPort& sp = Script.Ports[p];
        char* rec = port(p);
        std::snprintf(rec, 664, "%s", sp.Name);
        for (int dir = 0; dir < 2; dir++) {
            const int n = dir == 0 ? sp.nIn : sp.nOut;
            const tCruiseStubSignal* sigs = dir == 0 ? sp.In : sp.Out;
            std::vector<int>& list = Lists[2 * p + dir];
            list[0] = n;
            for (int j = 0; j < n && j < STUB_MAXLIST; j++) {
                list[1 + j] = sigs[j].Num;
                // A signal numbered outside 0 to 99 stays in the number list but gets no
                // descriptor.
                if (sigs[j].Num >= 0 && sigs[j].Num < 100)
                    writeSignal(Descr[2 * p + dir].data() + static_cast<size_t>(sigs[j].Num) * 312, sigs[j], dir,
                                reinterpret_cast<double*>(rec + 664), IntVals.data() + 100 * p);
            }
            put<int*>(rec, dir == 0 ? 3848 : 3888, list.data());
            put<char*>(rec, dir == 0 ? 3864 : 3904, Descr[2 * p + dir].data());
        }
    }
    const int ng = Script.nGroups;
    GroupMem.assign(static_cast<size_t>(ng > 0 ? ng : 1) * 272, 0);
    VarMem.assign(static_cast<size_t>(ng > 0 ? ng : 1) * 2 * 312, 0);
    // GroupVals has 16 rows, so groups beyond that stay zeroed although the count reported below
    // includes them.
    for (int g = 0; g < ng && g < 16; g++) {
        char* grp = GroupMem.data() + static_cast<size_t>(g) * 272;
        std::snprintf(grp + 128, 128, "Group %d", g);
        put<int>(grp, 256, 2);
        char* vars = VarMem.data() + static_cast<size_t>(g) * 2 * 312;
        put<char*>(grp, 264, vars);
        for (int v = 0; v < 2; v++) {
            char* var = vars + v * 312;
            std::snprintf(var + 8, 256, "Var%d", v);
            put<int>(var, 264, g);
            put<int>(var, 268, v);
            std::snprintf(var + 272, 32, "<kW>");
            // Gives each variable its own figure: variable 1 of group 2 holds 22.
            GroupVals[g][v] = 10.0 * g + v + 1;
            put<double*>(var, 304, &GroupVals[g][v]);
        }
    }
    put<int>(ModelDescr.data(), 56, np);
    put<char*>(ModelDescr.data(), 64, PortMem.data());
    put<int>(ModelDescr.data(), 72, ng);
    put<char*>(ModelDescr.data(), 80, GroupMem.data());

    // The object itself is never resized, so each load returns the same address. Function entries
    // not set here stay null.
    char* o = IFObj.data();
    put<char*>(o, 8, ModelDescr.data());
    put(o, 24, &StartUp);
    put(o, 32, &Initialize);
    put(o, 40, &Operate);
    put(o, 48, &Publish);
    put(o, 56, &Exit);
    put(o, 136, &SetValue);
    put(o, 168, &GetValue);
    put(o, 184, &GetMap);
    put(o, 208, &ErrText);
    put(o, 256, &GetIniValue);
    put(o, 264, &SetIniValue);
}

} // namespace

STUB_EXPORT tCruiseStubScript* CruiseStub_Script(void)
{
    return &Script;
}

STUB_EXPORT void SetCallBackLogExt(tLogCB cb)
{
    LogCB = cb;
}
STUB_EXPORT void SetCallBackWarnExt(tLogCB cb)
{
    WarnCB = cb;
}
STUB_EXPORT void SetCallBackErrExt(tLogCB cb)
{
    // The callback is called as soon as it is installed, with a format and an argument, so a test
    // can see that both get through. A null pointer just removes it.
    ErrCB = cb;
    if (ErrCB)
        ErrCB("stub: error callback %s", "installed");
}
STUB_EXPORT const char* Version(void)
{
    return Script.Version;
}
// The block is freed and counted even when the scripted code reports a failure.
STUB_EXPORT int ReleaseMemory(void* p)
{
    std::free(p);
    Script.nUnreleased--;
    return Script.RcReleaseMemory;
}
STUB_EXPORT void* LoadInterface(void*, int mode)
{
    Script.nLoads++;
    // Refused loads are counted as well, and they leave the object of an earlier load as it was.
    if (Script.NoLoadInterface || mode != 4)
        return nullptr;
    // Values set through SetIniValue before this load are forgotten.
    nIni = 0;
    build();
    return IFObj.data();
}

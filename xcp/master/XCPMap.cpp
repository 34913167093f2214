/*
 * ASAP2 mappings: lines of a DAQParameters file attach quantity and constant mappings to the
 * ASAP2 measurements of an ECU; keys registered by user code name an ASAP2 variable to read
 * and write. Read and resolved by the start thread; the records are used on the main thread.
 */
#include "core/Core.h"
#include "params/Params.h"
#include "quantities/DDict.h"
#include "xcp/master/xcpMasterInt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Two separate paths lead from text to ASAP2 variables. XCP_MapLines splits tab-separated lines,
// finds the named variable in a project and appends a mapping to its measurement, after dropping
// the mappings the project had. The other path starts at XCP_ASAP2Map_Add, which hands out a
// record; XCP_ASAP2Map_Resolve later looks its key up in XCPMod.ParamInf and fills the reference.
// Until that succeeds a read gives 0.0 and a write does nothing, so resolving has to follow the
// import of the ECU's database.
struct tXCPMapEntry {
    int         ECU = -1;
    const char* Key = nullptr;   /* kept by the caller */
    tA2LVarRef  Ref{};
    bool        Resolved = false;
};

namespace {

/* Entries keep their address while the table grows: callers hold them. */
std::vector<std::unique_ptr<tXCPMapEntry>> mapTable;

// A mapping owns its two names, and the measurement owns the pointer table. Target is left alone,
// as it is an address found in the dictionary. The NULL and 0 at the end let the next realloc
// start a new table.
void freeMappings(tA2LMeasurement& m)
{
    for (int i = 0; i < m.nMappings && m.Mappings; i++) {
        tA2LMapping* mp = m.Mappings[i];
        if (!mp)
            continue;
        free(mp->VarName);
        free(mp->QuantName);
        free(mp);
    }
    free(m.Mappings);
    m.Mappings = nullptr;
    m.nMappings = 0;
}

std::vector<std::string> splitTabs(const char* line)
{
    std::vector<std::string> cols;
    const char*              p = line;
    for (;;) {
        const char* t = strchr(p, '\t');
        cols.emplace_back(p, t ? (size_t)(t - p) : strlen(p));
        if (!t)
            break;
        p = t + 1;
    }
    // Empty columns inside a line keep their place, those at its end go: "A<tab><tab>B<tab>" gives
    // "A", "" and "B", and a line of tabs alone gives no column.
    while (!cols.empty() && cols.back().empty())
        cols.pop_back();
    return cols;
}

} // namespace

int XCP_ReadASAP2Mapping(int ecu, const char* const* lines)
{
    if (ecu < 0 || ecu >= XCPMod.nECU || !XCPMod.ECU[ecu].ASAP2)
        return -1;
    return XCP_MapLines(XCPMod.ECU[ecu].ASAP2, lines, "XCP", "!");
}

int XCP_MapLines(tA2LProject* p, const char* const* lines, const char* who, const char* marks)
{
    if (!p)
        return -1;
    if (!lines)
        return 0;
    // Old mappings are dropped in all modules first, so a variable the new lines no longer name
    // ends up unmapped. NULL lines have returned before this point and leave the mappings as they
    // are.
    for (int mi = 0; A2L_GetModule(p, mi); mi++) {
        tA2LModule* mod = A2L_GetModule(p, mi);
        for (int k = 0; k < mod->nMeasurements; k++)
            freeMappings(mod->Measurements[k]);
    }
    for (int i = 0; lines[i]; i++) {
        const char* l = lines[i];
        if (!l[0] || l[0] == '#')
            continue;
        std::vector<std::string> c = splitTabs(l);
        if (c.empty())
            continue;
        tA2LVarRef ref{};
        if (A2L_VarRef(p, c[0].c_str(), &ref) < 0 || !ref.Measurement) {
            LogWarnF(EC_Init, "%s: ASAP2 variable %s not found%s\n", who, c[0].c_str(), marks);
            continue;
        }
        if (c.size() < 2)
            continue;
        auto* mp = static_cast<tA2LMapping*>(calloc(1, sizeof(tA2LMapping)));
        if (!mp)
            return -1;
        mp->VarName = strdup(c[0].c_str());
        mp->Ref = ref;
        // A constant takes its value from the third column, or 0 without one, and an optional name
        // from the fourth.
        if (c[1] == "Const") {
            mp->Kind = 3;
            mp->Factor = c.size() > 2 ? strtod(c[2].c_str(), nullptr) : 0;
            if (c.size() > 3)
                mp->QuantName = strdup(c[3].c_str());
        } else {
            int   type = 0;
            void* addr = DDictLookup(c[1].c_str(), &type, nullptr, nullptr);
            if (!addr) {
                LogWarnF(EC_Init, "%s: Failed to map ASAP2 variable %s to quantity %s\n", who, c[0].c_str(), c[1].c_str());
                free(mp->VarName);
                free(mp);
                continue;
            }
            mp->Kind = 2;
            mp->QuantName = strdup(c[1].c_str());
            mp->QuantType = type;
            mp->Target = addr;
            // The flag bits tell a given number from a default 0: the columns "2" and "10" after
            // the quantity set Factor 2, Offset 10 and Flags 1 | 2 = 3.
            double* vals[4] = {&mp->Factor, &mp->Offset, &mp->Min, &mp->Max};
            for (size_t k = 2; k < c.size() && k < 6; k++) {
                *vals[k - 2] = strtod(c[k].c_str(), nullptr);
                mp->Flags |= 1 << (k - 2);
            }
        }
        tA2LMeasurement* m = ref.Measurement;
        // A failed realloc leaves the old table valid, so only the unattached mapping is freed.
        // Mappings from earlier lines stay attached.
        auto** grown = static_cast<tA2LMapping**>(realloc(m->Mappings, sizeof(tA2LMapping*) * (size_t)(m->nMappings + 1)));
        if (!grown) {
            free(mp->VarName);
            free(mp->QuantName);
            free(mp);
            return -1;
        }
        m->Mappings = grown;
        m->Mappings[m->nMappings++] = mp;
    }
    return 0;
}

tXCPMapEntry* XCP_ASAP2Map_Add(const char* key)
{
    // "%n" proves that the dot after the number was matched: "ECU.2.Speed" gives ecu 2 and n 6,
    // while "ECU.2" also converts one number but leaves n at 0 and is refused.
    int ecu = -1, n = 0;
    if (!key || sscanf(key, "ECU.%d.%n", &ecu, &n) != 1 || n == 0) {
        LogErrF(EC_Init, "Missing ECU number in ASAP2 mapping '%s'", key ? key : "");
        return nullptr;
    }
    auto e = std::make_unique<tXCPMapEntry>();
    e->ECU = ecu;
    e->Key = key;
    mapTable.push_back(std::move(e));
    return mapTable.back().get();
}

int XCP_ASAP2Map_Count(void)
{
    return (int)mapTable.size();
}

int XCP_ASAP2Map_ResolveOne(tXCPMapEntry* m)
{
    if (!m)
        return -1;
    // Cleared first, so that a record which fails to resolve again reads as 0.0 instead of through
    // its earlier reference.
    m->Resolved = false;
    if (m->ECU < 0 || m->ECU >= XCPMod.nECU) {
        LogErrF(EC_Init, "ASAP2 mapping '%s' refers to invalid ECU", m->Key);
        return -1;
    }
    const char* name = XCPMod.ParamInf ? iGetStringDef(XCPMod.ParamInf, m->Key, nullptr) : nullptr;
    if (!name || !name[0]) {
        LogErrF(EC_Init, "No ASAP2 mapping for key '%s'", m->Key);
        return -1;
    }
    tA2LProject* p = XCPMod.ECU[m->ECU].ASAP2;
    if (!p || A2L_VarRef(p, name, &m->Ref) < 0) {
        LogErrF(EC_Init, "No such ASAP2 variable: '%s'", name);
        return -1;
    }
    m->Resolved = true;
    return 0;
}

int XCP_ASAP2Map_Resolve(void)
{
    int rv = 0;
    // One failure does not end the loop: the remaining records are still resolved and the result
    // is -1.
    for (auto& m : mapTable)
        if (XCP_ASAP2Map_ResolveOne(m.get()) < 0)
            rv = -1;
    return rv;
}

double XCP_ASAP2Map_Get(const tXCPMapEntry* m)
{
    return m && m->Resolved ? A2L_VarGet(&m->Ref) : 0.0;
}

void XCP_ASAP2Map_Set(const tXCPMapEntry* m, double v)
{
    if (m && m->Resolved)
        A2L_VarSet(&m->Ref, v);
}

void XCP_ASAP2Map_Free(void)
{
    mapTable.clear();
}

/*
 * The ASAP2 database from its parameter-file form (the ECU's ASAP2Parameters file): one record
 * per table line of the keys <module>.Record_Layouts, .Compu_Methods, .Characteristics and
 * .Measurements. Lines are outside data: a line is taken only when all its fields are there
 * and its checked integers are numbers in range.
 */
#include "xcp/a2l/A2L.h"
#include "xcp/a2l/a2lInt.h"

#include "base/Log.h"
#include "params/Params.h"

#include <cerrno>
#include <climits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

enum { MAX_FIELDS = 24 };

struct Fields {
    std::string Buf;
    char*       F[MAX_FIELDS];
    int         N = 0;
};

/* Splits a line at runs of blanks and tabs; false for an empty or comment line. */
bool split(const char* line, Fields& out)
{
    out.Buf = line;
    out.N = 0;
    char* save = nullptr;
    for (char* t = strtok_r(out.Buf.data(), " \t\r\n", &save); t && out.N < MAX_FIELDS;
         t = strtok_r(nullptr, " \t\r\n", &save))
        out.F[out.N++] = t;
    return out.N > 0 && out.F[0][0] != '#';
}

/* A checked integer: the text must begin with a number that fits 32 bits. */
bool checked(const char* s, int32_t* v)
{
    char* end = nullptr;
    errno = 0;
    long long x = strtoll(s, &end, 0);
    if (end == s || errno == ERANGE || x < INT32_MIN || x > INT32_MAX)
        return false;
    *v = (int32_t)x;
    return true;
}

/* "address:extension" (extension 0 without a colon). */
void addressField(const char* s, uint32_t* addr, uint8_t* ext)
{
    *addr = (uint32_t)a2l::toULong(s);
    const char* colon = strchr(s, ':');
    *ext = colon ? (uint8_t)a2l::toULong(colon + 1) : 0;
}

/* "-" or numbers separated by ",". false when out of memory. */
bool eventList(const char* s, int32_t* n, uint16_t** list)
{
    *n = 0;
    *list = nullptr;
    if (strcmp(s, "-") == 0)
        return true;
    std::vector<uint16_t> v;
    std::string buf = s;
    char* save = nullptr;
    for (char* t = strtok_r(buf.data(), ",", &save); t; t = strtok_r(nullptr, ",", &save))
        v.push_back((uint16_t)a2l::toULong(t));
    if (v.empty())
        return true;
    *list = static_cast<uint16_t*>(malloc(v.size() * sizeof(uint16_t)));
    if (!*list)
        return false;
    memcpy(*list, v.data(), v.size() * sizeof(uint16_t));
    *n = (int32_t)v.size();
    return true;
}

/* Names of one kind of record of a module: the first record of a name wins. */
using NameMap = std::unordered_map<std::string_view, int32_t>;

/* Capacities of the arrays of the module being read. */
struct Caps {
    int32_t Layouts = 0, Compus = 0, Chars = 0, Meas = 0;
};

void recordLayout(tA2LModule& mod, const Fields& f, Caps& cap)
{
    int32_t pos;
    if (f.N < 5 || !checked(f.F[1], &pos))
        return;
    tA2LRecordLayout* rl = a2l::append(mod.RecordLayouts, mod.nRecordLayouts, cap.Layouts, 64);
    if (!rl)
        return;
    if (!(rl->Name = a2l::dup(f.F[0]))) {
        mod.nRecordLayouts--;
        return;
    }
    rl->Position = pos;
    rl->DataType = A2L_DataType(f.F[2]);
    rl->IndexMode = A2L_IndexMode(f.F[3]);
    rl->AddressType = A2L_AddressType(f.F[4]);
}

void compuMethod(tA2LModule& mod, const Fields& f, NameMap& names, Caps& cap)
{
    if (f.N < 4)
        return;
    int ct = A2L_ConversionType(f.F[3]);
    int need = ct == A2L_CT_FORM ? 5 : ct == A2L_CT_LINEAR ? 6 : ct == A2L_CT_RAT_FUNC ? 13 : 4;
    if (f.N < need)
        return;
    tA2LCompuMethod* cm = a2l::append(mod.CompuMethods, mod.nCompuMethods, cap.Compus, 64);
    if (!cm)
        return;
    A2L_CompuMethodDefaults(cm);
    cm->Name = a2l::dup(f.F[0]);
    cm->Unit = a2l::dup(f.F[1]);
    cm->Format = a2l::dup(f.F[2]);
    cm->ConversionType = ct;
    if (ct == A2L_CT_FORM)
        cm->Formula = a2l::dup(f.F[4]);
    if (!cm->Name || !cm->Unit || !cm->Format || (ct == A2L_CT_FORM && !cm->Formula)) {
        A2L_FreeCompuMethod(cm);
        memset(static_cast<void*>(cm), 0, sizeof *cm);
        mod.nCompuMethods--;
        return;
    }
    if (ct == A2L_CT_LINEAR) {
        cm->a = strtod(f.F[4], nullptr);
        cm->b = strtod(f.F[5], nullptr);
    } else if (ct == A2L_CT_RAT_FUNC) {
        double* c[6] = {&cm->a, &cm->b, &cm->c, &cm->d, &cm->e, &cm->f};
        for (int i = 0; i < 6; i++)
            *c[i] = strtod(f.F[4 + i], nullptr);
        cm->Kind = A2L_CompuKind(f.F[10]);
        cm->Factor = strtod(f.F[11], nullptr);
        cm->Offset = strtod(f.F[12], nullptr);
    }
    names.emplace(cm->Name, mod.nCompuMethods - 1);
}

void characteristic(tA2LModule& mod, const Fields& f, const NameMap& compus, NameMap& names, Caps& cap)
{
    int32_t rate, unit;
    if (f.N < 13 || !checked(f.F[9], &rate) || !checked(f.F[10], &unit))
        return;
    auto cmIt = compus.find(f.F[7]);
    if (cmIt == compus.end()) {
        LogWarnF(EC_Init, "XCP: CompuMethod %s for Characteristic %s not found!", f.F[7], f.F[0]);
        return;
    }
    tA2LCharacteristic* c = a2l::append(mod.Characteristics, mod.nCharacteristics, cap.Chars, 64);
    if (!c)
        return;
    c->Name = a2l::dup(f.F[0]);
    c->Deposit = a2l::dup(f.F[12]);
    if (!c->Name || !c->Deposit) {
        A2L_FreeCharacteristic(c);
        memset(static_cast<void*>(c), 0, sizeof *c);
        mod.nCharacteristics--;
        return;
    }
    c->Kind = 0;
    addressField(f.F[1], &c->Address, &c->AddressExtension);
    c->ByteOrder = A2L_ByteOrder(f.F[4]);
    c->LowerLimit = strtod(f.F[5], nullptr);
    c->UpperLimit = strtod(f.F[6], nullptr);
    c->Conversion = cmIt->second;
    c->BitMask = (uint32_t)a2l::toULong(f.F[8]);
    c->RefreshRate = rate;
    c->RefreshScalingUnit = unit;
    c->MaxDiff = strtod(f.F[11], nullptr);
    names.emplace(c->Name, mod.nCharacteristics - 1);
}

void measurement(tA2LModule& mod, const Fields& f, const NameMap& compus, const NameMap& chars, Caps& cap)
{
    int32_t rate, unit, res, size;
    if (f.N < 18 || !checked(f.F[9], &rate) || !checked(f.F[10], &unit) || !checked(f.F[11], &res) ||
        !checked(f.F[13], &size))
        return;
    auto cmIt = compus.find(f.F[7]);
    if (cmIt == compus.end()) {
        LogWarnF(EC_Init, "XCP: CompuMethod %s for Measurement %s not found!", f.F[7], f.F[0]);
        return;
    }
    tA2LMeasurement* m = a2l::append(mod.Measurements, mod.nMeasurements, cap.Meas, 64);
    if (!m)
        return;
    m->Name = a2l::dup(f.F[0]);
    bool ok = m->Name && eventList(f.F[14], &m->nFixedEvents, &m->FixedEvents) &&
              eventList(f.F[15], &m->nAvailableEvents, &m->AvailableEvents) &&
              eventList(f.F[16], &m->nDefaultEvents, &m->DefaultEvents);
    if (!ok) {
        A2L_FreeMeasurement(m);
        memset(static_cast<void*>(m), 0, sizeof *m);
        mod.nMeasurements--;
        return;
    }
    addressField(f.F[1], &m->Address, &m->AddressExtension);
    m->ElementSize = (uint8_t)a2l::toULong(f.F[2]);
    m->DataType = A2L_DataType(f.F[3]);
    m->ByteOrder = A2L_ByteOrder(f.F[4]);
    m->LowerLimit = strtod(f.F[5], nullptr);
    m->UpperLimit = strtod(f.F[6], nullptr);
    m->Conversion = cmIt->second;
    m->BitMask = (uint32_t)a2l::toULong(f.F[8]);
    m->RefreshRate = rate;
    m->RefreshScalingUnit = unit;
    m->Resolution = res;
    m->Accuracy = strtod(f.F[12], nullptr);
    m->ArraySize = size;
    auto chIt = chars.find(f.F[17]);
    m->Characteristic = chIt == chars.end() ? -1 : chIt->second;
}

} // namespace

tA2LProject* A2L_ReadParams(tInfo* inf, const char* prefix)
{
    auto* p = static_cast<tA2LProject*>(calloc(1, sizeof(tA2LProject)));
    if (!p) {
        LogErrF(EC_General, "create ASAP2 project: %s", strerror(errno));
        return nullptr;
    }
    const std::string pre = prefix ? prefix : "";
    auto key = [&](const std::string& k) { return pre + k; };
    p->Name = a2l::dup(iGetStringDef(inf, key("Project").c_str(), ""));
    /* the names may also stand on the lines of a text key */
    std::string list;
    if (InfoGetKeyKind(inf, key("Modules").c_str()) == INFO_KEY_TEXT) {
        const char** lines = iGetTextOpt(inf, key("Modules").c_str());
        for (int i = 0; lines && lines[i]; i++)
            list.append(lines[i]).append("\n");
        free(lines);
    } else if (const char* modules = iGetStringDef(inf, key("Modules").c_str(), nullptr)) {
        list = modules;
    }
    if (list.empty())
        return p;

    char* save = nullptr;
    Fields f;
    int32_t capModules = 0;
    for (char* name = strtok_r(list.data(), " \t\r\n", &save); name; name = strtok_r(nullptr, " \t\r\n", &save)) {
        tA2LModule* mod = a2l::append(p->Modules, p->nModules, capModules, 1);
        if (!mod || !(mod->Name = a2l::dup(name))) {
            if (mod)
                p->nModules--;
            break;
        }
        const std::string mk = key(name);
        mod->ModCommon.ByteOrder = A2L_ByteOrder(iGetStringDef(inf, (mk + ".ModCommon").c_str(), "MSB_LAST"));
        NameMap compus, chars;
        Caps cap;
        static const char* const tables[] = {".Record_Layouts", ".Compu_Methods", ".Characteristics", ".Measurements"};
        for (int t = 0; t < 4; t++) {
            const std::string tk = mk + tables[t];
            if (!iKeyExists(inf, tk.c_str()))
                continue;
            const char** lines = iGetTextOpt(inf, tk.c_str());
            for (int i = 0; lines && lines[i]; i++) {
                if (!split(lines[i], f))
                    continue;
                switch (t) {
                case 0: recordLayout(*mod, f, cap); break;
                case 1: compuMethod(*mod, f, compus, cap); break;
                case 2: characteristic(*mod, f, compus, chars, cap); break;
                default: measurement(*mod, f, compus, chars, cap); break;
                }
            }
            free(lines);
        }
    }
    return p;
}

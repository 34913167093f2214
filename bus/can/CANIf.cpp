/*
 * The CAN interface table: reading "CANIfParameters", the module registry, sending, polling and
 * the receive callbacks.
 *
 * The table is an array of record pointers ending with NULL, grown in steps of ten records. A
 * re-read of an unchanged file (same modification time) keeps the table with its callbacks; a
 * changed file replaces it whole. The file comes from outside: channel keys, module words,
 * expert settings and filter lines are checked before use.
 */
#include "bus/can/CANIf.h"
#include "bus/can/RBSFiles.h"
#include "base/Log.h"
#include "base/Utils.h"
#include "core/SimCore.h"
#include "params/FileIdent.h"
#include "params/Params.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

tCANIf** CANIf_Table = nullptr;
int      CANIf_Count = 0;

namespace {

/* The file read last and its modification time: the same file unchanged keeps the table. */
int64_t     fileTime = 0;
std::string filePath;

enum { MAX_MODULES = 16 };
struct ModuleEntry {
    int          nr = -1;
    tCANIfModule funcs{};
};
ModuleEntry modules[MAX_MODULES];

int refuseSend(int, int, tCANMsg*)
{
    return -1;
}
int refuseRecv(int, int, tCANMsg*)
{
    return -1;
}
int refuseSendFD(int, int, tCANFDMsg*)
{
    return -1;
}
int refuseRecvFD(int, int, tCANFDMsg*)
{
    return -1;
}

void freeCbList(tCANIfCbList& l)
{
    for (tCANIfCbNode* n = l.head; n != nullptr;) {
        tCANIfCbNode* next = n->next;
        free(n);
        n = next;
    }
    l = {};
}

void freeRecord(tCANIf* r)
{
    if (r == nullptr)
        return;
    free(r->alias);
    freeCbList(r->callbacks);
    freeCbList(r->callbacksFD);
    for (tCANIfIdFilter* f = r->filters; f != nullptr;) {
        tCANIfIdFilter* next = f->next;
        free(f);
        f = next;
    }
    free(r);
}

void freeTable(tCANIf** table, int count)
{
    if (table == nullptr)
        return;
    for (int i = 0; i < count; i++)
        freeRecord(table[i]);
    free(table);
}

tCANIf* newRecord(int index)
{
    auto* r = static_cast<tCANIf*>(calloc(1, sizeof(tCANIf)));
    if (r == nullptr)
        return nullptr;
    r->index = index;
    r->module = -1;
    r->slot = -1;
    const int s[5] = {500000, 65, 0, 2, 0};
    memcpy(r->settings, s, sizeof s);
    const int fd[4] = {-1, 80, 0, 1};
    memcpy(r->settingsFD, fd, sizeof fd);
    const int ex[4] = {0, 4, 16, 16};
    memcpy(r->expert, ex, sizeof ex);
    r->send = refuseSend;
    r->receive = refuseRecv;
    r->sendFD = refuseSendFD;
    r->receiveFD = refuseRecvFD;
    return r;
}

/* Appends r to the table being built (which has room for 11 pointers to start with); room for
 * the terminator is always kept. */
bool append(tCANIf**& table, int& count, tCANIf* r)
{
    if (count > 0 && count % 10 == 0) {
        auto* t = static_cast<tCANIf**>(realloc(table, (count + 11) * sizeof(tCANIf*)));
        if (t == nullptr)
            return false;
        table = t;
    }
    table[count++] = r;
    table[count] = nullptr;
    return true;
}

/* A channel key: a whole, non-negative decimal number. */
bool channelNumber(const char* k, int* out)
{
    if (k == nullptr || k[0] == '\0' || isspace(static_cast<unsigned char>(k[0])))
        return false;
    long v = 0;
    for (const char* p = k; *p; p++) {
        if (!isdigit(static_cast<unsigned char>(*p)))
            return false;
        v = v * 10 + (*p - '0');
        if (v > 1000000)
            return false;
    }
    *out = static_cast<int>(v);
    return true;
}

int filterKinds(const char* rest)
{
    int kinds = 0;
    std::string s = rest;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == ','))
            i++;
        size_t e = i;
        while (e < s.size() && s[e] != ' ' && s[e] != ',')
            e++;
        std::string t = s.substr(i, e - i);
        if (strcasecmp(t.c_str(), "std") == 0)
            kinds |= CANIF_FK_Std;
        else if (strcasecmp(t.c_str(), "ext") == 0)
            kinds |= CANIF_FK_Ext;
        else if (strcasecmp(t.c_str(), "can") == 0)
            kinds |= CANIF_FK_Can;
        else if (strcasecmp(t.c_str(), "canfd") == 0)
            kinds |= CANIF_FK_CanFD;
        i = e;
    }
    return kinds;
}

void readFilters(tInfo* obj, const std::string& key, tCANIf* r)
{
    const char** lines = iGetTextOpt(obj, key.c_str());
    if (lines == nullptr)
        return;
    tCANIfIdFilter** tail = &r->filters;
    for (int i = 0; lines[i] != nullptr; i++) {
        int a = 0, b = 0;
        char rest[256] = "";
        const int n = sscanf(lines[i], "%d %d %255[^\t\n]", &a, &b, rest);
        if (n < 2)
            continue;
        auto* f = static_cast<tCANIfIdFilter*>(calloc(1, sizeof(tCANIfIdFilter)));
        if (f == nullptr)
            break;
        f->first = a;
        f->second = b;
        f->kinds = filterKinds(n >= 3 ? rest : "std ext can");
        *tail = f;
        tail = &f->next;
    }
    free(lines);
}

/* The first word of a value. */
std::string firstWord(const char* v)
{
    std::string s;
    const char* p = v;
    while (*p == ' ' || *p == '\t')
        p++;
    while (*p && *p != ' ' && *p != '\t')
        s += *p++;
    return s;
}

/* The channels of key K with value V into the table; false on allocation failure. */
bool readModule(tInfo* obj, const char* path, const char* K, const char* V, tCANIf**& table, int& count)
{
    const std::string base = std::string("CAN.") + K;
    char** chans = InfoGetKeyList(obj, (base + ".Channel").c_str(), INFO_KEYLIST_CHILDNAMES);
    if (chans == nullptr)
        return true;
    bool ok = true;
    for (int c = 0; chans[c] != nullptr; c++) {
        int N = 0;
        if (!channelNumber(chans[c], &N))
            continue;
        tCANIf* r = newRecord(count);
        if (r == nullptr) {
            ok = false;
            break;
        }
        if (sscanf(V, "%d M%d", &r->slot, &r->module) < 2) {
            LogWarnF(EC_Init, "%s: Cannot add CAN interface. Quorvant key 'CAN.%s = %s' in %s is malformed/invalid.",
                     "CANIf_Param_Get", K, V, path);
            freeRecord(r);
            break;
        }
        const std::string ck = base + ".Channel." + std::to_string(N);
        const char* av = iGetStringDef(obj, ck.c_str(), nullptr);
        std::string alias;
        if (av != nullptr) {
            alias = firstWord(av);
        } else {
            alias = "can_" + std::to_string(r->index);
            LogWarnF(EC_Init, "CANIf: No alias defined for interface %d(module M%d, slot %d, channel %d). Setting alias to %s",
                     r->index, r->module, r->slot, N, alias.c_str());
        }
        r->alias = strdup(alias.c_str());
        r->channel = N;
        (void)iGetStringDef(obj, (ck + ".Config").c_str(), nullptr);   /* a bus module's business */
        if (iKeyExists(obj, (ck + ".ConfigFD").c_str()))
            r->isFD = 1;
        if (const char* ex = iGetStringDef(obj, (ck + ".Config.Expert").c_str(), nullptr))
            sscanf(ex, "%d %d %d %d", &r->expert[0], &r->expert[1], &r->expert[2], &r->expert[3]);
        readFilters(obj, ck + ".IdFilter", r);
        if (r->alias == nullptr || !append(table, count, r)) {
            freeRecord(r);
            ok = false;
            break;
        }
    }
    StrVec_Free(chans);
    return ok;
}

bool validIndex(int index)
{
    return index >= 0 && index < CANIf_Count && CANIf_Table != nullptr && CANIf_Table[index] != nullptr;
}

int addCb(tCANIfCbList& l, void* func, void* data)
{
    auto* n = static_cast<tCANIfCbNode*>(calloc(1, sizeof(tCANIfCbNode)));
    if (n == nullptr)
        return -1;
    n->func = func;
    n->data = data;
    if (l.tail)
        l.tail->next = n;
    else
        l.head = n;
    l.tail = n;
    return l.count++;
}

tCANIf* byAlias(const char* alias)
{
    for (int i = 0; alias != nullptr && i < CANIf_Count && CANIf_Table[i] != nullptr; i++)
        if (strcmp(CANIf_Table[i]->alias, alias) == 0)
            return CANIf_Table[i];
    return nullptr;
}

/* A classic view of a frame received on a CAN FD interface. A classic-format frame carries at
 * most 8 bytes: a DLC code above 8 (not a valid classic frame) is taken as 8 bytes. */
void toClassic(const tCANFDMsg& fd, tCANMsg& m)
{
    int n = CANIf_DLC2Len(fd.flags & 0x0F);
    if (n > 8)
        n = 8;
    m.id = fd.id & CANIF_ID_MASK;
    m.flags = static_cast<uint8_t>(((fd.id & CANIF_ID_EXT) ? 1 : 0) | ((fd.id & CANIF_ID_B30) ? 2 : 0) | (n << 2));
    memcpy(m.data, fd.data, n);
    memset(m.data + n, 0, sizeof m.data - n);
}

} // namespace

int CANIf_DLC2Len(int dlc)
{
    static constexpr int table[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64};
    return table[dlc & 0x0F];
}

int CANIf_Len2DLC(int len)
{
    for (int c = 0; c < 15; c++)
        if (CANIf_DLC2Len(c) >= len)
            return c;
    return 15;
}

int CANIf_RegisterModule(int module, const tCANIfModule* funcs)
{
    if (module < 0)
        return -1;
    for (ModuleEntry& m : modules)
        if (m.nr == module) {
            if (funcs)
                m.funcs = *funcs;
            else
                m.nr = -1;
            return 0;
        }
    if (funcs == nullptr)
        return 0;
    for (ModuleEntry& m : modules)
        if (m.nr < 0) {
            m.nr = module;
            m.funcs = *funcs;
            return 0;
        }
    return -1;
}

int CANIf_Param_Get(tInfo* inf, const char* prefix)
{
    const std::string key =
        (prefix && prefix[0]) ? std::string(prefix) + ".CANIfParameters" : std::string("CANIfParameters");
    const std::string name = inf ? iGetStringDef(inf, key.c_str(), "CANIfParameters") : "CANIfParameters";
    const char* found = RBS_FindFile(name.c_str(), R_OK, nullptr);
    if (found == nullptr) {
        LogErrF(EC_Init, "CAN Interface Parameters file '%s' not found", name.c_str());
        return -1;
    }
    const std::string path = found;

    tInfo* obj = InfoCreate();
    if (obj == nullptr)
        return -1;
    const tInfoMsgList* msgs = nullptr;
    const int rv = iReadFile(&msgs, obj, path.c_str(), "CANIfParameters");
    if (rv < 0) {
        const char* why = (msgs && msgs->Count > 0 && msgs->Msg[0].Text) ? msgs->Msg[0].Text : "";
        LogErrF(EC_Init, "CANIf: Could not read %s: %s", path.c_str(), why);
        InfoDestroy(obj);
        return -1;
    }
    if (rv > 0) {
        LogWarnF(EC_General, "CANIf: %d Errors while reading %s:", rv, path.c_str());
        iPrintErrors(msgs);
    }
    if (FileIdent_Check(obj, "CANIfParameters", 1, 1, nullptr) < 0) {
        InfoDestroy(obj);
        return -1;
    }
    const int64_t t = EnvUtils_FileModTime(path.c_str());
    if (t == fileTime && path == filePath) {
        InfoDestroy(obj);
        return 0;
    }
    fileTime = t;
    filePath = path;
    char** keys = InfoGetKeyList(obj, "CAN", INFO_KEYLIST_CHILDNAMES);
    if (keys == nullptr) {
        InfoDestroy(obj);
        return -1;
    }
    freeTable(CANIf_Table, CANIf_Count);
    CANIf_Table = nullptr;
    CANIf_Count = 0;

    /* Room for ten records and the terminator, even when no record is made. */
    auto**   table = static_cast<tCANIf**>(calloc(11, sizeof(tCANIf*)));
    int      count = 0;
    bool     ok = table != nullptr;
    for (int k = 0; ok && keys[k] != nullptr; k++) {
        const char* V = iGetStringDef(obj, (std::string("CAN.") + keys[k]).c_str(), nullptr);
        if (V != nullptr)
            ok = readModule(obj, path.c_str(), keys[k], V, table, count);
    }
    StrVec_Free(keys);
    /* the table is read whole: the file's misspelt keys are named once per read */
    iWarnNearMisses(obj, SimCore.Dir.Project);
    InfoDestroy(obj);
    if (!ok) {
        LogErrF(EC_Init, "CANIf: out of memory reading %s", path.c_str());
        freeTable(table, count);
        fileTime = 0;
        filePath.clear();
        return -1;
    }
    CANIf_Table = table;
    CANIf_Count = count;
    return 0;
}

int CANIf_Init(void)
{
    for (int i = 0; i < CANIf_Count && CANIf_Table[i] != nullptr; i++) {
        tCANIf* r = CANIf_Table[i];
        if (r->slot < 0) {
            r->slot = -1;
            Log("%s: skipping interface %d (%s) init, module M%d not present\n", "CANIf_Init", i + 1, r->alias,
                r->module);
            continue;
        }
        const ModuleEntry* m = nullptr;
        for (const ModuleEntry& e : modules)
            if (e.nr >= 0 && e.nr == r->module)
                m = &e;
        if (m == nullptr) {
            LogWarnF(EC_Init, "CANIf: Unknown can module on interface '%s'", r->alias);
            continue;
        }
        r->send = m->funcs.send ? m->funcs.send : refuseSend;
        r->receive = m->funcs.receive ? m->funcs.receive : refuseRecv;
        r->sendFD = m->funcs.sendFD ? m->funcs.sendFD : refuseSendFD;
        r->receiveFD = m->funcs.receiveFD ? m->funcs.receiveFD : refuseRecvFD;
    }
    return 0;
}

int CANIf_AddCallback(int index, tCANIfCallback func, void* data)
{
    if (!validIndex(index)) {
        LogWarnF(EC_General, "%s: cannot add callback function, CAN Interface %d does not exist", "CANIf_AddCallback",
                 index);
        return -1;
    }
    return addCb(CANIf_Table[index]->callbacks, reinterpret_cast<void*>(func), data);
}

int CANIf_AddCallbackFD(int index, tCANIfCallbackFD func, void* data)
{
    if (!validIndex(index)) {
        LogWarnF(EC_General, "%s: cannot add callback function, CAN Interface %d does not exist",
                 "CANIf_AddCallbackFD", index);
        return -1;
    }
    return addCb(CANIf_Table[index]->callbacksFD, reinterpret_cast<void*>(func), data);
}

int CANIf_Send(int index, int, tCANMsg* msg)
{
    if (!validIndex(index))
        return -2;
    tCANIf* r = CANIf_Table[index];
    return r->send(r->slot, r->channel, msg);
}

int CANIf_SendFD(int index, int, tCANFDMsg* msg)
{
    if (!validIndex(index))
        return -2;
    tCANIf* r = CANIf_Table[index];
    return r->sendFD(r->slot, r->channel, msg);
}

void CANIf_Poll(int arg)
{
    for (int i = 0; i < CANIf_Count; i++) {
        tCANIf* r = CANIf_Table[i];
        if (r == nullptr)
            break;
        if (r->isFD) {
            tCANFDMsg fd;
            while (r->receiveFD(r->slot, r->channel, &fd) >= 0) {
                if ((fd.flags & CANIF_FD_EDL) == 0) {
                    tCANMsg m;
                    toClassic(fd, m);
                    for (tCANIfCbNode* n = r->callbacks.head; n; n = n->next)
                        reinterpret_cast<tCANIfCallback>(n->func)(i, arg, &m, n->data);
                }
                for (tCANIfCbNode* n = r->callbacksFD.head; n; n = n->next)
                    reinterpret_cast<tCANIfCallbackFD>(n->func)(i, arg, &fd, n->data);
            }
        } else {
            tCANMsg m;
            while (r->receive(r->slot, r->channel, &m) >= 0)
                for (tCANIfCbNode* n = r->callbacks.head; n; n = n->next)
                    reinterpret_cast<tCANIfCallback>(n->func)(i, arg, &m, n->data);
        }
    }
}

int CANIf_Open(const char* alias)
{
    if (tCANIf* r = byAlias(alias))
        return r->index;
    LogWarnF(EC_General, "CANIf: cannot open interface '%s', CAN Interface does not exists", alias ? alias : "");
    return -1;
}

int CANIf_GetSlot(const char* alias)
{
    if (tCANIf* r = byAlias(alias))
        return r->slot;
    LogWarnF(EC_General, "CANIf: cannot get slot for interface '%s', CAN Interface does not exists", alias ? alias : "");
    return -1;
}

int CANIf_GetChannel(const char* alias)
{
    if (tCANIf* r = byAlias(alias))
        return r->channel;
    LogWarnF(EC_General, "CANIf: cannot get channel for interface '%s', CAN Interface does not exists",
             alias ? alias : "");
    return -1;
}

void CANIf_Cleanup(void)
{
    freeTable(CANIf_Table, CANIf_Count);
    CANIf_Table = nullptr;
    CANIf_Count = 0;
    /* An emptied table must be rebuilt by the next read, even of the same file. */
    fileTime = 0;
    filePath.clear();
}

/*
 * FlexRay descriptions: the controller keys below "CC.<k>." (CHI file, prefix, hooks, self-sync
 * start-up id), the matching of controller slots to those keys, and the two layouts of frames:
 * the line layout of the CAN descriptions below a controller prefix, and the structured layout
 * in which every attribute is a key of its own.
 *
 * The bus-card operations these readers call (load, apply, configuration text) are the card's
 * business; without a card they do nothing. A CHI file read again with the same bytes counts as
 * unchanged: the card is told nothing.
 */
#include "bus/can/RBSCanIf.h"
#include "bus/can/RBSFiles.h"
#include "bus/rbs/RBS.h"
#include "bus/rbs/rbsInt.h"
#include "base/Log.h"
#include "params/InfoAccess.h"
#include "platform/Platform.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// No trailing dot; callers add it together with the rest of the key.
std::string ccKey(int k)
{
    return "CC." + std::to_string(k);
}

/* The controller key k of slot i: the first "CC.<k>.Config.Prefix" equal to the slot's prefix;
 * its own index when it has none or no key matches. */
int matchSlot(tInfo* desc, const tRBS* rbs, int i)
{
    const tRBSCardCfg* cfg = rbs->CCs.fr[i].cfg;
    if (cfg == nullptr || cfg->prefix == nullptr || cfg->prefix[0] == '\0')
        return i;
    // The search ends at the first controller key without a prefix, so the numbering must have no
    // gap before the wanted one. If slot 1 has prefix "B" and CC.0.Config.Prefix is "B", slot 1
    // reads CC.0. The comparison is exact, including case.
    for (int k = 0;; k++) {
        const char* p = iGetStringDef(desc, (ccKey(k) + ".Config.Prefix").c_str(), nullptr);
        if (p == nullptr)
            return i;
        if (strcmp(p, cfg->prefix) == 0)
            return k;
    }
}

/* The whole file NUL-terminated, or NULL after logging why. */
char* readWhole(const char* path)
{
    // Checked ahead of opening so that the message can give the system's own reason for a missing
    // or unreadable file.
    if (access(path, R_OK) != 0) {
        LogErrF(EC_General, "No access to file %s (%d): %s", path, errno, strerror(errno));
        return nullptr;
    }
    int err = 0;
    FILE* fp = Plat_OpenRegular(path, PLAT_INPUT_FILE_MAX, &err);
    if (fp == nullptr) {
        LogErrF(EC_General, "Failed to open file %s (%d): %s", path, err, Plat_OpenRegularWhy(err));
        return nullptr;
    }
    // Stays -1 when the end of the file cannot be reached, and no buffer is then requested. An
    // empty file has size 0 and gives an empty string, not a failure.
    long size = -1;
    if (fseek(fp, 0, SEEK_END) == 0)
        size = ftell(fp);
    rewind(fp);
    char* text = size >= 0 ? static_cast<char*>(malloc(size + 1)) : nullptr;
    if (text == nullptr) {
        LogErrF(EC_General, "Failed to allocate %ld bytes", size + 1);
        fclose(fp);
        return nullptr;
    }
    const size_t got = fread(text, 1, size, fp);
    // Terminated at the number of bytes really read, so a file that became shorter after measuring
    // leaves no undefined bytes in the text. The caller frees the result.
    text[got] = '\0';
    fclose(fp);
    return text;
}

int intKey(tInfo* desc, const std::string& k, int def)
{
    return iGetIntDef(desc, k.c_str(), def);
}

double dblKey(tInfo* desc, const std::string& k, double def)
{
    return iGetDoubleDef(desc, k.c_str(), def);
}

// Tells a key that is missing from one that holds the default value; readCoding needs this to find
// the end of its list.
bool has(tInfo* desc, const std::string& k)
{
    return InfoGetKeyKind(desc, k.c_str()) != 0;
}

/* Coding entry j of a structured signal; false when it does not exist. */
bool readCoding(tInfo* desc, const std::string& p, int cm, tRBSCoding* c)
{
    *c = {};
    // NaN stands for a bound that was not given, as any ordinary number could be a real limit.
    c->rawMin = dblKey(desc, p + "Min", NAN);
    c->rawMax = dblKey(desc, p + "Max", NAN);
    const bool range = has(desc, p + "Min") || has(desc, p + "Max");
    switch (cm) {
    case RBS_CM_LINEAR:
    case RBS_CM_SCALE_LINEAR: {
        // Rational form (Vn0 + Vn1 * raw) / Vd0, reduced to factor and offset. Vn0 = -80, Vn1 = 1,
        // Vd0 = 2 give factor 0.5 and offset -40; with the defaults the raw value passes
        // unchanged.
        const double vn0 = dblKey(desc, p + "Vn0", 0), vn1 = dblKey(desc, p + "Vn1", 1), vd0 = dblKey(desc, p + "Vd0", 1);
        c->factor = vn1 / vd0;
        c->offset = vn0 / vd0;
        return range || has(desc, p + "Vn0") || has(desc, p + "Vn1") || has(desc, p + "Vd0");
    }
    case RBS_CM_TEXTTABLE:
        // Tested before strdup, so that a false result never leaves a text for the caller to free.
        // An entry with a range but no Text exists and gets an empty text.
        if (!range && !has(desc, p + "Text"))
            return false;
        c->text = strdup(iGetStringDef(desc, (p + "Text").c_str(), ""));
        return true;
    case RBS_CM_TAB_NOINTP:
        c->factor = dblKey(desc, p + "Value", 0);
        return range || has(desc, p + "Value");
    case RBS_CM_FORMULA:
        // A range alone does not make a formula entry; the Formula key itself must be there.
        if (!has(desc, p + "Formula"))
            return false;
        c->text = strdup(iGetStringDef(desc, (p + "Formula").c_str(), ""));
        return true;
    // The remaining methods have no coding entries, so the caller's loop ends at entry 0.
    default:
        return false;
    }
}

// Reads one selector or signal whose attributes are separate keys below p, which must end with a
// dot. Without a Name key there is no signal, and the null result ends the caller's list. The
// returned signal belongs to the caller.
tRBSSignal* structuredSignal(tInfo* desc, const std::string& p, bool selector, tRBSFrame* f)
{
    const char* name = iGetStringDef(desc, (p + "Name").c_str(), nullptr);
    if (name == nullptr)
        return nullptr;
    auto* s = static_cast<tRBSSignal*>(calloc(1, sizeof(tRBSSignal)));
    if (s == nullptr)
        return nullptr;
    s->name = strdup(name);
    s->parent = f;
    s->updateBit = -1;
    s->muxValue = -1;
    s->dictFlags = 1;
    s->startBit = intKey(desc, p + "Start", 0);
    s->bitSize = intKey(desc, p + "Size", 0);
    s->byteOrder = RBS_IsMSB(iGetStringDef(desc, (p + "ByteOrder").c_str(), ""));
    // A selector is used as a raw number, so unit, type, coding and multiplexing keys are not read
    // for it.
    if (selector) {
        s->role = RBS_SIG_Selector;
        s->dataType = RBS_DT_BYTEFIELD;
        s->compuMethod = RBS_CM_IDENTICAL;
        s->unit = strdup("");
    } else {
        const char* unit = iGetStringDef(desc, (p + "Unit").c_str(), "");
        // Some descriptions hold the literal text "(null)" as unit; it is treated as no unit.
        s->unit = strdup(strcmp(unit, "(null)") == 0 ? "" : unit);
        s->dataType = RBS_DataTypeFromName(iGetStringDef(desc, (p + "Type").c_str(), nullptr));
        s->compuMethod = RBS_CompuMethodFromName(iGetStringDef(desc, (p + "EncType").c_str(), nullptr));
        for (int j = 0;; j++) {
            tRBSCoding c;
            if (!readCoding(desc, p + "Coding." + std::to_string(j) + ".", s->compuMethod, &c))
                break;
            auto* a = static_cast<tRBSCoding*>(realloc(s->coding, (s->nCoding + 1) * sizeof(tRBSCoding)));
            if (a == nullptr) {
                // The entry is not yet in the list, so its text would be lost if it were not freed
                // here. Once stored, the text belongs to the signal.
                RBS_Coding_FreeText(&c, s->compuMethod);
                break;
            }
            s->coding = a;
            s->coding[s->nCoding++] = c;
        }
        if (const char* m = iGetStringDef(desc, (p + "Multiplexed").c_str(), nullptr)) {
            char sel[256] = "";
            int v = -1;
            // "Sel 3" makes the signal valid for selector Sel at value 3. %i also accepts
            // hexadecimal, so "Sel 0x10" means 16, and a name alone leaves the value at -1. The
            // width 255 leaves room for the terminator in sel.
            if (sscanf(m, "%255s %i", sel, &v) >= 1) {
                s->muxName = strdup(sel);
                s->muxValue = v;
                s->role = RBS_SIG_Muxed;
            }
        }
    }
    RBS_ReadInvalidValue(desc, p.c_str(), s);
    if (s->name == nullptr || s->unit == nullptr) {
        RBS_Signal_Delete(s);
        return nullptr;
    }
    return s;
}

// Takes over the signal in either case: it goes into the frame or is deleted, so the caller must
// not touch it after a false result.
bool appendItem(tRBSFrame* f, tRBSSignal* s)
{
    if (rbsAppend(f->items, f->nItems, static_cast<void*>(s)) == 0)
        return true;
    RBS_Signal_Delete(s);
    return false;
}

} // namespace

// Reads the keys of one controller into a slot that already has a card configuration. Returns 0 or
// a negative value: -1 for a bad slot, -2 for a CHI file that is not found, -4 when no
// configuration text can be made. The readers below stop looking for controllers at the first
// negative result.
int RBS_ReadCCConfig(tInfo* desc, const char* ccKeyText, int slot, tRBS* rbs)
{
    if (rbs == nullptr || slot < 0 || slot > 3 || rbs->CCs.fr[slot].cfg == nullptr)
        return -1;
    tRBSCC&      cc = rbs->CCs.fr[slot];
    tRBSCardCfg* cfg = cc.cfg;
    const std::string base = std::string(ccKeyText) + ".";
    if (const char* chi = iGetStringDef(desc, (base + "Config.CHI_FileName").c_str(), nullptr)) {
        // The description's own file name is passed along as context for the search.
        const char* found = RBS_FindFile(chi, R_OK, InfoGetFileName(desc));
        if (found == nullptr) {
            LogErrF(EC_General, "RBS %d: CHI file '%s' for CC %d on FlexCard %d not found", rbs->nr, chi, cfg->ccNr,
                    cfg->cardNr);
            return -2;
        }
        const std::string path = found;
        char* text = readWhole(path.c_str());
        free(cc.chiFName);
        cc.chiFName = strdup(path.c_str());
        // A file that was found but cannot be read drops the old text and is not an error for the
        // caller. The next successful read then counts as a first load.
        if (text == nullptr) {
            free(cc.chiText);
            cc.chiText = nullptr;
            if (cfg->flags & 1)
                FR_If_ApplyConfig(cfg->cardNr, cfg->ccNr);
        } else if (cc.chiText == nullptr) {
            cc.chiText = text;
            FR_If_LoadCHI(cfg->cardNr, cfg->ccNr);
        } else if (strcmp(cc.chiText, text) != 0) {
            // The contents changed: the old text is replaced before the card is called, so that cc
            // already holds the new one during both calls.
            free(cc.chiText);
            cc.chiText = text;
            if (cfg->flags & 1)
                FR_If_ApplyConfig(cfg->cardNr, cfg->ccNr);
            FR_If_LoadCHI(cfg->cardNr, cfg->ccNr);
        } else {
            // The same bytes again; the buffers are exchanged merely so that one of them can be
            // freed.
            free(cc.chiText);
            cc.chiText = text;
        }
    } else {
        // Without a CHI file the text is built from the controller's keys. It is not compared with
        // the previous one, so with flag bit 0 set the configuration is applied and checked at
        // each read.
        char* text = FR_If_MakeConfigText(desc, ccKeyText, cfg);
        if (text == nullptr)
            return -4;
        free(cc.chiText);
        cc.chiText = text;
        if (cfg->flags & 1) {
            FR_If_ApplyConfig(cfg->cardNr, cfg->ccNr);
            if (FR_If_CheckConfig() < 0)
                FR_If_ReportConfigError(cfg->cardNr, cfg->ccNr);
        }
    }
    if (const char* p = iGetStringDef(desc, (base + "Config.Prefix").c_str(), nullptr)) {
        free(cc.prefix);
        cc.prefix = strdup(p);
    }
    // Both hooks are fields of the bus, not of the slot, so each controller binds into the same
    // pair; the slot is passed along as the last argument.
    RBS_Func_BindParam(desc, rbs, (base + "Config.RxHook").c_str(), nullptr, RBS_REG_Card, 1, &rbs->cardRxHook.func,
                       &rbs->cardRxHook.bind, rbs, &cc);
    RBS_Func_BindParam(desc, rbs, (base + "Config.TxHook").c_str(), nullptr, RBS_REG_Card, 2, &rbs->cardTxHook.func,
                       &rbs->cardTxHook.bind, rbs, &cc);
    // The key below Config comes first, then the one directly below the controller. A negative
    // number counts as not given, and the final default is -1.
    int id = intKey(desc, base + "Config.SelfSyncStartupId", -1);
    if (id < 0)
        id = intKey(desc, base + "SelfSyncStartupId", -1);
    cfg->syncStartupId = id;
    return 0;
}

// Reads the structured layout, in which prefix plus a running number starts the keys of a frame.
// Returns a heap array for the caller and its length in count, or null with 0 when there is no
// frame or the array cannot grow. Unlike RBS_Frame_Parse it attaches no ECU.
tRBSFrame** RBS_FlexRay_ReadFrames(tInfo* desc, tRBS* rbs, const char* prefix, tRBSCardCfg* cfg, int* count, int tx)
{
    *count = 0;
    tRBSFrame** frames = nullptr;
    int         n = 0;
    const double cycleLen = cfg ? cfg->cycleLen : 0;
    // Without a card configuration there are no static slots, so any slot ID above 0 is dynamic.
    const int    nStatic = cfg ? cfg->nStaticSlots : 0;
    for (;; n++) {
        const std::string P = std::string(prefix) + std::to_string(n) + ".";
        const char* name = iGetStringDef(desc, (P + "Name").c_str(), nullptr);
        if (name == nullptr)
            break;
        auto* f = static_cast<tRBSFrame*>(calloc(1, sizeof(tRBSFrame)));
        if (f == nullptr || rbsAppend(frames, *count, f) != 0) {
            // f has no contents yet and a plain free is enough, while the earlier frames are
            // complete and need RBS_Frame_Delete.
            free(f);
            for (int i = 0; i < *count; i++)
                RBS_Frame_Delete(rbs, frames[i]);
            free(frames);
            *count = 0;
            return nullptr;
        }
        f->name = strdup(name);
        const int slotId = intKey(desc, P + "Id", 0) & 0xFFF;
        const int words = intKey(desc, P + "Length", 0) & 0x7F;
        f->lenFlags = static_cast<uint8_t>(words);
        // Length counts 16-bit words, so 16 words give 32 bytes unless ByteLength says otherwise.
        // A length out of range is clamped here, whereas the line layout refuses the frame.
        int len = intKey(desc, P + "ByteLength", 2 * words);
        f->length = len < 0 ? 0 : len > RBS_PDU_DATA_SIZE ? RBS_PDU_DATA_SIZE : len;
        const int buf = intKey(desc, P + "BufIdx", -2);
        if (const char* r = iGetStringDef(desc, (P + "Receiver").c_str(), nullptr))
            f->receiver = strdup(r);
        if (const char* s = iGetStringDef(desc, (P + "Sender").c_str(), nullptr))
            f->sender = strdup(s);
        const int base = intKey(desc, P + "BaseCycle", 0) & 0x3F;
        const int rep = intKey(desc, P + "CycleRepetition", 0) & 0x7F;
        const bool dynamic = slotId > nStatic;
        if (dynamic) {
            const char* mode = iGetStringDef(desc, (P + "TxMode").c_str(), nullptr);
            f->cyclic = mode && RBS_IsCyclic(mode) ? 1 : 0;
        } else {
            f->cyclic = 1;
        }
        f->txTime = intKey(desc, P + "TxCycleTime", -1);
        const int ch = FR_If_ChannelFromName(iGetStringDef(desc, (P + "Channel").c_str(), "")) & 3;
        // The same bit layout as in RBS_Frame_Parse, so frames from both layouts can be evaluated
        // by the same code.
        f->idWord = static_cast<uint32_t>(slotId | (rep << 12) | (base << 19) | (ch << 25));
        f->cycleTime = f->txTime;
        if ((f->cyclic && f->txTime < 0) || !dynamic)
            f->cycleTime = rbsTrunc32((rep ? rep : 1) * 1000.0 * cycleLen);
        f->txTimeMin = intKey(desc, P + "TxCycleTimeMin", f->cycleTime);
        f->txTimeMax = intKey(desc, P + "TxCycleTimeMax", f->txTime);
        if (dynamic)
            f->segFlags |= 1;
        auto* e = static_cast<tRBSSendBuf*>(calloc(1, sizeof(tRBSSendBuf)));
        auto** list = static_cast<tRBSSendBuf**>(calloc(2, sizeof(tRBSSendBuf*)));
        if (e && list) {
            e->cfg = cfg;
            // Indexes from 0 upwards are stored two higher, as in RBS_Frame_AddSendBuf; negative
            // ones, such as the default -2, stay as they are.
            e->bufIdx = static_cast<int16_t>(buf >= 0 ? buf + 2 : buf);
            e->channel = ch;
            list[0] = e;
            (tx ? f->TxBufs : f->RxBufs) = list;
            f->binding.fr = *e;
        } else {
            // Without memory the frame is kept and simply has no buffer entry.
            free(e);
            free(list);
        }
        /* The selectors first, then the signals; a transmit frame's CRC may name either. */
        for (const bool selector : {true, false})
            for (int m = 0;; m++) {
                const std::string sp = P + (selector ? "Multiplexer." : "Signal.") + std::to_string(m) + ".";
                tRBSSignal* s = structuredSignal(desc, sp, selector, f);
                if (s == nullptr || !appendItem(f, s))
                    break;
                if (tx)
                    RBS_Func_BindParam(desc, rbs, sp.c_str(), "CRCFunc", RBS_REG_Card, RBS_HK_CRCFunc, &f->cardFunc.func,
                                       &f->cardFunc.bind, f, s);
            }
        RBS_Func_BindParam(desc, rbs, P.c_str(), tx ? "CRCFunc" : "FrameFunc", RBS_REG_Card,
                           tx ? RBS_HK_CRCFunc : RBS_HK_FrameFunc, &f->cardFunc.func, &f->cardFunc.bind, f, nullptr);
    }
    if (*count == 0) {
        free(frames);
        return nullptr;
    }
    if (auto* a = static_cast<tRBSFrame**>(realloc(frames, *count * sizeof(tRBSFrame*))))
        frames = a;
    return frames;
}

// Reads a FlexRay description in the line layout. Both flags are set or cleared first, because
// RBS_ReadFrames and RBS_Frame_Parse choose their keys and lists by them.
int FR_If_ReadDesc(tInfo* desc, tRBS* rbs)
{
    if (desc == nullptr || rbs == nullptr)
        return -1;
    rbs->flags = iGetIntDef(desc, "GatewayMode", 0) ? (rbs->flags | RBS_F_GatewayMode) : (rbs->flags & ~RBS_F_GatewayMode);
    rbs->flags = iGetIntDef(desc, "PDUMode", 0) ? (rbs->flags | RBS_F_PDUMode) : (rbs->flags & ~RBS_F_PDUMode);
    const bool gw = (rbs->flags & RBS_F_GatewayMode) != 0;
    for (int i = 0; i < 4; i++) {
        const int k = matchSlot(desc, rbs, i);
        rbs->CCs.fr[i].nr = k;
        // A controller that cannot be read ends the search and is not an error; nCCs then counts
        // the ones before it.
        if (RBS_ReadCCConfig(desc, ccKey(k).c_str(), i, rbs) < 0)
            break;
        rbs->nCCs = i + 1;
        if (!gw && RBS_ReadFrames(desc, rbs, ccKey(k).c_str(), rbs->CCs.fr[i].cfg) < 0)
            return -1;
    }
    // Gateway frames are read once, after the loop, because their buffer words name controllers by
    // number and RBS_Frame_AddSendBuf needs nr and nCCs of the slots to resolve them.
    if (gw && RBS_ReadFrames(desc, rbs, "", nullptr) < 0)
        return -1;
    const char* c = iGetStringDef(desc, "Config.Container", nullptr);
    rbs->containerMSB = (c && strcasecmp(c, "MSB") == 0) ? 1 : 0;
    return 0;
}

// The counterpart of FR_If_ReadDesc for the structured layout. It configures up to four
// controllers but takes frames from slot 0 alone.
int FR_If_ReadCCs(tInfo* desc, tRBS* rbs)
{
    if (desc == nullptr || rbs == nullptr)
        return -1;
    for (int i = 0; i < 4; i++) {
        const int k = matchSlot(desc, rbs, i);
        rbs->CCs.fr[i].nr = k;
        if (RBS_ReadCCConfig(desc, ccKey(k).c_str(), i, rbs) < 0)
            break;
        rbs->nCCs = i + 1;
        if (i != 0)
            continue;
        tRBSCardCfg* cfg = rbs->CCs.fr[0].cfg;
        // The lists are assigned and not appended to, so whatever rbs held before is replaced and
        // must not be needed any more.
        rbs->RxFrames = RBS_FlexRay_ReadFrames(desc, rbs, (ccKey(k) + ".RxFrame.").c_str(), cfg, &rbs->nRxFrames, 0);
        rbs->TxFrames = RBS_FlexRay_ReadFrames(desc, rbs, (ccKey(k) + ".TxFrame.").c_str(), cfg, &rbs->nTxFrames, 1);
    }
    return 0;
}

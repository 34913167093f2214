/*
 * A2L reader: lines and tokens, comments, includes, the outer structure (PROJECT, HEADER) and
 * the module parser, a token-driven state machine with one state per block level.
 *
 * Design notes
 * - All parse state lives in this file and is reset by every A2L_ReadFile, so a read that
 *   ended inside a block leaves nothing behind for the next one. One read at a time.
 * - Records are appended when their block begins and removed from the end of their array when
 *   they are dropped at its end; only the record being read can be dropped, so the indices of
 *   all other records stay valid. Two cases need care:
 *     a measurement made from a characteristic (IF_DATA ASAP1B_ADDRESS) that is dropped
 *       later loses its characteristic index (-1), so it never names another record;
 *     a COMPU_METHOD block that fails after filling a record others refer to leaves that
 *       record as the identity conversion instead of removing it.
 * - Outside data: every string is cut at A2L_STRING_SIZE - 1 characters; the include stack
 *   holds at most ten files and refuses a file that is already open (it would loop) and an
 *   include that is no regular file.
 */
#include "xcp/a2l/A2L.h"
#include "xcp/a2l/a2lInt.h"
#include "xcp/a2l/A2LTokens.h"

#include "base/Log.h"
#include "base/Utils.h"
#include "platform/Platform.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

enum { STR_MAX = A2L_STRING_SIZE - 1 };

/* ---------------- quoted strings ---------------- */

/* The one cursor of A2L_QuotedString: the place in the buffer of the open string. */
struct {
    bool   Open;
    size_t Pos;
} qs;

void copyCut(char* dst, const char* src)
{
    size_t n = strnlen(src, STR_MAX);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

/* Skips a block by name: "/end" followed by that name ends it. */
struct Skip {
    char Name[A2L_STRING_SIZE];
    bool AfterEnd;

    void begin(const char* name)
    {
        copyCut(Name, name);
        AfterEnd = false;
    }
    bool feed(const char* t)   /* true: the block ended */
    {
        if (AfterEnd) {
            AfterEnd = false;
            /* the name was cut when it was kept: compare as much of the token */
            return std::string_view(t).substr(0, STR_MAX) == Name;
        }
        AfterEnd = strcmp(t, "/end") == 0;
        return false;
    }
};

/* ---------------- module parser state ---------------- */

enum ModState { MS_NAME, MS_LONGID, MS_BETWEEN, MS_BEGIN, MS_SKIP, MS_END, MS_BLOCK };
enum BlockKind { B_MODCOMMON, B_MODPAR, B_CHAR, B_MEAS, B_COMPU, B_LAYOUT };
enum { STEP_KW = 100 };
enum Kw {
    KW_NONE,
    KW_BYTE_ORDER,
    KW_MAX_REFRESH,
    KW_BIT_MASK,
    KW_ECU_ADDRESS_EXTENSION,
    KW_ARRAY_SIZE,
    KW_ECU_ADDRESS,
    KW_COEFFS,
    KW_COEFFS_LINEAR,
    KW_FNC_VALUES,
    KW_SYSTEM_CONSTANT
};
enum IfState { IF_NONE, IF_NAME, IF_VERSION, IF_KP_KW, IF_KP_ADDR, IF_BODY, IF_BEGIN, IF_NESTED, IF_DAQ, IF_END };

struct ModParser {
    int  State = MS_NAME;
    Skip ModSkip{};

    /* the block being read */
    int  Block = 0;
    int  Step = 0;
    int  KwId = KW_NONE;
    int  KwArg = 0;
    bool Drop = false;
    bool Created = false;   /* the COMPU_METHOD record was appended by this block */
    int  Rec = -1;          /* index of the record being read */
    bool ExpectNested = false, InNested = false, ExpectEndName = false, InFormula = false;
    Skip Nested{};
    char Str[A2L_STRING_SIZE] = {};
    char SysName[A2L_STRING_SIZE] = {};

    /* IF_DATA of the block */
    int  If = IF_NONE;
    bool IfXcp = false;
    bool IfKpBlob = false;
    int  IfMeas = -1;
    Skip IfSkip{};

    /* capacities of the module's arrays */
    int32_t CapChar = 0, CapMeas = 0, CapCompu = 0, CapLayout = 0, CapSys = 0;

    /* compu methods of the module by name (first record of a name) */
    std::unordered_map<std::string_view, int32_t> CompuByName;
    int CompuModule = -1;
};

ModParser mp;
bool asap1b = false;

const char* blockName(int b)
{
    static const char* const n[] = {"MOD_COMMON", "MOD_PAR", "CHARACTERISTIC", "MEASUREMENT", "COMPU_METHOD",
                                    "RECORD_LAYOUT"};
    return n[b];
}

bool is(const char* t, const char* s)
{
    return strcmp(t, s) == 0;
}

/* Index of the compu method of that name, appended with the identity defaults when there is
 * none yet; -1 when out of memory. */
int compuIndex(tA2LModule* mod, const char* name, bool* created)
{
    if (created)
        *created = false;
    auto it = mp.CompuByName.find(name);
    if (it != mp.CompuByName.end())
        return it->second;
    tA2LCompuMethod* cm = a2l::append(mod->CompuMethods, mod->nCompuMethods, mp.CapCompu, 64);
    if (!cm)
        return -1;
    A2L_CompuMethodDefaults(cm);
    cm->Name = a2l::dup(name);
    cm->Unit = a2l::dup("");
    if (!cm->Name || !cm->Unit) {
        A2L_FreeCompuMethod(cm);
        mod->nCompuMethods--;
        return -1;
    }
    if (created)
        *created = true;
    mp.CompuByName.emplace(cm->Name, mod->nCompuMethods - 1);
    return mod->nCompuMethods - 1;
}

void resetCompuMap(tA2LModule* mod, int modIdx)
{
    mp.CompuByName.clear();
    mp.CompuModule = modIdx;
    mp.CapChar = mod->nCharacteristics;
    mp.CapMeas = mod->nMeasurements;
    mp.CapCompu = mod->nCompuMethods;
    mp.CapLayout = mod->nRecordLayouts;
    mp.CapSys = mod->ModPar.nSysConst;
    for (int i = 0; i < mod->nCompuMethods; i++)
        if (mod->CompuMethods[i].Name)
            mp.CompuByName.emplace(mod->CompuMethods[i].Name, i);
}

void dropCharacteristic(tA2LModule* mod)
{
    int ci = mod->nCharacteristics - 1;
    A2L_FreeCharacteristic(&mod->Characteristics[ci]);
    memset(static_cast<void*>(&mod->Characteristics[ci]), 0, sizeof(tA2LCharacteristic));
    mod->nCharacteristics--;
    for (int i = 0; i < mod->nMeasurements; i++)
        if (mod->Measurements[i].Characteristic == ci)
            mod->Measurements[i].Characteristic = -1;
}

void dropMeasurement(tA2LModule* mod)
{
    int mi = mod->nMeasurements - 1;
    A2L_FreeMeasurement(&mod->Measurements[mi]);
    memset(static_cast<void*>(&mod->Measurements[mi]), 0, sizeof(tA2LMeasurement));
    mod->nMeasurements--;
}

void dropCompuMethod(tA2LModule* mod)
{
    tA2LCompuMethod& cm = mod->CompuMethods[mp.Rec];
    if (mp.Created && mp.Rec == mod->nCompuMethods - 1) {
        if (cm.Name)
            mp.CompuByName.erase(cm.Name);
        A2L_FreeCompuMethod(&cm);
        memset(static_cast<void*>(&cm), 0, sizeof cm);
        mod->nCompuMethods--;
        return;
    }
    /* others refer to it by index: it stays, as the identity */
    char* name = cm.Name;
    cm.Name = nullptr;
    A2L_FreeCompuMethod(&cm);
    memset(static_cast<void*>(&cm), 0, sizeof cm);
    A2L_CompuMethodDefaults(&cm);
    cm.Name = name;
    cm.Unit = a2l::dup("");
}

void dropRecordLayout(tA2LModule* mod)
{
    A2L_FreeRecordLayout(&mod->RecordLayouts[mod->nRecordLayouts - 1]);
    mod->nRecordLayouts--;
}

/* The block's end name was read. */
void finishBlock(tA2LModule* mod, const char* endName)
{
    bool wrong = !is(endName, blockName(mp.Block));
    switch (mp.Block) {
    case B_MODPAR:
        a2l::trim(mod->ModPar.SysConst, mod->ModPar.nSysConst);
        mp.CapSys = mod->ModPar.nSysConst;
        break;
    case B_CHAR:
        if (mp.Drop || wrong)
            dropCharacteristic(mod);
        break;
    case B_MEAS:
        if (mp.Drop || wrong)
            dropMeasurement(mod);
        break;
    case B_COMPU:
        if (mp.Drop || wrong)
            dropCompuMethod(mod);
        break;
    case B_LAYOUT:
        if (wrong)
            dropRecordLayout(mod);
        break;
    default: break;
    }
    mp.State = MS_BETWEEN;
}

int keywordOf(int block, const char* t)
{
    switch (block) {
    case B_MODCOMMON: return is(t, "BYTE_ORDER") ? KW_BYTE_ORDER : KW_NONE;
    case B_MODPAR: return is(t, "SYSTEM_CONSTANT") ? KW_SYSTEM_CONSTANT : KW_NONE;
    case B_CHAR:
    case B_MEAS:
        if (is(t, "BYTE_ORDER"))
            return KW_BYTE_ORDER;
        if (is(t, "MAX_REFRESH"))
            return KW_MAX_REFRESH;
        if (is(t, "BIT_MASK"))
            return KW_BIT_MASK;
        if (is(t, "ECU_ADDRESS_EXTENSION"))
            return KW_ECU_ADDRESS_EXTENSION;
        if (block == B_MEAS && is(t, "ARRAY_SIZE"))
            return KW_ARRAY_SIZE;
        if (block == B_MEAS && is(t, "ECU_ADDRESS"))
            return KW_ECU_ADDRESS;
        return KW_NONE;
    case B_COMPU:
        if (is(t, "COEFFS"))
            return KW_COEFFS;
        return is(t, "COEFFS_LINEAR") ? KW_COEFFS_LINEAR : KW_NONE;
    case B_LAYOUT: return is(t, "FNC_VALUES") ? KW_FNC_VALUES : KW_NONE;
    default: return KW_NONE;
    }
}

int kwArgCount(int kw)
{
    switch (kw) {
    case KW_MAX_REFRESH:
    case KW_COEFFS_LINEAR:
    case KW_SYSTEM_CONSTANT: return 2;
    case KW_COEFFS: return 6;
    case KW_FNC_VALUES: return 4;
    default: return 1;
    }
}

/* A parameter of the keywords characteristics and measurements share. */
template <typename R>
void sharedKeyword(R& r, int arg, const char* t)
{
    switch (mp.KwId) {
    case KW_BYTE_ORDER: r.ByteOrder = A2L_ByteOrder(t); break;
    case KW_MAX_REFRESH:
        if (arg == 0)
            r.RefreshScalingUnit = (int32_t)a2l::toLong(t);
        else
            r.RefreshRate = (int32_t)a2l::toLong(t);
        break;
    case KW_BIT_MASK: r.BitMask = (uint32_t)a2l::toULong(t); break;
    case KW_ECU_ADDRESS_EXTENSION: r.AddressExtension = (uint8_t)a2l::toLong(t); break;
    default: break;
    }
}

/* One parameter of a keyword. 0, or -1 when the module must end (out of memory). */
int keywordArg(tA2LModule* mod, const char* t)
{
    int arg = mp.KwArg;
    bool done = true;   /* the argument is complete (strings may need more tokens) */
    switch (mp.Block) {
    case B_MODCOMMON: mod->ModCommon.ByteOrder = A2L_ByteOrder(t); break;
    case B_MODPAR:
        if (A2L_QuotedString(mp.Str, t) == 0) {
            done = false;
            break;
        }
        if (arg == 0) {
            memcpy(mp.SysName, mp.Str, sizeof mp.Str);
            break;
        }
        {
            tA2LSysConst* sc = a2l::append(mod->ModPar.SysConst, mod->ModPar.nSysConst, mp.CapSys, 64);
            char* name = sc ? a2l::dup(mp.SysName) : nullptr;
            if (!name) {
                if (sc)
                    mod->ModPar.nSysConst--;
                /* no room for the constant: MOD_PAR ends here, the module goes on */
                a2l::trim(mod->ModPar.SysConst, mod->ModPar.nSysConst);
                mp.CapSys = mod->ModPar.nSysConst;
                mp.KwId = KW_NONE;
                mp.ModSkip.begin("MOD_PAR");
                mp.State = MS_SKIP;
                return 0;
            }
            sc->Name = name;
            sc->Value = strtod(mp.Str, nullptr);
        }
        break;
    case B_CHAR: sharedKeyword(mod->Characteristics[mp.Rec], arg, t); break;
    case B_MEAS: {
        tA2LMeasurement& m = mod->Measurements[mp.Rec];
        if (mp.KwId == KW_ARRAY_SIZE)
            m.ArraySize = (int32_t)a2l::toLong(t);
        else if (mp.KwId == KW_ECU_ADDRESS)
            m.Address = (uint32_t)a2l::toULong(t);
        else
            sharedKeyword(m, arg, t);
        break;
    }
    case B_COMPU: {
        tA2LCompuMethod& cm = mod->CompuMethods[mp.Rec];
        double v = strtod(t, nullptr);
        if (!std::isfinite(v)) {
            LogErrF(EC_General, "ASAP2: COMPU_METHOD %s: coefficient %d '%s' is not a finite number", cm.Name ? cm.Name : "", arg + 1, t);
            v = 0;
        }
        double* coeff[6] = {&cm.a, &cm.b, &cm.c, &cm.d, &cm.e, &cm.f};
        *coeff[arg] = v;
        if (mp.KwId == KW_COEFFS && arg == 5)
            A2L_ReduceRatFunc(&cm);
        break;
    }
    case B_LAYOUT: {
        tA2LRecordLayout& rl = mod->RecordLayouts[mp.Rec];
        switch (arg) {
        case 0: rl.Position = (int32_t)a2l::toLong(t); break;
        case 1: rl.DataType = A2L_DataType(t); break;
        case 2: rl.IndexMode = A2L_IndexMode(t); break;
        default: rl.AddressType = A2L_AddressType(t); break;
        }
        break;
    }
    default: break;
    }
    if (done && ++mp.KwArg >= kwArgCount(mp.KwId))
        mp.KwId = KW_NONE;
    return 0;
}


bool filteredOut(const char* name, const char* const* patterns)
{
    if (!patterns || !*patterns)
        return false;
    for (const char* const* p = patterns; *p; p++)
        if (A2L_WildcardMatch(name, *p))
            return false;
    return true;
}

/* The first fixed parameters a characteristic and a measurement share: the name (checked
 * against the patterns) at step 0, the long identifier at step 1, and the compu method name
 * at convStep. true when the token was one of them. */
template <typename R>
bool sharedParam(tA2LModule* mod, R& r, int convStep, const char* t, const char* const* patterns)
{
    if (mp.Step == 0) {
        copyCut(mp.Str, t);
        a2l::setStr(r.Name, mp.Str);
        if (filteredOut(mp.Str, patterns)) {
            mp.Drop = true;
            mp.Step = STEP_KW;
            return true;
        }
    } else if (mp.Step == 1) {
        if (A2L_QuotedString(mp.Str, t) == 0)
            return true;
        a2l::setStr(r.LongIdentifier, mp.Str);
    } else if (mp.Step == convStep) {
        copyCut(mp.Str, t);
        r.Conversion = compuIndex(mod, mp.Str, nullptr);
        if (r.Conversion < 0)
            mp.Drop = true;   /* no room for its compu method */
    } else {
        return false;
    }
    mp.Step++;
    return true;
}

/* A fixed parameter of a block (before its keywords). 0, or -1 when the module must end. */
int fixedParam(tA2LModule* mod, const char* t, const char* const* patterns)
{
    /* a string parameter: false while more tokens are needed */
    auto str = [&](char*& field) {
        if (A2L_QuotedString(mp.Str, t) == 0)
            return false;
        a2l::setStr(field, mp.Str);
        return true;
    };
    switch (mp.Block) {
    case B_MODCOMMON:
        if (str(mod->ModCommon.Comment))
            mp.Step = STEP_KW;
        return 0;
    case B_MODPAR:
        if (str(mod->ModPar.Comment))
            mp.Step = STEP_KW;
        return 0;
    case B_CHAR: {
        tA2LCharacteristic& c = mod->Characteristics[mp.Rec];
        if (sharedParam(mod, c, 6, t, patterns))
            return 0;
        switch (mp.Step) {
        case 2:
            if (!is(t, "VALUE")) {
                mp.Drop = true;
                mp.Step = STEP_KW;
                return 0;
            }
            c.Kind = 0;
            break;
        case 3: c.Address = (uint32_t)a2l::toULong(t); break;
        case 4:
            copyCut(mp.Str, t);
            a2l::setStr(c.Deposit, mp.Str);
            break;
        case 5: c.MaxDiff = strtod(t, nullptr); break;
        case 7: c.LowerLimit = strtod(t, nullptr); break;
        default:
            c.UpperLimit = strtod(t, nullptr);
            mp.Step = STEP_KW;
            return 0;
        }
        mp.Step++;
        return 0;
    }
    case B_MEAS: {
        tA2LMeasurement& m = mod->Measurements[mp.Rec];
        if (sharedParam(mod, m, 3, t, patterns))
            return 0;
        switch (mp.Step) {
        case 2: m.DataType = A2L_DataType(t); break;
        case 4: m.Resolution = (int32_t)a2l::toLong(t); break;
        case 5: m.Accuracy = strtod(t, nullptr); break;
        case 6: m.LowerLimit = strtod(t, nullptr); break;
        default:
            m.UpperLimit = strtod(t, nullptr);
            mp.Step = STEP_KW;
            return 0;
        }
        mp.Step++;
        return 0;
    }
    case B_COMPU: {
        if (mp.Step == 0) {
            copyCut(mp.Str, t);
            mp.Rec = compuIndex(mod, mp.Str, &mp.Created);
            if (mp.Rec < 0)
                return -1;
            if (mp.Created)
                mod->CompuMethods[mp.Rec].ConversionType = A2L_CT_RAT_FUNC;
            mp.Step++;
            return 0;
        }
        tA2LCompuMethod& cm = mod->CompuMethods[mp.Rec];
        switch (mp.Step) {
        case 1:
            if (!str(cm.LongIdentifier))
                return 0;
            break;
        case 2:
            cm.ConversionType = A2L_ConversionType(t);
            if (cm.ConversionType == A2L_CT_None) {
                /* format and unit are not read; the method goes at its end */
                mp.Drop = true;
                mp.Step = STEP_KW;
                return 0;
            }
            break;
        case 3:
            if (!str(cm.Format))
                return 0;
            break;
        default:
            if (str(cm.Unit))
                mp.Step = STEP_KW;
            return 0;
        }
        mp.Step++;
        return 0;
    }
    case B_LAYOUT: {
        copyCut(mp.Str, t);
        a2l::setStr(mod->RecordLayouts[mp.Rec].Name, mp.Str);
        mp.Step = STEP_KW;
        return 0;
    }
    default: return 0;
    }
}

/* The measurement a characteristic makes through IF_DATA ASAP1B_ADDRESS KP_BLOB. */
int makeMeasurement(tA2LModule* mod, uint32_t kpBlob)
{
    const tA2LCharacteristic& c = mod->Characteristics[mp.Rec];
    tA2LMeasurement* m = a2l::append(mod->Measurements, mod->nMeasurements, mp.CapMeas, 64);
    if (!m)
        return -1;
    m->Name = a2l::dup(c.Name);
    m->LongIdentifier = a2l::dup(c.LongIdentifier);
    m->Conversion = c.Conversion;
    m->Characteristic = mp.Rec;
    m->Address = asap1b ? kpBlob : c.Address;
    m->ArraySize = 1;
    m->ByteOrder = mod->ModCommon.ByteOrder;
    m->RefreshScalingUnit = -1;
    m->RefreshRate = 1;
    mp.IfMeas = mod->nMeasurements - 1;
    return 0;
}

/* Its properties as far as the characteristic was read (called again at the module's end). */
void completeMeasurement(tA2LMeasurement& m, const tA2LCharacteristic& c)
{
    m.ArraySize = 1;
    m.Conversion = c.Conversion;
    m.LowerLimit = c.LowerLimit;
    m.UpperLimit = c.UpperLimit;
    m.ByteOrder = c.ByteOrder;
    m.BitMask = c.BitMask;
    m.AddressExtension = c.AddressExtension;
    m.RefreshScalingUnit = -1;
    m.RefreshRate = 1;
}

/* A token inside the IF_DATA of a characteristic or measurement. 0, 2 include, -1 module end. */
int ifDataToken(tA2LProject* p, int modIdx, tA2LModule* mod, const char* t)
{
    switch (mp.If) {
    case IF_NAME:
        if (mp.Block == B_CHAR) {
            mp.If = is(t, "ASAP1B_ADDRESS") ? IF_KP_KW : IF_BODY;
        } else if (is(t, "XCPplus")) {
            mp.IfXcp = true;
            mp.If = IF_VERSION;
        } else {
            mp.IfXcp = is(t, "XCP");
            mp.If = IF_BODY;
        }
        return 0;
    case IF_VERSION: mp.If = IF_BODY; return 0;
    case IF_KP_KW:
        if (is(t, "KP_BLOB")) {
            mp.If = IF_KP_ADDR;
            return 0;
        }
        mp.If = IF_BODY;
        return ifDataToken(p, modIdx, mod, t);   /* an ordinary token of the block */
    case IF_KP_ADDR:
        mp.If = IF_BODY;
        return makeMeasurement(mod, (uint32_t)a2l::toULong(t));
    case IF_BODY:
        if (is(t, "/begin"))
            mp.If = IF_BEGIN;
        else if (is(t, "/end"))
            mp.If = IF_END;
        else if (is(t, "/include"))
            return 2;
        return 0;
    case IF_BEGIN:
        if (mp.Block == B_MEAS && mp.IfXcp && is(t, "DAQ_EVENT")) {
            mp.If = IF_DAQ;
            return 0;
        }
        mp.IfSkip.begin(t);
        mp.If = IF_NESTED;
        return 0;
    case IF_NESTED:
        if (mp.IfSkip.feed(t))
            mp.If = IF_BODY;
        return 0;
    case IF_DAQ: {
        int r = A2L_DaqEvent(p, modIdx, mp.Rec, t);
        if (r == 2)
            return 2;
        if (r != 0)
            mp.If = IF_BODY;
        return 0;
    }
    case IF_END:
    default:
        if (mp.Block == B_CHAR && mp.IfMeas >= 0 && mp.IfMeas < mod->nMeasurements)
            completeMeasurement(mod->Measurements[mp.IfMeas], mod->Characteristics[mp.Rec]);
        mp.IfMeas = -1;
        mp.If = IF_NONE;
        return 0;
    }
}

/* A nested block begins inside a block. */
void nestedBegin(tA2LModule* mod, const char* t)
{
    (void)mod;
    if ((mp.Block == B_CHAR || mp.Block == B_MEAS) && is(t, "IF_DATA") && !mp.Drop) {
        mp.If = IF_NAME;
        mp.IfXcp = false;
        mp.IfMeas = -1;
        return;
    }
    if (mp.Block == B_CHAR && (is(t, "DEPENDENT_CHARACTERISTIC") || is(t, "VIRTUAL_CHARACTERISTIC")))
        mp.Drop = true;
    if (mp.Block == B_COMPU && is(t, "FORMULA") && !mp.Drop) {
        mp.InFormula = true;
        mp.Str[0] = '\0';
    }
    mp.Nested.begin(t);
    mp.InNested = true;
}

/* A token of a block. 0 go on, 2 include, -1 the module ends. */
int blockToken(tA2LProject* p, int modIdx, tA2LModule* mod, const char* t, const char* const* patterns)
{
    if (mp.If != IF_NONE)
        return ifDataToken(p, modIdx, mod, t);
    if (mp.InFormula) {
        if (A2L_QuotedString(mp.Str, t)) {
            a2l::setStr(mod->CompuMethods[mp.Rec].Formula, mp.Str);
            mp.InFormula = false;
        }
        return 0;
    }
    if (mp.InNested) {
        if (mp.Nested.feed(t))
            mp.InNested = false;
        return 0;
    }
    if (mp.ExpectNested) {
        mp.ExpectNested = false;
        nestedBegin(mod, t);
        return 0;
    }
    if (mp.ExpectEndName) {
        mp.ExpectEndName = false;
        finishBlock(mod, t);
        return 0;
    }
    if (mp.Step < STEP_KW)
        return fixedParam(mod, t, patterns);
    if (mp.KwId != KW_NONE)
        return keywordArg(mod, t);
    if (is(t, "/begin"))
        mp.ExpectNested = true;
    else if (is(t, "/end"))
        mp.ExpectEndName = true;
    else if (is(t, "/include"))
        return 2;
    else if ((mp.KwId = keywordOf(mp.Block, t)) != KW_NONE)
        mp.KwArg = 0;
    return 0;
}

/* A block begins: its record is appended. 0, or -1 out of memory. */
int beginBlock(tA2LModule* mod, const char* name)
{
    static const char* const known[] = {"MOD_COMMON", "MOD_PAR", "CHARACTERISTIC", "MEASUREMENT", "COMPU_METHOD",
                                        "RECORD_LAYOUT"};
    int b = -1;
    for (int i = 0; i < 6; i++)
        if (is(name, known[i]))
            b = i;
    if (b < 0) {
        mp.ModSkip.begin(name);
        mp.State = MS_SKIP;
        return 0;
    }
    mp.State = MS_BLOCK;
    mp.Block = b;
    mp.Step = 0;
    mp.KwId = KW_NONE;
    mp.Drop = mp.Created = false;
    mp.Rec = -1;
    mp.ExpectNested = mp.InNested = mp.ExpectEndName = mp.InFormula = false;
    mp.If = IF_NONE;
    mp.IfMeas = -1;
    switch (b) {
    case B_CHAR: {
        tA2LCharacteristic* c = a2l::append(mod->Characteristics, mod->nCharacteristics, mp.CapChar, 64);
        if (!c)
            return -1;
        c->Conversion = -1;
        c->ByteOrder = mod->ModCommon.ByteOrder;
        c->RefreshScalingUnit = -1;
        c->RefreshRate = 1;
        mp.Rec = mod->nCharacteristics - 1;
        break;
    }
    case B_MEAS: {
        tA2LMeasurement* m = a2l::append(mod->Measurements, mod->nMeasurements, mp.CapMeas, 64);
        if (!m)
            return -1;
        m->Conversion = -1;
        m->ArraySize = 1;
        m->ByteOrder = mod->ModCommon.ByteOrder;
        m->RefreshScalingUnit = -1;
        m->RefreshRate = 1;
        m->Characteristic = -1;
        mp.Rec = mod->nMeasurements - 1;
        break;
    }
    case B_LAYOUT: {
        if (!a2l::append(mod->RecordLayouts, mod->nRecordLayouts, mp.CapLayout, 8))
            return -1;
        mp.Rec = mod->nRecordLayouts - 1;
        break;
    }
    default: break;
    }
    return 0;
}

void trimModule(tA2LModule* mod)
{
    a2l::trim(mod->Characteristics, mod->nCharacteristics);
    a2l::trim(mod->Measurements, mod->nMeasurements);
    a2l::trim(mod->CompuMethods, mod->nCompuMethods);
    a2l::trim(mod->RecordLayouts, mod->nRecordLayouts);
    a2l::trim(mod->ModPar.SysConst, mod->ModPar.nSysConst);
    mp.CapChar = mod->nCharacteristics;
    mp.CapMeas = mod->nMeasurements;
    mp.CapCompu = mod->nCompuMethods;
    mp.CapLayout = mod->nRecordLayouts;
    mp.CapSys = mod->ModPar.nSysConst;
}

/* The file ended inside a module: a record marked to be dropped goes, the arrays are trimmed. */
void endOfFileInModule(tA2LModule* mod)
{
    if (mp.State == MS_BLOCK && mp.Drop && mp.Rec >= 0) {
        if (mp.Block == B_CHAR)
            dropCharacteristic(mod);
        else if (mp.Block == B_MEAS)
            dropMeasurement(mod);
        else if (mp.Block == B_COMPU)
            dropCompuMethod(mod);
    }
    trimModule(mod);
}

} // namespace

/* ---------------- module parser ---------------- */

int A2L_ParseModule(tA2LProject* p, int modIdx, char* token, const char* const* patterns)
{
    tA2LModule* mod = A2L_GetModule(p, modIdx);
    if (!mod || !token)
        return -1;
    if (mp.CompuModule != modIdx)
        resetCompuMap(mod, modIdx);
    const char* t = token;
    switch (mp.State) {
    case MS_NAME:
        copyCut(mp.Str, t);
        a2l::setStr(mod->Name, mp.Str);
        mp.State = MS_LONGID;
        return 0;
    case MS_LONGID:
        if (A2L_QuotedString(mp.Str, t)) {
            a2l::setStr(mod->LongIdentifier, mp.Str);
            mp.State = MS_BETWEEN;
        }
        return 0;
    case MS_BETWEEN:
        if (is(t, "/begin")) {
            mp.State = MS_BEGIN;
        } else if (is(t, "/include")) {
            return 2;
        } else if (is(t, "/end")) {
            trimModule(mod);
            for (int i = 0; i < mod->nMeasurements; i++) {
                tA2LMeasurement& m = mod->Measurements[i];
                if (m.Characteristic >= 0 && m.Characteristic < mod->nCharacteristics) {
                    const tA2LCharacteristic& c = mod->Characteristics[m.Characteristic];
                    m.ByteOrder = c.ByteOrder;
                    m.RefreshScalingUnit = c.RefreshScalingUnit;
                    m.RefreshRate = c.RefreshRate;
                    m.BitMask = c.BitMask;
                    m.AddressExtension = c.AddressExtension;
                }
            }
            mp.State = MS_END;
        }
        return 0;
    case MS_BEGIN:
        if (beginBlock(mod, t) < 0) {
            trimModule(mod);
            mp.State = MS_NAME;
            mp.CompuModule = -1;
            return -1;
        }
        return 0;
    case MS_SKIP:
        if (mp.ModSkip.feed(t))
            mp.State = MS_BETWEEN;
        return 0;
    case MS_END:
        mp.State = MS_NAME;
        mp.CompuModule = -1;
        return is(t, "MODULE") ? 1 : -1;
    case MS_BLOCK:
    default: {
        int r = blockToken(p, modIdx, mod, t, patterns);
        if (r < 0) {
            trimModule(mod);
            mp.State = MS_NAME;
            mp.CompuModule = -1;
        }
        return r;
    }
    }
}

void a2l::quotedReset()
{
    qs.Open = false;
    qs.Pos = 0;
}

int A2L_QuotedString(char* buf, const char* token)
{
    if (!buf || !token)
        return 1;
    const char* s = token;
    if (!qs.Open) {
        if (*s != '"') {
            copyCut(buf, s);
            return 1;
        }
        qs.Open = true;
        qs.Pos = 0;
        s++;
    } else if (qs.Pos < STR_MAX) {
        buf[qs.Pos++] = ' ';
    }
    auto put = [&](char c) {
        if (qs.Pos < STR_MAX)
            buf[qs.Pos++] = c;
    };
    for (; *s; s++) {
        if (*s == '"') {
            if (s[1] == '"') {
                put('"');
                s++;
                continue;
            }
            qs.Open = false;
            buf[qs.Pos] = '\0';
            return 1;
        }
        if (*s == '\\') {
            if (!s[1]) {   /* at the end of a token: the backslash itself */
                put('\\');
                break;
            }
            s++;
            if (*s == 't')
                put('\t');
            else if (*s == 'n')
                put('\n');
            else if (*s != 'r')
                put(*s);
            continue;
        }
        put(*s);
    }
    buf[qs.Pos] = '\0';
    return 0;
}

int A2L_WildcardMatch(const char* text, const char* pattern)
{
    if (!text || !pattern)
        return 0;
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*text) {
        if (*pattern == '*') {
            star = pattern++;
            resume = text;
        } else if (*pattern == *text) {
            pattern++;
            text++;
        } else if (star) {
            pattern = star + 1;
            text = ++resume;
        } else {
            return 0;
        }
    }
    while (*pattern == '*')
        pattern++;
    return *pattern == '\0';
}

/* ---------------- the reader ---------------- */

namespace {

enum Outer {
    O_TOP,
    O_TOP_BEGIN,
    O_TOP_SKIP,
    O_PRJ_NAME,
    O_PRJ_LONGID,
    O_PRJ,
    O_PRJ_BEGIN,
    O_PRJ_SKIP,
    O_PRJ_END,
    O_HDR_COMMENT,
    O_HDR,
    O_HDR_VERSION,
    O_HDR_PROJNO,
    O_HDR_BEGIN,
    O_HDR_SKIP,
    O_HDR_END,
    O_MODULE,
    O_INCLUDE
};

struct Reader {
    tA2LProject*              P = nullptr;
    int32_t                   CapModules = 0;
    const char* const*        Patterns = nullptr;
    a2l::TokenSource          Src;
    int                       State = O_TOP;
    int                       IncludeReturn = O_TOP;
    Skip                      OuterSkip{};
    char                      Str[A2L_STRING_SIZE] = {};

    void include(const char* name) { Src.include(name); }

    bool addModule()
    {
        tA2LModule* m = a2l::append(P->Modules, P->nModules, CapModules, 1);
        return m != nullptr;
    }

    void token(char* t);
};

void Reader::token(char* t)
{
    auto str = [&](char*& field) {
        if (A2L_QuotedString(Str, t) == 0)
            return false;
        a2l::setStr(field, Str);
        return true;
    };
    switch (State) {
    case O_TOP:
        if (is(t, "/begin"))
            State = O_TOP_BEGIN;
        return;
    case O_TOP_BEGIN:
        if (is(t, "PROJECT")) {
            State = O_PRJ_NAME;
        } else {
            OuterSkip.begin(t);
            State = O_TOP_SKIP;
        }
        return;
    case O_TOP_SKIP:
        if (OuterSkip.feed(t))
            State = O_TOP;
        return;
    case O_PRJ_NAME:
        copyCut(Str, t);
        a2l::setStr(P->Name, Str);
        State = O_PRJ_LONGID;
        return;
    case O_PRJ_LONGID:
        if (str(P->LongIdentifier))
            State = O_PRJ;
        return;
    case O_PRJ:
        if (is(t, "/begin")) {
            State = O_PRJ_BEGIN;
        } else if (is(t, "/include")) {
            IncludeReturn = O_PRJ;
            State = O_INCLUDE;
        } else if (is(t, "/end")) {
            State = O_PRJ_END;
        }
        return;
    case O_PRJ_BEGIN:
        if (is(t, "HEADER")) {
            State = O_HDR_COMMENT;
        } else if (is(t, "MODULE")) {
            if (!addModule()) {
                OuterSkip.begin(t);   /* no room: the module is read past */
                State = O_PRJ_SKIP;
                return;
            }
            State = O_MODULE;
        } else {
            OuterSkip.begin(t);
            State = O_PRJ_SKIP;
        }
        return;
    case O_PRJ_SKIP:
        if (OuterSkip.feed(t))
            State = O_PRJ;
        return;
    case O_PRJ_END: State = O_TOP; return;
    case O_HDR_COMMENT:
        if (str(P->HeaderComment))
            State = O_HDR;
        return;
    case O_HDR:
        if (is(t, "VERSION")) {
            State = O_HDR_VERSION;
        } else if (is(t, "PROJECT_NO")) {
            State = O_HDR_PROJNO;
        } else if (is(t, "/begin")) {
            State = O_HDR_BEGIN;
        } else if (is(t, "/include")) {
            IncludeReturn = O_HDR;
            State = O_INCLUDE;
        } else if (is(t, "/end")) {
            State = O_HDR_END;
        }
        return;
    case O_HDR_VERSION:
        if (str(P->Version))
            State = O_HDR;
        return;
    case O_HDR_PROJNO:
        copyCut(Str, t);
        a2l::setStr(P->ProjectNo, Str);
        State = O_HDR;
        return;
    case O_HDR_BEGIN:
        OuterSkip.begin(t);
        State = O_HDR_SKIP;
        return;
    case O_HDR_SKIP:
        if (OuterSkip.feed(t))
            State = O_HDR;
        return;
    case O_HDR_END: State = O_PRJ; return;
    case O_MODULE: {
        int r = A2L_ParseModule(P, P->nModules - 1, t, Patterns);
        if (r == 2) {
            IncludeReturn = O_MODULE;
            State = O_INCLUDE;
        } else if (r != 0) {
            State = O_PRJ;
        }
        return;
    }
    case O_INCLUDE:
    default:
        if (A2L_QuotedString(Str, t)) {
            State = IncludeReturn;
            include(Str);
        }
        return;
    }
}

} // namespace

tA2LProject* A2L_ReadFile(const char* path, const char* const* patterns)
{
    if (!path)
        return nullptr;
    const char* env = getenv("ASAP1B");
    asap1b = env && strchr(env, 'a');
    mp = ModParser{};
    qs.Open = false;
    qs.Pos = 0;
    a2l::daqEventReset();

    auto rd = std::make_unique<Reader>();
    if (!rd->Src.open(path)) {
        LogErrF(EC_General, "open ASAP2 file %s: %s", path, Plat_OpenRegularWhy(errno));
        return nullptr;
    }
    rd->P = static_cast<tA2LProject*>(calloc(1, sizeof(tA2LProject)));
    if (!rd->P) {
        LogErrF(EC_General, "create ASAP2 project: %s", strerror(errno));
        return nullptr;
    }
    rd->Patterns = patterns;
    rd->Src.run([&](char* t) { rd->token(t); });
    if (rd->State == O_MODULE || (rd->State == O_INCLUDE && rd->IncludeReturn == O_MODULE))
        if (tA2LModule* mod = A2L_GetModule(rd->P, rd->P->nModules - 1))
            endOfFileInModule(mod);
    /* What is complete is kept, but a file that ends early is reported: half a description
     * would otherwise pass without a word. */
    if (!rd->Src.failed()) {
        const char* open = qs.Open ? "a string" : rd->Src.inComment() ? "a comment" : rd->State != O_TOP ? "a block" : nullptr;
        if (open)
            LogErrF(EC_General, "ASAP2 file %s ends inside %s (cut off?)", path, open);
    }
    tA2LProject* p = rd->P;
    mp.CompuByName.clear();
    mp.CompuModule = -1;
    return p;
}

/*
 * The steps every powertrain class frame shares: finding and binding a class's kind, keeping and
 * releasing its descriptor copy and instance, the error count of a New block, the wheel mapping
 * and quantity prefixes.
 */
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "core/VhclHelpers.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "records/VehicleRecord.h"

#include <cmath>
#include <cstring>

// Returns 0 with the kind known, 1 when parameters were found but name no kind, and -1 when there
// are none. The old binding is released first because release() still needs the separate flag and
// the file id that are overwritten below.
int PTKindRef::identify(tInfo* vhcl, int cls, const char* key, const char* def, int fileId)
{
    release();
    tIdentifiedParams ip{};
    inf = Vehicle_IdentifyParams(&ip, vhcl, cls, key, def);
    if (!inf)
        return -1;
    separate = ip.SeparateFile;
    fileId_ = fileId;
    InfoParam_Bind(fileId, inf);
    bound_ = true;
    version = ip.Version;
    kindKey = separate ? std::string("FileIdent") : std::string(key) + ".Kind";
    if (!ip.KindName)
        return 1;
    kind = ip.KindName;
    return 0;
}

const tModelClassDescr* PTKindRef::lookup(int cls, const std::string& kindName, int ver) const
{
    /* A separate file's version is that of its format, not of the kind. */
    std::string value = kindName;
    // Version 2 of a kind "Manual" is looked up as "Manual 2"; with version 0 or below, or from a
    // separate file, the plain "Manual" is used.
    if (!separate && ver > 0) {
        value += ' ';
        value += std::to_string(ver);
    }
    int flags = 0;
    return Model_LookupFlags(cls, value.c_str(), &flags);
}

int PTKindRef::find(tInfo* vhcl, int cls, const char* key, const char* def, int fileId)
{
    const int rv = identify(vhcl, cls, key, def, fileId);
    if (rv != 0)
        return rv;
    descr = lookup(cls, kind, version);
    if (!descr) {
        LogErrF(EC_Init, "%s: Unknown kind '%s', version %d", key, kind.c_str(), version < 0 ? 0 : version);
        return -1;
    }
    return 0;
}

void PTKindRef::release()
{
    // Only a separate file is marked; parameters that stand in the vehicle's own set must outlive
    // this reference. Clearing bound_ makes a second call do nothing.
    if (bound_ && separate)
        InfoParam_MarkForDeletion(fileId_);
    bound_ = false;
}

void PT_SlotClear(tPTClassSlot* k)
{
    std::memset(k, 0, sizeof *k);
}

void PT_SlotKeep(tPTClassSlot* k, const PTKindRef& ref, int fileId, void* inst)
{
    InfoParam_GetModelDescr(fileId, ref.descr, inst);
    PT_SlotSet(k, ref.descr, inst);
    if (auto decl = Model_DeclQuantsFunc(ref.descr))
        decl(inst);
}

void PT_SlotDelete(tPTClassSlot* k)
{
    k->Descr.Slot[MODEL_SLOT_NEW - 1].Func = nullptr;
    k->Descr.Slot[MODEL_SLOT_CALC - 1].Func = nullptr;
    // Has to be fetched before PT_SlotClear, which zeroes the descriptor it is read from.
    tModelDeleteFunc del = Model_DeleteFunc(&k->Descr);
    void* inst = k->Inst;
    /* no instance is ever deleted twice, even if its Delete re-enters the frame */
    PT_SlotClear(k);
    if (del && inst)
        del(inst);
}

int PT_SlotModelCheck(const tPTClassSlot& k, tInfo* mcInf)
{
    auto mc = PT_Slot<int(void*, tInfo*)>(k, PT_SLOT_MODELCHECK);
    return mc ? mc(k.Inst, mcInf) : 0;
}

bool PT_GearRatiosOk(const char* name, const char* key, const double* v, int n, bool forward)
{
    for (int k = 0; k < n; k++) {
        // The finite check is needed because a NaN would pass the test against 0. Forward ratios
        // 3.5 and 0 fail at gear 2, while a ratio of -3.2 passes when forward is false.
        const bool ok = std::isfinite(v[k]) && (forward ? v[k] > 0.0 : v[k] != 0.0);
        if (!ok) {
            LogErrF(EC_Init, "%s: '%s': ratio %g of gear %d is invalid (%s)", name, key, v[k], k + 1,
                    forward ? "a forward gear needs a ratio above 0" : "a gear ratio must not be 0");
            return false;
        }
    }
    return true;
}

// Meant to be compared, not read alone: a reader takes the sum at its start and returns -1 if it
// differs at its end, so it can carry on after an error and report further ones.
int PT_ErrCount(void)
{
    return iGetErrorCount() + Log_nError;
}

PTPrefix::PTPrefix(const char* text) : p_(DDictPrefixNew("%s", text))
{
}

PTPrefix::~PTPrefix()
{
    DDictPrefixDelete(p_);
}

void PTPrefix::set(const char* text)
{
    DDictPrefixSet(p_, "%s", text);
}

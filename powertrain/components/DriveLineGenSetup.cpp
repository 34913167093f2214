/*
 * The set-up of the generic drive lines (test-run start and end threads): the readers of
 * differentials, couplings, the hang-on coupling, shafts and wheel losses, their quantities, the
 * watched states of the sub-step stability test, the stability search run once at New and the
 * deletion of the coupling instances.
 *
 * Every reader returns -1 when the parameter error count or the logged errors grew during it,
 * and logs each problem where it is found. Axle differentials repair an efficiency out of range
 * and a coupling mount of no known name (after the message); the checks of the centre
 * differential end its reading.
 */
#include "powertrain/components/DriveLineGen.h"
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "params/FileIdent.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "records/VehicleRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// No function below reaches for this instance by name. They work on the pointers they are handed,
// so the same code serves another tDLGeneric as well.
tDLGeneric MyDLGeneric;

namespace {

constexpr const char* Mod = "DL Generic";

// The result is a temporary, so key(...).c_str() holds only until the end of the full expression.
// That covers a direct call argument; a key used by several statements has to be kept in a named
// string, as ki and km are.
std::string key(const char* prefix, const char* what)
{
    return std::string(prefix) + what;
}

// The return value is the count found in the text, while v holds at most 64 of the numbers. With
// 70 numbers in the file, 70 is returned and v has 64 entries; with a missing key, -1 is returned
// and v is empty. Callers must therefore check the count before they index v.
int readValues(tInfo* inf, const std::string& k, std::vector<double>& v)
{
    double buf[64];
    const int n = DriveLine_Gen_ReadValues(inf, k.c_str(), buf, 64);
    v.assign(buf, buf + (n < 0 ? 0 : n > 64 ? 64 : n));
    return n;
}

// The table is indexed by position - 1, so its order has to follow the coupling positions 1 to 8:
// position 6 picks the hang-on entry. Anything outside that range gives -1, which
// DriveLine_Gen_CplNew turns into a failed reading.
int positionFileId(int position)
{
    static const int Ids[] = {InfoParamId_PTGenCoupling_Front,       InfoParamId_PTGenCoupling_Rear,
                              InfoParamId_PTGenCoupling_Center,      InfoParamId_PTGenCoupling_Rear2,
                              InfoParamId_PTGenCoupling_Front2,      InfoParamId_PTGenCoupling_HangOn,
                              InfoParamId_PTGenCoupling_CenterFront, InfoParamId_PTGenCoupling_CenterRear};
    return position >= 1 && position <= 8 ? Ids[position - 1] : -1;
}

bool isAxle(int position)
{
    return position == DLGenCplPos_FDiff || position == DLGenCplPos_RDiff || position == DLGenCplPos_RDiff2 ||
           position == DLGenCplPos_FDiff2;
}

/* An axle differential (positions 1, 2, 4, 5): false when the reading must fail. */
bool readAxleDiff(tInfo* inf, tDLGenDiff* d, int position, const char* prefix)
{
    // A bad ratio only clears this flag and reading goes on, so that further problems of the same
    // differential are logged in one run.
    bool ok = true;
    const std::string ki = key(prefix, ".i");
    if (!iKeyHasValue(inf, ki.c_str())) {
        LogErrF(EC_Init, "%s: No entry '%s'", Mod, ki.c_str());
        ok = false;
    } else {
        const double i = iGetDouble(inf, ki.c_str());
        if (i <= 0.0) {
            LogErrF(EC_Init, "%s: Negative or zero differential transmission ratio '%s'", Mod, ki.c_str());
            ok = false;
        } else {
            d->i = i;
        }
    }
    // After a rejected ratio, d->i still has the 1.0 preset by DriveLine_Gen_DiffNew, so i2 is
    // never zero when it divides below.
    d->i2 = d->i * d->i;
    d->I_in = iGetDouble(inf, key(prefix, ".I_in").c_str());
    d->I_Cage = iGetDoubleDef(inf, key(prefix, ".I_Cage").c_str(), 0.0);
    // The cage inertia is referred to the input side by the square of the ratio. With i = 3,
    // I_Cage = 0.09 and I_in = 0.01 the total is 0.09 / 9 + 0.01 = 0.02.
    d->I_in_tot = d->I_Cage / d->i2 + d->I_in;
    d->I_out_L = d->I_out_R = iGetDouble(inf, key(prefix, ".I_out").c_str());
    d->EtaAct = iGetDoubleDef(inf, key(prefix, ".Eta").c_str(), 1.0);
    // The value is set to 1.0 so that later arithmetic has a usable number, but the logged error
    // still makes DriveLine_Gen_DiffNew return -1.
    if (d->EtaAct <= 0.0 || d->EtaAct > 1.0) {
        LogErrF(EC_Init, "Differential efficiency has to be between 0...1");
        d->EtaAct = 1.0;
    }
    if (DriveLine_Gen_CplNew(inf, key(prefix, ".Cpl").c_str(), &d->Cpl, position, nullptr) < 0)
        return false;
    d->k = iGetDoubleDef(inf, key(prefix, ".Cpl.k").c_str(), 10.0);
    // CplType has to be read after DriveLine_Gen_CplNew, which resets the slot and runs the
    // coupling's own New function. A lockable coupling starts out sticking.
    d->Stick = d->Cpl.CplType == CplType_Lockable ? 1 : 0;
    const std::string km = key(prefix, ".Cpl.Mounting");
    const char* m = iGetStringDef(inf, km.c_str(), "left2right");
    // Only the two mounts between input and one side change the factor; left2right and an empty
    // name keep the 1.0 preset by DriveLine_Gen_DiffNew. An unknown name keeps it too, and fails
    // the reading through the error count alone.
    if (std::strcmp(m, "in2left") == 0 || std::strcmp(m, "in2right") == 0)
        d->MountFac = 0.5;
    else if (*m && std::strcmp(m, "left2right") != 0)
        LogErrF(EC_Init, "%s: Unknown coupling mount '%s' for %s", Mod, m, km.c_str());
    return ok;
}

/* A centre differential (positions 3, 7, 8): false when the reading ends. */
bool readCentreDiff(tInfo* inf, tDLGenDiff* d, int position, const char* prefix)
{
    std::vector<double> v;
    // Position 3 reads a table of one to four gear ratios, whereas positions 7 and 8 have a single
    // ratio that defaults to 1.0.
    if (position == DLGenCplPos_CDiff) {
        const std::string k = key(prefix, ".i_in2cent");
        int n = readValues(inf, k, v);
        // The count -1 alone does not tell an absent key from one without text. Setting 0 here
        // sends the second case to the message on the number of gears instead of the one for a
        // missing key.
        if (n < 0 && iKeyExists(inf, k.c_str()))
            n = 0;   /* present but empty */
        if (n < 0) {
            iGetDouble(inf, k.c_str());   /* the reader's own message for a missing required key */
            return false;
        }
        /* an empty table would leave no gear to select and a ratio of 0 to divide by */
        if (n < 1 || n > 4) {
            LogErrF(EC_Init, "%s Center Differential: Wrong number of gears", Mod);
            return false;
        }
        d->nGears = n;
        for (int g = 0; g < n; g++) {
            if (v[g] <= 0.0) {
                LogErrF(EC_Init, "%s Center Differential: Transmission ratio has to be positive", Mod);
                return false;
            }
            d->i_in2cent[g] = v[g];
        }
    } else {
        d->nGears = 1;
        d->i_in2cent[0] = iGetDoubleDef(inf, key(prefix, ".i_in2cent").c_str(), 1.0);
        if (d->i_in2cent[0] <= 0.0) {
            LogErrF(EC_Init, "%s Center Differential: Transmission ratio has to be positive", Mod);
            return false;
        }
    }
    // Presetting every gear allows the table to be short or absent. With three gears and the
    // single value 0.95, gear index 0 gets 0.95 and the others stay at 1.0; a count of -1 skips
    // the loop below altogether.
    for (double& e : d->Eta)
        e = 1.0;
    const int nEta = readValues(inf, key(prefix, ".Eta"), v);
    if (nEta > 4) {
        LogErrF(EC_Init, "%s Center Differential: Wrong number of eta values", Mod);
        return false;
    }
    for (int g = 0; g < nEta; g++) {
        if (v[g] <= 0.0 || v[g] > 1.0) {
            LogErrF(EC_Init, "%s Center Differential efficiency has to be between 0...1", Mod);
            return false;
        }
        d->Eta[g] = v[g];
    }
    if (position == DLGenCplPos_CDiff) {
        d->TrqRatio_front = iGetDouble(inf, key(prefix, ".TrqRatio_front").c_str());
        // Both ends are excluded, and the negated form also rejects a NaN, for which each
        // comparison is false.
        if (!(d->TrqRatio_front > 0.0 && d->TrqRatio_front < 1.0)) {
            LogErrF(EC_Init, "%s: Center Differential %s out of range 0.0<..<1.0", Mod, "TrqRatio_front");
            return false;
        }
    } else {
        // Positions 7 and 8 do not read a ratio from the parameters; they split the torque evenly.
        d->TrqRatio_front = 0.5;
    }
    d->GearNo = iGetIntDef(inf, key(prefix, ".GearNo").c_str(), 1);
    d->I_in = iGetDoubleDef(inf, key(prefix, ".I_in").c_str(), 0.001);
    d->I_Cage = iGetDoubleDef(inf, key(prefix, ".I_Cage").c_str(), 0.0);
    d->I_out_L = iGetDoubleDef(inf, key(prefix, ".I_out_front").c_str(), 0.001);
    d->I_out_R = iGetDoubleDef(inf, key(prefix, ".I_out_rear").c_str(), 0.001);
    // The size has to match the 64 that DriveLine_Gen_CplNew passes to snprintf for this buffer.
    char kind[64] = "";
    if (DriveLine_Gen_CplNew(inf, key(prefix, ".Cpl").c_str(), &d->Cpl, position, kind) < 0)
        return false;
    if (std::strcmp(kind, "TrqVec") == 0 && d->TrqRatio_front != 0.5)
        d->Symmetric = 1;
    d->k = iGetDoubleDef(inf, key(prefix, ".Cpl.k").c_str(), 10.0);
    d->Stick = d->Cpl.CplType == CplType_Lockable ? 1 : 0;
    // The coupling instance already exists at this point. If an unknown mounting ends the reading,
    // the instance stays in the slot until DriveLine_Gen_Delete releases it.
    const char* m = iGetStringDef(inf, key(prefix, ".Cpl.Mounting").c_str(), "front2rear");
    if (std::strcmp(m, "front2rear") == 0)
        d->Mount = 0;
    else if (std::strcmp(m, "in2front") == 0)
        d->Mount = 1;
    else if (std::strcmp(m, "in2rear") == 0)
        d->Mount = 2;
    else {
        LogErrF(EC_Init, "%s Center Differential: Unknown coupling mounting '%s'", Mod, m);
        return false;
    }
    // The gear is applied last, when the ratio table, the efficiencies, the torque split and
    // GearNo have all been filled in.
    DriveLine_Gen_CDiffSetGear(d);
    return true;
}

// Slot numbers count from 1, hence the - 1 for the array index. With the functions and the
// instance gone, the slot looks like one without a coupling, and a later deletion finds nothing to
// do.
void clearCplSlot(tDLGenCplSlot* s)
{
    for (int slot : {MODEL_SLOT_NEW, MODEL_SLOT_CALC, MODEL_SLOT_DELETE, MODEL_SLOT_DECLQUANTS})
        s->Descr.Slot[slot - 1].Func = nullptr;
    s->Inst = nullptr;
}

void deleteCpl(tDLGenCplSlot* s)
{
    // The delete function and the instance must be fetched before the slot is cleared, since
    // clearing wipes both. The slot is already empty when del runs, so it never refers to a
    // released instance.
    tModelDeleteFunc del = Model_DeleteFunc(&s->Descr);
    void* inst = s->Inst;
    clearCplSlot(s);
    if (inst && del)
        del(inst);
}

} // namespace

// Returns -1 for an absent key, otherwise the number of values in all lines together. Counting
// goes on past cap while storing stops, which lets the caller notice that a table was too long.
int DriveLine_Gen_ReadValues(tInfo* inf, const char* k, double* buf, int cap)
{
    const char** lines = iGetTextOpt(inf, k);
    if (!lines)
        return -1;
    int n = 0;
    for (const char** l = lines; *l; l++) {
        const char* s = *l;
        char* end = nullptr;
        // strtod leaves end at s when it finds no number, and that ends the line. Text after the
        // first non-number is ignored: "1.0 2.0 x 3.0" yields two values, and reading continues
        // with the next line.
        for (double x = std::strtod(s, &end); end != s; x = std::strtod(s, &end)) {
            if (n < cap)
                buf[n] = x;
            n++;
            s = end;
        }
    }
    std::free(lines);
    return n;
}

// Presets neutral values, lets the reader for the position overwrite them, and fails if that
// reader says so or if the error count has grown meanwhile. A position that is neither an axle nor
// a centre differential keeps the presets and succeeds. The old content is overwritten without
// deleting a coupling, so an existing instance has to be released first.
int DriveLine_Gen_DiffNew(tInfo* inf, tDLGenDiff* diff, int position, const char* prefix)
{
    const int err0 = PT_ErrCount();
    *diff = tDLGenDiff{};
    diff->i = diff->i2 = 1.0;
    diff->i_front = diff->i_rear = diff->i_front_rear = 1.0;
    diff->k = 10.0;
    diff->MountFac = 1.0;
    bool ok = true;
    if (isAxle(position))
        ok = readAxleDiff(inf, diff, position, prefix);
    else if (position == DLGenCplPos_CDiff || position == DLGenCplPos_CDiffF || position == DLGenCplPos_CDiffR)
        ok = readCentreDiff(inf, diff, position, prefix);
    return ok && PT_ErrCount() == err0 ? 0 : -1;
}

int DriveLine_Gen_AxleNew(tInfo* inf, tDLGenAxle* axle, const char* prefix, int position, int flexHalfShafts,
                          int hasDiff)
{
    *axle = tDLGenAxle{};
    axle->HasDiff = hasDiff ? 1 : 0;
    // A failed differential ends the reading before the half shafts, which then stay inactive.
    if (hasDiff && DriveLine_Gen_DiffNew(inf, &axle->D, position, prefix) < 0)
        return -1;
    if (flexHalfShafts) {
        axle->HalfShaftFlex = 1;
        DriveLine_Gen_ShaftNew(inf, &axle->HL, key(prefix, ".HalfShaftL").c_str());
        DriveLine_Gen_ShaftNew(inf, &axle->HR, key(prefix, ".HalfShaftR").c_str());
    }
    return 0;
}

// Fills the slot from the keys below prefix and creates the coupling instance. The slot is
// overwritten at the start, so an instance still held there must have been deleted before.
// kindName, if given, needs room for 64 characters and is emptied first, so the caller can compare
// it whatever the outcome.
int DriveLine_Gen_CplNew(tInfo* inf, const char* prefix, tDLGenCplSlot* slot, int position, char* kindName)
{
    if (kindName)
        kindName[0] = '\0';
    *slot = tDLGenCplSlot{};
    // The position and the back pointer are set before the model's New function runs, because that
    // function receives the slot.
    slot->CplPos = position;
    slot->IF.Slot = slot;
    // Neither key present means that no coupling is fitted. This counts as success, with a null
    // instance and an empty descriptor.
    if (!iKeyHasValue(inf, key(prefix, ".Kind").c_str()) && !iKeyHasValue(inf, key(prefix, ".FName").c_str()))
        return 0;
    const int fileId = positionFileId(position);
    PTKindRef ref;   /* releases a separate file's binding on every way out */
    if (fileId < 0 || ref.identify(inf, ModelClass_PTGenCoupling, prefix, nullptr, fileId) != 0)
        return -1;
    if (kindName)
        std::snprintf(kindName, 64, "%s", ref.kind.c_str());
    const tModelClassDescr* d = ref.lookup(ModelClass_PTGenCoupling, ref.kind, ref.version);
    if (!d) {
        LogErrF(EC_Init, "%s: Unknown coupling kind '%s'", Mod, ref.kind.c_str());
        return -1;
    }
    // The descriptor is copied into the slot because deleteCpl later takes the delete function
    // from there.
    slot->Descr = *d;
    if (auto fnNew = Model_SlotFunc<void*(tInfo*, tDLGenCplSlot*, const char*, const char*)>(d, MODEL_SLOT_NEW)) {
        slot->Inst = fnNew(ref.inf, slot, ref.kindKey.c_str(), prefix);
        // The back pointer is set again so that it holds whatever New has written to the
        // interface.
        slot->IF.Slot = slot;
        // A null instance is a failure. The slot is cleared so that no function of the model can
        // be reached through it afterwards.
        if (!slot->Inst) {
            clearCplSlot(slot);
            return -1;
        }
        InfoParam_GetModelDescr(fileId, d, slot->Inst);
    }
    // Quantities come after New because their declaration is given the instance. For a model
    // without a New function that argument is null.
    if (auto decl = Model_DeclQuantsFunc(d))
        decl(slot->Inst);
    return 0;
}

int DriveLine_Gen_HangOnNew(tInfo* inf, tDLGenHangOn* h, int position, const char* prefix)
{
    const int err0 = PT_ErrCount();
    *h = tDLGenHangOn{};
    h->i = h->i2 = 1.0;
    bool ok = true;
    const std::string ki = key(prefix, ".i");
    if (!iKeyHasValue(inf, ki.c_str())) {
        LogErrF(EC_Init, "No entry '%s'", ki.c_str());
        ok = false;
    } else {
        const double i = iGetDouble(inf, ki.c_str());
        // A bad ratio leaves h->i at its preset 1.0; the logged error alone makes the function
        // return -1 at the end.
        if (i <= 0.0)
            LogErrF(EC_Init, "%s: Negative or zero hang on transmission ratio", Mod);
        else
            h->i = i;
    }
    h->i2 = h->i * h->i;
    h->I_in = iGetDouble(inf, key(prefix, ".I_in").c_str());
    h->I_out = iGetDouble(inf, key(prefix, ".I_out").c_str());
    if (DriveLine_Gen_CplNew(inf, key(prefix, ".Cpl").c_str(), &h->Cpl, position, nullptr) < 0) {
        LogErrF(EC_Init, "PowerTrain: No HangOn coupling selected");
        ok = false;
    } else {
        h->k = iGetDoubleDef(inf, key(prefix, ".Cpl.k").c_str(), 10.0);
        h->Stick = h->Cpl.CplType == CplType_Lockable ? 1 : 0;
        // The parameter is in rpm and the field in rad/s, so 3000 rpm become about 314.16 rad/s. A
        // negative value ends up as 0, and the upper limit applies after the conversion.
        const double r = iGetDoubleDef(inf, key(prefix, ".rotv_open").c_str(), 1e38) * PT_RpmToRadS;
        h->rotv_open = r < 0.0 ? 0.0 : r > 1e38 ? 1e38 : r;
    }
    return ok && PT_ErrCount() == err0 ? 0 : -1;
}

void DriveLine_Gen_ShaftNew(tInfo* inf, tDLGenShaft* shaft, const char* prefix)
{
    *shaft = tDLGenShaft{};
    shaft->c = iGetDoubleDef(inf, key(prefix, ".c").c_str(), 10000.0);
    // The field d is filled from the key ending in ".k", while the key ending in ".c" fills the
    // field c.
    shaft->d = iGetDoubleDef(inf, key(prefix, ".k").c_str(), 10.0);
    shaft->I = iGetDoubleDef(inf, key(prefix, ".I").c_str(), 0.001);
    // The quantity names reuse the parameter prefix from ".DL." onwards: a prefix
    // "PowerTrain.DL.HalfShaftL" gives "PT.Gen.DL.HalfShaftL.". A prefix without that part still
    // gets its parameters but no quantities.
    const char* dl = std::strstr(prefix, ".DL.");
    if (!dl || !SimParam_IsAddQuant("DriveLine-FlexShaft"))
        return;
    PTPrefix p(("PT.Gen" + std::string(dl) + ".").c_str());
    // The dictionary is handed the addresses of the fields, so the shaft must not move once it has
    // been read.
    DDefDouble4(p.get(), "q", "rad", &shaft->q, DVA_None);
    DDefDouble4(p.get(), "qp", "rad/s", &shaft->qp, DVA_None);
    DDefDouble4(p.get(), "qpp", "rad/s^2", &shaft->qpp, DVA_None);
    DDefDouble4(p.get(), "Trq_sd", "Nm", &shaft->Trq_sd, DVA_None);
}

void DriveLine_Gen_TrqLossNew(tInfo* inf, tDLGenTrqLoss* loss, const char* prefix)
{
    *loss = tDLGenTrqLoss{};
    loss->Active = iGetIntDef(inf, key(prefix, ".Active").c_str(), 0);
    if (!loss->Active)
        return;
    const double lim = iGetDoubleDef(inf, key(prefix, ".OmegaLim").c_str(), 0.1);
    // The limit is kept strictly positive: zero, a negative number and NaN all become 1e-10.
    loss->OmegaLim = lim > 1e-10 ? lim : 1e-10;
    loss->Coeff_A = iGetDoubleDef(inf, key(prefix, ".Coeff_A").c_str(), 0.0);
    loss->Coeff_B = iGetDoubleDef(inf, key(prefix, ".Coeff_B").c_str(), 0.0);
    loss->Coeff_C = iGetDoubleDef(inf, key(prefix, ".Coeff_C").c_str(), 0.0);
}

// Needs the differential to have been read already, since nGears decides whether GearNo is
// declared: a centre differential with a single gear has nothing to shift.
void DriveLine_Gen_DiffDeclQuants(const char* prefix, tDLGenDiff* d, int position)
{
    PTPrefix p(prefix);
    DDefDouble4(p.get(), "rotv_in", "rad/s", &d->rotv_in, DVA_None);
    DDefDouble4(p.get(), "Trq_Cpl2B", "Nm", &d->Trq_Cpl2B, DVA_None);
    DDefDouble4(p.get(), "Trq_Input", "Nm", &d->Trq_Input, DVA_None);
    DDefDouble4(p.get(), "Trq_in_ext", "Nm", &d->Trq_in_ext, DVA_VC);
    DDefDouble4(p.get(), "PwrI", "W", &d->PwrI, DVA_None);
    DDefDouble4(p.get(), "PwrO", "W", &d->PwrO, DVA_None);
    if (position == DLGenCplPos_CDiff && d->nGears > 1)
        DDefInt(p.get(), "GearNo", "", &d->GearNo, DVA_VC);
    if (!SimParam_IsAddQuant("DriveLine-Gen"))
        return;
    DDefDouble(p.get(), "rot_in", "rad", &d->rot_in, DVA_None);
    DDefDouble(p.get(), "drotvAB", "rad/s", &d->drotvAB, DVA_None);
    DDefDouble(p.get(), "drotvAB_last", "rad/s", &d->drotvAB_last, DVA_None);
    DDefStates(DDefChar(p.get(), "Stick", "", &d->Stick, DVA_None), 2, 0);
    DDefDouble4(p.get(), "Trq_in_tot", "Nm", &d->Trq_in_tot, DVA_None);
}

void DriveLine_Gen_HangOnDeclQuants(const char* prefix, tDLGenHangOn* h)
{
    PTPrefix p(prefix);
    DDefDouble4(p.get(), "Trq_Cpl2B", "Nm", &h->Trq_Cpl2B, DVA_None);
    DDefDouble4(p.get(), "drotv_Diff2o", "rad/s", &h->drotv_Diff2o, DVA_None);
    DDefDouble4(p.get(), "PwrI", "W", &h->PwrI, DVA_None);
    DDefDouble4(p.get(), "PwrO", "W", &h->PwrO, DVA_None);
    if (!SimParam_IsAddQuant("DriveLine-Gen"))
        return;
    DDefDouble4(p.get(), "rotv", "rad/s", &h->rotv, DVA_None);
    DDefStates(DDefChar(p.get(), "Stick", "", &h->Stick, DVA_None), 2, 0);
    DDefStates(DDefChar(p.get(), "open", "", &h->Open, DVA_None), 2, 0);
}

void DriveLine_Gen_WheelDeclQuants(tDLGeneric* dl)
{
    if (!SimParam_IsAddQuant("DriveLine-Gen"))
        return;
    // The wheel count is limited to the size of the array before it is used as the loop bound.
    const int n = dl->nWheels < 0 ? 0 : dl->nWheels > PT_NWHEELS ? PT_NWHEELS : dl->nWheels;
    for (int i = 0; i < n; i++) {
        // The name follows the vehicle's wheel numbering through PT_VhclWheelIdx, while the value
        // itself stays at the drive line's own index i.
        const std::string pre = std::string("PT.Gen.DL.W") + Vehicle_WheelName(PT_VhclWheelIdx(i)) + ".";
        PTPrefix p(pre.c_str());
        DDefDouble4(p.get(), "rota", "rad/s^2", &dl->Wheel[i].rota, DVA_None);
    }
}

// Stores the three pointers under one common index, not the values, so the variables must outlive
// the stability search. When the list is full, nothing is stored and -1 is returned.
int DynOSRate_AddState(tPTGeneric* g, double* q, double* qp, double* qpp)
{
    if (g->nStabStates < 0)
        g->nStabStates = 0;
    if (g->nStabStates >= PT_NSTABSTATES) {
        LogErrF(EC_Init, "PowerTrain: More than %d states to watch for numerical stability", PT_NSTABSTATES);
        return -1;
    }
    const int k = g->nStabStates++;
    g->StabStates_q[k] = q;
    g->StabStates_qp[k] = qp;
    g->StabStates[k] = qpp;
    return 0;
}

// Runs the drive line on a trial interface with growing sub-step rates until the watched states
// stay stable, and leaves the rate found in osr->OSRate. The states must have been registered with
// DynOSRate_AddState before. Returns 0 at once if the record is not active, and -1 if no rate is
// found.
int DriveLine_Gen_FindOSRate(tInfo* inf, tDLGeneric* dl, tDynOSRate* osr, tPTDriveLineCalcFunc calc)
{
    tPTGeneric& G = MyPTGeneric;
    const int nStab = G.nStabStates < 0 ? 0 : G.nStabStates > PT_NSTABSTATES ? PT_NSTABSTATES : G.nStabStates;
    tPTDriveLineIF trial{};
    DynOSRate_Delete(osr);
    DynOSRate_New(inf, "PowerTrain.", osr, dl->FlexShaft, nStab, PowerTrain.OSRate > 0 ? PowerTrain.OSRate : 1);
    if (!osr->Active)
        return 0;
    // Each input gets a small inertia and a unit torque, so that the trial has an excitation to
    // respond to.
    for (auto& d : trial.DriveIn) {
        d.Inert_in = 0.001;
        d.Trq_in = 1.0;
    }
    // Any of the three pointers of a state may be null and is then skipped.
    auto zeroStates = [&] {
        for (int k = 0; k < nStab; k++)
            for (double* p : {G.StabStates_q[k], G.StabStates_qp[k], G.StabStates[k]})
                if (p)
                    *p = 0.0;
    };
    const double dT = SimCore.DeltaT > 0.0 ? SimCore.DeltaT : 0.001;
    // Gives the main cycles in about 10 ms. For dT = 0.001 this is 0.01 * 1000 = 10; rounding
    // first keeps an inexact 1 / dT from losing a cycle in the truncation.
    const int perCycle = static_cast<int>(std::trunc(0.01 * std::round(1.0 / dT)));
    double vals[PT_NSTABSTATES] = {};
    while (osr->OSRate < osr->OSRateMax) {
        // Each trial starts from rest with a fresh checker, otherwise the diverged states of the
        // previous rate would spoil the verdict on this one.
        zeroStates();
        DynOSRate_Reset(osr);
        // More sub-steps of smaller size cover the same time at each rate. With 10 cycles and rate
        // 4 there are 40 steps of 0.25 ms for dT = 1 ms.
        const int steps = perCycle * osr->OSRate;
        const double h = dT / osr->OSRate;
        bool stable = true;
        for (int s = 0; s < steps && stable; s++) {
            calc(dl, &trial, h);
            // Only the third pointer of a state, the acceleration, is judged. A null one supplies
            // a constant 0.
            for (int k = 0; k < nStab; k++)
                vals[k] = G.StabStates[k] ? *G.StabStates[k] : 0.0;
            stable = DynOSRate_CheckStab(osr, vals) == 0;
        }
        if (stable) {
            // The trial has moved the actual state variables, so they are set back to zero before
            // the simulation uses them.
            zeroStates();
            return 0;
        }
        const int r = osr->OSRate;
        // Steps by one up to 6, then by a third: 5, 6, 8, 10, 13, 17, 22, never beyond OSRateMax.
        // Above 5 the integer division gives at least 2, so the rate always advances.
        osr->OSRate = std::min(osr->OSRateMax, r <= 5 ? r + 1 : r + r / 3);
    }
    LogErrF(EC_Init, "No numerical stability found with OSRate=%d", osr->OSRateMax);
    return -1;
}

// Releases the coupling instances but not the tDLGeneric itself. Slots without a coupling are
// skipped, and a second call finds them all empty. A newly added coupling slot has to be entered
// in this list, or its instance would never be deleted.
void DriveLine_Gen_Delete(void* inst)
{
    if (!inst)
        return;
    tDLGeneric* dl = static_cast<tDLGeneric*>(inst);
    for (tDLGenCplSlot* s : {&dl->CDiff.Cpl, &dl->HangOn.Cpl, &dl->FDiff.D.Cpl, &dl->FDiff2.D.Cpl, &dl->RDiff.D.Cpl,
                             &dl->RDiff2.D.Cpl, &dl->CDiffF.Cpl, &dl->CDiffR.Cpl})
        deleteCpl(s);
}

// Sets the type from its name and leaves slot->CplType as it was if the name is unknown. The
// differential and hang-on readers derive their initial Stick from this type.
int DriveLine_Gen_ReadCplType(tInfo* inf, tDLGenCplSlot* slot, const char* kindName, const char* prefix)
{
    const int err0 = PT_ErrCount();
    const std::string k = key(prefix, ".CplType");
    const char* v = iGetString(inf, k.c_str());
    if (v) {
        // The index in this table is stored as the type, so the order has to agree with the
        // CplType constants: "Lockable" gives 2.
        static const char* const Names[] = {"Unknown", "NotLockable", "Lockable", "FullyActive"};
        int type = -1;
        for (int t = 0; t < 4; t++)
            if (std::strcmp(v, Names[t]) == 0)
                type = t;
        if (type < 0)
            LogErrF(EC_Init,
                    "%s %s: %s = %s is not a valid coupling type. Following kinds are supported: Unknown, "
                    "NotLockable, Lockable, FullyActive",
                    prefix, kindName ? kindName : "", k.c_str(), v);
        else
            slot->CplType = type;
    }
    return PT_ErrCount() != err0 ? -1 : 0;
}

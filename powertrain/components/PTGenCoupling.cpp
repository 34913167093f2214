/*
 * The kinds of the coupling class PTGenCoupling: the locking and torque-vectoring devices in a
 * differential or in the hang-on coupling of the generic drive lines. Each step the drive line
 * hands a kind the torque entering the differential cage and the speed difference across it and
 * reads back the coupling torque, which it orients, scales and, for lockable kinds, overrides
 * while the coupling is stuck.
 *
 * "Visco" and "TrqSensing" allocate one instance per coupling. "Locked" shares one record, and
 * "DVA_Locked" and "TrqVec" keep one record per position, overwritten at every New so that a new
 * test run starts from 0. New, DeclQuants and Delete run in the start and end threads, Calc in
 * the main thread.
 */
#include "powertrain/components/DriveLineGen.h"
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "numerics/LinMap.h"
#include "numerics/NumUtil.h"
#include "params/FileIdent.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* Mod = "PT Coupling";

// Positions count from 1, so position 3 gives Names[2], "CDiff". Any other number gives an empty
// string rather than a null pointer, which keeps the string concatenation in the DeclQuants
// functions valid. The order of the list must stay in step with the position numbers, since
// quantity names are built from it.
const char* positionName(int pos)
{
    static const char* const Names[] = {"FDiff", "RDiff", "CDiff", "RDiff2", "FDiff2", "HangOn", "CDiffF", "CDiffR"};
    return pos >= 1 && pos <= 8 ? Names[pos - 1] : "";
}

std::string key(const char* prefix, const char* what)
{
    return std::string(prefix) + what;
}

// Reads up to 64 numbers below k into v and returns the reader's own count, unclamped. A negative
// count leaves v empty, and a count above 64 leaves just the first 64 in it. Callers therefore
// have to check the returned count, not the size of v, to notice a failed read or too many values.
int readValues(tInfo* inf, const std::string& k, std::vector<double>& v)
{
    double buf[64];
    const int n = DriveLine_Gen_ReadValues(inf, k.c_str(), buf, 64);
    v.assign(buf, buf + (n < 0 ? 0 : n > 64 ? 64 : n));
    return n;
}

// Fills one class descriptor for a coupling kind and registers it under name. New and Calc keep
// their exact function types through the template parameters. Delete and DeclQuants may be null,
// and their slots then stay as the zeroed descriptor has them.
template <class N, class C>
void registerKind(const char* name, N* fnNew, C* fnCalc, tModelDeleteFunc fnDelete, tModelDeclQuantsFunc fnDecl)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, fnNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, fnCalc);
    if (fnDelete)
        Model_SetSlot(&d, MODEL_SLOT_DELETE, fnDelete);
    if (fnDecl)
        Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, fnDecl);
    Model_SetSlot(&d, PT_SLOT_PARAMSCHANGED, &ParamsChanged_IgnoreCheck);
    Model_RegisterStd(ModelClass_PTGenCoupling, name, &d);
}

/* ---------------- Visco ---------------- */

struct tCplVisco {
    int32_t Pos;
    LinMap* Map;             /* Nm over rad/s */
    double  Trq;             /* Nm */
};

// Builds a torque curve over the speed difference from a flat list of pairs. The curve is
// evaluated for non-negative speeds alone, because Calc mirrors it for negative ones.
void* PTGenCpl_Visco_New(tInfo* inf, tDLGenCplSlot* slot, const char*, const char* prefix)
{
    slot->CplType = CplType_NotLockable;
    const double factor = iGetDoubleDef(inf, key(prefix, ".Trq_Amplify").c_str(), 1.0);
    const std::string k = key(prefix, ".Trq_drotv");
    std::vector<double> v;
    const int n = readValues(inf, k, v);
    // The list must hold complete pairs, from 1 to 20 of them; an odd count would leave a speed
    // without its torque.
    if (n < 2 || n > 40 || n % 2 != 0) {
        LogErrF(EC_Init, "%s: No differential torque lock characteristic ('%s')", Mod, k.c_str());
        return nullptr;
    }
    std::vector<double> x;
    std::vector<float> y;
    // Even entries are speeds and odd ones torques, and the amplification acts on the torque
    // alone. With the values 0 0 10 50 and a factor of 2, x becomes 0, 10 and y becomes 0, 100.
    for (int r = 0; r < n / 2; r++) {
        x.push_back(v[2 * r]);
        y.push_back(static_cast<float>(v[2 * r + 1] * factor));
    }
    LinMap* map = LinMap_NewDbl(x.data(), y.data(), static_cast<int32_t>(x.size()), 0);
    if (!map) {
        LogErrF(EC_Init, "%s: Problem in differential lock torque characteristic", Mod);
        return nullptr;
    }
    auto c = std::make_unique<tCplVisco>();
    c->Pos = slot->CplPos;
    c->Map = map;
    c->Trq = 0.0;
    return c.release();
}

int PTGenCpl_Visco_Calc(void* inst, tPTGenCouplingIF* IF, double)
{
    auto* c = static_cast<tCplVisco*>(inst);
    const double w = IF->drotv_A2B;
    // The curve is applied as an odd function: if it gives 100 Nm at 10 rad/s, a difference of -10
    // rad/s gives -100 Nm. The torque thus changes sign with the slip.
    c->Trq = w >= 0.0 ? LinMap_Eval(c->Map, w) : -LinMap_Eval(c->Map, -w);
    IF->Trq_A2B = c->Trq;
    return 0;
}

// The curve has to be released while c still exists; the record itself goes when c leaves the
// scope. A null instance is accepted.
void PTGenCpl_Visco_Delete(void* inst)
{
    std::unique_ptr<tCplVisco> c(static_cast<tCplVisco*>(inst));
    if (c)
        LinMap_Delete(c->Map);
}

/* ---------------- Locked ---------------- */

struct tCplLocked {
    int32_t Pos;
    double  Capacity;        /* Nm */
};
// Shared by all couplings of this kind, so Pos holds the position of the last New. That does not
// disturb Calc, which reads Capacity alone, and New writes the same value there each time.
tCplLocked CplLocked;

void* PTGenCpl_Locked_New(tInfo*, tDLGenCplSlot* slot, const char*, const char*)
{
    slot->CplType = CplType_Lockable;
    CplLocked.Pos = slot->CplPos;
    CplLocked.Capacity = 100000.0;
    return &CplLocked;
}

// Hands over the constant capacity whatever the cage torque or the speed difference is, so the
// value carries no direction of its own.
int PTGenCpl_Locked_Calc(void* inst, tPTGenCouplingIF* IF, double)
{
    IF->Trq_A2B = static_cast<tCplLocked*>(inst)->Capacity;
    return 0;
}

/* ---------------- DVA_Locked ---------------- */

struct tCplDVALocked {
    int32_t Pos;
    double  Trq_A2B;         /* Nm, written only through direct variable access */
};
// Indexed by position minus 1. The static storage keeps the address given to the data dictionary
// valid, and it is why this kind registers no Delete.
tCplDVALocked CplDVALocked[8];

void* PTGenCpl_DVA_Locked_New(tInfo*, tDLGenCplSlot* slot, const char* k, const char*)
{
    const int pos = slot->CplPos;
    // Checked before the record is touched, because the position is the array index. Here k serves
    // the message alone.
    if (pos < 1 || pos > 8) {
        LogErrF(EC_Init, "PT Coupling: Unknown coupling position %d, coupling '%s'", pos, k ? k : "");
        return nullptr;
    }
    tCplDVALocked& c = CplDVALocked[pos - 1];
    c.Pos = pos;
    c.Trq_A2B = 0.0;
    slot->CplType = CplType_Lockable;
    return &c;
}

int PTGenCpl_DVA_Locked_Calc(void* inst, tPTGenCouplingIF* IF, double)
{
    IF->Trq_A2B = static_cast<tCplDVALocked*>(inst)->Trq_A2B;
    return 0;
}

// The position in the name keeps the couplings apart: position 1 declares
// "PT.Gen.DL.FDiff.DVA.Trq_A2B". New must have run before, since it sets Pos.
void PTGenCpl_DVA_Locked_DeclQuants(void* inst)
{
    if (!inst)
        return;
    auto* c = static_cast<tCplDVALocked*>(inst);
    const std::string name = std::string("PT.Gen.DL.") + positionName(c->Pos) + ".DVA.Trq_A2B";
    DDefDouble4(nullptr, name.c_str(), "Nm", &c->Trq_A2B, DVA_VC);
}

/* ---------------- TrqSensing ---------------- */

struct tCplTrqSensing {
    int32_t Pos;
    int32_t WithSlip;
    int32_t With_LR_max;
    double  LR_max;
    double  drotv_ref;       /* rad/s */
    double  LockRatio_Driven, LockRatio_Driven_neg, LockRatio_Dragged, LockRatio_Dragged_neg;
    double  LockRatio;
    double  Trq;             /* Nm */
};

// Turns the torque ratio between two sides into their difference as a share of the sum. A bias of
// 3.5 gives 2.5 / 4.5 = 0.556: of 450 Nm, 350 and 100 Nm differ by 250 Nm. A bias of 1 gives 0, no
// locking.
double lockRatio(double bias)
{
    return (bias - 1.0) / (bias + 1.0);
}

void* PTGenCpl_TrqSensing_New(tInfo* inf, tDLGenCplSlot* slot, const char*, const char* prefix)
{
    const char* const Name = "Diff Lock TrqSensing";
    // The error count at entry lets the function read all its parameters first and decide at the
    // end, so that one start can report several wrong values.
    const int err0 = PT_ErrCount();
    slot->CplType = CplType_Lockable;
    auto c = std::make_unique<tCplTrqSensing>();
    *c = tCplTrqSensing{};
    c->Pos = slot->CplPos;
    c->WithSlip = iGetIntDef(inf, key(prefix, ".WithSlip").c_str(), 0);
    if (c->WithSlip) {
        struct {
            const char* key;
            double def[2];
            double* out[2];
        } const pairs[] = {
            {".TrqBias_Driven_wSlip", {3.5, 2.5}, {&c->LockRatio_Driven, &c->LockRatio_Driven_neg}},
            {".TrqBias_Dragged_wSlip", {2.4, 3.3}, {&c->LockRatio_Dragged, &c->LockRatio_Dragged_neg}},
        };
        // Each key takes up to two values, for positive and negative slip, and a value not given
        // falls back to its default. A single 4.0 for the driven bias gives 0.6 for positive slip
        // and, from the default 2.5, 0.429 for negative slip. A failed read leaves both defaults.
        for (const auto& p : pairs) {
            const std::string k = key(prefix, p.key);
            std::vector<double> v;
            const int n = readValues(inf, k, v);
            if (n > 2) {
                LogErrF(EC_Init, "%s: Wrong number of values", k.c_str());
                return nullptr;
            }
            for (int j = 0; j < 2; j++)
                *p.out[j] = lockRatio(j < n ? v[j] : p.def[j]);
        }
    } else {
        struct {
            const char* key;
            const char* msg;
            double* out;
        } const biases[] = {
            {".TrqBias_Driven", "%s: TrqBias_Driven has to be >= 1.0, key '%s'", &c->LockRatio_Driven},
            {".TrqBias_Dragged", "%s: TrqBias_Dragged has to be >= 1.0, key '%s'", &c->LockRatio_Dragged},
        };
        // Without slip dependence one bias per torque direction is required. A rejected one does
        // not end the loop, so the second key is still checked; the error count then makes New
        // fail below.
        for (const auto& b : biases) {
            const std::string k = key(prefix, b.key);
            const double bias = iGetDouble(inf, k.c_str());
            if (bias <= 1.0) {
                LogErrF(EC_Init, b.msg, Name, k.c_str());
                *b.out = 0.0;
            } else {
                *b.out = lockRatio(bias);
            }
        }
        c->LockRatio_Driven_neg = c->LockRatio_Driven;
        c->LockRatio_Dragged_neg = c->LockRatio_Dragged;
    }
    c->LR_max = iGetDoubleDef(inf, key(prefix, ".LR_max").c_str(), 0.8);
    c->drotv_ref = iGetDoubleDef(inf, key(prefix, ".drotv_ref").c_str(), 50.0) * PT_RpmToRadS;
    // This switch comes from the test run, not from the coupling's own parameters, so it holds for
    // all couplings of this kind. It is on when the key or the test run's data is absent.
    c->With_LR_max =
        SimCore.TestRunInf ? iGetIntDef(SimCore.TestRunInf, "PTCoupling.TrqSensing.With_LR_max", 1) : 1;
    if (PT_ErrCount() != err0)
        return nullptr;
    return c.release();
}

// Picks the lock ratio by the sign of the cage torque, zero counting as driven, and by the slip
// direction if enabled. With With_LR_max it is then blended towards LR_max: a ramp value of 1
// leaves it unchanged, 0 gives LR_max, and 0.5 turns 0.556 into 0.678 for an LR_max of 0.8. The
// absolute slip makes the blend equal in both directions. The resulting torque takes the sign of
// the cage torque.
int PTGenCpl_TrqSensing_Calc(void* inst, tPTGenCouplingIF* IF, double)
{
    auto* c = static_cast<tCplTrqSensing*>(inst);
    const bool driven = IF->Trq_Ext2Cage >= 0.0;
    const bool neg = c->WithSlip && IF->drotv_A2B < 0.0;
    double r = driven ? (neg ? c->LockRatio_Driven_neg : c->LockRatio_Driven)
                      : (neg ? c->LockRatio_Dragged_neg : c->LockRatio_Dragged);
    if (c->With_LR_max)
        r += (c->LR_max - r) * (1.0 - Num_CosRamp(std::fabs(IF->drotv_A2B), c->drotv_ref));
    c->LockRatio = r;
    c->Trq = IF->Trq_A2B = r * IF->Trq_Ext2Cage;
    return 0;
}

void PTGenCpl_TrqSensing_Delete(void* inst)
{
    std::unique_ptr<tCplTrqSensing> c(static_cast<tCplTrqSensing*>(inst));
}

// Declared on request only, and not for the hang-on position. The quantity shows the ratio after
// the blend, as Calc stored it.
void PTGenCpl_TrqSensing_DeclQuants(void* inst)
{
    if (!inst || !SimParam_IsAddQuant("PTGenCoupling-TrqSensing"))
        return;
    auto* c = static_cast<tCplTrqSensing*>(inst);
    if (c->Pos == DLGenCplPos_HangOn)
        return;
    const std::string name = std::string("PT.Gen.DL.") + positionName(c->Pos) + ".LockRatio";
    DDefDouble4(nullptr, name.c_str(), "", &c->LockRatio, DVA_None);
}

/* ---------------- TrqVec ---------------- */

struct tCplTrqVec {
    int32_t Pos;
    double  TrqRatio;
    double  Trq;             /* Nm, filtered */
};
tCplTrqVec CplTrqVec[8];

void* PTGenCpl_TrqVec_New(tInfo* inf, tDLGenCplSlot* slot, const char* k, const char* prefix)
{
    const int pos = slot->CplPos;
    std::string rk;
    // Differentials between left and right read the left share from the coupling's prefix, those
    // between front and rear the front share from the differential's. A coupling prefix "A.Cpl"
    // thus leads to "A.TrqRatio_front". Position 6, the hang-on coupling, is refused like an
    // unknown one.
    if (pos == 1 || pos == 2 || pos == 4 || pos == 5) {
        rk = key(prefix, ".TrqRatio_left");
    } else if (pos == 3 || pos == 7 || pos == 8) {
        /* the differential's own key: the coupling prefix without its ".Cpl" */
        std::string diff(prefix);
        if (diff.size() >= 4 && diff.compare(diff.size() - 4, 4, ".Cpl") == 0)
            diff.resize(diff.size() - 4);
        rk = diff + ".TrqRatio_front";
    } else {
        LogErrF(EC_Init, "PT Coupling: Unknown coupling position %d, coupling '%s'", pos, k ? k : "");
        return nullptr;
    }
    tCplTrqVec& c = CplTrqVec[pos - 1];
    c.Pos = pos;
    c.Trq = 0.0;
    c.TrqRatio = iGetDoubleDef(inf, rk.c_str(), 0.5);
    // A ratio out of range is reported and replaced by 0.5, the even split, for which Calc aims at
    // zero torque; New still returns the record.
    if (c.TrqRatio < 0.0 || c.TrqRatio > 1.0) {
        LogErrF(EC_Init, "TorqueRatio has to be >=0 or <=1.0");
        c.TrqRatio = 0.5;
    }
    slot->CplType = CplType_FullyActive;
    return &c;
}

// The target torque is the cage torque times twice the distance of the ratio from 0.5. A ratio of
// 0.3 at 1000 Nm aims at 400 Nm, and from 0 the filter gives 20 Nm in the first step and 39 Nm in
// the second. A ratio of 0 aims at the full cage torque, 1 at its negative. The ratio is read anew
// in each step, so a value written during the run takes effect gradually.
int PTGenCpl_TrqVec_Calc(void* inst, tPTGenCouplingIF* IF, double)
{
    auto* c = static_cast<tCplTrqVec*>(inst);
    /* a first-order filter of gain 0.05 per step, whatever the step size */
    c->Trq += ((0.5 - c->TrqRatio) * 2.0 * IF->Trq_Ext2Cage - c->Trq) * 0.05;
    IF->Trq_A2B = c->Trq;
    return 0;
}

void PTGenCpl_TrqVec_DeclQuants(void* inst)
{
    if (!inst)
        return;
    auto* c = static_cast<tCplTrqVec*>(inst);
    const std::string name = std::string("PT.Gen.DL.") + positionName(c->Pos) + ".TrqRatio";
    DDefDouble4(nullptr, name.c_str(), "", &c->TrqRatio, DVA_VC);
}

} // namespace

void PTGenCoupling_Visco_Register(void)
{
    registerKind("Visco", &PTGenCpl_Visco_New, &PTGenCpl_Visco_Calc, &PTGenCpl_Visco_Delete, nullptr);
}

void PTGenCoupling_Locked_Register(void)
{
    registerKind("Locked", &PTGenCpl_Locked_New, &PTGenCpl_Locked_Calc, nullptr, nullptr);
}

void PTGenCoupling_DVA_Locked_Register(void)
{
    registerKind("DVA_Locked", &PTGenCpl_DVA_Locked_New, &PTGenCpl_DVA_Locked_Calc, nullptr,
                 &PTGenCpl_DVA_Locked_DeclQuants);
}

void PTGenCoupling_TrqSensing_Register(void)
{
    registerKind("TrqSensing", &PTGenCpl_TrqSensing_New, &PTGenCpl_TrqSensing_Calc, &PTGenCpl_TrqSensing_Delete,
                 &PTGenCpl_TrqSensing_DeclQuants);
}

// No Delete is registered, as the instances are entries of the static array CplTrqVec.
void PTGenCoupling_TrqVec_Register(void)
{
    registerKind("TrqVec", &PTGenCpl_TrqVec_New, &PTGenCpl_TrqVec_Calc, nullptr, &PTGenCpl_TrqVec_DeclQuants);
}

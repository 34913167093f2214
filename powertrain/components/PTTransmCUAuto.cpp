/*
 * The automatic transmission control unit kinds:
 * - "Automatic": converter in the start clutch (clutch "Converter"), lock-up through
 *   ClutchOut.Pos, a gearbox without converter;
 * - "Auto_Conv": converter in the gearbox (gearbox "Auto_Conv"), lock-up through
 *   GearBoxOut.Clutch.Pos; with closed shifting the impeller clutch takes the gear changes;
 * - "Auto_AMT": automated manual gearboxes (main and motor gearboxes), each with a shift and a
 *   clutch control;
 * - "Auto_Conv_AMT": Auto_Conv for the main gearbox, Auto_AMT for the motor gearboxes.
 *
 * Lock-up degree LockUp (0 open .. 1 closed): in outside mode whatever direct variable access
 * wrote to "PT.TCU.LockUp" (0 without writes), in characteristic mode the state machine:
 *   0 open --(speed above the lock speed, open for LockUp.Delay)--> 1 closing
 *   1 closing --(degree reaches LockUp.PosFinal)--> 2 closed
 *   2 closed --(speed below the unlock speed, or a new target gear)--> 1 opening
 *   1 opening --(degree 0)--> 0 open;  neutral --> 0 open
 * (transitions in lockUpStep). Closed shifting lets gear changes from the first gear without
 * map on pass with the lock-up kept closed.
 *
 * Threads: New, DeclQuants and StartCond in the test-run start thread, Delete in the end thread,
 * Calc in the main thread.
 */
#include "powertrain/components/PTTransmKinds.h"
#include "powertrain/components/ptTransmAutoInt.h"
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "numerics/LinMap.h"
#include "numerics/NumUtil.h"
#include "params/FileIdent.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

// Gear maps are indexed by gear number from 1 to MaxGears; entry 0 stays unused because neutral
// has no lock-up characteristic.
constexpr int MaxGears = PT_NGEARS - 1;
constexpr const char* KindPrefix = "PowerTrain.TCU.";

enum class Kind { Automatic, Conv, ConvAMT };

// Filled by position, so the order of the texts must match the order in tPTGearMapMsgs. Each text
// takes the label first and then the gear number.
const tPTGearMapMsgs LockMsgs = {
    "%s: Clutch-LockUp: missing values for %d. gear",
    "%s: Clutch-LockUp gear %d: two gas values must exist as minimum",
    "%s: Clutch-LockUp gear %d: gas values must begin with 0 and end with 1",
    "%s: Clutch-LockUp: Can't initialize unlock characteristic for %d. gear",
    "%s: Clutch-LockUp: Can't initialize lock characteristic for %d. gear",
    "%s: Clutch-LockUp: gear %d is beyond the %d gears a characteristic can describe",
};

std::string label(const char* kind)
{
    return std::string("PowerTrain.TCU ") + kind;
}

// Registers the addresses of the fields in r, so r must outlive the registration or the same names
// must be declared again on another record, which is what freeInst does.
void lockUpDecl(tPTTransmCUAuto* r)
{
    PTPrefix p("PT.TCU.");
    tDDictPrefix* q = p.get();
    DDefDouble4(q, "LockUp", "", &r->LockUp, DVA_VC);
    DDefDouble4(q, "LockUp.SynchronisationTime", "s", &r->SyncTime, DVA_VC);
    DDefDouble4(q, "LockUp.PosFinal", "", &r->PosFinal, DVA_VC);
    DDefInt(q, "ShiftCtrl.ShiftAvoid_active", "", &r->GB[0].SC.ShiftAvoid_active, DVA_PTC);
    // Any one of the three names switches on the two times, whichever converter kind is actually
    // running.
    if (SimParam_IsAddQuant("TCU-Automatic") || SimParam_IsAddQuant("TCU-Auto_Conv")
        || SimParam_IsAddQuant("TCU-Auto_Conv_AMT")) {
        DDefDouble4(q, "LockUp.PassedTime", "s", &r->PassedTime, DVA_None);
        DDefDouble4(q, "ShiftCtrl.PassedTime", "s", &r->GB[0].SC.PassedTime, DVA_None);
    }
}

/* The instance freed after its quantities moved to the spare record. */
void freeInst(tPTTransmCUAuto* m, bool lockUp, bool shift)
{
    if (!m)
        return;
    // Declaring the same names on the static record takes the quantities' addresses off m, so this
    // must come before the delete. The two flags must name the same sets that the kind's
    // DeclQuants registers.
    if (lockUp)
        lockUpDecl(&tTransmCU_Automatic);
    if (shift)
        PTTransmCU_ShiftCtrl_DeclQuants(m, 1);
    PTTransmCU_Auto_FreeMaps(m);
    delete m;
}

// The first motor gearbox carries no number: i = 0 gives "PowerTrain.TCU.GB_M.Active", i = 1 gives
// "PowerTrain.TCU.GB_M1.Active".
std::string motorActiveKey(int i)
{
    return i == 0 ? std::string(KindPrefix) + "GB_M.Active" : std::string(KindPrefix) + "GB_M" + std::to_string(i) + ".Active";
}

/* Lock-up maps from "LockUp.nLock". 0 or -1. */
int readLockMaps(tInfo* inf, tPTTransmCUAuto* m, const char* lab)
{
    int rows = 0;
    double* t = iGetTableDef(inf, (std::string(KindPrefix) + "LockUp.nLock").c_str(), nullptr, 4, &rows);
    // The table belongs to this function, and the owner frees it on every return path, the error
    // returns included.
    std::unique_ptr<double, decltype(&std::free)> own(t, &std::free);
    if (!t || rows < 1) {
        LogErrF(EC_Init, "%s: Wrong parametrization of Clutch-LockUp speed limits", lab);
        return -1;
    }
    // The result is the highest gear that has maps of its own, or negative on failure. It also
    // serves below as the source index for the gears without maps.
    const int last = PTTransmCU_ReadGearMaps(t, rows, lab, LockMsgs, m->UnlockFwd, m->LockFwd);
    if (last < 0)
        return -1;
    // Example: with maps for gears 1 to 3 this becomes 4, so targets from gear 4 upwards count for
    // closed shifting.
    m->FirstGearNoMap = last + 1;
    // Fills the gaps so that lockUpStep finds a map for every gear. Gears above the last one
    // described take the last one's maps, and reverse gears take the forward maps of the same
    // number. With maps for 1 to 3, forward gear 5 and reverse gear 5 both use those of gear 3.
    for (int g = 1; g <= MaxGears; g++) {
        const int src = std::min(g, last);
        LinMap** dst[] = {&m->LockFwd[g], &m->UnlockFwd[g], &m->LockBwd[g], &m->UnlockBwd[g]};
        const LinMap* from[] = {m->LockFwd[src], m->UnlockFwd[src], m->LockFwd[src], m->UnlockFwd[src]};
        for (int k = 0; k < 4; k++) {
            // Maps read from the table stay as they are. The other slots get a copy each instead
            // of a shared pointer, so that no map has two owners.
            if (*dst[k])
                continue;
            *dst[k] = LinMap_Copy(from[k]);
            if (!*dst[k]) {
                // The copies made so far stay in m; the caller releases them through freeInst.
                LogErrF(EC_Init, "%s: Out of memory.", lab);
                return -1;
            }
        }
    }
    return 0;
}

/* The common New of the converter kinds; NULL after the messages. */
tPTTransmCUAuto* readCommon(tInfo* inf, tPTTransmCUCfgIF* cfg, const char* kind, int gbConverter)
{
    const std::string lab = label(kind);
    // Exactly one converter may be in the driveline, and it must sit where this kind looks for it.
    // The checks run before anything is allocated, so they can simply return.
    if (gbConverter) {
        if (cfg->GearBox.ClKind != ClKind_Converter) {
            LogErrF(EC_Init,
                    "%s: none converter within the gearbox model. Please select a gearbox model with integrated "
                    "converter clutch (Automatic with Converter)",
                    lab.c_str());
            return nullptr;
        }
        if (cfg->ClKind == ClKind_Converter) {
            LogErrF(EC_Init,
                    "%s: two converters are simultaneously selected. Please deselect the converter in the clutch "
                    "(Closed) and use only the converter within the gearbox model (Automatic with Converter)",
                    lab.c_str());
            return nullptr;
        }
    } else {
        if (cfg->ClKind != ClKind_Converter) {
            LogErrF(EC_Init,
                    "%s: none converter within the clutch model. Please select a clutch model with converter and "
                    "the gearbox model without converter (Automatic)",
                    lab.c_str());
            return nullptr;
        }
        if (cfg->GearBox.ClKind == ClKind_Converter) {
            LogErrF(EC_Init,
                    "%s: two converters are simultaneously selected. Please deselect the converter in the gearbox "
                    "and use the converter only in the clutch model and the gearbox model without converter "
                    "(Automatic)",
                    lab.c_str());
            return nullptr;
        }
    }
    // The braces matter: readLockMaps takes a non-null map pointer as a map already read, so the
    // pointers must start out null.
    auto* m = new (std::nothrow) tPTTransmCUAuto{};
    if (!m) {
        LogErrF(EC_Init, "%s: Out of memory.", lab.c_str());
        return nullptr;
    }
    const std::string kp = KindPrefix;
    auto key = [&](const char* k) { return kp + k; };
    auto d = [&](const char* k, double def) { return iGetDoubleDef(inf, key(k).c_str(), def); };
    m->AutoWithMan = iGetIntDef(inf, key("AutoWithMan").c_str(), 1);
    m->Trq_in_off_active = iGetIntDef(inf, key("Trq_in_off_active").c_str(), 0);
    m->Delay = d("LockUp.Delay", 0.5);
    const std::string stratKey = key("LockUp.Strategy");
    const char* strat = iGetStringDef(inf, stratKey.c_str(), "Linear");
    if (std::strcmp(strat, "Linear") == 0) {
        m->LockUpStrategy = PTLockUp_Linear;
    } else if (std::strcmp(strat, "drotv") == 0) {
        m->LockUpStrategy = PTLockUp_drotv;
    } else if (std::strcmp(strat, "dtrq") == 0) {
        m->LockUpStrategy = PTLockUp_dtrq;
    } else {
        // A misspelt strategy rejects the whole model, unlike LockUp.Kind and LockUp.RotvRef
        // below, where an unknown text selects the default behaviour.
        LogErrF(EC_Init, "%s: %s = %s is not a valid Lock-up strategy.", lab.c_str(), stratKey.c_str(), strat);
        freeInst(m, true, false);
        return nullptr;
    }
    m->ClosedOpenLoopRatio = d("LockUp.ClosedOpenLoopRatio", 0.5);
    m->PCtrlGain = d("LockUp.PCtrlGain", 1e-5);
    m->ICtrlGain = d("LockUp.ICtrlGain", 0.5);
    m->GradOpen = d("LockUp.GradOpen", 100000.0);
    m->DisengRateFinal = d("LockUp.DisengRateFinal", 2.75);
    m->PosFinal = d("LockUp.PosFinal", 1.01);
    // Only "Linear2D" turns on the characteristic mode and makes the table LockUp.nLock mandatory;
    // with any other text the degree is left to outside writes.
    m->LockUpMode = std::strcmp(iGetStringDef(inf, key("LockUp.Kind").c_str(), "DVA"), "Linear2D") == 0;
    m->ClosedShifting = iGetLongDef(inf, key("LockUp.ClosedShifting").c_str(), 0);
    const char* rref = iGetStringDef(inf, key("LockUp.RotvRef").c_str(), "GearBox_In");
    m->LockUpRotvRef = std::strcmp(rref, "Engine") == 0        ? PTRotvRef_Engine
                       : std::strcmp(rref, "GearBox_Out") == 0 ? PTRotvRef_GearBoxOut
                                                               : PTRotvRef_GearBoxIn;
    const int nFit = iGetIntDef(inf, key("LockUp.nFit").c_str(), 200);
    // The parameter counts in milliseconds: 200 gives 0.2 s and an inverse of 5. Zero or negative
    // values become 1 s, which keeps the division below defined.
    m->SyncTime = nFit > 0 ? nFit * 0.001 : 1.0;
    m->InvSyncTime = 1.0 / m->SyncTime;

    // The readers run in this order and the first failure skips the rest. The index -1 stands for
    // the main gearbox, and its clutch parameters come from keys under "PowerTrain.TCU.Impeller.".
    // All three converter kinds read them.
    if ((m->LockUpMode && readLockMaps(inf, m, lab.c_str()) < 0)
        || PTTransmCU_ShiftCtrl_Read(inf, &m->GB[0].SC, KindPrefix, lab.c_str(), -1, cfg) < 0
        || PTTransmCU_ClCtrl_Read(inf, &m->GB[0].CC, (kp + "Impeller.").c_str(), -1) < 0) {
        freeInst(m, true, false);
        return nullptr;
    }
    // The configuration is changed only once everything has been read, so a failed New leaves it
    // untouched.
    if (cfg->GearBox.GBKind == GBKind_AutoWithManual)
        cfg->AutoWithMan = m->AutoWithMan;
    return m;
}

/* Reads the active motor blocks (and the main one when main is set) of an automated manual
 * kind; -1 after the messages. */
int readAMTBlocks(tInfo* inf, tPTTransmCUAuto* m, const tPTTransmCUCfgIF* cfg, const char* lab, bool main)
{
    // Auto_Conv_AMT passes main = 0, because readCommon has already filled GB[0] and its main
    // gearbox holds a converter, which the friction clutch check would refuse.
    if (main && m->GB[0].Active) {
        if (PTTransmCU_ShiftCtrl_Read(inf, &m->GB[0].SC, KindPrefix, lab, -1, cfg) < 0
            || PTTransmCU_ClCtrl_Read(inf, &m->GB[0].CC, KindPrefix, -1) < 0)
            return -1;
        if (cfg->GearBox.ClKind != ClKind_Friction) {
            LogErrF(EC_Init,
                    "%s: none friction clutch within the gearbox model. Please select a gearbox model with "
                    "integrated friction clutch (Automated Manual Transmission)",
                    lab);
            return -1;
        }
    }
    // Motor gearbox i lives in GB[1 + i]; GB[0] is the main gearbox. Motor blocks are off by
    // default and an inactive one keeps unread parameters, so code using a block has to test
    // Active first.
    for (int i = 0; i < PT_NGEARBOXM; i++) {
        tPTTransmCUGBCtrl& b = m->GB[1 + i];
        b.Active = iGetIntDef(inf, motorActiveKey(i).c_str(), 0);
        if (!b.Active)
            continue;
        if (PTTransmCU_ShiftCtrl_Read(inf, &b.SC, KindPrefix, lab, i, cfg) < 0
            || PTTransmCU_ClCtrl_Read(inf, &b.CC, KindPrefix, i) < 0)
            return -1;
        if (main && cfg->GearBoxM[i].ClKind != ClKind_Friction) {
            LogErrF(EC_Init,
                    "%s: none friction clutch within the motor gearbox model. Please select a gearbox model with "
                    "integrated friction clutch (Automated Manual Transmission)",
                    lab);
            return -1;
        }
    }
    return 0;
}

// Example: with FirstGearNoMap = 4, target 4 passes with the lock-up closed and target 3 does not.
// Once maps are read the limit is above 0, so neutral and reverse targets never qualify.
bool closedShift(const tPTTransmCUAuto& m, int T)
{
    return m.ClosedShifting && T >= m.FirstGearNoMap;
}

/* One step of the lock-up state machine: the new degree from the current degree c. */
double lockUpStep(tPTTransmCUAuto& m, Kind kind, double wp, double wt, double Tin, double Tout,
                  const tPTTransmCUIF* IF, double c, double dt)
{
    const int n = IF->GearBoxIn.GearNo;
    // n is the gear now engaged, T the target. convCalc runs this step before the new gear
    // decision, so T still comes from the previous step or from the start condition.
    const int T = m.GB[0].SC.GearNoTrg;
    const bool cs = closedShift(m, T);
    /* gear changes that open the lock-up: all for Automatic, below closed shifting otherwise */
    const bool opensOnShift = T != m.GearAtLockUp && (kind == Kind::Automatic || !cs);
    // Speeds are compared by amount, so one set of positive limits serves both directions of
    // rotation.
    const double w = m.LockUpRotvRef == PTRotvRef_Engine      ? std::fabs(wp)
                     : m.LockUpRotvRef == PTRotvRef_GearBoxIn ? std::fabs(wt)
                                                              : std::fabs(IF->GearBoxIn.rotv_out);
    // d is the lock speed and e the unlock speed at the present load. Under closed shifting both
    // stay 0: any rotation is then enough to close, and since w is never negative, low speed
    // cannot open a closed lock-up.
    double d = 0.0, e = 0.0;
    if (n != 0 && !cs) {
        // Reverse gears index their own maps by amount, so gear -2 reads entry 2 of the backward
        // maps. Gears beyond the table use its last entry.
        const int k = std::min(std::abs(n), MaxGears);
        const LinMap* lm = n > 0 ? m.LockFwd[k] : m.LockBwd[k];
        const LinMap* um = n > 0 ? m.UnlockFwd[k] : m.UnlockBwd[k];
        d = lm ? LinMap_Eval(lm, IF->Load) : 0.0;
        e = um ? LinMap_Eval(um, IF->Load) : 0.0;
    }
    // The reference gear follows the target unless an opening for a gear change is under way.
    // While held it keeps the old gear, so the change stays visible in opensOnShift until the
    // lock-up is fully open.
    auto settle = [&] {
        if (!m.HeldForShift)
            m.GearAtLockUp = T;
    };
    // Taking T as the new reference ends the pending gear change. PassedTime is left to the
    // callers.
    auto toOpen = [&] {
        m.LockUpState = 0;
        m.CloseReq = 0;
        m.HeldForShift = 0;
        m.IPart = m.CloseTime = m.OpenLoopTime = 0.0;
        m.GearAtLockUp = T;
    };

    if (n == 0) {
        /* neutral opens the lock-up; the state follows, so that it can close again later */
        c = 0.0;
        toOpen();
        m.PassedTime += dt;
        return c;
    }
    switch (m.LockUpState) {
    case 0:
        // PassedTime is zeroed in every step spent in state 1, so the delay counts from the end of
        // the last opening. With Delay = 0.5 s and steps of 1 ms that is about 500 steps. The
        // degree itself first moves in the next step.
        if (w > d && m.PassedTime >= m.Delay) {
            m.CloseReq = 1;
            m.LockUpState = 1;
        }
        settle();
        m.PassedTime += dt;
        break;
    case 2:
        if (c > 0.0) {
            // CloseReq was cleared on reaching state 2, so going to state 1 without setting it
            // means opening.
            if (w < e) {
                m.LockUpState = 1;
            } else if (opensOnShift) {
                m.HeldForShift = 1;
                // Holding the old gear is what keeps this opening tied to the gear change; settle
                // below then leaves GearAtLockUp alone.
                m.LockUpState = 1;
            }
        }
        settle();
        m.PassedTime += dt;
        break;
    default:
        m.PassedTime = 0.0;
        // A gear change during closing withdraws the request, and the degree runs back to 0 before
        // the lock-up may close again.
        if (c > 0.0 && opensOnShift) {
            m.CloseReq = 0;
            m.HeldForShift = 1;
        }
        // Falling to the unlock speed while closing also opens, but CloseReq stays set. If the
        // speed recovers before the degree reaches 0, closing resumes.
        if (m.CloseReq && w > e) {
            const double Pf = m.PosFinal, Ts = m.SyncTime;
            if (m.LockUpStrategy == PTLockUp_Linear) {
                // Example: PosFinal 1.01, 0.2 s and 1 ms steps add 0.00505 per step, so the degree
                // passes 1 in step 199 and the state becomes closed.
                c += Pf * dt * m.InvSyncTime;
            } else {
                // The two controlled strategies differ only in this input: the speed difference
                // across the converter or the torque difference between its sides.
                const double x = m.LockUpStrategy == PTLockUp_drotv ? std::fabs(wp - wt) : std::fabs(Tin - Tout);
                // The controlled part lasts ClosedOpenLoopRatio of the synchronisation time, 0.1 s
                // for a ratio of 0.5 and 0.2 s. The test on OpenLoopTime makes the change to the
                // curve final: once it has started, the controller does not take over again in
                // this closing.
                if (m.OpenLoopTime == 0.0 && m.CloseTime < m.ClosedOpenLoopRatio * Ts) {
                    m.PPart = m.PCtrlGain * Pf * x;
                    m.IPart += m.ICtrlGain * Pf * x * dt;
                    c = std::clamp(m.IPart + m.PPart, 0.0, 1.0);
                    // The rate is taken from the last two degrees before DegSwitch is overwritten,
                    // so these two lines must keep their order. Together they give the curve its
                    // starting value and slope. dt must not be zero.
                    m.RateSwitch = (c - m.DegSwitch) / dt;
                    m.DegSwitch = c;
                } else {
                    const double Th = (1.0 - m.ClosedOpenLoopRatio) * Ts;
                    if (Th <= 0.0) {
                        /* no open-loop time left: the curve ends where it begins */
                        c = Pf;
                    } else {
                        // The coefficients are computed once, in the first open-loop step. The
                        // curve leaves the controller's last degree at its last rate and aims for
                        // PosFinal with the slope DisengRateFinal after Th, which avoids a jump at
                        // the handover.
                        if (m.OpenLoopTime == 0.0)
                            Num_CubicCoeffs(&m.Curve[0], &m.Curve[1], &m.Curve[2], &m.Curve[3], m.DegSwitch,
                                            m.RateSwitch, Pf, m.DisengRateFinal, Th);
                        const double tau = m.OpenLoopTime;
                        c = ((m.Curve[0] * tau + m.Curve[1]) * tau + m.Curve[2]) * tau + m.Curve[3];
                    }
                    m.OpenLoopTime += dt;
                }
            }
            m.CloseTime += dt;
            // Both tests are needed: with the default 1.01 the limit of 1 ends the closing, while
            // a PosFinal of 0.9 ends it at a partial degree that is then kept.
            if (c >= Pf || c >= 1.0) {
                m.LockUpState = 2;
                m.CloseReq = 0;
                m.CloseTime = m.IPart = m.OpenLoopTime = 0.0;
            }
            settle();
        } else {
            // With the default gradient of 100000 per second, a 1 ms step subtracts 100, so the
            // lock-up opens in a single step. A smaller GradOpen gives a visible ramp.
            c -= m.GradOpen * dt;
            if (c <= 0.0) {
                c = 0.0;
                toOpen();
            } else {
                settle();
            }
        }
        m.PassedTime += dt;
        break;
    }
    return c;
}

// Puts one gearbox at rest while the ignition is off: neutral target, no torque demand, and the
// park brake only at selector -9. Clearing phase, position and integrator lets the clutch control
// start afresh when the ignition returns.
void resetBlock(tPTTransmCUGBCtrl& b, tPTTransmCUGearBoxOut& out, int selector)
{
    out.GearNoTrg = 0;
    out.Clutch.Pos = 0.0;
    out.Trq_DriveSrc_trg = PT_NOTSET;
    out.set_ParkBrake = selector == -9;
    b.CC.Phase = 0;
    b.CC.Pos = 0.0;
    b.CC.Integ = 0.0;
}

int convCalc(tPTTransmCUAuto& m, Kind kind, tPTTransmCUIF* IF, double dt)
{
    // The kind decides which clutch interface carries the converter. L is a reference, so each
    // assignment to it writes straight into that output.
    const bool inClutch = kind == Kind::Automatic;
    const tPTTransmCUClutchIn& cv = inClutch ? IF->ClutchIn : IF->GearBoxIn.Clutch;
    double& L = inClutch ? IF->ClutchOut.Pos : IF->GearBoxOut.Clutch.Pos;
    tPTTransmCUGearBoxOut& out = IF->GearBoxOut;
    tPTTransmCUShiftCtrl& sc = m.GB[0].SC;

    if (!IF->Ignition) {
        out.GearNoTrg = 0;
        // The output position runs opposite to the lock-up degree: 1 is open. The state machine
        // does not run in this branch, so its state and degree wait unchanged for the ignition.
        L = 1.0;
        out.set_ParkBrake = IF->SelectorCtrl == -9;
        out.Trq_DriveSrc_trg = PT_NOTSET;
        if (kind == Kind::ConvAMT) {
            for (int i = 0; i < PT_NGEARBOXM; i++)
                if (m.GB[1 + i].Active)
                    resetBlock(m.GB[1 + i], IF->GearBoxM_Out[i], IF->SelectorCtrl);
        }
        return 0;
    }

    double c = m.LockUp;
    // In outside mode the degree is used as written, apart from the clamp below.
    if (m.LockUpMode)
        c = lockUpStep(m, kind, cv.rotv_in, cv.rotv_out, cv.Trq_in, cv.Trq_out, IF, c, dt);
    // The closing ramp may overshoot, for example to 1.00495, while the output needs a value from
    // 0 to 1.
    m.LockUp = std::clamp(c, 0.0, 1.0);
    // A position that is already set takes precedence, and only an unset one is derived from the
    // degree: lock-up 0.3 gives 0.7.
    if (L == PT_NOTSET_D)
        L = 1.0 - m.LockUp;

    const int lowSpeed = PowerTrain.ControlIF.StrategyMode != 4;
    // Closed shifting needs a fully closed lock-up; until then the ordinary decision below stays
    // in charge. The test against 1 matters because the clamped degree can never reach the default
    // PosFinal of 1.01. In this branch the target output is not set here but left to the clutch
    // control.
    if (kind != Kind::Automatic && closedShift(m, sc.GearNoTrg) && (m.LockUp >= m.PosFinal || m.LockUp >= 1.0)) {
        PTTransmCU_ClCtrl_Calc(&m.GB[0].CC, &sc, IF, dt, lowSpeed, 0);
    } else {
        PTTransmCU_ShiftCtrl_Decide(&sc, IF, inClutch ? 0 : 1, 1);
        out.GearNoTrg = sc.GearNoTrg;
    }

    // Evaluated again because the gear decision above may just have changed the target.
    const bool cs = closedShift(m, sc.GearNoTrg);
    // PassedTime measures how long the engaged gear has matched the target; during a change it is
    // restarted at dt in every step.
    if (IF->GearBoxIn.GearNo == out.GearNoTrg) {
        sc.PassedTime += dt;
        // With closed shifting and Trq_in_off_active the torque demand is left as it stands, since
        // the impeller clutch control shares this output. In the other cases a finished change
        // withdraws it.
        if (!(cs && m.Trq_in_off_active))
            out.Trq_DriveSrc_trg = PT_NOTSET;
    } else {
        sc.PassedTime = dt;
        // While a change with open lock-up is running, Trq_in_off_active asks the drive source for
        // zero torque; without it no demand is made.
        if (!cs)
            out.Trq_DriveSrc_trg = m.Trq_in_off_active ? 0.0 : PT_NOTSET_D;
        else if (!m.Trq_in_off_active)
            out.Trq_DriveSrc_trg = PT_NOTSET;
    }

    if (kind == Kind::ConvAMT) {
        for (int i = 0; i < PT_NGEARBOXM; i++) {
            tPTTransmCUGBCtrl& b = m.GB[1 + i];
            if (b.Active)
                PTTransmCU_ClCtrl_Calc(&b.CC, &b.SC, IF, dt, 0, 1);
        }
    }
    return 0;
}

/* The start target of one shift control for start gear x, into the control and out. */
void startTarget(tPTTransmCUShiftCtrl& sc, tPTTransmCUGearBoxOut& out, int x)
{
    // The order of the tests counts: range 2 starts in gear 1 even for x = -9. Range 1 drops the
    // sign, so -1 becomes 1. Otherwise x is limited to the existing gears: with 1 reverse and 6
    // forward gears, 8 becomes 6 and -3 becomes -1.
    int T;
    if (sc.GearRange == 2)
        T = 1;
    else if (x == -9)
        T = 0;
    else if (sc.GearRange == 1)
        T = std::min(std::abs(x), sc.nFGears);
    else
        T = std::clamp(x, -sc.nBGears, sc.nFGears);
    // Control and output get the same target, so the first Calc does not see a gear change that
    // nobody asked for.
    sc.GearNoTrg = T;
    out.GearNoTrg = T;
}

// The typed parameters let the compiler check the functions of each kind before their pointers go
// into the slots.
tModelClassDescr descr(void* (*fnNew)(tInfo*, tPTTransmCUCfgIF*, const char*), int (*calc)(void*, tPTTransmCUIF*, double),
                       void (*del)(void*), void (*decl)(void*), int (*start)(void*, const int*, tPTTransmCUIF*))
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, fnNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, del);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, decl);
    Model_SetSlot(&d, PT_SLOT_STARTCOND, start);
    Model_SetSlot(&d, PT_SLOT_PARAMSCHANGED, &ParamsChanged_IgnoreCheck);
    return d;
}

} // namespace

/* ---------------- Automatic and Auto_Conv ---------------- */

void* PTTransmCU_Automatic_New(tInfo* inf, tPTTransmCUCfgIF* cfg, const char*)
{
    return readCommon(inf, cfg, "Automatic", 0);
}

void* PTTransmCU_Auto_Conv_New(tInfo* inf, tPTTransmCUCfgIF* cfg, const char*)
{
    return readCommon(inf, cfg, "Auto_Conv", 1);
}

int PTTransmCU_Automatic_Calc(void* inst, tPTTransmCUIF* IF, double dt)
{
    return convCalc(*static_cast<tPTTransmCUAuto*>(inst), Kind::Automatic, IF, dt);
}

int PTTransmCU_Auto_Conv_Calc(void* inst, tPTTransmCUIF* IF, double dt)
{
    return convCalc(*static_cast<tPTTransmCUAuto*>(inst), Kind::Conv, IF, dt);
}

// Shared by Automatic and Auto_Conv, which both declare only the lock-up set; the flags follow
// from that.
void PTTransmCU_Auto_Delete(void* inst)
{
    freeInst(static_cast<tPTTransmCUAuto*>(inst), true, false);
}

void PTTransmCU_Auto_DeclQuants(void* inst)
{
    if (inst)
        lockUpDecl(static_cast<tPTTransmCUAuto*>(inst));
}

int PTTransmCU_Auto_StartCond(void* inst, const int* GearNo, tPTTransmCUIF* IF)
{
    // GearNo[0] is the start gear of the main gearbox; the motor gearboxes follow from index 1.
    startTarget(static_cast<tPTTransmCUAuto*>(inst)->GB[0].SC, IF->GearBoxOut, GearNo[0]);
    return 0;
}

/* ---------------- Auto_AMT ---------------- */

void* PTTransmCU_Auto_AMT_New(tInfo* inf, tPTTransmCUCfgIF* cfg, const char*)
{
    const std::string lab = label("Auto_AMT");
    auto* m = new (std::nothrow) tPTTransmCUAuto{};
    if (!m) {
        LogErrF(EC_Init, "%s: Out of memory.", lab.c_str());
        return nullptr;
    }
    m->AutoWithMan = iGetIntDef(inf, (std::string(KindPrefix) + "AutoWithMan").c_str(), 1);
    // The main gearbox is controlled unless switched off, which leaves room for a powertrain where
    // only motor gearboxes are shifted.
    m->GB[0].Active = iGetIntDef(inf, (std::string(KindPrefix) + "GB.Active").c_str(), 1);
    if (readAMTBlocks(inf, m, cfg, lab.c_str(), true) < 0) {
        // This kind never declares the lock-up quantities, so only the shift set is moved to the
        // spare record.
        freeInst(m, false, true);
        return nullptr;
    }
    if (cfg->GearBox.GBKind == GBKind_AutoWithManual)
        cfg->AutoWithMan = m->AutoWithMan;
    return m;
}

int PTTransmCU_Auto_AMT_Calc(void* inst, tPTTransmCUIF* IF, double dt)
{
    auto& m = *static_cast<tPTTransmCUAuto*>(inst);
    if (IF->Ignition) {
        tPTTransmCUGBCtrl& b = m.GB[0];
        // The clutch control receives the shift control along with its own state and is the only
        // call made per active block; the gear decision is not called separately here.
        if (b.Active)
            PTTransmCU_ClCtrl_Calc(&b.CC, &b.SC, IF, dt, PowerTrain.ControlIF.StrategyMode != 4, 1);
        for (int i = 0; i < PT_NGEARBOXM; i++) {
            tPTTransmCUGBCtrl& mb = m.GB[1 + i];
            if (mb.Active)
                PTTransmCU_ClCtrl_Calc(&mb.CC, &mb.SC, IF, dt, 0, 1);
        }
        return 0;
    }
    if (m.GB[0].Active)
        resetBlock(m.GB[0], IF->GearBoxOut, IF->SelectorCtrl);
    for (int i = 0; i < PT_NGEARBOXM; i++)
        if (m.GB[1 + i].Active)
            resetBlock(m.GB[1 + i], IF->GearBoxM_Out[i], IF->SelectorCtrl);
    return 0;
}

void PTTransmCU_Auto_AMT_Delete(void* inst)
{
    freeInst(static_cast<tPTTransmCUAuto*>(inst), false, true);
}

void PTTransmCU_Auto_AMT_DeclQuants(void* inst)
{
    if (inst)
        PTTransmCU_ShiftCtrl_DeclQuants(static_cast<tPTTransmCUAuto*>(inst), 0);
}

int PTTransmCU_Auto_AMT_StartCond(void* inst, const int* GearNo, tPTTransmCUIF* IF)
{
    auto& m = *static_cast<tPTTransmCUAuto*>(inst);
    // Outputs of inactive gearboxes are not touched. Phase 0 makes the clutch control begin
    // without a gear change left over from an earlier run.
    if (m.GB[0].Active) {
        startTarget(m.GB[0].SC, IF->GearBoxOut, GearNo[0]);
        m.GB[0].CC.Phase = 0;
    }
    for (int i = 0; i < PT_NGEARBOXM; i++) {
        tPTTransmCUGBCtrl& b = m.GB[1 + i];
        if (b.Active) {
            startTarget(b.SC, IF->GearBoxM_Out[i], GearNo[1 + i]);
            b.CC.Phase = 0;
        }
    }
    return 0;
}

/* ---------------- Auto_Conv_AMT ---------------- */

void* PTTransmCU_Auto_Conv_AMT_New(tInfo* inf, tPTTransmCUCfgIF* cfg, const char*)
{
    tPTTransmCUAuto* m = readCommon(inf, cfg, "Auto_Conv_AMT", 1);
    if (!m)
        return nullptr;
    // The main gearbox and the lock-up are complete at this point, so only the motor blocks remain
    // to be read. On failure both sets of quantities are moved, as in this kind's Delete.
    if (readAMTBlocks(inf, m, cfg, label("Auto_Conv_AMT").c_str(), false) < 0) {
        freeInst(m, true, true);
        return nullptr;
    }
    return m;
}

int PTTransmCU_Auto_Conv_AMT_Calc(void* inst, tPTTransmCUIF* IF, double dt)
{
    return convCalc(*static_cast<tPTTransmCUAuto*>(inst), Kind::ConvAMT, IF, dt);
}

void PTTransmCU_Auto_Conv_AMT_Delete(void* inst)
{
    freeInst(static_cast<tPTTransmCUAuto*>(inst), true, true);
}

void PTTransmCU_Auto_Conv_AMT_DeclQuants(void* inst)
{
    if (!inst)
        return;
    // Both sets are declared, so Delete has to pass both flags to freeInst; otherwise registered
    // addresses would point into freed memory.
    lockUpDecl(static_cast<tPTTransmCUAuto*>(inst));
    PTTransmCU_ShiftCtrl_DeclQuants(static_cast<tPTTransmCUAuto*>(inst), 0);
}

int PTTransmCU_Auto_Conv_AMT_StartCond(void* inst, const int* GearNo, tPTTransmCUIF* IF)
{
    auto& m = *static_cast<tPTTransmCUAuto*>(inst);
    startTarget(m.GB[0].SC, IF->GearBoxOut, GearNo[0]);
    for (int i = 0; i < PT_NGEARBOXM; i++) {
        tPTTransmCUGBCtrl& b = m.GB[1 + i];
        if (b.Active) {
            startTarget(b.SC, IF->GearBoxM_Out[i], GearNo[1 + i]);
            b.CC.Phase = 0;
        }
    }
    return 0;
}

/* ---------------- Registrations ---------------- */

void PTTransmCU_Automatic_Register(void)
{
    tModelClassDescr d = descr(&PTTransmCU_Automatic_New, &PTTransmCU_Automatic_Calc, &PTTransmCU_Auto_Delete,
                               &PTTransmCU_Auto_DeclQuants, &PTTransmCU_Auto_StartCond);
    Model_RegisterStd(ModelClass_PTTransmCU, "Automatic", &d);
}

void PTTransmCU_Auto_Conv_Register(void)
{
    // Differs from "Automatic" only in New and Calc, which carry the place of the converter; the
    // other three functions are shared.
    tModelClassDescr d = descr(&PTTransmCU_Auto_Conv_New, &PTTransmCU_Auto_Conv_Calc, &PTTransmCU_Auto_Delete,
                               &PTTransmCU_Auto_DeclQuants, &PTTransmCU_Auto_StartCond);
    Model_RegisterStd(ModelClass_PTTransmCU, "Auto_Conv", &d);
}

void PTTransmCU_Auto_AMT_Register(void)
{
    tModelClassDescr d = descr(&PTTransmCU_Auto_AMT_New, &PTTransmCU_Auto_AMT_Calc, &PTTransmCU_Auto_AMT_Delete,
                               &PTTransmCU_Auto_AMT_DeclQuants, &PTTransmCU_Auto_AMT_StartCond);
    Model_RegisterStd(ModelClass_PTTransmCU, "Auto_AMT", &d);
}

void PTTransmCU_Auto_Conv_AMT_Register(void)
{
    // Needs a Delete and a DeclQuants of its own because it combines the lock-up quantities with
    // those of the shift controls.
    tModelClassDescr d = descr(&PTTransmCU_Auto_Conv_AMT_New, &PTTransmCU_Auto_Conv_AMT_Calc,
                               &PTTransmCU_Auto_Conv_AMT_Delete, &PTTransmCU_Auto_Conv_AMT_DeclQuants,
                               &PTTransmCU_Auto_Conv_AMT_StartCond);
    Model_RegisterStd(ModelClass_PTTransmCU, "Auto_Conv_AMT", &d);
}

/*
 * Inside the powertrain: the steps every class frame shares. A class New finds its kind (the
 * parameters identified by "<key>.Kind" or a separate file "<key>.FName", bound to the class's
 * file id, the kind looked up in the registry), keeps a copy of the kind's descriptor and the
 * instance in its tPTClassSlot and releases a separate file's binding when it is done, whatever
 * the outcome. The frames run in the start and end threads (New, Delete) and the main thread
 * (Calc), never at the same time.
 */
#ifndef KS_POWERTRAIN_FRAME_PTFRAMEINT_H
#define KS_POWERTRAIN_FRAME_PTFRAMEINT_H

#include "params/FileIdent.h"
#include "core/SimCore.h"
#include "core/VhclHelpers.h"
#include "numerics/LinMap.h"
#include "powertrain/PowerTrain.h"
#include "records/PowerBalanceRecord.h"
#include "records/VehicleRecord.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

/* Whether the power terms that only the power balance reads (PowerDelta.PT) are formed: with
 * PowerCalcOn, except in a powertrain cycle that does not form the balance. The powertrain's own
 * power quantities ("PwrO", "PwrI") are formed regardless. */
inline bool PT_FormsPowerTerms(void)
{
    return PowerCalcOn && !powerTrain.PwrTermsOff;
}

/* Conversions of the parameter files. */
constexpr double PT_RpmToRadS = 0.104719755;
constexpr double PT_KmhToMS = 0.2777777777777778;

/* The kind of one class for its New. */
class PTKindRef {
public:
    PTKindRef() = default;
    PTKindRef(const PTKindRef&) = delete;
    PTKindRef& operator=(const PTKindRef&) = delete;
    ~PTKindRef() { release(); }

    /* Identifies the parameters of class cls below key (default kind def or NULL), binds them
     * to fileId and looks the kind up. 0 with descr set; 1 when the parameters name no kind
     * (inf set, nothing logged here); -1 when they cannot be identified (the reader logged
     * why) or the kind is not registered ("%s: Unknown kind '%s', version %d" with key). */
    int find(tInfo* vhcl, int cls, const char* key, const char* def, int fileId);
    /* Only identifies and binds (the caller looks up): 0, 1 or -1 as find. */
    int identify(tInfo* vhcl, int cls, const char* key, const char* def, int fileId);
    /* Looks kindName (version ver) up in class cls: the descriptor or NULL. */
    const tModelClassDescr* lookup(int cls, const std::string& kindName, int ver) const;
    /* Marks a separate file's binding for deletion (once). */
    void release();

    tInfo*                  inf = nullptr;     /* where the kind's parameters are */
    const tModelClassDescr* descr = nullptr;
    int                     separate = 0;      /* the parameters are a separate file */
    int                     version = -1;      /* as given; -1 none */
    std::string             kind;              /* kind name */
    std::string             kindKey;           /* "FileIdent" or key + ".Kind" */

private:
    int fileId_ = -1;
    bool bound_ = false;
};

/* The descriptor copy and instance of a kind made by a class New. */
inline void PT_SlotSet(tPTClassSlot* k, const tModelClassDescr* d, void* inst)
{
    k->Descr = *d;
    k->Inst = inst;
}
void PT_SlotClear(tPTClassSlot* k);
template <class F>
inline F* PT_Slot(const tPTClassSlot& k, int slot)
{
    return Model_SlotFunc<F>(&k.Descr, slot);
}
/* The trial step of a class's repeat question: false without the kind's repeat slot; else the
 * interface now copied into trial, the frame's inputs taken on it (take) and the kind asked
 * whether its step on trial would repeat (trial then holds what it would write). */
template <class IF, class Take>
inline bool PT_TrialRepeats(const tPTClassSlot& k, const IF& now, IF& trial, double dt, Take take)
{
    auto repeats = PT_Slot<int(void*, IF*, double)>(k, PT_SLOT_REPEATS);
    if (!repeats)
        return false;
    std::memcpy(&trial, &now, sizeof trial);
    take(trial);
    return repeats(k.Inst, &trial, dt) != 0;
}
/* The kind's New with (parameters, cfg, kind key), or with the instance suffix as well, when it
 * has one: 0 with *inst set (NULL for a kind without New), -1 when it made nothing. */
template <class Cfg>
int PT_KindNew(const PTKindRef& ref, void** inst, Cfg* cfg)
{
    auto fnNew = Model_SlotFunc<void*(tInfo*, Cfg*, const char*)>(ref.descr, MODEL_SLOT_NEW);
    *inst = fnNew ? fnNew(ref.inf, cfg, ref.kindKey.c_str()) : nullptr;
    return fnNew && !*inst ? -1 : 0;
}
template <class Cfg>
int PT_KindNew(const PTKindRef& ref, void** inst, Cfg* cfg, const char* suffix)
{
    auto fnNew = Model_SlotFunc<void*(tInfo*, Cfg*, const char*, const char*)>(ref.descr, MODEL_SLOT_NEW);
    *inst = fnNew ? fnNew(ref.inf, cfg, ref.kindKey.c_str(), suffix) : nullptr;
    return fnNew && !*inst ? -1 : 0;
}
/* A kind made by a class New kept: its model description recorded for fileId, descriptor and
 * instance in k, then its DeclQuants run with the instance. */
void PT_SlotKeep(tPTClassSlot* k, const PTKindRef& ref, int fileId, void* inst);
/* The Delete of the component frames: New and Calc are forgotten first, then the kind's Delete
 * runs with the instance (when both exist) and the slot is cleared. */
void PT_SlotDelete(tPTClassSlot* k);
/* The model-check report of a kind (slot 6): 0 without one. */
int  PT_SlotModelCheck(const tPTClassSlot& k, tInfo* mcInf);

/* Gear ratios v[0..n-1] read from key: true, or false after the message naming the key and the
 * gear. No ratio may be 0 (nothing would reach the wheels) nor non-finite; a forward ratio must
 * be above 0 (a negative one drives the car backwards). */
bool PT_GearRatiosOk(const char* name, const char* key, const double* v, int n, bool forward);

/* The error count that a New compares before and after its block: failed required reads plus
 * logged errors. */
int PT_ErrCount(void);

/* The powertrain wheel i's vehicle wheel record (a motorcycle's rear wheel is the vehicle's
 * wheel 2). Inline: the cycle's wheel copies ask for every wheel. */
inline int PT_VhclWheelIdx(int i)
{
    return SimCore.VhclClass == VhclClass_MCycle && i == 1 ? 2 : i;
}
/* Wheels the powertrain steps: the vehicle's count limited to 0..8. */
inline int PT_nWheels(void)
{
    const int n = Vehicle.nWheels;
    return n < 0 ? 0 : n > PT_NWHEELS ? PT_NWHEELS : n;
}

/* The gear a gearbox in gear cur takes for the target trg: a target left "not set" is no
 * request, so the gearbox keeps its gear. Limiting "not set" to the gear table instead gave
 * the last backward gear (or, without backward gears, the top gear). */
inline int PT_GearTargetOrKeep(int trg, int cur)
{
    return trg != PT_NOTSET ? trg : cur;
}

/* The torque factor of a gear stage of efficiency eta carrying torque T at its input speed w:
 * eta while the power flows from the input (T and w of one sign, or starting from rest), 1/eta
 * while it flows back from the output (engine braking forwards, or a car rolling against its
 * drive torque), the sign of the torque alone being wrong in reverse, where T and w are both
 * negative. Blended over the last 0.1 rad/s against the torque so that a stop or a reversal
 * does not step the torque. */
inline double PT_EtaByPowerFlow(double eta, double T, double w)
{
    const double along = T >= 0.0 ? w : -w;
    if (along >= 0.0)
        return eta;
    const double inv = 1.0 / eta;
    if (along <= -0.1)
        return inv;
    return eta + (inv - eta) * along * -10.0;
}

/* The limit-curve look-up record of machine idx (-1 the ISG, 0.. the traction motors), or of the
 * machine whose configuration cfg is; NULL for a machine the powertrain does not hold. */
tPTCurveLookup* PT_MachineLookup(int idx);
tPTCurveLookup* PT_MachineLookupOf(const tPTMotorCfgIF* cfg);
/* The steady record of the machine whose configuration cfg is (NULL as above), and the record
 * that says of no step that it would repeat itself. */
tPTMotorSteady* PT_MachineSteadyOf(const tPTMotorCfgIF* cfg);
inline constexpr tPTMotorSteady PT_MotorNotSteady = {0, 1.0, -1.0};
/* LinMap_Eval(map, x), taken from lk when its last look-up was of map at x to the bit (lk may be
 * NULL); the curves are immutable while their machine lives. Inline: it runs twice a sub-step. */
inline double PT_CurveEval(tPTCurveLookup* lk, const LinMap* map, double x)
{
    /* by bits: a signed zero or a NaN is the same argument only as itself */
    if (lk && lk->Map == map && std::bit_cast<uint64_t>(lk->x) == std::bit_cast<uint64_t>(x))
        return lk->y;
    const double y = LinMap_Eval(map, x);
    if (lk)
        *lk = {map, x, y};
    return y;
}

/* A quantity name prefix (printf form), deleted with the object. */
class PTPrefix {
public:
    explicit PTPrefix(const char* text);
    ~PTPrefix();
    PTPrefix(const PTPrefix&) = delete;
    PTPrefix& operator=(const PTPrefix&) = delete;
    void set(const char* text);
    struct tDDictPrefix* get() const { return p_; }

private:
    struct tDDictPrefix* p_;
};

/* The power supply's figures (the levels' powers and voltages, the converters' powers, limits
 * and efficiencies) from src into dst, two records that name them alike. */
template <class D, class S>
inline void PT_CopyPowerSupply(D& dst, const S& src)
{
    dst.Pwr_LV = src.Pwr_LV;
    dst.Pwr_HV1 = src.Pwr_HV1;
    dst.Pwr_HV2 = src.Pwr_HV2;
    dst.Voltage_LV = src.Voltage_LV;
    dst.Voltage_HV1 = src.Voltage_HV1;
    dst.Voltage_HV2 = src.Voltage_HV2;
    dst.Pwr_HV1toLV = src.Pwr_HV1toLV;
    dst.Pwr_HV1toHV2 = src.Pwr_HV1toHV2;
    dst.Pwr_HV1toLV_max = src.Pwr_HV1toLV_max;
    dst.Pwr_HV1toHV2_max = src.Pwr_HV1toHV2_max;
    dst.Eta_HV1toLV = src.Eta_HV1toLV;
    dst.Eta_HV1toHV2 = src.Eta_HV1toHV2;
}

#endif

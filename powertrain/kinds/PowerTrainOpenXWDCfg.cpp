/*
 * The configuration readers of the open any-wheel-drive powertrain: the outside powertrain's
 * configuration (PTOpenXWD.PTCfg) from the keys below "PowerTrain.", the drive-source positions
 * and the outside drive line's common configuration, for the kind's New and for outside-model
 * proxies. Start thread only.
 *
 * An invalid name logs an error and leaves its field as it was; the reader then fails through
 * the error count. A characteristic that cannot become a map ends the reader at once. The maps
 * belong to the record and are freed by PowerTrainXWD_Release.
 */
#include "powertrain/PowerTrainXWD.h"
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "numerics/LinMap.h"
#include "params/InfoAccess.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct tName {
    const char* name;
    int value;
};

constexpr tName PTKinds[] = {{"Generic", PTKind_Generic},
                             {"HEV_Parallel_P1", PTKind_HEV_Parallel_P1},
                             {"HEV_Parallel_P2", PTKind_HEV_Parallel_P2},
                             {"HEV_AxleSplit", PTKind_HEV_AxleSplit},
                             {"HEV_PowerSplit", PTKind_HEV_PowerSplit},
                             {"HEV_Serial", PTKind_HEV_Serial},
                             {"HEV_Any", PTKind_HEV_Any},
                             {"BEV", PTKind_BEV}};
constexpr tName Levels[] = {{"LV", 0}, {"HV1", 1}, {"HV2", 2}};
constexpr tName ClKinds[] = {{"Closed", ClKind_Closed}, {"Open", ClKind_Open}, {"Friction", ClKind_Friction},
                             {"Converter", ClKind_Converter}, {"DualFriction", ClKind_DualFriction}};
constexpr tName GBKinds[] = {{"NoGearBox", GBKind_NoGearBox}, {"Manual", GBKind_Manual},
                             {"AutoWithManual", GBKind_AutoWithManual}, {"AutoNoManual", GBKind_AutoNoManual}};
constexpr tName DSrcPos[] = {{"NoPosition", DSrcPos_NoPosition}, {"Center", DSrcPos_Center},
                             {"Front", DSrcPos_Front},           {"Rear", DSrcPos_Rear},
                             {"FL", DSrcPos_FL},                 {"FR", DSrcPos_FR},
                             {"RL", DSrcPos_RL},                 {"RR", DSrcPos_RR}};

/* Reads the required string key and maps it by names[0..n); an unknown value logs what with the
 * list of accepted names and leaves *out. A missing key is counted by the getter. */
template <size_t N>
void readName(tInfo* inf, const char* model, const std::string& key, const tName (&names)[N], size_t n,
              const char* what, const char* list, int* out)
{
    const char* v = iGetString(inf, key.c_str());
    if (!v)
        return;
    for (size_t k = 0; k < n && k < N; k++)
        if (std::strcmp(v, names[k].name) == 0) {
            *out = names[k].value;
            return;
        }
    LogErrF(EC_Init, "%s: %s = %s is not a valid %s. Following kinds are supported: %s", model, key.c_str(), v, what,
            list);
}

void readDSrcPos(tInfo* inf, const char* model, const std::string& key, int* pos)
{
    readName(inf, model, key, DSrcPos, 8, "Drive Source Position", "NoPosition, Center, Front, Rear, FL, FR, RL, RR",
             pos);
}

/* A characteristic of two columns (rpm, Nm) as a map over rad/s. 0 with *map set (NULL for a
 * missing optional table), 1 when the key is missing or unreadable (counted by the getter), -1
 * when the speeds decrease (logged with msg). */
int readMap(tInfo* inf, const char* model, const std::string& key, bool required, const char* msg, LinMap** map)
{
    int rows = 0;
    float* t = required ? iGetTableFloat(inf, key.c_str(), 2, &rows)
                        : iGetTableFloatDef(inf, key.c_str(), nullptr, 2, &rows);
    if (!t)
        return required ? 1 : 0;
    std::unique_ptr<float, decltype(&std::free)> own(t, &std::free);
    for (int r = 0; r < rows; r++)
        t[r] = static_cast<float>(t[r] * PT_RpmToRadS);
    LinMap_Delete(*map);
    *map = LinMap_NewFlt(t, t + rows, rows, 0);
    if (!*map) {
        LogErrF(EC_Init, msg, model, key.c_str());
        return -1;
    }
    return 0;
}

/* A one-column ratio table into entries 1..n of tab (at most 42); n 0 when missing. */
void readRatios(tInfo* inf, const std::string& key, bool required, double* tab, int* n)
{
    int rows = 0;
    double* t = required ? iGetTable(inf, key.c_str(), 1, &rows) : iGetTableDef(inf, key.c_str(), nullptr, 1, &rows);
    std::unique_ptr<double, decltype(&std::free)> own(t, &std::free);
    *n = t ? std::min(rows, PT_NGEARS - 1) : 0;
    /* the message fails the reading */
    if (t && !PT_GearRatiosOk("PowerTrain", key.c_str(), t, *n, key.find("iForwardGears") != std::string::npos))
        *n = 0;
    for (int k = 1; k <= *n; k++)
        tab[k] = t[k - 1];
}

/* A gearbox block below pre ("GearBox." or "GearBoxM<k>."): without a gearbox only the kind. */
void readGearBox(tInfo* inf, const char* model, const std::string& pre, bool backwardRequired,
                 tPTControlGearBoxCfg* gb)
{
    readName(inf, model, pre + "GBKind", GBKinds, 4, "Gearbox kind", "NoGearBox, Manual, AutoWithManual, AutoNoManual",
             &gb->GBKind);
    if (gb->GBKind == GBKind_NoGearBox)
        return;
    readName(inf, model, pre + "ClKind", ClKinds, 5, "Clutch kind", "Closed, Open, Friction, Converter", &gb->ClKind);
    readRatios(inf, pre + "iForwardGears", true, gb->iForwardGears, &gb->nFGears);
    readRatios(inf, pre + "iBackwardGears", backwardRequired, gb->iBackwardGears, &gb->nBGears);
}

/* A machine block below pre ("ISG.", "Motor.", "Motor<k>."). 0, or -1 when a map failed. */
int readMachine(tInfo* inf, const char* model, const std::string& pre, tPTControlMachineCfg* m, LinMap** mot,
                LinMap** gen)
{
    if (readMap(inf, model, pre + "Mot.TrqMap", true, "%s: Can't initalize maximum motor torque look-up table '%s'",
                mot) < 0)
        return -1;
    if (readMap(inf, model, pre + "Gen.TrqMap", true,
                "%s: Can't initalize maximum generator torque look-up table '%s'", gen) < 0)
        return -1;
    m->TrqMotMap = *mot;
    m->TrqGenMap = *gen;
    readName(inf, model, pre + "VoltageLevel", Levels, 3, "PowerSupply voltage level", "LV, HV1, HV2", &m->Level);
    m->Ratio = iGetDoubleDef(inf, (pre + "Ratio").c_str(), 1.0);
    m->rotv_Mot_max = iGetDoubleDef(inf, (pre + "Mot.rotv_max").c_str(), 8000.0) * PT_RpmToRadS;
    m->rotv_Gen_max = iGetDoubleDef(inf, (pre + "Gen.rotv_max").c_str(), 8000.0) * PT_RpmToRadS;
    return 0;
}

void readBatt(tInfo* inf, const std::string& pre, tPTXWDBattCfg* b)
{
    if (!iGetIntDef(inf, (pre + "Active").c_str(), 1))
        return;
    b->SOC_min = iGetDoubleDef(inf, (pre + "SOC_min").c_str(), 10.0);
    b->SOC_max = iGetDoubleDef(inf, (pre + "SOC_max").c_str(), 90.0);
    b->Capacity = iGetDoubleDef(inf, (pre + "Capacity").c_str(), 10.0);
    b->Voltage = iGetDoubleDef(inf, (pre + "Voltage_oc").c_str(), 12.0);
}

std::string indexed(const char* base, int k, const char* sep)
{
    return k == 0 ? std::string("PowerTrain.") + base + sep : "PowerTrain." + std::string(base) + std::to_string(k) + sep;
}

int readEngineSide(tInfo* inf, const char* model, tPTOpenXWD& R)
{
    tPowerTrainXWDCfgIF& c = R.PTCfg;
    if (readMap(inf, model, "PowerTrain.Engine.TrqFull", true,
                "%s: Can't initalize maximum engine full torque look-up table '%s'", &R.EngTrqFull) < 0 ||
        readMap(inf, model, "PowerTrain.Engine.TrqDrag", true,
                "%s: Can't initalize maximum engine drag torque look-up table '%s'", &R.EngTrqDrag) < 0 ||
        readMap(inf, model, "PowerTrain.Engine.TrqOpt", false,
                "%s: Can't initalize engine torque with opt. consumption look-up table '%s'", &R.EngTrqOpt) < 0)
        return -1;
    c.Engine.TrqFull = R.EngTrqFull;
    c.Engine.TrqDrag = R.EngTrqDrag;
    c.Engine.TrqOpt = R.EngTrqOpt;
    c.Engine.Fuel_l2kWh = iGetDoubleDef(inf, "PowerTrain.Engine.Fuel_l2kWh", 8.48);
    c.Engine.rotv_off = iGetDoubleDef(inf, "PowerTrain.Engine.rotv_off", 500.0) * PT_RpmToRadS;
    c.Engine.rotv_max = iGetDoubleDef(inf, "PowerTrain.Engine.rotv_max", 8000.0) * PT_RpmToRadS;
    c.Engine.rotv_idle = iGetDoubleDef(inf, "PowerTrain.Engine.rotv_idle", 800.0) * PT_RpmToRadS;
    c.Engine.rotv_opt = iGetDoubleDef(inf, "PowerTrain.Engine.rotv_opt", 2300.0) * PT_RpmToRadS;
    if (readMachine(inf, model, "PowerTrain.ISG.", &c.ISG, &R.ISGMot, &R.ISGGen) < 0)
        return -1;
    readName(inf, model, "PowerTrain.Clutch.ClKind", ClKinds, 4, "Clutch kind", "Closed, Open, Friction, Converter",
             &c.ClKind);
    readGearBox(inf, model, "PowerTrain.GearBox.", true, &c.GearBox);
    return 0;
}

} // namespace

void PTDriveLineXWD_ReadDriveSourcePos(tInfo* inf, const char* modelName, int* pos)
{
    readDSrcPos(inf, modelName, "PowerTrain.DL.DriveSourcePos", pos);
}

int PTDriveLineXWD_ReadCommon(tInfo* inf, tPTDriveLineXWDCfgIF* cfg, const char* kindName)
{
    const int err0 = PT_ErrCount();
    const std::string model = std::string("DriveLineXWD ") + (kindName ? kindName : "");
    cfg->iDiff_mean = iGetDoubleDef(inf, "PowerTrain.DL.iDiff_mean", 3.0);
    PTDriveLineXWD_ReadDriveSourcePos(inf, model.c_str(), &cfg->ds0.Pos);
    return PT_ErrCount() != err0 ? -1 : 0;
}

int PowerTrainXWD_ReadCfg(tInfo* inf, const char* kindName)
{
    const int err0 = PT_ErrCount();
    tPTOpenXWD& R = PTOpenXWD;
    tPowerTrainXWDCfgIF& c = R.PTCfg;
    const std::string modelStr = std::string("PowerTrainXWD ") + (kindName ? kindName : "");
    const char* model = modelStr.c_str();

    readName(inf, model, "PowerTrain.PTKind", PTKinds, 8, "Powertrain kind",
             "Generic, HEV_Parallel_P1, HEV_Parallel_P2, HEV_AxleSplit, HEV_PowerSplit, HEV_Serial, HEV_Any, BEV",
             &c.PTKind);
    if (c.PTKind != PTKind_BEV && readEngineSide(inf, model, R) < 0)
        return -1;

    const int nMotor = iGetIntDef(inf, "PowerTrain.nMotor", 0);
    c.nMotor = std::clamp(nMotor, 0, static_cast<int>(PT_NMOTORS));
    for (int k = 0; k < c.nMotor; k++)
        if (readMachine(inf, model, indexed("Motor", k, "."), &c.Motor[k], &R.MotMot[k], &R.MotGen[k]) < 0)
            return -1;

    const int nGB = iGetIntDef(inf, "PowerTrain.nGearBoxM", 0);
    c.nGearBoxM = std::clamp(nGB, 0, static_cast<int>(PT_NGEARBOXM));
    for (int k = 0; k < c.nGearBoxM; k++)
        readGearBox(inf, model, indexed("GearBoxM", k, "."), false, &c.GearBoxM[k]);

    c.nPlanetGear = iGetIntDef(inf, "PowerTrain.nPlanetGear", 0);
    if (c.nPlanetGear >= 1)
        c.PlanetGear.Ratio = iGetDoubleDef(inf, "PowerTrain.PlanetGear.Ratio", 2.6);

    c.DriveLine.iDiff_mean = iGetDoubleDef(inf, "PowerTrain.DL.iDiff_mean", 3.0);
    const int nSrc = std::clamp(iGetIntDef(inf, "PowerTrain.DL.nDriveSource", 1), 0, static_cast<int>(PT_NDRIVESRC));
    for (int k = 0; k < nSrc; k++) {
        const std::string key =
            k == 0 ? std::string("PowerTrain.DL.DriveSourcePos") : "PowerTrain.DL.DriveSourcePos" + std::to_string(k);
        readDSrcPos(inf, model, key, &c.DriveLine.ds[k].Pos);
    }

    readBatt(inf, "PowerTrain.PowerSupply.BattLV.", &c.BattLV);
    readBatt(inf, "PowerTrain.PowerSupply.BattHV.", &c.BattHV);
    return PT_ErrCount() != err0 ? -1 : 0;
}

int PowerTrainXWD_ReadCfgIF(tInfo* inf, tPowerTrainXWDCfgIF* cfg, const char* kindName)
{
    if (PowerTrainXWD_ReadCfg(inf, kindName) < 0)
        return -1;
    if (cfg && cfg != &PTOpenXWD.PTCfg) {
        const int nWheels = cfg->nWheels;
        *cfg = PTOpenXWD.PTCfg;
        cfg->nWheels = nWheels;
    }
    return 0;
}

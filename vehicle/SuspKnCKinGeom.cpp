/*
 * Geometric kinematics kinds: "Sleeve" (the carrier slides straight along z), "Crank" (it swings
 * on an arm about a lateral axis) and "SemiTrailingArm" (it swings about a skewed axis through
 * two chassis points; the motion is sampled once into a spline over the swing angle).
 *
 * New and Delete run in the test-run start and end threads, Calc in the simulation thread.
 */
#include "vehicle/SuspKnC.h"

#include "base/Log.h"
#include "base/Model.h"
#include "numerics/MData.h"
#include "numerics/MassBody.h"
#include "numerics/SplineMap.h"
#include "params/InfoAccess.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace {

/* The common part: side, constant toe and camber (their sign follows the mirrored side). */
template <class Rec>
void readCommon(tInfo* inf, tSuspKnCCfg* cfg, const char* stem, Rec& rec,
                tSuspKnCSideCfg& side)
{
    /* the answer that the data are for the other side only is not used by these kinds */
    SuspKnC_ReadSideCfg(inf, &side, cfg->SuspNo, stem);
    const double s = side.Mirror ? -1.0 : 1.0;
    rec.Toe = s * iGetDoubleDef(inf, (side.Prefix + "Toe").c_str(), 0.0);
    rec.Camber = s * iGetDoubleDef(inf, (side.Prefix + "Camber").c_str(), 0.0);
}

void setLengths(tSuspKnCIF* own, double z, double dz)
{
    for (int k : {SUSP_LSPRING, SUSP_LDAMP, SUSP_LBUF}) {
        own->Kin[k] = -z;
        own->dqComp[k] = -dz;
    }
    own->Kin[SUSP_LSTABI] = z;
    own->dqComp[SUSP_LSTABI] = dz;
}

/* Sampling of the swing angle: -60 to +60 degrees in 39 equal steps. */
constexpr int    StaPoints = 40;
constexpr double StaStart = -1.0471975511965976;
constexpr double StaStep = 0.05370243852290244;

/* asin of a value that rounding may have pushed just beyond +-1 */
double asinClamped(double x)
{
    return std::asin(std::clamp(x, -1.0, 1.0));
}

struct MDataDel {
    void operator()(MData* m) const { MData_Delete(m); }
};

void* sleeveNewSlot(tInfo* inf, tSuspKnCCfg* cfg, const char*, const char* stem)
{
    return SuspKnC_Kin_Sleeve_New(inf, cfg, stem);
}
void sleeveDelete(void* m)
{
    delete static_cast<tSuspKnCSleeve*>(m);
}
void* crankNewSlot(tInfo* inf, tSuspKnCCfg* cfg, const char*, const char* stem)
{
    return SuspKnC_Kin_Crank_New(inf, cfg, stem);
}
void crankDelete(void* m)
{
    delete static_cast<tSuspKnCCrank*>(m);
}
void* staNewSlot(tInfo* inf, tSuspKnCCfg* cfg, const char*, const char* stem)
{
    return SuspKnC_Kin_SemiTrailingArm_New(inf, cfg, stem);
}

int registerKind(const char* name, tSuspKnCNewFunc fNew, tSuspKnCCalcFunc fCalc,
                 tSuspKnCDeleteFunc fDelete)
{
    tModelClassDescr d {};
    Model_SetSlot(&d, MODEL_SLOT_NEW, fNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, fCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, fDelete);
    Model_SetSlot(&d, 8, &ParamsChanged_IgnoreCheck);
    return Model_RegisterStd(ModelClass_SuspKnC_Kin, name, &d);
}

} // namespace

void* SuspKnC_Kin_Sleeve_New(tInfo* inf, tSuspKnCCfg* cfg, const char* stem)
{
    auto rec = std::make_unique<tSuspKnCSleeve>();
    tSuspKnCSideCfg side;
    readCommon(inf, cfg, stem, *rec, side);
    return rec.release();
}

int SuspKnC_Kin_Sleeve_Calc(void* model, tSuspKnCIF* own, tSuspKnCIF*, double)
{
    const auto* m = static_cast<const tSuspKnCSleeve*>(model);
    const double q = own->qComp;
    own->Kin[SUSP_TZ] = q;
    own->dqComp[SUSP_TZ] = 1.0;
    own->Kin[SUSP_RX] = -m->Camber;
    own->Kin[SUSP_RZ] = -m->Toe;
    setLengths(own, q, 1.0);
    return 0;
}

void* SuspKnC_Kin_Crank_New(tInfo* inf, tSuspKnCCfg* cfg, const char* stem)
{
    cfg->JointType = 1;   /* the carrier angles apply as Ry Rz Rx */
    auto rec = std::make_unique<tSuspKnCCrank>();
    tSuspKnCSideCfg side;
    readCommon(inf, cfg, stem, *rec, side);
    rec->lCrank = iGetDoubleDef(inf, (side.Prefix + "lCrank").c_str(), 0.0);
    return rec.release();
}

int SuspKnC_Kin_Crank_Calc(void* model, tSuspKnCIF* own, tSuspKnCIF*, double)
{
    const auto* m = static_cast<const tSuspKnCCrank*>(model);
    const double q = own->qComp, L = m->lCrank;
    const double s = std::sin(q), c = std::cos(q);
    own->Kin[SUSP_TX] = L * (1.0 - c);
    own->dqComp[SUSP_TX] = L * s;
    own->Kin[SUSP_TZ] = L * s;
    own->dqComp[SUSP_TZ] = L * c;
    own->Kin[SUSP_RX] = -m->Camber;
    own->Kin[SUSP_RY] = q;
    own->dqComp[SUSP_RY] = 1.0;
    own->Kin[SUSP_RZ] = -m->Toe;
    setLengths(own, L * s, L * c);
    return 0;
}

void* SuspKnC_Kin_SemiTrailingArm_New(tInfo* inf, tSuspKnCCfg* cfg, const char* stem)
{
    static const char* const Name = "SemiTrailingArm";
    auto rec = std::make_unique<tSuspKnCSemiTrailingArm>();
    tSuspKnCSideCfg side;
    readCommon(inf, cfg, stem, *rec, side);

    double A1[3] = {0, 0, 0}, A2[3] = {0, 0, 0}, ref[3] = {0, 0, 0};
    int n = 0;
    iGetTableBuf(inf, (side.Prefix + "AxlePos1").c_str(), A1, 3, 1, &n);
    iGetTableBuf(inf, (side.Prefix + "AxlePos2").c_str(), A2, 3, 1, &n);
    if (side.Mirror) {
        A1[1] = -A1[1];
        A2[1] = -A2[1];
    }
    iGetTableBufOpt(inf, "RefPointInputSystem", ref, 3, 1, &n);
    tMassBody carrier {};
    const std::string wc = std::string("WheelCarrier.") + SuspCorner_ShortName(cfg->SuspNo);
    MassBody_Read(inf, wc.c_str(), &carrier);
    double W[3];
    for (int i = 0; i < 3; i++) {
        A1[i] -= ref[i];
        A2[i] -= ref[i];
        W[i] = carrier.pos[i] - ref[i];
    }

    /* the axis points towards +y, so that a positive angle means the same on both sides */
    double e[3];
    for (int i = 0; i < 3; i++)
        e[i] = A1[1] < A2[1] ? A2[i] - A1[i] : A1[i] - A2[i];
    const double len = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    if (len < 1e-10) {
        LogErrF(EC_Init, "%s: No distance between points of trailer chassis", Name);
        return nullptr;
    }
    for (double& x : e)
        x /= len;

    std::unique_ptr<MData, MDataDel> md(MData_New(StaPoints, 1, 0, 6));
    if (!md) {
        LogErrF(EC_Init, "%s: Can't allocate trailer chassis mappings", Name);
        return nullptr;
    }
    const double d[3] = {A1[0] - W[0], A1[1] - W[1], A1[2] - W[2]};
    for (int i = 0; i < StaPoints; i++) {
        const double phi = StaStart + i * StaStep;
        const double c = std::cos(phi), s = std::sin(phi), v = 1.0 - c;
        /* Rodrigues: R = c I + s [e]x + (1 - c) e e^T */
        const double R[3][3] = {
            {c + v * e[0] * e[0], v * e[0] * e[1] - s * e[2], v * e[0] * e[2] + s * e[1]},
            {v * e[1] * e[0] + s * e[2], c + v * e[1] * e[1], v * e[1] * e[2] - s * e[0]},
            {v * e[2] * e[0] - s * e[1], v * e[2] * e[1] + s * e[0], c + v * e[2] * e[2]}};
        double val[6];
        for (int j = 0; j < 3; j++)
            val[j] = d[j] - (R[j][0] * d[0] + R[j][1] * d[1] + R[j][2] * d[2]);
        /* zxy angles; cos rx stays above 0.5 within +-60 degrees of swing */
        const double cx = std::sqrt(std::max(0.0, 1.0 - R[2][1] * R[2][1]));
        val[3] = asinClamped(R[2][1]);
        val[4] = asinClamped(-R[2][0] / cx);
        val[5] = asinClamped(-R[0][1] / cx);
        MData_SetX1Value(md.get(), i, phi);
        for (int k = 0; k < 6; k++)
            MData_SetValue(md.get(), i, 0, 0, k, val[k]);
    }
    rec->map = SplineMapDbl_NewFromMData(md.get(), 1);
    if (!rec->map) {
        LogErrF(EC_Init, "%s: Can't generate trailer kinematic mapping", Name);
        return nullptr;
    }
    return rec.release();
}

int SuspKnC_Kin_SemiTrailingArm_Calc(void* model, tSuspKnCIF* own, tSuspKnCIF*, double)
{
    const auto* m = static_cast<const tSuspKnCSemiTrailingArm*>(model);
    const double q = own->qComp;
    double v[6], dv[6];
    SplineMapDbl_EvalVec(m->map, q, v);
    SplineMapDbl_EvalDerivVec(m->map, q, dv);
    for (int k = 0; k < 6; k++) {
        own->Kin[k] = v[k];
        own->dqComp[k] = dv[k];
    }
    own->Kin[SUSP_RX] -= m->Camber;
    own->Kin[SUSP_RZ] -= m->Toe;
    setLengths(own, v[SUSP_TZ], dv[SUSP_TZ]);
    return 0;
}

void SuspKnC_Kin_SemiTrailingArm_Delete(void* model)
{
    auto* m = static_cast<tSuspKnCSemiTrailingArm*>(model);
    if (!m)
        return;
    SplineMapDbl_Delete(m->map);
    delete m;
}

int SuspKnC_Kin_Sleeve_Register(void)
{
    return registerKind("Sleeve", &sleeveNewSlot, &SuspKnC_Kin_Sleeve_Calc, &sleeveDelete);
}

int SuspKnC_Kin_Crank_Register(void)
{
    return registerKind("Crank", &crankNewSlot, &SuspKnC_Kin_Crank_Calc, &crankDelete);
}

int SuspKnC_Kin_SemiTrailingArm_Register(void)
{
    return registerKind("SemiTrailingArm", &staNewSlot, &SuspKnC_Kin_SemiTrailingArm_Calc,
                        &SuspKnC_Kin_SemiTrailingArm_Delete);
}

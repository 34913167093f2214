/*
 * The side configuration the kinematics and compliance kinds share, and the simple kinematics
 * kinds: Dummy (delivers nothing) and Linear, Linear2D, Linear3D (the ten quantities as linear
 * functions of the coordinates).
 */
#include "vehicle/SuspKnC.h"

#include "base/Log.h"
#include "base/Model.h"
#include "params/InfoAccess.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

/* Mirror signs of the ten coordinates and of the seven force inputs. */
const int SignOut[SUSP_NKIN] = {+1, -1, +1, -1, +1, -1, +1, +1, +1, +1};
// An entry of the Sign table in SuspKnC_ReadSideCfg is the product of one sign from each array, so
// it is -1 only where exactly one of output and input flips: output 1 with input 0 gives -1,
// output 1 with input 1 gives +1.
const int SignIn[7] = {+1, -1, +1, -1, +1, -1, +1};

enum tLinearKind { Lin1D, Lin2D, Lin3D };

struct tDummy {
    int SuspNo;
};

void* dummyNew(tInfo*, tSuspKnCCfg* cfg, const char*, const char*)
{
    auto* d = new tDummy {cfg->SuspNo};
    return d;
}
// Writes nothing to the interface, so Kin and the derivative rows keep whatever the caller left in
// them.
int dummyCalc(void*, tSuspKnCIF*, tSuspKnCIF*, double)
{
    return 0;
}
void dummyDelete(void* m)
{
    delete static_cast<tDummy*>(m);
}
void dummyDeclQuants(void*)
{
}

// Each quantity starts from its defaults, which the numbers under its key then overwrite from the
// front; the finished record is mirrored once if the data belong to the other side. The caller
// owns the result and frees it with SuspKnC_Kin_Linear_Delete. nullptr means that at least one key
// held too many numbers.
void* linearNew(tInfo* inf, tSuspKnCCfg* cfg, const char* stem, tLinearKind kind)
{
    tSuspKnCSideCfg side;
    SuspKnC_ReadSideCfg(inf, &side, cfg->SuspNo, stem);   /* built even for the other side */
    auto rec = std::make_unique<tSuspKnCLinear>();
    std::memset(rec.get(), 0, sizeof *rec);

    if (kind == Lin3D) {
        cfg->Use_qSteer = 1;
        cfg->Use_qCompOpp = 1;
    } else if (kind == Lin2D) {
        const std::string key = std::string(stem) + "Arg";
        const char* arg = iGetStringDef(inf, key.c_str(), "default");
        if (!arg)
            arg = "default";
        bool steer;
        if (std::strcmp(arg, "default") == 0) {
            const int n = cfg->SuspNo;
            // Without an explicit choice these four corners use the steering and the others the
            // opposite compression, so SuspNo 2 ends with Use_qCompOpp.
            steer = n == 0 || n == 1 || n == 6 || n == 7;
        } else {
            // A substring test: "compsteer" also selects the steering, and text without "steer"
            // selects the opposite compression without a message.
            steer = std::strstr(arg, "steer") != nullptr;
        }
        // The flags are only set here, not cleared. The code below looks at Use_qSteer alone, so
        // it must arrive as 0 for the opposite compression to be used.
        if (steer)
            cfg->Use_qSteer = 1;
        else
            cfg->Use_qCompOpp = 1;
    }
    // The most numbers a key may hold: constant and own slope, then one further slope for Linear2D
    // or two for Linear3D.
    const int E = kind == Lin1D ? 2 : kind == Lin2D ? 3 : 4;
    bool wrong = false;
    for (int k = 0; k < SUSP_NKIN; k++) {
        /* defaults: Const, Comp, CompOpp, Steer */
        double def[4] = {0, 0, 0, 0};
        if (k == SUSP_TZ) {
            def[1] = 1.0;
        } else if (k >= SUSP_LSPRING) {
            // The tz row has the lower index and is already final here, so the lengths follow the
            // tz slopes actually read. With a tz slope of 0.9, spring, damper and buffer default
            // to -0.9 and the stabilizer to +0.9.
            const double s = k == SUSP_LSTABI ? 1.0 : -1.0;
            def[0] = rec->Const[SUSP_TZ];
            def[1] = s * rec->Comp[SUSP_TZ];
            def[2] = s * rec->CompOpp[SUSP_TZ];
            def[3] = s * rec->Steer[SUSP_TZ];
        }
        if (kind == Lin1D)
            def[2] = def[3] = 0.0;
        /* where the numbers go: 3rd for Linear2D by the coordinate used */
        double* rows[4] = {&rec->Const[k], &rec->Comp[k], &rec->CompOpp[k], &rec->Steer[k]};
        double vals[4] = {def[0], def[1], def[2], def[3]};
        const std::string keyS = side.Prefix + SuspKnC_KinQuantName(k);
        const char* key = keyS.c_str();
        int n = 0;
        double* t = iGetTableDef(inf, key, nullptr, 1, &n);
        if (t && n > 0) {
            /* fewer numbers leave the rest at their defaults; more are refused */
            if (n > E) {
                LogErrF(EC_Init, "%s %s: Wrong entry for '%s'", "Suspension KnC",
                        SuspCorner_CornerName(cfg->SuspNo), key);
                // The loop goes on after a bad key, so that one run reports all of them; the
                // record is dropped after the loop.
                wrong = true;
            }
            const int m = n < E ? n : E;
            for (int j = 0; j < m; j++) {
                int row = j;
                // The third number of Linear2D belongs to whichever coordinate is in use: "0 1
                // 0.2" with steering becomes Const 0, Comp 1, CompOpp 0, Steer 0.2.
                if (j == 2 && kind == Lin2D)
                    row = cfg->Use_qSteer ? 3 : 2;
                vals[row] = t[j];
            }
        }
        std::free(t);
        if (kind == Lin2D) {
            /* the unused one of CompOpp and Steer stays 0 */
            if (cfg->Use_qSteer)
                vals[2] = 0.0;
            else
                vals[3] = 0.0;
        }
        for (int j = 0; j < 4; j++)
            *rows[j] = vals[j];
    }
    if (wrong)
        return nullptr;
    if (side.Mirror) {
        const tSuspKnCLinear copy = *rec;
        SuspKnC_Kin_Linear_Mirror(rec.get(), &copy, cfg->Use_qSteer);
    }
    return rec.release();
}

/* The slot adapters: the kind key is not used, the stem is. */
void* linNewSlot(tInfo* inf, tSuspKnCCfg* cfg, const char*, const char* stem)
{
    return SuspKnC_Kin_Linear_New(inf, cfg, stem);
}
void* lin2DNewSlot(tInfo* inf, tSuspKnCCfg* cfg, const char*, const char* stem)
{
    return SuspKnC_Kin_Linear2D_New(inf, cfg, stem);
}
void* lin3DNewSlot(tInfo* inf, tSuspKnCCfg* cfg, const char*, const char* stem)
{
    return SuspKnC_Kin_Linear3D_New(inf, cfg, stem);
}

/* The record and the four output rows never overlap: said so, the loop needs no overlap tests
 * before it. */
void linearRows(const tSuspKnCLinear* __restrict m, double q0, double q1, double q2,
                double* __restrict kin, double* __restrict dComp, double* __restrict dOpp,
                double* __restrict dSteer)
{
    // The function is linear, so its derivatives are the coefficients themselves. They are written
    // on every call, including the zero rows of coordinates a kind does not use.
    for (int k = 0; k < SUSP_NKIN; k++) {
        kin[k] = m->Const[k] + m->Comp[k] * q0 + m->CompOpp[k] * q1 + m->Steer[k] * q2;
        dComp[k] = m->Comp[k];
        dOpp[k] = m->CompOpp[k];
        dSteer[k] = m->Steer[k];
    }
}

// The three kinds share Calc and Delete and differ only in New; unused slopes are zero in the
// record, so Calc needs no case for the kind.
int registerLinear(const char* name, tSuspKnCNewFunc fNew)
{
    tModelClassDescr d {};
    Model_SetSlot(&d, MODEL_SLOT_NEW, fNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &SuspKnC_Kin_Linear_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &SuspKnC_Kin_Linear_Delete);
    Model_SetSlot(&d, 8, &ParamsChanged_IgnoreCheck);
    return Model_RegisterStd(ModelClass_SuspKnC_Kin, name, &d);
}

} // namespace

// Fills cfg completely in every case. The result is 1 only if ValidSide names the other side,
// which the caller may ignore. Odd corners are right, even ones left. For corner 1 without an
// InputSide key the data side is left, so Mirror is true and Prefix ends in "L.".
int SuspKnC_ReadSideCfg(tInfo* inf, tSuspKnCSideCfg* cfg, int corner, const char* prefix)
{
    *cfg = tSuspKnCSideCfg {};
    const std::string P = prefix ? prefix : "";
    cfg->Side = (corner & 1) ? SUSP_SIDE_RIGHT : SUSP_SIDE_LEFT;
    const std::string kValid = P + "ValidSide", kInput = P + "InputSide", kRot = P + "RotOrder";
    cfg->ValidSide = iKeyExists(inf, kValid.c_str()) ? SuspKnC_GetSideWord(inf, kValid.c_str())
                                                     : SUSP_SIDE_BOTH;
    // The key is tested for presence first because absent and empty differ: an absent InputSide
    // means left, an empty one falls through to right below.
    cfg->InputSide = iKeyExists(inf, kInput.c_str()) ? SuspKnC_GetSideWord(inf, kInput.c_str())
                                                     : SUSP_SIDE_LEFT;
    cfg->RotOrder = iKeyExists(inf, kRot.c_str()) ? SuspKnC_GetRotOrderWord(inf, kRot.c_str())
                                                  : SUSP_ROT_ZXY;
    int dataSide;
    if (cfg->InputSide == SUSP_SIDE_LEFT)
        dataSide = SUSP_SIDE_LEFT;
    else if (cfg->InputSide == SUSP_SIDE_BOTH)
        dataSide = cfg->Side;
    else
        dataSide = SUSP_SIDE_RIGHT;   /* "right", empty or any other word */
    cfg->Mirror = dataSide != cfg->Side;
    cfg->Prefix = P + (dataSide == SUSP_SIDE_LEFT ? "L." : "R.");
    // The table is filled whether or not Mirror is set, so a user must check Mirror before
    // applying it.
    for (int k = 0; k < SUSP_NKIN; k++)
        for (int l = 0; l < 7; l++)
            cfg->Sign[k][l] = SignOut[k] * SignIn[l];
    if (cfg->ValidSide == SUSP_SIDE_LEFT || cfg->ValidSide == SUSP_SIDE_RIGHT)
        return cfg->ValidSide != cfg->Side ? 1 : 0;
    return 0;
}

void* SuspKnC_Kin_Linear_New(tInfo* inf, tSuspKnCCfg* cfg, const char* stem)
{
    return linearNew(inf, cfg, stem, Lin1D);
}

void* SuspKnC_Kin_Linear2D_New(tInfo* inf, tSuspKnCCfg* cfg, const char* stem)
{
    return linearNew(inf, cfg, stem, Lin2D);
}

void* SuspKnC_Kin_Linear3D_New(tInfo* inf, tSuspKnCCfg* cfg, const char* stem)
{
    return linearNew(inf, cfg, stem, Lin3D);
}

int SuspKnC_Kin_Linear_Calc(void* model, tSuspKnCIF* own, tSuspKnCIF* opp, double dt)
{
    (void)dt;
    // opp is read for all three kinds, even where its slope is zero, so it must point to a valid
    // interface.
    linearRows(static_cast<const tSuspKnCLinear*>(model), own->qComp, opp->qComp, own->qSteer,
               own->Kin, own->dqComp, own->dqCompOpp, own->dqSteer);
    return 0;
}

void SuspKnC_Kin_Linear_Delete(void* model)
{
    delete static_cast<tSuspKnCLinear*>(model);
}

// Besides the sign of the output, the steering slope takes a second minus, because the steering
// coordinate itself changes sign on the other side: a tz slope of 0.2 becomes -0.2, while a ty
// slope of 0.2 stays 0.2. Without steering that row is copied as it is.
void SuspKnC_Kin_Linear_Mirror(tSuspKnCLinear* rec, const tSuspKnCLinear* copy, int withSteer)
{
    for (int k = 0; k < SUSP_NKIN; k++) {
        const double s = SignOut[k];
        rec->Const[k] = s * copy->Const[k];
        rec->Comp[k] = s * copy->Comp[k];
        rec->CompOpp[k] = s * copy->CompOpp[k];
        rec->Steer[k] = withSteer ? -s * copy->Steer[k] : copy->Steer[k];
    }
}

int SuspKnC_Kin_Dummy_Register(void)
{
    tModelClassDescr d {};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &dummyNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &dummyCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &dummyDelete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, &dummyDeclQuants);
    Model_SetSlot(&d, 8, &ParamsChanged_IgnoreCheck);
    return Model_RegisterStd(ModelClass_SuspKnC_Kin, "Dummy", &d);
}

int SuspKnC_Kin_Linear_Register(void)
{
    return registerLinear("Linear", &linNewSlot);
}

int SuspKnC_Kin_Linear2D_Register(void)
{
    return registerLinear("Linear2D", &lin2DNewSlot);
}

int SuspKnC_Kin_Linear3D_Register(void)
{
    return registerLinear("Linear3D", &lin3DNewSlot);
}

/*
 * Compliance kinds with coefficients over the force inputs: "CoeffConst" (a constant matrix over
 * the forces of both corners of the axle) and "Coeff1D" (per own force, coefficients that vary
 * with the own compression).
 *
 * New and Delete run in the test-run start and end threads, Calc in the simulation thread.
 */
#include "vehicle/SuspKnCComInt.h"

#include "base/Log.h"
#include "base/Model.h"
#include "numerics/LinMap.h"
#include "numerics/MData.h"
#include "params/InfoAccess.h"

#include <memory>
#include <string>

using namespace knccom;

namespace {

// The position in these tables is the force index: it selects the entry of inputs(), the
// coefficient column and the mirror sign, so the order must match the one used there. The words
// complete the data key after the side prefix.
const char* const OwnWord[SUSPKNC_NFRC] = {"Frc.x", "Frc.y", "Frc.z", "Trq.x",
                                           "Trq.y", "Trq.z", "FrcDamp"};
const char* const OppWord[SUSPKNC_NFRC] = {"FrcOpp.x", "FrcOpp.y", "FrcOpp.z", "TrqOpp.x",
                                           "TrqOpp.y", "TrqOpp.z", "FrcDampOpp"};

// Index 6 (FrcDamp) counts as a force, so its coefficients take the Frc factors.
bool isTorque(int l)
{
    return l >= 3 && l <= 5;
}

struct MDataDel {
    void operator()(MData* m) const { MData_Delete(m); }
};

// A plain delete would free the record but leak its coefficient maps, so a record abandoned
// halfway through New has to go through the kind's own Delete.
struct Coeff1DDel {
    void operator()(tSuspKnCCoeff1D* m) const { SuspKnC_Com_Coeff1D_Delete(m); }
};

/* The seven force inputs of a record. */
inline void inputs(const tSuspKnCIF* r, double u[SUSPKNC_NFRC])
{
    // The order must follow OwnWord and OppWord, because stored coefficients are matched to these
    // values by index alone.
    u[0] = r->Frc2WC[0];
    u[1] = r->Frc2WC[1];
    u[2] = r->Frc2WC[2];
    u[3] = r->Trq2WC[0];
    u[4] = r->Trq2WC[1];
    u[5] = r->Trq2WC[2];
    u[6] = r->FrcDamp;
}

/* Force and torque factors of the selected coordinates. */
void readFrcTrqFactors(tInfo* inf, const tSuspKnCSideCfg& side, const Selection& sel,
                       const std::string& head, double fF[SUSP_NKIN], double fT[SUSP_NKIN])
{
    // The factors start at 1, the neutral value for the multiplications in both New functions.
    // They are indexed by coordinate, not by position in the selection.
    for (int k = 0; k < SUSP_NKIN; k++)
        fF[k] = fT[k] = 1.0;
    readFactors(inf, side.Prefix + "Frc.Fac2SI", sel, fF, head, true);
    readFactors(inf, side.Prefix + "Trq.Fac2SI", sel, fT, head, true);
}

// The slot signature has no room for the Fr1/Fr2 choice, so it is fixed at compile time:
// registration picks the instance with 1 or 0, and the kind key is dropped.
template <int Fr1>
void* coeffConstNewSlot(tInfo* inf, tSuspKnCCfg* cfg, const char*, const char* stem)
{
    return SuspKnC_Com_CoeffConst_New(inf, cfg, stem, Fr1);
}
template <int Fr1>
void* coeff1DNewSlot(tInfo* inf, tSuspKnCCfg* cfg, const char*, const char* stem)
{
    return SuspKnC_Com_Coeff1D_New(inf, cfg, stem, Fr1);
}

} // namespace

/* ---------------- CoeffConst ---------------- */

tSuspKnCCoeffConst* SuspKnC_Com_CoeffConst_Alloc(void)
{
    return new tSuspKnCCoeffConst {};
}

// Changes signs in place, so a second call with the same arguments undoes the first. Own and
// opposite columns are switched separately.
void SuspKnC_Com_CoeffConst_Mirror(tSuspKnCCoeffConst* m, int mirrorOwn, int mirrorOpp,
                                   const tSuspKnCSideCfg* side, int row)
{
    int k0 = 0, k1 = 6;
    if (row >= 0) {
        if (row >= 6)
            return;
        k0 = row;
        k1 = row + 1;
    }
    for (int k = k0; k < k1; k++)
        for (int c = 0; c < 2 * SUSPKNC_NFRC; c++)
            if (c < SUSPKNC_NFRC ? mirrorOwn : mirrorOpp)
                m->C[k][c] *= side->Sign[k][c % SUSPKNC_NFRC];
}

void* SuspKnC_Com_CoeffConst_New(tInfo* inf, tSuspKnCCfg* cfg, const char* stem, int fr1)
{
    const std::string H = head(TextCoeffConst, cfg->SuspNo);
    tSuspKnCSideCfg side;
    if (!start(inf, cfg, stem, fr1, H, side))
        return nullptr;
    std::unique_ptr<tSuspKnCCoeffConst> m(SuspKnC_Com_CoeffConst_Alloc());

    /* Without a selection the error is logged and the manager fails the axle. */
    Selection sel;
    if (readSelection(inf, side, H, sel)) {
        double fF[SUSP_NKIN], fT[SUSP_NKIN];
        readFrcTrqFactors(inf, side, sel, H, fF, fT);
        for (int l = 0; l < SUSPKNC_NFRC; l++) {
            for (int opp = 0; opp < 2; opp++) {
                // Own forces fill columns 0..6 and opposite ones 7..13, for example TrqOpp.x with
                // l = 3 lands in column 10. Calc lays out its input vector the same way.
                const int c = l + opp * SUSPKNC_NFRC;
                const std::string key = side.Prefix + (opp ? OppWord[l] : OwnWord[l]);
                Table t;
                t.p = iGetTableDef(inf, key.c_str(), nullptr, sel.nWords, &t.rows);
                // Without a table the column keeps the zeros from Alloc, and that force then adds
                // nothing to the target.
                if (!t.p)
                    continue;
                if (t.rows != 1) {
                    LogErrF(EC_Init, "%s: Wrong number of values, key '%s'", H.c_str(),
                            key.c_str());
                    continue;
                }
                // The vector is indexed by coordinate and zeroed first, so coordinates that are
                // not selected enter the rotation conversion as 0. The conversion works on the
                // whole vector, hence the separate loop that stores the results.
                double v[SUSP_NKIN] = {};
                for (int b = 0; b < sel.nOut; b++) {
                    const int k = sel.out[b];
                    v[k] = t.at(0, sel.col[k]) * (isTorque(l) ? fT[k] : fF[k]);
                }
                convertRot(side, sel, v);
                for (int b = 0; b < sel.nOut; b++)
                    m->C[sel.out[b]][c] = v[sel.out[b]];
            }
        }
    }
    // Runs after the matrix is filled, since it scales what is stored. Only signs change; own
    // columns stay own and opposite ones stay opposite.
    if (side.Mirror)
        SuspKnC_Com_CoeffConst_Mirror(m.get(), 1, 1, &side, -1);
    return m.release();
}

int SuspKnC_Com_CoeffConst_Calc(void* model, tSuspKnCIF* own, tSuspKnCIF* opp, double dt)
{
    auto* m = static_cast<tSuspKnCCoeffConst*>(model);
    // A call without a time step clears the lag states and leaves Com untouched, so the next real
    // step builds up from zero displacement.
    if (dt <= 0.0) {
        for (double& s : m->lag)
            s = 0.0;
        return 0;
    }
    double u[2 * SUSPKNC_NFRC];
    inputs(own, u);
    inputs(opp, u + SUSPKNC_NFRC);
    for (int k = 0; k < 6; k++) {
        double target = 0.0;
        for (int c = 0; c < 2 * SUSPKNC_NFRC; c++)
            target += m->C[k][c] * u[c];
        // Adds to Com instead of overwriting it, so that several compliance models of a corner sum
        // up. With a single coefficient of 1e-6 and a force of 2000 the target is 0.002, which the
        // lag approaches over several steps.
        own->Com[k] += lag(m->lag[k], target, dt);
    }
    return 0;
}

void SuspKnC_Com_CoeffConst_Delete(void* model)
{
    delete static_cast<tSuspKnCCoeffConst*>(model);
}

/* ---------------- Coeff1D ---------------- */

void* SuspKnC_Com_Coeff1D_New(tInfo* inf, tSuspKnCCfg* cfg, const char* stem, int fr1)
{
    // The counter may already hold errors from elsewhere, so the checks below compare with this
    // starting value rather than with zero.
    const int E0 = errorCount();
    const std::string H = head(TextCoeff1D, cfg->SuspNo);
    tSuspKnCSideCfg side;
    if (!start(inf, cfg, stem, fr1, H, side))
        return nullptr;

    Table arg;
    arg.p = iGetTable(inf, (side.Prefix + "Arg0").c_str(), 1, &arg.rows);
    const int n = arg.p ? arg.rows : 0;
    const double argFac = iGetDoubleDef(inf, (side.Prefix + "Arg0.Fac2SI").c_str(), 1.0);
    if (errorCount() != E0 || n <= 0)
        return nullptr;
    // Scaled once before the force loop because the maps built there share this axis. With a
    // factor of 0.001 a point at -50 becomes -0.05, matching the qComp that Calc looks up.
    for (int i = 0; i < n; i++)
        arg.p[i] *= argFac;

    Selection sel;
    readSelection(inf, side, H, sel);
    if (errorCount() != E0)
        return nullptr;
    double fF[SUSP_NKIN], fT[SUSP_NKIN];
    readFrcTrqFactors(inf, side, sel, H, fF, fT);

    std::unique_ptr<tSuspKnCCoeff1D, Coeff1DDel> m(new tSuspKnCCoeff1D {});
    m->nOut = sel.nOut;
    for (int b = 0; b < sel.nOut; b++)
        m->out[b] = sel.out[b];

    for (int g = 0; g < SUSPKNC_NFRC; g++) {
        const std::string key = side.Prefix + OwnWord[g] + ".Data";
        Table t;
        t.p = iGetTableDef(inf, key.c_str(), nullptr, sel.nWords, &t.rows);
        // An absent key just means that this force has no compliance; a key that exists but yields
        // no table of the selected width is an error.
        if (!t.p) {
            if (iKeyExists(inf, key.c_str()))
                LogErrF(EC_Init, "%s: Can't get mapping data, %d columns, key '%s'", H.c_str(),
                        sel.nWords, key.c_str());
            continue;
        }
        // The rows belong to the Arg0 points one by one, so both counts must agree; nothing is
        // interpolated here.
        if (t.rows != n) {
            LogErrF(EC_Init,
                    "%s: Wrong mapping dimension, found %d points in %d columns, expected %d, "
                    "key '%s'",
                    H.c_str(), t.rows, sel.nWords, n, key.c_str());
            continue;
        }
        // One grid point per argument value, holding nOut values in selection order b, not in
        // coordinate order. Calc relies on that order when it pairs v[b] with out[b].
        std::unique_ptr<MData, MDataDel> md(MData_New(n, 1, 0, sel.nOut));
        if (!md) {
            LogErrF(EC_Init, "%s: Can't create mapping input variable, key '%s'", H.c_str(),
                    key.c_str());
            continue;
        }
        for (int i = 0; i < n; i++) {
            MData_SetX1Value(md.get(), i, arg.p[i]);
            double v[SUSP_NKIN] = {};
            for (int b = 0; b < sel.nOut; b++) {
                const int k = sel.out[b];
                v[k] = t.at(i, sel.col[k]) * (isTorque(g) ? fT[k] : fF[k]);
                // The sign depends on both coordinate and force, so it is applied per table,
                // before the rotation conversion.
                if (side.Mirror)
                    v[k] *= side.Sign[k][g];
            }
            convertRot(side, sel, v);
            for (int b = 0; b < sel.nOut; b++)
                MData_SetValue(md.get(), i, 0, 0, b, v[sel.out[b]]);
        }
        // Entries are packed and remember their force: tables for Frc.y and Trq.z alone give two
        // entries with force 1 and 5. The entry is counted before its map is created, so Delete
        // and Calc must cope with an empty coeff.
        tSuspKnCCoeff1DMap& e = m->map[m->nMap++];
        e.force = g;
        e.coeff = LinMap_NewFromMData(md.get(), 0);
        if (!e.coeff)
            LogErrF(EC_Init, "%s: Can't create coefficient mapping, key '%s'", H.c_str(),
                    key.c_str());
    }
    if (m->nMap == 0)
        LogErrF(EC_Init, "%s: No compliance force selected, keys '%s*'", H.c_str(), stem);
    // Errors in the loop do not stop it, so that faults of several forces are reported in one run.
    // Here the record is dropped together with the maps already built.
    if (errorCount() != E0)
        return nullptr;
    return m.release();
}

int SuspKnC_Com_Coeff1D_Calc(void* model, tSuspKnCIF* own, tSuspKnCIF*, double dt)
{
    auto* m = static_cast<tSuspKnCCoeff1D*>(model);
    if (dt <= 0.0) {
        for (int i = 0; i < m->nMap; i++)
            for (double& s : m->map[i].lag)
                s = 0.0;
        return 0;
    }
    double u[SUSPKNC_NFRC];
    inputs(own, u);
    // Each force has its own lag states, applied to the product of coefficient and force. A change
    // of compression is therefore smoothed just like a change of force.
    for (int i = 0; i < m->nMap; i++) {
        tSuspKnCCoeff1DMap& e = m->map[i];
        if (!e.coeff)
            continue;
        double v[SUSP_NKIN];
        LinMap_EvalVec(e.coeff, own->qComp, v);
        const double f = u[e.force];
        // The lag state is indexed by output position b, while Com needs the coordinate out[b]. A
        // coefficient of 2e-6 at the current compression and a force of 1500 give a target of
        // 0.003.
        for (int b = 0; b < m->nOut; b++)
            own->Com[m->out[b]] += lag(e.lag[b], v[b] * f, dt);
    }
    return 0;
}

void SuspKnC_Com_Coeff1D_Delete(void* model)
{
    auto* m = static_cast<tSuspKnCCoeff1D*>(model);
    if (!m)
        return;
    // The record owns its maps, so they go first; after the delete their pointers would be lost.
    for (int i = 0; i < m->nMap; i++)
        LinMap_Delete(m->map[i].coeff);
    delete m;
}

/* ---------------- registration ---------------- */

int SuspKnC_Com_CoeffConstFr1_Register(void)
{
    static const char* const Names[] = {"CoeffConstFr1"};
    return registerCom(Names, 1, &coeffConstNewSlot<1>, &SuspKnC_Com_CoeffConst_Calc,
                       &SuspKnC_Com_CoeffConst_Delete);
}

int SuspKnC_Com_CoeffConstFr2_Register(void)
{
    static const char* const Names[] = {"CoeffConstFr2"};
    return registerCom(Names, 1, &coeffConstNewSlot<0>, &SuspKnC_Com_CoeffConst_Calc,
                       &SuspKnC_Com_CoeffConst_Delete);
}

int SuspKnC_Com_Coeff1DFr1_Register(void)
{
    // Both names lead to the same functions, so data sets may use either one.
    static const char* const Names[] = {"CoeffLinFr1", "Coeff1DFr1"};
    return registerCom(Names, 2, &coeff1DNewSlot<1>, &SuspKnC_Com_Coeff1D_Calc,
                       &SuspKnC_Com_Coeff1D_Delete);
}

int SuspKnC_Com_Coeff1DFr2_Register(void)
{
    static const char* const Names[] = {"CoeffLinFr2", "Coeff1DFr2"};
    return registerCom(Names, 2, &coeff1DNewSlot<0>, &SuspKnC_Com_Coeff1D_Calc,
                       &SuspKnC_Com_Coeff1D_Delete);
}

/*
 * Compliance kinds that map displacements directly: "Displace1D" over one force of the own or
 * the opposite corner (older style "DisplaceLin" and the newer style), and "Displace2D" over the
 * own compression, steering coordinate or force together with a force.
 *
 * New and Delete run in the test-run start and end threads, Calc in the simulation thread.
 */
#include "vehicle/SuspKnCComInt.h"

#include "base/Log.h"
#include "base/Utils.h"
#include "numerics/LinMap.h"
#include "numerics/MData.h"
#include "params/InfoAccess.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace knccom;

namespace {

// Lets unique_ptr release the temporary data on the early returns of New.
struct MDataDel {
    void operator()(MData* m) const { MData_Delete(m); }
};
// Uses the same function as the Delete slot, so an early return in New frees a half-built model
// the way a finished one is freed.
struct Displace1DDel {
    void operator()(tSuspKnCDisplace1D* m) const { SuspKnC_Com_Displace1D_Delete(m); }
};
struct Displace2DDel {
    void operator()(tSuspKnCDisplace2D* m) const { SuspKnC_Com_Displace2D_Delete(m); }
};

/* Word number i (from 0) of s, "" when there is none. */
std::string nthWord(const char* s, int i)
{
    // i counts down to the wanted word: nthWord("Displace1DFr1 1", 1) gives "1". A null s skips
    // the loop, and the result is a copy independent of s.
    const char *ws = nullptr, *we = nullptr;
    for (const char* p = s; p && Str_NextWord(p, &ws, &we); p = we)
        if (i-- == 0)
            return std::string(ws, static_cast<size_t>(we - ws));
    return std::string();
}

// Indices outside 0 to 5 fall through to the damper force, so an unsupported index must be refused
// in New; nothing here reports it.
inline double forceOf(const tSuspKnCIF* r, int force)
{
    switch (force) {
    case 0: case 1: case 2: return r->Frc2WC[force];
    case 3: case 4: case 5: return r->Trq2WC[force - 3];
    default: return r->FrcDamp;
    }
}

/* Reads a one-column argument table scaled by its factor key; empty after a failed read. */
std::vector<double> readAxis(tInfo* inf, const std::string& key)
{
    Table t;
    t.p = iGetTable(inf, key.c_str(), 1, &t.rows);
    std::vector<double> x;
    if (!t.p)
        return x;
    // The factor converts the axis to SI before it is compared, reflected or stored: -10, 0, 10
    // with a factor of 1000 becomes -10000, 0, 10000.
    const double fac = iGetDoubleDef(inf, (key + ".Fac2SI").c_str(), 1.0);
    x.reserve(static_cast<size_t>(t.rows));
    for (int i = 0; i < t.rows; i++)
        x.push_back(t.p[i] * fac);
    return x;
}

bool equidistant(const std::vector<double>& x)
{
    if (x.size() < 2)
        return false;
    const double d = x[1] - x[0];
    for (size_t i = 2; i < x.size(); i++)
        if (std::fabs(x[i] - x[i - 1] - d) > std::fabs(0.001 * d))
            return false;
    return true;
}

/* The data table of the selected columns scaled by the factors; rotations converted. The
 * result holds nOut values per row, row after row. */
std::vector<double> scaledRows(const Table& t, const Selection& sel, const double fac[SUSP_NKIN],
                               const tSuspKnCSideCfg& side)
{
    std::vector<double> rows(static_cast<size_t>(t.rows) * static_cast<size_t>(sel.nOut));
    for (int r = 0; r < t.rows; r++) {
        // Cleared for each row, because convertRot reads all three angles and unselected ones must
        // enter as 0.
        double v[SUSP_NKIN] = {};
        for (int b = 0; b < sel.nOut; b++) {
            const int k = sel.out[b];
            v[k] = t.at(r, sel.col[k]) * fac[k];
        }
        // Runs after scaling because the conversion takes sines and cosines of radians, and before
        // packing because it needs the angles at their coordinate indices. It mixes the three
        // angles, so columns cannot be converted one at a time.
        convertRot(side, sel, v);
        for (int b = 0; b < sel.nOut; b++)
            rows[static_cast<size_t>(r) * sel.nOut + b] = v[sel.out[b]];
    }
    return rows;
}

// The comparison is exact. A name registered below but absent here is handled as the older style,
// with its different sign rules and message head.
bool isNewerDisplace1D(std::string_view name)
{
    return name == "DisplaceLinearFr1" || name == "DisplaceLinearFr2" || name == "Displace1DFr1"
        || name == "Displace1DFr2";
}

// The New slot has no parameter for the force frame, so the choice is fixed at compile time and
// each registration picks its instance.
template <int Fr1>
void* displace1DNewSlot(tInfo* inf, tSuspKnCCfg* cfg, const char* kindKey, const char* stem)
{
    return SuspKnC_Com_Displace1D_New(inf, cfg, kindKey, stem, Fr1);
}
template <int Fr1>
void* displace2DNewSlot(tInfo* inf, tSuspKnCCfg* cfg, const char* kindKey, const char* stem)
{
    return SuspKnC_Com_Displace2D_New(inf, cfg, kindKey, stem, Fr1);
}

} // namespace

/* ---------------- Displace1D ---------------- */

void* SuspKnC_Com_Displace1D_New(tInfo* inf, tSuspKnCCfg* cfg, const char* kindKey,
                                 const char* stem, int fr1)
{
    // Taken before the first read; the comparisons below reject the model if an error was logged
    // in between, even by a helper that returns nothing.
    const int E0 = errorCount();
    cfg->FrcFrame = fr1 ? 2 : 0;
    const char* value = kindKey ? iGetStringDef(inf, kindKey, nullptr) : nullptr;
    const std::string name = nthWord(value, 0);
    if (name.empty()) {
        LogErrF(EC_Init, "Missing Parameter for %s", kindKey ? kindKey : "");
        return nullptr;
    }
    const std::string verWord = nthWord(value, 1);
    const long version = std::strtol(verWord.c_str(), nullptr, 10);   /* none: 0 */

    const bool newer = isNewerDisplace1D(name);
    // The second word matters for the newer names alone; with an older name it is parsed and then
    // ignored.
    if (newer && (version < 0 || version > 1)) {
        LogErrF(EC_Init, "%s: Unsupported version (got %ld, expected 0..%d)", TextDisplace1D,
                version, 1);
        return nullptr;
    }
    const std::string H = head(newer ? TextDisplace1D : TextDisplaceLin, cfg->SuspNo);
    tSuspKnCSideCfg side;
    if (!start(inf, cfg, stem, fr1, H, side))
        return nullptr;
    // The older style keeps the signs that start has read, since its sign rule below depends on
    // the force as well as on the output.
    if (newer)
        setReflectSigns(side);

    std::unique_ptr<tSuspKnCDisplace1D, Displace1DDel> m(new tSuspKnCDisplace1D {});
    const std::string argKey = side.Prefix + "Arg";
    const char* arg = iGetString(inf, argKey.c_str());
    if (!arg)
        return nullptr;
    const std::string word = nthWord(arg, 0);
    // An empty argument gives an empty word, which matches no force and ends in the message below.
    m->force = SuspKnC_ForceIndex(word.c_str(), &m->opposite);
    if (m->force < 0) {
        LogErrF(EC_Init, "%s: Unsupported force argument '%s', key '%s'", H.c_str(), word.c_str(),
                argKey.c_str());
        return nullptr;
    }
    // The sign tables have seven entries, 0 to 6, so the damper code 7 must become 6 before
    // Reverse or Sign is indexed further down.
    if (m->force == 7)
        m->force = 6;

    const std::vector<double> x = readAxis(inf, side.Prefix + "Arg0");
    Selection sel;
    // The result is not tested here: a missing selection has been logged, so the count check below
    // stops the setup after both the axis and the names have been examined.
    readSelection(inf, side, H, sel);
    if (errorCount() != E0 || x.empty())
        return nullptr;
    const int n = static_cast<int>(x.size());

    double fac[SUSP_NKIN];
    for (double& f : fac)
        f = 1.0;
    // Factors start at 1 and stay there when the key is missing or does not hold exactly one row;
    // this call logs nothing about the row count.
    readFactors(inf, side.Prefix + "Data.Fac2SI", sel, fac, H, false);
    m->nOut = sel.nOut;
    for (int b = 0; b < sel.nOut; b++)
        m->out[b] = sel.out[b];

    const std::string dataKey = side.Prefix + "Data";
    Table t;
    t.p = iGetTableDef(inf, dataKey.c_str(), nullptr, sel.nWords, &t.rows);
    if (!t.p) {
        LogErrF(EC_Init, "%s: Can't get mapping data, %d columns, key '%s'", H.c_str(), sel.nWords,
                dataKey.c_str());
        return nullptr;
    }
    // Row i of the data belongs to argument value i, so the two lengths have to agree before the
    // loop below indexes both with the same number.
    if (t.rows != n) {
        LogErrF(EC_Init,
                "%s: Wrong mapping dimension, found %d rows in %d columns, expected %d rows, "
                "key '%s'",
                H.c_str(), t.rows, sel.nWords, n, dataKey.c_str());
        return nullptr;
    }
    std::unique_ptr<MData, MDataDel> md(MData_New(n, 1, 0, sel.nOut));
    if (!md) {
        LogErrF(EC_Init, "%s: Can't create mapping input variable, key '%s'", H.c_str(),
                dataKey.c_str());
        return nullptr;
    }

    /* Newer style on the other side: the data at -F serve the force F (axis reflected, values
     * reversed); outputs take their own mirror sign. The older style only signs the values. */
    const bool reverse = newer && side.Mirror && side.Reverse[m->force];
    double sign[SUSP_NKIN];
    for (int k = 0; k < SUSP_NKIN; k++) {
        // In the older style, mirroring and an opposite force cancel: the sign applies when
        // exactly one of them holds. A mirrored corner driven by the opposite corner's force
        // therefore keeps +1.
        if (newer)
            sign[k] = side.Mirror ? SignOut[k] : 1.0;
        else
            sign[k] = (side.Mirror != 0) != (m->opposite != 0) ? side.Sign[k][m->force] : 1.0;
    }
    // Folding the signs into the factors lets scaledRows apply both in one multiplication, ahead
    // of the rotation conversion.
    for (int b = 0; b < sel.nOut; b++)
        fac[sel.out[b]] *= sign[sel.out[b]];
    const std::vector<double> rows = scaledRows(t, sel, fac, side);
    // Negating an ascending axis makes it descending, so it is also read backwards. With x =
    // {-1000, 0, 3000} the reflected axis is {-3000, 0, 1000}, and row 2 moves to the first point.
    for (int i = 0; i < n; i++) {
        const int src = reverse ? n - 1 - i : i;
        MData_SetX1Value(md.get(), i, reverse ? -x[static_cast<size_t>(src)] : x[static_cast<size_t>(i)]);
        for (int b = 0; b < sel.nOut; b++)
            MData_SetValue(md.get(), i, 0, 0, b, rows[static_cast<size_t>(src) * sel.nOut + b]);
    }
    m->disp = LinMap_NewFromMData(md.get(), 0);
    if (!m->disp)
        LogErrF(EC_Init, "%s: Can't create coefficient mapping, key '%s'", H.c_str(),
                dataKey.c_str());
    // Also rejects errors logged while reading factors or building the map; the model and its map
    // are then freed by the unique_ptr.
    if (errorCount() != E0)
        return nullptr;
    // Ownership passes to the caller, who returns the pointer through the Delete slot.
    return m.release();
}

int SuspKnC_Com_Displace1D_Calc(void* model, tSuspKnCIF* own, tSuspKnCIF* opp, double dt)
{
    auto* m = static_cast<tSuspKnCDisplace1D*>(model);
    // A step of zero or less resets the lag states and leaves Com untouched, so the next real step
    // starts from zero deflection.
    if (dt <= 0.0) {
        for (double& s : m->lag)
            s = 0.0;
        return 0;
    }
    const double x = forceOf(m->opposite ? opp : own, m->force);
    double v[SUSP_NKIN];
    LinMap_EvalVec(m->disp, x, v);
    // Adds to Com, so contributions already there are kept. The lag states are indexed by output
    // position b, not by coordinate. With dt = 0.001 a step moves the state by 0.001 / 0.011,
    // about 9 % of the remaining distance.
    for (int b = 0; b < m->nOut; b++)
        own->Com[m->out[b]] += lag(m->lag[b], v[b], dt);
    return 0;
}

void SuspKnC_Com_Displace1D_Delete(void* model)
{
    auto* m = static_cast<tSuspKnCDisplace1D*>(model);
    if (!m)
        return;
    LinMap_Delete(m->disp);
    delete m;
}

/* ---------------- Displace2D ---------------- */

void* SuspKnC_Com_Displace2D_New(tInfo* inf, tSuspKnCCfg* cfg, const char*, const char* stem,
                                 int fr1)
{
    const int E0 = errorCount();
    const std::string H = head(TextDisplace2D, cfg->SuspNo);
    tSuspKnCSideCfg side;
    if (!start(inf, cfg, stem, fr1, H, side))
        return nullptr;
    setReflectSigns(side);

    std::unique_ptr<tSuspKnCDisplace2D, Displace2DDel> m(new tSuspKnCDisplace2D {});
    const std::string argKey = side.Prefix + "Arg";
    const char* arg = iGetString(inf, argKey.c_str());
    if (!arg)
        return nullptr;
    const std::string w0 = nthWord(arg, 0), w1 = nthWord(arg, 1);
    // The mode decides what Calc uses as first argument: 0 own compression, 1 own steering
    // coordinate, 2 own force.
    if (w0 == "steer") {
        m->mode = 1;
        m->steer = 1;
    } else if (w0 == "comp") {
        m->mode = 0;
        m->comp = 1;
    } else if (w0 == "Frc.x" || w0 == "Frc.y" || w0 == "Trq.x" || w0 == "Trq.y"
               || w0 == "Trq.z") {
        m->mode = 2;
        m->force = SuspKnC_ForceIndex(w0.c_str(), nullptr);
    } else {
        /* read on, so that the other faults are reported too */
        LogErrF(EC_Init, "%s: Unsupported first argument '%s', key '%s'", H.c_str(), w0.c_str(),
                argKey.c_str());
    }
    int opposite = 0;
    // Overwrites the index found for the first word below, after checking that the two agree.
    int f1 = SuspKnC_ForceIndex(w1.c_str(), &opposite);
    if (f1 == 7)
        f1 = 6;
    // In mode 2 a single index serves both corners, so both words must name the same component:
    // "Frc.y FrcOpp.y" is accepted, "Frc.y FrcOpp.x" is refused.
    if (f1 < 0 || (m->mode == 2 && f1 != m->force)) {
        LogErrF(EC_Init, "%s: Unsupported force argument '%s', key '%s'", H.c_str(), w1.c_str(),
                argKey.c_str());
        return nullptr;
    }
    m->opposite = opposite;
    m->force = f1;

    const std::string k0 = side.Prefix + "Arg0", k1 = side.Prefix + "Arg1";
    std::vector<double> x1 = readAxis(inf, k0);
    if (x1.size() < 2) {
        LogErrF(EC_Init, "%s: first argument must have as minimum 2 values, key '%s'", H.c_str(),
                k0.c_str());
        return nullptr;
    }
    std::vector<double> x2 = readAxis(inf, k1);
    if (x2.size() < 2) {
        LogErrF(EC_Init, "%s: second argument must have as minimum 2 values, key '%s'",
                H.c_str(), k1.c_str());
        return nullptr;
    }
    Selection sel;
    // Returns at once on a missing selection, unlike the one-dimensional kind, which waits for its
    // count check.
    if (!readSelection(inf, side, H, sel))
        return nullptr;
    double fac[SUSP_NKIN];
    for (double& f : fac)
        f = 1.0;
    readFactors(inf, side.Prefix + "Data.Fac2SI", sel, fac, H, false);
    m->nOut = sel.nOut;
    for (int b = 0; b < sel.nOut; b++)
        m->out[b] = sel.out[b];

    const int N1 = static_cast<int>(x1.size()), N2 = static_cast<int>(x2.size());
    const std::string dataKey = side.Prefix + "Data";
    Table t;
    t.p = iGetTableDef(inf, dataKey.c_str(), nullptr, sel.nWords, &t.rows);
    if (!t.p) {
        LogErrF(EC_Init, "%s: Can't get mapping data, %d columns, key '%s'", H.c_str(), sel.nWords,
                dataKey.c_str());
        return nullptr;
    }
    // The product is formed in 64 bits, so two long axes cannot overflow int and match the row
    // count by accident.
    if (static_cast<long long>(t.rows) != static_cast<long long>(N1) * N2) {
        LogErrF(EC_Init,
                "%s: Wrong mapping dimension, found %d points in %d columns, expected %d x %d = "
                "%lld, key '%s'",
                H.c_str(), t.rows, sel.nWords, N1, N2, static_cast<long long>(N1) * N2,
                dataKey.c_str());
        return nullptr;
    }
    std::unique_ptr<MData, MDataDel> md(MData_New(N1, N2, 0, sel.nOut));
    if (!md) {
        LogErrF(EC_Init, "%s: Can't create mapping", H.c_str());
        return nullptr;
    }
    // Evenness is judged on the axes as read; reflection reverses the order of the steps but not
    // their sizes.
    const int eq1 = equidistant(x1), eq2 = equidistant(x2);

    /* On the other side the steering axis and the reversed forces are reflected; the
     * compression axis never is. */
    const bool rev1 = side.Mirror && (m->steer || (m->mode == 2 && side.Reverse[m->force]));
    // In mode 2 both axes are reflected or neither is, as they share the force index. With
    // steering and Frc.x, index 0, the steering axis alone is reflected.
    const bool rev2 = side.Mirror && side.Reverse[m->force];
    // Negating rx and rz together gives the same result before or after the rotation conversion,
    // so the signs can go into the factors.
    if (side.Mirror)
        for (int b = 0; b < sel.nOut; b++)
            fac[sel.out[b]] *= SignOut[sel.out[b]];
    const std::vector<double> rows = scaledRows(t, sel, fac, side);
    for (int i = 0; i < N1; i++)
        MData_SetX1Value(md.get(), i, rev1 ? -x1[static_cast<size_t>(N1 - 1 - i)]
                                           : x1[static_cast<size_t>(i)]);
    for (int j = 0; j < N2; j++)
        MData_SetX2Value(md.get(), j, rev2 ? -x2[static_cast<size_t>(N2 - 1 - j)]
                                           : x2[static_cast<size_t>(j)]);
    // The second argument runs fastest in the data: with N1 = 3 and N2 = 4, point (2, 1) is row 9.
    // With both axes reflected, point (0, 0) takes si = 2 and sj = 3, which is row 11, the last
    // one.
    for (int i = 0; i < N1; i++) {
        const int si = rev1 ? N1 - 1 - i : i;
        for (int j = 0; j < N2; j++) {
            const int sj = rev2 ? N2 - 1 - j : j;
            const size_t r = static_cast<size_t>(si) * N2 + sj;
            for (int b = 0; b < sel.nOut; b++)
                MData_SetValue(md.get(), i, j, 0, b, rows[r * sel.nOut + b]);
        }
    }
    m->disp = LinMap2D_NewFromMData(md.get(), eq1, eq2);
    if (!m->disp)
        LogErrF(EC_Init, "%s: Can't create mapping (2nd)", H.c_str());
    // An unsupported first argument, logged above without a return, is rejected here.
    if (errorCount() != E0)
        return nullptr;
    return m.release();
}

int SuspKnC_Com_Displace2D_Calc(void* model, tSuspKnCIF* own, tSuspKnCIF* opp, double dt)
{
    auto* m = static_cast<tSuspKnCDisplace2D*>(model);
    if (dt <= 0.0) {
        for (double& s : m->lag)
            s = 0.0;
        return 0;
    }
    double a1, a2;
    // Here the corners are fixed, own first and opposite second, and the opposite flag is not
    // consulted.
    if (m->mode == 2) {
        a1 = forceOf(own, m->force);
        a2 = forceOf(opp, m->force);
    } else {
        a1 = m->mode == 1 ? own->qSteer : own->qComp;
        a2 = forceOf(m->opposite ? opp : own, m->force);
    }
    double v[SUSP_NKIN];
    /* a map of one value keeps it outside the vector table */
    if (m->nOut == 1)
        v[0] = LinMap2D_Eval(m->disp, a1, a2);
    else
        LinMap2D_EvalVec(m->disp, a1, a2, v);
    // The map yields values in the order of out, so b links value, lag state and target
    // coordinate.
    for (int b = 0; b < m->nOut; b++)
        own->Com[m->out[b]] += lag(m->lag[b], v[b], dt);
    return 0;
}

void SuspKnC_Com_Displace2D_Delete(void* model)
{
    auto* m = static_cast<tSuspKnCDisplace2D*>(model);
    if (!m)
        return;
    LinMap2D_Delete(m->disp);
    delete m;
}

/* ---------------- registration ---------------- */

int SuspKnC_Com_Displace1DFr1_Register(void)
{
    // The first name is the older style and the other two the newer one. They share these slots,
    // and New tells them apart by the name it reads from the parameters.
    static const char* const Names[] = {"DisplaceLinFr1", "DisplaceLinearFr1", "Displace1DFr1"};
    return registerCom(Names, 3, &displace1DNewSlot<1>, &SuspKnC_Com_Displace1D_Calc,
                       &SuspKnC_Com_Displace1D_Delete);
}

int SuspKnC_Com_Displace1DFr2_Register(void)
{
    // Same kinds with the template argument 0, which makes New write FrcFrame 0 instead of 2.
    static const char* const Names[] = {"DisplaceLinFr2", "DisplaceLinearFr2", "Displace1DFr2"};
    return registerCom(Names, 3, &displace1DNewSlot<0>, &SuspKnC_Com_Displace1D_Calc,
                       &SuspKnC_Com_Displace1D_Delete);
}

int SuspKnC_Com_Displace2DFr1_Register(void)
{
    static const char* const Names[] = {"Displace2DFr1"};
    return registerCom(Names, 1, &displace2DNewSlot<1>, &SuspKnC_Com_Displace2D_Calc,
                       &SuspKnC_Com_Displace2D_Delete);
}

int SuspKnC_Com_Displace2DFr2_Register(void)
{
    static const char* const Names[] = {"Displace2DFr2"};
    return registerCom(Names, 1, &displace2DNewSlot<0>, &SuspKnC_Com_Displace2D_Calc,
                       &SuspKnC_Com_Displace2D_Delete);
}

/*
 * Kinematics kind MapNL: the ten kinematic quantities of a corner from nonlinear 1-D and 2-D
 * characteristics over the own compression, the steering and the opposite compression. New
 * reads the characteristics, reflects them for the other side and resamples them to equidistant
 * axes once, so that Calc only evaluates.
 */
#include "vehicle/SuspKnC.h"

#include "base/Log.h"
#include "base/Model.h"
#include "numerics/MData.h"
#include "numerics/SplineMap.h"
#include "params/FileIdent.h"
#include "params/InfoAccess.h"
#include "vehicle/SuspMBSMap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct MDataDel {
    void operator()(MData* md) const { MData_Delete(md); }
};
using MDataPtr = std::unique_ptr<MData, MDataDel>;

// Lets each early return of SuspKnC_MapNL_New free the record together with the maps built so far.
struct MapNLDel {
    void operator()(tSuspKinMapNL* m) const { SuspKnC_MapNL_Delete(m); }
};

// Adds the errors of the parameter layer to those of the log. readMap returns no status; it
// compares this sum with the value at its start to find out whether anything failed in between.
int errorCount()
{
    return iGetErrorCount() + Log_nError.load();
}

// Splits at white space; a null or blank string gives an empty list.
std::vector<std::string> words(const char* s)
{
    std::vector<std::string> w;
    std::istringstream in(s ? s : "");
    std::string t;
    while (in >> t)
        w.push_back(t);
    return w;
}

/* A column-ordered table of the parameter layer, freed on leaving. */
struct Table {
    // The pointer is released with std::free, so copying is disabled: two owners would free the
    // same block. Columns lie one after the other, so with 12 rows the value at row 3, column 2
    // has the index 2 * 12 + 3 = 27.
    double* p = nullptr;
    int rows = 0;
    Table() = default;
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    ~Table() { std::free(p); }
    double at(int r, int c) const { return p[static_cast<size_t>(c) * rows + r]; }
};

/* What one map reads: its argument tables, its data key, its slope keys (first and second
 * argument) and whether it is the first 1-D map (which has the tz default). */
struct MapKeys {
    bool twoD = false;
    bool first1D = false;
    // Set when the map's steering axis has to be turned round for a mirrored side; it has no
    // effect while the side is not mirrored.
    bool reverse = false;
    std::string argDigit[2];
    std::string data;
    std::string slope[2];
};

/* Per quantity: data column (-1 none), factor, offset, slopes over the two arguments. */
struct Column {
    int col = -1;
    // off, s1 and s2 are stored already multiplied by fac, so they are added to the scaled value
    // directly.
    double fac = 1.0, off = 0.0, s1 = 0.0, s2 = 0.0;
    int nSlope = 0;
};

/* Reads a one-row table over the columns; false when missing or refused. */
bool readRow(tInfo* inf, const std::string& key, int nWords, const std::string& H, Table& t)
{
    // A missing key is no error here and leaves the caller's defaults. A table with more than one
    // row is logged, which the later comparison of error counts turns into a failure of the map.
    t.p = iGetTableDef(inf, key.c_str(), nullptr, nWords, &t.rows);
    if (!t.p)
        return false;
    if (t.rows != 1) {
        LogErrF(EC_Init, "%s: Wrong number of values, key '%s'", H.c_str(), key.c_str());
        return false;
    }
    return true;
}

// Tests neighbouring points along the first argument, only on the middle line of the second: with
// 5 points there, ib is 2. Each violation is logged on its own, and readMap then gives up through
// the error count.
void checkMonotonous(const MData* md, int k, const char* what, bool increasing,
                     const std::string& H)
{
    const int na = MData_GetX1Count(md), nb = MData_GetX2Count(md), ib = nb / 2;
    for (int i = 0; i + 1 < na; i++) {
        const double a = MData_GetValue(md, i, ib, 0, k), b = MData_GetValue(md, i + 1, ib, 0, k);
        // The comparisons are negated so that equal neighbours and NaN values are reported too.
        if (increasing ? !(b > a) : !(b < a))
            LogErrF(EC_Init, "%s: %s is not %s monotonously [%g (%d,%d) .. %g (%d,%d)],",
                    H.c_str(), what, increasing ? "increasing" : "decreasing", a, i, ib, b, i + 1,
                    ib);
    }
}

/* Reads one map as the keys say into a final equidistant spline map (1-D or 2-D by keys). */
void readMap(tInfo* inf, const tSuspKnCSideCfg& side, const std::string& H, const MapKeys& K,
             SplineMap** out1, SplineMap2D** out2)
{
    // On any failure the output pointer keeps its null from the allocation, and the cause is found
    // only in the log; Calc tests the pointers before using them.
    const int E0 = errorCount();
    const std::string& P = side.Prefix;
    std::vector<double> ax[2];
    const int nArg = K.twoD ? 2 : 1;
    for (int a = 0; a < nArg; a++) {
        const std::string key = P + "Arg" + K.argDigit[a];
        const double fac = iGetDoubleDef(inf, (key + ".Fac2SI").c_str(), 1.0);
        Table t;
        t.p = iGetTable(inf, key.c_str(), 1, &t.rows);
        if (!t.p)
            return;
        // The limit applies to each argument, so a 2-D map needs at least 4 x 4 points.
        if (t.rows < 4) {
            LogErrF(EC_Init, "%s: Too few points for Arg%s, key '%s'", H.c_str(),
                    K.argDigit[a].c_str(), key.c_str());
            return;
        }
        for (int r = 0; r < t.rows; r++)
            ax[a].push_back(t.at(r, 0) * fac);
    }

    const std::string D = P + K.data;
    const std::vector<std::string> names = words(iGetStringDef(inf, (D + ".Name").c_str(), ""));
    const int nWords = static_cast<int>(names.size());
    Column q[SUSP_NKIN];
    bool any = false;
    for (int c = 0; c < nWords; c++) {
        // A word that names no quantity is skipped but still occupies its column, so nWords
        // remains the width of all the tables. If a name occurs twice, the last column wins.
        const int k = SuspKnC_KinQuantIndex(names[static_cast<size_t>(c)].c_str());
        if (k >= 0) {
            q[k].col = c;
            any = true;
        }
    }
    // Reading goes on after this message so that further errors of the same map appear in the same
    // run; the count comparison below ends it.
    if (!any)
        LogErrF(EC_Init, "%s: No coordinate selected, key '%s'", H.c_str(), (D + ".Name").c_str());
    if (nWords > 0) {
        Table t;
        // The factor has to be read before the offset and the slopes, because both are given in
        // the unit of the data column: with a factor of 0.001, an offset of 5 becomes 0.005.
        if (readRow(inf, D + ".Fac2SI", nWords, H, t))
            for (Column& c : q)
                if (c.col >= 0)
                    c.fac = t.at(0, c.col);
        Table o;
        if (readRow(inf, D + ".Offset", nWords, H, o))
            for (Column& c : q)
                if (c.col >= 0)
                    c.off = o.at(0, c.col) * c.fac;
        for (int a = 0; a < nArg; a++) {
            Table s;
            if (!readRow(inf, D + ".dArg" + K.slope[a], nWords, H, s))
                continue;
            for (Column& c : q) {
                if (c.col < 0)
                    continue;
                /* a 1-D map's argument lies on x2 of its grid */
                (a == 1 || !K.twoD ? c.s2 : c.s1) = s.at(0, c.col) * c.fac;
                c.nSlope++;
            }
        }
    }
    // Stops before the data table is read if anything above was logged, including errors counted
    // by the parameter layer itself.
    if (errorCount() != E0)
        return;

    const std::string dataKey = D;
    Table t;
    if (nWords > 0)
        t.p = iGetTableDef(inf, dataKey.c_str(), nullptr, nWords, &t.rows);
    if (!t.p) {
        LogErrF(EC_Init, "%s: Can't get mapping data, %d columns, key '%s'", H.c_str(), nWords,
                dataKey.c_str());
        return;
    }
    const int na = static_cast<int>(ax[0].size());
    const int nb = K.twoD ? static_cast<int>(ax[1].size()) : 1;
    // A 1-D map is held as a grid of 1 x na with its argument on x2. The mirroring reverses only
    // x2, so it can treat a 1-D steering map and the steering axis of a 2-D map alike.
    const int n1 = K.twoD ? na : 1, n2 = K.twoD ? nb : na;
    // The table must be complete: 5 by 4 argument points need exactly 20 rows.
    if (t.rows != na * nb) {
        LogErrF(EC_Init,
                "%s: Wrong mapping dimension, found %d points in %d columns, expected %d x %d = "
                "%d, key '%s'",
                H.c_str(), t.rows, nWords, K.twoD ? na : 1, K.twoD ? nb : na, na * nb,
                dataKey.c_str());
        return;
    }
    MDataPtr md(MData_New(n1, n2, 0, SUSP_NKIN));
    if (!md) {
        LogErrF(EC_Init, "%s: Can't create mapping", H.c_str());
        return;
    }
    for (int i = 0; i < n1; i++)
        MData_SetX1Value(md.get(), i, K.twoD ? ax[0][static_cast<size_t>(i)] : 0.0);
    for (int j = 0; j < n2; j++)
        MData_SetX2Value(md.get(), j, K.twoD ? ax[1][static_cast<size_t>(j)]
                                             : ax[0][static_cast<size_t>(j)]);
    // The further 1-D maps are corrections that Calc adds to the first map, so their missing
    // columns must stay 0. A second 2-D map may have the defaults, because Calc subtracts a
    // reference at the same compression and the default tz = x1 cancels out.
    const bool withDefaults = K.twoD || K.first1D;
    for (int i = 0; i < n1; i++) {
        for (int j = 0; j < n2; j++) {
            const double x1 = MData_GetX1Value(md.get(), i), x2 = MData_GetX2Value(md.get(), j);
            // The second argument runs fastest: with nb = 4, the point i = 2, j = 1 is in row 9.
            const int row = K.twoD ? i * nb + j : j;
            double v[SUSP_NKIN] = {};
            for (int k = 0; k < SUSP_NKIN; k++) {
                const Column& c = q[k];
                if (c.col >= 0)
                    v[k] = t.at(row, c.col) * c.fac + c.off + c.s1 * x1 + c.s2 * x2;
            }
            // The angles are converted point by point after scaling, offset and slopes, so that
            // mirroring, splines and Calc deal with the zxy order only.
            if (side.RotOrder == SUSP_ROT_ZYX)
                SuspKnC_RotZyxToZxy(v + SUSP_RX);
            if (withDefaults) {
                const Column& z = q[SUSP_TZ];
                // In a 2-D map a missing tz column makes tz equal to the first argument, the own
                // compression.
                if (z.col < 0)
                    v[SUSP_TZ] = (K.twoD ? x1 : 0.0) + z.off + z.s1 * x1 + z.s2 * x2;
                // Runs after tz is settled, since missing lengths derive from it: tz = 0.02 gives
                // -0.02 for spring, damper and buffer and +0.02 for the stabilizer.
                for (int k = 6; k < SUSP_NKIN; k++) {
                    const Column& c = q[k];
                    if (c.col >= 0)
                        continue;
                    if (c.nSlope > 0)
                        v[k] = c.off + c.s1 * x1 + c.s2 * x2;
                    else
                        v[k] = k == 9 ? c.off + v[SUSP_TZ] : c.off - v[SUSP_TZ];
                }
            }
            for (int k = 0; k < SUSP_NKIN; k++)
                MData_SetValue(md.get(), i, j, 0, k, v[k]);
        }
    }
    // The checks see the data as entered, before mirroring. Mirroring leaves the signs of these
    // five quantities and the first axis unchanged, so the result holds for both sides.
    if (K.twoD) {
        checkMonotonous(md.get(), SUSP_TZ, "compression tz", true, H);
        checkMonotonous(md.get(), 6, "spring length", false, H);
        checkMonotonous(md.get(), 7, "damper length", false, H);
        checkMonotonous(md.get(), 8, "buffer length", false, H);
        checkMonotonous(md.get(), 9, "stabilizer deflection", true, H);
    }
    if (errorCount() != E0)
        return;

    // The two functions below take over the grid and free it even when they fail. md must
    // therefore let go of it first, or it would be freed twice.
    MData* g = md.release();
    if (side.Mirror) {
        g = SuspKnC_MapNL_MirrorMap(g, K.reverse);
        if (!g) {
            LogErrF(EC_Init, "%s: Can't create mapping", H.c_str());
            return;
        }
    }
    // The grid must be resampled before the final spline is built, because the axes as read may
    // have uneven spacing.
    md.reset(SuspKnC_MapNL_ResampleMap(g, H.c_str()));
    if (!md)
        return;
    if (K.twoD) {
        *out2 = SplineMap2D_NewFromMData(md.get(), 1, 1);
        if (!*out2)
            LogErrF(EC_Init, "%s: Can't create 2D kinematics mapping (2nd)", H.c_str());
    } else {
        *out1 = SplineMap_NewFromMData(md.get(), 1);
        if (!*out1)
            LogErrF(EC_Init, "%s: Can't create 1D kinematics mapping (2nd)", H.c_str());
    }
}

void* newSlot(tInfo* inf, tSuspKnCCfg* cfg, const char* kindKey, const char* stem)
{
    return SuspKnC_MapNL_New(inf, cfg, kindKey, stem);
}

/* 1-D evaluation, and its value at the argument 0 subtracted. */
inline void eval1Rel(const SplineMap* m, double x, double* v, double* d)
{
    // With the value at 0 removed, the map contributes nothing at argument 0 and leaves the first
    // map's result unchanged there. The subtracted value is constant in x, so the derivative d
    // needs no correction.
    double v0[SUSP_NKIN], d0[SUSP_NKIN];
    SuspMBS_EvalMap1D(m, x, v, d);
    SuspMBS_EvalMap1D(m, 0.0, v0, d0);
    for (int k = 0; k < SUSP_NKIN; k++)
        v[k] -= v0[k];
}

} // namespace

// Everything starts as zero, so a partly built record can be deleted. A record left at kind 0
// makes Calc return without output.
tSuspKinMapNL* SuspKnC_MapNL_Alloc(int kind)
{
    auto* m = new tSuspKinMapNL {};
    m->kind = kind;
    return m;
}

// Accepts null. Slots that the kind does not use, or whose map failed to build, are still null and
// are passed on as such.
void SuspKnC_MapNL_Delete(void* model)
{
    auto* m = static_cast<tSuspKinMapNL*>(model);
    if (!m)
        return;
    for (SplineMap*& p : m->map1D)
        SplineMap_Delete(p);
    for (SplineMap2D*& p : m->map2D)
        SplineMap2D_Delete(p);
    delete m;
}

// Returns a new grid and takes ownership of md, which is freed on return even when nullptr comes
// back. Lateral shift, rx and rz change sign; the other quantities, including the lengths, keep
// theirs.
MData* SuspKnC_MapNL_MirrorMap(MData* md, int reverse)
{
    MDataPtr old(md);
    const int n1 = MData_GetX1Count(md), n2 = MData_GetX2Count(md);
    const int V = MData_GetVectorSize(md);
    MDataPtr m(MData_New(n1, n2, 0, V));
    if (!m)
        return nullptr;
    for (int i = 0; i < n1; i++)
        MData_SetX1Value(m.get(), i, MData_GetX1Value(md, i));
    // The axis is negated and also read backwards so that it stays ascending: -0.1, 0, 0.3 becomes
    // -0.3, 0, 0.1. The values below follow the same index change, which keeps each with its own
    // argument.
    for (int j = 0; j < n2; j++)
        MData_SetX2Value(m.get(), j, reverse ? -MData_GetX2Value(md, n2 - 1 - j)
                                             : MData_GetX2Value(md, j));
    for (int i = 0; i < n1; i++) {
        for (int j = 0; j < n2; j++) {
            const int sj = reverse ? n2 - 1 - j : j;
            for (int k = 0; k < V; k++) {
                const double s = k == SUSP_TY || k == SUSP_RX || k == SUSP_RZ ? -1.0 : 1.0;
                MData_SetValue(m.get(), i, j, 0, k, s * MData_GetValue(md, i, sj, 0, k));
            }
        }
    }
    return m.release();
}

// Puts a spline through the points as given and samples it at equal steps over the same range.
// Takes ownership of md; the caller owns the returned grid. nullptr means failure, which has been
// logged.
MData* SuspKnC_MapNL_ResampleMap(MData* md, const char* head)
{
    MDataPtr g(md);
    const int V = MData_GetVectorSize(md);
    // A 1-D map arrives with its argument on x2 and is turned here to lie on x1, where the 1-D
    // spline takes it.
    if (MData_GetX1Count(md) == 1 && MData_GetX2Count(md) > 1) {
        const int n = MData_GetX2Count(md);
        MDataPtr t(MData_New(n, 1, 0, V));
        if (!t) {
            LogErrF(EC_Init, "%s: Can't create mapping", head);
            return nullptr;
        }
        for (int i = 0; i < n; i++) {
            MData_SetX1Value(t.get(), i, MData_GetX2Value(md, i));
            for (int k = 0; k < V; k++)
                MData_SetValue(t.get(), i, 0, 0, k, MData_GetValue(md, 0, i, 0, k));
        }
        // The assignment frees the untransposed grid, so md must not be used from here on.
        g = std::move(t);
    }
    const int n1 = MData_GetX1Count(g.get()), n2 = MData_GetX2Count(g.get());
    const bool twoD = n2 > 1;
    // Each axis gets at least 17 points, and longer ones keep their count: 9 points become 17, 25
    // stay 25. This also keeps the divisors m1 - 1 and m2 - 1 below from being zero.
    const int m1 = n1 <= 16 ? 17 : n1, m2 = twoD ? (n2 <= 16 ? 17 : n2) : 1;
    std::vector<double> v(static_cast<size_t>(V));
    if (!twoD) {
        std::unique_ptr<SplineMap, void (*)(SplineMap*)> s(SplineMap_NewFromMData(g.get(), 0),
                                                           SplineMap_Delete);
        if (!s) {
            LogErrF(EC_Init, "%s: Can't create 1D kinematics mapping (1st)", head);
            return nullptr;
        }
        MDataPtr r(MData_New(m1, 1, 0, V));
        if (!r) {
            LogErrF(EC_Init, "%s: Can't create mapping", head);
            return nullptr;
        }
        const double a = MData_GetX1Value(g.get(), 0), b = MData_GetX1Value(g.get(), n1 - 1);
        for (int i = 0; i < m1; i++) {
            // Both ends of the range are kept: from -0.1 to 0.1 with 17 points the step is 0.0125.
            const double x = a + i * (b - a) / (m1 - 1);
            MData_SetX1Value(r.get(), i, x);
            SplineMap_EvalVec(s.get(), x, v.data());
            for (int k = 0; k < V; k++)
                MData_SetValue(r.get(), i, 0, 0, k, v[static_cast<size_t>(k)]);
        }
        return r.release();
    }
    std::unique_ptr<SplineMap2D, void (*)(SplineMap2D*)> s(SplineMap2D_NewFromMData(g.get(), 0, 0),
                                                           SplineMap2D_Delete);
    if (!s) {
        LogErrF(EC_Init, "%s: Can't create 2D kinematics mapping (1st)", head);
        return nullptr;
    }
    MDataPtr r(MData_New(m1, m2, 0, V));
    if (!r) {
        LogErrF(EC_Init, "%s: Can't create mapping", head);
        return nullptr;
    }
    const double a1 = MData_GetX1Value(g.get(), 0), b1 = MData_GetX1Value(g.get(), n1 - 1);
    const double a2 = MData_GetX2Value(g.get(), 0), b2 = MData_GetX2Value(g.get(), n2 - 1);
    // Both axes of the new grid are set first, because the loop below reads the evaluation points
    // back from it.
    for (int i = 0; i < m1; i++)
        MData_SetX1Value(r.get(), i, a1 + i * (b1 - a1) / (m1 - 1));
    for (int j = 0; j < m2; j++)
        MData_SetX2Value(r.get(), j, a2 + j * (b2 - a2) / (m2 - 1));
    for (int i = 0; i < m1; i++) {
        for (int j = 0; j < m2; j++) {
            SplineMap2D_EvalVec(s.get(), MData_GetX1Value(r.get(), i), MData_GetX2Value(r.get(), j),
                                v.data());
            for (int k = 0; k < V; k++)
                MData_SetValue(r.get(), i, j, 0, k, v[static_cast<size_t>(k)]);
        }
    }
    return r.release();
}

// Turns the words of the Arg key into a kind from 1 to 8, tells cfg which coordinates are needed,
// and reads the maps for that kind. nullptr is returned for refused settings; a failure inside
// readMap instead leaves that map null in the returned record, with the error in the log. The
// caller owns the record and frees it with SuspKnC_MapNL_Delete.
void* SuspKnC_MapNL_New(tInfo* inf, tSuspKnCCfg* cfg, const char*, const char* stem)
{
    int version = 0;
    if (FileIdent_Check(inf, "SuspKnC-*", 1, 2, &version) < 0)
        return nullptr;
    char hb[256];
    std::snprintf(hb, sizeof hb, "%s %s", "Suspension KnC 'MapNL'",
                  SuspCorner_CornerName(cfg->SuspNo));
    const std::string H = hb;
    tSuspKnCSideCfg side;
    SuspKnC_ReadSideCfg(inf, &side, cfg->SuspNo, stem);
    if (side.RotOrder == SUSP_ROT_REFUSED) {
        LogErrF(EC_Init, "%s: Model supports only RotOrder 'zyx' or 'zxy'", H.c_str());
        return nullptr;
    }
    // With both sides required, the result of SuspKnC_ReadSideCfg is 0 at this point and needs no
    // test.
    if (side.ValidSide != SUSP_SIDE_BOTH) {
        LogErrF(EC_Init, "%s: Model supports only ValidSide 'left+right'", H.c_str());
        return nullptr;
    }
    std::unique_ptr<tSuspKinMapNL, MapNLDel> m(SuspKnC_MapNL_Alloc(0));
    const std::string argKey = side.Prefix + "Arg";
    const char* arg = iGetString(inf, argKey.c_str());
    if (!arg)
        return nullptr;
    std::vector<std::string> w = words(arg);
    if (w.size() > 3)
        w.resize(4);   /* any count above three is refused below */
    // Version 1 spells the arguments differently, so its words are first rewritten to the newer
    // ones: "comp steer" becomes "compsteer", one 2-D map instead of two 1-D maps. The words
    // replaced are not all checked; with three words only their number counts.
    if (version == 1) {
        if (w.size() == 3) {
            w = {"compcomp", "steer"};
            m->legacy = 1;
        } else if (w.size() == 2 && w[1] == "comp") {
            w = {"compcomp"};
        } else if (w.size() == 2 && w[1] == "steer") {
            w = {"compsteer"};
        } else if (w.size() == 2) {
            w.resize(1);
        }
    }
    auto refuse = [&](const char* which, const std::string& word) {
        LogErrF(EC_Init, "%s: Unsupported %s argument '%s', key '%s'", H.c_str(), which,
                word.c_str(), argKey.c_str());
        return nullptr;
    };
    // Kinds 1 to 3 are sums of that many 1-D maps, kind 4 is one 2-D map, 5 and 6 add a 1-D map to
    // it, 7 and 8 a second 2-D map. Calc relies on this numbering, also in its loop bound.
    int kind = 0;
    if (w.size() == 1) {
        if (w[0] == "comp") {
            kind = 1;
        } else if (w[0] == "compcomp") {
            kind = 4;
        } else if (w[0] == "compsteer") {
            kind = 4;
            m->steer = 1;
        } else {
            return refuse("first", w[0]);
        }
    } else if (w.size() == 2) {
        if (w[0] == "comp") {
            if (w[1] == "comp")
                kind = 2;
            else if (w[1] == "steer") {
                kind = 2;
                m->steer = 1;
            } else
                return refuse("second", w[1]);
        } else if (w[0] == "compcomp") {
            if (w[1] == "steer")
                kind = 5;
            else if (w[1] == "compsteer")
                kind = 7;
            else
                return refuse("second", w[1]);
        } else if (w[0] == "compsteer") {
            if (w[1] == "comp") {
                kind = 6;
                // Set where the steering word comes before the opposite compression; for kind 3 it
                // decides which of maps 1 and 2 takes the steering.
                m->order = 1;
            } else if (w[1] == "compcomp")
                kind = 8;
            else
                return refuse("second", w[1]);
        } else {
            return refuse("first", w[0]);
        }
    } else if (w.size() == 3) {
        if (w[0] != "comp")
            return refuse("first", w[0]);
        if (w[1] == "comp") {
            if (w[2] != "steer")
                return refuse("third", w[2]);
            kind = 3;
        } else if (w[1] == "steer") {
            if (w[2] != "comp")
                return refuse("third", w[2]);
            kind = 3;
            m->order = 1;
        } else {
            return refuse("second", w[1]);
        }
    } else {
        LogErrF(EC_Init, "%s: Unsupported arguments, key '%s'", H.c_str(), argKey.c_str());
        return nullptr;
    }
    m->kind = kind;
    // From the words, only kinds 2 and 4 exist both with and without steering; the other kinds
    // listed here contain it by definition.
    if (kind == 3 || kind >= 5)
        m->steer = 1;
    bool usesSteer = false, usesOpp = false;
    for (size_t i = 0; i < w.size(); i++) {
        usesSteer |= w[i] == "steer" || w[i] == "compsteer";
        // The first "comp" is the own compression, so "comp" means the other wheel only from the
        // second word on: "comp steer" requests steering alone, "compsteer comp" requests both.
        usesOpp |= w[i] == "compcomp" || (i > 0 && w[i] == "comp");
    }
    if (usesSteer)
        cfg->Use_qSteer = 1;
    if (usesOpp)
        cfg->Use_qCompOpp = 1;

    // The rewritten three-word form numbers the keys of its 1-D map differently: data and slope
    // keys carry the digit 2 instead of 1.
    const std::string d1 = m->legacy ? "2" : "1";
    auto d = [&](int i) { return i == 0 ? std::string("0") : i == 1 ? d1 : std::string("2"); };
    /* which 1-D map takes the steering coordinate */
    int steer1D = -1;
    // Must agree with the choice of argument in Calc: the axis reversed here for a mirrored side
    // has to be the one that Calc evaluates over the steering.
    if (kind == 2 && m->steer)
        steer1D = 1;
    else if (kind == 3)
        steer1D = m->order ? 1 : 2;
    else if (kind == 5)
        steer1D = 1;
    for (int i = 0; i < 3; i++) {
        const bool want = (i == 0 && kind <= 3) || (i == 1 && (kind == 2 || kind == 3 ||
                                                               kind == 5 || kind == 6)) ||
                          (i == 2 && kind == 3);
        if (!want)
            continue;
        MapKeys K;
        K.first1D = i == 0;
        // In kinds 5 and 6 the 2-D map already uses Arg0 and Arg1, so the added 1-D map takes
        // Arg2. Its data still come from Data1 with slopes from Data1.dArg1, or from Data2 with
        // Data2.dArg2 in the legacy form.
        K.argDigit[0] = (kind == 5 || kind == 6) ? std::string("2") : d(i);
        K.data = i == 0 ? std::string("Data") : "Data" + d(i);
        K.slope[0] = d(i);
        K.reverse = i == steer1D;
        tSuspKnCSideCfg s = side;
        readMap(inf, s, H, K, &m->map1D[i], nullptr);
    }
    for (int i = 0; i < 2; i++) {
        if (kind < 4 || (i == 1 && kind < 7))
            continue;
        MapKeys K;
        K.twoD = true;
        // The first 2-D map reads Data over Arg0 and Arg1, the second reads Data1 over Arg2 and
        // Arg3.
        K.argDigit[0] = i == 0 ? "0" : "2";
        K.argDigit[1] = i == 0 ? "1" : "3";
        K.slope[0] = K.argDigit[0];
        K.slope[1] = K.argDigit[1];
        K.data = i == 0 ? "Data" : "Data1";
        // True where the second argument is the steering: the first map of kinds 4 with steer, 6
        // and 8, and the second map of kind 7. Calc has to make the same choice.
        K.reverse = (i == 0 && ((kind == 4 && m->steer) || kind == 6 || kind == 8)) ||
                    (i == 1 && kind == 7);
        tSuspKnCSideCfg s = side;
        readMap(inf, s, H, K, nullptr, &m->map2D[i]);
    }
    return m.release();
}

// The first map gives the base values and the derivative over the own compression; a second or
// third map adds a part that vanishes at its reference. dqSteer and dqCompOpp are written only if
// a map uses that coordinate, otherwise they keep the caller's contents.
int SuspKnC_MapNL_Calc(void* model, tSuspKnCIF* own, tSuspKnCIF* opp, double)
{
    const auto* m = static_cast<const tSuspKinMapNL*>(model);
    const double q = own->qComp, s = own->qSteer, o = opp->qComp;
    double v[SUSP_NKIN], a[SUSP_NKIN], b[SUSP_NKIN], v1[SUSP_NKIN], d1[SUSP_NKIN];
    double r[SUSP_NKIN], ra[SUSP_NKIN], rb[SUSP_NKIN];
    double* Dq = own->dqComp;
    double* Ds = own->dqSteer;
    double* Do = own->dqCompOpp;
    auto add = [&](const double* x) {
        for (int k = 0; k < SUSP_NKIN; k++)
            v[k] += x[k];
    };
    auto copy = [](double* dst, const double* src) {
        std::memcpy(dst, src, sizeof(double) * SUSP_NKIN);
    };
    switch (m->kind) {
    case 1:
    case 2:
    case 3:
        // Without the base map nothing is written at all, and the interface keeps its previous
        // values.
        if (!m->map1D[0])
            return 0;
        SuspMBS_EvalMap1D(m->map1D[0], q, v, a);
        copy(Dq, a);
        // The kind serves as the number of maps: kind 1 skips the loop, kind 2 adds map 1, kind 3
        // adds maps 1 and 2.
        for (int i = 1; i < m->kind; i++) {
            if (!m->map1D[i])
                continue;
            /* kind 2: the steer flag; kind 3: the order says which map takes s */
            const bool isSteer = m->kind == 2 ? m->steer != 0 : (i == 1) == (m->order != 0);
            // The opposite compression enters as a difference, so equal compression of both
            // wheels, o = q, adds nothing.
            eval1Rel(m->map1D[i], isSteer ? s : o - q, v1, d1);
            add(v1);
            copy(isSteer ? Ds : Do, d1);
        }
        break;
    case 4:
    case 5:
    case 6:
    case 7:
    case 8: {
        if (!m->map2D[0])
            return 0;
        /* kinds 4 with steer, 6 and 8 evaluate the first map over s */
        const bool n0Steer = (m->kind == 4 && m->steer) || m->kind == 6 || m->kind == 8;
        SuspMBS_EvalMap2D(m->map2D[0], q, n0Steer ? s : o, v, a, b);
        // Has to happen before the second map is evaluated, because that call reuses a.
        copy(Dq, a);
        copy(n0Steer ? Ds : Do, b);
        if ((m->kind == 5 || m->kind == 6) && m->map1D[1]) {
            eval1Rel(m->map1D[1], m->kind == 5 ? s : o - q, v1, d1);
            add(v1);
            copy(m->kind == 5 ? Ds : Do, d1);
        } else if ((m->kind == 7 || m->kind == 8) && m->map2D[1]) {
            const bool steer = m->kind == 7;
            SuspMBS_EvalMap2D(m->map2D[1], q, steer ? s : o, v1, a, d1);
            // The reference is taken at the same q, with steering 0 or with the opposite
            // compression equal to the own one. With q = 0.03, kind 7 adds f(0.03, s) - f(0.03, 0)
            // and kind 8 adds f(0.03, o) - f(0.03, 0.03), so straight steering or parallel travel
            // leaves the first map's values unchanged.
            SuspMBS_EvalMap2D(m->map2D[1], q, steer ? 0.0 : q, r, ra, rb);
            for (int k = 0; k < SUSP_NKIN; k++)
                v[k] += v1[k] - r[k];
            copy(steer ? Ds : Do, d1);
        }
        break;
    }
    default:
        return 0;
    }
    // Kin is written in one go, after all contributions have been summed in v.
    copy(own->Kin, v);
    return 0;
}

int SuspKnC_MapNL_Register(void)
{
    tModelClassDescr d {};
    d.Version = 4;
    d.CompatVersion = 4;
    Model_SetSlot(&d, MODEL_SLOT_NEW, &newSlot);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &SuspKnC_MapNL_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &SuspKnC_MapNL_Delete);
    Model_SetSlot(&d, 8, &ParamsChanged_IgnoreCheck);
    return Model_RegisterStd(ModelClass_SuspKnC_Kin, "MapNL", &d);
}

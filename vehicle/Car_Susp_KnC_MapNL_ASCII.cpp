/*
 * Reader of KnC mapping files: the kinematics (and compliance) of one axle measured on a rig or
 * exported by another tool, as text lines. The parse collects travel lists and point grids;
 * the end of the file checks them, completes the side given by symmetry, fills in the lengths
 * and turns them into MapNL kinematics and CoeffConst compliance models of both corners.
 *
 * Threads: runs in the test-run start thread only; the line buffer is the module's, so two
 * readers never run at the same time.
 */
#include "vehicle/SuspKnC.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "numerics/MData.h"
#include "numerics/SplineMap.h"
#include "params/InfoAccess.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The 501st value of a list ends the read with an error. This bounds the grids as well: two full
// lists give 500 × 500 points at most.
constexpr int MaxPoints = 500;   /* values of one travel list */
constexpr int MaxNames = 64;     /* names of a quantity list */
constexpr int MaxFinal = 20;     /* points per axis of a final map */
constexpr const char* Ident = "Kestrion-KnCMapping 3";
constexpr int NLoad = 5;         /* Fx, Fy, Tx, Ty, Tz */
constexpr const char* LoadName[NLoad] = {"Fx", "Fy", "Tx", "Ty", "Tz"};
// Column of each load within its block of a coefficient row; Ty, load 3 here, goes to column 4.
// Column 2 belongs to no load keyword, so compliance() leaves it at 0.
constexpr int LoadColumn[NLoad] = {0, 1, 3, 4, 5};

/* The line buffer of one read; grows as long lines need. */
std::string lineBuf;

// Lets a unique_ptr own the FILE, so the early returns of readMapping() close it too.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// A unique_ptr calls its deleter for a non-null pointer only, so a failed MData_New needs no extra
// branch here.
struct MDataDel {
    void operator()(MData* md) const { MData_Delete(md); }
};
using MDataPtr = std::unique_ptr<MData, MDataDel>;

// Semicolons and commas separate like blanks, and split() takes a run of them as one gap: "1;;2"
// gives two words. A decimal comma therefore cuts a number in two: "1,5" reads as the words 1 and
// 5.
bool isDelim(char c)
{
    return c == ' ' || c == '\t' || c == ';' || c == ',' || c == '\n' || c == '\r';
}

std::vector<std::string> split(const std::string& s)
{
    std::vector<std::string> w;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && isDelim(s[i]))
            i++;
        size_t j = i;
        while (j < s.size() && !isDelim(s[j]))
            j++;
        // After trailing delimiters j equals i, and this test keeps an empty word out of the
        // result.
        if (j > i)
            w.push_back(s.substr(i, j - i));
        i = j;
    }
    return w;
}

/* A word that is not a number reads as 0. */
double num(const std::string& w)
{
    return std::strtod(w.c_str(), nullptr);
}
int inum(const std::string& w)
{
    const long v = std::strtol(w.c_str(), nullptr, 10);
    // Clamped before the cast, since a long can be wider than an int. A clamped index still lies
    // far outside a grid of up to 500 points per axis, so the range checks refuse it.
    return v > 1000000 ? 1000000 : v < -1000000 ? -1000000 : static_cast<int>(v);
}

/* A working grid: x1 × x2 points of n values each and a counter per point and counter slot. */
struct Grid {
    std::vector<double> x1, x2;
    int nv = 0, nc = 0;
    std::vector<double> v;
    std::vector<int> cnt;
    // An empty x1 marks a grid that is not built yet; the parse uses this to tell the list phase
    // from the data phase.
    bool exists() const { return !x1.empty(); }
    int n1() const { return static_cast<int>(x1.size()); }
    int n2() const { return static_cast<int>(x2.size()); }
    void make(const std::vector<double>& a, const std::vector<double>& b, int values, int counters)
    {
        x1 = a;
        x2 = b;
        nv = values;
        nc = counters;
        // Values start at 0, so a quantity the file does not name reads as 0 later. Counters start
        // at 0 as well, which is how a point that was not given is found.
        v.assign(x1.size() * x2.size() * nv, 0.0);
        cnt.assign(x1.size() * x2.size() * nc, 0);
    }
    // Points lie row by row with their values side by side. With 3 points in x2 and 10 values,
    // at(2, 1, 4) is element (2 * 3 + 1) * 10 + 4 = 74. Indices are not checked here; callers do
    // that before.
    double& at(int i, int j, int k) { return v[(static_cast<size_t>(i) * x2.size() + j) * nv + k]; }
    int& count(int i, int j, int c = 0)
    {
        return cnt[(static_cast<size_t>(i) * x2.size() + j) * nc + c];
    }
};

enum { AXLE_NONE, AXLE_FRONT, AXLE_REAR };
enum { TYPE_NONE, TYPE_DEP, TYPE_INDEP };
enum { KIN_NONE, KIN_LINEAR, KIN_LINEAR2D, KIN_SPLINE, KIN_SPLINE2D };
enum { IN_NONE, IN_LEFT, IN_LEFTRIGHT };

/* Length lines: spring, damper, buffer, stabiliser per side. */
struct LenLine {
    // While this is false, fillLengths() ignores a, b and c and derives the length from the
    // vertical travel instead.
    bool given = false;
    double a = 0, b = 0, c = 0;
};

// State of one read, from the first line to the finished maps. Factors, flags and lists fill in
// file order and a line works with what stands here at that moment, so the order of lines in the
// file matters.
struct Reader {
    tInfo* inf = nullptr;
    tSuspAxle* axle = nullptr;
    const char* fname = "";
    int line = 0;
    // Error count at the start of this read; comparing with it later tells errors logged since
    // then from older ones.
    int E0 = 0;
    // Data lines turned down after a message. The parse goes on so that further bad lines are
    // reported in the same run, and finish() then returns -1.
    int refused = 0;
    int nLeftLoad = 0, nL2rLoad = 0;
    // Unlike refused, this ends the line loop at once, and the read fails without reaching
    // finish().
    bool stop = false;

    // One factor per quantity: tx, ty, tz, rx, ry, rz, spring, damper, buffer, stabiliser. A
    // factor is applied while values are read, so a Factors line must stand above the lists and
    // length lines it scales. Data columns copy their factor at the quantity list, so it must
    // stand above that too.
    double fac[SUSP_NKIN] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    double facTrack = 1, facForce = 1, facTorque = 1;

    int axlePos = AXLE_NONE, axleType = TYPE_NONE;
    bool freeZXY = false;

    int kinKind = KIN_NONE, kinInput = IN_NONE;
    bool kinAccepted = false;
    std::string kinKindWord;
    bool skcNamesSet = false;
    std::vector<int> skcQuant;        /* quantity per column, -1 ignored */
    std::vector<double> skcFac;
    bool ltzSet = false, rtzSet = false, trackSet = false;
    std::vector<double> ltz, rtz, track;
    // The grids are tried again on following lines as long as none exists; this flag keeps a size
    // error from being logged each time.
    bool gridsFailed = false;
    Grid left, right;
    // Indexed by side and quantity; added to the values of data lines that follow the Offset line.
    double offset[2][SUSP_NKIN] = {};
    LenLine len[2][4];

    bool sccKindSet = false;
    bool sccAccepted = false;
    int sccInput = IN_NONE;
    bool sccNamesSet = false;
    std::vector<int> sccQuant;
    std::vector<double> sccFac;
    bool sccTzSet = false, sccLtzSet = false, sccRtzSet = false, sccTrackSet = false;
    std::vector<double> sccLtz, sccRtz, sccTrack;
    Grid loadL[NLoad], loadR[NLoad];

    // Finished maps, owned here until finish() moves them into the kinematics model. Each side
    // fills either its 1-D or its 2-D slot.
    SplineMap* final1D[2] = {};
    SplineMap2D* final2D[2] = {};

    // Runs on early returns as well, so the map of one side is freed when the other side fails.
    // Slots already handed to a model are null by then.
    ~Reader()
    {
        for (SplineMap* m : final1D)
            SplineMap_Delete(m);
        for (SplineMap2D* m : final2D)
            SplineMap2D_Delete(m);
    }
    bool front() const { return axlePos == AXLE_FRONT; }
    bool kin2D() const { return kinKind == KIN_LINEAR2D || kinKind == KIN_SPLINE2D; }
};

/* ---------------- the parse ---------------- */

bool factorLine(Reader& r, const std::string& l)
{
    struct F {
        const char* key;
        int q[7];
    };
    // Targets of each key: 0 to 9 index fac[], -2 is the rack factor, -3 the force, -4 the torque
    // factor, and -1 ends the row. The end mark is needed because the rest of a short row is
    // filled with zeros, which would set the tx factor. The Length row uses all seven places and
    // ends with the array.
    static const F table[] = {
        {"Factors.Length", {0, 1, 2, 6, 7, 8, -2}},
        {"Factors.Angle", {3, 4, 5, -1}},
        {"Factors.Stabi", {9, -1}},
        {"Factors.Force", {-3, -1}},
        {"Factors.Torque", {-4, -1}},
        {"Factors.tx", {0, -1}},
        {"Factors.ty", {1, -1}},
        {"Factors.tz", {2, -1}},
        {"Factors.rx", {3, -1}},
        {"Factors.ry", {4, -1}},
        {"Factors.rz", {5, -1}},
        {"Factors.track", {-2, -1}},
        {"Factors.lSpring", {6, -1}},
        {"Factors.lShock", {7, -1}},
        {"Factors.lDamper", {7, -1}},
        {"Factors.lDamp", {7, -1}},
        {"Factors.lBump", {8, -1}},
        {"Factors.lStabi", {9, -1}},
        {"Factors.aStabi", {9, -1}},
    };
    for (const F& f : table) {
        const size_t n = std::strlen(f.key);
        // The key must be followed by a delimiter or the end of the line, so "Factors.lDamp" does
        // not match a longer word that merely starts the same.
        if (l.compare(0, n, f.key) != 0 || (l.size() > n && !isDelim(l[n])))
            continue;
        double v;
        // A known key without a readable number still counts as handled: the factor stays as it
        // was and no other parser sees the line.
        if (std::sscanf(l.c_str() + n, "%lg", &v) != 1)
            return true;
        for (int q : f.q) {
            if (q == -1)
                break;
            if (q >= 0)
                r.fac[q] = v;
            else if (q == -2)
                r.facTrack = v;
            else if (q == -3)
                r.facForce = v;
            else
                r.facTorque = v;
        }
        return true;
    }
    return false;
}

bool lengthLine(Reader& r, const std::string& l, const std::vector<std::string>& w)
{
    struct L {
        const char* key;
        int side, elem, q;
    };
    // Side, element and quantity. The element is the slot in Reader::len; the quantity, element +
    // 6 in each row, picks the length factor.
    static const L table[] = {
        {"SKCLeft.lSpring", 0, 0, 6},  {"SKCLeft.lShock", 0, 1, 7},  {"SKCLeft.lDamper", 0, 1, 7},
        {"SKCLeft.lBump", 0, 2, 8},    {"SKCLeft.lStabi", 0, 3, 9},  {"SKCRight.lSpring", 1, 0, 6},
        {"SKCRight.lShock", 1, 1, 7},  {"SKCRight.lDamper", 1, 1, 7}, {"SKCRight.lBump", 1, 2, 8},
        {"SKCRight.lStabi", 1, 3, 9},
    };
    for (const L& e : table) {
        const size_t n = std::strlen(e.key);
        if (l.compare(0, n, e.key) != 0 || (l.size() > n && !isDelim(l[n])))
            continue;
        if (w.size() >= 4) {
            LenLine& x = r.len[e.side][e.elem];
            x.given = true;
            // Only the constant part takes the length factor; b and c are multiplied by travels
            // that were already scaled when their lists were read.
            x.a = num(w[1]) * r.fac[e.q];
            x.b = num(w[2]);
            x.c = num(w[3]);
        }
        // The line is claimed even with too few values, because skcLine() would otherwise take its
        // SKC prefix for an unknown line. The element then stays as it was.
        return true;
    }
    return false;
}

/* Reads a quantity list; false (after the message) when it holds too many names. */
bool readNames(Reader& r, const std::vector<std::string>& w, const char* key, bool scc,
               std::vector<int>& quant, std::vector<double>& fac)
{
    // w holds at least the keyword, so the subtraction can't wrap below 0.
    if (w.size() - 1 > static_cast<size_t>(MaxNames)) {
        LogErrF(EC_Init, "More than %d names for %s (file '%s')", MaxNames, key, r.fname);
        return false;
    }
    for (size_t i = 1; i < w.size(); i++) {
        int q = SuspKnC_KinQuantIndex(w[i].c_str());
        if (w[i] == "lDamper")
            q = 7;
        // Compliance grids hold six values per point, tx to rz; the index of a length quantity
        // would point past them.
        if (scc && q > SUSP_RZ)
            q = -1;
        // An unknown name still takes its column, as -1 with factor 1, so that the values behind
        // it keep their places in the data lines.
        quant.push_back(q);
        fac.push_back(q >= 0 ? r.fac[q] : 1.0);
    }
    return true;
}

/* A travel list into out; false (stop) after its message. */
bool readList(Reader& r, const std::vector<std::string>& w, const char* key, double f,
              bool ascending, std::vector<double>& out)
{
    // A line with the keyword alone gives an empty list and no error here; for the kinematics the
    // size check catches it when the grids are built.
    out.clear();
    for (size_t i = 1; i < w.size(); i++) {
        if (out.size() == static_cast<size_t>(MaxPoints)) {
            LogErrF(EC_Init, "More than %d %s points (file '%s')", MaxPoints, key, r.fname);
            return false;
        }
        const double v = num(w[i]) * f;
        // Tested after scaling, so a negative factor turns a rising list into a falling one and it
        // is refused. Written as a negated comparison, the test also turns down equal points and
        // NaN.
        if (ascending && !out.empty() && !(v > out.back())) {
            LogErrF(EC_Init, "%s points not ascending (point %d, file '%s')", key,
                    static_cast<int>(out.size()), r.fname);
            return false;
        }
        out.push_back(v);
    }
    return true;
}

int checkDims(int n1, int n2, int min2, const char* name, const char* file)
{
    // Two points are the least that give a spacing: finalMap() divides by the number of points
    // minus 1.
    if (n1 < 2) {
        LogErrF(EC_Init, "Dimension for 1st index out of range, got %d points, %s (file '%s')", n1,
                name, file);
        return -1;
    }
    // A negative min2 switches this test off, for one-column grids where the second size has no
    // meaning.
    if (min2 >= 0 && n2 < min2) {
        LogErrF(EC_Init, "Dimension for 2nd index out of range, got %d points, %s (file '%s')", n2,
                name, file);
        return -1;
    }
    return 0;
}

/* Builds the kinematics grids when their lists are complete. */
void buildKinGrids(Reader& r)
{
    // Until a grid exists this runs again for each offset or data line, so missing input returns
    // quietly here. The axle position decides the shape of the grids, hence nothing is built
    // without it.
    if (r.gridsFailed || r.axlePos == AXLE_NONE)
        return;
    const std::vector<double>& L = r.ltz;
    // Without a right list the right wheel uses the left travel points.
    const std::vector<double>& R = r.rtzSet ? r.rtz : r.ltz;
    static const std::vector<double> one {0.0};
    if (r.front()) {
        if (!r.ltzSet || !r.trackSet)
            return;
        /* a single rack position is reported with its own message at the end */
        if (checkDims(static_cast<int>(L.size()), static_cast<int>(r.track.size()), 1, "",
                      r.fname) < 0
            || checkDims(static_cast<int>(R.size()), static_cast<int>(r.track.size()), 1, "",
                         r.fname) < 0) {
            r.stop = true;
            return;
        }
        r.left.make(L, r.track, SUSP_NKIN, 1);
        r.right.make(R, r.track, SUSP_NKIN, 1);
        return;
    }
    if (r.kin2D()) {
        if (r.kinInput == IN_LEFT) {
            // Left-only 2-D data wait for the AxleType line, because the independent type is
            // turned down for them.
            if (r.axleType == TYPE_NONE)
                return;
            if (r.axleType == TYPE_INDEP) {
                LogErrF(EC_Init, "Inconsistent K&C configuration: rear+left+independent (file '%s')",
                        r.fname);
                r.stop = true;
                return;
            }
        }
        // On a rear axle a list not yet read counts as empty and fails here, so the travel lists
        // must stand above the first offset or data line. A front axle waits for its lists
        // instead.
        if (checkDims(static_cast<int>(L.size()), static_cast<int>(R.size()), 2, "", r.fname) < 0) {
            r.gridsFailed = true;
            return;
        }
        r.left.make(L, R, SUSP_NKIN, 1);
        // x1 is the side's own travel, x2 that of the opposite wheel. With 5 left and 3 right
        // points the left grid is 5 × 3 and the right one 3 × 5. For left-only input the shape
        // given here is provisional, as mirrorGrid() makes the right grid anew.
        if (r.kinInput == IN_LEFTRIGHT)
            r.right.make(R, L, SUSP_NKIN, 1);
        else
            r.right.make(L, R, SUSP_NKIN, 1);
        return;
    }
    if (checkDims(static_cast<int>(L.size()), 0, -1, "", r.fname) < 0
        || (r.kinInput == IN_LEFTRIGHT && checkDims(static_cast<int>(R.size()), 0, -1, "", r.fname) < 0)) {
        r.gridsFailed = true;
        return;
    }
    // A single column at x2 = 0 lets the 1-D case share the grid code of the 2-D cases.
    r.left.make(L, one, SUSP_NKIN, 1);
    r.right.make(r.kinInput == IN_LEFTRIGHT ? R : L, one, SUSP_NKIN, 1);
}

void offsetLine(Reader& r, const std::vector<std::string>& w, int side)
{
    const char* key = side ? "SKCRight.Offset" : "SKCLeft.Offset";
    if (side == 1 && r.kinInput == IN_LEFT) {
        LogErrF(EC_Init,
                "Keyword 'SKCRight.Offset' not allowed for selected SKCDataKind (line %d, file "
                "'%s')",
                r.line, r.fname);
        return;
    }
    const int N = static_cast<int>(r.skcQuant.size());
    // Values start at the third word; the second one is not read.
    const int got = static_cast<int>(w.size()) - 2;
    if (got < N) {
        LogErrF(EC_Init, "Got %d of %d values for %s (line %d, file '%s')", got < 0 ? 0 : got, N,
                key, r.line, r.fname);
        r.refused++;
        return;
    }
    static const char* const Suffix[SUSP_NKIN] = {
        ".tx.Offset", ".ty.Offset", ".tz.Offset", ".rx.Offset", ".ry.Offset",
        ".rz.Offset", ".Spring.Offset", ".Damp.Offset", ".Bump.Offset", ".Stabi.Offset"};
    // Start of the test-run key: the left front side with tz gives "Vhcl.AxleFSKL.tz.Offset".
    const std::string pre = std::string("Vhcl.Axle") + (r.front() ? "F" : "R") + (side ? "SKR" : "SKL");
    for (int c = 0; c < N; c++) {
        const int q = r.skcQuant[static_cast<size_t>(c)];
        if (q < 0)
            continue;
        double extra = 0.0;
        if (SimCore.TestRunInf)
            extra = iGetDoubleDef(SimCore.TestRunInf, (pre + Suffix[q]).c_str(), 0.0);
        // The file value takes the factor of its column, the test-run value is added unscaled.
        // Data lines add this sum as they are read, so the Offset line must stand above them.
        // Without an Offset line for the side, the test-run keys are not looked up at all.
        r.offset[side][q] = num(w[static_cast<size_t>(c) + 2]) * r.skcFac[static_cast<size_t>(c)]
                            + extra;
    }
}

void kinDataLine(Reader& r, const std::vector<std::string>& w, int side)
{
    const char* key = side ? "SKCRight" : "SKCLeft";
    // With left-only input the right side comes from mirroring, so its data lines are skipped
    // without a message.
    if (side == 1 && r.kinInput == IN_LEFT)
        return;
    const int N = static_cast<int>(r.skcQuant.size());
    // The zeros for missing words serve the message only: a line without both indices makes got
    // negative and is refused below.
    const int i = w.size() > 1 ? inum(w[1]) : 0, j = w.size() > 2 ? inum(w[2]) : 0;
    const int got = static_cast<int>(w.size()) - 3;
    if (got < N) {
        LogErrF(EC_Init, "Got %d of %d values for %s (%d, %d) (line %d, file '%s')",
                got < 0 ? 0 : got, N, key, i, j, r.line, r.fname);
        r.refused++;
        return;
    }
    Grid& g = side ? r.right : r.left;
    /* rear 2-D right lines index like the left ones and land transposed */
    const bool swap = side == 1 && !r.front() && r.kin2D() && r.kinInput == IN_LEFTRIGHT;
    // Limits in the order in which the file writes the indices. With 5 left and 3 right points the
    // right grid is 3 × 5: a right line (4, 2) is tested against 0..4 and 0..2 and lands at (2,
    // 4).
    const int max1 = (swap ? g.n2() : g.n1()) - 1, max2 = (swap ? g.n1() : g.n2()) - 1;
    if (i < 0 || j < 0 || i > max1 || j > max2) {
        LogErrF(EC_Init,
                "Indices (%d, %d) out of range (0..%d, 0..%d) for suspension kinematics %s (file "
                "'%s')",
                i, j, max1, max2, key, r.fname);
        r.refused++;
        return;
    }
    const int gi = swap ? j : i, gj = swap ? i : j;
    // The first line for a point keeps its values. A repeat only raises the counter and makes the
    // whole read fail at the end.
    if (g.count(gi, gj) > 0) {
        LogErrF(EC_Init, "Suspension kinematics already set, %s (%d, %d) (file '%s')", key, i, j,
                r.fname);
        g.count(gi, gj)++;
        r.refused++;
        return;
    }
    g.count(gi, gj)++;
    for (int c = 0; c < N; c++) {
        const int q = r.skcQuant[static_cast<size_t>(c)];
        if (q >= 0)
            g.at(gi, gj, q) = num(w[static_cast<size_t>(c) + 3]) * r.skcFac[static_cast<size_t>(c)]
                              + r.offset[side][q];
    }
}

void skcLine(Reader& r, const std::string& kw, const std::vector<std::string>& w)
{
    if (kw == "SKCQuantities") {
        // The first list counts and later ones are ignored; readNames() appends, so a second list
        // would widen the columns that data lines are matched against.
        if (!r.skcNamesSet) {
            r.skcNamesSet = true;
            if (!readNames(r, w, "SKCQuantities", false, r.skcQuant, r.skcFac))
                r.stop = true;
        }
        return;
    }
    // The third word is the kind, the fourth the input side. With three words only the kind is set
    // and a later line may still replace it; once both are known, another SKCDataKind is treated
    // like an unknown data line.
    if (kw == "SKCDataKind" && !r.kinAccepted) {
        if (w.size() < 3)
            return;
        const std::string& k = w[2];
        if (k == "Linear")
            r.kinKind = KIN_LINEAR;
        else if (k == "Linear2D")
            r.kinKind = KIN_LINEAR2D;
        else if (k == "Spline" || k == "Spline1D")
            r.kinKind = KIN_SPLINE;
        else if (k == "Spline2D")
            r.kinKind = KIN_SPLINE2D;
        else {
            LogErrF(EC_Init, "Unknown SKCDataKind '%s' (file '%s')", k.c_str(), r.fname);
            r.stop = true;
            return;
        }
        r.kinKindWord = k;
        if (w.size() < 4)
            return;
        if (w[3] == "Left")
            r.kinInput = IN_LEFT;
        else if (w[3] == "LeftRight")
            r.kinInput = IN_LEFTRIGHT;
        else {
            LogErrF(EC_Init, "Unknown SKCDataInput (file '%s')", r.fname);
            r.stop = true;
            return;
        }
        r.kinAccepted = true;
        return;
    }
    // Lists and data above the first SKCDataKind are dropped without a message; only the quantity
    // list may come earlier.
    if (r.kinKind == KIN_NONE)
        return;
    // Travel lists are taken only while no grid exists. The first other line tries to build the
    // grids, and once that has worked a list keyword ends in the warning at the bottom.
    if (!r.left.exists()) {
        if (kw == "SKCtz") {
            // SKCtz sets both wheels, so it excludes SKCltz and SKCrtz, whichever comes first.
            if (r.ltzSet || r.rtzSet) {
                LogErrF(EC_Init, "SKCtz %s already defined (line %d, file '%s')",
                        r.ltzSet ? "left" : "right", r.line, r.fname);
                r.stop = true;
                return;
            }
            if (!readList(r, w, "SKCtz", r.fac[SUSP_TZ], true, r.ltz)) {
                r.stop = true;
                return;
            }
            r.rtz = r.ltz;
            r.ltzSet = r.rtzSet = true;
            return;
        }
        // Set up anew for each line, as its pointers lead into this Reader and the factors may
        // have changed since the line before.
        struct Lst {
            const char* key;
            bool* set;
            std::vector<double>* v;
            double f;
        } lists[] = {{"SKCltz", &r.ltzSet, &r.ltz, r.fac[SUSP_TZ]},
                     {"SKCrtz", &r.rtzSet, &r.rtz, r.fac[SUSP_TZ]},
                     {"SKCtrack", &r.trackSet, &r.track, r.facTrack}};
        for (Lst& l : lists) {
            if (kw != l.key)
                continue;
            if (*l.set) {
                LogErrF(EC_Init, "%s already defined (line %d, file '%s')", l.key, r.line, r.fname);
                r.stop = true;
                return;
            }
            if (!readList(r, w, l.key, l.f, true, *l.v)) {
                r.stop = true;
                return;
            }
            *l.set = true;
            return;
        }
        buildKinGrids(r);
        // Something the grids need has not been read yet. A data line that arrives now is lost,
        // and its point shows up later as missing in checkCounts().
        if (r.stop || !r.left.exists())
            return;
    }
    if (kw == "SKCLeft.Offset")
        offsetLine(r, w, 0);
    else if (kw == "SKCRight.Offset")
        offsetLine(r, w, 1);
    else if (kw == "SKCLeft")
        kinDataLine(r, w, 0);
    else if (kw == "SKCRight")
        kinDataLine(r, w, 1);
    else
        LogWarnF(EC_Init, "Unknown or wrong line '%s' (file '%s')", lineBuf.c_str(), r.fname);
}

void buildComGrids(Reader& r)
{
    if (!r.sccLtzSet || !r.sccRtzSet || (r.front() && !r.sccTrackSet))
        return;
    static const std::vector<double> one {0.0};
    // The second axis is the rack travel in front, a single 0 for an independent rear axle and
    // otherwise the right wheel travel. Axle position and type are used as they stand now and the
    // grids are not built again, so both lines belong above the first load line.
    const std::vector<double>& x2 = r.front()            ? r.sccTrack
                                    : r.axleType == TYPE_INDEP ? one
                                                               : r.sccRtz;
    for (int l = 0; l < NLoad; l++) {
        // Six values per point, tx to rz. Both families keep the left travel as x1, so a load line
        // uses its indices as written, without the swap of the right kinematics.
        r.loadL[l].make(r.sccLtz, x2, 6, 1);
        r.loadR[l].make(r.sccLtz, x2, 6, 1);
    }
}

void loadLine(Reader& r, const std::string& kw, const std::vector<std::string>& w, int load,
              int fam)
{
    const int N = static_cast<int>(r.sccQuant.size());
    const int i = w.size() > 1 ? inum(w[1]) : 0, j = w.size() > 2 ? inum(w[2]) : 0;
    const int got = static_cast<int>(w.size()) - 3;
    if (got < N) {
        LogErrF(EC_Init, "Got %d of %d values for %s (%d, %d) (line %d, file '%s')",
                got < 0 ? 0 : got, N, kw.c_str(), i, j, r.line, r.fname);
        r.refused++;
        return;
    }
    Grid& g = fam ? r.loadR[load] : r.loadL[load];
    const int max1 = g.n1() - 1, max2 = g.n2() - 1;
    if (i < 0 || j < 0 || i > max1 || j > max2) {
        LogErrF(EC_Init,
                "Indices (%d, %d) out of range (0..%d, 0..%d) for suspension kinematics SCC (file "
                "'%s')",
                i, j, max1, max2, r.fname);
        r.refused++;
        return;
    }
    if (g.count(i, j) > 0) {
        LogErrF(EC_Init, "Suspension comp. kinematics %s (%d, %d) already set (line %d, file '%s')",
                kw.c_str(), i, j, r.line, r.fname);
        g.count(i, j)++;
        r.refused++;
        return;
    }
    // Besides the counter of the point, accepted points are summed per family; compliance() takes
    // a sum of 0 as a family that was left out.
    g.count(i, j)++;
    (fam ? r.nL2rLoad : r.nLeftLoad)++;
    // Loads 0 and 1 are forces, 2 to 4 torques. A value of 4 with quantity factor 0.001 and force
    // factor 0.5 is stored as 0.002.
    const double f = load < 2 ? r.facForce : r.facTorque;
    for (int c = 0; c < N; c++) {
        const int q = r.sccQuant[static_cast<size_t>(c)];
        if (q >= 0)
            g.at(i, j, q) = num(w[static_cast<size_t>(c) + 3]) * r.sccFac[static_cast<size_t>(c)]
                            * f;
    }
}

void sccLine(Reader& r, const std::string& kw, const std::vector<std::string>& w)
{
    if (kw == "SCCDataKind" && !r.sccAccepted) {
        if (w.size() < 3)
            return;
        static const char* const Kinds[] = {"Const",  "Linear",   "Linear2D",
                                            "Spline", "Spline1D", "Spline2D"};
        // The word is only compared with the known kinds and not kept: compliance() makes constant
        // coefficients whichever of them was given.
        if (std::none_of(std::begin(Kinds), std::end(Kinds),
                         [&](const char* k) { return w[2] == k; })) {
            LogErrF(EC_Init, "Unknown SCCDataKind '%s' (file '%s')", w[2].c_str(), r.fname);
            r.stop = true;
            return;
        }
        // From here on finish() demands complete compliance data. Without this line load data are
        // still read, but no compliance model is built.
        r.sccKindSet = true;
        if (w.size() < 4)
            return;
        if (w[3] == "Left")
            r.sccInput = IN_LEFT;
        else if (w[3] == "LeftLeft2right")
            r.sccInput = IN_LEFTRIGHT;
        else {
            LogErrF(EC_Init, "Unknown SCCDataInput '%s' (file '%s')", w[3].c_str(), r.fname);
            r.stop = true;
            return;
        }
        r.sccAccepted = true;
        return;
    }
    if (kw == "SCCQuantities") {
        if (!r.sccNamesSet) {
            r.sccNamesSet = true;
            if (!readNames(r, w, "SCCQuantities", true, r.sccQuant, r.sccFac))
                r.stop = true;
        }
        return;
    }
    const bool built = r.loadL[0].exists();
    if (!built) {
        const double ft = r.fac[SUSP_TZ];
        if (kw == "SCCtz") {
            if (r.sccLtzSet || r.sccRtzSet || r.sccTzSet) {
                LogErrF(EC_Init,
                        "Suspension comp. kinematics range%s%s already set (%s ..., file '%s')",
                        r.sccLtzSet ? " SCCltz" : "", r.sccRtzSet ? " SCCrtz" : "", "SCCtz",
                        r.fname);
                r.stop = true;
                return;
            }
            // The compliance lists are read without the ascending test, as no spline is laid
            // through them; compliance() only picks a point near zero travel.
            if (!readList(r, w, "SCCtz", ft, false, r.sccLtz)) {
                r.stop = true;
                return;
            }
            r.sccRtz = r.sccLtz;
            r.sccTzSet = r.sccLtzSet = r.sccRtzSet = true;
            return;
        }
        if (kw == "SCCltz" || kw == "SCCrtz") {
            const bool isL = kw == "SCCltz";
            if ((isL ? r.sccLtzSet : r.sccRtzSet) || r.sccTzSet) {
                LogErrF(EC_Init,
                        isL ? "Suspension comp. kinematics range%s already set (%s ..., 'file "
                              "'%s')"
                            : "Suspension comp. kinematics range%s already set (%s ..., file "
                              "'%s')",
                        "", kw.c_str(), r.fname);
                r.stop = true;
                return;
            }
            if (!readList(r, w, kw.c_str(), ft, false, isL ? r.sccLtz : r.sccRtz)) {
                r.stop = true;
                return;
            }
            (isL ? r.sccLtzSet : r.sccRtzSet) = true;
            return;
        }
        if (kw == "SCCtrack") {
            if (!readList(r, w, "SCCtrack", r.facTrack, false, r.sccTrack)) {
                r.stop = true;
                return;
            }
            r.sccTrackSet = true;
            return;
        }
        buildComGrids(r);
        if (!r.loadL[0].exists())
            return;
    }
    for (int l = 0; l < NLoad; l++) {
        for (int fam = 0; fam < 2; fam++) {
            // Gives keywords such as SCCFxLeft and SCCTzLeft2right. Whole words are compared, so
            // the Left form does not catch a Left2right line.
            const std::string k = std::string("SCC") + LoadName[l] + (fam ? "Left2right" : "Left");
            if (kw == k) {
                loadLine(r, kw, w, l, fam);
                return;
            }
        }
    }
    // An unknown SCC line ends the read, whereas an unknown SKC line only draws a warning.
    LogErrF(EC_Init, "Unknown line %d starting with '%s' (file '%s')", r.line, kw.c_str(),
            r.fname);
    r.stop = true;
}

void parseLine(Reader& r, const std::string& l)
{
    if (l.compare(0, 4, "UDef") == 0)
        return;
    if (factorLine(r, l))
        return;
    const std::vector<std::string> w = split(l);
    // Length lines are tried before the keyword branches, since their keys begin with SKC and
    // skcLine() does not know them.
    if (w.empty() || lengthLine(r, l, w))
        return;
    const std::string& kw = w[0];
    // A keyword that matches no branch below is passed over without a message.
    if (kw == "AxlePosition") {
        if (w.size() < 2)
            return;
        if (w[1] == "Front")
            r.axlePos = AXLE_FRONT;
        else if (w[1] == "Rear")
            r.axlePos = AXLE_REAR;
        else {
            LogErrF(EC_Init, "Wrong AxlePosition (file '%s')", r.fname);
            r.stop = true;
        }
    } else if (kw == "AxleType") {
        if (w.size() < 2)
            return;
        if (w[1] == "Dependent")
            r.axleType = TYPE_DEP;
        else if (w[1] == "Independent")
            r.axleType = TYPE_INDEP;
        else {
            LogErrF(EC_Init, "Wrong AxleType (file '%s')", r.fname);
            r.stop = true;
        }
    } else if (kw == "DescrSystem") {
        if (w.size() < 2)
            return;
        if (w[1] == "FreeZXY") {
            // finish() insists on this flag, so a file without a DescrSystem line is refused at
            // the end.
            r.freeZXY = true;
        } else if (w[1] == "FreeZYX" || w[1] == "Projection") {
            LogErrF(EC_Init, "DescrSystem '%s' not supported (file '%s')", w[1].c_str(), r.fname);
            r.stop = true;
        } else {
            LogErrF(EC_Init, "Unknown DescrSystem (file '%s')", r.fname);
            r.stop = true;
        }
    } else if (kw.compare(0, 3, "SKC") == 0) {
        skcLine(r, kw, w);
    } else if (kw.compare(0, 3, "SCC") == 0) {
        sccLine(r, kw, w);
    }
}

/* ---------------- from the data to the models ---------------- */

/* Every point given once; false after the messages. */
bool checkCounts(Reader& r, Grid& g, const char* key, bool firstColumnOnly)
{
    int bad = 0;
    const int n2 = firstColumnOnly ? 1 : g.n2();
    for (int i = 0; i < g.n1(); i++) {
        for (int j = 0; j < n2; j++) {
            const int c = g.count(i, j);
            if (c == 1)
                continue;
            if (bad == 0)
                LogErrF(EC_Init, "Suspension kinematics %s missmatch input/expected points (file "
                                 "'%s')",
                        key, r.fname);
            // Ten points are listed; the eleventh bad one prints the closing note in place of its
            // own line and ends the check.
            if (++bad > 10) {
                Log("Subsequent errors are not reported\n");
                return false;
            }
            Log("%s (%d, %d), expected %d times, got %d\n", key, i, j, 1, c);
        }
    }
    return bad == 0;
}

void mirrorGrid(const Grid& from, Grid& to, bool reverse)
{
    to.make(from.x1, from.x2, from.nv, from.nc);
    const int n2 = from.n2();
    // at() has no const form, hence the cast; src is only read.
    Grid& src = const_cast<Grid&>(from);
    for (int i = 0; i < from.n1(); i++) {
        for (int j = 0; j < n2; j++) {
            // In front the rack axis is turned round: with rack points -0.04, 0 and 0.04, the
            // right value at -0.04 comes from the left one at 0.04. The pairing goes by index, so
            // it relies on rack points that lie evenly about 0.
            const int sj = reverse ? n2 - 1 - j : j;
            for (int k = 0; k < from.nv; k++) {
                // Mirroring at the centre plane flips the lateral shift and the rotations about x
                // and z. A left ty of 0.75 becomes -0.75 on the right, while tx, tz, ry and the
                // lengths keep their sign.
                const double s = k == SUSP_TY || k == SUSP_RX || k == SUSP_RZ ? -1.0 : 1.0;
                to.at(i, j, k) = s * src.at(i, sj, k);
            }
            // Marks the mirrored point as given once, like one read from the file.
            to.count(i, j) = 1;
        }
    }
}

void fillLengths(Reader& r, Grid& g, int side)
{
    // Three sources in falling priority: a column named in the quantity list, then a length line,
    // then the vertical travel.
    const bool col[4] = {
        std::count(r.skcQuant.begin(), r.skcQuant.end(), 6) > 0,
        std::count(r.skcQuant.begin(), r.skcQuant.end(), 7) > 0,
        std::count(r.skcQuant.begin(), r.skcQuant.end(), 8) > 0,
        std::count(r.skcQuant.begin(), r.skcQuant.end(), 9) > 0,
    };
    for (int i = 0; i < g.n1(); i++) {
        for (int j = 0; j < g.n2(); j++) {
            const double x1 = g.x1[static_cast<size_t>(i)];
            const double x2 = g.n2() > 1 ? g.x2[static_cast<size_t>(j)] : 0.0;
            const double tz = g.at(i, j, SUSP_TZ);
            for (int e = 0; e < 4; e++) {
                if (col[e])
                    continue;
                const LenLine& L = r.len[side][e];
                // With a = 0.3, b = -0.9, c = 0 and a travel of 0.05 the length is 0.3 - 0.045 =
                // 0.255. Without a length line, spring, damper and buffer shorten one to one with
                // tz, and the stabiliser quantity follows tz itself.
                g.at(i, j, 6 + e) = L.given ? L.a + L.b * x1 + L.c * x2 : (e == 3 ? tz : -tz);
            }
        }
    }
}

void rangeChecks(Reader& r, Grid& g, int side)
{
    char head[64];
    const char* sideWord = side ? "right" : "left";
    std::snprintf(head, sizeof head, "Suspension %s %s", r.front() ? "front" : "rear", sideWord);
    // The checks compare the first and the last row in the middle column, for example column 2 of
    // 5. Rows between them are not looked at.
    const int ib = g.n2() > 1 ? g.n2() / 2 : 0, last = g.n1() - 1;
    // Only logs. finish() compares the error count after both sides are done, so one run reports
    // the ranges of both.
    auto invalid = [&](const char* what, int k) {
        LogErrF(EC_Init, "%s: %s with invalid range [%g (%d,%d) .. %g (%d,%d)],", head, what,
                g.at(0, ib, k), 0, ib, g.at(last, ib, k), last, ib);
    };
    auto negate = [&](int k) {
        for (int i = 0; i < g.n1(); i++)
            for (int j = 0; j < g.n2(); j++)
                g.at(i, j, k) = -g.at(i, j, k);
    };
    const char* base = EnvUtils_BaseName(r.fname);
    if (!(g.at(last, ib, SUSP_TZ) > g.at(0, ib, SUSP_TZ)))
        invalid("tz", SUSP_TZ);
    static const char* const What[3] = {"spring length", "damper length", "buffer length"};
    for (int e = 0; e < 3; e++) {
        const int k = 6 + e;
        const double a = g.at(0, ib, k), b = g.at(last, ib, k);
        if (a == b) {
            invalid(What[e], k);
        } else if (b > a) {
            // Lengths have to fall with growing travel. One that rises from 0.30 to 0.35 is stored
            // as -0.30 to -0.35, which falls. The sign changes in the whole grid, not only in the
            // column that was compared.
            negate(k);
            if (e == 2)
                Log("Suspension %s: Inverting %s (file '%s')\n", sideWord, What[e], base);
            else
                Log("Inverting %s %s (file '%s')\n", sideWord, What[e], base);
        }
    }
    // The stabiliser quantity follows the opposite rule: it has to grow with the travel, and a
    // falling one is negated.
    const double a = g.at(0, ib, 9), b = g.at(last, ib, 9);
    if (a == b) {
        invalid("stabilizer quantity", 9);
    } else if (b < a) {
        negate(9);
        Log("Characteristic %s tz carrier to %s inverted (file '%s')\n", sideWord,
            "stabilizer quantity", base);
    }
}

MDataPtr toMData(Grid& g)
{
    // The grid has no third axis, so its size is 0 here and the value calls use index 0 for it.
    MDataPtr md(MData_New(g.n1(), g.n2(), 0, g.nv));
    if (!md)
        return md;
    for (int i = 0; i < g.n1(); i++)
        MData_SetX1Value(md.get(), i, g.x1[static_cast<size_t>(i)]);
    for (int j = 0; j < g.n2(); j++)
        MData_SetX2Value(md.get(), j, g.x2[static_cast<size_t>(j)]);
    for (int i = 0; i < g.n1(); i++)
        for (int j = 0; j < g.n2(); j++)
            for (int k = 0; k < g.nv; k++)
                MData_SetValue(md.get(), i, j, 0, k, g.at(i, j, k));
    return md;
}

/* The final equidistant map of one side; false after the messages. */
bool finalMap(Reader& r, Grid& g, int side)
{
    const char* sideWord = side ? "right" : "left";
    MDataPtr md = toMData(g);
    if (!md) {
        LogErrF(EC_Init, "Generate suspension kinematics failed, %s (file '%s')", sideWord,
                r.fname);
        return false;
    }
    // Long lists are thinned out. 39 points from -0.10 to 0.09 become 20 at a spacing of 0.19 / 19
    // = 0.01, so point 3 lies at -0.07. Shorter lists keep their number of points but are spaced
    // evenly as well.
    const int m1 = std::min(g.n1(), MaxFinal);
    std::vector<double> v(SUSP_NKIN);
    // When a size is to blame, checkDims() has logged the reason and the general message is left
    // out. The result is false in both cases, so callers can return it directly.
    auto fail = [&]() {
        if (checkDims(g.n1(), g.n2(), r.kin2D() ? 2 : -1, sideWord, r.fname) == 0)
            LogErrF(EC_Init, "Generate suspension kinematics failed, %s (file '%s')", sideWord,
                    r.fname);
        return false;
    };
    const double a1 = g.x1.front(), b1 = g.x1.back();
    if (r.front() || r.axleType != TYPE_INDEP) {
        // One column can't carry a 2-D map, so s stays null and the function fails. Past that test
        // m2 is at least 2, and the division by m2 - 1 below is defined.
        std::unique_ptr<SplineMap2D, void (*)(SplineMap2D*)> s(
            g.n2() > 1 ? SplineMap2D_NewFromMData(md.get(), 0, 0) : nullptr, SplineMap2D_Delete);
        if (!s)
            return fail();
        const int m2 = std::min(g.n2(), MaxFinal);
        const double a2 = g.x2.front(), b2 = g.x2.back();
        MDataPtr e(MData_New(m1, m2, 0, SUSP_NKIN));
        if (!e)
            return fail();
        for (int i = 0; i < m1; i++)
            MData_SetX1Value(e.get(), i, a1 + i * (b1 - a1) / (m1 - 1));
        for (int j = 0; j < m2; j++)
            MData_SetX2Value(e.get(), j, a2 + j * (b2 - a2) / (m2 - 1));
        // Two stages: a first spline goes through the points as given and is sampled on the even
        // grid, then the final map is built from those samples alone.
        for (int i = 0; i < m1; i++)
            for (int j = 0; j < m2; j++) {
                SplineMap2D_EvalVec(s.get(), MData_GetX1Value(e.get(), i),
                                    MData_GetX2Value(e.get(), j), v.data());
                for (int k = 0; k < SUSP_NKIN; k++)
                    MData_SetValue(e.get(), i, j, 0, k, v[static_cast<size_t>(k)]);
            }
        // Stored in the Reader at once, so its destructor frees the map if a later step fails.
        r.final2D[side] = SplineMap2D_NewFromMData(e.get(), 1, 1);
        return r.final2D[side] != nullptr || fail();
    }
    std::unique_ptr<SplineMap, void (*)(SplineMap*)> s(SplineMap_NewFromMData(md.get(), 0),
                                                       SplineMap_Delete);
    if (!s)
        return fail();
    MDataPtr e(MData_New(m1, 1, 0, SUSP_NKIN));
    if (!e)
        return fail();
    for (int i = 0; i < m1; i++) {
        const double x = a1 + i * (b1 - a1) / (m1 - 1);
        MData_SetX1Value(e.get(), i, x);
        SplineMap_EvalVec(s.get(), x, v.data());
        for (int k = 0; k < SUSP_NKIN; k++)
            MData_SetValue(e.get(), i, 0, 0, k, v[static_cast<size_t>(k)]);
    }
    r.final1D[side] = SplineMap_NewFromMData(e.get(), 1);
    return r.final1D[side] != nullptr || fail();
}

/* The constant compliance coefficients; false after the messages. */
bool compliance(Reader& r, double C[SUSP_NKIN][2 * SUSPKNC_NFRC])
{
    if (!r.loadL[0].exists()) {
        if (r.front())
            LogErrF(EC_Init,
                    "Suspension comp. kinematics range%s%s%s missing/uncomplete (file '%s')",
                    r.sccLtzSet ? "" : " SCCltz", r.sccRtzSet ? "" : " SCCrtz",
                    r.sccTrackSet ? "" : " SCCtrack", r.fname);
        else
            LogErrF(EC_Init, "Suspension comp. kinematics range%s%s missing/uncomplete (file '%s')",
                    r.sccLtzSet ? "" : " SCCltz", r.sccRtzSet ? "" : " SCCrtz", r.fname);
        return false;
    }
    if (r.sccInput != IN_LEFTRIGHT && r.nLeftLoad == 0) {
        LogErrF(EC_Init, "Suspension compliance: Missing parameters %s (file '%s')", "SCC<i>Left",
                r.fname);
        return false;
    }
    if (r.sccInput == IN_LEFTRIGHT && r.nL2rLoad == 0) {
        LogErrF(EC_Init, "Suspension compliance: Missing parameters %s(file '%s')",
                "SCC<i>Left2right", r.fname);
        return false;
    }
    bool ok = true;
    for (int fam = 0; fam < (r.sccInput == IN_LEFTRIGHT ? 2 : 1); fam++) {
        const char* sideText = fam ? (r.front() ? "front right" : "rear right")
                                   : (r.front() ? "front left " : "rear left ");
        // Each point of all five loads must be given exactly once, although only one point per
        // load ends up in the matrix.
        for (int l = 0; l < NLoad; l++) {
            Grid& g = fam ? r.loadR[l] : r.loadL[l];
            for (int i = 0; i < g.n1(); i++)
                for (int j = 0; j < g.n2(); j++)
                    if (g.count(i, j) != 1) {
                        LogErrF(EC_Init,
                                "Suspension comp. kinematics %s %s (%d, %d), expected %d time, "
                                "got %d (file '%s')",
                                (std::string("SCC") + LoadName[l]).c_str(), sideText, i, j, 1,
                                g.count(i, j), r.fname);
                        ok = false;
                    }
        }
    }
    if (!ok)
        return false;
    const Grid& g0 = r.loadL[0];
    int ri = 0, rj = 0;
    // Picks the last travel point that is not above 0: for -0.05, -0.01 and 0.02 that is index 1.
    // If all points are positive, index 0 stays. The second axis below works the same way.
    for (int i = 0; i < g0.n1(); i++)
        if (!(g0.x1[static_cast<size_t>(i)] > 0))
            ri = i;
    if (g0.n2() > 1)
        for (int j = 0; j < g0.n2(); j++)
            if (!(g0.x2[static_cast<size_t>(j)] > 0))
                rj = j;
    // Rows of quantities that the list does not name stay 0 in the matrix.
    bool named[6] = {};
    for (int q : r.sccQuant)
        if (q >= 0 && q < 6)
            named[q] = true;
    for (int q = 0; q < 6; q++) {
        if (!named[q])
            continue;
        for (int l = 0; l < NLoad; l++) {
            C[q][LoadColumn[l]] = r.loadL[l].at(ri, rj, q);
            // The second half of a row holds the Left2right coefficients; for left-only input it
            // stays 0.
            if (r.sccInput == IN_LEFTRIGHT)
                C[q][SUSPKNC_NFRC + LoadColumn[l]] = r.loadR[l].at(ri, rj, q);
        }
    }
    return true;
}

bool kindFitsAxle(const Reader& r)
{
    // Spline needs an AxleType line that says Independent. Spline2D also passes for a rear axle
    // without an AxleType line, as it refuses only the independent type.
    if (r.kinKind == KIN_SPLINE)
        return !r.front() && r.axleType == TYPE_INDEP;
    if (r.kinKind == KIN_SPLINE2D)
        return r.front() || r.axleType != TYPE_INDEP;
    return true;
}

int finish(Reader& r)
{
    if (!r.left.exists()) {
        LogErrF(EC_Init, "Suspension Kinematics: Missing or incomplete range (file '%s')", r.fname);
        return -1;
    }
    // Comes before the data are used, as a refused line has left its point unset. Errors that were
    // only logged during the parse stop the read here too.
    if (r.refused > 0 || Log_nError.load() != r.E0)
        return -1;
    if (!r.freeZXY) {
        LogErrF(EC_Init, "Not supported DescrSystem (file '%s')", r.fname);
        return -1;
    }
    if (!kindFitsAxle(r)) {
        LogErrF(EC_Init, "SKCDataKind '%s' does not fit the %s axle (file '%s')",
                r.kinKindWord.c_str(), r.front() ? "front" : "rear", r.fname);
        return -1;
    }
    // A rear axle with a 1-D kind has a single column, so the second index is not walked in the
    // count check.
    const bool oneD = !r.front() && !r.kin2D();
    if (!checkCounts(r, r.left, "SKCLeft", oneD))
        return -1;
    if (r.kinInput == IN_LEFTRIGHT && !checkCounts(r, r.right, "SKCRight", oneD))
        return -1;

    if (r.kinInput == IN_LEFT) {
        if (r.front()) {
            // The rack points on both sides of the middle must enclose 0, or the reversed
            // mirroring would not match. With 5 points, index 1 must be negative and index 3
            // positive; with 4 points it is indices 1 and 2.
            const int n = r.left.n2(), m = n / 2;
            if (n <= 1) {
                LogErrF(EC_Init, "Front kinematics: Steering system with only one rack position");
                return -1;
            }
            const int lo = m - 1, hi = n % 2 == 0 ? m : m + 1;
            const double a = r.left.x2[static_cast<size_t>(lo)];
            const double b = r.left.x2[static_cast<size_t>(hi)];
            if (!(a < 0 && b > 0)) {
                LogErrF(EC_Init,
                        "Front kinematics: tRack=0 not in the middle of input data [%g (%d) .. "
                        "%g (%d)]",
                        a, lo, b, hi);
                return -1;
            }
        }
        // Must come before fillLengths(), which then computes the right side from its own length
        // lines; afterwards the mirroring would overwrite them with the left ones.
        mirrorGrid(r.left, r.right, r.front());
    }
    for (int side = 0; side < 2; side++)
        fillLengths(r, side ? r.right : r.left, side);
    for (int side = 0; side < 2; side++)
        rangeChecks(r, side ? r.right : r.left, side);
    if (Log_nError.load() != r.E0)
        return -1;
    for (int side = 0; side < 2; side++)
        if (!finalMap(r, side ? r.right : r.left, side))
            return -1;

    // Rows are quantities, columns are loads, in two blocks of SUSPKNC_NFRC columns each.
    double C[SUSP_NKIN][2 * SUSPKNC_NFRC] = {};
    // Evaluated before a model is added to the axle, so incomplete compliance data leave the axle
    // without new models.
    if (r.sccKindSet && !compliance(r, C))
        return -1;

    const tModelClassDescr* kinD = Model_Lookup(ModelClass_SuspKnC_Kin, "MapNL");
    if (!kinD) {
        LogErrF(EC_Init, "%s: Missing kinematics model '%s'", "Suspension KnC", "MapNL");
        return -1;
    }
    const bool linear = r.kinKind == KIN_LINEAR || r.kinKind == KIN_LINEAR2D;
    tSuspKnCModel kin {};
    bool kinOk = true;
    for (int side = 0; side < 2; side++) {
        tSuspCorner& c = side ? r.axle->Opp : r.axle->Main;
        tSuspKnCOps& ops = side ? kin.B : kin.A;
        ops.Version = kinD->Version;
        for (int s = 0; s < SUSP_KNC_NOPS; s++)
            ops.Slot[s] = kinD->Slot[s];
        if (linear) {
            LogErrF(EC_Init, "%s: Corrupted kinematic configuration", "Suspension KnC");
            kinOk = false;
            continue;
        }
        // Kind 4 goes with the 2-D map, kind 1 with the 1-D one. A front axle takes kind 4
        // whatever the word in the file, because its second input is the rack.
        tSuspKinMapNL* m = SuspKnC_MapNL_Alloc(r.kin2D() || r.front() ? 4 : 1);
        m->map1D[0] = r.final1D[side];
        m->map2D[0] = r.final2D[side];
        // The model data own the maps from here on; the nulls keep the destructor of the Reader
        // from deleting them as well.
        r.final1D[side] = nullptr;
        r.final2D[side] = nullptr;
        // The flags follow the axes of the map: Q0 for x1 on both axles, then Q2 where x2 is the
        // rack travel in front, or Q1 where x2 is the opposite wheel at the rear.
        c.coordFlags |= SUSP_COORD_Q0;
        if (r.front()) {
            c.coordFlags |= SUSP_COORD_Q2;
            m->steer = 1;
        } else if (m->kind == 4) {
            c.coordFlags |= SUSP_COORD_Q1;
        }
        // Slots hold functions of a general type, so the pointer is cast back to the signature
        // used here. An empty slot is skipped.
        auto decl = reinterpret_cast<void (*)(void*)>(kinD->Slot[MODEL_SLOT_DECLQUANTS - 1].Func);
        if (decl)
            decl(m);
        (side ? kin.HandleB : kin.HandleA) = m;
    }
    if (!kinOk)
        return -1;
    SuspKnC_AddModel(r.axle, &kin, 1);

    if (r.sccKindSet) {
        // Without SimParam or without the key this stays 0, which selects CoeffConstFr2 and force
        // frame 0. Any other value selects CoeffConstFr1 with frame 2; model and frame must change
        // together.
        int fr1 = 0;
        if (SimCore.SimParam)
            fr1 = iGetIntDef(SimCore.SimParam, "Car.SuspElastoKin_FrcTrqFr1", 0);
        const char* kind = fr1 ? "CoeffConstFr1" : "CoeffConstFr2";
        const tModelClassDescr* comD = Model_Lookup(ModelClass_SuspKnC_Com, kind);
        if (!comD) {
            LogErrF(EC_Init, "%s: Missing compliance model '%s'", "Suspension KnC", kind);
            return -1;
        }
        tSuspKnCModel com {};
        for (int side = 0; side < 2; side++) {
            tSuspCorner& c = side ? r.axle->Opp : r.axle->Main;
            tSuspKnCSideCfg sc;
            SuspKnC_ReadSideCfg(r.inf, &sc, c.index, "dummy-prefix");
            tSuspKnCCoeffConst* m = SuspKnC_Com_CoeffConst_Alloc();
            // Both corners start from the same matrix, measured on the left; the arguments of the
            // mirror call below make the difference between the sides.
            std::memcpy(m->C, C, sizeof C);
            if (side == 0)
                SuspKnC_Com_CoeffConst_Mirror(m, 0, 1, &sc, -1);
            else
                SuspKnC_Com_CoeffConst_Mirror(m, 1, 0, &sc, -1);
            c.frcFrame = fr1 ? 2 : 0;
            c.kinIF.FrcFrame = c.frcFrame;
            tSuspKnCOps& ops = side ? com.B : com.A;
            ops.Version = comD->Version;
            for (int s = 0; s < SUSP_KNC_NOPS; s++)
                ops.Slot[s] = comD->Slot[s];
            auto decl =
                reinterpret_cast<void (*)(void*)>(comD->Slot[MODEL_SLOT_DECLQUANTS - 1].Func);
            if (decl)
                decl(m);
            (side ? com.HandleB : com.HandleA) = m;
        }
        SuspKnC_AddModel(r.axle, &com, 0);
    }
    // Errors logged while the models were set up still turn the result into a failure.
    return Log_nError.load() == r.E0 ? 0 : -1;
}

/* The whole read of one file. */
int readMapping(tInfo* inf, tSuspAxle* axle, const char* fname)
{
    Reader r;
    r.inf = inf;
    r.axle = axle;
    r.fname = fname ? fname : "";
    r.E0 = Log_nError.load();
    const std::string path = EnvUtils_PathJoin(3, SimCore.Dir.Data, "Chassis", r.fname);
    int err = 0;
    std::unique_ptr<FILE, FileCloser> fp(Plat_OpenRegular(path.c_str(), PLAT_INPUT_FILE_MAX, &err));
    if (!fp) {
        /* one cause: a pipe, a folder or an unreadable file is no missing one */
        if (err == ENOENT)
            LogErrF(EC_Init, "%s: File does not exist '%s'", "KnC", path.c_str());
        else
            LogErrF(EC_Init, "%s: Can't read '%s': %s", "KnC", path.c_str(), Plat_OpenRegularWhy(err));
        return -1;
    }
    bool found = false;
    // The ident must be among the first 20 lines with content; blank and comment lines are skipped
    // by KnCMap_GetLine() and do not count. A FileIdent line that does not scan is passed over and
    // the search goes on.
    for (int n = 0; n < 20 && !found; n++) {
        const char* l = KnCMap_GetLine(fp.get(), &r.line);
        if (!l)
            break;
        if (std::strncmp(l, "FileIdent", 9) != 0)
            continue;
        char kind[128];
        int ver;
        if (std::sscanf(l, "FileIdent Kestrion-%127s %d", kind, &ver) != 2)
            continue;
        found = true;
        if (std::strcmp(kind, "KnCMapping") != 0 && std::strcmp(kind, "SuspMapping") != 0
            && std::strcmp(kind, "ChassisMapping") != 0) {
            // l + 10 skips the word FileIdent and the blank behind it, so the message shows the
            // ident alone.
            LogErrF(EC_General, "Suspension Mapping with wrong FileIdent (got '%s', expected '%s')",
                    l + 10, Ident);
            return -2;
        }
        if (ver < 1 || ver > 3) {
            LogErrF(EC_Init, "%s: Unsupported parameter version (got %d, expected %d)",
                    "KnCMapping", ver, 3);
            return -3;
        }
    }
    if (!found) {
        LogErrF(EC_Init, "%s: Missing or wrong ident (file '%s')", "KnCMapping", r.fname);
        return -1;
    }
    while (!r.stop) {
        const char* l = KnCMap_GetLine(fp.get(), &r.line);
        if (!l)
            break;
        parseLine(r, lineBuf);
    }
    if (r.stop)
        return -1;
    // The Reader holds all the input now, so the file is closed before the models are built.
    fp.reset();
    return finish(r);
}

} // namespace

// Returns the next line with content, or null at the end of the file. The pointer leads into the
// module's buffer and holds until the next call. Leading blanks stay in the line, line ends do
// not.
const char* KnCMap_GetLine(FILE* fp, int* lineNo)
{
    for (;;) {
        lineBuf.clear();
        int c;
        bool any = false;
        while ((c = std::fgetc(fp)) != EOF) {
            any = true;
            if (c == '\n')
                break;
            lineBuf.push_back(static_cast<char>(c));
        }
        // A last line without a line end is still delivered; only when not a single character
        // could be read is the file finished.
        if (!any)
            return nullptr;
        // Skipped lines count too, so the number in a message matches the line in the file.
        if (lineNo)
            (*lineNo)++;
        while (!lineBuf.empty() && (lineBuf.back() == '\r'))
            lineBuf.pop_back();
        size_t i = lineBuf.find_first_not_of(" \t\r");
        if (i == std::string::npos || lineBuf[i] == '#')
            continue;
        return lineBuf.c_str();
    }
}

int KnCMap_CheckDims(int n1, int n2, int min2, const char* name, const char* fname)
{
    return checkDims(n1, n2, min2, name ? name : "", fname ? fname : "");
}

// Returns 0 on success, -2 for a foreign FileIdent, -3 for an unsupported version and -1 for other
// failures. The buffer is emptied on the way out, so a pointer from KnCMap_GetLine() must not be
// used after this.
int KnCMap_ReadFile(tInfo* inf, tSuspAxle* axle, const char* fname)
{
    lineBuf.reserve(500);
    const int rv = readMapping(inf, axle, fname);
    lineBuf.clear();
    lineBuf.shrink_to_fit();
    return rv;
}

/*
 * Kinematics-and-compliance manager of an axle: model reading and creation, the per-cycle
 * calculation and summation into the corners, and the characteristic values.
 */
#include "vehicle/SuspKnC.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/Shortcuts.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "numerics/DetMath.h"
#include "numerics/Vec3.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "tire/Tire.h"
#include "vehicle/Vehicle.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double GradEps = 1e-8;
constexpr double GeoEps = 1e-9;

/* Separate files that only the compliance part opened: the axle owns them until its Delete. */
std::vector<std::pair<const tSuspAxle*, tInfo*>> ownedFiles;

/* The full names of each declaring axle's roll-centre quantities and of its corners' caster and
 * kingpin values (none for a corner without steering coordinate). */
constexpr int nRollCenterQuants = 5;
struct AxleQuantNames {
    const tSuspAxle*         Axle;
    std::vector<std::string> Roll, KinVal[2];
};
std::vector<AxleQuantNames> axleQuantNames;

bool anyRead(const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        if (DDictIsRead(name.c_str()))
            return true;
    return false;
}

int cornerFileId(int index)
{
    static const int Ids[] = {11, 11, 12, 12, 13, 13, 14, 14};
    if (index >= 0 && index < 8)
        return Ids[index];
    if (index >= 10 && index < 16)
        return 75 + (index - 10) / 2;
    if (index >= 20 && index < 26)
        return 94 + (index - 20) / 2;
    return -1;
}

int errorCount(void)
{
    return iGetErrorCount() + Log_nError.load();
}

/* ---------------- vector helpers ---------------- */

using vec3::dot;
using vec3::cross;
using vec3::norm;
using vec3::sub;
using vec3::mulMV;
using vec3::mulMtV;

/* The point where the line (p, a) meets the plane through q normal to n; false when parallel. */
bool linePlane(const double p[3], const double a[3], const double n[3], const double q[3],
               double x[3])
{
    const double na = dot(n, a);
    if (norm(a) < GeoEps || std::fabs(na) < GeoEps)
        return false;
    double d[3];
    sub(q, p, d);
    const double t = dot(n, d) / na;
    for (int i = 0; i < 3; i++)
        x[i] = p[i] + a[i] * t;
    return true;
}

/* ---------------- model lists ---------------- */

void listAppend(tSuspKnCModelList& l, const tSuspKnCModel& m)
{
    if (l.count >= l.capacity) {
        const int cap = l.capacity == 0 ? 12 : 2 * l.capacity;
        auto* e = static_cast<tSuspKnCModel*>(std::calloc(cap, sizeof(tSuspKnCModel)));
        if (l.entries) {
            std::memcpy(e, l.entries, l.count * sizeof(tSuspKnCModel));
            std::free(l.entries);
        }
        l.entries = e;
        l.capacity = cap;
    }
    l.entries[l.count++] = m;
}

void listFree(tSuspKnCModelList& l)
{
    for (int i = 0; i < l.count; i++) {
        tSuspKnCModel& m = l.entries[i];
        auto delA = reinterpret_cast<tSuspKnCDeleteFunc>(m.A.Slot[MODEL_SLOT_DELETE - 1].Func);
        auto delB = reinterpret_cast<tSuspKnCDeleteFunc>(m.B.Slot[MODEL_SLOT_DELETE - 1].Func);
        if (m.HandleA && delA)
            delA(m.HandleA);
        m.HandleA = nullptr;
        if (m.HandleB && delB)
            delB(m.HandleB);
        m.HandleB = nullptr;
    }
    std::free(l.entries);
    l.entries = nullptr;
    l.capacity = 0;
    l.count = 0;
}

void copyOps(tSuspKnCOps& ops, const tModelClassDescr* d)
{
    ops.Version = d->Version;
    for (int s = 0; s < SUSP_KNC_NOPS; s++)
        ops.Slot[s] = d->Slot[s];
}

/* ---------------- reading ---------------- */

struct tReader {
    tSuspAxle* axle;
    tInfo*     vehicle;     /* the vehicle data */
    tInfo*     sep;         /* the separate file, once opened */
    bool       sepBound;    /* its binding to the corner's file id owns it */
    bool       sepIdent;    /* the kinematics took its kind from the file's FileIdent */
    const char* S;          /* suspension name */
    char       L[64];       /* label */
    int        E0;
};

/* Reads "Chassis/<fname>" into a new object; NULL (logged by the reader) when that fails. */
tInfo* readChassisFile(const char* fname, const char* label)
{
    std::string path = EnvUtils_PathJoin(3, SimCore.Dir.Data, "Chassis", fname);
    tInfo* inf = InfoCreate();
    if (!inf)
        return nullptr;
    if (iReadFile(nullptr, inf, path.c_str(), label) < 0) {
        InfoDestroy(inf);
        return nullptr;
    }
    return inf;
}

/* The file check; on 1 *whole holds the file read. */
int checkFileIdent(tInfo* inf, tSuspAxle* axle, const char* fname, const char* label,
                   tInfo** whole)
{
    *whole = nullptr;
    std::string path = EnvUtils_PathJoin(3, SimCore.Dir.Data, "Chassis", fname);
    tInfo* head = InfoCreate();
    const bool isParam = head && InfoReadHead(head, path.c_str(), 1024) >= 0
        && iKeyExists(head, "FileIdent");
    InfoDestroy(head);
    if (!isParam)
        return KnCMap_ReadFile(inf, axle, fname) < 0 ? -1 : 0;

    tInfo* f = readChassisFile(fname, label);
    if (!f)
        return 0;
    const char* ident = iGetStringDef(f, "FileIdent", "<missing entry>");
    char kind[256];
    int ver;
    if (std::sscanf(ident, "Kestrion-SuspKnC-%255s %d", kind, &ver) != 2) {
        LogErrF(EC_Init, "%s: Wrong KnC FileIdent '%s', file '%s'", label, ident, path.c_str());
        InfoDestroy(f);
        return -1;
    }
    *whole = f;
    return 1;
}

/* Creates the model entry of one kind for both corners; 0 or -1. */
int createEntry(tReader& r, bool isKin, int modelNo, tInfo* F, const tModelClassDescr* D,
                const char* K, const char* T)
{
    tSuspAxle* axle = r.axle;
    tSuspKnCModel m {};
    int rv = 0;
    for (int side = 0; side < 2; side++) {
        tSuspCorner& C = side == 0 ? axle->Main : axle->Opp;
        tSuspCorner& O = side == 0 ? axle->Opp : axle->Main;
        tSuspKnCOps& ops = side == 0 ? m.A : m.B;
        void*& handle = side == 0 ? m.HandleA : m.HandleB;
        copyOps(ops, D);
        const bool first = isKin && modelNo == 0 && side == 0;
        const int id = cornerFileId(C.index);
        if (first)
            InfoParam_Bind(id, F);
        auto fNew = reinterpret_cast<tSuspKnCNewFunc>(D->Slot[MODEL_SLOT_NEW - 1].Func);
        if (fNew) {
            C.kinIF.WheelBdyOpp = O.kinIF.WheelBdy;
            C.kinIF.TwinWheelBdyOpp = O.kinIF.TwinWheelBdy;
            C.kinIF.WCBdyOpp = O.kinIF.WCBdy;
            C.kinIF.TireInfOpp = O.kinIF.TireInf;
            handle = fNew(F, &C.kinIF, K, T);
            if (!handle) {
                if (first && F == r.sep) {
                    InfoParam_MarkForDeletion(id);
                    r.sepBound = true;
                }
                rv = -1;
                break;
            }
            if (first)
                InfoParam_GetModelDescr(id, D, handle);
        }
        if (isKin) {
            C.rotOrder = C.kinIF.JointType;
            C.coordFlags |= SUSP_COORD_Q0 | (C.kinIF.Use_qCompOpp ? SUSP_COORD_Q1 : 0)
                | (C.kinIF.Use_qSteer ? SUSP_COORD_Q2 : 0);
        }
        C.frcFrame = C.kinIF.FrcFrame;
        auto fDecl = reinterpret_cast<tSuspKnCDeclQuantsFunc>(
            D->Slot[MODEL_SLOT_DECLQUANTS - 1].Func);
        if (fDecl)
            fDecl(handle);
        if (first && F == r.sep) {
            InfoParam_MarkForDeletion(id);
            r.sepBound = true;
        }
        if (errorCount() != r.E0)
            rv = -1;
        m.DoubleSided = C.kinIF.DoubleSided;
        if (side == 0 && C.kinIF.DoubleSided) {
            if (isKin) {
                O.rotOrder = C.rotOrder;
                O.coordFlags |= C.coordFlags;
            }
            O.frcFrame = C.frcFrame;
            break;
        }
    }
    /* appended even when a New failed, so that Delete releases what was created */
    SuspKnC_AddModel(axle, &m, isKin);
    return rv;
}

/* Opens the separate file once; later switches reuse it. */
tInfo* switchToSep(tReader& r, const char* fname, tInfo* alreadyRead)
{
    if (r.sep) {
        if (alreadyRead)
            InfoDestroy(alreadyRead);
        return r.sep;
    }
    r.sep = alreadyRead ? alreadyRead : readChassisFile(fname, r.L);
    return r.sep;
}

constexpr int kMaxModels = 100;

/* Reads one part ("Kin" or "Com"); 0 or -1. */
int readPart(tReader& r, bool isKin)
{
    const char* P = isKin ? "Kin" : "Com";
    const char* word = isKin ? "kinematics" : "compliance";
    /* the compliance part starts in the separate file when the kinematics switched to one */
    tInfo* F = r.sep ? r.sep : r.vehicle;
    int rv = 0;
    char key[160];

restart:
    std::snprintf(key, sizeof key, "%s.%s.N", r.S, P);
    int N = iGetIntDef(F, key, -1);
    if (N < 0) {
        std::snprintf(key, sizeof key, "Susp.%s.N", P);
        N = iGetIntDef(F, key, -1);
    }
    if (N == 0) {
        if (isKin) {
            LogErrF(EC_Init, "%s: No %s selected", r.L, word);
            return -1;
        }
        return rv;
    }
    if (N >= 2 && isKin && iGetIntDef(SimCore.SimParam, "MultipKin", 0) == 0) {
        LogErrF(EC_Init, "%s: No multiple kinematic models supported. Please contact Kestrion "
                "Service Team.", r.L);
        return -1;
    }
    if (N < 0)
        N = 1;
    /* every model needs keys of its own: a count beyond any file's reach would only loop
       over messages of missing models */
    if (N > kMaxModels) {
        LogErrF(EC_Init, "%s: Too many %s models (%d)", r.L, word, N);
        return -1;
    }

    for (int i = 0; i < N; i++) {
        char kFName[160], kKind[160], kGen[160], kPFName[160], kPKind[160], kPGen[160];
        std::snprintf(kFName, sizeof kFName, "%s.%s.%d.FName", r.S, P, i);
        std::snprintf(kKind, sizeof kKind, "%s.%s.%d.Kind", r.S, P, i);
        std::snprintf(kGen, sizeof kGen, "Susp.%s.%d.Kind", P, i);
        std::snprintf(kPFName, sizeof kPFName, "%s.%s.FName", r.S, P);
        std::snprintf(kPKind, sizeof kPKind, "%s.%s.Kind", r.S, P);
        std::snprintf(kPGen, sizeof kPGen, "Susp.%s.Kind", P);

        /* FName keys met in the separate file itself are ignored: each file is read once */
        if (F != r.sep) {
            const char* fname = iGetStringDef(F, kFName, nullptr);
            if (N == 1 && !(fname && *fname))
                fname = iGetStringDef(F, kPFName, nullptr);
            if (fname && *fname) {
                tInfo* whole = nullptr;
                if (N == 1) {
                    const int c = checkFileIdent(r.vehicle, r.axle, fname, r.L, &whole);
                    if (c < 0)
                        return -1;
                    if (c == 0)
                        continue;
                }
                F = switchToSep(r, fname, whole);
                if (!F)
                    return -1;
                goto restart;
            }
        }

        const char* K = nullptr;
        const char* value = nullptr;
        const char* cand[4] = {kKind, kGen, N == 1 ? kPKind : nullptr, N == 1 ? kPGen : nullptr};
        for (const char* c : cand) {
            if (c && (value = iGetStringDef(F, c, nullptr)) != nullptr) {
                K = c;
                break;
            }
        }
        std::string identValue;
        /* the kind named by the file's FileIdent (rewritten by the kinematics pass) computes the
         * compliance too: no compliance model of its own */
        if (!value && F == r.sep && !isKin && r.sepIdent)
            break;
        if (!value && F == r.sep) {
            const char* ident = iGetStringDef(F, "FileIdent", nullptr);
            char kind[256];
            int ver;
            if (ident && std::sscanf(ident, "Kestrion-SuspKnC-%255s %d", kind, &ver) == 2) {
                iSetStringF(F, "FileIdent", "%s %d", kind, ver);
                if (!isKin)
                    break;
                r.sepIdent = true;
                identValue = iGetStringDef(F, "FileIdent", "");
                value = identValue.c_str();
                K = kPGen;
            }
        }
        if (!value) {
            LogErrF(EC_Init, "%s: No %s selected, model number %d", r.L, word, i);
            rv = -1;
            continue;
        }
        if (!*value)
            continue;
        char kind[256] = "";
        std::sscanf(value, "%255s", kind);
        const tModelClassDescr* D = nullptr;
        if (isKin) {
            D = Model_Lookup(ModelClass_SuspKnC_Kin, kind);
            if (!D)
                D = Model_Lookup(ModelClass_SuspKnC, kind);
        } else {
            D = Model_Lookup(ModelClass_SuspKnC_Com, kind);
        }
        if (!D) {
            LogErrF(EC_Init, "%s: Unknown %s kind '%s', model number %d", r.L, word, kind, i);
            return -1;
        }
        /* the stem: the kind key cut after the dot before "Kind" */
        std::string T(K, std::strlen(K) - 4);
        if (createEntry(r, isKin, i, F, D, K, T.c_str()) < 0)
            return -1;
    }
    return rv;
}

int readModels(tInfo* inf, tSuspAxle* axle)
{
    tReader r {};
    r.axle = axle;
    r.vehicle = inf;
    r.S = SuspCorner_Name(axle->Main.index);
    std::snprintf(r.L, sizeof r.L, "%s %s", "Suspension KnC", r.S);
    r.E0 = errorCount();
    int rv = readPart(r, true);
    if (rv >= 0)
        rv = readPart(r, false);
    if (r.sep && !r.sepBound)
        ownedFiles.emplace_back(axle, r.sep);
    if (rv < 0)
        return -1;
    return errorCount() != r.E0 ? -1 : 0;
}

/* ---------------- per cycle ---------------- */

void prepareIF(tSuspCorner& C, const tSuspCorner& O)
{
    tSuspKnCIF& R = C.knc;
    if (C.coordFlags & SUSP_COORD_Q1)
        for (int d = 0; d < 3; d++)
            C.q[3 + d] = O.q[d];
    std::memset(R.Kin, 0, sizeof R.Kin);
    std::memset(R.dqComp, 0, sizeof R.dqComp);
    std::memset(R.dqSteer, 0, sizeof R.dqSteer);
    std::memset(R.dqCompOpp, 0, sizeof R.dqCompOpp);
    std::memset(R.Com, 0, sizeof R.Com);
    R.FrcSecSpring = 0.0;
    R.qComp = C.q[0];
    R.qpComp = C.q[1];
    R.qppComp = C.q[2];
    if (C.coordFlags & SUSP_COORD_Q2) {
        R.qSteer = C.q[6];
        R.qpSteer = C.q[7];
        R.qppSteer = C.q[8];
    }
    R.FrcSpring = C.spring.frcTot;
    R.FrcDamp = C.damp.frcTot;
    R.FrcStabi = C.stabi.frcTot;
    R.FrcBuf = C.buf.frcTot;
    const double* f = C.Frc2C_2;
    const double* t = C.Trq2C_2;
    if (C.frcFrame == 1) {
        f = C.Frc2C_W;
        t = C.Trq2C_W;
    } else if (C.frcFrame == 2) {
        f = C.Frc2C_1;
        t = C.Trq2C_1;
    }
    std::memcpy(R.Frc2WC, f, sizeof R.Frc2WC);
    std::memcpy(R.Trq2WC, t, sizeof R.Trq2WC);
}

int calcModels(tSuspAxle* axle, double dt, tSuspKnCModelList& l)
{
    tSuspKnCIF* main = &axle->Main.knc;
    tSuspKnCIF* opp = &axle->Opp.knc;
    for (int i = 0; i < l.count; i++) {
        tSuspKnCModel& m = l.entries[i];
        auto calcA = reinterpret_cast<tSuspKnCCalcFunc>(m.A.Slot[MODEL_SLOT_CALC - 1].Func);
        if (calcA && calcA(m.HandleA, main, opp, dt) < 0)
            return -1;
        if (m.DoubleSided)
            continue;
        auto calcB = reinterpret_cast<tSuspKnCCalcFunc>(m.B.Slot[MODEL_SLOT_CALC - 1].Func);
        if (calcB && calcB(m.HandleB, opp, main, dt) < 0)
            return -1;
    }
    return 0;
}

/* A force element whose length grows with compression is refused while the test run runs. */
int gradientCheck(const tSuspCorner& C)
{
    if (AppStartInfo.ModelCheck == 0
        && (C.dq[0][SUSP_LSPRING] > 0.0 || C.dq[0][SUSP_LDAMP] > 0.0
            || C.dq[0][SUSP_LBUF] > 0.0)) {
        LogErrF(EC_General, "%s %s force element with inverse compression gradient (q0=%.3f, "
                "q1=%.3f, d/dq0 spring,ddamp,buf: %.3f, %.3f, %.3f)", "Suspension KnC",
                SuspCorner_CornerName(C.index), C.q[0], C.q[3], C.dq[0][SUSP_LSPRING],
                C.dq[0][SUSP_LDAMP], C.dq[0][SUSP_LBUF]);
        return -1;
    }
    return 0;
}

int sumKin(tSuspCorner& C, double dt)
{
    const tSuspKnCIF& R = C.knc;
    double prevNonKin[4];
    for (int k = 0; k < 4; k++)
        prevNonKin[k] = C.tot[SUSP_LSPRING + k] - C.kin[SUSP_LSPRING + k];
    for (int k = 0; k < SUSP_NKIN; k++) {
        C.kin[k] = R.Kin[k];
        C.com[k] = R.Com[k];
    }
    C.kin[SUSP_TY] += C.shiftOut;
    for (int k = 0; k < SUSP_NKIN; k++)
        C.tot[k] = C.kin[k] + C.com[k] + C.ext[k];
    if (dt > 0.0)
        for (int k = 0; k < 4; k++) {
            const int j = SUSP_LSPRING + k;
            C.velExt[j] = ((C.tot[j] - C.kin[j]) - prevNonKin[k]) / dt;
        }
    std::memcpy(C.dq[0], R.dqComp, sizeof C.dq[0]);
    C.linDqOf = nullptr;
    const bool q1 = C.coordFlags & SUSP_COORD_Q1, q2 = C.coordFlags & SUSP_COORD_Q2;
    if (q1)
        std::memcpy(C.dq[1], R.dqCompOpp, sizeof C.dq[1]);
    if (q2)
        std::memcpy(C.dq[2], R.dqSteer, sizeof C.dq[2]);
    for (int k = 0; k < SUSP_NKIN; k++) {
        double v = C.dq[0][k] * C.q[1];
        if (q1)
            v += C.dq[1][k] * C.q[4];
        if (q2)
            v += C.dq[2][k] * C.q[7];
        C.vel[k] = v;
    }
    for (int j = SUSP_LSPRING; j < SUSP_NKIN; j++)
        C.velTot[j] = C.vel[j] + C.velExt[j];
    return gradientCheck(C);
}

/* The axle runs one Linear kinematics model per side and no compliance model: that model
 * assigns every output it has and cannot fail, so the step evaluates its records directly. */
bool linearOnly(const tSuspAxle* axle)
{
    if (axle->KinModels.count != 1 || axle->ComModels.count != 0)
        return false;
    const tSuspKnCModel& m = axle->KinModels.entries[0];
    const auto lin = reinterpret_cast<tModelFunc>(&SuspKnC_Kin_Linear_Calc);
    return !m.DoubleSided && m.HandleA && m.HandleB && m.A.Slot[MODEL_SLOT_CALC - 1].Func == lin
           && m.B.Slot[MODEL_SLOT_CALC - 1].Func == lin;
}

/* What the Linear kind needs of prepareIF: the coordinates it reads. The interface's other
 * inputs and its compliance outputs are read by models only, and this axle has no other. */
void prepareLinear(tSuspCorner& C, const tSuspCorner& O)
{
    tSuspKnCIF& R = C.knc;
    if (C.coordFlags & SUSP_COORD_Q1)
        for (int d = 0; d < 3; d++)
            C.q[3 + d] = O.q[d];
    R.FrcSecSpring = 0.0;
    R.qComp = C.q[0];
    if (C.coordFlags & SUSP_COORD_Q2)
        R.qSteer = C.q[6];
}

/* Whether the steering rotation per q2 of m (the constant maggi[2]) turns the carrier in every
 * cycle: with rotation order Rz Rx Ry the angle-rate matrix's third row is (0, sin rx, 1), so a
 * rotation about z alone gives omegaDq a z component that is the gradient itself, or NaN, never
 * 0. Other records and the other order are left to the general rule. */
bool steersAlways(const tSuspCorner& C, const tSuspKnCLinear& m)
{
    const double* g = &m.Steer[SUSP_RX];
    return (C.coordFlags & SUSP_COORD_Q2) && C.rotOrder != 1 && std::isfinite(g[2]) && g[2] != 0.0
           && g[0] == 0.0 && g[1] == 0.0;
}

/* The pairs of rows (bit p: rows 2p and 2p+1) of m whose kinematic values can take a bit from
 * the last two columns, CompOpp and Steer. In any other row both coefficients are zeros and the
 * constant is not -0: with finite coordinates their products are zeros, and Const + Comp q0 is
 * never -0 then (+0 plus anything is not -0, nor is an exact cancellation), so adding a zero of
 * either sign leaves every bit of it, a NaN's too. */
static_assert(SUSP_NKIN % 2 == 0, "rows in pairs");
int fullPairs(const tSuspKnCLinear& m)
{
    constexpr uint64_t NegZero = uint64_t {1} << 63;
    int pairs = 0;
    for (int k = 0; k < SUSP_NKIN; k++)
        if (m.CompOpp[k] != 0.0 || m.Steer[k] != 0.0 || std::bit_cast<uint64_t>(m.Const[k]) == NegZero)
            pairs |= 1 << (k / 2);
    return pairs;
}

/* sumKin of a corner whose only model is the Linear record m, its values taken from the record
 * straight into the corner: Kin as the model forms it, the compliance +0 as the cleared
 * interface holds it, and the gradients, the record's constants, copied only when the corner
 * does not hold this record's yet (linDqOf, cleared by New and Delete); the zero compliance and
 * the check of the gradients go with them. */
int sumLinear(tSuspCorner& C, const tSuspKnCLinear& m, double qOpp, double dt)
{
    const tSuspKnCIF& R = C.knc;
    double prevNonKin[4];
    for (int k = 0; k < 4; k++)
        prevNonKin[k] = C.tot[SUSP_LSPRING + k] - C.kin[SUSP_LSPRING + k];
    const double q0 = R.qComp, q2 = R.qSteer;
    if (C.linDqOf != &m)
        C.linFullPairs = fullPairs(m);
    /* shortcut (zero gradients): the pairs of values whose gradients of the opposite corner and
     * of the steering are all zero leave those products out; the sum of two finite coordinates
     * is finite or too large, never that of another */
    const int full = KS_SHORTCUTS && std::isfinite(qOpp + q2) ? C.linFullPairs : (1 << SUSP_NKIN / 2) - 1;
    for (int k = 0; k < SUSP_NKIN; k++)
        C.kin[k] = m.Const[k] + m.Comp[k] * q0;
    for (int k = 0; k < SUSP_NKIN; k++)
        if (full >> (k / 2) & 1)
            C.kin[k] = C.kin[k] + m.CompOpp[k] * qOpp + m.Steer[k] * q2;
    C.kin[SUSP_TY] += C.shiftOut;
    for (int k = 0; k < SUSP_NKIN; k++)
        C.tot[k] = C.kin[k] + 0.0 + C.ext[k];
    if (dt > 0.0)
        for (int k = 0; k < 4; k++) {
            const int j = SUSP_LSPRING + k;
            C.velExt[j] = ((C.tot[j] - C.kin[j]) - prevNonKin[k]) / dt;
        }
    const bool q1 = C.coordFlags & SUSP_COORD_Q1, q2f = C.coordFlags & SUSP_COORD_Q2;
    if (C.linDqOf != &m) {
        for (double& v : C.com)
            v = 0.0;
        std::memcpy(C.dq[0], m.Comp, sizeof C.dq[0]);
        if (q1)
            std::memcpy(C.dq[1], m.CompOpp, sizeof C.dq[1]);
        if (q2f)
            std::memcpy(C.dq[2], m.Steer, sizeof C.dq[2]);
        C.linDqOf = &m;
        C.linSteers = steersAlways(C, m);
        C.linDqRefused = C.dq[0][SUSP_LSPRING] > 0.0 || C.dq[0][SUSP_LDAMP] > 0.0
                         || C.dq[0][SUSP_LBUF] > 0.0;
    }
    for (int k = 0; k < SUSP_NKIN; k++) {
        double v = C.dq[0][k] * C.q[1];
        if (q1)
            v += C.dq[1][k] * C.q[4];
        if (q2f)
            v += C.dq[2][k] * C.q[7];
        C.vel[k] = v;
    }
    for (int j = SUSP_LSPRING; j < SUSP_NKIN; j++)
        C.velTot[j] = C.vel[j] + C.velExt[j];
    /* constant gradients that pass the check pass it in every cycle */
    return C.linDqRefused ? gradientCheck(C) : 0;
}

int step(tSuspAxle* axle, double dt)
{
    if (linearOnly(axle)) {
        prepareLinear(axle->Main, axle->Opp);
        prepareLinear(axle->Opp, axle->Main);
        const tSuspKnCModel& m = axle->KinModels.entries[0];
        const auto* a = static_cast<const tSuspKnCLinear*>(m.HandleA);
        const auto* b = static_cast<const tSuspKnCLinear*>(m.HandleB);
        if (sumLinear(axle->Main, *a, axle->Opp.knc.qComp, dt) < 0
            || sumLinear(axle->Opp, *b, axle->Main.knc.qComp, dt) < 0)
            return -1;
        return 0;
    } else {
        prepareIF(axle->Main, axle->Opp);
        prepareIF(axle->Opp, axle->Main);
        if (calcModels(axle, dt, axle->KinModels) < 0 || calcModels(axle, dt, axle->ComModels) < 0)
            return -1;
    }
    if (sumKin(axle->Main, dt) < 0 || sumKin(axle->Opp, dt) < 0)
        return -1;
    return 0;
}

} // namespace

/* ---------------- registration ---------------- */

int SuspKnC_RegisterAll(void)
{
    SuspKnC_Kin_Dummy_Register();
    SuspKnC_Kin_Linear_Register();
    SuspKnC_Kin_Linear2D_Register();
    SuspKnC_Kin_Linear3D_Register();
    SuspKnC_MapNL_Register();
    SuspKnC_Kin_Sleeve_Register();
    SuspKnC_Kin_Crank_Register();
    SuspKnC_Kin_SemiTrailingArm_Register();
    SuspKnC_Com_Dummy_Register();
    SuspKnC_Com_SetZero_Register();
    SuspKnC_Com_CoeffConstFr1_Register();
    SuspKnC_Com_CoeffConstFr2_Register();
    SuspKnC_Com_Coeff1DFr1_Register();
    SuspKnC_Com_Coeff1DFr2_Register();
    SuspKnC_Com_Displace1DFr1_Register();
    SuspKnC_Com_Displace1DFr2_Register();
    SuspKnC_Com_Displace2DFr1_Register();
    SuspKnC_Com_Displace2DFr2_Register();
    SuspKnC_McPherson_Register();
    SuspKnC_McPhersonExtend_Register();
    SuspKnC_FourLink_Register();
    SuspKnC_FourLinkExtend_Register();
    SuspKnC_FourLinkModExtend_Register();
    SuspKnC_TwistBeam_Register();
    SuspKnC_TwistBeamExtend_Register();
    SuspKnC_DoubleWishbone_Register();
    SuspKnC_DoubleWishboneExtend_Register();
    return 1;
}

/* ---------------- manager ---------------- */

int SuspKnC_New(tInfo* inf, tSuspAxle* axle)
{
    axle->Main.linDqOf = axle->Opp.linDqOf = nullptr;
    axle->Main.kinDqOf = axle->Opp.kinDqOf = nullptr;
    if (readModels(inf, axle) < 0)
        return -1;
    if (step(axle, 0.0) < 0)
        return -1;
    int rv = 0;
    for (tSuspCorner* C : {&axle->Main, &axle->Opp}) {
        char label[64];
        std::snprintf(label, sizeof label, "Suspension KnC %s", SuspCorner_CornerName(C->index));
        const double dtz = C->dq[0][SUSP_TZ];
        if (std::fabs(dtz) < GradEps) {
            LogErrF(EC_Init, "%s: No compression kinematics defined, dtz/dq0=%g < %g", label, dtz,
                    GradEps);
            rv = -1;
        }
        const double drz = C->dq[2][SUSP_RZ];
        if ((C->coordFlags & SUSP_COORD_Q2) && std::fabs(drz) < GradEps) {
            LogErrF(EC_Init, "%s: No steering kinematics defined,drz/dq2=%g < %g", label, drz,
                    GradEps);
            rv = -1;
        }
    }
    return rv;
}

int SuspKnC_Calc(tSuspAxle* axle, double dt)
{
    return step(axle, dt);
}

void SuspKnC_Delete(tSuspAxle* axle)
{
    listFree(axle->KinModels);
    listFree(axle->ComModels);
    axle->Main.linDqOf = axle->Opp.linDqOf = nullptr;
    axle->Main.kinDqOf = axle->Opp.kinDqOf = nullptr;
    for (auto it = ownedFiles.begin(); it != ownedFiles.end();) {
        if (it->first == axle) {
            InfoDestroy(it->second);
            it = ownedFiles.erase(it);
        } else {
            ++it;
        }
    }
    SuspFrcEl_Free(&axle->Main);
    SuspFrcEl_Free(&axle->Opp);
}

void SuspKnC_SendAnim(tSuspAxle* axle)
{
    const tSuspKnCModelList& l = axle->KinModels;
    for (int i = 0; i < l.count; i++) {
        const tSuspKnCModel& m = l.entries[i];
        auto a = reinterpret_cast<tSuspKnCAnimFunc>(m.A.Slot[SUSPKNC_SLOT_ANIM - 1].Func);
        if (a)
            a(m.HandleA, 0, 0);
        if (m.DoubleSided)
            continue;
        auto b = reinterpret_cast<tSuspKnCAnimFunc>(m.B.Slot[SUSPKNC_SLOT_ANIM - 1].Func);
        if (b)
            b(m.HandleB, 0, 0);
    }
}

void SuspKnC_DeclQuants(tSuspAxle* axle, const char* prefix)
{
    AxleQuantNames names{axle, {}, {}};
    for (int side = 0; side < 2; side++) {
        tSuspCorner& C = side == 0 ? axle->Main : axle->Opp;
        const char* wheel = Tire_WheelName(C.index);
        SuspCorner_DeclQuants(&C, prefix, wheel);
        if (C.coordFlags & SUSP_COORD_Q2)
            for (const char* q : {"CastorAng", "KingpinAng", "CastorOffset", "KingpinOffset"})
                names.KinVal[side].push_back(std::string(prefix) + "C" + wheel + "." + q);
    }
    const char* s = SuspCorner_Name(axle->Main.index);
    const char* n = std::strlen(s) > 4 ? s + 4 : s;
    tDDictPrefix* p = DDictPrefixNew("%sKinRollCenter_%s.", prefix, n);
    const char* const quants[nRollCenterQuants] = {"y", "z", "x_1", "y_1", "z_1"};
    double* const addr[nRollCenterQuants] = {&axle->RollCenter_y, &axle->RollCenter_z, &axle->RollCenter_1[0],
                                             &axle->RollCenter_1[1], &axle->RollCenter_1[2]};
    for (int k = 0; k < nRollCenterQuants; k++) {
        DDefDouble4(p, quants[k], "m", addr[k], DVA_None);
        names.Roll.push_back(std::string(p && p->Text ? p->Text : "") + quants[k]);
    }
    DDictPrefixDelete(p);
    for (AxleQuantNames& a : axleQuantNames)
        if (a.Axle == axle) {
            a = std::move(names);
            return;
        }
    axleQuantNames.push_back(std::move(names));
}

int SuspKnC_RollCenterRead(const tSuspAxle* axle)
{
    for (const AxleQuantNames& a : axleQuantNames)
        if (a.Axle == axle)
            return anyRead(a.Roll) ? 1 : 0;
    return 1;
}

int SuspKnC_KinValuesRead(const tSuspAxle* axle, int side)
{
    for (const AxleQuantNames& a : axleQuantNames)
        if (a.Axle == axle)
            return a.KinVal[side & 1].empty() || anyRead(a.KinVal[side & 1]) ? 1 : 0;
    return 1;
}

namespace {

/* Caster and kingpin values of a corner (s: -1 left, 1 right) whose steering axis turns with
 * q2 at rate w (translation u per q2); B the body's rotation, t0 the carrier origin, Q and T
 * the tire's contact point and wheel rotation, M the reference frame. */
void kinValuesOf(tSuspCorner& C, double s, const double w[3], const double u[3], const double B[9],
                 const double t0[3], const double Q[3], const double T[9], const double M[9])
{
    const double w2 = dot(w, w);
    double wu[3], P[3], a[3];
    cross(w, u, wu);
    for (int i = 0; i < 3; i++)
        wu[i] /= w2;
    mulMV(B, wu, P);
    for (int i = 0; i < 3; i++)
        P[i] += t0[i];
    const double wn = std::sqrt(w2);
    double wd[3] = {w[0] / wn, w[1] / wn, w[2] / wn};
    if (wd[2] < 0.0)
        for (double& x : wd)
            x = -x;
    mulMV(B, wd, a);
    double ar[3];
    mulMtV(M, a, ar);
    C.CastorAng = -detmath::atan2(ar[0], ar[2]);
    C.KingpinAng = s * detmath::atan2(ar[1], ar[2]);

    const double xW[3] = {T[0], T[3], T[6]}, yW[3] = {T[1], T[4], T[7]}, zW[3] = {T[2], T[5], T[8]};
    double G[3] = {P[0], P[1], P[2]};
    const double az = dot(a, zW);
    if (az != 0.0) {
        double QP[3];
        sub(Q, P, QP);
        const double t = dot(zW, QP) / az;
        for (int i = 0; i < 3; i++)
            G[i] = P[i] + a[i] * t;
    }
    std::memcpy(&C.kingpin[3], G, sizeof G);
    double GQ[3];
    sub(G, Q, GQ);
    C.CastorOffset = dot(xW, GQ);
    C.KingpinOffset = s * dot(yW, GQ);
}

/* The steering axis of a linear-only corner turns in every cycle when linSteers says so (see
 * steersAlways) and transDq, maggi hold that record's gradients. */
bool steersInEveryCycle(const tSuspCorner& C)
{
    return C.linSteers && C.linDqOf && C.kinDqOf == C.linDqOf;
}

} // namespace

void SuspKnC_CalcKinValuesRead(tSuspAxle* axle, const double M[9], const int read[2])
{
    static const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int side = 0; side < 2; side++) {
        tSuspCorner& C = side == 0 ? axle->Main : axle->Opp;
        /* its steering axis turns in this cycle and every later one: a reader takes that
         * cycle's own inputs */
        if (!read[side] && steersInEveryCycle(C)) {
            C.kinValPending = 0;
            continue;
        }
        const double s = side == 0 ? -1.0 : 1.0;
        const double* w = C.omegaDq[2];
        const double* B = C.body ? C.body->Tr2Fr0 : I;
        /* a corner without steering coordinate, or whose steering axis does not turn, keeps
         * its values */
        const bool turns = (C.coordFlags & SUSP_COORD_Q2) && !(w[0] == 0.0 && w[1] == 0.0 && w[2] == 0.0);
        auto& in = C.kinValIn;
        if (turns && !read[side]) {
            std::memcpy(in.w, w, sizeof in.w);
            std::memcpy(in.u, C.transDq[2], sizeof in.u);
            std::memcpy(in.B, B, sizeof in.B);
            std::memcpy(in.t0, C.frame.t_0, sizeof in.t0);
            std::memcpy(in.Q, C.tire.P_t_0, sizeof in.Q);
            std::memcpy(in.T, C.tire.Tr_W2Fr0, sizeof in.T);
            std::memcpy(in.M, M, sizeof in.M);
            C.kinValPending = 1;
        } else if (turns) {
            kinValuesOf(C, s, w, C.transDq[2], B, C.frame.t_0, C.tire.P_t_0, C.tire.Tr_W2Fr0, M);
            C.kinValPending = 0;
        } else if (read[side] && C.kinValPending) {
            /* what the last turning cycle would have left */
            kinValuesOf(C, s, in.w, in.u, in.B, in.t0, in.Q, in.T, in.M);
            C.kinValPending = 0;
        }
    }
}

void SuspKnC_CalcKinValues(tSuspAxle* axle, const double M[9])
{
    const int all[2] = {1, 1};
    SuspKnC_CalcKinValuesRead(axle, M, all);
}

void SuspKnC_CalcRollCenter(tSuspAxle* axle, const double up[3])
{
    const double* QL = axle->Main.tire.P_t_0;
    const double* QR = axle->Opp.tire.P_t_0;
    double M0[3], d3[3];
    for (int i = 0; i < 3; i++)
        M0[i] = 0.5 * (QL[i] + QR[i]);
    sub(QL, QR, d3);
    const double d = norm(d3);
    double RC[3] = {M0[0], M0[1], M0[2]};
    double ex[3] = {0, 0, 0}, ey[3] = {0, 0, 0}, ez[3] = {0, 0, 0};
    if (d >= GeoEps) {
        for (int i = 0; i < 3; i++)
            ey[i] = d3[i] / d;
        cross(ey, up, ex);
        const double n = norm(ex);
        if (n > 0.0)
            for (double& x : ex)
                x /= n;
        cross(ex, ey, ez);
        double X[2][3];
        bool ok = true;
        for (int side = 0; side < 2 && ok; side++) {
            tSuspCorner& C = side == 0 ? axle->Main : axle->Opp;
            std::memset(C.kingpin, 0, 3 * sizeof(double));
            ok = linePlane(C.axisPnt, C.axisDir, ex, M0, X[side]);
            if (ok)
                std::memcpy(C.kingpin, X[side], sizeof X[side]);
        }
        double uL[3], uR[3];
        if (ok) {
            sub(QL, X[0], uL);
            sub(QR, X[1], uR);
            const double nl = norm(uL), nr = norm(uR);
            ok = nl >= GeoEps && nr >= GeoEps;
            for (int i = 0; ok && i < 3; i++) {
                uL[i] /= nl;
                uR[i] /= nr;
            }
        }
        if (ok) {
            double m[3], q[3];
            cross(ex, uL, m);
            const double um = dot(uR, m);
            if (std::fabs(um) >= GeoEps) {
                sub(QL, X[1], q);
                const double t = dot(m, q) / um;
                for (int i = 0; i < 3; i++)
                    RC[i] = X[1][i] + uR[i] * t;
            }
        }
    }
    double r[3];
    sub(RC, M0, r);
    std::memcpy(axle->RollCenter_0, RC, sizeof RC);
    axle->RollCenter_y = dot(ey, r);
    axle->RollCenter_z = dot(ez, r);
    const tBodyFrame* b = axle->Main.body;
    if (b) {
        double ro[3];
        sub(RC, b->t_0, ro);
        mulMtV(b->Tr2Fr0, ro, axle->RollCenter_1);
    } else {
        std::memcpy(axle->RollCenter_1, RC, sizeof RC);
    }
}

void SuspKnC_CalcPitchCenter(tSuspCorner* front, tSuspCorner* rear, double out[8],
                             const double up[3])
{
    const double* QF = front->tire.P_t_0;
    const double* QR = rear->tire.P_t_0;
    double d3[3];
    sub(QF, QR, d3);
    const double d = norm(d3);
    double PC[3] = {QR[0], QR[1], QR[2]};
    double ex[3] = {0, 0, 0}, ey[3] = {0, 0, 0}, ez[3] = {0, 0, 0};
    if (d >= GeoEps) {
        for (int i = 0; i < 3; i++)
            ex[i] = d3[i] / d;
        cross(up, ex, ey);
        const double n = norm(ey);
        if (n > 0.0)
            for (double& x : ey)
                x /= n;
        cross(ex, ey, ez);
        double XF[3], XR[3];
        if (linePlane(front->axisPnt, front->axisDir, ey, QR, XF)
            && linePlane(rear->axisPnt, rear->axisDir, ey, QR, XR)) {
            double uF[3], uR[3];
            sub(QF, XF, uF);
            sub(QR, XR, uR);
            const double nf = norm(uF), nr = norm(uR);
            if (nf >= GeoEps && nr >= GeoEps) {
                for (int i = 0; i < 3; i++) {
                    uF[i] /= nf;
                    uR[i] /= nr;
                }
                double m[3], q[3];
                cross(ey, uF, m);
                const double um = dot(uR, m);
                if (std::fabs(um) >= GeoEps) {
                    sub(QF, XR, q);
                    const double t = dot(m, q) / um;
                    for (int i = 0; i < 3; i++)
                        PC[i] = XR[i] + uR[i] * t;
                }
            }
        }
    }
    std::memcpy(out, PC, sizeof PC);
    const tBodyFrame* b = front->body;
    if (b) {
        double ro[3];
        sub(PC, b->t_0, ro);
        mulMtV(b->Tr2Fr0, ro, &out[3]);
    } else {
        std::memcpy(&out[3], PC, sizeof PC);
    }
    double r[3];
    sub(PC, QR, r);
    out[6] = dot(ex, r);
    out[7] = dot(ez, r);
}

int SuspKnC_AddModel(tSuspAxle* axle, const tSuspKnCModel* entry, int isKin)
{
    listAppend(isKin ? axle->KinModels : axle->ComModels, *entry);
    return 0;
}

int SuspKnC_CheckFileIdent(tInfo* inf, tSuspAxle* axle, const char* fname, const char* label)
{
    tInfo* whole = nullptr;
    const int rv = checkFileIdent(inf, axle, fname, label, &whole);
    InfoDestroy(whole);
    return rv;
}

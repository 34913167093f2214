/* What the multibody kinds' tests share: DemoCar's wheels, carriers and tire around one axle,
 * the front axle at x 1.9 m (corners 0 and 1) or the rear axle at x 0.1 m (corners 2 and 3, with
 * twin wheel bodies), with SimCore's step 1 ms and its state Idle while it lives and after, and
 * no car corners while it lives (a car built and deleted before leaves its corners, with its
 * springs, where the real equations look up the spring and stabiliser forces outside the
 * simulation: these axles must see none, as in a program that has built no car); an
 * axle file read with the coarsest grids; a cleared corner record; a big-endian float; an
 * equation set's double installed for a scope; a static step the double makes fail; an axle's
 * generalised carriers and animation message against a python check's lines. */
#ifndef KS_VEHICLE_MBS_SUSP_TESTS_AXLEENV_H
#define KS_VEHICLE_MBS_SUSP_TESTS_AXLEENV_H

#include "core/SimCore.h"
#include "base/Model.h"
#include "numerics/LinMap.h"
#include "numerics/MassBody.h"
#include "params/InfoAccess.h"
#include "params/Info.h"
#include "vehicle/SuspKnC.h"
#include "vehicle/SuspMBSBush.h"
#include "vehicle/Car.h"
#include "vehicle/mbs_susp/SuspMBSFrame.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace susp_test {

struct AxleEnv {
    enum Axle { Front, Rear };
    tMassBody wheel[2] {}, twin[2] {}, carrier[2] {};
    tInfo* tire = nullptr;
    tSuspKnCCfg cfg {};
    tSuspCorner* carCorners[CAR_NWHEELS] {};

    explicit AxleEnv(Axle axle)
    {
        const bool rear = axle == Rear;
        for (int s = 0; s < 2; s++) {
            wheel[s].mass = 20;
            wheel[s].I[0][0] = 0.4, wheel[s].I[1][1] = 1.0, wheel[s].I[2][2] = 0.4;
            wheel[s].pos[0] = rear ? 0.1 : 1.9, wheel[s].pos[1] = s ? -1.0 : 1.0;
            wheel[s].pos[2] = 0.298;
            carrier[s] = wheel[s];
        }
        tire = InfoCreate();
        InfoSetString(tire, "NomRadius", "0.3135");
        InfoSetString(tire, "RimRadius", "0.2032");
        InfoSetString(tire, "Radial.Stiffness", "210000");
        cfg.SuspNo = rear ? 2 : 0;
        cfg.WheelBdy = &wheel[0], cfg.WheelBdyOpp = &wheel[1];
        if (rear)
            cfg.TwinWheelBdy = &twin[0], cfg.TwinWheelBdyOpp = &twin[1];
        cfg.WCBdy = &carrier[0], cfg.WCBdyOpp = &carrier[1];
        cfg.TireInf = cfg.TireInfOpp = tire;
        SimCore.DeltaT = 0.001;
        SimCore.State = SCState_Idle;
        for (int i = 0; i < CAR_NWHEELS; i++)
            carCorners[i] = car.Corner[i], car.Corner[i] = nullptr;
    }
    ~AxleEnv()
    {
        for (int i = 0; i < CAR_NWHEELS; i++)
            car.Corner[i] = carCorners[i];
        InfoDestroy(tire);
        SimCore.DeltaT = 0.001;
        SimCore.State = SCState_Idle;
    }
    AxleEnv(const AxleEnv&) = delete;
    AxleEnv& operator=(const AxleEnv&) = delete;
};

/* An axle file; small: the coarsest grids (also over the steering when steered), which keep the
 * many New calls quick. */
inline tInfo* readAxle(const std::string& path, bool small, bool steered)
{
    tInfo* inf = InfoCreate();
    const tInfoMsgList* msgs = nullptr;
    InfoRead(&msgs, inf, path.c_str());
    if (small) {
        InfoSetString(inf, "Cfg.nSteps_qComp", "3");
        if (steered)
            InfoSetString(inf, "Cfg.nSteps_qSteer", "3");
        InfoSetString(inf, "Cfg.nSteps_Frc", "3");
    }
    return inf;
}

inline void clearIF(tSuspKnCIF* r) { std::memset(r, 0, sizeof *r); }

inline float beFloat(const unsigned char* p)
{
    const uint32_t u = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}

/* An equation set put into a kind's slot for the object's life, the old one back after it. */
template <class Eq> struct InstalledEqns {
    Eq* slot;
    Eq old;
    InstalledEqns(Eq* s, Eq e) : slot(s), old(*s) { *s = e; }
    ~InstalledEqns() { *slot = old; }
    InstalledEqns(const InstalledEqns&) = delete;
    InstalledEqns& operator=(const InstalledEqns&) = delete;
};

/* A control record of a double reset to its defaults when the object comes and when it goes. */
template <class Ctl> struct ResetCtl {
    Ctl& c;
    explicit ResetCtl(Ctl& ctl) : c(ctl) { c = Ctl {}; }
    ~ResetCtl() { c = Ctl {}; }
    ResetCtl(const ResetCtl&) = delete;
    ResetCtl& operator=(const ResetCtl&) = delete;
};

/* A static step of the coupled axle p with the left side at qComp 0.08 (the right follows at a
 * tenth), then, the equation double armed by arm() and a longitudinal force on the left wheel,
 * one that fails: Calc gives -1 and logs the kind's failed simulation step. */
template <class Arm>
void expectStaticStepThenFailure(const char* kind, void* p, tSuspKnCCalcFunc calc, Arm&& arm)
{
    tSuspKnCIF L, R;
    clearIF(&L), clearIF(&R);
    L.qComp = 0.08;
    EXPECT_EQ(calc(p, &L, &R, 0.001), 0);
    EXPECT_NEAR(L.Kin[2] + L.Com[2], 0.08, 1e-6);
    EXPECT_NEAR(R.Kin[2] + R.Com[2], 0.008, 1e-6);
    arm();
    L.Frc2WC[0] = 100;
    LogCatcher log;
    EXPECT_EQ(calc(p, &L, &R, 0.001), -1);
    EXPECT_TRUE(log.has(std::string("Calculating ") + kind + " simulation step failed(nIter="))
        << LogCatcher::text();
}

/* A point of an equation double's kinematics: its design vector from origin, moved by shift. */
inline void placePoint(tSuspMBS_Pnt& p, const double* origin, const double* shift)
{
    for (int k = 0; k < 3; k++)
        p.t_0[k] = origin[k] + p.pDesign[k] + shift[k];
}

/* The kinematics of an equation double for a side S with a carrier and a lower wishbone: the
 * wheel centre, the spring, damper and plunger points move with the carrier's translation t
 * (the upper points stay). */
template <class Side> void placeCarrierSide(Side& S, const double* t)
{
    static const double zero[3] = {0, 0, 0};
    for (int k = 0; k < 3; k++)
        S.Whl.t[k] = S.Wheel.pos[k] + t[k];
    placePoint(S.SpringUppP, zero, zero);
    placePoint(S.DampUppP, zero, zero);
    placePoint(S.SpringLowWCP, S.Carrier.pos, t);
    placePoint(S.DampLowWCP, S.Carrier.pos, t);
    placePoint(S.SpringLowWLP, S.WishLow.pos, t);
    placePoint(S.DampLowWLP, S.WishLow.pos, t);
    placePoint(S.Wheel2PlungP, S.Whl.t, zero);
}

/* An instance made by make() on the real equations: it starts without an error and without an
 * unavailable map, its start condition leaves every acceleration of its record (model(p), n of
 * them) finite, and del ends it. */
template <class Make, class ModelOf>
void expectCleanStart(Make&& make, ModelOf&& model, tSuspKnCDeleteFunc del, int n)
{
    const int nErr = Log_nError;
    LogCatcher log;
    void* p = make();
    ASSERT_NE(p, nullptr) << LogCatcher::text();
    EXPECT_FALSE(log.has("not available")) << LogCatcher::text();
    EXPECT_EQ(Log_nError, nErr) << LogCatcher::text();
    const auto* m = model(p);
    for (int i = 0; i < n; i++)
        EXPECT_TRUE(std::isfinite(*m->qppRef[i])) << i;
    del(p);
}

/* The kind registered in the suspension class at version 1 with New, Calc, Delete, the animation
 * and the parameter check in slots 1, 2, 3, 7 and 8 and the others empty. */
inline void expectKindSlots(const char* kind)
{
    const tModelClassDescr* d = Model_Lookup(ModelClass_SuspKnC, kind);
    ASSERT_NE(d, nullptr) << kind;
    EXPECT_EQ(d->Version, 1) << kind;
    for (int slot : {1, 2, 3, 7, 8})
        EXPECT_NE(d->Slot[slot - 1].Func, nullptr) << kind << slot;
    for (int slot : {4, 5, 6, 9, 10})
        EXPECT_EQ(d->Slot[slot - 1].Func, nullptr) << kind << slot;
}

/* The left generalised carrier (mass, Ixx, Iyy, Izz) of the axle file inf (which it destroys)
 * with the bodies massless made so ("<body>.mass" 0) and edit (if any) applied, by the kind's
 * New and Delete. */
inline void leftGenCarrier(tInfo* inf, tSuspKnCNewFunc newFn, tSuspKnCDeleteFunc del,
                           tSuspKnCCfg* cfg, std::initializer_list<const char*> massless,
                           void (*edit)(tInfo*), double out[4])
{
    for (const char* b : massless)
        InfoSetString(inf, (std::string(b) + ".mass").c_str(), "0");
    if (edit != nullptr)
        edit(inf);
    void* p = newFn(inf, cfg, nullptr, nullptr);
    if (p != nullptr) {
        double r[4];
        SuspMBS_InstGenCarrier(p, out, r);
        del(p);
    }
    InfoDestroy(inf);
    ASSERT_NE(p, nullptr) << LogCatcher::text();
}

/* Every compliance map of the frame f (each direction, each of its five maps) gives zero at zero
 * load around the design compression. */
inline void expectComplianceZeroAtZeroLoad(const tSuspMBSFrame* f)
{
    double out[6];
    for (int dir = 0; dir < SUSPMBS_COM_N; dir++)
        for (int c = 0; c < 5; c++) {
            ASSERT_NE(f->ComMap[dir][c], nullptr);
            for (double q : {-0.001, 0.0, 0.001}) {
                LinMap2D_EvalVec(f->ComMap[dir][c], q, 0.0, out);
                for (double o : out)
                    EXPECT_EQ(o, 0.0) << dir << " " << c;
            }
        }
}

/* The design spring forces of both sides and the stabiliser's link force, from one static
 * evaluation of the frame f at its design position. */
struct DesignForces {
    double spring[2], stabi;
};

inline DesignForces designForces(tSuspMBSFrame* f)
{
    tSuspKnCIF L, R;
    clearIF(&L), clearIF(&R);
    SuspMBS_FrameEval(f, &L, &R, 0.0);
    return {{f->FrcSpring[0] / f->FrcSign, f->FrcSpring[1] / f->FrcSign},
            f->StabiLever[0] != 0.0 ? f->TrqStabi / f->StabiLever[0] : 0.0};
}

/* Both corner records cleared, at compression comp under the design forces d. */
inline void loadCorners(tSuspKnCIF* L, tSuspKnCIF* R, double comp, const DesignForces& d)
{
    clearIF(L), clearIF(R);
    L->qComp = R->qComp = comp;
    L->FrcSpring = d.spring[0], R->FrcSpring = d.spring[1];
    L->FrcStabi = R->FrcStabi = d.stabi;
}

/* The rest of the first line of a python check's fixture that starts with key; empty when none. */
inline std::string checkLine(const std::string& file, const std::string& key)
{
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0)
            return line.substr(key.size());
    return "";
}

/* The generalised carriers of instance p (mass, Ixx, Iyy, Izz of each side) against the check's
 * lines "<key>gencarrier L " and "<key>gencarrier R ". */
inline void expectGenCarriers(void* p, const std::string& file, const std::string& key)
{
    double G[2][4];
    SuspMBS_InstGenCarrier(p, G[0], G[1]);
    for (int s = 0; s < 2; s++) {
        std::istringstream in(checkLine(file, key + (s ? "gencarrier R " : "gencarrier L ")));
        double want[4] = {};
        ASSERT_TRUE(in >> want[0] >> want[1] >> want[2] >> want[3]) << file << ": " << key;
        for (int k = 0; k < 4; k++)
            EXPECT_NEAR(G[s][k], want[k], 1e-9) << key << s << " " << k;
    }
}

/* A float as the native host reads four bytes. */
inline float nativeFloat(const unsigned char* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

/* An animation message of n bytes against the check's line "<key>anim " (hex): its first head
 * bytes and the four at byte exact (none: -1) bit for bit, every other float from byte head on
 * within 1e-6 as read by rd. */
inline void expectAnim(const unsigned char* got, int n, const std::string& file,
                       const std::string& key, int head, int exact,
                       float (*rd)(const unsigned char*))
{
    const std::string hexWant = checkLine(file, key + "anim ");
    ASSERT_EQ(hexWant.size(), 2u * n) << key;
    std::vector<unsigned char> want(n);
    for (int i = 0; i < n; i++)
        want[i] = static_cast<unsigned char>(std::stoi(hexWant.substr(2 * i, 2), nullptr, 16));
    EXPECT_EQ(std::memcmp(got, want.data(), head), 0) << key;
    if (exact >= 0) {
        EXPECT_EQ(std::memcmp(got + exact, want.data() + exact, 4), 0) << key;
    }
    for (int i = head; i < n; i += 4) {
        if (i == exact)
            continue;
        EXPECT_NEAR(rd(got + i), rd(want.data() + i), 1e-6) << key << "byte " << i;
    }
}

} // namespace susp_test

#endif

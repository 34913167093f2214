/*
 * Elastically mounted bodies of the car (see Mount.h): reading the three records at the
 * test-run start, their quantities, the per-cycle forces of their force elements for the
 * generated equations, and small point transforms for the rest of the car.
 *
 * Threads: reading and quantity declaration run in the test-run start thread while no cycle
 * runs; Mount_CalcFrc runs in the simulation thread and allocates nothing. No locks.
 */
#include "vehicle/Mount.h"

#include "base/Log.h"
#include "core/VhclHelpers.h"
#include "numerics/Vec3.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "vehicle/BodyFrame.h"
#include "vehicle/Car.h"
#include "vehicle/Vehicle.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Also replaces a mass or a diagonal inertia that was read as exactly 0, so these divisors of the
// equations don't vanish, while 1e-9 adds no noticeable load.
constexpr double Tiny = 1e-9;               /* kg, kg m^2: mass and inertia of an absent body */
constexpr double DegToRad = 0.017453292;    /* the mounts' own conversion, kept as given */

const char* const ShortNames[MOUNT_N] = {"Cab", "Plf", "Eng"};
const char* const FrameNames[MOUNT_N] = {"Vehicle_FrCab", "Vehicle_FrPlf", "Vehicle_FrEng"};
const char* const GenFrcNames[MOUNT_NGENFRC] = {"Frc_X", "Frc_Y", "Frc_Z", "Trq_X", "Trq_Y"};
const char* const AxisNames[3] = {"X", "Y", "Z"};

// No range check here: the public functions that take an index test it first, and the loops stay
// below MOUNT_N.
tMount& rec(int idx)
{
    return car.Mount[idx];
}

using vec3::mulMM;
using vec3::rotZYX;

// Matrices are stored by rows in nine doubles, so the diagonal sits at 0, 4 and 8, the indices
// divisible by 4.
void identity(double* R)
{
    for (int i = 0; i < 9; ++i)
        R[i] = i % 4 == 0 ? 1.0 : 0.0;
}

/* Up to three optional angles (degrees), missing ones 0; -1 when present but unreadable. */
int readAngles(tInfo* inf, const std::string& key, double ang[3])
{
    ang[0] = ang[1] = ang[2] = 0.0;
    int rows = 0;
    const int rv = iGetTableBufOpt(inf, key.c_str(), ang, 3, 1, &rows);
    if (rv == 0)
        return 0;
    // A failed read may have filled part of the array, so all three angles go back to 0. The key
    // test then tells a key that is simply absent (0) from one that exists but gave no usable
    // table (-1).
    ang[0] = ang[1] = ang[2] = 0.0;
    return rv < 0 || iKeyExists(inf, key.c_str()) ? -1 : 0;
}

/* Engine points given in the engine's mount frame: the point becomes a vehicle point and both
 * heads are mounted on it as if it had been given so. raw is the position as read, which the
 * body-sensor reader took for a vehicle point. */
void moveToVehiclePoint(tMountFrcPoint& T, const double raw[3])
{
    // Mount_TransformPoint gives a point relative to the input reference point, because JointPos
    // is stored that way. Adding the reference point back puts p into the same coordinates as raw,
    // so that p - raw is a pure shift.
    double p[3] = {raw[0], raw[1], raw[2]};
    Mount_TransformPoint(MOUNT_ENG, p);
    RefPointInputSystem_Add(p);
    for (tBodySensor* bs : {&T.BodyPoint, &T.CarrierPoint}) {
        for (int i = 0; i < 3; ++i) {
            // Shifts rather than assigns, which keeps whatever offset the reader has already
            // applied to pos. With raw x 0.1 and p x 1.6 both heads move by 1.5 m in x.
            bs->pos[i] += p[i] - raw[i];
            bs->MountPos[i] = bs->pos[i];
        }
    }
}

// Reads point element e: its two heads, its axes, its three force elements and the positions where
// its forces act. Needs JointPos, and for the engine also Rot, already set in the record; W must
// be relative to the joint.
int readPoint(tInfo* inf, int idx, int e, int nPoints, const tMassBody& W)
{
    tMount& m = rec(idx);
    tMountFrcPoint& T = m.FrcPoint[e];
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s.Frc.%d", ShortNames[idx], e);
    const std::string N = buf;

    // The carrier head has to come first, since the next step overwrites the mounting key that
    // names its frame.
    if (BodySensor_ReadMount(inf, N.c_str(), &T.CarrierPoint) < 0)
        return -1;
    BodySensor_SetCalcFlags(&T.CarrierPoint, BODYSENSOR_CALC_FR0);
    /* The same point again, now on the mounted body; the key stays changed in the data set. */
    InfoSetString(inf, (N + ".Mounting").c_str(), FrameNames[idx]);
    if (BodySensor_ReadMount(inf, N.c_str(), &T.BodyPoint) < 0)
        return -1;
    BodySensor_SetCalcFlags(&T.BodyPoint, BODYSENSOR_CALC_FR0);

    if (idx != MOUNT_ENG) {
        identity(T.Rot);
    } else {
        double ori[3];
        readAngles(inf, N + ".Orientation", ori);
        for (double& a : ori)
            a *= DegToRad;
        double R[9];
        rotZYX(ori[0], ori[1], ori[2], R);
        const char* refFr = iGetString(inf, (N + ".RefFr").c_str());
        if (refFr == nullptr)
            return -1;
        // The frame in which the orientation angles are given decides the element axes: for "FrD"
        // they are R itself, for "FrEng" R is first turned by the engine's mounting angles. Any
        // other name fails the whole record.
        if (std::strcmp(refFr, "FrD") == 0) {
            std::memcpy(T.Rot, R, sizeof R);
        } else if (std::strcmp(refFr, "FrEng") == 0) {
            double raw[3];
            int rows = 0;
            // The position is read a second time because the heads no longer hold the plain input
            // value that moveToVehiclePoint needs.
            if (iGetTableBuf(inf, (N + ".pos").c_str(), raw, 3, 1, &rows) != 0 || rows != 3)
                return -1;
            moveToVehiclePoint(T, raw);
            mulMM(m.Rot, R, T.Rot);
        } else {
            return -1;
        }
    }

    // Every point carries an equal share of the weight, wherever the centre of mass lies: 3000 N
    // on a "3xFrc" joint gives a z load of -1000 N per point.
    const double load[3] = {0.0, 0.0, -W.weight / nPoints};
    for (int j = 0; j < 3; ++j) {
        // Column j of the row-wise matrix, which is the direction of element axis j. Its id
        // follows the five generalized ones: point 2, axis Z gives 5 + 6 + 2 = 13.
        const double axis[3] = {T.Rot[j], T.Rot[3 + j], T.Rot[6 + j]};
        const std::string E = N + "." + AxisNames[j];
        if (Mount_ReadFrcElem(inf, idx, E.c_str(), &T.El[j], &W.pos[0], &W.pos[1], load, axis,
                              MOUNT_NGENFRC + 3 * e + j) < 0)
            return -1;
    }

    // Copied only now, because moveToVehiclePoint may have changed MountPos above.
    std::memcpy(m.FrcOnBody[e].Pos, T.BodyPoint.MountPos, sizeof(double[3]));
    // Frame id 0 selects the Fr1A record, anything else, a missing frame included, Fr1B.
    // calcPoints makes the same choice for the force; if the two tests differed, force and
    // position would end up in different records.
    tMountFrcAppl& reaction = T.CarrierPoint.Frame != nullptr && T.CarrierPoint.Frame->Id == 0
                                  ? m.FrcOnFr1A[e] : m.FrcOnFr1B[e];
    std::memcpy(reaction.Pos, T.CarrierPoint.MountPos, sizeof(double[3]));
    return 0;
}

/* The optional powertrain body key + ".Bdy" into W when it is mounted on the engine frame. */
void addEngineFrameBody(tInfo* inf, const char* key, tMassBody& W)
{
    // A missing key counts as "Fr1A", so a powertrain body joins the engine frame only when the
    // data set says so.
    const std::string K = key;
    const char* mounting = iGetStringDef(inf, (K + ".Bdy.Mounting").c_str(), "Fr1A");
    if (std::strcmp(mounting, "FrEng") != 0)
        return;
    tMassBody b{};
    MassBody_ReadOptional(inf, (K + ".Bdy").c_str(), &b);
    // Brings the body to the origin W has at this moment, relative to the input reference point.
    // The caller may subtract the joint position only after the last body has been added.
    RefPointInputSystem_Sub(b.pos);
    MassBody_Add(&W, &b);
}

// The order of l and v is that of the element ids and of GenFrcNames: three translations, then the
// rotations about x and y. A change in one place has to be made in all of them.
void calcGenFrc(tMount& m, double dt)
{
    const double l[MOUNT_NGENFRC] = {m.t[0], m.t[1], m.t[2], m.rx, m.ry};
    const double v[MOUNT_NGENFRC] = {m.v[0], m.v[1], m.v[2], m.rvx, m.rvy};
    for (int i = 0; i < MOUNT_NGENFRC; ++i) {
        tMountGenFrcEl& g = m.GenFrcEl[i];
        g.El.l = l[i];
        g.El.v = v[i];
        Mount_FrcElCalc(&g.El, l[i], v[i], dt);
        g.NegFrc = -g.El.Frc;
    }
}

void calcPoints(tMount& m, double dt)
{
    // For point joints JointKind is itself the number of points, 3 to 5.
    for (int e = 0; e < m.JointKind; ++e) {
        tMountFrcPoint& T = m.FrcPoint[e];
        const bool onFr1A = T.CarrierPoint.Frame != nullptr && T.CarrierPoint.Frame->Id == 0;
        // Rotation from the carrier's frame to Fr0, chosen by the same frame that receives the
        // reaction below.
        const double* C = onFr1A ? car.Fr1.Tr2Fr0 : car.Fr1B.Tr2Fr0;
        BodySensor_CalcKin(&T.BodyPoint);
        BodySensor_CalcKin(&T.CarrierPoint);
        double d[3], w[3];
        for (int i = 0; i < 3; ++i) {
            // Deflection is body point minus carrier point, both in Fr0, so both heads need their
            // kinematics of this cycle first.
            d[i] = T.BodyPoint.Pos_0[i] - T.CarrierPoint.Pos_0[i];
            w[i] = T.BodyPoint.Vel_0[i] - T.CarrierPoint.Vel_0[i];
        }
        double M[9];
        // Takes the element axes from the carrier frame to Fr0, where d and w are given. The axes
        // therefore turn with the carrier, not with the mounted body.
        mulMM(C, T.Rot, M);
        double S[3] = {0.0, 0.0, 0.0};
        for (int j = 0; j < 3; ++j) {
            const double a[3] = {M[j], M[3 + j], M[6 + j]};
            tMountFrcEl& el = T.El[j];
            // Projections on the momentary axis. For d = (0.003, 0, -0.01) and an axis along z, l
            // is -0.01 m.
            el.l = d[0] * a[0] + d[1] * a[1] + d[2] * a[2];
            el.v = w[0] * a[0] + w[1] * a[1] + w[2] * a[2];
            Mount_FrcElCalc(&el, el.l, el.v, dt);
            for (int i = 0; i < 3; ++i)
                S[i] += el.Frc * a[i];
        }
        // Body and carrier get the same sum with opposite signs, so the pair adds up to no net
        // force on the car.
        double* reaction = onFr1A ? m.FrcOnFr1A[e].Frc : m.FrcOnFr1B[e].Frc;
        for (int i = 0; i < 3; ++i) {
            m.FrcOnBody[e].Frc[i] = S[i];
            reaction[i] = -S[i];
        }
    }
}

} // namespace

const char* Mount_ShortName(int idx)
{
    return idx >= 0 && idx < MOUNT_N ? ShortNames[idx] : "";
}

int Mount_ReadAll(tInfo* inf)
{
    for (int i = 0; i < MOUNT_N; ++i)
        car.MountTab[i] = &car.Mount[i];
    // MOUNT_N stands for "none active" and makes the loop in Mount_CalcFrc empty. With only the
    // engine mounted the value becomes 2 and cab and platform are not visited.
    car.MountFirstActive = MOUNT_N;
    for (int i = 0; i < MOUNT_N; ++i) {
        if (Mount_Read(inf, i) < 0)
            return -1;
        if (car.Mount[i].Active && car.MountFirstActive == MOUNT_N)
            car.MountFirstActive = i;
    }
    return 0;
}

int Mount_Read(tInfo* inf, int idx)
{
    if (idx < 0 || idx >= MOUNT_N)
        return -1;
    tMount& m = rec(idx);
    const std::string P = ShortNames[idx];

    // Set ahead of the early returns, so a body without a joint position, or an engine refused for
    // its axle setting, keeps a tiny but nonzero mass and inertia.
    m.RelBody.mass = Tiny;
    for (int k = 0; k < 3; ++k)
        m.RelBody.I[k][k] = Tiny;

    // The joint position is the switch for the whole body: without this key nothing else of the
    // record is read, and that is no error.
    if (!iKeyExists(inf, (P + ".Joint.pos").c_str())) {
        m.Active = 0;
        return 0;
    }
    if (idx == MOUNT_ENG && Vehicle_nAxle != 0) {
        LogWarnF(EC_Init, "Elastically mounted body '%s' only for two axle vehicle possible",
                 P.c_str());
        m.Active = 0;
        return 0;
    }

    /* An already registered frame is logged by the registry; the body keeps its own record. */
    BodyFrame_Register(FrameNames[idx], &m.Frame);

    int rows = 0;
    if (iGetTableBuf(inf, (P + ".Joint.pos").c_str(), m.JointPos, 3, 1, &rows) != 0 || rows != 3)
        return -1;
    RefPointInputSystem_Sub(m.JointPos);

    // The engine has no body key of its own here; its mass comes from the trim loads and the
    // powertrain bodies.
    if (idx != MOUNT_ENG) {
        if (MassBody_Read(inf, (P + ".Bdy").c_str(), &m.Body) < 0)
            return -1;
        RefPointInputSystem_Sub(m.Body.pos);
        /* The weight stays that of the mass as read: a massless cab carries no static load. */
        if (m.Body.mass == 0.0)
            m.Body.mass = Tiny;
        for (int k = 0; k < 3; ++k)
            if (m.Body.I[k][k] == 0.0)
                m.Body.I[k][k] = Tiny;
    }

    m.RelBody = m.Body;
    // W is a working copy for the static loads only. For the engine it also collects the
    // powertrain bodies, which must not enter Body or RelBody yet.
    tMassBody W = m.Body;
    for (int k = 0; k < 3; ++k)
        m.RelBody.pos[k] -= m.JointPos[k];

    if (idx != MOUNT_ENG) {
        for (int k = 0; k < 3; ++k)
            W.pos[k] -= m.JointPos[k];
    } else {
        addEngineFrameBody(inf, "PowerTrain.Engine", W);
        addEngineFrameBody(inf, "PowerTrain.GearBox", W);
        for (int k = 0; k < 3; ++k)
            W.pos[k] -= m.JointPos[k];
        m.PTBodies = W;
        double ori[3];
        if (readAngles(inf, P + ".Ori", ori) == 0)
            for (double& a : ori)
                a *= DegToRad;
        else
            ori[0] = ori[1] = ori[2] = 0.0;
        std::memcpy(m.Ori, ori, sizeof ori);
        // Has to be ready before the points are read: readPoint uses Rot directly for the axes and
        // through Mount_TransformPoint for positions.
        rotZYX(m.Ori[0], m.Ori[1], m.Ori[2], m.Rot);
    }

    const char* kind = iGetString(inf, (P + ".Kind").c_str());
    if (kind == nullptr)
        return -1;
    static const struct {
        const char* name;
        int joint;
    } Kinds[] = {{"GenFrc", MountJoint_GenFrc}, {"3xFrc", MountJoint_3xFrc},
                 {"4xFrc", MountJoint_4xFrc}, {"5xFrc", MountJoint_5xFrc}};
    // A rigid body is a valid choice and returns 0, but by now its frame is registered and
    // JointPos, RelBody and, for the engine, Rot are filled.
    if (std::strcmp(kind, "Rigid") == 0) {
        m.Active = 0;
        return 0;
    }
    int joint = MountJoint_None;
    for (const auto& k : Kinds)
        if (std::strcmp(kind, k.name) == 0)
            joint = k.joint;
    if (joint == MountJoint_None) {
        LogWarnF(EC_Init, "%s: No supported suspension kind '%s'", P.c_str(), kind);
        return -1;
    }
    m.JointKind = joint;
    m.Active = 1;

    // The weight acts downwards, against the positive z axis.
    const double L = -W.weight;
    if (joint == MountJoint_GenFrc) {
        const double load[3] = {0.0, 0.0, L};
        // A zero axis marks a generalized element, which has no direction of its own.
        const double axis[3] = {0.0, 0.0, 0.0};
        for (int id = 0; id < MOUNT_NGENFRC; ++id) {
            const std::string E = P + "." + GenFrcNames[id];
            if (Mount_ReadFrcElem(inf, idx, E.c_str(), &m.GenFrcEl[id].El, &W.pos[0], &W.pos[1],
                                  load, axis, id) < 0)
                return -1;
        }
        return 0;
    }
    for (int e = 0; e < joint; ++e)
        if (readPoint(inf, idx, e, joint, W) < 0)
            return -1;
    return 0;
}

int Mount_CheckEngineBody(void)
{
    const tMount& m = rec(MOUNT_ENG);
    if (!m.Active)
        return 0;
    /* Nothing else asks for the engine's body: without one its rows of the equations have a zero
     * pivot and the first step ends in non-finite numbers. */
    tMassBody b = m.RelBody;
    // Added up in a local copy, so the check leaves the record as it was.
    MassBody_Add(&b, &m.PTBodies);
    const double* c = b.pos;
    // Inertia about the joint axes by the parallel-axis theorem: 200 kg at c = (0.1, 0, 0.3) adds
    // 18 to Ix and 20 to Iy. A point mass off both axes thus passes without inertia of its own.
    // There is no z term because the joint doesn't turn about z.
    const double Ix = b.I[0][0] + b.mass * (c[1] * c[1] + c[2] * c[2]);
    const double Iy = b.I[1][1] + b.mass * (c[0] * c[0] + c[2] * c[2]);
    // Written as what must hold, so a NaN in any of the three also ends in the error.
    if (b.mass > 0.0 && Ix > 0.0 && Iy > 0.0)
        return 0;
    LogErrF(EC_Init,
            "Elastically mounted body 'Eng' without mass or inertia: mount the engine's body "
            "on 'FrEng' (a trim load or the powertrain's engine body)");
    return -1;
}

// Must follow Mount_ReadAll, since Active and JointKind decide which quantities exist. Motion
// comes from the public record Car, while element values point straight into the internal record
// car.
int Mount_DeclQuants(void)
{
    for (int idx = 0; idx < MOUNT_N; ++idx) {
        tMount& m = rec(idx);
        if (!m.Active)
            continue;
        tCarMountOut& o = Car.Mount[idx];
        tDDictPrefix* p = DDictPrefixNew("Car.%s.", ShortNames[idx]);
        DDefVecDouble4NoDot(p, "t", "m", o.t, DVA_None);
        DDefVecDouble4NoDot(p, "v", "m/s", o.v, DVA_None);
        DDefVecDouble4NoDot(p, "a", "m/s^2", o.a, DVA_None);
        DDefDouble4(p, "rx", "rad", &o.rx, DVA_None);
        DDefDouble4(p, "rvx", "rad/s", &o.rvx, DVA_None);
        DDefDouble4(p, "rax", "rad/s^2", &o.rax, DVA_None);
        DDefDouble4(p, "ry", "rad", &o.ry, DVA_None);
        DDefDouble4(p, "rvy", "rad/s", &o.rvy, DVA_None);
        DDefDouble4(p, "ray", "rad/s^2", &o.ray, DVA_None);
        if (m.JointKind == MountJoint_GenFrc) {
            static const char* const Names[MOUNT_NGENFRC] = {"GenFrc.x", "GenFrc.y", "GenFrc.z",
                                                             "GenTrq.x", "GenTrq.y"};
            for (int i = 0; i < MOUNT_NGENFRC; ++i)
                DDefDouble4(p, Names[i], i < 3 ? "N" : "Nm", &m.GenFrcEl[i].El.Frc, DVA_IO_In);
        }
        DDictPrefixDelete(p);
        // Gives names such as "Car.Cab.Frc.0.lx". The joint kind is tested in the loop condition
        // because GenFrc has the value 2 and would otherwise pass for two points.
        for (int e = 0; m.JointKind != MountJoint_GenFrc && e < m.JointKind; ++e) {
            p = DDictPrefixNew("Car.%s.Frc.%d.", ShortNames[idx], e);
            static const char* const Ax[3] = {"x", "y", "z"};
            for (int j = 0; j < 3; ++j) {
                tMountFrcEl& el = m.FrcPoint[e].El[j];
                char n[16];
                std::snprintf(n, sizeof n, "l%s", Ax[j]);
                DDefDouble4(p, n, "m", &el.l, DVA_None);
                std::snprintf(n, sizeof n, "v%s", Ax[j]);
                DDefDouble4(p, n, "m/s", &el.v, DVA_None);
                std::snprintf(n, sizeof n, "Frc.%s", Ax[j]);
                DDefDouble4(p, n, "N", &el.Frc, DVA_IO_In);
            }
            DDictPrefixDelete(p);
        }
    }
    return 0;
}

void Mount_CalcFrc(void)
{
    const double dt = car.dt;
    for (int idx = car.MountFirstActive; idx < MOUNT_N; ++idx) {
        tMount& m = rec(idx);
        if (!m.Active)
            continue;
        // Active guarantees a joint kind of 2 to 5, so whatever is not GenFrc is a point joint.
        if (m.JointKind == MountJoint_GenFrc)
            calcGenFrc(m, dt);
        else
            calcPoints(m, dt);
    }
    /* Without an elastic engine mount the engine's support torque acts on the vehicle body. */
    if (Car.SimPhase >= SP_Sim && !rec(MOUNT_ENG).Active) {
        car.Trq_Supp2Bdy1[0] += car.Trq_Supp2BdyEng[0];
        car.Trq_Supp2Bdy1[1] += car.Trq_Supp2BdyEng[1];
    }
}

void Mount_SubJointPos(int idx, double p[3])
{
    if (idx < 0 || idx >= MOUNT_N)
        return;
    for (int i = 0; i < 3; ++i)
        p[i] -= rec(idx).JointPos[i];
}

void Mount_AddJointPos(int idx, double p[3])
{
    if (idx < 0 || idx >= MOUNT_N)
        return;
    for (int i = 0; i < 3; ++i)
        p[i] += rec(idx).JointPos[i];
}

// The transposed matrix undoes the rotation, as Rot is orthonormal. Useful for the engine only:
// Rot stays zero for cab and platform, and any point would become (0, 0, 0).
void Mount_ToMountFrame(int idx, double p[3])
{
    if (idx < 0 || idx >= MOUNT_N)
        return;
    const tMount& m = rec(idx);
    const double d[3] = {p[0] - m.JointPos[0], p[1] - m.JointPos[1], p[2] - m.JointPos[2]};
    for (int i = 0; i < 3; ++i)
        p[i] = m.Rot[i] * d[0] + m.Rot[3 + i] * d[1] + m.Rot[6 + i] * d[2];
}

void Mount_TransformPoint(int idx, double p[3])
{
    if (idx < 0 || idx >= MOUNT_N)
        return;
    const tMount& m = rec(idx);
    // Each result needs all three old coordinates, hence the copy. With a mount turned 90 degrees
    // about z and JointPos (2, 0, 0.5), the point (1, 0, 0) becomes (2, 1, 0.5).
    const double q[3] = {p[0], p[1], p[2]};
    for (int i = 0; i < 3; ++i)
        p[i] = m.Rot[3 * i] * q[0] + m.Rot[3 * i + 1] * q[1] + m.Rot[3 * i + 2] * q[2]
               + m.JointPos[i];
}

void Mount_GetRot(int idx, double rot[9])
{
    // For an index out of range rot keeps the caller's values, so it should be preset where that
    // can happen.
    if (idx < 0 || idx >= MOUNT_N)
        return;
    std::memcpy(rot, rec(idx).Rot, sizeof rec(idx).Rot);
}

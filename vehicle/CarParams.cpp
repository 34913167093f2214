/*
 * The built-in car's parameter reader: limits, body parts, flexible joint, mounted bodies,
 * hitch, aero marker, loads, centre-of-mass sensors, point of interest, jacks, virtual points
 * and axle geometry, then the external suspension forces, the aerodynamics and the start
 * conditions.
 *
 * Positions of the vehicle data set are in its input system and are shifted to Fr1 on reading;
 * those of the test run are Fr1 already.
 */
#include "vehicle/CarParams.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "numerics/LinMap.h"
#include "params/InfoAccess.h"
#include "vehicle/Aero.h"
#include "vehicle/BodyFrame.h"
#include "vehicle/BodySensor.h"
#include "vehicle/Car.h"
#include "vehicle/CarCalc.h"
#include "vehicle/CarReport.h"
#include "vehicle/Mount.h"
#include "vehicle/Suspension.h"
#include "vehicle/Vehicle.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Car_ReadParams fills the shared car record from the vehicle data set, the simulation parameters
// and the test run, in an order where later steps use earlier results. The axles come first,
// because body split, point of interest and tracks take the carrier and wheel positions from the
// corners. Mounts precede loads, loads precede the mass sums, and the sensors are attached at the
// positions found after these. Only a failure of the axles ends the reading at once; other
// problems turn the result to -1 while reading goes on, so that one run reports as many of them as
// possible.
constexpr double DegToRad = 0.017453292;
// For stiffness and damping given per degree: 100 per degree becomes about 5730 per radian.
constexpr double PerDegToPerRad = 57.29577951;
constexpr int CalcFlagsCoM = BODYSENSOR_CALC_FR0 | BODYSENSOR_CALC_BODY | BODYSENSOR_CALC_NOG;
constexpr const char* Pre = "Vehicle: ";

// Only differences of this sum are used: a reader notes it on entry and compares later, which also
// catches errors that no return code carries.
int errorCount(void)
{
    return iGetErrorCount() + Log_nError.load();
}

// Makes lengths within 1e-6 exactly 0, so that the comparisons with 0.0 in axleGeometry and
// setTrack are dependable. 5e-7 becomes 0, while 2e-6 stays as it is.
double nearZero(double v)
{
    return -1e-6 < v && v < 1e-6 ? 0.0 : v;
}

double dist(const double* a, const double* b)
{
    const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// Limits the count to 0..CAR_NWHEELS, so that it can be used as a bound for car.Corner.
int nWheels(void)
{
    const int n = Vehicle.nWheels;
    return n < 0 ? 0 : n > CAR_NWHEELS ? CAR_NWHEELS : n;
}

const double* carrierPos(int i)
{
    return car.Corner[i] ? car.Corner[i]->carrier.pos : nullptr;
}

/* Mean x of the carriers of the given wheels; 0 when one of them has no corner. */
double meanX(std::initializer_list<int> wheels)
{
    double s = 0.0;
    for (int i : wheels) {
        const double* p = carrierPos(i);
        // One missing corner gives 0 for the whole axle, not the mean of the remaining wheels.
        if (!p)
            return 0.0;
        s += p[0];
    }
    return s / static_cast<double>(wheels.size());
}

/* Front and rear axle x: the mean of the carrier positions of the axle's wheels. */
double axleXFront(void)
{
    // Vehicle_nAxle tells which further wheel pairs count. With 0 each axle has two wheels, with 1
    // wheels 4 and 5 join the rear, and with 2 wheels 6 and 7 also join the front. Front pairs at
    // x 3.6 and 2.2 then give 2.9.
    return Vehicle_nAxle == 2 ? meanX({0, 1, 6, 7}) : meanX({0, 1});
}

double axleXRear(void)
{
    return Vehicle_nAxle >= 1 ? meanX({2, 3, 4, 5}) : meanX({2, 3});
}

/* An optional table of up to three values over def (the values given replace the leading
 * components); the access layer reports a present but unreadable one. */
void readOver(tInfo* inf, const char* key, double v[3])
{
    // The buffer starts with the defaults, and only as many components as there are rows are
    // copied back. A single value 5 over {1, 2, 3} gives {5, 2, 3}. A null inf or a failed read
    // leaves v unchanged.
    double buf[3] = {v[0], v[1], v[2]};
    int rows = 0;
    if (inf && iGetTableBufOpt(inf, key, buf, 3, 1, &rows) == 0)
        for (int i = 0; i < rows && i < 3; i++)
            v[i] = buf[i];
}

// Each pointer is set to null after its map is deleted, so a later call cannot delete the same map
// again.
void freeJointMaps(tFlexJoint& j)
{
    for (LinMap*& m : j.kMap) {
        LinMap_Delete(m);
        m = nullptr;
    }
}

/* The body given as a whole into two halves in front of and behind its centre of mass, each
 * carrying half its mass and inertia. */
void splitBody(const tMassBody& body, double xF, double xR)
{
    const double X = body.pos[0];
    const double dA = xF - X, dB = xR - X;
    const double Iyy = body.I[1][1];
    // The radius of gyration in pitch. Two halves at this distance already account for the whole
    // Iyy by their mass alone, so d must not be larger.
    const double r = body.mass > 0.0 && Iyy > 0.0 ? std::sqrt(Iyy / body.mass) : 0.0;
    // The offset is also held to half the way to each axle. With mass 1500, Iyy 2400 and axles 1.2
    // in front and 1.4 behind, the candidates are 1.265, 0.6 and 0.7, so d is 0.6.
    const double d = std::fmin(r, std::fmin(std::fabs(dA) / 2, std::fabs(dB) / 2));
    double oA[3] = {d, 0, 0}, oB[3] = {-d, 0, 0};
    // d is 0 when mass or Iyy is 0 or an axle lies at the centre of mass. An offset of 1 each way
    // then keeps the two halves from coinciding.
    if (2 * d == 0.0) {
        oA[0] = 1.0;
        oB[0] = -1.0;
    }
    tMassBody half = body;
    half.mass *= 0.5;
    for (auto& row : half.I)
        for (double& v : row)
            v *= 0.5;
    car.PartA.Body = half;
    car.PartB.Body = half;
    MassBody_RefToCoM(&car.PartA.Body, oA);
    MassBody_RefToCoM(&car.PartB.Body, oB);
}

/* The optional body under prefix into b, shifted to Fr1 when read. */
void readOptionalPart(tInfo* inf, const char* prefix, tMassBody* b)
{
    if (MassBody_ReadOptional(inf, prefix, b) == 0)
        RefPointInputSystem_Sub(b->pos);
}

} // namespace

// iPos is a bit mask: bit 0 stands for xx, bit 1 for yy and bit 2 for zz. A set bit demands a
// positive inertia, a clear one allows 0; with 5, only yy may be 0. All four values are checked
// and each bad one is reported before -1 is returned.
int Car_CheckMassBody(const tMassBody* b, const char* name, bool massPos, int iPos)
{
    int rv = 0;
    auto check = [&](double v, bool pos, const char* key, const char* what) {
        // Written as the condition to pass, so that a NaN fails it and is reported.
        if (pos ? v > 0.0 : v >= 0.0)
            return;
        LogErrF(EC_Init, "%sIllegal value for key '%s.%s': %s %g, must be %s", Pre, name, key, what, v,
                pos ? "positive" : "0 or more");
        rv = -1;
    };
    check(b->mass, massPos, "mass", "mass");
    static const char* const axis[3] = {"inertia xx", "inertia yy", "inertia zz"};
    for (int k = 0; k < 3; k++)
        check(b->I[k][k], (iPos >> k) & 1, "I", axis[k]);
    return rv;
}

namespace {

/* Body parts: the body centre of mass in input coordinates, the default of the points that
 * follow it. */
void readBodies(tInfo* inf, double comIn[3])
{
    MassBody_Clear(&car.PartA.Body);
    MassBody_Clear(&car.PartB.Body);
    tMassBody body;
    MassBody_Clear(&body);
    const bool whole = iGetStringDef(inf, "Body.mass", nullptr) != nullptr;
    const bool partA = iGetStringDef(inf, "BodyA.mass", nullptr) != nullptr;
    const bool partB = iGetStringDef(inf, "BodyB.mass", nullptr) != nullptr;
    if (whole) {
        /* the equations of motion divide by the body's mass; a pitch inertia of 0 is allowed, the
         * split below spreads the halves apart */
        if (MassBody_Read(inf, "Body", &body) >= 0)
            Car_CheckMassBody(&body, "Body", true, 0);
        RefPointInputSystem_Sub(body.pos);
        splitBody(body, axleXFront(), axleXRear());
    }
    if (partA || partB) {
        readOptionalPart(inf, "BodyA", &car.PartA.Body);
        readOptionalPart(inf, "BodyB", &car.PartB.Body);
        Car_CheckMassBody(&car.PartA.Body, "BodyA", false, 0);
        Car_CheckMassBody(&car.PartB.Body, "BodyB", false, 0);
        // The whole is formed again from the parts, so with BodyA or BodyB given, the centre of
        // mass handed back is theirs. One part may have no mass as long as the sum is positive.
        MassBody_Copy(&body, &car.PartA.Body);
        MassBody_Add(&body, &car.PartB.Body);
        if (!(body.mass > 0.0))
            LogErrF(EC_Init, "%sIllegal value for keys '%s' and '%s': mass %g in all, must be positive", Pre,
                    "BodyA.mass", "BodyB.mass", body.mass);
    }
    // Handed back in input coordinates, because the entries that may replace this default are
    // written in them.
    std::memcpy(comIn, body.pos, sizeof body.pos);
    RefPointInputSystem_Add(comIn);
}

/* The flexible frame's joint: 0, or -1 with the joint left without kind. */
int readFlexJoint(tInfo* inf)
{
    // Noted before the first key is read, so that a bad position, amplification or damping value
    // also makes the joint fail, not just a bad kind.
    const int nErr0 = errorCount();
    tFlexJoint& j = car.FlexJoint;
    /* a live map from an earlier read is freed, not dropped */
    freeJointMaps(j);
    std::memset(j.pos, 0, sizeof j.pos);
    j.Kind = 0;
    std::memset(j.k, 0, sizeof j.k);
    std::memset(j.d, 0, sizeof j.d);

    Car_ReadVec3(inf, "Flex.JointFr1Fr1B.pos", j.pos);
    RefPointInputSystem_Sub(j.pos);
    j.kAmplify[0] = iGetDoubleDef(inf, "Flex.JointFr1Fr1B.k.x.Amplify", 1.0);
    j.kAmplify[1] = iGetDoubleDef(inf, "Flex.JointFr1Fr1B.k.y.Amplify", 1.0);
    // The joint has stiffness and damping about x and y only; the third components are held at 0
    // throughout.
    j.kAmplify[2] = 0.0;
    j.dAmplify[0] = iGetDoubleDef(inf, "Flex.JointFr1Fr1B.d.x.Amplify", 1.0);
    j.dAmplify[1] = iGetDoubleDef(inf, "Flex.JointFr1Fr1B.d.y.Amplify", 1.0);
    j.dAmplify[2] = 0.0;

    const char* kind = iGetStringDef(inf, "Flex.JointFr1Fr1B.Kind", "");
    bool ok = false;
    auto readDamping = [&]() {
        j.d[0] = iGetDouble(inf, "Flex.JointFr1Fr1B.d.x") * PerDegToPerRad;
        j.d[1] = iGetDouble(inf, "Flex.JointFr1Fr1B.d.y") * PerDegToPerRad;
        j.d[2] = 0.0;
    };
    if (std::strcmp(kind, "Coeff") == 0) {
        j.Kind = 1;
        j.k[0] = iGetDouble(inf, "Flex.JointFr1Fr1B.k.x") * PerDegToPerRad;
        j.k[1] = iGetDouble(inf, "Flex.JointFr1Fr1B.k.y") * PerDegToPerRad;
        j.k[2] = 0.0;
        readDamping();
        ok = errorCount() == nErr0;
    } else if (std::strcmp(kind, "TrqLin") == 0) {
        j.Kind = 2;
        // Both maps are read before either result is judged, so that errors in both are reported.
        // If just one succeeds, the common exit below frees it.
        const int rx = Car_ReadTrqMap(inf, "Flex.JointFr1Fr1B.k.x", &j.kMap[0]);
        const int ry = Car_ReadTrqMap(inf, "Flex.JointFr1Fr1B.k.y", &j.kMap[1]);
        readDamping();
        ok = rx == 0 && ry == 0 && errorCount() == nErr0;
    } else {
        LogErrF(EC_Init, "%sMissing or unknown entry '%s', key '%s'", Pre, kind,
                "Flex.JointFr1Fr1B.Kind");
    }
    if (ok)
        return 0;
    // Frees whatever was loaded and sets the kind back to 0, so that no half-read joint is left
    // marked as usable.
    freeJointMaps(j);
    j.Kind = 0;
    return -1;
}

/* The two sensors of the jacks in front: ".pos" decides; behind: the prefix itself. */
int readJacks(tInfo* inf)
{
    tInfo* sp = SimCore.SimParam;
    for (double& tz : Car.Jack.tz)
        tz = 0.0;
    const double defC[3] = {1000, 1000, 1000000}, defK[3] = {10000, 10000, 10000};
    std::memcpy(car.JackC, defC, sizeof defC);
    std::memcpy(car.JackK, defK, sizeof defK);
    car.JackTzvMax = 0.1;
    if (sp) {
        double v[3];
        int rows = 0;
        // A table from the simulation parameters replaces the defaults only if it has exactly
        // three rows; a shorter one is ignored as a whole, unlike in readOver.
        if (iGetTableBufOpt(sp, "Vehicle.Jack.c", v, 3, 1, &rows) == 0 && rows == 3)
            std::memcpy(car.JackC, v, sizeof v);
        if (iGetTableBufOpt(sp, "Vehicle.Jack.k", v, 3, 1, &rows) == 0 && rows == 3)
            std::memcpy(car.JackK, v, sizeof v);
        car.JackTzvMax = iGetDoubleDef(sp, "Car.Jack.tzv_max", 0.1);
    }
    int rv = 0;
    const char* front[2][2] = {{"Jack.fl", "WheelCarrier.fl"}, {"Jack.fr", "WheelCarrier.fr"}};
    for (int i = 0; i < 2; i++) {
        // Without an own position, the jack takes the mounting of the wheel carrier on its corner.
        const bool own = iKeyExists(inf, (std::string(front[i][0]) + ".pos").c_str());
        if (BodySensor_ReadMount(inf, own ? front[i][0] : front[i][1], &car.Jack[i].Sensor) != 0)
            rv = -1;
    }
    const char* rear[2][2] = {{"Jack.rl", "WheelCarrier.rl"}, {"Jack.rr", "WheelCarrier.rr"}};
    for (int i = 0; i < 2; i++) {
        const bool own = iKeyExists(inf, rear[i][0]);
        // The rear jacks pass the rear body part's frame as the default mounting; the front ones
        // are read without such a default.
        if (BodySensor_ReadMountDef(inf, own ? rear[i][0] : rear[i][1], &car.Jack[2 + i].Sensor,
                                    "Vehicle_Fr1B")
            != 0)
            rv = -1;
    }
    for (tCarJack& J : car.Jack)
        BodySensor_SetCalcFlags(&J.Sensor, BODYSENSOR_CALC_FR0);
    return rv;
}

// pos is in the coordinates of the named frame, and the sensor is attached without rotation. The
// flags are set even if attaching fails; the caller sees this from the result.
int attachAt(tBodySensor* bs, const double pos[3], const char* frame, int flags = CalcFlagsCoM)
{
    const double rot[3] = {0, 0, 0};
    const int rv = BodySensor_Attach(bs, pos, rot, "", frame);
    BodySensor_SetCalcFlags(bs, flags);
    return rv;
}

/* The point of interest: the data set's (input system) over the wheel centre's default, then
 * the test run's (Fr1) over that. */
int readPoI(tInfo* inf)
{
    const int n = nWheels();
    double p[3] = {0, 0, 0};
    int counted = 0;
    for (int i = 0; i < n; i++) {
        if (!car.Corner[i])
            continue;
        for (int k = 0; k < 3; k++)
            p[k] += car.Corner[i]->wheel.pos[k];
        counted++;
    }
    if (counted > 0) {
        p[0] /= counted;
        p[1] /= counted;
        // x and y are the mean of the wheel centres, z is twice their mean. Four wheels with
        // centres at z 0.3 sum to 1.2 and give 0.6.
        p[2] = 2.0 * p[2] / counted;
    }
    // The default is moved to the input system before the data set's values are laid over it and
    // moved back before the test run's are. A table with fewer than three values thus mixes only
    // components of the same system.
    RefPointInputSystem_Add(p);
    readOver(inf, "Sensor.PoI.pos", p);
    RefPointInputSystem_Sub(p);
    readOver(SimCore.TestRunInf, "Sensor.PoI.pos", p);
    return attachAt(&car.PoI, p, "Vehicle_Fr1A");
}

/* One axle's track from its carriers; a zero track gets its message from the caller. */
double trackOf(int left, int right)
{
    // The full distance in space between the two carriers, not just its y part. A missing corner
    // gives 0, which axleGeometry reports.
    const double* a = carrierPos(left);
    const double* b = carrierPos(right);
    return a && b ? nearZero(dist(a, b)) : 0.0;
}

void setTrack(int axle, double t)
{
    car.track[axle] = t;
    // A zero track gets the inverse 1 so that no infinite value arises; a track of 1.6 gives
    // 0.625.
    car.trackInv[axle] = t == 0.0 ? 1.0 : 1.0 / t;
}

/* Tracks, wheel base and axle distances; also the comments' geometry. */
void axleGeometry(void)
{
    // The index in car.track is not the order from front to rear: 0 is front, 1 rear, 2 the second
    // rear and 3 the second front axle. Axles that do not exist keep 0 from the clearing below.
    const double tF = trackOf(0, 1), tR = trackOf(2, 3);
    double tF2 = 0.0, tR2 = 0.0;
    std::memset(car.track, 0, sizeof car.track);
    std::memset(car.trackInv, 0, sizeof car.trackInv);
    if (Vehicle_nAxle == 2) {
        tF2 = trackOf(6, 7);
        if (tF2 == 0.0)
            LogErrF(EC_Init, "Track width must be non-zero (front2 %g)", tF2);
        setTrack(3, tF2);
    }
    if (Vehicle_nAxle >= 1) {
        tR2 = trackOf(4, 5);
        if (tR2 == 0.0)
            LogErrF(EC_Init, "Track width must be non-zero (rear2 %g)", tR2);
        setTrack(2, tR2);
    }
    if (tF == 0.0 || tR == 0.0)
        LogErrF(EC_Init, "Track width must be non-zero (front %g, rear %g)", tF, tR);
    setTrack(0, tF);
    setTrack(1, tR);
    const int n = nWheels();
    // Divides by the number of wheel pairs: with six wheels, three tracks by 3. The tracks of
    // absent axles add 0.
    car.trackMean = n >= 2 ? (tF + tR + tF2 + tR2) / (n / 2) : 0.0;

    const double xF = axleXFront(), xR = axleXRear();
    // Needs the point of interest and GenBdy1 to be set already. The point of interest cancels out
    // in the wheel base: with axles at 3.5 and 0.8 and the point at 2.1, it is 1.4 - (-1.3) = 2.7.
    car.xFront2PoI = xF - car.PoI.pos[0];
    car.xRear2PoI = xR - car.PoI.pos[0];
    car.WheelBase = nearZero(car.xFront2PoI - car.xRear2PoI);
    car.lFront2CoM = nearZero(std::fabs(xF - car.GenBdy1.pos[0]));
    car.lRear2CoM = nearZero(std::fabs(xR - car.GenBdy1.pos[0]));

    CarGeom.WheelBase = car.WheelBase;
    CarGeom.lFront = car.lFront2CoM;
    CarGeom.lRear = car.lRear2CoM;
    for (int a = 0; a < CAR_NAXLES; a++)
        CarGeom.TrackWidth[a] = car.track[a];
}

// Has to run after the loads are read, since it copies the positions of the trim load sums along
// with those of the bodies.
void keepPos0(void)
{
    std::memcpy(car.PartA.BodyPos0, car.PartA.Body.pos, sizeof car.PartA.BodyPos0);
    std::memcpy(car.PartA.TrimLoadsPos0, car.PartA.TrimLoads.pos, sizeof car.PartA.TrimLoadsPos0);
    std::memcpy(car.PartB.BodyPos0, car.PartB.Body.pos, sizeof car.PartB.BodyPos0);
    std::memcpy(car.PartB.TrimLoadsPos0, car.PartB.TrimLoads.pos, sizeof car.PartB.TrimLoadsPos0);
    for (int k : {MOUNT_CAB, MOUNT_PLF})
        std::memcpy(car.Mount[k].TrimLoadPos0, car.Mount[k].TrimLoad.pos,
                    sizeof car.Mount[k].TrimLoadPos0);
}

} // namespace

// Returns -1 if there is no table and -2 if it has fewer than two rows or no map can be built from
// it. The caller owns the map it gets. In the first two cases *map is not touched.
int Car_ReadTrqMap(tInfo* inf, const char* key, LinMap** map)
{
    int n = 0;
    float* tab = iGetTableFloat(inf, key, 2, &n);
    if (tab == nullptr)
        return -1;
    if (n < 2) {
        LogErrF(EC_Init, "%sToo few mapping point, key '%s'", Pre, key);
        std::free(tab);
        return -2;
    }
    /* column after column: angles, then torques */
    std::vector<float> a(tab, tab + n), t(tab + n, tab + 2 * n);
    std::free(tab);
    for (float& v : a)
        v = static_cast<float>(static_cast<double>(v) * DegToRad);

    LinMap* m = nullptr;
    // A table starting at angle 0 describes one side only and is mirrored through the origin, with
    // the zero row used once. Angles 0, 1, 2 with torques 0, 100, 150 become -2..2 with -150,
    // -100, 0, 100, 150, which is 2 * 3 - 1 = 5 points.
    if (a[0] == 0.0f) {
        const int n2 = 2 * n - 1;
        std::vector<float> ma(static_cast<size_t>(n2)), mt(static_cast<size_t>(n2));
        for (int i = 0; i < n - 1; i++) {
            ma[static_cast<size_t>(i)] = -a[static_cast<size_t>(n - 1 - i)];
            mt[static_cast<size_t>(i)] = -t[static_cast<size_t>(n - 1 - i)];
        }
        for (int i = 0; i < n; i++) {
            ma[static_cast<size_t>(n - 1 + i)] = a[static_cast<size_t>(i)];
            mt[static_cast<size_t>(n - 1 + i)] = t[static_cast<size_t>(i)];
        }
        m = LinMap_NewFlt(ma.data(), mt.data(), n2, 0);
    } else {
        // Only reported: the map is still built and the result is 0. A caller notices it by
        // comparing errorCount, as readFlexJoint does.
        if (a[0] > 0.0f)
            LogErrF(EC_Init, "%sAngle minimum of torque mapping has to be <= 0.0, key '%s'", Pre,
                    key);
        m = LinMap_NewFlt(a.data(), t.data(), n, 0);
    }
    if (m == nullptr) {
        LogErrF(EC_Init, "%sFailed to initialize torque mapping, key '%s'", Pre, key);
        *map = nullptr;
        return -2;
    }
    *map = m;
    return 0;
}

void Car_FreeParams(void)
{
    freeJointMaps(car.FlexJoint);
    car.FlexJoint.Kind = 0;
}

// Zeroing the powertrain mountings matters because Car_ReadMounting leaves a record untouched when
// its key is missing.
void Car_ResetParams(void)
{
    Car_FreeParams();
    std::memset(PTBodyMount, 0, sizeof PTBodyMount);
}

int Car_ReadParams(tInfo* vhcl)
{
    const int nErr0 = errorCount();
    int status = 0;

    /* limits of the simulation parameters */
    tInfo* sp = SimCore.SimParam;
    // The sign of a limit is dropped here. The two angles below are given in degrees, so their
    // default of 80 becomes about 1.396 rad.
    car.TrackRadius_max = std::fabs(sp ? iGetDoubleDef(sp, "Vehicle.TrackRadius_max", 1000) : 1000);
    car.LimitRoll = std::fabs((sp ? iGetDoubleDef(sp, "Vehicle.Limit.Roll", 80) : 80) * DegToRad);
    car.LimitPitch = std::fabs((sp ? iGetDoubleDef(sp, "Vehicle.Limit.Pitch", 80) : 80) * DegToRad);
    car.TrqT2W_withEffRollRadius =
        sp ? iGetIntDef(sp, "Vehicle.Tire.TrqT2W_withEffRollRadius", 1) : 1;

    if (BodyFrame_Register(BodyFrame_Name(0), &car.Fr1) == nullptr
        || BodyFrame_Register(BodyFrame_Name(1), &car.Fr1B) == nullptr)
        status = -1;
    // Has to come before the first shift between the input system and Fr1, which all the readers
    // below rely on.
    RefPointInputSystem_Read(vhcl, car.RefPointInputSystem);

    // The one failure that ends the reading: the steps below take their geometry from the corners.
    if (CarSusp_ReadAxles(vhcl) != 0)
        return -1;

    double comIn[3];
    readBodies(vhcl, comIn);

    // Only vehicle model 1 reads the joint. For other models nothing here touches it, so its state
    // is the one Car_ResetParams or Car_FreeParams left.
    if (VehicleModelId == 1 && readFlexJoint(vhcl) != 0)
        status = -1;

    if (Mount_ReadAll(vhcl) < 0)
        status = -1;
    Mount_DeclQuants();

    if (BodySensor_ReadMountDef(vhcl, "Hitch", &car.HitchMount, "Vehicle_Fr1B") != 0)
        status = -1;
    BodySensor_SetCalcFlags(&car.HitchMount, BODYSENSOR_CALC_FR0);

    /* aero marker and the reference length's default */
    double marker[3] = {comIn[0], comIn[1], comIn[2]};
    readOver(vhcl, "Aero.Marker.pos", marker);
    RefPointInputSystem_Sub(marker);
    std::memcpy(car.Aero.RefPos_1, marker, sizeof marker);
    std::memcpy(car.AeroMarker_1, marker, sizeof marker);
    {
        int rows = 0;
        double dummy = 0.0;
        // The address of dummy stands for a missing table, so only a different pointer is freed.
        // Without a table of six rows the reference length is 2.5.
        double* skin = iGetTableDef(vhcl, "Vehicle.OuterSkin", &dummy, 1, &rows);
        car.Aero.lReference = skin != &dummy && rows == 6 ? marker[0] - skin[0] : 2.5;
        if (skin != &dummy)
            std::free(skin);
    }

    if (Car_ReadLoads(vhcl) != 0)
        status = -1;
    // Needs the loads just read and comes before the sensors, which are attached at the resulting
    // positions.
    Car_CalcMassSums(0);

    /* the parts' motion is read in Fr0 only (their attitude, the aero's body speed, the report) */
    if (attachAt(&car.PartA.Con.Sensor, car.PartA.ConBdy1.pos, "Vehicle_Fr1A", BODYSENSOR_CALC_FR0) != 0
        || attachAt(&car.PartB.Con.Sensor, car.PartB.ConBdy1.pos, "Vehicle_Fr1B", BODYSENSOR_CALC_FR0) != 0
        || attachAt(&car.ConBdy1Sensor.Sensor, car.ConBdy1.pos, "Vehicle_Fr1A") != 0
        || attachAt(&car.GenBdy1Sensor, car.GenBdy1.pos, "Vehicle_Fr1A") != 0)
        status = -1;

    if (readPoI(vhcl) != 0)
        status = -1;
    if (readJacks(vhcl) != 0)
        status = -1;

    // Like the aero marker, both virtual points start at the body's centre of mass in input
    // coordinates, take the data set's values over it and are then shifted to Fr1.
    double poa[3] = {comIn[0], comIn[1], comIn[2]};
    readOver(vhcl, "Virtual.PoA", poa);
    RefPointInputSystem_Sub(poa);
    std::memcpy(car.VirtualPoA, poa, sizeof poa);
    double poaB[3] = {comIn[0], comIn[1], comIn[2]};
    readOver(vhcl, "VirtualB.PoA", poaB);
    RefPointInputSystem_Sub(poaB);
    std::memcpy(car.VirtualBPoA, poaB, sizeof poaB);

    // Placed after the mass sums and readPoI, whose positions it measures the axle distances from.
    axleGeometry();

    if (CarSusp_NewExtFrcs(vhcl) != 0)
        status = -1;
    keepPos0();
    if (Aero_New(vhcl, &car.Aero, 1) < 0)
        status = -1;
    if (VhclStartCond_Read(nullptr) < 0)
        status = -1;

    // Turns errors that were counted but not returned by a step into a failure of the whole
    // reading.
    if (errorCount() != nErr0)
        status = -1;
    return status;
}

// Reads into a buffer first, so v keeps its old content unless exactly three values are found.
// Callers may therefore preset a default, but a missing or short entry still returns -1, unlike in
// readOver.
int Car_ReadVec3(tInfo* inf, const char* key, double v[3])
{
    double buf[3] = {0, 0, 0};
    int rows = 0;
    if (iGetTableBuf(inf, key, buf, 3, 1, &rows) != 0)
        return -1;
    if (rows != 3) {
        LogErrF(EC_Init, "Three values expected, key '%s'", key);
        return -1;
    }
    std::memcpy(v, buf, sizeof buf);
    return 0;
}

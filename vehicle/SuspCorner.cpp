/*
 * Wheel corners: names of the corner indices and of the ten kinematic quantities, the word
 * keys the kinematics and compliance data share, the quantities of a corner, the reset of the
 * car's corners (which hands the steering its view of them) and the release of their
 * characteristic maps.
 */
#include "vehicle/SuspCorner.h"

#include "brake_steer/Steering.h"
#include "numerics/LinMap.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "vehicle/Car.h"
#include "vehicle/Suspension.h"
#include "vehicle/Vehicle.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Text set of one wheel position. The three public name functions each hand out one of these
// pointers, which refer to string literals, so callers may keep them and must not free them.
struct tCornerNames {
    const char* corner;
    const char* susp;
    const char* shortName;
};

/* Car corners 0..7, then the six corners of a trailer (local index 0..5). */
const tCornerNames CarNames[8] = {
    {"front left", "SuspF", "fl"},   {"front right", "SuspF", "fr"},
    {"rear left", "SuspR", "rl"},    {"rear right", "SuspR", "rr"},
    {"rear2 left", "SuspR2", "rl2"}, {"rear2 right", "SuspR2", "rr2"},
    {"front2 left", "SuspF2", "fl2"}, {"front2 right", "SuspF2", "fr2"},
};
// Positions 4 and 5 are the middle axle here, while the same positions in the car table are the
// second rear axle, so the two tables can't be merged.
const tCornerNames TrailerNames[6] = {
    {"front left", "SuspF", "fl"},   {"front right", "SuspF", "fr"},
    {"rear left", "SuspR", "rl"},    {"rear right", "SuspR", "rr"},
    {"middle left", "SuspM", "ml"},  {"middle right", "SuspM", "mr"},
};
const tCornerNames NoNames = {"", "", ""};

// Maps a global corner index to its table row: 13 and 23 both give TrailerNames[3], "rear right".
// The gaps 8, 9 and 16 to 19, negative values and those from 26 up fall through to NoNames, so
// callers get empty strings and never a null pointer.
const tCornerNames& namesOf(int index)
{
    if (index >= 0 && index < 8)
        return CarNames[index];
    if (index >= 10 && index < 16)
        return TrailerNames[index - 10];
    if (index >= 20 && index < 26)
        return TrailerNames[index - 20];
    return NoNames;
}

/* Full names of the car corners' quantities that SuspCorner_QuantRead answers for; empty while
 * a corner declared none. */
std::string readNames[CAR_NWHEELS][SUSP_NREAD];

// Stores the prefix text joined with the name, since SuspCorner_QuantRead later asks the
// dictionary by full name. A null prefix or text counts as empty. The caller must keep which below
// SUSP_NREAD; it isn't checked here.
void keepReadName(const tSuspCorner* c, int which, const tDDictPrefix* p, const char* name)
{
    // The table has rows for car corners only, so trailer corners (10 and up) are skipped here.
    if (c->index >= 0 && c->index < CAR_NWHEELS)
        readNames[c->index][which] = std::string(p && p->Text ? p->Text : "") + name;
}

// The order must match the SUSP_TX to SUSP_LSTABI enum, because the position in this array is the
// index into every ten-value block.
const char* const KinQuantNames[SUSP_NKIN] = {"tx", "ty", "tz", "rx", "ry", "rz",
                                              "lSpring", "lDamp", "lBuf", "lStabi"};

// Declares only the first six values of a ten-value block. The four lengths are declared by
// declFrcElem under the prefix of their force element.
void declSixKin(tDDictPrefix* p, const char* suffix, double* v, int place)
{
    static const char* const Units[6] = {"m", "m", "m", "rad", "rad", "rad"};
    for (int k = 0; k < 6; k++) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%s", KinQuantNames[k], suffix);
        DDefDouble4(p, name, Units[k], &v[k], place);
    }
}

void declRates(tDDictPrefix* p, const char* suffix, double* v, int place)
{
    static const char* const Stems[6] = {"txv", "tyv", "tzv", "rxv", "ryv", "rzv"};
    static const char* const Units[6] = {"m/s", "m/s", "m/s", "rad/s", "rad/s", "rad/s"};
    for (int k = 0; k < 6; k++) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%s", Stems[k], suffix);
        DDefDouble4(p, name, Units[k], &v[k], place);
    }
}

/* The block of one force element ("l", "l_kin", ..., "Frc_ext") for length quantity k. */
void declFrcElem(tDDictPrefix* p, tSuspCorner* c, tSuspFrcChar* e, int k)
{
    // The prefix must already name the element. k has to be one of the four length indices 6 to 9,
    // because it selects the same entry in tot, kin, com, ext and velTot, and velTot is filled for
    // the lengths only.
    DDefDouble4(p, "l", "m", &c->tot[k], DVA_None);
    DDefDouble4(p, "l_kin", "m", &c->kin[k], DVA_None);
    DDefDouble4(p, "l_com", "m", &c->com[k], DVA_None);
    DDefDouble4(p, "l_ext", "m", &c->ext[k], DVA_VC);
    DDefDouble4(p, "v", "m/s", &c->velTot[k], DVA_None);
    DDefDouble4(p, "Frc_tot", "N", &e->frcTot, DVA_None);
    DDefDouble4(p, "Frc", "N", &e->frc, DVA_None);
    DDefDouble4(p, "Frc_ext", "N", &e->frcExt, DVA_VC);
}

void freeMap(tSuspFrcChar& e)
{
    // Clearing the pointer after the delete makes a second call on the same element do nothing.
    if (e.map) {
        LinMap_Delete(e.map);
        e.map = nullptr;
    }
}

void identity(double M[9])
{
    // In a 3x3 matrix stored by rows the diagonal sits at 0, 4 and 8, the multiples of 4.
    for (int i = 0; i < 9; i++)
        M[i] = i % 4 == 0 ? 1.0 : 0.0;
}

} // namespace

const char* SuspCorner_Name(int index)
{
    return namesOf(index).susp;
}

const char* SuspCorner_CornerName(int index)
{
    return namesOf(index).corner;
}

const char* SuspCorner_ShortName(int index)
{
    return namesOf(index).shortName;
}

int SuspKnC_KinQuantIndex(const char* name)
{
    // This test must come before the string_view is built, since building one from a null pointer
    // is undefined.
    if (!name)
        return -1;
    const std::string_view n(name);
    for (int k = 0; k < SUSP_NKIN; k++)
        if (n == KinQuantNames[k])
            return k;
    // Alternative words for the last three lengths are accepted on input only;
    // SuspKnC_KinQuantName gives back the main word, so "lShock" becomes 7 and 7 becomes "lDamp".
    if (n == "lShock")
        return SUSP_LDAMP;
    if (n == "lBump")
        return SUSP_LBUF;
    if (n == "aStabi")
        return SUSP_LSTABI;
    return -1;
}

const char* SuspKnC_KinQuantName(int i)
{
    return i >= 0 && i < SUSP_NKIN ? KinQuantNames[i] : "";
}

// A missing key reads as the empty default and ends in SUSP_SIDE_NONE, just like an unknown word,
// so the caller can't tell the two apart. The match is exact: "left + right" with blanks is not
// SUSP_SIDE_BOTH.
int SuspKnC_GetSideWord(tInfo* inf, const char* key)
{
    const char* s = iGetStringDef(inf, key, "");
    if (!s)
        return SUSP_SIDE_NONE;
    const std::string_view w(s);
    if (w == "left")
        return SUSP_SIDE_LEFT;
    if (w == "right")
        return SUSP_SIDE_RIGHT;
    if (w == "left+right")
        return SUSP_SIDE_BOTH;
    return SUSP_SIDE_NONE;
}

int SuspKnC_GetRotOrderWord(tInfo* inf, const char* key)
{
    const char* s = iGetStringDef(inf, key, "");
    if (!s)
        return SUSP_ROT_REFUSED;
    const std::string_view w(s);
    if (w == "zyx")
        return SUSP_ROT_ZYX;
    if (w == "zxy")
        return SUSP_ROT_ZXY;
    return SUSP_ROT_REFUSED;
}

// Declares what belongs to one coordinate, in two passes because the names hang under different
// prefixes: the corner's own "C<wheel>." first, then the force elements. coord indexes GenFrc, dq
// and maggi directly, so it must be 0 to 2.
void SuspCorner_DeclGenQuants(tSuspCorner* c, const char* prefix, const char* wheel, int coord)
{
    static const char* const KinStems[SUSP_NKIN] = {"tx_dq", "ty_dq", "tz_dq", "rx_dq", "ry_dq",
        "rz_dq", "lSpring_dq", "lDamp_dq", "lBuf_dq", "lStabi_dq"};
    // Lengths derived by a coordinate in metres have no unit; only the three rotations are rad/m.
    static const char* const KinUnits[SUSP_NKIN] = {"", "", "", "rad/m", "rad/m", "rad/m",
        "", "", "", ""};
    tDDictPrefix* p = DDictPrefixNew("%sC%s.", prefix, wheel);
    char name[48];
    std::snprintf(name, sizeof name, "GenFrc%d", coord);
    DDefDouble4(p, name, "N", &c->GenFrc[coord], DVA_None);
    std::snprintf(name, sizeof name, "GenInert%d", coord);
    DDefDouble4(p, name, "kg", &c->GenInert[coord], DVA_None);
    // Only the inertias of q0 and q1 have a slot in the name table; coord 2 would run past
    // SUSP_NREAD.
    if (coord < 2)
        keepReadName(c, SUSP_READ_GENINERT0 + coord, p, name);
    for (int k = 0; k < SUSP_NKIN; k++) {
        std::snprintf(name, sizeof name, "%s%d", KinStems[k], coord);
        DDefDouble4(p, name, KinUnits[k], &c->dq[coord][k], DVA_None);
    }
    std::snprintf(name, sizeof name, "Maggi%d", coord);
    DDefVecDouble4(p, name, "rad/m", c->maggi[coord], DVA_None);
    DDictPrefixDelete(p);

    // The wheel name sits inside the element name, so wheel "FL" and coord 1 give
    // "SpringFL.Frc_tot.q1" after the bare prefix. The order must match the frc array below.
    static const char* const Elems[4] = {"Spring%s.Frc_tot.q%d", "Damp%s.Frc_tot.q%d",
        "Buffer%s.Frc_tot.q%d", "Stabi%s.Frc_tot.q%d"};
    tSuspFrcChar* const frc[4] = {&c->spring, &c->damp, &c->buf, &c->stabi};
    p = DDictPrefixNew("%s", prefix);
    for (int e = 0; e < 4; e++) {
        std::snprintf(name, sizeof name, Elems[e], wheel, coord);
        DDefDouble4(p, name, "N", &frc[e]->genFrc[coord], DVA_None);
    }
    DDictPrefixDelete(p);
}

void SuspCorner_DeclQuants(tSuspCorner* c, const char* prefix, const char* wheel)
{
    // Old names go first, since SuspCorner_DeclGenQuants refills them only for coordinates set in
    // coordFlags. A name left from an earlier declaration would make SuspCorner_QuantRead ask
    // about a quantity this corner no longer declares.
    if (c->index >= 0 && c->index < CAR_NWHEELS)
        for (std::string& n : readNames[c->index])
            n.clear();
    tDDictPrefix* p = DDictPrefixNew("%sC%s.", prefix, wheel);
    DDefVecDouble4(p, "C.t_0", "m", c->frame.t_0, DVA_None);
    DDefVecDouble4(p, "C.v_0", "m/s", c->frame.v_0, DVA_None);

    static const char* const Units[3] = {"m", "m/s", "m/s^2"};
    for (int q = 0; q < SUSP_NCOORD; q++) {
        if (!(c->coordFlags & (1 << q)))
            continue;
        SuspCorner_DeclGenQuants(c, prefix, wheel, q);
        static const char* const Sfx[3] = {"", "p", "pp"};
        for (int d = 0; d < 3; d++) {
            char name[16];
            std::snprintf(name, sizeof name, "q%d%s", q, Sfx[d]);
            // Each coordinate takes three neighbouring entries of q: value, rate, acceleration.
            // For q = 2 and d = 1 this is q[7], declared as "q2p".
            DDefDouble4(p, name, Units[d], &c->q[3 * q + d], DVA_None);
        }
        // Caster and kingpin values describe the steering axis, so they are declared only for a
        // corner that has the steering coordinate.
        if (q == 2) {
            DDefDouble4(p, "CastorAng", "rad", &c->CastorAng, DVA_None);
            DDefDouble4(p, "KingpinAng", "rad", &c->KingpinAng, DVA_None);
            DDefDouble4(p, "CastorOffset", "m", &c->CastorOffset, DVA_None);
            DDefDouble4(p, "KingpinOffset", "m", &c->KingpinOffset, DVA_None);
        }
    }

    DDefVecDouble4(p, "Frc2CExt_0", "N", c->Frc2CExt_0, DVA_VC);
    DDefVecDouble4(p, "Frc2CExt_1", "N", c->Frc2CExt_1, DVA_VC);
    DDefVecDouble4(p, "Trq2CExt_1", "Nm", c->Trq2CExt_1, DVA_VC);
    DDefVecDouble4(p, "Frc2CExt_2", "N", c->Frc2CExt_2, DVA_VC);
    DDefVecDouble4(p, "Trq2CExt_2", "Nm", c->Trq2CExt_2, DVA_VC);
    DDefDouble4(p, "TrqGyro_2.x", "Nm", &c->TrqGyro_2[0], DVA_None);
    DDefDouble4(p, "TrqGyro_2.z", "Nm", &c->TrqGyro_2[2], DVA_None);
    DDefVecDouble4(p, "Frc2C_1", "N", c->Frc2C_1, DVA_None);
    DDefVecDouble4(p, "Frc2C_2", "N", c->Frc2C_2, DVA_None);
    DDefVecDouble4(p, "Trq2C_1", "Nm", c->Trq2C_1, DVA_None);
    DDefVecDouble4(p, "Trq2C_2", "Nm", c->Trq2C_2, DVA_None);

    declSixKin(p, "_kin", c->kin, DVA_None);
    declSixKin(p, "_com", c->com, DVA_None);
    declSixKin(p, "_ext", c->ext, DVA_VC);
    declRates(p, "_ext", c->velExt, DVA_VC);
    declRates(p, "", c->vel, DVA_None);

    // From here the same prefix object is re-aimed for each element, so every declaration depends
    // on the last DDictPrefixSet before it.
    DDictPrefixSet(p, "%sSpring%s.", prefix, wheel);
    declFrcElem(p, c, &c->spring, SUSP_LSPRING);
    DDictPrefixSet(p, "%sSecSpring%s.", prefix, wheel);
    // The secondary spring has no length quantity of its own in the ten-value blocks, so
    // declFrcElem doesn't fit it.
    DDefDouble4(p, "Frc_tot", "N", &c->secSpring.frcTot, DVA_None);
    DDefDouble4(p, "Frc_tot.q0", "N", &c->secSpring.genFrc[0], DVA_None);
    DDictPrefixSet(p, "%sDamp%s.", prefix, wheel);
    declFrcElem(p, c, &c->damp, SUSP_LDAMP);
    DDefDouble4(p, "TopMnt.l", "m", &c->topMount.l, DVA_None);
    DDefDouble4(p, "TopMnt.v", "m/s", &c->topMount.v, DVA_None);
    DDictPrefixSet(p, "%sBuffer%s.", prefix, wheel);
    declFrcElem(p, c, &c->buf, SUSP_LBUF);
    DDictPrefixSet(p, "%sStabi%s.", prefix, wheel);
    declFrcElem(p, c, &c->stabi, SUSP_LSTABI);
    DDictPrefixSet(p, "%sC%s.", prefix, wheel);
    DDefDouble4(p, "AxleFrc", "N", &c->AxleFrc, DVA_None);
    DDictPrefixDelete(p);
}

// In doubt the answer is 1: an index out of range or a name never declared counts as read, so a
// value is skipped only when the dictionary reports no reader.
int SuspCorner_QuantRead(int index, int which)
{
    if (index < 0 || index >= CAR_NWHEELS || which < 0 || which >= SUSP_NREAD)
        return 1;
    const std::string& n = readNames[index][which];
    return n.empty() || DDictIsRead(n.c_str()) ? 1 : 0;
}

void CarCorner_Init(void)
{
    for (int i = 0; i < CAR_NWHEELS; i++) {
        tSuspCorner* c = car.Corner[i];
        if (!c)
            continue;
        // This also wipes the map pointers, so maps from an earlier run must have been released
        // with SuspFrcEl_Free before.
        std::memset(c, 0, sizeof *c);
        c->index = i;
        // Flipping the lowest bit pairs left and right: 2 gives 3 and 3 gives 2. The mirror is
        // null when that corner has no record.
        c->mirror = car.Corner[i ^ 1];
        // With model 1 the corners of both rear axles, 2 to 5, are mounted on the second body
        // Fr1B; the front corners, 6 and 7 included, stay on Fr1.
        c->body = VehicleModelId == 1 && i >= 2 && i <= 5 ? &car.Fr1B : &car.Fr1;
        identity(c->frame.Tr2Fr0);
    }
}

void CarCorner_SteerLoads(void)
{
    /* sums from zero, as the steering formed them when it fetched the loads itself */
    auto load = [](int i, tSteeringIFWheel& w, double f) {
        const tSuspCorner* c = i < CAR_NWHEELS ? car.Corner[i] : nullptr;
        if (!c)
            return;
        // Index 2 is the steering coordinate q2. Adding rather than assigning lets the second
        // front axle join the first: a factor of 0.5 and 200 N at corner 6 add 100 N to corner 0's
        // load.
        w.Frc += f * c->GenFrc[2];
        w.Inert += f * c->GenInert[2];
    };
    Steering.L.Frc = Steering.L.Inert = Steering.R.Frc = Steering.R.Inert = 0;
    load(0, Steering.L, 1);
    load(1, Steering.R, 1);
    if (Vehicle.nWheels > 5) {
        load(6, Steering.L, car.SteerRatioF2);
        load(7, Steering.R, car.SteerRatioF2);
    } else if (Vehicle.nWheels == 4) {
        Steering.RL.Frc = Steering.RL.Inert = Steering.RR.Frc = Steering.RR.Inert = 0;
        load(2, Steering.RL, 1);
        load(3, Steering.RR, 1);
    }
}

// Sets q2 of both front corners, runs the kinematics and reads the left rz from kin, so compliance
// and external offsets are not in the angle. The corners keep this q2 afterwards. On false, angle
// is left unwritten.
bool CarCorner_LeftSteerAngleAt(double q, double* angle)
{
    if (!car.Corner[0] || !car.Corner[1])
        return false;
    car.Corner[0]->q[6] = q;
    car.Corner[1]->q[6] = q;
    CarCorner_CalcKin(0);
    *angle = car.Corner[0]->kin[SUSP_RZ];
    return true;
}

void SuspFrcEl_Free(tSuspCorner* c)
{
    // These are all the tSuspFrcChar members of a corner; one added to the record must be added
    // here too, or its map is never released.
    for (tSuspFrcChar* e : {&c->spring, &c->secSpring, &c->damp, &c->dampPush, &c->dampPull,
                            &c->buf, &c->bufPush, &c->bufPull, &c->stabi})
        freeMap(*e);
}

double CarCorner_WheelSpinInertia(int i)
{
    if (i < 0 || i >= CAR_NWHEELS || i > Vehicle.nWheels || !car.Corner[i])
        return 0.0;
    const tSuspCorner* c = car.Corner[i];
    double iyy = c->wheel.I[1][1];
    // Corners 2 and 3 follow the first twin-tire switch, 4 and 5 the second. The twin turns with
    // the wheel, so the inertias add: 1.5 and 1.5 give 3 kg m^2.
    if ((i == 2 || i == 3) && car.TwinTiresOn[0])
        iyy += c->wheelTwin.I[1][1];
    if ((i == 4 || i == 5) && car.TwinTiresOn[1])
        iyy += c->wheelTwin.I[1][1];
    return iyy;
}

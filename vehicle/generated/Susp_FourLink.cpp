/*
 * The equation functions of the multibody suspension kind "FourLink": its description for the
 * multibody evaluator (vehicle/mbs) and the thin entry points the kind's frame calls.
 *
 * Two trees per side on the vehicle: the carrier (free, translations then Rz·Rx·Ry) with its
 * wheel (rigid, turned by the static toe about z, then the camber about x), lower and upper
 * wishbone and steering rod (Rz·Rx·Ry about their carrier joint) and trailing arm (Rz about its
 * carrier joint); the stabiliser-bar half (Ry about its vehicle joint) with its link (Ry·Rx on
 * the bar end). Every other connection is a bushing or a force of the frame. The wheels leave
 * out their spin inertia Iyy; a bar half brings only its Iyy.
 *
 * The frame fills one of the two slots of the spring, the damper and the link bushing; both are
 * always added, the empty one contributes nothing. The description and its analysis are
 * constant and formed once, on first use (in the kind's New, before any cycle).
 *
 * Init_Calc linearises the ten link bushings by the evaluator's frozen law (projections held
 * at the state it is called in) and the two trailing-arm hinges; the stabiliser link's bushing
 * counts once, with the counterpart the switch names. Jq and Jqp are written on A's pattern
 * only and then stay as they are.
 */
#include "vehicle/generated/Susp_FourLink.h"

#include "vehicle/generated/SuspEqnsKind.h"
#include "vehicle/generated/SuspFourLinkTables.h"

#include <cstddef>

namespace {

using Rec = tSuspMBS_FourLink;
#define OFF(f) static_cast<int>(offsetof(Rec, f))

enum {
    WCL, WheelL, WishLowL, WishUppL, TrlArmL, StrRodL, StbBarL, StbLinkL,
    WCR, WheelR, WishLowR, WishUppR, TrlArmR, StrRodR, StbBarR, StbLinkR, NBody
};

constexpr int BarMask = MBS_M_IYY | MBS_M_VELPROD;

/* One side: X its letter, s its index, then the first coordinates of its groups; its bar half
 * turns about its pivot on the vehicle. */
#define FL_SIDE(X, s, qT, qWL, qWU, qTA, qSR, qSL, qB, qC)                                       \
    FL_CARRIER_TREE(X, s, qT, qWL, qWU, qTA, qSR, qC),                                           \
    tMbsBodyDescr {.name = "StbBar" #X, .parent = MBS_REF, .joint = MBS_JOINT_ROT, .nRot = 1,    \
        .rotAxis = {MBS_AX_Y, 0, 0}, .rotCoord = {qB, MBS_NONE, MBS_NONE},                       \
        .jointOnParent = OFF(C.S[s].Vhcl2StabiBar), .mass = OFF(C.S[s].StabiBar),                \
        .massMask = BarMask, .rotOut = OFF(C.S[s].StbBarS.Tr2Fr0)},                              \
    FL_STAB_LINK(X, s, qSL)

const tMbsBodyDescr Bodies[NBody] = {
    FL_SIDE(L, 0, 0, 6, 9, 12, 13, 16, 18, 19),
    FL_SIDE(R, 1, 3, 22, 25, 28, 29, 32, 34, 35),
};

/* The angle fields are stored x, y, z; the coordinates follow the rotation sequence. */
const tMbsCoordDescr Coords[SUSP_FOURLINK_NQ] = {
    FL_T(C.S[0].WC, 0), FL_T(C.S[0].WC, 1), FL_T(C.S[0].WC, 2),
    FL_T(C.S[1].WC, 0), FL_T(C.S[1].WC, 1), FL_T(C.S[1].WC, 2),
    FL_SIDE_ANGLES(0), FL_SIDE_ANGLES(1),
};

const tMbsPointDescr Points[] = {FL_SIDE_POINTS(L, 0, MBS_REF), FL_SIDE_POINTS(R, 1, MBS_REF)};

/* A side's loads, then the bar torque with opposite signs on the two halves. */
#define FL_SIDE_AND_BAR_LOADS(X, s, qTA, qB, barSign)                                            \
    FL_SIDE_LOADS(X, s, qTA),                                                                    \
    tMbsLoadDescr {.kind = MBS_LOAD_GEN, .src = OFF(C.Trq_y), .sign = barSign, .coord = qB}

const tMbsLoadDescr Loads[] = {FL_SIDE_AND_BAR_LOADS(L, 0, 12, 18, 1.0),
                               FL_SIDE_AND_BAR_LOADS(R, 1, 28, 34, -1.0)};

const tMbsBushDescr Bushes[] = {FL_SIDE_BUSHES(L, 0, MBS_REF), FL_SIDE_BUSHES(R, 1, MBS_REF)};

const tMbsHingeDescr Hinges[] = {FL_HINGES(12, 28)};

/* The bodies on the carriers first, the carriers' own coordinates last: no fill-in. */
const int ElimOrder[SUSP_FOURLINK_NQ] = {12, 28, 9, 10, 11, 13, 14, 15, 25, 26, 27, 29, 30,
                                         31, 6, 7, 8, 16, 17, 18, 22, 23, 24, 32, 33, 34, 0,
                                         1, 2, 19, 20, 21, 3, 4, 5, 35, 36, 37};
/* the last pivot of each half divides once instead of forming a reciprocal */
const int Divisors[2] = {21, 37};

constexpr tMbsDescr Descr = SuspEqns_Descr<Rec>({
    .kind = "FourLink",
    .nPatternExpected = 266,
    .elimOrder = ElimOrder,
    .solveRules = MBS_SOLVE_TWO_COPIES,
    .nDivisor = 2,
    .divisor = Divisors,
    .refRot = OFF(C.Vehicle_Tr2Fr0),
    .dQdq = OFF(Jq),
    .dQdqp = OFF(Jqp),
    .bushLaw = MBS_BUSH_FROZEN,
    .nHinge = 2,
    .hinge = Hinges,
}, Coords, Bodies, Points, Loads, Bushes);

using Eqns = SuspEqnsKind<&Descr, &Susp_FourLink_Plan>;

} // namespace

const tMbsDescr* Susp_FourLink_Descr(void) { return &Descr; }

const tMbsPlan* Susp_FourLink_Plan(void) { return SuspEqns_Plan<&Descr>(); }

int Susp_FourLink_Bind(tSuspMBS_FourLink* m) { return Eqns::bind(m); }

void Susp_FourLink_MV_Kin_Calc(tSuspMBS_FourLink* m) { Eqns::kin(m); }

void Susp_FourLink_MV_Dyn_Calc(tSuspMBS_FourLink* m, double h, double dano)
{
    Eqns::dyn<1>(m, h, dano);
}

void Susp_FourLink_MV_Init_Calc(tSuspMBS_FourLink* m) { Eqns::jacobiansOnScratch<1, 1>(m); }

void Susp_FourLink_Log_AnB(const char* title, const tSuspMBS_FourLink* m)
{
    SuspEqns_LogAnB<SUSP_FOURLINK_NQ>(title, m->A, m->B, m->qppRef);
}

void Susp_FourLink_MV_Kin_Nop(void) {}
void Susp_FourLink_MV_Dyn_Nop(void) {}
void Susp_FourLink_MV_Nop2(void) {}
void Susp_FourLink_MV_Nop3(void) {}
void Susp_FourLink_MV_Nop7(void) {}

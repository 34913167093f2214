/*
 * The multibody evaluator of the suspension kinds: one numeric routine driven by a constant
 * description per kind, instead of straight-line code per kind.
 *
 * A description names, by byte offsets into the kind's model record: the bodies (parent, joint,
 * mass record, where its rotation and origin go), the coordinate fields, the attachment points,
 * the loads, the bushings, the regions A, B, qppRef, qpRef, qRef, dQdq, dQdqp, the elimination
 * order and the solver rules. Mbs_Plan analyses a description once (the chains of coordinates
 * that move each body, the matrix pattern from the chains and the bushings' footprints, the
 * elimination without fill-in); Mbs_Kin and Mbs_Dyn evaluate one record.
 *
 * Body frames: origin O = O_parent + R_parent·(jointOnParent + s) − R·jointOnBody, with s the
 * joint's translation in parent axes, R = R_parent·(the joint's rotation). Rotation matrices
 * are row-major, body axes into reference axes. The reference body (the vehicle) is fixed.
 *
 * M and Q follow Kane's partial-velocity form over each body's chain: M_ij = Σ m·v_i·v_j +
 * Σ I_kk·ω_k(i)·ω_k(j) (body axes, diagonal inertia masked per body), Q_i = applied forces·v_i
 * + torques·ω_i + weights − the velocity-product inertia forces. Torques are given in reference
 * axes whatever the body's turn; a prescribed travel brings its rate (Coriolis) and its
 * acceleration into the velocity-product terms. With c = theta·h:
 * A = M − c·(c·dQdq + dQdqp) and B = Q + c·S·qp on the pattern (S the stored lower triangle of
 * dQdq read as symmetric); dQdqp does not enter B.
 *
 * The workspace (tMbsWork) belongs to one record: Kin leaves the partial velocities there for
 * the Dyn of the same record, so records may be evaluated in any interleaving. Kin and Dyn
 * allocate nothing, lock nothing, log nothing and test nothing: non-finite inputs pass through.
 *
 * Threads: a description and its plan are constant once formed (the kind forms its plan on
 * first use, in its New in the start thread). Kin and Dyn write only the record they are given
 * and its workspace, from the thread that runs that model (New in the start thread, Calc in the
 * main thread); the evaluator keeps no state of its own. The workspace carries the bodies'
 * inputs of the last Kin (a body whose inputs kept their bits keeps its state) and rhsOnly, which
 * the caller sets and clears around one Dyn in that same thread.
 */
#ifndef KS_VEHICLE_MBS_MBS_H
#define KS_VEHICLE_MBS_MBS_H

#include <cstdint>

enum {
    MBS_NQ_MAX = 48,        /* coordinates of the largest kind */
    MBS_NBODY_MAX = 24,
    MBS_CHAIN_MAX = 16,     /* coordinates that move one body */
    MBS_KIN_IN_MAX = 24,    /* values one body's kinematics read from the record */
    MBS_MUL_MAX = MBS_NQ_MAX * (MBS_NQ_MAX + 1) / 2,   /* multipliers of an elimination */
    MBS_UPD_MAX = 4096,     /* entry updates of an elimination */
    MBS_PAIR_MAX = MBS_NBODY_MAX * MBS_CHAIN_MAX * (MBS_CHAIN_MAX + 1) / 2,
    MBS_NONE = -1,          /* no offset, no body, no coordinate */
    MBS_REF = -1            /* the reference body as a parent */
};

enum tMbsJoint {
    MBS_JOINT_FREE,         /* translations along the parent's axes, then a rotation sequence */
    MBS_JOINT_ROT,          /* a rotation sequence about the joint point */
    MBS_JOINT_SLIDE,        /* travel along a unit axis given in parent axes */
    MBS_JOINT_TRAVEL,       /* prescribed travel along a parent axis: no coordinate */
    MBS_JOINT_RIGID         /* fixed to the parent */
};

enum { MBS_AX_X = 0, MBS_AX_Y = 1, MBS_AX_Z = 2 };

/* The constant turn of a rigid or sliding body relative to its parent. */
enum tMbsTurn {
    MBS_TURN_NONE,
    MBS_TURN_ANGLES,        /* elementary turns about turnAxis[0], [1] by the doubles at turnOff,
                               turnOff2 */
    MBS_TURN_FRAME          /* F·Fᵀ of the 3 × 3 matrix at turnOff (the identity to rounding) */
};

/* What of a body's mass record enters M and Q. */
enum {
    MBS_M_MASS = 1,         /* the mass in M and in the velocity-product terms */
    MBS_M_IXX = 2,
    MBS_M_IYY = 4,
    MBS_M_IZZ = 8,
    MBS_M_WEIGHT = 16,
    MBS_M_VELPROD = 32,     /* velocity-product terms in Q */
    MBS_M_INERTIA = MBS_M_IXX | MBS_M_IYY | MBS_M_IZZ,
    MBS_M_ALL = 63
};

struct tMbsBodyDescr {
    const char* name;
    int parent = MBS_REF;
    int joint = MBS_JOINT_RIGID;
    int nRot = 0;                    /* FREE, ROT: length of the rotation sequence */
    int rotAxis[3] = {0, 0, 0};
    int rotCoord[3] = {MBS_NONE, MBS_NONE, MBS_NONE};
    int transCoord[3] = {MBS_NONE, MBS_NONE, MBS_NONE};   /* FREE: x, y, z; SLIDE: [0] */
    int jointOnParent = MBS_NONE;    /* offset of 3 doubles, parent axes */
    int jointOnBody = MBS_NONE;      /* offset of 3 doubles, own axes, subtracted */
    int slideAxis = MBS_NONE;        /* SLIDE: offset of u's x component ... */
    int slideStride = 1;             /* ... and the step in doubles to y and z */
    int travel = MBS_NONE;           /* TRAVEL: offsets of the travel and its rate */
    int travelRate = MBS_NONE;
    int travelAccel = MBS_NONE;      /* TRAVEL: offset of its acceleration, or none (taken 0) */
    int travelAxis = MBS_AX_Y;
    int turn = MBS_TURN_NONE;
    int turnOff = MBS_NONE;
    int turnOff2 = MBS_NONE;
    int turnAxis[2] = {0, 0};
    int mass = MBS_NONE;             /* offset of its tMassBody */
    int massMask = 0;
    int rotOut = MBS_NONE;           /* where its rotation (9) is written */
    int originOut = MBS_NONE;        /* where its origin (3) is written */
};

struct tMbsCoordDescr {
    int q, qp, qpp;                  /* offsets of the fields qRef, qpRef, qppRef point at */
};

/* An attachment point: a tSuspMBS_Pnt whose pDesign is the vector from the body's origin. */
struct tMbsPointDescr {
    int pnt;
    int body;                        /* MBS_REF: pDesign is the position itself */
};

enum tMbsLoadKind {
    MBS_LOAD_FORCE,                  /* 3 doubles at src, reference axes, at point */
    MBS_LOAD_FORCE_Z,                /* the double at src along +z, at point */
    MBS_LOAD_TORQUE,                 /* 3 doubles at src, reference axes, on body */
    MBS_LOAD_GEN,                    /* the double at src straight onto coordinate coord */
    MBS_LOAD_TORQUE_Y,               /* the double at src about the reference y axis, on body */
    MBS_LOAD_JOINT_TORQUE,           /* 3 doubles at src in body's axes: on body, and negated on
                                        its parent (a joint's torque pair) */
    MBS_LOAD_FORCE_XY                /* x and y of the 3 doubles at src (z unused), at point */
};

struct tMbsLoadDescr {
    int kind;
    int src;
    int body = MBS_REF;
    int point = MBS_NONE;            /* offset of a tSuspMBS_Pnt; none: the body's origin */
    double sign = 1.0;
    int coord = MBS_NONE;
};

/* A bushing: Frc and Trq (bushing axes, the load of body 1 on body 2) turned by R_1·TrFrBush2Bdy
 * act on body 2 at point 2 and, negated, on body 1 at point 1. Bodies without coordinates take
 * no share. */
struct tMbsBushDescr {
    int bush;                        /* offset of the tSuspMBS_Bush */
    int body1, point1;
    int body2, point2;
    /* a copy of the bushing's load kept elsewhere in the record (3 doubles each, bushing axes)
     * instead of its Frc and Trq: one bushing whose load the frame hands to one of two bodies.
     * Mbs_Jacobians linearises each such entry as a bushing of its own between its two points
     * unless a switch (weight below) picks one copy. */
    int frc = MBS_NONE, trq = MBS_NONE;
    /* A switch (offset of an int) that hands the bushing to one of its copies: Mbs_Jacobians
     * takes this copy with weight 1 when the switch is non-zero (weightOn 1) or zero
     * (weightOn 0), else leaves it out, so the two copies count as one bushing. */
    int weight = MBS_NONE, weightOn = 1;
};

/* Solver rules (flags).
 * ONE_COPY: one lower triangle, updated in the order of the flat plan; reciprocal pivots.
 * TWO_COPIES: the reduced matrix holds a(i,j) and a(j,i) of every pair as two values, each
 *   updated by its own product a(i,j) -= l(i,k)·a(k,j); the multiplier l(i,k) = r(k)·a(i,k)
 *   comes from the row copy, the pivot row a(k,j) stays unscaled. The forward substitution
 *   z(k) = (B[k] − Σ a(q,k)·z(q))·r(k) uses the pivot rows, its terms in elimination order of q;
 *   the back substitution x(k) = z(k) − l(i,k)·x(i) − ... runs in reverse order with its terms
 *   subtracted one by one in elimination order of i (a fixed choice: it makes the result
 *   reproducible bit for bit). Every pivot forms its reciprocal once, except the divisor pivots.
 * LAST_DIVIDES: the last pivot of the order is a divisor pivot (with either rule).
 * A divisor pivot (the description's divisors, and the last one under LAST_DIVIDES) forms no
 * reciprocal: z(k) = (...) / d(k), the pivot used once as a divisor. It must have no later
 * neighbour. No rule tests a pivot: a zero pivot gives infinities and NaN. */
enum {
    MBS_SOLVE_ONE_COPY = 0,
    MBS_SOLVE_TWO_COPIES = 1,
    MBS_SOLVE_LAST_DIVIDES = 2,
    /* set by Mbs_PlanTransposed on a two-copy plan: the pivot row scaled instead */
    MBS_SOLVE_TRANSPOSED = 4,
    /* with TWO_COPIES: the order may fill in; see Mbs_PlanFillIn */
    MBS_SOLVE_FILL_IN = 8
};

/* The bushing law of Mbs_Jacobians. FROZEN: the projections J_b held fixed (see there). FULL:
 * the complete derivative of Q = J_bᵀ·f_b, adding f_b·∂J_b/∂q, i.e. F·H (the lever arms'
 * change, H the second derivative of the points' positions) and the turning of the force's
 * direction with the bushing frame; not symmetric under a loaded bushing. */
enum { MBS_BUSH_FROZEN = 0, MBS_BUSH_FULL = 1 };

struct tMbsDescr {
    const char* kind;
    int nQ = 0;
    const tMbsCoordDescr* coord = nullptr;
    int nBody = 0;
    const tMbsBodyDescr* body = nullptr;
    int nPoint = 0;
    const tMbsPointDescr* point = nullptr;
    int nLoad = 0;
    const tMbsLoadDescr* load = nullptr;
    int nBush = 0;
    const tMbsBushDescr* bush = nullptr;
    int nPatternExpected;            /* the pattern size the kind's equations promise */
    const int* elimOrder;            /* nQ coordinates */
    int solveRules;
    int nDivisor = 0;                /* TWO_COPIES: coordinates whose pivot divides (see above) */
    const int* divisor = nullptr;
    double gravity = 0.0;            /* m/s^2, along −z */
    int refRot;                      /* the reference body's rotation (9), set to the identity */
    int A = 0, B = 0, qppRef = 0, qpRef = 0, qRef = 0;   /* region offsets */
    int dQdq, dQdqp;
    int bushLaw = MBS_BUSH_FROZEN;   /* how Mbs_Jacobians differentiates the bushings */
    int nHinge = 0;
    const struct tMbsHingeDescr* hinge = nullptr;
    /* a body whose turn is kept off the translations of its FREE children (MbsShortLever.cpp):
     * the points of such a child's subtree leave out ω × (R·t) from their velocities, and the
     * rows of the body's angles take the lever p − O − R·t for those bodies' masses and loads
     * (the columns keep the exact lever; the velocity terms keep the exact accelerations) */
    int shortLever = MBS_NONE;
    /* with MBS_BUSH_FULL and shortLever: the bushings' small-displacement rule
     * (MbsSmallDisp.cpp): the rows of the shortLever body's angles, and every deflection rate,
     * leave that body's turn off its children's translations; the columns stay exact */
    int bushSmallDisp = 0;
    /* Mbs_Jacobians also linearises the bushings' torques (turning rates cT and kT, frozen law:
     * −Jrᵀ·diag(cT)·Jr and −Jrᵀ·diag(kT)·Jr, Jr the relative angular partial velocities in
     * bushing axes): stiff turning rates then act through the implicit terms of the step instead
     * of explicitly, which the position update's weight below 1 cannot hold */
    int bushRot = 0;
};

/* The analysis of one description. */
struct tMbsPlan {
    int nQ, nBody;
    int chainN[MBS_NBODY_MAX];       /* the parent's chain first, then the body's own */
    int chain[MBS_NBODY_MAX][MBS_CHAIN_MAX];
    int nOwnStart[MBS_NBODY_MAX];    /* index in the chain of the first own coordinate */
    /* the pairs of chain entries of each body that meet in the lower triangle of M */
    int pairStart[MBS_NBODY_MAX + 1];
    uint8_t pairA[MBS_PAIR_MAX], pairB[MBS_PAIR_MAX];   /* chain indices */
    int pairIdx[MBS_PAIR_MAX];       /* row-major index of the entry */
    int nPattern;                    /* lower-triangle entries, row-major */
    int patRow[MBS_NQ_MAX * (MBS_NQ_MAX + 1) / 2];
    int patCol[MBS_NQ_MAX * (MBS_NQ_MAX + 1) / 2];
    uint8_t inPattern[MBS_NQ_MAX][MBS_NQ_MAX];   /* [row][col], row >= col */
    /* elimination: step s eliminates elim[s], coupled with the nN[s] coordinates N[s][...]
     * (its later neighbours, in elimination order) */
    int rules;                       /* the description's solveRules */
    int elim[MBS_NQ_MAX];
    int nN[MBS_NQ_MAX];
    int N[MBS_NQ_MAX][MBS_NQ_MAX];
    uint8_t divides[MBS_NQ_MAX];     /* by step: the pivot is a divisor, no reciprocal */
    int nReciprocals, nDivisions;    /* divisions = reciprocals + divisor pivots */
    /* TWO_COPIES works on the matrix permuted into elimination order (positions): the later
     * neighbours of step s at positions pN[s][...], in runs of consecutive positions */
    int pN[MBS_NQ_MAX][MBS_NQ_MAX];
    int nRun[MBS_NQ_MAX];
    uint8_t runPos[MBS_NQ_MAX][MBS_NQ_MAX], runLen[MBS_NQ_MAX][MBS_NQ_MAX];
    int patPos[MBS_NQ_MAX * (MBS_NQ_MAX + 1) / 2];    /* a(i,j) of pattern entry e, permuted */
    int patPosT[MBS_NQ_MAX * (MBS_NQ_MAX + 1) / 2];   /* its other copy a(j,i) */
    int patSrc[MBS_NQ_MAX * (MBS_NQ_MAX + 1) / 2];    /* its place in A, row-major */
    int nMultipliers;                /* both rules: one per off-diagonal pattern entry */
    /* the same as flat operations on the stored lower triangle (row-major indices) */
    int pivotIdx[MBS_NQ_MAX];
    int mulStart[MBS_NQ_MAX + 1];        /* multipliers of step s: mulStart[s] .. [s + 1] */
    int mulSrc[MBS_MUL_MAX];             /* index of a[i][k] */
    int mulRow[MBS_MUL_MAX];             /* i */
    /* updates: n·(n + 1)/2 per step with one copy (the flat lists below), n·n with two */
    int nUpdates;
    int updStart[MBS_NQ_MAX + 1];
    /* ONE_COPY only: */
    int updDst[MBS_UPD_MAX];             /* a[i][j] -= l(i)·a[j][k] */
    int updMul[MBS_UPD_MAX];             /* the multiplier of i */
    int updSrc[MBS_UPD_MAX];             /* index of a[j][k] */
    /* TRANSPOSED: by position, the neighbours whose back-substitution terms precede z(k) */
    uint8_t backHead[MBS_NQ_MAX];
    /* FILL_IN only: the positions (permuted, both copies) that the order fills in */
    int nFillPairs;
    int fillPos[MBS_NQ_MAX * MBS_NQ_MAX];
};

/* One body's state after Kin, reference axes; V and W per coordinate of its chain. */
struct tMbsBodyState {
    double R[9];
    double O[3], vO[3], omega[3];
    double a0[3], alpha0[3];         /* accelerations with every qpp zero */
    double V[MBS_CHAIN_MAX][3];      /* partial velocities of the origin */
    double W[MBS_CHAIN_MAX][3];      /* partial angular velocities */
};

struct tMbsWork {
    tMbsBodyState body[MBS_NBODY_MAX];
    double F[MBS_NBODY_MAX][3];          /* resultant force on each body, at its origin */
    double Mo[MBS_NBODY_MAX][3];         /* resultant moment about its origin */
    double Q[MBS_NQ_MAX];
    double a[MBS_NQ_MAX * MBS_NQ_MAX];   /* the solver's copy of A (one or both triangles) */
    double b[MBS_NQ_MAX];
    double rPivot[MBS_NQ_MAX];
    double l[MBS_MUL_MAX];               /* multipliers, by step */
    double x[MBS_NQ_MAX];
    /* set by the caller around a Dyn whose B alone is wanted (a static residual's difference
     * column): A's mass and implicit terms, the solution and qpp are left out, so A, qpp and
     * the solver's scratch stand as an earlier Dyn left them until the next full one */
    int rhsOnly;
    /* kinBodies' inputs of each body at its last evaluation (kinDescr and kinPlan name the
     * description; null until the first): a body whose inputs have the same bits and whose
     * parent kept its state keeps its own, which the same operations would give again */
    const void* kinDescr;
    const void* kinPlan;
    int kinN[MBS_NBODY_MAX];
    double kinIn[MBS_NBODY_MAX][MBS_KIN_IN_MAX];
};

/* A hinge: a scalar spring-damper on one coordinate, −c·q − k·qp onto its own force (the
 * frame adds the torque to B; Mbs_Jacobians adds −c and −k to the coordinate's diagonal). */
struct tMbsHingeDescr {
    int coord;
    int c, k;                        /* offsets of the two doubles */
};

/* Analyses the description into plan: 0, or -1 with the fault logged (EC_Init). */
int Mbs_Plan(const tMbsDescr* d, tMbsPlan* plan);
/* Points qRef, qpRef, qppRef of the record at the coordinate fields and each attachment
 * point's Tr2Fr0 at its body's rotation output; sets the reference body's rotation to the
 * identity, which its points link to. */
void Mbs_Bind(const tMbsDescr* d, void* model);

/* Kinematics: rotations, origins, attachment points; partials into the workspace. */
void Mbs_Kin(const tMbsDescr* d, const tMbsPlan* p, void* model, tMbsWork* w);
/* A, B with c = theta·h and the solution through qppRef. Needs the Kin of the same record. */
void Mbs_Dyn(const tMbsDescr* d, const tMbsPlan* p, void* model, tMbsWork* w, double h,
             double theta);
/* The frozen bushing Jacobians at the record's state, on the pattern's lower triangle only
 * (never symmetrised; the rest is left as it is): dQdq(i, j) = Σ_b J_b(:, i)·∂f_b/∂q_j with the
 * projections J_b held fixed (stiffness, the turning of the bushing frame with its body, and
 * the change of the relative velocity with q at fixed qp and fixed travel rates),
 * dQdqp = −Σ_b J_bᵀ·diag(k)·J_b. f_b is the translational law of the bushing force routine
 * with the stiffnesses as its last evaluation left them; f_b·∂J_b/∂q is left out unless the
 * description asks for the full law (f_b then without free length, as the derivative). Evaluates
 * the kinematics into w itself and writes nothing of the record but the two tables, so w may
 * be a workspace of its own (the Kin results a Dyn expects stay where they are). The
 * description's hinges add their constant terms last (Mbs_Hinges). */
void Mbs_Jacobians(const tMbsDescr* d, const tMbsPlan* p, void* model, tMbsWork* w);
/* The hinges' share of the Jacobians (vehicle/mbs/MbsHinge.cpp): −c on dQdq(i, i) and −k on
 * dQdqp(i, i) of each hinge's coordinate i; adds to what the tables hold. */
void Mbs_Hinges(const tMbsDescr* d, void* model);
/* A stored coefficient of the table tab (dQdq or dQdqp of a record) for any pair: the entry of
 * row max(i, j) and column min(i, j) when the pattern holds it, else 0 (also out of range). */
double Mbs_Coef(const tMbsPlan* p, const double* tab, int i, int j);
/* Solves A·x = B (A's stored lower triangle on the pattern, read as symmetric) by the plan's
 * elimination order and rules; reads nothing of A outside the pattern, leaves A and B as they
 * are, allocates and tests nothing. x may not alias A or B. */
void Mbs_Solve(const tMbsPlan* p, const double* A, const double* B, tMbsWork* w, double* x);

/* The elimination alone, for equation sets that keep their own matrix: from the lower-triangle
 * pattern inPattern[row][col] (row >= col), the order (nQ coordinates), the rules and the
 * divisor pivots, fills the elimination part of plan (rules, elim, nN, N, divides and the
 * counts; mulStart and updStart as running counts by step). Refuses, logged under the name
 * kind (EC_Init), an order that is no permutation, fill-in, unknown rules and a divisor pivot
 * with later neighbours. For TWO_COPIES only; 0 or -1. */
int Mbs_PlanTwoCopies(const char* kind, int nQ, const uint8_t (*inPattern)[MBS_NQ_MAX],
                      const int* elimOrder, int rules, int nDivisor, const int* divisor,
                      tMbsPlan* plan);
/* The two-copy solution with such a plan: a is scratch of nQ·nQ doubles, z of nQ (both in
 * elimination order: they are nothing but scratch). */
void Mbs_SolveTwoCopies(const tMbsPlan* p, const double* A, const double* B, double* a,
                        double* z, double* x);
/* What every two-copy solution starts with: A's pattern into both copies of the working matrix
 * a, a(i,j) and a(j,i), in elimination order. */
inline void Mbs_LoadTwoCopies(const tMbsPlan* p, const double* A, double* a)
{
    for (int e = 0; e < p->nPattern; e++) {
        const double v = A[p->patSrc[e]];
        a[p->patPos[e]] = v;
        a[p->patPosT[e]] = v;
    }
}

/* The transposed two-copy rules (TWO_COPIES | TRANSPOSED, usually with LAST_DIVIDES), for
 * equation sets whose rounding they fix:
 *   U(k,j) = a(k,j)·r(k), the pivot row scaled; a(i,j) -= a(i,k)·U(k,j) with the unscaled
 *   column, both copies of every pair and the diagonal; after the whole elimination the
 *   forward substitution z(k) = c(k)·r(k), c(j) -= a(j,k)·z(k) over the unscaled column; a
 *   divisor pivot z(k) = c(k)/a(k,k); the back substitution, for a pivot coupled with the last
 *   one: −U(k,last)·x(last), minus the terms of the head neighbours in elimination order, plus
 *   z(k), minus the other terms in reverse elimination order; for any other pivot: its terms
 *   in elimination order, the first negated, then plus z(k).
 * Mbs_PlanTransposed turns a plan formed with the two-copy rules into one with these, the head
 * coordinates (head, nHead of them) marked; 0, or -1 logged under kind (EC_Init). Mbs_Solve
 * then takes these rules; the solution reads only the pattern, leaves A and B as they are and
 * tests no pivot. */
int Mbs_PlanTransposed(const char* kind, int nHead, const int* head, tMbsPlan* plan);
void Mbs_SolveTransposed(const tMbsPlan* p, const double* A, const double* B, double* a,
                         double* z, double* x);
/* The two-copy elimination of an order that fills in (MbsSolveFillIn.cpp). The plan's
 * neighbour lists, multipliers and updates follow the filled pattern (the pattern plus what
 * the order fills in); inPattern, nPattern and the pattern lists stay A's own pattern, and
 * fillPos lists the filled positions, which the solution starts at 0 in both copies. rules
 * must hold TWO_COPIES and FILL_IN. 0, or -1 logged (EC_Init). */
int Mbs_PlanFillIn(const char* kind, int nQ, const uint8_t (*inPattern)[MBS_NQ_MAX],
                   const int* elimOrder, int rules, int nDivisor, const int* divisor,
                   tMbsPlan* plan);
/* Its solution: factorisation over both copies, then the forward pass z(k) = y(k)·r(k),
 * y(i) -= z(k)·u(k, i) in elimination order, then the back substitution (terms subtracted one
 * by one in elimination order). Leaves for inspection: w->a the pivots on the diagonal, the
 * row values u and the column values (elimination order); w->l the multipliers by step
 * (l[mulStart[s] + t] for neighbour pN[s][t]); w->rPivot the reciprocals by step (0 for a
 * divisor pivot); w->b the z values by step. */
void Mbs_SolveFillIn(const tMbsPlan* p, const double* A, const double* B, tMbsWork* w,
                     double* x);
/* The shortened lever of the description's shortLever body (see there): Mbs_Kin and Mbs_Dyn
 * call these after their exact terms, on the same workspace. */
void Mbs_ShortLeverKin(const tMbsDescr* d, const tMbsPlan* p, void* model, tMbsWork* w);
/* Corrects the mass part of A and the generalised forces w->Q before the implicit terms. */
void Mbs_ShortLeverDyn(const tMbsDescr* d, const tMbsPlan* p, void* model, tMbsWork* w);
/* The bushings' small-displacement rule (see bushSmallDisp), for Mbs_Jacobians: the first
 * after the rates' position derivatives dvq (the columns' stiffness terms formed): shortens the
 * rows' partial velocities rel and J, the relative rate dVel and dvq in place; the second, of
 * the full law, adds the force terms' change in the rows of the shortLever body's angles. */
void Mbs_SmallDispRates(const tMbsDescr* d, const tMbsPlan* p, void* model, const tMbsWork* w,
                        const tMbsBushDescr& bu, const double W[9], double (*rel)[3],
                        double (*J)[3], double dVel[3], double (*dvq)[3]);
void Mbs_SmallDispForce(const tMbsDescr* d, const tMbsPlan* p, void* model, const tMbsWork* w,
                        const tMbsBushDescr& bu, const double W[9], const double cs[3],
                        const double k[3], const double dPos[3], const double dVel[3],
                        double* dQdq);

#endif

/*
 * The car's variants on the Kane assembler (KaneAsm.h), as one evaluator driven by a
 * description per variant. Every variant has the car body with its six mass records and its
 * loads, the wheel carriers of its corners and a list of bodies mounted elastically on the car
 * body or, on a flexible frame, on its rear half (cab, platform, engine); the description says
 * how many corners (4, 6 or 8: the first slots of car.Corner, in wheel order FL, FR, RL, RR, RL2,
 * RR2, FL2, FR2), whether the frame is split into two halves joined by the flexible joint, and
 * which mounted bodies in which row order, on which half, with which of their mass records and
 * force slots.
 *
 * A rigid car is one body group (Fr1). A flexible frame adds the rear half Fr1B as a second
 * group about the joint point: part B's three records, the rear carriers (RL, RR, and RL2, RR2
 * of a third axle), the hitch,
 * the rear jacks, the rear virtual load and the rear support torque are on it, their points in
 * design coordinates; the joint torque acts between the halves. A mounted body on the rear half
 * moves with the joint rows too, and each of its mount's reaction tables acts on the half it
 * names (FrcOnFr1A on the front, FrcOnFr1B on the rear), whichever half carries the body.
 *
 * Rows: 0..5 the car body (Fr1 origin in Fr0, the angles phi, theta, psi), for a flexible frame
 * 6 and 7 the joint angles about x and about the turned y, then one per corner, then five per
 * mounted body (t x, y, z in its half's axes, rx, ry). Corners beyond the variant's count are
 * neither read nor written.
 *
 * The kinematics fills the variant's workspace (tVhclWork) and the frames of car; the dynamics
 * of the same cycle reads the workspace, forms A qpp = B, solves it and writes the accelerations,
 * then A and B for the print. Internal to vehicle/generated. Simulation thread only (and the
 * start conditions while no cycle runs); a workspace is not shared by two calls at once.
 */
#ifndef KS_VEHICLE_GENERATED_VHCLCARBASE_H
#define KS_VEHICLE_GENERATED_VHCLCARBASE_H

#include "vehicle/generated/KaneAsm.h"

enum { VHCL_NCORNER_MAX = 8, VHCL_NMOUNT_MAX = 2, VHCL_ROW_JOINT = 6, VHCL_NQ_MOUNT = 5 };

/* Which of a mounted body's records and force-table slots enter a variant's equations. */
struct tVhclMountUse {
    int nOnBody;        /* FrcOnBody 0 .. n-1 on the mounted body */
    int nOnFr1A;        /* FrcOnFr1A 0 .. n-1 on the car body */
    int nOnFr1B;        /* FrcOnFr1B 0 .. n-1 on the car body */
    int withLoads;      /* the mount's TrimLoad and Load ride on it besides RelBody */
    int trimAtPos0;     /* the TrimLoad's centre of mass is TrimLoadPos0, as read, not its own */
    int suppTrq;        /* the powertrain's support torques act about its own x and y axes */
};

struct tVhclMountDescr {
    int           record;   /* MOUNT_CAB, MOUNT_PLF, MOUNT_ENG */
    tVhclMountUse use;
    int           onRear = 0;   /* 1: carried by the rear half Fr1B of a flexible frame (its
                                 * joint point in design coordinates); the car body when rigid */
};

/* One variant: its corners, its frame and its mounted bodies in row order. */
struct tVhclVariant {
    int             nCorner;   /* 4, 6 or 8 */
    int             nMount;    /* 0 .. VHCL_NMOUNT_MAX */
    tVhclMountDescr mount[VHCL_NMOUNT_MAX];
    int             flex;      /* 1: two frame halves on the flexible joint */
};

/* What a variant's kinematics leaves for its dynamics. */
struct tVhclWork {
    tKaneGroup   g[2];                     /* Fr1; Fr1B about the joint point (flexible frame) */
    double       originB[3];               /* m, Fr1B's origin from the joint point, Fr0 axes */
    tKaneCarrier c[VHCL_NCORNER_MAX];      /* per carrier: lever, rotation, partial velocities */
    tKaneMounted m[VHCL_NMOUNT_MAX];       /* per mounted body, in row order */
    /* per carrier: its arguments of the assembly, all addresses in the corner record inOf[k],
     * formed again only for another record */
    tKaneCarrierIn in[VHCL_NCORNER_MAX];
    const void*    inOf[VHCL_NCORNER_MAX];
    /* g[0] built by the kinematics (Kane_BodyFr1On) before: laid out as the car body's group,
     * its constant parts in place. Nothing but the kinematics writes the workspace. */
    bool         fr1Built;
};

constexpr int VhclCar_RowCorner(const tVhclVariant& v)
{
    return VHCL_ROW_JOINT + 2 * v.flex;
}

constexpr int VhclCar_Rows(const tVhclVariant& v)
{
    return VhclCar_RowCorner(v) + v.nCorner + VHCL_NQ_MOUNT * v.nMount;
}

/* The kinematics and the dynamics, VhclCar_Kin<Variant> and VhclCar_Dyn<Variant>, are templates
 * on the description in VhclCarEval.h. */
/* Fr1's Tr2Fr0 from its angles alone. */
void VhclCar_Rot(void);
/* The print of the variant's rows, qpp as the acceleration fields hold them. */
void VhclCar_Log(const tVhclVariant& v, const char* title);

#endif

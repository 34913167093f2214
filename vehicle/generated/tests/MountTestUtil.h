/* Mount records switched on in code, standing in for the mounts a vehicle data set brings: the
 * joint, the mounted body and the forces are whatever the test writes. */
#ifndef KS_VEHICLE_GENERATED_TESTS_MOUNTTESTUTIL_H
#define KS_VEHICLE_GENERATED_TESTS_MOUNTTESTUTIL_H

#include "vehicle/Mount.h"

#include <cstring>
#include <initializer_list>

/* An inactive record as the mounts leave it: no forces, and the placeholder mass and
 * inertias that keep its rows solvable in a variant that always carries it. */
inline void MountTest_Placeholder(tMount* mt)
{
    std::memset(mt, 0, sizeof *mt);
    for (tMassBody* b : {&mt->RelBody, &mt->Body}) {
        b->mass = 1e-9;
        b->weight = -9.806e-9;
        for (int i = 0; i < 3; i++)
            b->I[i][i] = 1e-9;
    }
}

/* An active record on a generalized-force joint at jointPos (Fr1, m), its coordinates and
 * forces zero; the caller sets RelBody (and TrimLoad, Load) and the forces. */
inline void MountTest_Activate(tMount* mt, const double jointPos[3])
{
    MountTest_Placeholder(mt);
    mt->Active = 1;
    mt->JointKind = MountJoint_GenFrc;
    for (int i = 0; i < 3; i++)
        mt->JointPos[i] = jointPos[i];
}

/* The mounted body: mass (kg), principal inertias (kg m^2) and centre of mass relative to the
 * body's origin (m), with its weight. */
inline void MountTest_SetBody(tMassBody* b, double mass, const double I[3], const double com[3])
{
    std::memset(b, 0, sizeof *b);
    b->mass = mass;
    b->weight = -9.806 * mass;
    for (int i = 0; i < 3; i++) {
        b->I[i][i] = I[i];
        b->pos[i] = com[i];
    }
}

/* The force of generalized element id (0..2 "Frc_X".."Frc_Z" N, 3, 4 "Trq_X", "Trq_Y" N m),
 * stored as the elements store it. */
inline void MountTest_SetGenFrc(tMount* mt, int id, double frc)
{
    mt->GenFrcEl[id].El.Frc = frc;
    mt->GenFrcEl[id].NegFrc = -frc;
}

/* Point element j: frc (Fr0, N) on the mounted body at posBody (its axes, from its origin) and
 * the opposite force on the car body at posFr1 (Fr1 axes, from the Fr1 origin). */
inline void MountTest_SetPointFrc(tMount* mt, int j, const double frc[3], const double posBody[3],
                                  const double posFr1[3])
{
    for (int i = 0; i < 3; i++) {
        mt->FrcOnBody[j].Frc[i] = frc[i];
        mt->FrcOnBody[j].Pos[i] = posBody[i];
        mt->FrcOnFr1A[j].Frc[i] = -frc[i];
        mt->FrcOnFr1A[j].Pos[i] = posFr1[i];
    }
}

#endif

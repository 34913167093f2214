/*
 * Component bodies of the powertrain: a body's mass and inertia read from its keys and turned
 * into the vehicle frame by its mounting angles, and the sums per car body that the powertrain
 * hands to the car.
 */
#include "powertrain/frame/ptFrameInt.h"

#include "numerics/MassBody.h"

#include <cmath>
#include <string>

void PT_MountRotation(const double angles[3], double R[3][3])
{
    const double ca = std::cos(angles[0]), sa = std::sin(angles[0]);
    const double cb = std::cos(angles[1]), sb = std::sin(angles[1]);
    const double cg = std::cos(angles[2]), sg = std::sin(angles[2]);
    R[0][0] = cb * cg;
    R[0][1] = sa * sb * cg - ca * sg;
    R[0][2] = ca * sb * cg + sa * sg;
    R[1][0] = cb * sg;
    R[1][1] = sa * sb * sg + ca * cg;
    R[1][2] = ca * sb * sg - sa * cg;
    R[2][0] = -sb;
    R[2][1] = sa * cb;
    R[2][2] = ca * cb;
}

int PT_ReadBody(tInfo* inf, const char* key, double body[10], const double angles[3], int required)
{
    tMassBody mb;
    const int rv = required ? MassBody_ReadMassInertia(inf, key, &mb) : MassBody_ReadMassInertiaOpt(inf, key, &mb);
    if (rv < 0)
        return -1;
    double R[3][3];
    PT_MountRotation(angles, R);
    body[0] = mb.mass;
    /* R I R^T */
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            double s = 0.0;
            for (int k = 0; k < 3; k++)
                for (int l = 0; l < 3; l++)
                    s += R[i][k] * mb.I[k][l] * R[j][l];
            body[1 + 3 * i + j] = s;
        }
    return 0;
}

int PT_ReadBodyInto(tInfo* inf, const char* key, tPTBody* bdy, int required)
{
    double b[10];
    if (PT_ReadBody(inf, key, b, bdy->Angles, required) < 0)
        return -1;
    bdy->Body.mass = b[0];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            bdy->Body.I[i][j] = b[1 + 3 * i + j];
    bdy->Body.weight = -9.806 * b[0];
    return 0;
}

int PT_AddBody(tPowerTrainCfgIF* cfg, const tMassBody* body, int mount)
{
    if (mount < 0 || mount >= PT_NBODIES)
        return -1;
    MassBody_Add(&cfg->Bdy[mount], body);
    return 0;
}

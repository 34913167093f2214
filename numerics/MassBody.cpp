/*
 * Rigid-body mass properties: the readers of ".mass", ".pos", ".I" and ".Mounting", the
 * parallel-axis combination of bodies and the log print.
 *
 * The combining operations read only the upper triangle of the tensor (xx, xy, xz, yy, yz, zz)
 * and write both triangles, so a tensor stays symmetric however it was filled.
 */
#include "numerics/MassBody.h"

#include "base/Log.h"
#include "params/Params.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr double kGravity = 9.806;   /* m/s^2 */

// The table readers hand over arrays that this code owns, and they are released with free(), not
// delete. Holding them in a Table releases them on every return path.
struct FreeTable {
    void operator()(double* t) const { free(t); }
};
using Table = std::unique_ptr<double, FreeTable>;

/* The key's numeric table of ncols columns: required, or optional without default (NULL when
 * missing, no message). */
Table readTable(tInfo* inf, const std::string& key, int ncols, bool required, int* rows)
{
    *rows = 0;
    // The required form reports a missing key itself, so callers only have to pass the failure on.
    if (required)
        return Table(iGetTable(inf, key.c_str(), ncols, rows));
    return Table(iGetTableDef(inf, key.c_str(), nullptr, ncols, rows));
}

// Weight is derived from mass and points in negative direction: 100 kg gives -980.6. It has to be
// called after every change of mass, as nothing else keeps the two in step.
void setWeight(tMassBody* b)
{
    b->weight = -kGravity * b->mass;
}

void setSym(double I[3][3], int i, int j, double v)
{
    I[i][j] = v;
    I[j][i] = v;
}

// A copy of the six independent tensor entries. Working on the copy lets a result be written back
// into the body it was computed from.
struct Upper {
    double xx, xy, xz, yy, yz, zz;
};

Upper upper(const tMassBody* b)
{
    return {b->I[0][0], b->I[0][1], b->I[0][2], b->I[1][1], b->I[1][2], b->I[2][2]};
}

void setTensor(tMassBody* b, const Upper& u)
{
    b->I[0][0] = u.xx;
    b->I[1][1] = u.yy;
    b->I[2][2] = u.zz;
    setSym(b->I, 0, 1, u.xy);
    setSym(b->I, 0, 2, u.xz);
    setSym(b->I, 1, 2, u.yz);
}

/* Common centre of mass of masses mA at pA and mB at pB, m = mA + mB. */
void commonCentre(double m, double mA, const double pA[3], double mB, const double pB[3],
                  double p[3])
{
    // The mass-weighted mean: 2 kg at x = 0 and 1 kg at x = 3 give (1 * 3 + 2 * 0) / 3 = 1.
    if (m != 0 && mA != 0) {
        double inv = 1.0 / m;
        for (int k = 0; k < 3; k++)
            p[k] = (mB * pB[k] + mA * pA[k]) * inv;
    } else {
        // With no mass in A the centre is exactly B's position. With a total of 0 the mean is
        // undefined and A's position stands in, which avoids the division by zero.
        const double* src = m != 0 ? pB : pA;
        for (int k = 0; k < 3; k++)
            p[k] = src[k];
    }
}

} // namespace

/* ---------------- Key readers ---------------- */

int MassBody_ReadMass(tInfo* inf, const char* name, tMassBody* body, int required)
{
    int rows;
    Table t = readTable(inf, std::string(name ? name : "") + ".mass", 1, required != 0, &rows);
    // A missing optional mass counts as success and leaves the body's mass and weight as they
    // were, so callers clear the body first.
    if (!t)
        return required ? -1 : 0;
    double* v = t.get();
    // A second row acts as a switch for the first: the rows 1200, 0 give a mass of 0, while 1200,
    // 1 give 1200. Further rows are ignored, and an empty table means no mass.
    if (rows <= 0)
        body->mass = 0;
    else if (rows == 1)
        body->mass = v[0];
    else
        body->mass = v[1] == 0 ? 0.0 : v[0];
    setWeight(body);
    return 0;
}

int MassBody_ReadPos(tInfo* inf, const char* name, tMassBody* body, int required)
{
    int rows;
    Table t = readTable(inf, std::string(name ? name : "") + ".pos", 3, required != 0, &rows);
    if (!t)
        return required ? -1 : 0;
    // An empty table is no error, and the position stays unchanged.
    if (rows < 1)
        return 0;
    /* Column after column: the first row is at 0, rows and 2 rows. */
    for (int k = 0; k < 3; k++)
        body->pos[k] = t.get()[k * rows];
    return 0;
}

// Fills the tensor from a single column of 3 or 6 values. Any other count fails even for an
// optional key, and then leaves the tensor untouched.
int MassBody_ReadInertia(tInfo* inf, const char* name, tMassBody* body, int required)
{
    std::string key = std::string(name ? name : "") + ".I";
    int n;
    Table t = readTable(inf, key, 1, required != 0, &n);
    if (!t)
        return required ? -1 : 0;
    const double* v = t.get();
    // Three values set the diagonal only. The other entries keep their old contents, so callers
    // zero the tensor beforehand.
    if (n == 3) {
        body->I[0][0] = v[0];
        body->I[1][1] = v[1];
        body->I[2][2] = v[2];
    } else if (n == 6) {
        // The order is xx, yy, zz, then yz, xz, xy: the fourth value goes to row 1, column 2, not
        // to xy.
        body->I[0][0] = v[0];
        body->I[1][1] = v[1];
        body->I[2][2] = v[2];
        setSym(body->I, 1, 2, v[3]);
        setSym(body->I, 0, 2, v[4]);
        setSym(body->I, 0, 1, v[5]);
    } else {
        LogErrF(EC_Init, "Inertia with %d values, expected 3 or 6 values, key '%s'", n,
                key.c_str());
        return -1;
    }
    return 0;
}

/* ---------------- Readers ---------------- */

int MassBody_Read(tInfo* inf, const char* name, tMassBody* body)
{
    MassBody_Clear(body);
    // Missing keys are detected by comparing the error count before and after, so all three keys
    // are tried and every missing one is reported in one pass.
    int before = iGetErrorCount();
    MassBody_ReadMass(inf, name, body, 1);
    MassBody_ReadPos(inf, name, body, 1);
    MassBody_ReadInertia(inf, name, body, 1);   /* a wrong count is only logged */
    if (iGetErrorCount() != before) {
        MassBody_Clear(body);
        return -1;
    }
    // A mass of 0 gives 1, but the position and inertia just read stay in the body.
    return body->mass == 0 ? 1 : 0;
}

// Position and inertia are looked at only when there is a mass. A missing mass and a mass of 0
// both give 1.
int MassBody_ReadOptional(tInfo* inf, const char* name, tMassBody* body)
{
    MassBody_Clear(body);
    MassBody_ReadMass(inf, name, body, 0);
    if (body->mass == 0)
        return 1;
    MassBody_ReadPos(inf, name, body, 0);
    return MassBody_ReadInertia(inf, name, body, 0) < 0 ? -1 : 0;
}

// Replaces mass, weight and inertia but keeps the position the caller has already set.
int MassProp_ReadKeepPos(tInfo* inf, const char* name, tMassBody* body)
{
    if (!iKeyExists(inf, (std::string(name ? name : "") + ".mass").c_str()))
        return 1;
    // All reading goes into a copy, so a failure leaves the caller's body exactly as it was.
    tMassBody b = *body;
    b.I[0][0] = b.I[0][1] = b.I[0][2] = 0.0;
    b.I[1][0] = b.I[1][1] = b.I[1][2] = 0.0;
    b.I[2][0] = b.I[2][1] = b.I[2][2] = 0.0;
    // Without mass no inertia key is needed, and the tensor stays zero.
    if (MassBody_ReadMass(inf, name, &b, 1) < 0
        || (b.mass != 0 && MassBody_ReadInertia(inf, name, &b, 1) < 0))
        return -1;
    *body = b;
    return 0;
}

int MassBody_ReadMassInertia(tInfo* inf, const char* name, tMassBody* body)
{
    MassBody_Clear(body);
    if (MassBody_ReadMass(inf, name, body, 1) < 0 ||
        (body->mass != 0 && MassBody_ReadInertia(inf, name, body, 1) < 0)) {
        MassBody_Clear(body);
        return -1;
    }
    return 0;
}

// A missing mass is a valid result here: the body is cleared and 0 is returned. Only an inertia
// with a wrong number of values fails.
int MassBody_ReadMassInertiaOpt(tInfo* inf, const char* name, tMassBody* body)
{
    MassBody_Clear(body);
    MassBody_ReadMass(inf, name, body, 0);
    if (body->mass != 0 && MassBody_ReadInertia(inf, name, body, 0) < 0) {
        MassBody_Clear(body);
        return -1;
    }
    return 0;
}

// The return value tells only whether the mount frame was recognised; whether a mass was found has
// to be read from the body.
int MassBody_ReadOptionalMount(tInfo* inf, const char* name, tMassBody* body, int* frame)
{
    MassBody_ReadOptional(inf, name, body);
    int code = 0;
    int rv = MassBody_ReadMountFrame(inf, name, &code);
    if (frame != nullptr)
        *frame = code;
    if (rv < 0)
        LogErrF(EC_Init, "Reading '%s' failed", name ? name : "");
    return rv;
}

int MassBody_ReadMountFrame(tInfo* inf, const char* name, int* frame)
{
    static const struct {
        const char* name;
        int code;
    } kFrames[] = {
        {"", MassBody_Fr1A},          {"Fr1A", MassBody_Fr1A},     {"Fr1", MassBody_Fr1A},
        {"Fr1B", MassBody_Fr1B},      {"FrCab", MassBody_FrCab},   {"FrPlf", MassBody_FrPlf},
        {"FrEng", MassBody_FrEng},    {"Fr2FL", MassBody_Fr2FL},   {"Fr2FR", MassBody_Fr2FR},
        {"Fr2RL", MassBody_Fr2RL},    {"Fr2RR", MassBody_Fr2RR},   {"Fr2RL2", MassBody_Fr2RL2},
        {"Fr2RR2", MassBody_Fr2RR2},  {"Fr2FL2", MassBody_Fr2FL2}, {"Fr2FR2", MassBody_Fr2FR2},
    };
    std::string key = std::string(name ? name : "") + ".Mounting";
    // A missing key reads as the empty string, which the first table entry maps to Fr1A. Names
    // must match exactly, including case.
    const char* value = iGetStringDef(inf, key.c_str(), "");
    for (const auto& f : kFrames) {
        if (strcmp(value, f.name) == 0) {
            if (frame != nullptr)
                *frame = f.code;
            return 0;
        }
    }
    if (frame != nullptr)
        *frame = MassBody_FrUnknown;
    LogErrF(EC_Init, "Unknown mount frame '%s', key '%s'", value, key.c_str());
    return -1;
}

/* ---------------- Operations ---------------- */

void MassBody_Clear(tMassBody* body)
{
    *body = tMassBody{};
}

void MassBody_Copy(tMassBody* dst, const tMassBody* src)
{
    *dst = *src;
}

namespace {

/* a and b combined into sum, which may be either of them: every input is read before the first
 * write. */
inline double combine(tMassBody* sum, const tMassBody* a,
                                         const tMassBody* b)
{
    double mA = a->mass, mB = b->mass, m = mA + mB;
    double p[3];
    commonCentre(m, mA, a->pos, mB, b->pos, p);
    double d[3], e[3];
    for (int k = 0; k < 3; k++) {
        // Offsets of both bodies from the common centre, needed for the parallel-axis terms.
        d[k] = a->pos[k] - p[k];
        e[k] = b->pos[k] - p[k];
    }
    Upper ua = upper(a), ub = upper(b);
    Upper u;
    // Each body's tensor is moved from its own centre to the common one. With 2 kg at x = 0 and 1
    // kg at x = 3 the centre is 1, the offsets are -1 and 2, and yy and zz each grow by 2 * 1 + 1
    // * 4 = 6, while xx gains nothing.
    u.xx = ua.xx + mA * (d[1] * d[1] + d[2] * d[2]) + ub.xx + mB * (e[1] * e[1] + e[2] * e[2]);
    u.yy = ua.yy + mA * (d[0] * d[0] + d[2] * d[2]) + ub.yy + mB * (e[0] * e[0] + e[2] * e[2]);
    u.zz = ua.zz + mA * (d[0] * d[0] + d[1] * d[1]) + ub.zz + mB * (e[0] * e[0] + e[1] * e[1]);
    // The off-diagonal entries carry the negative products of inertia, hence the minus signs.
    u.xy = ua.xy - mA * d[0] * d[1] + ub.xy - mB * e[0] * e[1];
    u.xz = ua.xz - mA * d[0] * d[2] + ub.xz - mB * e[0] * e[2];
    u.yz = ua.yz - mA * d[1] * d[2] + ub.yz - mB * e[1] * e[2];
    sum->mass = m;
    setWeight(sum);
    for (int k = 0; k < 3; k++)
        sum->pos[k] = p[k];
    setTensor(sum, u);
    return u.zz;
}

} // namespace

double MassBody_Add(tMassBody* body, const tMassBody* other)
{
    return combine(body, body, other);
}

double MassBody_Sum(tMassBody* sum, const tMassBody* a, const tMassBody* b)
{
    return combine(sum, a, b);
}

// Moves the centre and adds the mass, but leaves the tensor as it is: neither the other body's
// inertia nor the parallel-axis terms enter. Returns the new z position.
double MassBody_AddPointMass(tMassBody* body, const tMassBody* other)
{
    double mA = body->mass, mB = other->mass, m = mA + mB;
    double p[3];
    commonCentre(m, mA, body->pos, mB, other->pos, p);
    body->mass = m;
    setWeight(body);
    for (int k = 0; k < 3; k++)
        body->pos[k] = p[k];
    return p[2];
}

// Turns a tensor given about a reference point into one about the centre of mass, which lies at
// offset from that point. The position moves along by the same offset, so a second call would
// shift and subtract again.
double MassBody_RefToCoM(tMassBody* body, const double offset[3])
{
    double m = body->mass;
    const double* o = offset;
    Upper u = upper(body);
    for (int k = 0; k < 3; k++)
        body->pos[k] += o[k];
    setWeight(body);
    // The reverse of the terms in combine, so the signs are swapped: 2 kg with offset (1, 0, 0)
    // lowers yy and zz by 2.
    u.xx -= m * (o[1] * o[1] + o[2] * o[2]);
    u.yy -= m * (o[0] * o[0] + o[2] * o[2]);
    u.zz -= m * (o[0] * o[0] + o[1] * o[1]);
    u.xy += m * o[0] * o[1];
    u.xz += m * o[0] * o[2];
    u.yz += m * o[1] * o[2];
    setTensor(body, u);
    return u.zz;
}

// Only the tensor is treated. The limits are exclusive and the sign of eps doesn't matter: with
// 0.001 an entry of 0.001 stays, and with 0 nothing changes.
void MassBody_ZeroSmall(tMassBody* body, double eps)
{
    double e = std::fabs(eps);
    for (auto& row : body->I)
        for (double& v : row)
            if (-e < v && v < e)
                v = 0;
}

void MassBody_Print(const tMassBody* body, const char* name)
{
    if (body == nullptr)
        return;
    Log("%-20s:  %8g kg  %10g m    %10g m    %10g m\n", name ? name : "", body->mass,
        body->pos[0], body->pos[1], body->pos[2]);
    for (const auto& row : body->I)
        Log("                               %15g %15g %15g\n", row[0], row[1], row[2]);
}

/*
 * What the variants' evaluator (VhclCarEval.h) shares across the variants: the lumps of the
 * bodies fixed to the frame halves, kept between calls, the kept sine and cosine of the yaw
 * angle, and the print. Nothing here depends on the variant but its description.
 */
#include "vehicle/generated/VhclCarEval.h"
#include "vehicle/generated/VhclEquations.h"

#include "vehicle/Car.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

/* The car's own record lives with the equations that read and write it, so that the equations'
 * library needs nothing of the car's library above it. */
tCarPriv car;

namespace {

/* A mass record fixed to a frame half, with the centre of mass the equations use. */
struct tFixedBody {
    const tMassBody* body;
    const double*    pos;         /* design coordinates */
};

void partBodies(const tCarBodyPart& p, tFixedBody out[3])
{
    out[0] = {&p.Body, p.BodyPos0};
    out[1] = {&p.TrimLoads, p.TrimLoadsPos0};
    out[2] = {&p.VhclLoads, p.VhclLoads.pos};
}

/* The terms of the two lumps of fixed bodies (every body record, its position and its group's
 * origin) and the lumps they gave: equal terms in every bit give the same lumps, so they are
 * summed again only when a term changes (a test-run start, a load written). A part's three
 * records and their positions lie in one block of tCarBodyPart, Body to VhclLoads, which is
 * compared in place and copied whole. Main thread only. */
constexpr size_t PartBegin = offsetof(tCarBodyPart, Body);
constexpr size_t PartSize = offsetof(tCarBodyPart, VhclLoads) + sizeof(tMassBody) - PartBegin;
static_assert(offsetof(tCarBodyPart, BodyPos0) > PartBegin
                  && offsetof(tCarBodyPart, TrimLoads) > PartBegin
                  && offsetof(tCarBodyPart, TrimLoadsPos0) > PartBegin
                  && offsetof(tCarBodyPart, VhclLoads) > offsetof(tCarBodyPart, TrimLoadsPos0),
              "the lumped records lie between Body and VhclLoads");
struct {
    bool valid = false;
    int rear;
    unsigned char part[2][PartSize];
    double base[2][3];
    tKaneRigid lump[2];
} LumpCache;

const unsigned char* partBlock(const tCarBodyPart& p)
{
    return reinterpret_cast<const unsigned char*>(&p) + PartBegin;
}

/* The block of a part equal in every bit, compared word by word: the XOR's OR is one integer
 * reduction the compiler forms in vector registers, with no early exit to branch on. */
static_assert(PartSize % sizeof(uint64_t) == 0, "a part's block is whole words");
bool samePart(const unsigned char* a, const unsigned char* b)
{
    uint64_t d = 0;
    for (size_t i = 0; i < PartSize; i += sizeof(uint64_t)) {
        uint64_t x, y;
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        d |= x ^ y;
    }
    return d == 0;
}

/* Three doubles equal in every bit: inline, cheaper than the library call for 24 bytes. */
bool sameBits3(const double* a, const double* b)
{
    uint64_t d = 0;
    for (int i = 0; i < 3; i++)
        d |= std::bit_cast<uint64_t>(a[i]) ^ std::bit_cast<uint64_t>(b[i]);
    return d == 0;
}

} // namespace

KANE_AVX2_CLONES_T
const tKaneRigid* VhclCar_Lumps(const tVhclWork& w, int rear)
{
    const tCarBodyPart* part[2] = {&car.PartA, &car.PartB};
    auto& cache = LumpCache;
    bool same = cache.valid && cache.rear == rear;
    /* both parts on the car body's group (rear 0) were stored with its one origin */
    for (int p = 0; p < 2 && same; p++)
        same = samePart(cache.part[p], partBlock(*part[p]))
            && ((p == 1 && rear == 0) || sameBits3(cache.base[p], w.g[p == 0 ? 0 : rear].base));
    if (!same) {
        cache.rear = rear;
        tKaneRigid* lump = cache.lump;
        Kane_RigidBegin(&lump[0]);
        Kane_RigidBegin(&lump[1]);
        for (int p = 0; p < 2; p++) {
            const int g = p == 0 ? 0 : rear;
            std::memcpy(cache.part[p], partBlock(*part[p]), PartSize);
            std::memcpy(cache.base[p], w.g[g].base, sizeof cache.base[p]);
            tFixedBody fixed[3];
            partBodies(*part[p], fixed);
            for (const tFixedBody& f : fixed) {
                const double* base = cache.base[p];
                const double pos[3] = {f.pos[0] - base[0], f.pos[1] - base[1], f.pos[2] - base[2]};
                Kane_RigidAdd(&lump[g], f.body, pos);
            }
        }
        cache.valid = true;
    }
    return cache.lump;
}

double VhclCar_YawKept[3] = {0.0, 0.0, 1.0};

void VhclCar_Rot(void)
{
    Kane_RotZYX(car.Fr1.r_zyx, car.Fr1.Tr2Fr0);
}

void VhclCar_Log(const tVhclVariant& v, const char* title)
{
    double qpp[KANE_NMAX];
    for (int i = 0; i < 3; i++) {
        qpp[i] = car.Fr1.a_0[i];
        qpp[3 + i] = car.Fr1.ra_zyx[i];
    }
    if (v.flex) {
        qpp[VHCL_ROW_JOINT] = car.FlexJoint.qpp[0];
        qpp[VHCL_ROW_JOINT + 1] = car.FlexJoint.qpp[1];
    }
    const int rc = VhclCar_RowCorner(v);
    for (int k = 0; k < v.nCorner; k++)
        qpp[rc + k] = car.Corner[k] ? car.Corner[k]->q[2] : 0.0;
    for (int b = 0; b < v.nMount; b++) {
        const tMount& mt = vhclcar::mountOf(v, b);
        const int base = vhclcar::mountRow(v, b);
        for (int i = 0; i < 3; i++)
            qpp[base + i] = mt.a[i];
        qpp[base + 3] = mt.rax;
        qpp[base + 4] = mt.ray;
    }
    Kane_LogAnB(title, &car.A[0][0], CAR_NEQ, car.B, qpp, VhclCar_Rows(v));
}

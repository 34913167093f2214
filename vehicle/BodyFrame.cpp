/*
 * Body-frame registry and the per-cycle derivation of frame values (see BodyFrame.h).
 *
 * Design notes:
 * - The registry holds pointers in registration order; a record is either the caller's (inside
 *   a car or corner record, Owned 0) or allocated here (Owned 1). The name is always a heap copy
 *   owned here.
 * - Registrations survive a test-run start unless the vehicle data were read anew
 *   (SimCore.VhclReloaded): sensors of the next run attach to the same records.
 * - CycleNo stamps the derived values: BodyFrame_Calc and the sensors' on-demand update both
 *   skip a frame already derived in this cycle.
 */
#include "vehicle/BodyFrame.h"

#include "base/Log.h"
#include "core/Shortcuts.h"
#include "core/SimCore.h"

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

namespace {

constexpr double Gravity = 9.806;   /* m/s^2 */
constexpr int InitialRoom = 10;
constexpr const char* FallbackFrame = "Vehicle_Fr1A";

constexpr const char* FrameNames[BODYFRAME_ID_OTHER] = {
    "Vehicle_Fr1A",   "Vehicle_Fr1B",   "Vehicle_FrCab",  "Vehicle_FrPlf",  "Vehicle_FrEng",
    "Vehicle_Fr2FL",  "Vehicle_Fr2FR",  "Vehicle_Fr2RL",  "Vehicle_Fr2RR",  "Vehicle_Fr2RL2",
    "Vehicle_Fr2RR2", "Vehicle_Fr2FL2", "Vehicle_Fr2FR2", "Trailer_Fr1A",   "Trailer_Fr1B",
    "Trailer_Fr2FL",  "Trailer_Fr2FR",  "Trailer_Fr2RL",  "Trailer_Fr2RR",  "Trailer_Fr2ML",
    "Trailer_Fr2MR",  "Trailer2_Fr1A",  "Trailer2_Fr1B",  "Trailer2_Fr2FL", "Trailer2_Fr2FR",
    "Trailer2_Fr2RL", "Trailer2_Fr2RR", "Trailer2_Fr2ML", "Trailer2_Fr2MR",
};

/* Marker names of a request-table header (compared as integers of pointer width). */
constexpr uintptr_t ReqMarker0 = 0x1234567u;
constexpr uintptr_t ReqMarker1 = 0x89abcdefu;

std::vector<tBodyFrameReq*> requests;

int32_t frameId(const char* name)
{
    for (int id = 0; id < BODYFRAME_ID_OTHER; ++id)
        if (std::strcmp(FrameNames[id], name) == 0)
            return id;
    return BODYFRAME_ID_OTHER;
}

int32_t currentCycle(void)
{
    /* the main thread counts on while a test-run start builds the frames */
    return (int32_t)std::atomic_ref<uint32_t>(SimCore.CycleNo).load(std::memory_order_relaxed);
}

/* y = R^T x for a row-major R */
void mulTransposed(const double* R, const double* x, double* y)
{
    y[0] = R[0] * x[0] + R[3] * x[1] + R[6] * x[2];
    y[1] = R[1] * x[0] + R[4] * x[1] + R[7] * x[2];
    y[2] = R[2] * x[0] + R[5] * x[1] + R[8] * x[2];
}

/* The matrix of r -> alpha x r + omega x (omega x r), by rows. */
void accMatrix(const double* __restrict w, const double* __restrict a, double* __restrict M)
{
    const double x = w[0], y = w[1], z = w[2];
    const double xx = x * x, yy = y * y, zz = z * z, xy = x * y, xz = x * z, yz = y * z;
    M[0] = -(yy + zz);
    M[1] = xy - a[2];
    M[2] = xz + a[1];
    M[3] = xy + a[2];
    M[4] = -(xx + zz);
    M[5] = yz - a[0];
    M[6] = xz - a[1];
    M[7] = yz + a[0];
    M[8] = -(xx + yy);
}

bool growRegistry(void)
{
    const int room = BodyFrames.capacity > 0 ? 2 * BodyFrames.capacity : InitialRoom;
    auto list = static_cast<tBodyFrame**>(std::calloc((size_t)room, sizeof(tBodyFrame*)));
    if (list == nullptr)
        return false;
    if (BodyFrames.nFrames > 0)
        std::memcpy(list, BodyFrames.List, (size_t)BodyFrames.nFrames * sizeof(tBodyFrame*));
    std::free(BodyFrames.List);
    BodyFrames.List = list;
    BodyFrames.capacity = room;
    return true;
}

void addTable(tBodyFrameReq* table, int skip)
{
    for (tBodyFrameReq* req = table + skip; req->name != nullptr; ++req)
        requests.push_back(req);
}

} // namespace

tBodyFrameRegistry BodyFrames = {0, 0, nullptr};

namespace {
void releaseFrames(void)
{
    for (int i = 0; i < BodyFrames.nFrames; ++i) {
        tBodyFrame* fr = BodyFrames.List[i];
        std::free(fr->name);
        fr->name = nullptr;
        if (fr->Owned)
            delete fr;
        BodyFrames.List[i] = nullptr;
    }
    BodyFrames.nFrames = 0;
}
} // namespace

int BodyFrame_Init(void)
{
    /* a second start without a clean-up between must not lose the frames registered before */
    releaseFrames();
    std::free(BodyFrames.List);
    BodyFrames = {0, 0, nullptr};
    requests.clear();
    requests.shrink_to_fit();
    requests.reserve(InitialRoom);
    return growRegistry() ? 0 : -1;
}

const char* BodyFrame_Name(unsigned id)
{
    return id < (unsigned)BODYFRAME_ID_OTHER ? FrameNames[id] : "";
}

tBodyFrame* BodyFrame_Register(const char* name, tBodyFrame* frame)
{
    for (int i = 0; i < BodyFrames.nFrames; ++i) {
        if (std::strcmp(BodyFrames.List[i]->name, name) == 0) {
            LogErrF(EC_Init, "Frame '%s' already registered", name);
            return nullptr;
        }
    }
    if (BodyFrames.nFrames >= BodyFrames.capacity && !growRegistry())
        return nullptr;

    char* nameCopy = strdup(name);
    if (nameCopy == nullptr)
        return nullptr;
    unsigned char owned = 0;
    if (frame == nullptr) {
        frame = new (std::nothrow) tBodyFrame{};
        if (frame == nullptr) {
            std::free(nameCopy);
            return nullptr;
        }
        owned = 1;
    } else {
        *frame = tBodyFrame{};
    }
    frame->name = nameCopy;
    frame->Owned = owned;
    frame->Used = 0;
    frame->Id = frameId(name);
    frame->CycleNo = -1;
    BodyFrames.List[BodyFrames.nFrames++] = frame;
    return frame;
}

tBodyFrame* BodyFrame_Find(const char* name, int fallback, int verbose)
{
    for (int i = 0; i < BodyFrames.nFrames; ++i)
        if (std::strcmp(BodyFrames.List[i]->name, name) == 0)
            return BodyFrames.List[i];

    if (BodyFrames.nFrames > 0 && fallback) {
        for (int i = 0; i < BodyFrames.nFrames; ++i) {
            if (std::strcmp(BodyFrames.List[i]->name, FallbackFrame) == 0) {
                if (verbose)
                    LogWarnF(EC_Init, "Body frame '%s' not found, '%s' used instead", name,
                             FallbackFrame);
                return BodyFrames.List[i];
            }
        }
    }
    if (verbose)
        LogErrF(EC_Init, "Body frame '%s' not found", name);
    return nullptr;
}

void BodyFrame_Update(tBodyFrame* fr)
{
    const double* R = fr->Tr2Fr0;
    fr->CycleNo = currentCycle();

    fr->g_1[0] = -Gravity * R[6];
    fr->g_1[1] = -Gravity * R[7];
    fr->g_1[2] = -Gravity * R[8];

    /* The named frames' writers give v_1 and omega_1 themselves. */
    if (fr->Id == BODYFRAME_ID_OTHER) {
        mulTransposed(R, fr->v_0, fr->v_1);
        mulTransposed(R, fr->omega_0, fr->omega_1);
    }
    mulTransposed(R, fr->a_0, fr->a_1);
    mulTransposed(R, fr->alpha_0, fr->alpha_1);

    accMatrix(fr->omega_0, fr->alpha_0, fr->AccMat_0);
    accMatrix(fr->omega_1, fr->alpha_1, fr->AccMat_1);
}

void BodyFrame_UpdateLike(tBodyFrame* fr, tBodyFrame* like)
{
    const int32_t cycle = currentCycle();
    if (fr->CycleNo == cycle)
        return;
    if (like->CycleNo != cycle)
        BodyFrame_Update(like);
    /* The derivation is a function of these inputs alone for a named frame (an other name's
     * v_1 and omega_1 are derived too): the same bits give the same values. */
    /* a_0, omega_0, alpha_0 and Tr2Fr0 adjoin: eighteen doubles; then omega_1 */
    static_assert(offsetof(tBodyFrame, Tr2Fr0) == offsetof(tBodyFrame, a_0) + sizeof(double) * 9,
                  "a_0, omega_0, alpha_0, Tr2Fr0 adjoin");
    const bool other = fr->Id == BODYFRAME_ID_OTHER || like->Id == BODYFRAME_ID_OTHER;
    /* shortcut (frame like another): a frame with the inputs of the one it moves with takes its
     * derived values instead of deriving them */
    if (!KS_SHORTCUTS || other || std::memcmp(fr->a_0, like->a_0, sizeof(double) * 18) != 0
        || std::memcmp(fr->omega_1, like->omega_1, sizeof fr->omega_1) != 0) {
        BodyFrame_Update(fr);
        return;
    }
    fr->CycleNo = cycle;
    /* a_1 up to AccMat_1 in one block; omega_1 among them is the same already */
    static_assert(offsetof(tBodyFrame, AccMat_1) + sizeof(double) * 9 - offsetof(tBodyFrame, a_1)
                      == sizeof(double) * 30,
                  "a_1, omega_1, alpha_1, g_1, AccMat_0, AccMat_1 adjoin");
    std::memcpy(fr->a_1, like->a_1, sizeof(double) * 30);
}

int BodyFrame_Calc(void)
{
    const int32_t cycle = currentCycle();
    for (int i = 0; i < BodyFrames.nFrames; ++i) {
        tBodyFrame* fr = BodyFrames.List[i];
        if (fr->Used && fr->CycleNo != cycle)
            BodyFrame_Update(fr);
    }
    return 0;
}

tBodyFrame* BodyFrame_TableFind(tBodyFrameReq* table, const char* name)
{
    if (table == nullptr || name == nullptr)
        return nullptr;
    for (tBodyFrameReq* req = table; req->name != nullptr; ++req)
        if (std::strcmp(req->name, name) == 0)
            return &req->Frame;
    return nullptr;
}

void BodyFrame_AddRequests(tBodyFrameReq* table)
{
    if (table == nullptr || table[0].name == nullptr)
        return;
    const bool header = reinterpret_cast<uintptr_t>(table[0].name) == ReqMarker0
                        && reinterpret_cast<uintptr_t>(table[1].name) == ReqMarker1;
    if (!header) {
        addTable(table, 0);
        return;
    }
    /* The header's third name slot carries the NULL-terminated array of tables; its first table
     * starts with the three header entries. */
    auto tables = reinterpret_cast<tBodyFrameReq* const*>(table[2].name);
    if (tables == nullptr)
        return;
    for (int i = 0; tables[i] != nullptr; ++i)
        addTable(tables[i], i == 0 ? 3 : 0);
}

int BodyFrame_RegisterRequested(void)
{
    int failed = 0;
    for (tBodyFrameReq* req : requests) {
        /* Registering zeroes the record: the name pointer before it stays. */
        if (BodyFrame_Register(req->name, &req->Frame) == nullptr)
            failed = 1;
    }
    return failed;
}

void BodyFrame_DeleteAll(void)
{
    if (!SimCore.VhclReloaded)
        return;
    releaseFrames();
}

void BodyFrame_Cleanup(void)
{
    /* the program's end frees the frames whether or not the last run reloaded the vehicle */
    releaseFrames();
    std::free(BodyFrames.List);
    BodyFrames = {0, 0, nullptr};
    requests.clear();
    requests.shrink_to_fit();
}

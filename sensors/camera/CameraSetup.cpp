/*
 * Camera sensor set-up: the module's records, the camera keys of the vehicle and trailer data
 * sets, the rendering library loaded at run time, the quantities, the viewer's description
 * (message 54) and the phases Init, New, Delete and Cleanup.
 *
 * The arrays of a camera live in a Store of this file and the public record points into it;
 * the room of the arrays only grows (doubling from 8). The library stays loaded from one start
 * to the next set-up, which releases it with the previous run's context first.
 */
#include "sensors/camera/cameraInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "platform/Platform.h"
#include "quantities/DDict.h"
#include "sensors/Anim.h"
#include "sensors/Surrounding.h"
#include "sensors/rsi/RSI.h"
#include "records/VehicleRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

tCameraSensor*    CameraSensor = nullptr;
tCameraSensorOut* CameraSensorOut = nullptr;
int  CameraSensorCount = 0;
int  CameraSensorCountMax = 0;
int  InitMesaContext = 0;
int  ContextSensorIdx = -1;
int* FBOSensorIdx = nullptr;
int  FBOSensorIdxCount = 0;
int  nSurObjTotal = 0;

void* cameraLib = nullptr;
tOSMesaContext cameraContext = nullptr;
int cameraContextBad = 0;
unsigned char* cameraImage = nullptr;
tRand cameraRand;

#define CAM_ENTRY(ret, name, args) ret(*p_##name) args = nullptr;
CAM_ENTRY(tOSMesaContext, OSMesaCreateContext, (unsigned, tOSMesaContext))
CAM_ENTRY(unsigned char, OSMesaMakeCurrent, (tOSMesaContext, void*, unsigned, int, int))
CAM_ENTRY(void, OSMesaDestroyContext, (tOSMesaContext))
CAM_ENTRY(void, glDeleteFramebuffers, (int, const unsigned*))
CAM_ENTRY(void, glDeleteTextures, (int, const unsigned*))
CAM_ENTRY(void, glBindFramebuffer, (unsigned, unsigned))
CAM_ENTRY(void, glBindTexture, (unsigned, unsigned))
CAM_ENTRY(void, glLoadIdentity, (void))
CAM_ENTRY(void, glMultMatrixf, (const float*))
CAM_ENTRY(void, glTranslated, (double, double, double))
CAM_ENTRY(void, glFinish, (void))
CAM_ENTRY(void, glClear, (unsigned))
CAM_ENTRY(void, glGetDoublev, (unsigned, double*))
CAM_ENTRY(void, glGetIntegerv, (unsigned, int*))
CAM_ENTRY(void, glGetFloatv, (unsigned, float*))
CAM_ENTRY(void, glBegin, (unsigned))
CAM_ENTRY(void, glColor3fv, (const float*))
CAM_ENTRY(void, glVertex3fv, (const float*))
CAM_ENTRY(void, glEnd, (void))
CAM_ENTRY(void, glReadPixels, (int, int, int, int, unsigned, unsigned, void*))
CAM_ENTRY(void, glGenFramebuffers, (int, unsigned*))
CAM_ENTRY(void, glGenTextures, (int, unsigned*))
CAM_ENTRY(void, glTexParameteri, (unsigned, unsigned, int))
CAM_ENTRY(void, glTexImage2D, (unsigned, int, int, int, int, int, unsigned, unsigned, const void*))
CAM_ENTRY(void, glFramebufferTexture2D, (unsigned, unsigned, unsigned, unsigned, int))
CAM_ENTRY(unsigned, glCheckFramebufferStatus, (unsigned))
CAM_ENTRY(void, glDisable, (unsigned))
CAM_ENTRY(void, glEnable, (unsigned))
CAM_ENTRY(void, glMultMatrixd, (const double*))
CAM_ENTRY(void, glViewport, (int, int, int, int))
#undef CAM_ENTRY

#if defined(__SANITIZE_ADDRESS__)
#define KS_CAMERA_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KS_CAMERA_LSAN 1
#endif
#endif
#ifdef KS_CAMERA_LSAN
/* The renderer keeps one small record per context it ever made current and frees none of them
 * (its own matter, a few hundred bytes per test run); the leak check of the sanitizer builds
 * would otherwise fail every program that renders. */
extern "C" const char* __lsan_default_suppressions(void)
{
    return "leak:libOSMesa.so\n";
}
#endif
#if defined(__SANITIZE_THREAD__)
#define KS_CAMERA_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KS_CAMERA_TSAN 1
#endif
#endif
#ifdef KS_CAMERA_TSAN
/* The renderer's worker threads synchronise among themselves inside the library, which the
 * thread checker does not see instrumented; we call it from the main thread only. */
extern "C" const char* __tsan_default_suppressions(void)
{
    return "called_from_lib:libOSMesa.so.8\nrace:libOSMesa.so.8\n";
}
#endif

namespace {

const char* const Module = "Camera Sensor";
constexpr double DegToRad = 0.017453292;
const char* const TypeNames[CAMERA_NTYPES] = {"Car", "Truck", "Bicycle", "Pedestrian", "TSign", "TLight",
                                              "Unknown"};

/* The arrays of one camera. */
struct Store {
    std::vector<double> thr, acc;   /* x values, then y values */
    std::vector<tCameraTrack> track;
    std::vector<tCameraTrack*> list;
    std::vector<int32_t> slots;
    std::vector<unsigned char> pixels;
    std::vector<tCameraObj> obj;
};

std::vector<tCameraSensor> cams;
std::vector<tCameraSensorOut> outs;
std::vector<Store> stores;
std::vector<int> fboIdx;
std::vector<unsigned char> image;

/* where the quantities of a camera point once its records are gone */
tCameraObj dummyObj{};
int32_t dummyCount = 0;

struct Entry {
    const char* name;
    void** ptr;
};
#define CAM_SYM(name) {#name, reinterpret_cast<void**>(&p_##name)}
const Entry Entries[] = {
    CAM_SYM(OSMesaCreateContext), CAM_SYM(OSMesaMakeCurrent), CAM_SYM(OSMesaDestroyContext),
    CAM_SYM(glDeleteFramebuffers), CAM_SYM(glDeleteTextures), CAM_SYM(glBindFramebuffer),
    CAM_SYM(glBindTexture), CAM_SYM(glLoadIdentity), CAM_SYM(glMultMatrixf), CAM_SYM(glTranslated),
    CAM_SYM(glFinish), CAM_SYM(glClear), CAM_SYM(glGetDoublev), CAM_SYM(glGetIntegerv), CAM_SYM(glGetFloatv),
    CAM_SYM(glBegin), CAM_SYM(glColor3fv), CAM_SYM(glVertex3fv), CAM_SYM(glEnd), CAM_SYM(glReadPixels),
    CAM_SYM(glGenFramebuffers), CAM_SYM(glGenTextures), CAM_SYM(glTexParameteri), CAM_SYM(glTexImage2D),
    CAM_SYM(glFramebufferTexture2D), CAM_SYM(glCheckFramebufferStatus), CAM_SYM(glDisable), CAM_SYM(glEnable),
    CAM_SYM(glMultMatrixd),
    /* beyond the usual list: each camera renders with a viewport of its own size, which a
     * context made for another camera's size does not give */
    CAM_SYM(glViewport),
};
#undef CAM_SYM

/* false when memory runs out: the arrays are then empty */
bool allocate(int cap)
{
    try {
        cams.assign(static_cast<size_t>(cap), tCameraSensor{});
        outs.assign(static_cast<size_t>(cap), tCameraSensorOut{});
        stores.clear();
        stores.resize(static_cast<size_t>(cap));
    } catch (const std::bad_alloc&) {
        cams = {};
        outs = {};
        stores = {};
        cap = 0;
    }
    CameraSensor = cams.data();
    CameraSensorOut = outs.data();
    CameraSensorCountMax = cap;
    return cap > 0;
}

void declQuants(int i, int toDummies)
{
    tCameraSensor& c = CameraSensor[i];
    tCameraSensorOut& o = CameraSensorOut[i];
    tDDictPrefix* pfx = DDictPrefixNew("Sensor.Camera.%s.", c.Mount.name);
    DDefInt(pfx, "nObj", "", toDummies ? &dummyCount : &o.nObj, DVA_None);
    for (int j = 0; j < c.nObj; j++) {
        tCameraObj& e = toDummies || o.Obj == nullptr ? dummyObj : o.Obj[j];
        DDictPrefixSet(pfx, "Sensor.Camera.%s.Obj.%d.", c.Mount.name, j);
        DDefDouble(pfx, "MBR.BL_X", "m", &e.MBR.BL_X, DVA_None);
        DDefDouble(pfx, "MBR.BL_Y", "m", &e.MBR.BL_Y, DVA_None);
        DDefDouble(pfx, "MBR.BL_Z", "m", &e.MBR.BL_Z, DVA_None);
        DDefDouble(pfx, "MBR.TR_X", "m", &e.MBR.TR_X, DVA_None);
        DDefDouble(pfx, "MBR.TR_Y", "m", &e.MBR.TR_Y, DVA_None);
        DDefDouble(pfx, "MBR.TR_Z", "m", &e.MBR.TR_Z, DVA_None);
        DDefInt(pfx, "ObjID", "", &e.ObjID, DVA_None);
        DDefInt(pfx, "Type", "", &e.Type, DVA_None);
        DDefDouble(pfx, "Confidence", "", &e.Confidence, DVA_None);
        DDefInt(pfx, "nVisPixels", "", &e.nVisPixels, DVA_None);
        DDefInt(pfx, "Facing", "", &e.Facing, DVA_None);
        DDefInt(pfx, "LightState", "", &e.LightState, DVA_None);
        DDefDouble(pfx, "SignMain.Val0", "", &e.SignMain.Val0, DVA_None);
        DDefDouble(pfx, "SignMain.Val1", "", &e.SignMain.Val1, DVA_None);
    }
    DDictPrefixDelete(pfx);
}

/* A table of two columns into the store's vector; 0, -1 when missing or empty. */
int readTable(tInfo* inf, const char* key, std::vector<double>& v, tCameraTable& t)
{
    int rows = 0;
    double* d = iGetTable(inf, key, 2, &rows);
    if (d == nullptr || rows < 1) {
        std::free(d);
        return -1;
    }
    v.assign(d, d + 2 * rows);   /* column by column: distances, then values */
    std::free(d);
    t.n = rows;
    t.x = v.data();
    t.y = v.data() + rows;
    return 0;
}

bool twoNumbers(tInfo* inf, const char* key, double* a, double* b)
{
    double buf[2] = {0, 0};
    int rows = 0;
    if (iGetTableBuf(inf, key, buf, 2, 2, &rows) != 0 || rows != 1)
        return false;
    *a = buf[0];
    *b = buf[1];
    return true;
}

bool modelCheck()
{
    return AppStartInfo.ModelCheck != 0 || SimCore.ModelCheckReq != 0;
}

} // namespace

int CameraSensor_Init(void)
{
    CameraSensorCount = 0;
    nSurObjTotal = 0;
    if (!allocate(8)) {
        LogErrF(EC_Init, "%s: Init - memory allocation failed.", Module);
        return -1;
    }
    return 0;
}

void Camera_LibPath(char* buf, size_t size)
{
    tInfo* sp = SimCore.SimParam;
    const char* p = sp ? iGetStringDef(sp, "Sensor.Camera.LibPath.linux64", "") : "";
    if (p == nullptr || p[0] == 0)
        p = sp ? iGetStringDef(sp, "Sensor.Camera.LibPath", "") : "";
    if (p != nullptr && p[0] != 0) {
        if (p[0] == '/' || SimCore.Dir.Project[0] == 0)
            std::snprintf(buf, size, "%s", p);
        else
            std::snprintf(buf, size, "%s/%s", SimCore.Dir.Project, p);
        return;
    }
    if (SimCore.Dir.Home[0] != 0) {
        std::snprintf(buf, size, "%s/lib/libOSMesa.so.8", SimCore.Dir.Home);
        if (Plat_Stat(buf, nullptr, nullptr) == PLAT_FILE)
            return;
    }
    std::snprintf(buf, size, "%s", "libOSMesa.so.8");
}

int Camera_LoadLib(void)
{
    if (cameraLib != nullptr)
        return 0;
    char path[SC_PATH_SIZE + 64];
    Camera_LibPath(path, sizeof path);
    char err[512] = "";
    /* the renderer keeps worker threads and exit handlers: unloaded, it may not be unmapped */
    void* h = Plat_DlOpenResident(path, err, sizeof err);
    if (h == nullptr) {
        LogErrF(EC_Init, "%s: Could not load library '%s': %s", Module, path, err);
        return -1;
    }
    for (const Entry& e : Entries) {
        *e.ptr = Plat_DlSym(h, e.name);
        if (*e.ptr == nullptr) {
            LogErrF(EC_Init, "%s: can't get symbols from OSMesa library.", Module);
            for (const Entry& f : Entries)
                *f.ptr = nullptr;
            Plat_DlClose(h);
            return -1;
        }
    }
    Log("%s: rendering library '%s'\n", Module, path);
    cameraLib = h;
    return 0;
}

void Camera_UnloadLib(void)
{
    if (cameraLib == nullptr)
        return;
    if (cameraContext != nullptr && p_OSMesaDestroyContext) {
        /* released first: a context still current keeps its framebuffer alive */
        p_OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
        p_OSMesaDestroyContext(cameraContext);
    }
    cameraContext = nullptr;
    Plat_DlClose(cameraLib);
    cameraLib = nullptr;
    for (const Entry& e : Entries)
        *e.ptr = nullptr;
}

void CameraSensor_FreeAll(void)
{
    for (int i = 0; i < CameraSensorCount; i++)
        declQuants(i, 1);
    for (int i = 0; i < CameraSensorCountMax; i++) {
        stores[static_cast<size_t>(i)] = Store{};
        cams[static_cast<size_t>(i)] = tCameraSensor{};
        outs[static_cast<size_t>(i)] = tCameraSensorOut{};
    }
    Camera_UnloadLib();
    image = {};
    cameraImage = nullptr;
    InitMesaContext = 0;
    cameraContextBad = 0;
    CameraSensorCount = 0;
}

int CameraSensor_ReadParam(tInfo* inf, tCameraSensor* cam, tCameraSensorOut* out, const char* keyPfx,
                           const char* msgPfx)
{
    tCameraSensor& c = *cam;
    Store& st = stores[static_cast<size_t>(cam - CameraSensor)];
    std::string key;
    const auto k = [&](const char* suffix) -> const char* {
        key = std::string(keyPfx) + suffix;
        return key.c_str();
    };
    int e0 = iGetErrorCount();
    const auto missing = [&]() {
        const bool bad = iGetErrorCount() != e0;
        e0 = iGetErrorCount();
        return bad;
    };
    const auto fail = [&](const char* fmt) {
        LogErrF(EC_Init, fmt, msgPfx);
        return -1;
    };
    c.CycleTime = iGetInt(inf, k(".CycleTime"));
    if (missing())
        return -1;
    if (c.CycleTime < 1)
        return fail("%s: cycle time must have a positive non-zero value");
    c.nCycleOffset = iGetInt(inf, k(".nCycleOffset"));
    if (missing())
        return -1;
    if (c.nCycleOffset < 0)
        return fail("%s: Cycle offset must have a non-negative value");
    if (SensorCycle_Init(&c.Cycle, c.CycleTime, c.nCycleOffset,
                         static_cast<int>(c.CycleTime * 0.001 * SimCore.CycPerSec), 0, 0) != 0)
        return fail("%s: Cycle parameters are invalid invalid");
    if (BodySensor_ReadMountNamed(inf, keyPfx, &c.Mount) != 0)
        return -1;
    BodySensor_SetCalcFlags(&c.Mount, BODYSENSOR_CALC_FR0);
    double rot[3] = {0, 0, 0};
    int rows = 0;
    if (iGetTableBufOpt(inf, k(".rot"), rot, 3, 3, &rows) != 0 || rows != 1)
        rot[0] = rot[1] = rot[2] = 0;
    e0 = iGetErrorCount();
    for (int j = 0; j < 3; j++)
        c.rot[j] = rot[j] * DegToRad;
    {
        const double cx = std::cos(c.rot[0]), sx = std::sin(c.rot[0]), cy = std::cos(c.rot[1]),
                     sy = std::sin(c.rot[1]), cz = std::cos(c.rot[2]), sz = std::sin(c.rot[2]);
        const double m[9] = {cy * cz, sx * sy * cz - cx * sz, cx * sy * cz + sx * sz,
                             cy * sz, sx * sy * sz + cx * cz, cx * sy * sz - sx * cz,
                             -sy,     sx * cy,                cx * cy};
        std::memcpy(c.MountRot, m, sizeof m);
    }
    double col[3] = {1, 1, 1};
    if (iGetTableBufOpt(inf, k(".VisColor"), col, 3, 3, &rows) != 0 || rows != 1)
        col[0] = col[1] = col[2] = 1;
    e0 = iGetErrorCount();
    for (int j = 0; j < 3; j++) {
        if (!(col[j] >= 0 && col[j] <= 1))
            return fail("%s: specify rgb color values between 0.0 and 1.0");
        c.VisColor[j] = col[j];
    }
    c.Visualization = iGetBool(inf, k(".Visualization"));
    if (missing())
        return -1;
    double a = 0, b = 0;
    if (!twoNumbers(inf, k(".FoV"), &a, &b)) {
        missing();
        a = b = 0;
    }
    if (!(a > 0))
        return fail("%s: min. FoV h must be positive non-zero");
    if (!(b > 0))
        return fail("%s: max. FoV v must be positive non-zero");
    c.FoV[0] = a * DegToRad;
    c.FoV[1] = b * DegToRad;
    if (!twoNumbers(inf, k(".Range"), &a, &b)) {
        missing();
        a = b = 0;
    }
    if (!(a >= 1)) {
        LogErrF(EC_Init, "%s: min. Range min must be greater than %f", msgPfx, 1.0);
        return -1;
    }
    if (!(b > 0))
        return fail("%s: max. Range max must be positive non-zero");
    if (!(a < b))
        return fail("%s: max. range must be greater than min. range");
    c.Range[0] = a;
    c.Range[1] = b;
    if (!twoNumbers(inf, k(".Resolution"), &a, &b)) {
        missing();
        a = b = 0;
    }
    /* bounded before the cast: a huge value would overflow the int, a large one the image */
    if (!(a >= 1 && b >= 1))
        return fail(!(a >= 1) ? "%s: min. Resolution h must be positive non-zero"
                              : "%s: max. Resolution v must be positive non-zero");
    if (!(a <= double(CAMERA_MAX_RESOLUTION) && b <= double(CAMERA_MAX_RESOLUTION))) {
        LogErrF(EC_Init, "%s: Resolution %g %g exceeds the limit of %d pixels a side", msgPfx, a, b,
                (int)CAMERA_MAX_RESOLUTION);
        return -1;
    }
    c.Resolution[0] = static_cast<int>(a);
    c.Resolution[1] = static_cast<int>(b);
    c.ResolutionFactor = iGetDouble(inf, k(".ResolutionFactor"));
    if (missing())
        return -1;
    if (!(c.ResolutionFactor > 0 && c.ResolutionFactor <= 1))
        return fail("%s: ResolutionFactor has to be in (0,1]");
    for (int j = 0; j < 2; j++)
        c.Resolution[j] = static_cast<int>(c.Resolution[j] * c.ResolutionFactor);
    /* a factor that leaves no pixel would make an image of nothing */
    if (c.Resolution[0] <= 0)
        return fail("%s: min. Resolution h must be positive non-zero");
    if (c.Resolution[1] <= 0)
        return fail("%s: max. Resolution v must be positive non-zero");
    c.nObj = iGetInt(inf, k(".nObj"));
    if (missing())
        return -1;
    if (c.nObj < 0)
        return fail("%s: nObj must be positive");
    if (c.nObj > CAMERA_MAX_OBJ) {
        LogErrF(EC_Init, "%s: nObj = %d exceeds the limit of %d objects", msgPfx, c.nObj, (int)CAMERA_MAX_OBJ);
        return -1;
    }
    const char* type = iGetString(inf, k(".Type"));
    if (missing())
        return -1;
    if (type != nullptr && std::strcmp(type, "Mono") == 0)
        c.Type = 0;
    else if (type != nullptr && std::strcmp(type, "Stereo") == 0)
        c.Type = 1;
    else
        return fail("%s: Camera type has to be Mono or Stereo");
    if (c.Type == 0) {
        if (readTable(inf, k(".AccuracyDistance"), st.acc, c.AccuracyDistance) != 0) {
            missing();
            return fail("%s: Could not read AccuracyDistance data");
        }
        for (double v : st.acc)
            if (v < 0)
                return fail("%s: AccuracyDistance data has to be positive");
    } else {
        c.Baseline = iGetDouble(inf, k(".Baseline"));
        if (missing())
            return -1;
        if (!(c.Baseline > 0))
            return fail("%s: BaseLine has to be greater than 0");
        c.DisparityError = iGetDouble(inf, k(".DisparityError"));
        if (missing())
            return -1;
        if (!(c.DisparityError >= 0))
            return fail("%s: DisparityError has to be positive");
    }
    c.FocalLength = iGetDouble(inf, k(".FocalLength"));
    if (missing())
        return -1;
    if (!(c.FocalLength > 0))
        return fail("%s: FocalLength has to be positive");
    if (readTable(inf, k(".Threshold"), st.thr, c.Threshold) != 0) {
        missing();
        return fail("%s: Could not read threshold data");
    }
    for (int j = 0; j < c.Threshold.n; j++)
        if (c.Threshold.x[j] < 0 || !(c.Threshold.y[j] >= 0 && c.Threshold.y[j] <= 1))
            return fail("%s: Threshold data has to be between 0.0 and 1.0");
    c.VisRangeMax = iGetDoubleDef(inf, k(".VisRangeMax"), 200);
    if (!(c.VisRangeMax >= 0))
        return fail("%s: VisRangeMax has to be positive");
    c.RainRateMax = iGetDoubleDef(inf, k(".RainRateMax"), 400);
    if (!(c.RainRateMax >= 0))
        return fail("%s: RainRateMax has to be positive");
    if (missing())
        return -1;

    const int frameId = c.Mount.Frame ? c.Mount.Frame->Id : 29;
    c.Surr = Surrounding_Get(frameId, c.Range[1], &c.SurrIdx);
    if (c.Surr == nullptr)
        return fail("%s: allocating memory failed");
    nSurObjTotal = c.Surr->Capacity;
    tCameraTrack fresh{};
    {
        tGaussMarkov* gm = GaussMarkov_New(c.CycleTime * 0.001, 1.0);
        if (gm == nullptr)
            return fail("%s: allocating memory failed");
        GaussMarkov_Copy(&fresh.Noise, gm);
        GaussMarkov_Delete(gm);
    }
    fresh.Slot = -1;
    fresh.ListIdx = -1;
    try {
        st.track.assign(static_cast<size_t>(nSurObjTotal), fresh);
        st.list.assign(static_cast<size_t>(nSurObjTotal), nullptr);
        st.slots.assign(static_cast<size_t>(c.nObj), -1);
        st.obj.assign(static_cast<size_t>(c.nObj), CameraObj_Empty);
        st.pixels.assign(static_cast<size_t>(c.Resolution[0]) * c.Resolution[1] * 4, 0);
    } catch (const std::bad_alloc&) {
        st.track = {};
        st.list = {};
        st.slots = {};
        st.obj = {};
        st.pixels = {};
        return fail("%s: Init - memory allocation failed.");
    }
    c.Track = st.track.data();
    c.nTrack = nSurObjTotal;
    c.List = st.list.data();
    c.nList = 0;
    c.Slots = st.slots.data();
    c.Pixels = st.pixels.data();
    out->nObj = 0;
    out->Obj = st.obj.data();
    return 0;
}

int CameraSensor_SendAnimMsg(int n)
{
    const int bound = 128 + 52 * std::max(n, 1) + 16 * n;
    if (bound > CAMERA_MSG_MAX) {
        LogErrF(EC_Init, "%s: maximal message size is greater than allowed \t\t(%d > %d)", Module, bound,
                CAMERA_MSG_MAX);
        return -1;
    }
    std::vector<unsigned char> buf(static_cast<size_t>(bound), 0);
    unsigned char* p = buf.data();
    p[0] = 0;
    p[1] = 54;
    RSI_PutI32(p + 4, n);
    RSI_PutI32(p + 8, CAMERA_NTYPES);
    for (int j = 0; j < CAMERA_NTYPES; j++)
        std::snprintf(reinterpret_cast<char*>(p + 12 + 16 * j), 16, "%s", TypeNames[j]);
    unsigned char* q = p + 128;
    for (int i = 0; i < n; i++, q += 52) {
        const tCameraSensor& c = CameraSensor[i];
        for (int j = 0; j < 3; j++) {
            RSI_PutF32(q + 4 * j, static_cast<float>(c.Mount.pos[j]));
            RSI_PutF32(q + 12 + 4 * j, static_cast<float>(c.rot[j]));
            RSI_PutF32(q + 28 + 4 * j, static_cast<float>(c.VisColor[j]));
        }
        RSI_PutI32(q + 24, c.Visualization ? 1 : 0);
        RSI_PutI32(q + 40, c.nObj);
        RSI_PutF32(q + 44, static_cast<float>(c.FoV[0]));
        RSI_PutF32(q + 48, static_cast<float>(c.FoV[1]));
    }
    if (RSI_PutNames(&q, n, Module, [](int i) -> const char* { return CameraSensor[i].Mount.name; }) != 0)
        return -1;
    Anim_PublishMsg(54, p, static_cast<int>(q - p));
    return 0;
}

int CameraSensor_New(void)
{
    if (CameraSensorCountMax == 0)
        CameraSensor_Init();
    if (!SimCore.TestRun.NotFirst) {
        const char* named = SimCore.StartupInf ? iGetStringDef(SimCore.StartupInf, "TestRun", "") : "";
        if (named == nullptr || named[0] == 0)
            return 0;
    }
    ContextSensorIdx = -1;
    CameraSensor_FreeAll();
    if (modelCheck())
        return 0;
    tInfo* sets[3] = {SimCore.VehicleInf, Vehicle_nTrailer > 0 ? SimCore.TrailerInf[0] : nullptr,
                      Vehicle_nTrailer > 1 ? SimCore.TrailerInf[1] : nullptr};
    int nPer[3] = {0, 0, 0};
    int n = 0;
    for (int s = 0; s < 3; s++) {
        nPer[s] = sets[s] ? std::max(0, iGetIntDef(sets[s], "Sensor.Camera.N", 0)) : 0;
        if (nPer[s] > CAMERA_MAX_SENSORS) {
            LogErrF(EC_Init, "%s: Sensor.Camera.N = %d exceeds the limit of %d cameras", Module, nPer[s],
                    (int)CAMERA_MAX_SENSORS);
            return -1;
        }
        n += nPer[s];
    }
    if (n == 0)
        return 0;
    cameraRand.seed = static_cast<uint32_t>(SimCore_GetRandomSeed());
    if (n > CameraSensorCountMax) {
        int cap = std::max(CameraSensorCountMax, 1);
        while (cap < n)
            cap *= 2;
        if (!allocate(cap)) {
            LogErrF(EC_Init, "%s: Init - memory re-allocation failed.", Module);
            LogErrF(EC_Init, "%s: Memory re-allocation failed.", Module);
            return -1;
        }
    }
    static const char* const MsgFmt[3] = {"Vehicle %s %d", "Trailer %s %d", "Trailer2 %s %d"};
    char msgPfx[64] = "";
    int idx = 0;
    for (int s = 0; s < 3; s++)
        for (int j = 0; j < nPer[s]; j++, idx++) {
            char keyPfx[48];
            std::snprintf(keyPfx, sizeof keyPfx, "%s%d", "Sensor.Camera.", j);
            std::snprintf(msgPfx, sizeof msgPfx, MsgFmt[s], Module, j);
            if (CameraSensor_ReadParam(sets[s], &CameraSensor[idx], &CameraSensorOut[idx], keyPfx, msgPfx) != 0) {
                CameraSensor_FreeAll();
                return -1;
            }
        }
    if (Camera_LoadLib() != 0) {
        CameraSensor_FreeAll();
        return -1;
    }
    size_t imgSize = 0;
    for (int i = 0; i < n; i++) {
        CameraSensor[i].Index = i;
        CameraSensor[i].FBOMade = 0;
        imgSize = std::max(imgSize, static_cast<size_t>(CameraSensor[i].Resolution[0]) * CameraSensor[i].Resolution[1] * 4);
    }
    InitMesaContext = 0;
    FBOSensorIdxCount = 0;
    fboIdx.assign(static_cast<size_t>(n), -1);
    FBOSensorIdx = fboIdx.data();
    /* the colour buffer of the context, for whichever camera makes it first */
    image.assign(imgSize, 0);
    cameraImage = image.data();
    CameraSensorCount = n;
    for (int i = 0; i < n; i++)
        declQuants(i, 0);
    if (CameraSensor_SendAnimMsg(n) != 0) {
        LogErrF(EC_Init, "%s: Sending animation msg. failed", msgPfx);
        CameraSensor_FreeAll();
        fboIdx = {};
        FBOSensorIdx = nullptr;
        return -1;
    }
    return 0;
}

void CameraSensor_Delete(void)
{
    if (cameraLib != nullptr && cameraContext != nullptr && ContextSensorIdx >= 0
        && ContextSensorIdx < CameraSensorCount) {
        const tCameraSensor& c = CameraSensor[ContextSensorIdx];
        if (!p_OSMesaMakeCurrent(cameraContext, cameraImage, CGL_UNSIGNED_BYTE, c.Resolution[0], c.Resolution[1]))
            LogErrF(EC_General, "%s: OSMesa making context current failed!", Module);
        else
            for (int k = FBOSensorIdxCount - 1; k >= 0; k--) {
                tCameraSensor& f = CameraSensor[FBOSensorIdx[k]];
                p_glDeleteFramebuffers(1, &f.FBO);
                p_glDeleteTextures(1, &f.ColorTex);
                p_glDeleteTextures(1, &f.DepthTex);
                f.FBOMade = 0;
            }
        /* current in no thread once this one ends: the next set-up destroys it */
        p_OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    }
    for (int i = 0; i < CameraSensorCount; i++) {
        CameraSensorOut[i].nObj = 0;
        CameraSensorOut[i].Obj = nullptr;
    }
    FBOSensorIdxCount = 0;
    fboIdx = {};
    FBOSensorIdx = nullptr;
}

void CameraSensor_Cleanup(void)
{
    CameraSensor_FreeAll();
    cams = {};
    outs = {};
    stores = {};
    fboIdx = {};
    FBOSensorIdx = nullptr;
    CameraSensor = nullptr;
    CameraSensorOut = nullptr;
    CameraSensorCountMax = 0;
}

int CameraSensor_FindByName(const char* name)
{
    for (int i = 0; name && i < CameraSensorCount; i++)
        if (std::strcmp(CameraSensor[i].Mount.name, name) == 0)
            return i;
    return -1;
}

tCameraSensorOut* CameraSensor_GetOutput(int idx)
{
    return idx < 0 || idx >= CameraSensorCount ? nullptr : &CameraSensorOut[idx];
}

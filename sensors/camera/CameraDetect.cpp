/*
 * Camera sensor update: following the items of the camera's surrounding area, rendering every
 * candidate as a box of its own colour (its list position plus one) into the camera's
 * framebuffer, counting each object's pixels, and from them detection, existence, the bounding
 * rectangle measured from the depth of the four extreme pixels, the nearest-first slots and the
 * output records.
 *
 * Runs in the main thread; every buffer was made at set-up. The rendering context, made by the
 * first camera that updates, serves every camera, each rendering into its own framebuffer.
 */
#include "sensors/camera/cameraInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "road/Road.h"
#include "sensors/Surrounding.h"
#include "traffic/Traffic.h"
#include "traffic/TrfLight.h"
#include "core/BodyFrameRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

const char* const Module = "Camera Sensor";

// Decides which items get a track record: kind 3, looked up as traffic objects, and three road
// object types. Types 11 and 12 are reported as signs and lights; type 60 is drawn just to hide
// what is behind it.
bool followedKind(const tSurroundingObj& it)
{
    if (it.Kind == 3)
        return true;
    return it.Kind == 0 && (it.RoadObjType == 11 || it.RoadObjType == 12 || it.RoadObjType == 60);
}

/* row-major 3x3 times a vector */
void mul3(const double* m, const double* v, double* o)
{
    for (int r = 0; r < 3; r++)
        o[r] = m[3 * r] * v[0] + m[3 * r + 1] * v[1] + m[3 * r + 2] * v[2];
}

/* column-major 4x4 times a vector */
void mul4(const double* m, const double* v, double* o)
{
    for (int r = 0; r < 4; r++)
        o[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
}

/* c = a b, column-major */
void matMul4(const double* a, const double* b, double* c)
{
    for (int col = 0; col < 4; col++)
        for (int r = 0; r < 4; r++) {
            double s = 0;
            for (int k = 0; k < 4; k++)
                s += a[4 * k + r] * b[4 * col + k];
            c[4 * col + r] = s;
        }
}

/* Inverse by Gauss-Jordan with partial pivoting; false for a singular matrix. */
bool invert4(const double* m, double* inv)
{
    double a[4][8];
    // The column-major input is turned into rows here and back into columns at the end; the right
    // half starts as the identity and becomes the inverse.
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            a[r][c] = m[4 * c + r];
            a[r][4 + c] = r == c ? 1 : 0;
        }
    for (int c = 0; c < 4; c++) {
        // The largest remaining entry of the column becomes the pivot, which limits rounding
        // errors and avoids dividing by a zero that a row swap can remove.
        int p = c;
        for (int r = c + 1; r < 4; r++)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c]))
                p = r;
        if (a[p][c] == 0)
            return false;
        if (p != c)
            for (int k = 0; k < 8; k++)
                std::swap(a[p][k], a[c][k]);
        const double d = a[c][c];
        for (int k = 0; k < 8; k++)
            a[c][k] /= d;
        // The column is cleared above the pivot as well as below it, so no back substitution is
        // needed afterwards.
        for (int r = 0; r < 4; r++)
            if (r != c && a[r][c] != 0) {
                const double f = a[r][c];
                for (int k = 0; k < 8; k++)
                    a[r][k] -= f * a[c][k];
            }
    }
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            inv[4 * c + r] = a[r][4 + c];
    return true;
}

/* window column and row of a value, bounded so that far-off corners stay integers */
int toPix(double v)
{
    // Written as a negated comparison so that NaN also ends here; converting NaN or a huge value
    // to int would be undefined.
    if (!(v > -1e6))
        return -1000000;
    if (v > 1e6)
        return 1000000;
    return static_cast<int>(std::floor(v));
}

/* The matrices and viewport of an update (step 8), and the single-precision ones of the
 * read-back (step 11). */
struct View {
    // One instance serves all cameras. Camera_Render fills it, drawBox and measure read it, so a
    // camera's detection must follow its own rendering before another camera renders.
    double mv[16], pr[16];
    int vp[4];
    float mvf[16], prf[16];
    double inv[16];
    bool invOk;
};
View view;

int trackIdx(const tCameraSensor* cam, const tCameraTrack* t)
{
    return static_cast<int>(t - cam->Track);
}

// Without a number at the start of the text, end becomes null, which tells twoValues not to look
// for a second one.
double firstNumber(const char* s, const char** end)
{
    char* e = nullptr;
    const double v = std::strtod(s, &e);
    if (e == s) {
        *end = nullptr;
        return 0;
    }
    *end = e;
    return v;
}

/* the first two numbers of a value text; 0 for each one missing */
void twoValues(const char* text, double* v0, double* v1)
{
    const char* e = nullptr;
    *v0 = firstNumber(text, &e);
    *v1 = e ? firstNumber(e, &e) : 0;
}

} // namespace

// Linear interpolation over ascending x, held constant beyond both ends; an empty table gives 0.
// With points (0, 2) and (10, 4), x = 5 gives 2 + 2 * 5 / 10 = 3.
double CameraSensor_TableEval(const tCameraTable* t, double x)
{
    if (t == nullptr || t->n < 1)
        return 0;
    if (t->n == 1 || x <= t->x[0])
        return t->y[0];
    for (int j = 1; j < t->n; j++)
        if (x < t->x[j]) {
            const double dx = t->x[j] - t->x[j - 1];
            if (dx <= 0)
                return t->y[j];
            return t->y[j - 1] + (t->y[j] - t->y[j - 1]) * (x - t->x[j - 1]) / dx;
        }
    return t->y[t->n - 1];
}

// The product of a rain and a fog factor, each from 0 to 1. Rain 10 of at most 50 gives 0.8,
// visibility 100 of at most 200 gives 0.5, so the confidence is scaled by 0.4.
double Camera_Weather(const tCameraSensor* cam)
{
    const double rmax = cam->RainRateMax, vmax = cam->VisRangeMax;
    const double r = std::clamp(Env.RainRate, 0.0, rmax);
    const double s = std::clamp(Env.VisRangeInFog, 0.0, vmax);
    /* a zero reference leaves that factor out instead of dividing by zero */
    const double fr = rmax > 0 ? 1 - r / rmax : 1;
    const double fv = vmax > 0 ? s / vmax : 1;
    return fr * fv;
}

// Standard normal number by the polar method: points are drawn until one falls inside the unit
// circle, but not at its centre, where the logarithm would fail. The generator state is shared, so
// the order in which cameras draw affects their noise.
double Camera_Normal(void)
{
    double u, w, s;
    do {
        u = 2 * (Rand_Next(&cameraRand) / 2147483647.0) - 1;
        w = 2 * (Rand_Next(&cameraRand) / 2147483647.0) - 1;
        s = u * u + w * w;
    } while (s == 0 || s >= 1);
    return u * std::sqrt(-2 * std::log(s) / s);
}

// Frees the record and its output slot. Clearing Seq lets Camera_Follow bind a still valid item
// with a nonzero serial again at the next update, as a new object.
void Camera_ResetTrack(tCameraSensor* cam, tCameraTrack* t)
{
    t->ListIdx = -1;
    t->Item = nullptr;
    t->New = 0;
    t->nPixels = 0;
    std::memset(t->MBR, 0, sizeof t->MBR);
    t->DistSq = 0;
    t->Tracked = 0;
    t->Exist = 0;
    t->Seq = 0;
    if (t->Slot >= 0) {
        // The slot is released only while it still names this record, so an entry that belongs to
        // another track is not wiped.
        if (t->Slot < cam->nObj && cam->Slots[t->Slot] == trackIdx(cam, t))
            cam->Slots[t->Slot] = -1;
        t->Slot = -1;
        GaussMarkov_Reset(&t->Noise);
    }
}

void Camera_BoxCorners(const tSurroundingObj* it, double c[8][3])
{
    /* a traffic object's box from its own record, which the area's item copies */
    const tTrafficObj* t = it->Kind == 3 ? Traffic_GetByObjId(it->ObjId) : nullptr;
    // The corners in b are taken in the order 0, 4, 1, 5, 2, 6, 3, 7, so even places of c hold one
    // end face and odd places the other; the index lists in drawBox rely on this.
    double b[8][3];
    if (t != nullptr)
        Surrounding_BoxCorners(t->t, t->Tr2Fr0, it->Kind, t->Length, t->Width, t->Height, b);
    else
        Surrounding_BoxCorners(it->Pos, it->Rot, it->Kind, it->Length, it->Width, it->Height, b);
    /* pairs (bottom, top) around the box, counter-clockwise from above, so that the strip of
     * the side faces and the two end faces all face outwards */
    for (int k = 0; k < 8; k++)
        std::memcpy(c[k], b[k / 2 + ((k & 1) ? 4 : 0)], sizeof c[k]);
}

// Binds track record k to slot k of the surrounding area, the pairing that Camera_Follow keeps. It
// runs in the last start cycle, before any update in the simulation.
void Camera_StartFollow(tCameraSensor* cam)
{
    if (cam->SurrIdx >= 0)
        Surrounding_Update(cam->SurrIdx);
    const tSurrounding* a = cam->Surr;
    const int n = std::min<int>(a->Capacity, cam->nTrack);
    for (int k = 0; k < n; k++) {
        const tSurroundingObj& it = a->Objs[k];
        if (followedKind(it) && it.ObjId != -1) {
            tCameraTrack& t = cam->Track[k];
            t.Item = &it;
            t.Slot = -1;
            t.Seq = it.Serial;
        }
    }
}

void Camera_Follow(tCameraSensor* cam)
{
    const tSurrounding* a = cam->Surr;
    /* every slot, not only up to the last occupied one: a record whose item left a slot beyond
     * it would otherwise keep its output slot for good */
    const int n = std::min<int>(a->Capacity, cam->nTrack);
    for (int k = 0; k < n; k++) {
        const tSurroundingObj& it = a->Objs[k];
        tCameraTrack& t = cam->Track[k];
        if (it.Kind == 0 && !followedKind(it))
            continue;   /* road objects that neither hide nor get reported */
        if (it.Kind == 3) {
            // A hidden or undetectable traffic object loses its record at every update. Since that
            // also clears Seq, it is picked up as a new object once it can be seen again.
            const tTrafficObj* o = Traffic_GetByObjId(it.ObjId);
            if (o == nullptr || o->State == TrfState_Hidden || !(o->DetectMask & TRAFFIC_DETECT_SENSORS)) {
                Camera_ResetTrack(cam, &t);
                continue;
            }
        }
        // A different serial means that the area's slot now holds another object, so the old
        // history and output slot must not pass to it. A slot that is not valid and whose record
        // has no serial needs no work.
        if ((it.Valid || t.Seq != 0) && it.Serial != t.Seq) {
            Camera_ResetTrack(cam, &t);
            if (it.Valid && it.ObjId != -1) {
                t.Item = &it;
                t.Seq = it.Serial;
            }
        }
    }
}

void Camera_Candidates(tCameraSensor* cam)
{
    const tSurrounding* a = cam->Surr;
    const int nUsed = a->nRoadObj + a->nTrafficObj;
    const double* P = cam->Mount.Pos_0;
    const tBodyFrame* fr = cam->Mount.Frame;
    // The first column of the row-major body rotation is the body's x axis in global coordinates;
    // without a body frame the global x axis stands in.
    const double fx[3] = {fr ? fr->Tr2Fr0[0] : 1, fr ? fr->Tr2Fr0[3] : 0, fr ? fr->Tr2Fr0[6] : 0};
    const int W = cam->Resolution[0], H = cam->Resolution[1];
    cam->nList = 0;
    int looked = 0;
    // The scan ends early once as many bound records were seen as the area reports objects; looked
    // counts those out of range too.
    for (int k = 0; k < cam->nTrack && looked < nUsed; k++) {
        tCameraTrack& t = cam->Track[k];
        if (t.Item == nullptr || t.Item->ObjId == -1)
            continue;
        looked++;
        const tSurroundingObj& it = *t.Item;
        double d[3], ref[3];
        for (int j = 0; j < 3; j++) {
            d[j] = it.Pos[j] - P[j];
            // For road objects the test point lies half a length behind the position along the
            // object's own x axis; other items are tested at their position.
            ref[j] = it.Pos[j] - (it.Kind == 0 ? it.Length / 2 * it.Rot[3 * j] : 0) - P[j];
        }
        t.Dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const double dx = std::fabs(it.Pos[0] - P[0]);
        const bool ahead = ref[0] * fx[0] + ref[1] * fx[1] + ref[2] * fx[2] >= 0 || it.Length > dx || it.Width > dx;
        if (t.Dist >= cam->Range[0] && t.Dist <= cam->Range[1] && ahead) {
            t.InView = 1;
            // An untracked candidate starts afresh at each update: New becomes 1 below and Exist
            // is 2. A detection then raises Exist to 3 and starts tracking, while a miss sets it
            // to 0 at once.
            if (!t.Tracked) {
                t.New = 0;
                t.Exist = 2;
                GaussMarkov_Reset(&t.Noise);
            }
        } else {
            // A tracked object out of view stays in the list without being drawn, so Camera_Detect
            // counts it as missed and lets it fade out; an untracked one is dropped here.
            t.InView = 0;
            if (!t.Tracked) {
                Camera_ResetTrack(cam, &t);
                continue;
            }
        }
        if (t.New < 2)
            t.New++;
        t.ListIdx = cam->nList;
        // The extremes start outside the image, so the first pixel found replaces all four.
        t.PixLeft = {W, -1};
        t.PixRight = {-1, -1};
        t.PixLow = {-1, H};
        t.PixHigh = {-1, -1};
        t.nPixels = 0;
        // ListIdx and the list position must agree until the pixels are counted, because the drawn
        // colour is ListIdx plus one and is used to index this list.
        cam->List[cam->nList++] = &t;
    }
}

namespace {

/* Steps 4 and 5: the context on first use and the camera's framebuffer. false: no rendering. */
bool makeTargets(tCameraSensor* cam)
{
    const int W = cam->Resolution[0], H = cam->Resolution[1];
    if (!InitMesaContext) {
        // Set before the attempt, so the context is tried once; a failure sets cameraContextBad,
        // which stops rendering for every camera.
        InitMesaContext = 1;
        ContextSensorIdx = cam->Index;
        cam->Image = cameraImage;
        if (cam->Image == nullptr) {
            LogErrF(EC_Init, "%s: Alloc image buffer failed!\n", Module);
            cameraContextBad = 1;
            return false;
        }
        cameraContext = p_OSMesaCreateContext(CGL_RGBA, nullptr);
        if (cameraContext == nullptr) {
            LogErrF(EC_Init, "%s: OSMesa creating context failed!", Module);
            cameraContextBad = 1;
            return false;
        }
        if (!p_OSMesaMakeCurrent(cameraContext, cam->Image, CGL_UNSIGNED_BYTE, W, H)) {
            LogErrF(EC_Init, "%s: OSMesa making context current failed!", Module);
            cameraContextBad = 1;
            return false;
        }
        // Lighting and fog would alter the colours that carry the object numbers. The depth test
        // lets nearer boxes hide farther ones, and culling skips faces turned away.
        p_glDisable(CGL_LIGHTING);
        p_glDisable(CGL_LIGHT0);
        p_glDisable(CGL_FOG);
        p_glEnable(CGL_DEPTH_TEST);
        p_glEnable(CGL_CULL_FACE);
    }
    if (cameraContextBad)
        return false;
    if (!cam->FBOMade) {
        cam->FBOMade = 1;
        p_glGenFramebuffers(1, &cam->FBO);
        p_glBindFramebuffer(CGL_FRAMEBUFFER, cam->FBO);
        const struct {
            uint32_t* tex;
            unsigned ifmt, fmt, type, att;
        } texs[2] = {{&cam->ColorTex, CGL_RGBA, CGL_RGBA, CGL_UNSIGNED_BYTE, CGL_COLOR_ATTACHMENT0},
                     {&cam->DepthTex, CGL_DEPTH_COMPONENT, CGL_DEPTH_COMPONENT, CGL_FLOAT, CGL_DEPTH_ATTACHMENT}};
        // Colour and depth are separate textures of the camera's resolution: the first gives the
        // object numbers, the second the depths that measure reads back.
        for (const auto& t : texs) {
            p_glGenTextures(1, t.tex);
            p_glBindTexture(CGL_TEXTURE_2D, *t.tex);
            p_glTexParameteri(CGL_TEXTURE_2D, CGL_TEXTURE_WRAP_S, CGL_CLAMP_TO_EDGE);
            p_glTexParameteri(CGL_TEXTURE_2D, CGL_TEXTURE_WRAP_T, CGL_CLAMP_TO_EDGE);
            p_glTexParameteri(CGL_TEXTURE_2D, CGL_TEXTURE_MIN_FILTER, CGL_NEAREST);
            p_glTexParameteri(CGL_TEXTURE_2D, CGL_TEXTURE_MAG_FILTER, CGL_NEAREST);
            p_glTexImage2D(CGL_TEXTURE_2D, 0, static_cast<int>(t.ifmt), W, H, 0, t.fmt, t.type, nullptr);
            p_glFramebufferTexture2D(CGL_FRAMEBUFFER, t.att, CGL_TEXTURE_2D, *t.tex, 0);
        }
        if (p_glCheckFramebufferStatus(CGL_FRAMEBUFFER) != CGL_FRAMEBUFFER_COMPLETE)
            LogErrF(EC_Init, "%s: Creating framebuffer objects failed!", Module);
        // Notes which cameras own a framebuffer; the count check keeps the list within the number
        // of cameras.
        if (FBOSensorIdx != nullptr && FBOSensorIdxCount < CameraSensorCount)
            FBOSensorIdx[FBOSensorIdxCount++] = cam->Index;
    }
    return true;
}

void drawBox(const tCameraSensor* cam, tCameraTrack* t, const double c[8][3])
{
    const double* P = cam->Mount.Pos_0;
    float v[8][3];
    for (int k = 0; k < 8; k++) {
        // The camera position is subtracted in double precision before the conversion to float, so
        // large global coordinates do not cost accuracy.
        const double d[3] = {c[k][0] - P[0], c[k][1] - P[1], c[k][2] - P[2]};
        /* transposed camera orientation: global to camera axes */
        for (int r = 0; r < 3; r++)
            v[k][r] = static_cast<float>(cam->Ori[r] * d[0] + cam->Ori[3 + r] * d[1] + cam->Ori[6 + r] * d[2]);
    }
    // Number 0 is left for the background. List index 299 becomes 300, drawn as red 0, green 1,
    // blue 44, which Camera_Render reassembles as 256 + 44.
    const unsigned id = static_cast<unsigned>(t->ListIdx + 1);
    const float col[3] = {static_cast<float>((id >> 16) & 0xff) / 255.0f, static_cast<float>((id >> 8) & 0xff) / 255.0f,
                          static_cast<float>(id & 0xff) / 255.0f};
    p_glBegin(CGL_QUAD_STRIP);
    p_glColor3fv(col);
    // Ten vertices repeat the first pair, which closes the strip around the four side faces.
    for (int k = 0; k < 10; k++)
        p_glVertex3fv(v[k % 8]);
    p_glEnd();
    static const int ends[2][4] = {{5, 3, 1, 7}, {0, 2, 4, 6}};
    for (const auto& e : ends) {
        p_glBegin(CGL_QUADS);
        p_glColor3fv(col);
        for (int k : e)
            p_glVertex3fv(v[k]);
        p_glEnd();
    }
    // The rectangle around the projected corners starts inverted and grows. It ignores hiding and
    // is not cut at the image edge, so a partly hidden or cut-off object fills a smaller share of
    // it.
    t->BoxMinX = cam->Resolution[0];
    t->BoxMaxX = -1;
    t->BoxMinY = cam->Resolution[1];
    t->BoxMaxY = -1;
    for (int k = 0; k < 8; k++) {
        const double o[4] = {v[k][0], v[k][1], v[k][2], 1};
        double e[4], cl[4];
        mul4(view.mv, o, e);
        mul4(view.pr, e, cl);
        // A zero w has no window position; if this holds for every corner the rectangle stays
        // inverted.
        if (cl[3] == 0)
            continue;
        const int x = toPix(view.vp[0] + view.vp[2] * (cl[0] / cl[3] + 1) / 2);
        const int y = toPix(view.vp[1] + view.vp[3] * (cl[1] / cl[3] + 1) / 2);
        t->BoxMinX = std::min(t->BoxMinX, x);
        t->BoxMaxX = std::max(t->BoxMaxX, x);
        t->BoxMinY = std::min(t->BoxMinY, y);
        t->BoxMaxY = std::max(t->BoxMaxY, y);
    }
}

} // namespace

// Returns -1 if nothing could be rendered. The pixel counts then stay at the 0 set by
// Camera_Candidates, so Camera_Detect treats the objects as missed.
int Camera_Render(tCameraSensor* cam)
{
    cam->nObjPixels = 0;
    if (cameraLib == nullptr || !makeTargets(cam))
        return -1;
    const int W = cam->Resolution[0], H = cam->Resolution[1];
    p_glBindFramebuffer(CGL_FRAMEBUFFER, cam->FBO);
    p_glBindTexture(CGL_TEXTURE_2D, cam->ColorTex);
    p_glViewport(0, 0, W, H);
    p_glLoadIdentity();
    // The near plane is kept at 1 or more, because a perspective matrix cannot have it at 0 and a
    // small value wastes depth resolution.
    const double nearP = std::max(1.0, cam->Range[0]), farP = cam->Range[1];
    // The factor 57.29577951 and the division by 180 / pi cancel, so a is half the vertical field
    // of view: 0.6 rad gives 0.3.
    const double a = 57.29577951 * cam->FoV[1] * 0.5 * M_PI / 180;
    const double aspect = cam->FoV[0] / cam->FoV[1];
    // A zero angle, aspect or depth range would divide by zero, so the perspective is left out
    // then. The matrix is the usual OpenGL perspective, stored by columns.
    if (std::sin(a) != 0 && aspect != 0 && farP - nearP != 0) {
        const double f = std::cos(a) / std::sin(a);
        const double m[16] = {f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, -(farP + nearP) / (farP - nearP), -1,
                              0, 0, -2 * farP * nearP / (farP - nearP), 0};
        p_glMultMatrixd(m);
    }
    // Turns camera axes into OpenGL's: x forward becomes -z, y left becomes -x and z up becomes y.
    static const float axis[16] = {0, 0, -1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    p_glMultMatrixf(axis);
    p_glTranslated(0, 0, 0);
    p_glFinish();
    p_glClear(CGL_COLOR_BUFFER_BIT | CGL_DEPTH_BUFFER_BIT);
    // Both matrices are read back and used as a product, so drawBox and the inverse hold whichever
    // of the two the multiplications above went to.
    p_glGetDoublev(CGL_MODELVIEW_MATRIX, view.mv);
    p_glGetDoublev(CGL_PROJECTION_MATRIX, view.pr);
    p_glGetIntegerv(CGL_VIEWPORT, view.vp);
    for (int i = 0; i < cam->nList; i++) {
        tCameraTrack* t = cam->List[i];
        if (!t->InView || t->Item == nullptr)
            continue;
        double c[8][3];
        Camera_BoxCorners(t->Item, c);
        drawBox(cam, t, c);
    }
    p_glFinish();
    p_glReadPixels(0, 0, W, H, CGL_RGBA, CGL_UNSIGNED_BYTE, cam->Pixels);
    const unsigned nList = static_cast<unsigned>(cam->nList);
    int nObjPix = 0;
    // Rows run from the top down, with row 0 at the bottom as OpenGL delivers them. The strict
    // comparisons keep the first pixel found, so ties go to the upper one for left and right and
    // to the leftmost one for low and high.
    for (int row = H - 1; row >= 0; row--) {
        const unsigned char* px = cam->Pixels + static_cast<size_t>(row) * W * 4;
        for (int col = 0; col < W; col++, px += 4) {
            const unsigned v = static_cast<unsigned>(px[0]) << 16 | static_cast<unsigned>(px[1]) << 8 | px[2];
            if (v == 0)
                continue;
            nObjPix++;
            // A colour beyond the list still counts as an object pixel but belongs to no
            // candidate; without this test the list would be read past its end.
            if (v > nList)
                continue;
            tCameraTrack* t = cam->List[v - 1];
            t->nPixels++;
            if (col < t->PixLeft.Col)
                t->PixLeft = {col, row};
            if (col > t->PixRight.Col)
                t->PixRight = {col, row};
            if (row < t->PixLow.Row)
                t->PixLow = {col, row};
            if (row > t->PixHigh.Row)
                t->PixHigh = {col, row};
        }
    }
    cam->nObjPixels = nObjPix;
    p_glGetIntegerv(CGL_VIEWPORT, view.vp);
    p_glGetFloatv(CGL_MODELVIEW_MATRIX, view.mvf);
    p_glGetFloatv(CGL_PROJECTION_MATRIX, view.prf);
    double mv[16], pr[16], pm[16];
    for (int j = 0; j < 16; j++) {
        mv[j] = view.mvf[j];
        pr[j] = view.prf[j];
    }
    // The inverse of projection times modelview takes normalised window positions with depth back
    // to camera axes; measure needs it.
    matMul4(pr, mv, pm);
    view.invOk = invert4(pm, view.inv);
    return 0;
}

void Camera_SortList(tCameraTrack** list, int n)
{
    /* the doubles themselves: a difference cut to an integer made distances within 1 m^2 equal
     * and broke the ordering the sort needs; equal ones keep the list order */
    std::sort(list, list + n, [](const tCameraTrack* a, const tCameraTrack* b) {
        if (a->DistSq != b->DistSq)
            return a->DistSq < b->DistSq;
        return a->ListIdx < b->ListIdx;
    });
}

namespace {

void missed(tCameraTrack* t)
{
    // A candidate in its first update drops to 0 at once; others lose one step per miss. From the
    // top value 7, the seventh miss in a row ends the tracking; after a single detection, at 3,
    // the third does.
    t->Exist = t->New == 1 ? 0 : std::max(0, std::min(t->Exist, 8) - 1);
}

/* The extreme pixels into the camera frame, the distance error and the rectangle. */
void measure(tCameraSensor* cam, tCameraTrack* t, double c)
{
    // The order left, right, low, high is also that of Pts, which the rectangle's assignments
    // below depend on.
    const tCameraPix pix[4] = {t->PixLeft, t->PixRight, t->PixLow, t->PixHigh};
    for (int j = 0; j < 4; j++) {
        // Depth 1 is the far plane, used if nothing can be read back.
        float depth = 1;
        if (cameraLib != nullptr && !cameraContextBad)
            p_glReadPixels(pix[j].Col, pix[j].Row, 1, 1, CGL_DEPTH_COMPONENT, CGL_FLOAT, &depth);
        // Without an inverse or a viewport the points of an earlier update stay in place.
        if (!view.invOk || view.vp[2] == 0 || view.vp[3] == 0)
            continue;
        // Window position to the range -1 to 1: column 320 of a 640 wide viewport starting at 0
        // gives 0. The depth is mapped likewise from 0 to 1.
        const double in[4] = {static_cast<double>(pix[j].Col - view.vp[0]) / view.vp[2] * 2 - 1,
                              static_cast<double>(pix[j].Row - view.vp[1]) / view.vp[3] * 2 - 1, depth * 2.0 - 1, 1};
        double o[4];
        mul4(view.inv, in, o);
        if (o[3] != 0)
            for (int i = 0; i < 3; i++)
                t->Pts[j][i] = o[i] / o[3];
    }
    double U = 1000000, V = 1000000;
    for (const auto& p : t->Pts) {
        U = std::min(U, p[0]);
        V = std::min(V, p[1]);
    }
    // For type 1 the error grows with the square of the distance, as in stereo vision; otherwise a
    // table gives it. DistSq is still the previous measurement here, so a record just reset gets
    // no error in the type 1 case.
    const double e = cam->Type == 1 ? t->DistSq * cam->DisparityError / (cam->FocalLength * cam->Baseline)
                                    : CameraSensor_TableEval(&cam->AccuracyDistance, c);
    // The limit e is taken as three standard deviations; a draw beyond it is replaced by 0, not
    // cut to the limit.
    double d = Camera_Normal() * e / 3;
    if (std::fabs(d) > e)
        d = 0;
    const double x = GaussMarkov_Calc(&t->Noise, cam->CycleTime * 0.001, d) + U;
    const double(&P)[4][3] = t->Pts;
    // All corners share one x. The extreme points are scaled along their lines of sight onto that
    // plane: a point at x = 20, y = 2 gives y = 1 for a rectangle at x = 10.
    t->MBR[0] = t->MBR[3] = x;
    t->MBR[1] = P[0][1] * x / P[0][0];
    t->MBR[4] = P[1][1] * x / P[1][0];
    t->MBR[2] = P[2][2] * x / P[2][0];
    t->MBR[5] = P[3][2] * x / P[3][0];
    t->DistSq = U * U + V * V;
}

int objType(const tSurroundingObj& it)
{
    if (it.Kind == 3) {
        static const int byClass[5] = {CameraObj_Pedestrian, CameraObj_Bicycle, CameraObj_Unknown, CameraObj_Car,
                                       CameraObj_Truck};
        // A class outside the table becomes unknown instead of reading past it.
        return it.RCSClass >= 0 && it.RCSClass < 5 ? byClass[it.RCSClass] : CameraObj_Unknown;
    }
    if (it.Kind == 0 && it.RoadObjType == 11)
        return CameraObj_TSign;
    if (it.Kind == 0 && it.RoadObjType == 12)
        return CameraObj_TLight;
    return CameraObj_Unknown;
}

} // namespace

// Fills in the plate values and returns 1, or returns 0 if there is no sign information or a
// one-sided sign is seen from behind. Facing is only ever set here, so the caller must clear it
// first.
int CameraSensor_SignValues(tCameraObj* o, const tRoadTrfSignInfo* info, const double ori[9])
{
    if (info == nullptr)
        return 0;
    const double tr[3] = {o->MBR.TR_X, o->MBR.TR_Y, o->MBR.TR_Z};
    double g[3];
    mul3(ori, tr, g);
    // The line of sight to the sign, in global axes, against its face direction: a positive
    // product means that the face looks away from the camera.
    const double d = info->FaceDir[0] * g[0] + info->FaceDir[1] * g[1] + info->FaceDir[2] * g[2];
    if (info->Flag == 0) {
        if (d > 0)
            return 0;
        o->Facing = 1;
    } else if (d <= 0) {
        // With a nonzero Flag the values are read from either side, and Facing tells which side is
        // seen.
        o->Facing = 1;
    }
    twoValues(info->Value, &o->SignMain.Val0, &o->SignMain.Val1);
    twoValues(info->Suppl[0].Value, &o->SignSuppl1.Val0, &o->SignSuppl1.Val1);
    twoValues(info->Suppl[1].Value, &o->SignSuppl2.Val0, &o->SignSuppl2.Val1);
    return 1;
}

void Camera_Detect(tCameraSensor* cam, tCameraSensorOut* out)
{
    const double weather = Camera_Weather(cam);
    for (int i = 0; i < cam->nList; i++) {
        tCameraTrack* t = cam->List[i];
        if (t->Item == nullptr)
            continue;
        if (t->Item->Kind == 0 && t->Item->RoadObjType == 60) {
            // This must wait until after rendering, since the box has to hide others first. The
            // reset also clears the item, and Camera_Follow binds it again at the next update.
            Camera_ResetTrack(cam, t);   /* hides what lies behind, never reported */
            continue;
        }
        if (!t->InView || t->nPixels <= 0) {
            missed(t);
            continue;
        }
        // The last measured distance is preferred; an object not yet measured uses the distance to
        // its position.
        const double c = t->DistSq > 0 ? std::sqrt(t->DistSq) : t->Dist;
        // With 100 visible pixels in a 20 by 10 rectangle and a weather factor of 0.8, the
        // confidence is 100 / 200 * 0.8 = 0.4.
        const double box = static_cast<double>(t->BoxMaxX - t->BoxMinX + 1) * (t->BoxMaxY - t->BoxMinY + 1);
        /* pixels without a projected box (every corner at infinity) measure no share */
        t->Confidence = box > 0 ? t->nPixels / box * weather : 0;
        if (CameraSensor_TableEval(&cam->Threshold, c) > t->Confidence) {
            missed(t);
            continue;
        }
        // Existence climbs by one per detection up to 7, which bounds how long a lost object
        // lingers.
        t->Exist = t->Exist < -1 ? 0 : std::min(t->Exist, 6) + 1;
        measure(cam, t, c);
    }
    for (int i = 0; i < cam->nList; i++) {
        tCameraTrack* t = cam->List[i];
        if (t->Exist > 0)
            t->Tracked = 1;
        else if (t->Tracked)
            Camera_ResetTrack(cam, t);
    }
    // Sorting breaks the link between ListIdx and list position, so it has to come after the pixel
    // counting. Nearest first decides who keeps a place below.
    Camera_SortList(cam->List, cam->nList);
    int nTracked = 0;
    for (int i = 0; i < cam->nList; i++) {
        tCameraTrack* t = cam->List[i];
        // Tracked objects beyond the nearest nObj are dropped before slots are given out, so that
        // their slots are free for nearer newcomers.
        if (t->Tracked && ++nTracked > cam->nObj)
            Camera_ResetTrack(cam, t);
    }
    for (int i = 0; i < cam->nList; i++) {
        tCameraTrack* t = cam->List[i];
        /* a new detection takes the lowest free slot; the others keep theirs */
        if (!t->Tracked || t->Slot >= 0)
            continue;
        int free = -1;
        for (int j = 0; j < cam->nObj && free < 0; j++)
            if (cam->Slots[j] == -1)
                free = j;
        if (free < 0) {
            Camera_ResetTrack(cam, t);   /* competes again as a new object */
            continue;
        }
        cam->Slots[free] = trackIdx(cam, t);
        t->Slot = free;
    }
    // Every record is emptied first, as the loop below writes just the occupied slots. Objects sit
    // at their slot number, so gaps can lie between them and nObj is a count, not an end index.
    if (out->Obj != nullptr)
        std::fill_n(out->Obj, cam->nObj, CameraObj_Empty);
    out->nObj = 0;
    for (int i = 0; i < cam->nList && out->Obj != nullptr && out->nObj < cam->nObj; i++) {
        tCameraTrack* t = cam->List[i];
        if (!t->Tracked || t->Slot < 0 || t->Item == nullptr)
            continue;
        const tSurroundingObj& it = *t->Item;
        tCameraObj& o = out->Obj[t->Slot];
        o.MBR = {t->MBR[0], t->MBR[1], t->MBR[2], t->MBR[3], t->MBR[4], t->MBR[5]};
        o.ObjID = it.ObjId;
        o.Type = objType(it);
        o.Facing = 0;
        o.LightState = 0;
        o.nVisPixels = t->nPixels;
        o.Confidence = t->Confidence;
        out->nObj++;
        const double tr[3] = {o.MBR.TR_X, o.MBR.TR_Y, o.MBR.TR_Z};
        if (o.Type == CameraObj_TLight) {
            double g[3];
            mul3(cam->Ori, tr, g);
            // The light's own x axis against the line of sight: a negative product means that it
            // faces the camera. From behind, the state stays 0.
            if (it.Rot[0] * g[0] + it.Rot[3] * g[1] + it.Rot[6] * g[2] < 0) {
                o.Facing = 1;
                // The state belongs to the controller, so the object number leads to the
                // controller's number and that to its index; if either step fails, the state stays
                // 0.
                const int ctrl = Env.Road ? RoadGetTrfLightCtrlId(Env.Road, it.ObjId) : -1;
                const int li = ctrl >= 0 ? TrfLight_GetIdxByObjId(ctrl) : -1;
                if (li >= 0 && li < TrfLight.nLights)
                    o.LightState = static_cast<int32_t>(TrfLight.Lights[li].State);
            }
        } else if (o.Type == CameraObj_TSign) {
            tRoadTrfSignInfo info;
            const bool ok = Env.Road != nullptr && RoadGetTrfSign(Env.Road, it.ObjId, &info) >= 0;
            CameraSensor_SignValues(&o, ok ? &info : nullptr, cam->Ori);
        }
    }
}

// Makes the shared context current with the resolution of the camera that created it. Before the
// first creation it returns false, and makeTargets then creates the context and makes it current
// itself.
bool Camera_Bind(void)
{
    if (cameraLib == nullptr || cameraContext == nullptr || cameraContextBad || ContextSensorIdx < 0
        || ContextSensorIdx >= CameraSensorCount)
        return false;
    const tCameraSensor& c = CameraSensor[ContextSensorIdx];
    if (!p_OSMesaMakeCurrent(cameraContext, cameraImage, CGL_UNSIGNED_BYTE, c.Resolution[0], c.Resolution[1])) {
        LogErrF(EC_Init, "%s: OSMesa making context current failed!", Module);
        cameraContextBad = 1;
        return false;
    }
    return true;
}

void Camera_Release(void)
{
    if (cameraLib != nullptr && cameraContext != nullptr)
        p_OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
}

// The order matters: area items before following, mounting position and orientation before the
// candidates, and rendering before detection. The result is 0 even if nothing was rendered.
int Camera_Update(tCameraSensor* cam, tCameraSensorOut* out)
{
    if (cam->SurrIdx >= 0)
        Surrounding_Update(cam->SurrIdx);
    Camera_Follow(cam);
    BodySensor_CalcKinSim(&cam->Mount);
    const tBodyFrame* fr = cam->Mount.Frame;
    static const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double* R = fr ? fr->Tr2Fr0 : I;
    // Mounting rotation followed by body rotation gives camera to global axes; drawBox uses its
    // transpose for the way back.
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            cam->Ori[3 * r + c] = R[3 * r] * cam->MountRot[c] + R[3 * r + 1] * cam->MountRot[3 + c]
                                  + R[3 * r + 2] * cam->MountRot[6 + c];
    Camera_Candidates(cam);
    Camera_Render(cam);
    Camera_Detect(cam, out);
    return 0;
}

int CameraSensor_Calc(void)
{
    if (CameraSensorCount <= 0)
        return 0;
    // The last start cycle binds the items without rendering; updates come during the simulation,
    // for each camera whose cycle is due.
    if (SimCore.State == SCState_StartLastCycle) {
        for (int i = 0; i < CameraSensorCount; i++)
            Camera_StartFollow(&CameraSensor[i]);
    } else if (SimCore.State == SCState_Simulate) {
        bool updated = false;
        for (int i = 0; i < CameraSensorCount; i++)
            if (SensorCycle_Tick(&CameraSensor[i].Cycle)) {
                // The context is bound once per call, at the first camera due, and serves the
                // others due in the same cycle.
                if (!updated)
                    Camera_Bind();
                updated = true;
                Camera_Update(&CameraSensor[i], &CameraSensorOut[i]);
            }
        /* the context is current only during the updates: the end and start threads that free
         * it must find it current in no other thread */
        if (updated)
            Camera_Release();
    }
    return 0;
}

/*
 * The camera sensor's own declarations: the rendering library's entry points and constants,
 * and the steps of an update that the tests call one by one.
 */
#ifndef KS_SENSORS_CAMERA_CAMERAINT_H
#define KS_SENSORS_CAMERA_CAMERAINT_H

#include "sensors/camera/CameraSensor.h"

#include <cstddef>

/* The OpenGL and OSMesa values the module passes (the library's headers are not needed). */
enum : unsigned {
    CGL_UNSIGNED_BYTE = 0x1401, CGL_FLOAT = 0x1406, CGL_RGBA = 0x1908, CGL_DEPTH_COMPONENT = 0x1902,
    CGL_LIGHTING = 0x0B50, CGL_LIGHT0 = 0x4000, CGL_FOG = 0x0B60, CGL_DEPTH_TEST = 0x0B71,
    CGL_CULL_FACE = 0x0B44, CGL_FRAMEBUFFER = 0x8D40, CGL_TEXTURE_2D = 0x0DE1,
    CGL_TEXTURE_WRAP_S = 0x2802, CGL_TEXTURE_WRAP_T = 0x2803, CGL_CLAMP_TO_EDGE = 0x812F,
    CGL_TEXTURE_MIN_FILTER = 0x2801, CGL_TEXTURE_MAG_FILTER = 0x2800, CGL_NEAREST = 0x2600,
    CGL_COLOR_ATTACHMENT0 = 0x8CE0, CGL_DEPTH_ATTACHMENT = 0x8D00, CGL_FRAMEBUFFER_COMPLETE = 0x8CD5,
    CGL_COLOR_BUFFER_BIT = 0x4000, CGL_DEPTH_BUFFER_BIT = 0x0100, CGL_QUAD_STRIP = 0x0008,
    CGL_QUADS = 0x0007, CGL_MODELVIEW_MATRIX = 0x0BA6, CGL_PROJECTION_MATRIX = 0x0BA7,
    CGL_VIEWPORT = 0x0BA2
};

using tOSMesaContext = void*;
extern tOSMesaContext (*p_OSMesaCreateContext)(unsigned format, tOSMesaContext share);
extern unsigned char (*p_OSMesaMakeCurrent)(tOSMesaContext ctx, void* buf, unsigned type, int w, int h);
extern void (*p_OSMesaDestroyContext)(tOSMesaContext ctx);
extern void (*p_glDeleteFramebuffers)(int n, const unsigned* fb);
extern void (*p_glDeleteTextures)(int n, const unsigned* tex);
extern void (*p_glBindFramebuffer)(unsigned target, unsigned fb);
extern void (*p_glBindTexture)(unsigned target, unsigned tex);
extern void (*p_glLoadIdentity)(void);
extern void (*p_glMultMatrixf)(const float* m);
extern void (*p_glTranslated)(double x, double y, double z);
extern void (*p_glFinish)(void);
extern void (*p_glClear)(unsigned mask);
extern void (*p_glGetDoublev)(unsigned pname, double* v);
extern void (*p_glGetIntegerv)(unsigned pname, int* v);
extern void (*p_glGetFloatv)(unsigned pname, float* v);
extern void (*p_glBegin)(unsigned mode);
extern void (*p_glColor3fv)(const float* c);
extern void (*p_glVertex3fv)(const float* v);
extern void (*p_glEnd)(void);
extern void (*p_glReadPixels)(int x, int y, int w, int h, unsigned fmt, unsigned type, void* data);
extern void (*p_glGenFramebuffers)(int n, unsigned* fb);
extern void (*p_glGenTextures)(int n, unsigned* tex);
extern void (*p_glTexParameteri)(unsigned target, unsigned pname, int v);
extern void (*p_glTexImage2D)(unsigned target, int level, int ifmt, int w, int h, int border, unsigned fmt,
                              unsigned type, const void* data);
extern void (*p_glFramebufferTexture2D)(unsigned target, unsigned att, unsigned textarget, unsigned tex, int level);
extern unsigned (*p_glCheckFramebufferStatus)(unsigned target);
extern void (*p_glDisable)(unsigned cap);
extern void (*p_glEnable)(unsigned cap);
extern void (*p_glMultMatrixd)(const double* m);
extern void (*p_glViewport)(int x, int y, int w, int h);

extern void* cameraLib;               /* the loaded library, NULL none */
extern tOSMesaContext cameraContext;  /* NULL none */
extern int cameraContextBad;          /* the context failed in this run: no rendering */
extern unsigned char* cameraImage;    /* the context's colour buffer, made at set-up */
extern tRand cameraRand;

/* The library of the simulation parameters (see Camera_LibPath), with its entry points:
 * 0, or -1 logged and nothing loaded. */
int  Camera_LoadLib(void);
void Camera_UnloadLib(void);
/* The path to load: "Sensor.Camera.LibPath.linux64", else "Sensor.Camera.LibPath" (relative
 * to the project folder), else <installation>/lib/libOSMesa.so.8 when it exists, else the
 * loader's search for "libOSMesa.so.8". */
void Camera_LibPath(char* buf, size_t size);

/* The context made current in the calling thread for the updates of a cycle (false: none to
 * render with), and released after them. */
bool Camera_Bind(void);
void Camera_Release(void);

/* Steps of CameraSensor_Calc for one camera. */
void Camera_ResetTrack(tCameraSensor* cam, tCameraTrack* t);
void Camera_StartFollow(tCameraSensor* cam);
void Camera_Follow(tCameraSensor* cam);
int  Camera_Update(tCameraSensor* cam, tCameraSensorOut* out);
/* Renders the listed candidates and counts their pixels (steps 4 to 11); 0, -1 without a
 * usable context. */
int  Camera_Render(tCameraSensor* cam);
/* Detection, tracking, the sort, slots and output (steps 12 to 17). */
void Camera_Detect(tCameraSensor* cam, tCameraSensorOut* out);
/* Candidates of the update (step 7). */
void Camera_Candidates(tCameraSensor* cam);
/* The list sorted by DistSq ascending; equal distances by list position. */
void Camera_SortList(tCameraTrack** list, int n);
/* The eight corners of an item's box in global coordinates, two rings (even bottom, odd top). */
void Camera_BoxCorners(const tSurroundingObj* it, double c[8][3]);
/* The weather factor of the camera at the environment's rain and fog. */
double Camera_Weather(const tCameraSensor* cam);
/* The polar method's normal sample from the module generator. */
double Camera_Normal(void);

#endif

/*
 * Object envelopes: the rectangular faces around a traffic object (or the ego vehicle) in its own
 * frame, either the six faces of the body box or the vertical faces over a user-given 2D contour,
 * and their copy in the global frame that the owner refreshes whenever the object moves.
 *
 * Object frame: origin at the rear end of the body, mid width and mid height; x forward, y left,
 * z up. Contour points run from the rear centre to the left side, forward, and back along the
 * right side, so that the left normal of every edge points outward.
 *
 * Threads: the owner builds and frees an envelope in the test-run start and end threads and
 * updates the global copy in its own cycle (main thread). Nothing here is shared.
 */
#ifndef KS_TRAFFIC_CONTOUR_H
#define KS_TRAFFIC_CONTOUR_H

#include <cstdint>

struct tInfo;

enum { CONTOUR_MAX_POINTS = 200 };

enum tContourKind { ContourKind_Cuboid = 0, ContourKind_User = 1 };

struct tContourFace {
    int32_t No;                /* face number */
    double  p[3];              /* m, start of the face's centre line */
    double  u[3];              /* unit, along the face towards the next face's start */
    double  v[3];              /* unit, second face axis (side faces (0, 0, -1)) */
    double  n[3];              /* unit, outward normal u x v */
    double  Len;               /* m, length along u */
    double  HalfExt;           /* m, half extent along v */
    /* corners, global copy only; "end" is the next face's p */
    double  CornerEndP[3];     /* end + v*HalfExt */
    double  CornerStartP[3];   /* p + v*HalfExt */
    double  CornerStartM[3];   /* p - v*HalfExt */
    double  CornerEndM[3];     /* end - v*HalfExt */
};

struct tContour {
    int32_t Kind;              /* tContourKind */
    int32_t nFaces;
    double  Radius;            /* m, set by the owner */
    tContourFace* Faces;       /* nFaces entries (heap, owned; Contour_Free) */
};

/* Reads prefix + "Contour" (rows of x y, m) and prefix + "Contour.Mirror" (default 1). Without
 * the Contour key 0 with the contour untouched (the caller builds a cuboid). Otherwise Kind 1,
 * the faces built, *length and *width replaced by the contour's extents (a single row (0, 0)
 * gives no faces and keeps them), 0; -1 after one logged error. */
int  Contour_Read(tInfo* inf, tContour* c, const char* name, const char* prefix, double* length,
                  double* width, double height);
/* The six faces of a box of length, width and height (m); Kind stays 0. 0 or -1. */
int  Contour_NewCuboid(tContour* c, const char* name, double length, double width, double height);
/* The global copy g (same face count, No, Len and HalfExt copied by its owner) for the rotation
 * R (object to global, row-major) and the object-frame origin t (m). No allocation. */
void Contour_Update(const tContour* c, tContourFace* g, const double R[9], const double t[3]);
/* Frees the faces; the record is zeroed. NULL accepted. */
void Contour_Free(tContour* c);
/* A zeroed face array of n entries (the global copy), NULL when memory runs out or n is 0. */
tContourFace* Contour_NewFaces(int n);
void Contour_FreeFaces(tContourFace* f);

#endif

/*
 * roadProject.h: conversions between global x, y and reference-line coordinates (s along the
 * line, t lateral, positive to the left) on the cubic pieces of a reference line: the Newton
 * projection of a point on one piece, the search over the pieces of a line, the forward
 * evaluation from (s, t) and the curvature of a piece or of a curve beside it.
 *
 * A piece is x(u), y(u) cubic in its local parameter u in [0, piece length] with the
 * unnormalised left normal n(u) = (-y'(u), x'(u)) stored beside them.
 *
 * Threads: nothing here writes; these are the inner loop of every evaluation the main thread
 * runs each cycle (no allocation, no messages), and read only records that change while a road
 * is built (test-run start thread), never at the same time.
 */
#ifndef KS_ROAD_EVAL_ROADPROJECT_H
#define KS_ROAD_EVAL_ROADPROJECT_H

#include "road/geometry/roadRefLine.h"

/* tRoadBumpInterval: every record searched by roadSIntervalFind begins with its start and end
 * s. */
#include "road/geometry/roadBump.h"

struct tRoadLink;
struct tRoadNode1D;

/* Foot point of p on a piece by Newton's method from u0: the number of residual evaluations
 * (>= 1) with u and the signed lateral distance t; -1 when it does not converge, -2 when t
 * lies outside the piece's lateral bounds widened by band (low side band[0], high band[1]). */
int  roadSegProjectPoint(const tRoadRefLinePiece* piece, int maxIter, double tol,
                         const double band[2], double u0, const double p[2], double* u, double* t);
/* What roadSegProjectPoint computes first for any point: the piece's point and left normal at
 * u = 0 and u = ds (x, y, nx, ny each), kept with the bits of ds and the coefficients they were
 * computed from. A handle keeps one for its current piece; zero-filled it holds nothing. */
struct tRoadSegEnds {
    int32_t Valid;
    /* A straight piece: x[2], x[3], y[2], y[3] +0, x[1], y[1] finite, neither -0 nor both 0;
     * its derivative at any finite u is then (x[1], y[1]) to the bit, and so is the unit
     * tangent: Tan divided by the length, TanR times its reciprocal. */
    int8_t  Straight;
    /* A constant normal: nx[1], nx[2], ny[1], ny[2] zeros of either sign, nx[0], ny[0] finite;
     * at any finite u the normal is then (nx[0], ny[0]) but for the sign of a zero, which the
     * foot's lateral distance does not read. Its length, the component t is divided by (0: x,
     * 1: y) and whether the normal is too short to give one (Foot* of the projection). */
    int8_t  ConstNormal;
    int8_t  FootAxis;
    int8_t  FootNone;
    /* The piece and the road's finish (tRoad FinishSerial) the record was last found to hold:
     * a piece changes only while its road is not finished, so in the same finish the record
     * holds without comparing the bits again (no piece when it was checked without one). */
    uint32_t Finish;
    const tRoadRefLinePiece* Piece;
    /* The piece the record was last checked against, in the handle's current evaluation only
     * (the evaluation's start clears it). */
    const tRoadRefLinePiece* For;
    double FootLen;
    double End[2][4];     /* at u = 0 and at u = ds */
    /* x[1] x[1] + y[1] y[1]: for a straight piece the square of its derivative, which the
     * projection's Newton step takes from here */
    double TanSq;
    double Tan[2], TanR[2];
    /* What a projection reads first (above) comes first; the key only where the piece is not
     * the one held. */
    double Key[15];       /* ds, x[4], y[4], nx[3], ny[3] */
};
/* roadSegProjectPoint with the end data taken from ends where it was computed from the same
 * bits of the piece, computed into it otherwise; the same results to the bit. With finish, the
 * piece's road's FinishSerial (0: not known), a record last found to hold for this piece in
 * that finish is taken without the comparison. */
int  roadSegProjectPointEnds(const tRoadRefLinePiece* piece, tRoadSegEnds* ends, int maxIter,
                             double tol, const double band[2], double u0, const double p[2],
                             double* u, double* t, uint32_t finish = 0);
int  roadSegProjectPointStd(const tRoadRefLinePiece* piece, double u0, const double p[2],
                            double* u, double* t);     /* tolerance 1e-6, 15 evaluations */
int  roadSegProjectPointQuick(const tRoadRefLinePiece* piece, double u0, const double p[2],
                              double* u, double* t);   /* tolerance 1e-5, 10 evaluations */

/* s and t of p on a line: 0 found, -1 not found (piece index -1). margin < 0: no lateral check;
 * s0: start s (search around it, also backwards); sMin, sMax: the accepted s window. */
int  roadRefLineCalcST(const tRoadRefLine* rl, const double p[2], double* s, double* t,
                       double margin, int maxIter, double tol, const double* s0,
                       const double* sMin, const double* sMax, int* pieceIdx);

/* A walk along s on one reference line: the piece and the elevation piece of the last point,
 * with the bounds of the s for which a search from scratch finds them again, so that the next
 * point takes them without a search and with the same result. Start it as {}; it starts again
 * by itself on another line, and holds only while the line is unchanged. */
struct tRoadRefLineWalk {
    const tRoadRefLine* Line;
    const tRoadRefLinePiece* Piece;   /* NULL: none kept */
    double PieceHolds[4];             /* s >= [0], s < [1], not within 1e-9 of [2] or [3] */
    const tRoadNode1D* Elev;          /* NULL: none kept */
    double ElevHolds[3];              /* s >= [0], s <= [1], s < [2] */
    double Held[2];                   /* both hold for s in [0, 1] (a box walk's, emptied by a
                                       * search; read only while Line is the walk's line) */
    int32_t PieceIdx = -1;            /* the line's piece found last, -1 none */
};

/* Point, height, surface normal (or NULL) and unit direction at (s, t); -1 when s lies outside
 * the pieces. The link form evaluates the link's reference line. A walk along s passes its
 * `walk`: the same points, the pieces kept from the last point where they still hold. */
int  roadRefLineCalcXYZ(tRoad* road, const tRoadRefLine* rl, double s, double t, double xyz[3],
                        double normal[3], double dir[3], tRoadRefLineWalk* walk = nullptr);
/* Widens box (min x y z, max x y z) by the line's points (t 0, where they evaluate) at
 * s = start, start + step, ... (the last step ends at end) up to the first s at end or more
 * than maxSpan past start, and returns that s. */
double roadRefLineBox(tRoad* road, const tRoadRefLine* rl, double start, double end, double step,
                      double maxSpan, double box[6], tRoadRefLineWalk* walk);
int  roadEvalLinkCalcXYZ(tRoad* road, const tRoadLink* link, double s, double t, double xyz[3],
                         double normal[3], double dir[3]);

int  roadSegCalcXY(const tRoadRefLinePiece* piece, double u, double t, double xy[2],
                   double tangent[2]);
/* The piece holding s, searched from the index given (any value serves as a first guess): 0
 * with s in [start - 1e-9, end - 1e-9) of that piece (a border belongs to the later piece, the
 * last piece holds s up to its end + 1e-9), or -1 with index -1 when s lies outside the line. */
int  roadSegIndexTrack(const tRoadRefLine* rl, double s, int* idx);
/* out[0] left, out[1] right road edge t of the line's link at s; -1 without link or edge. */
int  roadRefLineGetBordersT(tRoad* road, const tRoadRefLine* rl, double s, double out[2]);

double roadSegCurvature(const tRoadRefLinePiece* piece, double u);
/* Curvature of the curve at offset w(b) (cubic w[0..3], b running with u) along the normal. */
double roadSegOffsetCurvature(const tRoadRefLinePiece* piece, double u, const double w[4],
                              double b);

/* 0 when s lies in [s0 - 1e-9, s1 + 1e-9], -1 below, 1 above. */
int  roadSIntervalCmp(double s, const tRoadBumpInterval* interval);
/* Index of the record holding s: 0, or -1 (index -1). */
int  roadSIntervalFind(const tRoadBumpInterval* records, int count, double s, int* idx);

#endif

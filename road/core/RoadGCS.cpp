/*
 * RoadGCS.cpp: the geographic coordinate system of a road and the stand-alone converter.
 *
 * A record ties one local point to one WGS84 point and converts either by a flat-earth
 * approximation around it or by the Gauss-Krueger projection in 3 degree zones. The series
 * coefficients are the library's own rounded values; stored road files and their coordinates
 * depend on them, so they are kept as they are. The road owns at most one record (tRoad.GCS);
 * only the main thread touches it.
 */
#include "road/core/roadGCS.h"
#include "road/core/roadInt.h"

#include <cmath>
#include <cstdlib>

namespace {

// Converts points between geographic and local road coordinates in both directions. Creating a
// record stores the reference pair in radians and precomputes what its projection needs, so each
// later conversion only reads the record. Degrees appear at the public functions alone: these
// convert at the boundary and pass radians to the internal routines, which choose the formula by
// the record's projection. The road functions at the end wrap the stand-alone converter, add the
// check for a missing record and turn its failures into ROAD_ERR_NO_GCS.
constexpr double kPi = 3.14159265358979323846;
constexpr double kDegPerRad = 57.29577951308232;
constexpr double kA = 6378137.0;                 /* m, semi-major axis */
constexpr double kE2 = 0.006694380004260827;     /* first eccentricity squared */
constexpr double kA1mE2 = 6335439.327202764;     /* m, a (1 - e^2) */

/* Into (-pi, pi]. */
double reduceLon(double lon)
{
    // fmod keeps the sign of its first argument, so r lies within one turn either side of zero and
    // a single shift is enough. For example 190 degrees becomes -170, and 350 becomes -10.
    double r = std::fmod(lon, 2.0 * kPi);
    if (std::fabs(r) > kPi)
        r = r > 0 ? r - 2.0 * kPi : r + 2.0 * kPi;
    return r;
}

// Takes geoRef as latitude and longitude in degrees, then altitude. Returns a heap record that the
// caller must release, or null for a projection other than 0 or 1 or when memory runs out.
tRoadGCS* gcsNew(const double localRef[3], const double geoRef[3], int projection)
{
    if (projection != 0 && projection != 1)
        return nullptr;
    auto* gcs = static_cast<tRoadGCS*>(std::calloc(1, sizeof(tRoadGCS)));
    if (gcs == nullptr)
        return nullptr;
    gcs->projection = projection;
    gcs->x0 = localRef[0];
    gcs->y0 = localRef[1];
    gcs->z0 = localRef[2];
    gcs->lat0 = geoRef[0] * kPi / 180.0;
    gcs->lon0 = reduceLon(geoRef[1] * kPi / 180.0);
    gcs->alt0 = geoRef[2];
    // The flat-earth setup reads lat0, so it has to follow the assignments above. The projection
    // coefficients below stay zero in such a record.
    if (projection == 0) {
        roadGCSFlatEarthInit(gcs);
        return gcs;
    }
    // Ellipsoid values for the projection: c is the polar radius of curvature, ep2 the second
    // eccentricity squared, n the third flattening. alpha to zeta are the coefficients of the
    // meridian arc length used going forward; alphaF is the matching mean radius used going back.
    gcs->c = 6399593.625803977;
    gcs->ep2 = 0.006739496756586903;
    gcs->n = 0.0016792203899373642;
    gcs->alphaF = 6367449.145800845;
    gcs->alpha = 6367449.145859728;
    gcs->beta = -16038.508647801098;
    gcs->gamma = 16.83261322893543;
    gcs->delta = -0.02198443543132107;
    gcs->epsilon = 3.11414140215684e-5;
    gcs->zeta = -4.704495405157789e-8;
    /* Truncation, not rounding: zones of negative longitudes are those of the stored files. */
    const double lonDeg = gcs->lon0 * kDegPerRad;
    // The zone number counts 3 degree steps to the nearest central meridian. With longitude 10.7
    // the division gives 3, the remainder 1.7 reaches 1.5 and the zone becomes 4, meridian 12;
    // with 10.0 the remainder is 1.0 and it stays 3, meridian 9.
    gcs->zone = static_cast<int>(std::trunc(std::trunc(lonDeg) / 3.0));
    if (std::fmod(lonDeg, 3.0) >= 1.5)
        gcs->zone += 1;
    const double ref[3] = {gcs->lat0, gcs->lon0, gcs->alt0};
    double unused[3];
    // Projects the reference point itself to fill eastRef and northRef. This must come last,
    // because it uses the zone and all coefficients; with setRef 1 the output array is not
    // written.
    roadGCSGeoToGK(gcs, ref, unused, 1);
    return gcs;
}

void toRad(const double geo[3], double out[3])
{
    out[0] = geo[0] * kPi / 180.0;
    out[1] = geo[1] * kPi / 180.0;
    out[2] = geo[2];
}

} // namespace

// Computes the radii of curvature at the reference latitude, N0 across the meridian and M0 along
// it. They turn small angle differences into metres and depend on lat0 only, so they must be
// computed again if lat0 changes. At the equator w is 1, which gives N0 = kA and M0 = kA1mE2.
void roadGCSFlatEarthInit(tRoadGCS* gcs)
{
    const double s = std::sin(gcs->lat0);
    const double w = 1.0 - kE2 * s * s;
    gcs->N0 = kA / std::sqrt(w);
    gcs->M0 = kA1mE2 / (w * std::sqrt(w));
    gcs->cosLat0 = std::cos(gcs->lat0);
}

// Projects a point given in radians with the record's own zone, even if the point lies nearer
// another meridian, so local coordinates do not jump at a zone border. With setRef nonzero the
// result becomes the record's reference; otherwise local receives the offset from that reference.
void roadGCSGeoToGK(tRoadGCS* gcs, const double geo[3], double local[3], int setRef)
{
    const double phi = geo[0];
    double lam = std::fmod(geo[1], 2.0 * kPi);
    if (lam < 0)
        lam += 2.0 * kPi;
    /* Reduced around the central meridian: west of 0 the longitude in [0, 2pi) would put l near
     * 2pi, far outside the range of the series. East of 0 this changes nothing. */
    const double l = reduceLon(lam - gcs->zone * 3.0 * (kPi / 180.0));
    const double t = std::tan(phi), t2 = t * t;
    const double cp = std::cos(phi), sp = std::sin(phi);
    const double eta2 = gcs->ep2 * cp * cp;
    const double N = gcs->c / std::sqrt(1.0 + eta2);
    const double l2 = l * l, c2 = cp * cp, c3 = c2 * cp;
    // Easting carries the zone number in the millions and a false easting of 500 km: on the
    // central meridian of zone 4 it is 4500000. gkToGeo has to remove the same two terms.
    const double E = gcs->zone * 1000000.0 + 500000.0 +
                     N * l *
                         (cp + l2 * c3 *
                                   (0.166667 * (1.0 - t2 + eta2) +
                                    0.008333 * l2 * c2 *
                                        (5.0 - 18.0 * t2 + t2 * t2 + 14.0 * eta2 -
                                         58.0 * t2 * eta2 + 13.0 * eta2 * eta2 -
                                         64.0 * t2 * eta2 * eta2)));
    // Length of the meridian arc from the equator to phi, which is the northing of a point on the
    // central meridian. The terms in l2 below add the share for points beside it.
    const double B = gcs->alpha * phi + gcs->beta * std::sin(2 * phi) +
                     gcs->gamma * std::sin(4 * phi) + gcs->delta * std::sin(6 * phi) +
                     gcs->epsilon * std::sin(8 * phi) + gcs->zeta * std::sin(10 * phi);
    const double Nn =
        B + N * l2 *
                (0.5 * t * c2 +
                 0.041667 * sp * c3 * l2 * (5.0 - t2 + 9.0 * eta2 + 4.0 * eta2 * eta2));
    if (setRef) {
        gcs->eastRef = E;
        gcs->northRef = Nn;
        return;
    }
    local[0] = E - gcs->eastRef + gcs->x0;
    local[1] = Nn - gcs->northRef + gcs->y0;
    local[2] = geo[2] - gcs->alt0 + gcs->z0;
}

// Expects radians and may rewrite geo[1] with the reduced longitude, so callers pass an array they
// can let change. Returns -1 for an unknown projection, leaving local untouched.
int roadGCSGeoToLocal(const tRoadGCS* gcs, double geo[3], double local[3])
{
    if (gcs->projection == 0) {
        geo[1] = reduceLon(geo[1]);
        // The difference is reduced a second time so that a road across the 180 degree meridian
        // stays in one piece: lon0 = 179 and a point at -179 give -358, which becomes 2 degrees.
        const double d = reduceLon(geo[1] - gcs->lon0);
        const double h = geo[2];
        local[0] = d * (gcs->N0 + h) * gcs->cosLat0 + gcs->x0;
        local[1] = (gcs->M0 + h) * (geo[0] - gcs->lat0) + gcs->y0;
        local[2] = h - gcs->alt0 + gcs->z0;
        return 0;
    }
    if (gcs->projection == 1) {
        // The cast only serves the shared signature: with setRef 0 the record is read and not
        // written.
        roadGCSGeoToGK(const_cast<tRoadGCS*>(gcs), geo, local, 0);
        return 0;
    }
    return -1;
}

namespace {

/* The transverse-Mercator part of roadGCSLocalToGeo (projection 1). */
int gkToGeo(const tRoadGCS* gcs, const double local[3], double geo[3])
{
    const double x = local[0], y = local[1], z = local[2];
    const double n = gcs->n;
    // Inverts the meridian arc: the full northing over the mean radius gives a first angle, and
    // the sine series in n turns it into the footpoint latitude pf, the latitude on the central
    // meridian with the same northing. The terms below are expanded around pf.
    const double mu = (gcs->northRef + y - gcs->y0) / gcs->alphaF;
    const double pf = mu + 1.5 * (n - 0.5625 * n * n * n) * std::sin(2 * mu) +
                      1.3125 * n * n * std::sin(4 * mu) + 1.572916667 * n * n * n * std::sin(6 * mu);
    const double t = std::tan(pf), t2 = t * t;
    const double cf = std::cos(pf);
    const double eta2 = gcs->ep2 * cf * cf;
    const double Nf = gcs->c / std::sqrt(1.0 + eta2);
    const double Mf = Nf / (1.0 + eta2);
    // Distance in metres from the central meridian, found by restoring the reference easting and
    // taking off the false easting and the zone prefix.
    const double X = gcs->eastRef - gcs->x0 + x - 500000.0 - gcs->zone * 1000000.0;
    const double X2 = X * X, X3 = X2 * X, X4 = X2 * X2, X5 = X4 * X;
    const double Nf3 = Nf * Nf * Nf;
    // The factor 0.05235987755982989 is 3 degrees in radians, so the first term is the central
    // meridian of the zone.
    double lam = gcs->zone * 0.05235987755982989 + X / (Nf * cf) -
                 X3 * (1.0 + 2.0 * t2 + eta2) / (6.0 * Nf3 * cf) +
                 X5 * (5.0 + 6.0 * eta2 + 28.0 * t2 + 24.0 * t2 * t2 + 8.0 * t2 * eta2) /
                     (120.0 * Nf3 * Nf * Nf * cf);
    if (std::fabs(lam) > kPi)
        lam += lam > 0 ? -2.0 * kPi : 2.0 * kPi;
    // The footpoint latitude is corrected by even powers of X, so points equally far east and west
    // of the central meridian get the same latitude. At X = 0 it is pf itself.
    geo[0] = pf - t * X2 / (2.0 * Nf * Mf) +
             t * X4 * (5.0 + 3.0 * t2 + eta2 - 4.0 * eta2 * eta2 - 9.0 * t2 * eta2) /
                 (24.0 * Nf3 * Mf);
    geo[1] = lam;
    geo[2] = gcs->alt0 + z - gcs->z0;
    return 0;
}

/* The body of roadGCSLocalToGeo, inline where the car's road sensor converts its point each
 * cycle. */
inline int localToGeo(const tRoadGCS* gcs, const double local[3],
                      double geo[3])
{
    if (gcs->projection == 0) {
        const double x = local[0], y = local[1], z = local[2];
        /* The local z stands in for the altitude: exact round trip when alt0 = z0. */
        geo[0] = (y - gcs->y0) / (gcs->M0 + z) + gcs->lat0;
        // Inverse of the easting formula in roadGCSGeoToLocal. The division by cosLat0 widens the
        // longitude step as the reference moves away from the equator.
        geo[1] = (x - gcs->x0) / ((gcs->N0 + z) * gcs->cosLat0) + gcs->lon0;
        geo[2] = z + gcs->alt0 - gcs->z0;
        return 0;
    }
    if (gcs->projection != 1)
        return -1;
    return gkToGeo(gcs, local, geo);
}

} // namespace

int roadGCSLocalToGeo(const tRoadGCS* gcs, const double local[3], double geo[3])
{
    return localToGeo(gcs, local, geo);
}

// ---------------------------------------------------------------------------------------------
// Stand-alone converter
// ---------------------------------------------------------------------------------------------

tRoadGCS* RoadGCSNew(const double localRef[3], const double geoRef[3], int projection)
{
    return gcsNew(localRef, geoRef, projection);
}

void RoadGCSDelete(tRoadGCS* gcs)
{
    // Accepts null, which RoadDeleteGCS relies on for a road without a record.
    std::free(gcs);
}

int RoadGCSGeoToFr0(const tRoadGCS* gcs, const double geo[3], double local[3])
{
    if (gcs == nullptr)
        return -1;
    // Works on a copy, since roadGCSGeoToLocal may change the longitude it is given and the
    // caller's array is const.
    double g[3];
    toRad(geo, g);
    return roadGCSGeoToLocal(gcs, g, local);
}

int RoadGCSFr0ToGeo(const tRoadGCS* gcs, const double local[3], double geo[3])
{
    if (gcs == nullptr)
        return -1;
    // Converts into a temporary first, so geo keeps its old content when the conversion fails.
    double g[3];
    if (localToGeo(gcs, local, g) != 0)
        return -1;
    geo[0] = g[0] * kDegPerRad;
    geo[1] = g[1] * kDegPerRad;
    geo[2] = g[2];
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Coordinate system of a road (a NULL handle answers as a road without one)
// ---------------------------------------------------------------------------------------------

int RoadSetGCS(tRoad* road, int projection, const double localRef[3], const double geoRef[3])
{
    if (road == nullptr)
        return ROAD_ERR_NO_GCS;
    if (road->GCS != nullptr) {
        // Only replacing an existing record is refused in this state; a road without one can still
        // receive its first.
        if (road->StateFlags == 0x2) {
            roadMsgAdd(road, -2, 2, "Setting GCS ignored - changing GCS settings not allowed");
            return -1;
        }
        RoadGCSDelete(road->GCS);
        road->GCS = nullptr;
    }
    // The kind is stored before it is checked, and any previous record is already gone here. An
    // unsupported projection therefore leaves the road without a record but with the new kind.
    road->GCSKind = projection;
    if (projection != 0 && projection != 1)
        return ROAD_ERR_NO_GCS;
    road->GCS = gcsNew(localRef, geoRef, projection);
    return road->GCS != nullptr ? 0 : ROAD_ERR_NO_GCS;
}

// Either output may be null and is then skipped. The reference is given back in degrees, in the
// order RoadSetGCS takes it.
int RoadGetGCS(tRoad* road, int* projection, double localRef[3], double geoRef[3])
{
    if (road == nullptr || road->GCS == nullptr)
        return ROAD_ERR_NO_GCS;
    const tRoadGCS* g = road->GCS;
    if (projection != nullptr)
        *projection = g->projection;
    if (localRef != nullptr) {
        localRef[0] = g->x0;
        localRef[1] = g->y0;
        localRef[2] = g->z0;
    }
    if (geoRef != nullptr) {
        geoRef[0] = g->lat0 * kDegPerRad;
        geoRef[1] = reduceLon(g->lon0) * kDegPerRad;
        geoRef[2] = g->alt0;
    }
    return 0;
}

// Without a record this just notes the kind. Once a record exists its projection is fixed: asking
// for the same kind succeeds, another one is reported and refused.
int RoadSetGCSMode(tRoad* road, int kind)
{
    if (road == nullptr)
        return -1;
    if (road->GCS == nullptr) {
        road->GCSKind = kind;
        return 0;
    }
    if (road->GCS->projection == kind)
        return 0;
    roadMsgAdd(road, -2, 2, "Setting GCS mode ignored - changing GCS mode not allowed");
    return -1;
}

int RoadGetGCSMode(const tRoad* road)
{
    return road != nullptr ? road->GCSKind : -1;
}

void RoadDeleteGCS(tRoad* road)
{
    if (road == nullptr)
        return;
    RoadGCSDelete(road->GCS);
    // Clearing the pointer makes later conversions answer ROAD_ERR_NO_GCS instead of using freed
    // memory. GCSKind is kept, so RoadGetGCSMode still returns the last kind.
    road->GCS = nullptr;
}

int RoadGCSToFr0(tRoad* road, const double geo[3], double local[3])
{
    if (road == nullptr || road->GCS == nullptr)
        return ROAD_ERR_NO_GCS;
    return RoadGCSGeoToFr0(road->GCS, geo, local) == 0 ? 0 : ROAD_ERR_NO_GCS;
}

int RoadFr0ToGCS(tRoad* road, const double local[3], double geo[3])
{
    if (road == nullptr || road->GCS == nullptr)
        return ROAD_ERR_NO_GCS;
    return RoadGCSFr0ToGeo(road->GCS, local, geo) == 0 ? 0 : ROAD_ERR_NO_GCS;
}

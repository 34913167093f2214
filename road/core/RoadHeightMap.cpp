/*
 * RoadHeightMap.cpp: a terrain height grid over a local rectangle, filled from 5 degree tiles
 * "srtm_lon%d_lat%d.bin" (64-byte big-endian header, big-endian int16 heights, row-major from
 * the south-west corner), and its interpolating lookup.
 *
 * Tiles are outside data: every header is checked (equal counts, n >= 2, a finite cell that
 * matches 5/(n - 1)) and every read stays inside the tile's samples; a bad tile fails the load
 * with -1. The map belongs to its owner's thread.
 */
#include "road/core/roadGCS.h"
#include "road/core/roadInt.h"
#include "road/core/RoadSpline.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

int32_t beInt32(const unsigned char* p)
{
    return static_cast<int32_t>((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) |
                                (uint32_t(p[2]) << 8) | uint32_t(p[3]));
}

double beDouble(const unsigned char* p)
{
    uint64_t u = 0;
    for (int i = 0; i < 8; i++)
        u = (u << 8) | p[i];
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

/* Tile header as read, in radians. */
struct Tile {
    FilePtr file;
    int     n = 0, rows = 0;
    double  lon = 0, lat = 0, cell = 0;
};

std::string tileName(const char* dir, double lonRad, double latRad)
{
    const int lonDeg = 5 * static_cast<int>(std::floor(lonRad * 180.0 / kPi / 5.0));
    const int latDeg = 5 * static_cast<int>(std::floor(latRad * 180.0 / kPi / 5.0));
    char buf[64];
    std::snprintf(buf, sizeof buf, "/srtm_lon%d_lat%d.bin", lonDeg, latDeg);
    return std::string(dir != nullptr ? dir : ".") + buf;
}

/* -1: cannot open; else the header's result. */
int openTile(const std::string& name, Tile& t)
{
    t.file.reset(Plat_OpenRegular(name.c_str(), PLAT_INPUT_FILE_MAX, nullptr));
    if (!t.file)
        return -2;
    return roadHMReadTileHeader(t.file.get(), &t.n, &t.rows, &t.lon, &t.lat, &t.cell);
}

/* Reads count samples of row r from column c on; -1 when they lie outside the tile's samples or
 * cannot be read. */
int readSamples(const Tile& t, int c, int r, int count, int16_t* out)
{
    if (c < 0 || r < 0 || count < 0 || c + int64_t(count) > t.n || r >= t.rows)
        return -1;
    const int64_t off = 64 + 2 * (int64_t(c) + int64_t(t.n) * r);
    if (fseeko(t.file.get(), static_cast<off_t>(off), SEEK_SET) != 0)
        return -1;
    std::vector<unsigned char> buf(size_t(count) * 2);
    if (count > 0 && std::fread(buf.data(), 1, buf.size(), t.file.get()) != buf.size())
        return -1;
    for (int i = 0; i < count; i++)
        out[i] = static_cast<int16_t>((uint16_t(buf[2 * i]) << 8) | buf[2 * i + 1]);
    return 0;
}

int truncInt(double v)
{
    /* Grid indices of outside data: out-of-range values become an index no grid has. */
    if (!(v > -1e9 && v < 1e9))
        return v > 0 ? 1000000000 : -1000000000;
    return static_cast<int>(std::trunc(v));
}

} // namespace

int roadHMReadTileHeader(FILE* file, int* n, int* rows, double* originLon, double* originLat,
                         double* cell)
{
    unsigned char h[32];
    if (file == nullptr || std::fseek(file, 0, SEEK_SET) != 0 ||
        std::fread(h, 1, sizeof h, file) != sizeof h)
        return -1;
    const int32_t cols = beInt32(h), nrows = beInt32(h + 4);
    const double lon = beDouble(h + 8), lat = beDouble(h + 16), c = beDouble(h + 24);
    /* n below 2 would divide by zero; a non-finite cell or origin would pass every check. */
    if (cols != nrows || cols < 2 || !std::isfinite(c) || !std::isfinite(lon) ||
        !std::isfinite(lat) || std::fabs(c - 5.0 / (cols - 1)) > 1e-9)
        return -1;
    const double exact = 5.0 / (cols - 1);
    *n = cols;
    *rows = nrows;
    *cell = exact * kPi / 180.0;
    *originLon = std::floor(lon + exact) * kPi / 180.0;
    *originLat = std::floor(lat + exact) * kPi / 180.0;
    return 0;
}

tRoadHM* RoadHMNew(const char* dir, const double geoRef[3], const double localRef[3])
{
    std::string found;
    if (dir == nullptr) {
        if (RoadDataDirs == nullptr)
            return nullptr;
        for (char** d = RoadDataDirs; *d != nullptr; d++) {
            std::string cand = std::string(*d) + "/HM";
            if (access(cand.c_str(), R_OK) == 0) {
                found = cand;
                break;
            }
        }
    }
    auto* hm = static_cast<tRoadHM*>(std::calloc(1, sizeof(tRoadHM)));
    if (hm == nullptr)
        return nullptr;
    hm->voidValue = -9999;
    const char* use = dir != nullptr ? dir : (found.empty() ? nullptr : found.c_str());
    if (use != nullptr)
        hm->dir = strdup(use);
    hm->gcs = RoadGCSNew(localRef, geoRef, 0);
    if (hm->gcs == nullptr || (use != nullptr && hm->dir == nullptr)) {
        RoadHMDelete(&hm);
        return nullptr;
    }
    return hm;
}

void RoadHMDelete(tRoadHM** hm)
{
    if (hm == nullptr || *hm == nullptr)
        return;
    std::free((*hm)->grid);
    std::free((*hm)->dir);
    RoadGCSDelete((*hm)->gcs);
    std::free(*hm);
    *hm = nullptr;
}

int RoadHMLoad(tRoadHM** phm)
{
    if (phm == nullptr || *phm == nullptr || (*phm)->gcs == nullptr)
        return -1;
    tRoadHM* hm = *phm;
    tRoadGCS* S = hm->gcs;

    /* 1. The tile that holds the reference point. */
    Tile ref;
    const std::string refName = tileName(hm->dir, S->lon0, S->lat0);
    int rv = openTile(refName, ref);
    if (rv == -2) {
        std::printf("HM - Missing data file (%s)", refName.c_str());
        std::fflush(stdout);
        return -1;
    }
    if (rv != 0)
        return rv;

    /* 2. Height at the reference point: the map's local z is the altitude. */
    const int e = truncInt((S->lon0 - ref.lon) / ref.cell);
    const int f = truncInt((S->lat0 - ref.lat) / ref.cell);
    int16_t lo[2], hi[2];
    if (e < 0 || f < 0 || e + 1 >= ref.n || readSamples(ref, e, f, 2, lo) != 0 ||
        readSamples(ref, e, f + 1, 2, hi) != 0)
        return -1;
    const double xr[2] = {ref.lon + e * ref.cell, ref.lon + (e + 1) * ref.cell};
    const double yr[2] = {ref.lat + f * ref.cell, ref.lat + (f + 1) * ref.cell};
    const double z4[4] = {double(lo[0]), double(lo[1]), double(hi[0]), double(hi[1])};
    const double h0 = roadBilinearInterp(S->lon0, S->lat0, xr, yr, z4);
    S->alt0 = h0;
    S->z0 = h0;
    roadGCSFlatEarthInit(S);

    /* 3./4. The local box in geographic coordinates, snapped to the reference tile's grid. */
    roadGCSLocalToGeo(S, S->localMin, S->geoMin);
    roadGCSLocalToGeo(S, S->localMax, S->geoMax);
    const int colMin = truncInt((S->geoMin[1] - ref.lon) / ref.cell);
    const int colMax = truncInt((S->geoMax[1] - ref.lon) / ref.cell) + 1;
    const int rowMin = truncInt((S->geoMin[0] - ref.lat) / ref.cell);
    const int rowMax = truncInt((S->geoMax[0] - ref.lat) / ref.cell) + 1;
    S->geoMin[1] = ref.lon + colMin * ref.cell;
    S->geoMax[1] = ref.lon + colMax * ref.cell;
    S->geoMin[0] = ref.lat + rowMin * ref.cell;
    S->geoMax[0] = ref.lat + rowMax * ref.cell;
    hm->cell = ref.cell;
    {
        double g[3];
        std::memcpy(g, S->geoMin, sizeof g);
        roadGCSGeoToLocal(S, g, S->localMin);
        std::memcpy(g, S->geoMax, sizeof g);
        roadGCSGeoToLocal(S, g, S->localMax);
    }

    /* 5./6. Grid size; a second load replaces the first grid. */
    if (colMin >= colMax || rowMin >= rowMax)
        return -1;
    const int64_t nx = int64_t(colMax) - colMin + 1, ny = int64_t(rowMax) - rowMin + 1;
    /* 2^26 cells (256 MB) hold a 3 arc-second map of some 600 km square; a larger grid comes
     * only from a corrupt header or box. */
    if (nx * ny > (int64_t(1) << 26))
        return -1;
    std::free(hm->grid);
    hm->grid = nullptr;
    hm->nx = int(nx);
    hm->ny = int(ny);
    hm->dx = (S->localMax[0] - S->localMin[0]) / (colMax - colMin);
    hm->dy = (S->localMax[1] - S->localMin[1]) / (rowMax - rowMin);
    hm->grid = static_cast<float*>(std::calloc(size_t(nx * ny), sizeof(float)));
    if (hm->grid == nullptr)
        return -1;
    ref.file.reset();

    /* 7. Tile by tile, west to east, then south to north; shared edges are written twice. */
    const double firstLon = S->geoMin[1];
    double lon = S->geoMin[1], lat = S->geoMin[0];
    int R = 0, C = 0;
    std::vector<int16_t> row;
    for (;;) {
        Tile t;
        if (openTile(tileName(hm->dir, lon, lat), t) != 0 ||
            std::fabs(t.cell - hm->cell) > 1e-9)
            return -1;
        const int c0 = std::max(0, truncInt((S->geoMin[1] - t.lon) / hm->cell + 0.5));
        const int c1 = std::min(t.n, truncInt((S->geoMax[1] - t.lon) / hm->cell + 0.5) + 1);
        const int r0 = std::max(0, truncInt((S->geoMin[0] - t.lat) / hm->cell + 0.5));
        const int r1 = std::min(t.rows, truncInt((S->geoMax[0] - t.lat) / hm->cell + 0.5) + 1);
        /* A tile that adds nothing would never end the walk. */
        if (c1 <= c0 || r1 <= r0)
            return -1;
        row.resize(size_t(c1 - c0));
        for (int r = r0; r < r1; r++) {
            const int gr = R + (r - r0);
            if (gr < 0 || gr >= hm->ny || C < 0 || C + (c1 - c0) > hm->nx ||
                readSamples(t, c0, r, c1 - c0, row.data()) != 0)
                return -1;
            float* out = hm->grid + size_t(gr) * hm->nx + C;
            for (int c = 0; c < c1 - c0; c++)
                out[c] = row[c] == hm->voidValue ? 0.0f : float(row[c]);
        }
        const int nextC = C + (c1 - c0);
        if (nextC < hm->nx) {
            lon += 5.0 * kPi / 180.0;
            C = nextC - 1;
            continue;
        }
        const int nextR = R + (r1 - r0);
        if (nextR >= hm->ny)
            return 0;
        lon = firstLon;
        lat += 5.0 * kPi / 180.0;
        C = 0;
        R = nextR - 1;
    }
}

double RoadHMGetZ(const tRoadHM* hm, double x, double y)
{
    if (hm == nullptr || hm->grid == nullptr || hm->gcs == nullptr)
        return ROAD_HM_NO_Z;
    const tRoadGCS* S = hm->gcs;
    if (!(x >= S->localMin[0] && x <= S->localMax[0] && y >= S->localMin[1] &&
          y <= S->localMax[1]))
        return ROAD_HM_NO_Z;
    const int j = truncInt((y - S->localMin[1]) / hm->dy);
    const int i = truncInt((x - S->localMin[0]) / hm->dx);
    if (j < 0 || i < 0 || j >= hm->ny || i >= hm->nx)
        return ROAD_HM_NO_Z;
    double g[16];
    for (int a = 0; a < 4; a++) {
        const int ci = std::clamp(i - 1 + a, 0, hm->nx - 1);
        for (int b = 0; b < 4; b++) {
            const int rj = std::clamp(j - 1 + b, 0, hm->ny - 1);
            g[4 * a + b] = hm->grid[size_t(rj) * hm->nx + ci];
        }
    }
    const double u = (x - S->localMin[0] - i * hm->dx) / hm->dx;
    const double v = (y - S->localMin[1] - j * hm->dy) / hm->dy;
    return roadGridInterp(u, v, g) - hm->zOffset;
}

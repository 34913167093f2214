/*
 * Point lists (text with a ":" column header, local x/y or geographic lat/long) and KML line
 * strings: the readers that fill a data-file record with points, heights, slopes and widths.
 *
 * Both thin the points by the road's MinDist against the last kept point only, keep the last
 * point read even when it was thinned away, and turn geographic positions into local ones
 * through the road's GCS, which the first geographic point creates (it becomes local 0, 0, 0)
 * when the road has none. Everything read comes from outside: lines are bounded (4095
 * characters, longer ones come in pieces), at most 8 header columns are looked at, and every
 * array grows by doubling.
 */
#include "road/files/roadDataFile.h"
#include "road/files/roadFilesInt.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

// A comma does not separate columns here, so "1,5" reaches numberOf as one token. The header line
// and the data rows are cut with the same set, which keeps names and values in step.
constexpr char Seps[] = " \t;\r\n";
// Limit per axis, in the units of the local position, below which two points count as the same
// place.
constexpr double Tiny = 1e-9;

using Pt = std::array<double, 2>;

/* A number token read as atof reads it. The plain decimal form, nearly every token of a point
 * list, goes the fast way (correctly rounded as well, so the value is the same); anything else
 * (a sign '+', hex, inf, trailing text) goes through atof. */
double numberOf(const char* tok)
{
    const char* end = tok + strlen(tok);
    double v = 0;
    const auto [ptr, ec] = std::from_chars(tok, end, v);
    // A value beyond the range of a double fails in from_chars and becomes infinite in atof, so
    // "1e999" in a used column is refused by the reader's finite check. Text without a leading
    // number gives 0.
    return ec == std::errc() && ptr == end ? v : atof(tok);
}

/* Room for the points still to come, guessed from the bytes left (a line of a point list is
 * rarely shorter than 24 bytes); 16 when the stream cannot tell. */
size_t pointsGuess(FILE* fp)
{
    // The cap is 4194304 points of 16 bytes, so a huge file reserves 64 MiB at most up front. With
    // 2400 bytes left the guess is 100 points; with 100 bytes it is 4, raised to 16.
    constexpr long MaxGuess = 1L << 22;
    const long here = ftell(fp);
    if (here < 0 || fseek(fp, 0, SEEK_END) != 0)
        return 16;
    const long end = ftell(fp);
    // The position must be put back, because the reader goes on with the first row behind the
    // header.
    if (fseek(fp, here, SEEK_SET) != 0 || end < here)
        return 16;
    return static_cast<size_t>(std::clamp((end - here) / 24, 16L, MaxGuess));
}

bool editMode(const tRoad* road) { return (road->StateFlags & ROAD_SF_EDIT) != 0; }

/* Thinning against the last kept point (MinDist read once). */
struct Thinner {
    // Kept squared so that drop needs no square root per point; note takes the root once for its
    // text.
    double MinDist2;
    // Means something only once Dropped is set; until then it is just a large start value for the
    // minimum.
    double MinD2 = 1e9;   /* smallest squared distance of a dropped point */
    bool   Dropped = false;

    /* True when p is to be dropped after `last`. */
    bool drop(const Pt& last, const Pt& p)
    {
        const double dx = p[0] - last[0], dy = p[1] - last[1];
        const double d2 = dx * dx + dy * dy;
        // The comparison is strict: with MinDist 0.5 a step of 0.3 (0.09 < 0.25) is dropped and a
        // step of exactly 0.5 is kept. The second test still removes repeated points when MinDist
        // is 0.
        if (d2 < MinDist2 || (std::fabs(dx) < Tiny && std::fabs(dy) < Tiny)) {
            Dropped = true;
            MinD2 = std::min(MinD2, d2);
            return true;
        }
        return false;
    }

    // Reports once per file, however many points went, and does not make the reading fail.
    // editText must take two doubles in this order: detected distance, then allowed distance.
    void note(tRoad* road, const char* editText) const
    {
        if (!Dropped)
            return;
        const double minDist = std::sqrt(MinDist2);
        if (editMode(road))
            roadMsgAdd(road, -2, ROAD_MSG_WARN, editText, std::sqrt(MinD2), minDist);
        else
            RoadLogWarn(1, "%snumber of dig. points reduced (detected min. dist %.2fm, allowed %.2fm)",
                        roadGetMsgPrefix(road), std::sqrt(MinD2), minDist);
    }
};

/* Local position of a geographic one (lat, lon in degrees, altitude), creating the road's GCS
 * at the first point; 0 or -1. */
int geoToLocal(tRoad* road, const double geo[3], double local[3])
{
    // The first geographic file fixes the local frame, and later files of the same road are
    // converted in it. The readers do not take the GCS back if they fail afterwards.
    if (road->GCS == nullptr) {
        const double origin[3] = {0, 0, 0};
        if (RoadSetGCS(road, road->GCSKind, origin, geo) != 0)
            return -1;
    }
    return RoadGCSToFr0(road, geo, local) == 0 ? 0 : -1;
}

// "lat" shares the slot of "x" and "long" that of "y", so the reader can hand both slots to
// geoToLocal in its latitude, longitude order. Names are compared with case; an unknown one gives
// -1.
int slotOfName(const char* name, int* geo)
{
    static constexpr struct {
        const char* Name;
        int Slot;
        int Geo;
    } Names[] = {{"x", DFC_X, 0},      {"lat", DFC_X, 1},    {"y", DFC_Y, 0},
                 {"long", DFC_Y, 1},   {"z", DFC_Z, -1},     {"q", DFC_Slope, -1},
                 {"slope", DFC_Slope, -1}, {"wl", DFC_WL, -1}, {"wr", DFC_WR, -1},
                 {"ml", DFC_ML, -1},   {"mr", DFC_MR, -1}};
    for (const auto& n : Names) {
        if (strcmp(name, n.Name) == 0) {
            // Names with -1 say nothing about the coordinate kind and leave *geo alone. If a
            // header mixes both kinds, the last coordinate name decides.
            if (n.Geo >= 0)
                *geo = n.Geo;
            return n.Slot;
        }
    }
    return -1;
}

/* One width column's node rule. */
struct WidthState {
    // -1 until the first node is written. LastVal is the width at the last node, PrevVal the width
    // at the previous kept point, and Run the distance since the last node.
    int    LastIdx = -1;
    double LastVal = 0;
    double PrevVal = 0;
    double Run = 0;

    // Writes a node only where the width has something to tell, so a channel can hold far fewer
    // nodes than there are points. A width growing by 0.02 per metre from 3.5 gets its next node
    // at the third step, where the difference of 0.06 passes 0.05. A constant width gets one once
    // Run exceeds 50.
    int add(tRoad* road, tRoadDataChannel** ch, int idx, double d, double w)
    {
        if (LastIdx < 0) {
            LastIdx = idx;
            LastVal = PrevVal = w;
            return roadDataChannelAdd(road, ch, idx, w);
        }
        Run += d;
        const double change = std::fabs(w - PrevVal);
        // Without the test on d, two points at the same place would divide by zero; there, any
        // change of width counts as steep.
        const bool steep = d > 0 ? change / d > 0.25 : change > 0;
        int rv = 0;
        if (std::fabs(w - LastVal) > 0.05 || steep || Run > 50) {
            /* Keep a sharp change sharp: the old width holds up to the previous point. */
            if (steep && LastIdx != idx - 1)
                rv = roadDataChannelAdd(road, ch, idx - 1, PrevVal);
            if (rv == 0)
                rv = roadDataChannelAdd(road, ch, idx, w);
            LastIdx = idx;
            LastVal = w;
            Run = 0;
        }
        // Updated for points without a node too, since steepness is measured from point to point
        // and not from node to node.
        PrevVal = w;
        return rv;
    }
};

// Replaces the record's points by a copy that the record owns. An empty list counts as success and
// leaves a null array with n at 0.
int storePoints(tRoadDataFile* df, const std::vector<Pt>& pts)
{
    df->n = 0;
    free(df->Points);
    df->Points = nullptr;
    if (pts.empty())
        return 0;
    df->Points = static_cast<double(*)[2]>(roadMalloc(static_cast<int>(pts.size()), sizeof(Pt)));
    if (df->Points == nullptr)
        return -4;
    memcpy(df->Points, pts.data(), pts.size() * sizeof(Pt));
    // Set only after the copy, so that n never promises points the array lacks when the allocation
    // fails.
    df->n = static_cast<int32_t>(pts.size());
    return 0;
}

} // namespace

char* roadReadLineN(FILE* fp, char* buf, int size)
{
    if (fp == nullptr || fgets(buf, size, fp) == nullptr)
        return nullptr;
    size_t len = strlen(buf);
    // The newline goes first and the carriage return after it, so "\r\n" and "\n" endings give the
    // same text. Only one of each is removed.
    if (len > 0 && buf[len - 1] == '\n')
        buf[--len] = '\0';
    if (len > 0 && buf[len - 1] == '\r')
        buf[--len] = '\0';
    return buf;
}

char* roadReadLine4k(FILE* fp, char buf[4096])
{
    return roadReadLineN(fp, buf, 4096);
}

namespace {

/* roadDataFileColumns, also counting the lines read up to the header in *lineNo. */
int columnsAt(FILE* fp, int cols[8], int* geo, int* nCols, int* lineNo)
{
    // cols maps a slot to its column number in the file; -1 marks a slot that the header does not
    // name.
    for (int i = 0; i < DFC_N; ++i)
        cols[i] = -1;
    *nCols = 0;
    *lineNo = 0;
    // The stream may stand anywhere on entry; roadDataFileKind, for one, has already read its
    // first bytes. On return with 1 it stands behind the header line, where the data rows begin.
    rewind(fp);
    char line[4096];
    const char* p = nullptr;
    while (roadReadLine4k(fp, line) != nullptr) {
        ++*lineNo;
        p = line + strspn(line, " \t");
        if (*p != '\0' && *p != '\n' && *p != '#')
            break;
        // Reset for each skipped line, so p is null after the loop only if the file holds nothing
        // but blank and '#' lines.
        p = nullptr;
    }
    if (p == nullptr)
        return -37;
    // The first line with content decides: if it is not a header, the lines below are not searched
    // for one.
    if (*p != ':')
        return 0;
    char* pos = nullptr;
    char* rest = line + (p - line) + 1;
    for (char* name = roadStrTok(rest, Seps, &pos); name != nullptr && *nCols < DFC_N;
         name = roadStrTok(nullptr, Seps, &pos)) {
        const int slot = slotOfName(name, geo);
        if (slot >= 0)
            cols[slot] = *nCols;
        // Unknown names are counted too, or the columns behind them would shift. ":id x y" gives x
        // column 1, y column 2 and a count of 3.
        ++*nCols;
    }
    return cols[DFC_X] >= 0 && cols[DFC_Y] >= 0 && cols[DFC_X] != cols[DFC_Y] ? 1 : 0;
}

} // namespace

// *geo is written only when a coordinate name is met, so the caller must set it first;
// roadDataFileKind passes -1 to tell "none found" from local coordinates.
int roadDataFileColumns(FILE* fp, int cols[8], int* geo, int* nCols)
{
    int lineNo = 0;
    return columnsAt(fp, cols, geo, nCols, &lineNo);
}

// Takes one row at a time: values by column, conversion to local if geographic, shift to the
// origin, thinning, then point and channels. On -1 the record may be partly filled, and
// roadDataFileLoad deletes it.
int roadDataFileReadPoints(tRoad* road, FILE* fp, tRoadDataFile* df)
{
    int cols[DFC_N], geo = 0, nCols = 0, lineNo = 0;
    if (columnsAt(fp, cols, &geo, &nCols, &lineNo) != 1)
        return -1;
    if (geo == 1)
        road->DataFlags |= ROAD_DF_GEO;

    Thinner thin{road->MinDist * road->MinDist};
    std::vector<Pt> pts;
    pts.reserve(pointsGuess(fp));
    // Lives outside the row loop, so a short row keeps the values of the row before. Under ":x y
    // z", the row "3 4" after "1 2 7" gets z 7.
    double vals[DFC_N] = {};
    auto col = [&](int slot) { return cols[slot] >= 0 ? vals[cols[slot]] : 0.0; };
    bool used[DFC_N] = {};   /* columns the road takes a value from */
    // Only columns with a known name are checked for finite numbers; a column of free text under
    // an unknown name does no harm.
    for (int slot = 0; slot < DFC_N; ++slot)
        if (cols[slot] >= 0)
            used[cols[slot]] = true;
    WidthState wl, wr;
    bool lastDropped = false;
    Pt dropPt{};
    double dropZ = 0, dropQ = 0, lastWL = 0, lastWR = 0;
    char line[4096];
    int rv = 0;
    while (rv == 0 && roadReadLine4k(fp, line) != nullptr) {
        ++lineNo;
        char* pos = nullptr;
        char* tok = roadStrTok(line, Seps, &pos);
        if (tok == nullptr || tok[0] == '#')
            continue;
        // Tokens beyond the columns counted in the header are ignored.
        for (int c = 0; c < nCols && tok != nullptr; ++c, tok = roadStrTok(nullptr, Seps, &pos)) {
            vals[c] = numberOf(tok);
            if (used[c] && !std::isfinite(vals[c])) {
                roadMsgAdd(road, -1, ROAD_MSG_ERR,
                           "Reading external file '%s' - line %d: value '%s' is not a finite "
                           "number",
                           df->Path != nullptr ? df->Path : "", lineNo, tok);
                return -1;
            }
        }
        double x = col(DFC_X), y = col(DFC_Y), z = col(DFC_Z);
        const double q = col(DFC_Slope);
        // Taken before the thinning, so that after the loop both hold the widths of the last row
        // even if its point was dropped.
        lastWL = col(DFC_WL);
        lastWR = col(DFC_WR);
        if (geo == 1) {
            const double g[3] = {x, y, z};
            double local[3];
            if (geoToLocal(road, g, local) != 0)
                return -1;
            x = local[0];
            y = local[1];
            z = local[2];
        }
        // The first point becomes the origin, so the stored points start at 0, 0. Heights go into
        // their channel without Origin[2] being subtracted.
        if (pts.empty()) {
            df->Origin[0] = x;
            df->Origin[1] = y;
            df->Origin[2] = cols[DFC_Z] >= 0 ? z : 0;
        }
        const Pt p = {x - df->Origin[0], y - df->Origin[1]};
        if (!pts.empty() && thin.drop(pts.back(), p)) {
            // Each dropped point replaces the one remembered before, so after the loop only the
            // last row can still be pending. A kept point clears the flag.
            lastDropped = true;
            dropPt = p;
            dropZ = z;
            dropQ = q;
            continue;
        }
        lastDropped = false;
        const double d = pts.empty() ? 0 : std::hypot(p[0] - pts.back()[0], p[1] - pts.back()[1]);
        // Channel nodes refer to points by this index, which counts kept points and not rows of
        // the file.
        const int idx = static_cast<int>(pts.size());
        pts.push_back(p);
        if (cols[DFC_Z] >= 0)
            rv = roadDataChannelAdd(road, &df->Height, idx, z);
        if (rv == 0 && cols[DFC_Slope] >= 0)
            rv = roadDataChannelAdd(road, &df->Slope, idx, q);
        if (rv == 0 && cols[DFC_WL] >= 0)
            rv = wl.add(road, &df->WidthL, idx, d, lastWL);
        if (rv == 0 && cols[DFC_WR] >= 0)
            rv = wr.add(road, &df->WidthR, idx, d, lastWR);
    }
    if (rv != 0)
        return -1;

    // The end of the road must not move because of thinning, so this point is added although it
    // may lie closer than MinDist to its neighbour.
    if (lastDropped) {
        const int idx = static_cast<int>(pts.size());
        pts.push_back(dropPt);
        if (cols[DFC_Z] >= 0 && roadDataChannelAdd(road, &df->Height, idx, dropZ) != 0)
            return -1;
        if (cols[DFC_Slope] >= 0 && roadDataChannelAdd(road, &df->Slope, idx, dropQ) != 0)
            return -1;
    }
    thin.note(road, "Reading external file - number of dig. points reduced (detected min. dist "
                    "%fm, allowed %fm)");
    const int last = static_cast<int>(pts.size()) - 1;
    // Closes each width channel with a node at the last point, because the node rule may have
    // skipped it or it was added after the loop. A channel without nodes is left alone.
    for (auto [ch, w] : {std::pair{&df->WidthL, lastWL}, std::pair{&df->WidthR, lastWR}}) {
        if (*ch != nullptr && (*ch)->n > 0 && (*ch)->Nodes[(*ch)->n - 1].Idx != last &&
            roadDataChannelAdd(road, ch, last, w) != 0)
            return -1;
    }

    if (pts.size() < 2) {
        roadMsgAdd(road, -1, ROAD_MSG_ERR, "Reading external file - failed, not enough points");
        return -1;
    }
    // Thinning can lead here: with MinDist 2, rows at 0 and 0.3 first lose the second point, get
    // it back as the last one, and are then refused with length 0.3.
    if (pts.size() == 2) {
        const double len = std::hypot(pts[1][0] - pts[0][0], pts[1][1] - pts[0][1]);
        if (len < 0.5) {
            roadMsgAdd(road, -1, ROAD_MSG_ERR,
                       "Reading external file - failed, length (%gm) too short (min. length: 0.5m)",
                       len);
            return -1;
        }
    }
    return storePoints(df, pts) == 0 ? 0 : -1;
}

// Walks the tokens between blanks and angle brackets with a few flags instead of parsing XML, so
// line breaks and indentation do not matter. All line strings of one placemark are joined into a
// single point list.
int roadDataFileReadKML(tRoad* road, FILE* fp, tRoadDataFile* df)
{
    road->DataFlags |= ROAD_DF_GEO;
    Thinner thin{road->MinDist * road->MinDist};
    std::vector<Pt> pts;
    pts.reserve(16);
    bool inPlacemark = false, inGeom = false, inCoords = false, haveCoords = false;
    bool lastDropped = false, failed = false, stop = false;
    Pt dropPt{};
    double alt = 0, dropZ = 0;
    char* buf = nullptr;
    // Compares only the start of the token and ignores case.
    auto begins = [](const char* tok, const char* word) {
        return strncasecmp(tok, word, strlen(word)) == 0;
    };

    int lineNo = 0;
    while (!stop && !failed && roadReadLineAlloc(fp, &buf) == 0) {
        ++lineNo;
        if (buf[0] == '\0' || buf[0] == '\n' || buf[0] == '\r')
            continue;
        char* pos = nullptr;
        for (char* tok = roadStrTok(buf, " \t<>\n\r", &pos); tok != nullptr && !stop && !failed;
             tok = roadStrTok(nullptr, " \t<>\n\r", &pos)) {
            if (strcasecmp(tok, "placemark") == 0) {
                inPlacemark = true;
                continue;
            }
            if (!inPlacemark)
                continue;
            if (begins(tok, "/placemark")) {
                // The first placemark that gave coordinates ends the reading; one without any,
                // such as a mere label, is passed over and the search goes on.
                if (haveCoords)
                    stop = true;
                else
                    inPlacemark = false;
                continue;
            }
            if (strcasecmp(tok, "multigeometry") == 0 || strcasecmp(tok, "linestring") == 0) {
                inGeom = true;
                continue;
            }
            if (!inGeom)
                continue;
            if (begins(tok, "/multigeometry") || begins(tok, "/linestring")) {
                inGeom = false;
                continue;
            }
            if (!inCoords) {
                if (begins(tok, "coordinates"))
                    inCoords = true;
                continue;
            }
            if (begins(tok, "/coordinates")) {
                inCoords = false;
                continue;
            }
            /* A tuple: longitude, latitude[, altitude]. */
            double v[3] = {0, 0, alt};
            int nv = 0;
            char* tpos = nullptr;
            for (char* t = roadStrTok(tok, " \t,", &tpos); t != nullptr && nv < 3;
                 t = roadStrTok(nullptr, " \t,", &tpos)) {
                char* end = nullptr;
                const double d = strtod(t, &end);
                // Text that is no number ends the tuple without an error; the count below then
                // decides whether it is usable.
                if (end == t)
                    break;
                if (!std::isfinite(d)) {
                    roadMsgAdd(road, -1, ROAD_MSG_ERR,
                               "Reading KML file '%s' - line %d: value '%s' is not a finite number",
                               df->Path != nullptr ? df->Path : "", lineNo, t);
                    failed = true;
                    break;
                }
                v[nv++] = d;
            }
            // A tuple must be written without blanks inside, since the outer loop has already cut
            // the line at them.
            if (nv < 2)
                continue;
            // Remembered for the next tuple: after "8.5,49.0,110" the tuple "8.6,49.1" gets
            // altitude 110.
            alt = v[2];
            // KML puts longitude first and geoToLocal wants latitude first, hence the swap.
            const double g[3] = {v[1], v[0], alt};
            double local[3];
            if (geoToLocal(road, g, local) != 0) {
                failed = true;
                break;
            }
            haveCoords = true;
            // No origin is subtracted here, unlike in the point list: the points stay in the frame
            // of the road's GCS, and the record's Origin is not touched.
            const Pt p = {local[0], local[1]};
            if (!pts.empty() && thin.drop(pts.back(), p)) {
                lastDropped = true;
                dropPt = p;
                dropZ = local[2];
                continue;
            }
            lastDropped = false;
            const int idx = static_cast<int>(pts.size());
            pts.push_back(p);
            if (roadDataChannelAdd(road, &df->Height, idx, local[2]) != 0)
                failed = true;
        }
    }
    // The loops above leave by flag or break and never by return, so the line buffer is released
    // on failure as well.
    free(buf);
    if (failed)
        return -1;
    if (lastDropped && thin.MinD2 >= Tiny) {
        const int idx = static_cast<int>(pts.size());
        pts.push_back(dropPt);
        if (roadDataChannelAdd(road, &df->Height, idx, dropZ) != 0)
            return -1;
    }
    thin.note(road,
              "Reading KML file - number of dig. points reduced (detected min. dist %fm, allowed %fm)");
    // Has to be tested here, because storePoints takes an empty list as success.
    if (pts.empty())
        return -1;
    return storePoints(df, pts) == 0 ? 0 : -1;
}

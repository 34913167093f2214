/*
 * Road-wide settings: the driving side, the table of road speed types with its unit, the speed
 * type of links and junctions, and the visualisation (movie) settings of the road and its links.
 */
#include "road/geometry/roadJunction.h"
#include "road/core/roadInt.h"
#include "road/roadLib.h"

#include <cstdlib>
#include <cstring>

namespace {

// Table speeds are held in m/s whatever unit the road names, so these factors apply only where a
// value enters or leaves in that unit.
constexpr double KmhToMs = 0.2777777777777778;
constexpr double MphToMs = 0.4470400004105615;
constexpr double MsToKmh = 3.6;
constexpr double MsToMph = 2.23693629;
constexpr double KmhToMph = 0.6213711916666667;

// The order matters: roadConvSpeed uses these values as row and column indexes into its factor
// table.
enum Unit { Ms, Kmh, Mph };

// The match is exact and case-sensitive. NULL, an empty text or any other spelling counts as m/s,
// so an unknown unit leaves speeds unscaled.
Unit unitOf(const char* unit)
{
    if (unit != nullptr && strcmp(unit, "kmh") == 0)
        return Kmh;
    if (unit != nullptr && strcmp(unit, "mph") == 0)
        return Mph;
    return Ms;
}

bool editMode(const tRoad* road)
{
    // Comparing the masked value, rather than testing one bit, means the edit flag must be set
    // while the other masked state bits are clear.
    return (road->StateFlags & 0x50003u) == ROAD_SF_EDIT;
}

/* A copy of a text without one surrounding pair of double quotes; NULL for NULL or "". */
char* unquoted(const char* s)
{
    if (s == nullptr || s[0] == '\0')
        return nullptr;
    size_t n = strlen(s);
    // The length test keeps a lone quote character from being taken as both the opening and the
    // closing one. A text of just two quotes gives an empty string, not NULL.
    if (n >= 2 && s[0] == '"' && s[n - 1] == '"')
        return strndup(s + 1, n - 2);
    return strdup(s);
}

/* Replaces a text when it differs; NULL or "" clears it. False without memory. */
bool replaceText(char** field, const char* s)
{
    if (s == nullptr || s[0] == '\0') {
        free(*field);
        *field = nullptr;
        return true;
    }
    if (*field != nullptr && strcmp(*field, s) == 0)
        return true;
    // The copy is made before the old text is freed, so the field keeps its former value when
    // memory runs out.
    char* copy = strdup(s);
    if (copy == nullptr)
        return false;
    free(*field);
    *field = copy;
    return true;
}

// Returns a pointer into the link or junction itself, so the getter and the setter work on the
// same storage. Other object types give NULL.
int* speedTypeField(tRoad* road, int id)
{
    int type = 0;
    void* record = roadObjGetData(road, id, &type);
    if (type == OT_Link)
        return roadLinkSpeedType(static_cast<tRoadLink*>(record));
    if (type == OT_Junction)
        return roadJunctionSpeedType(static_cast<tRoadJunction*>(record));
    return nullptr;
}

// Maps the seven public values to their internal slots. Slot 3 is left out because roadMovieSet
// derives it from slot 2.
constexpr int MovieSlots[7] = {0, 1, 2, 4, 5, 6, 7};

} // namespace

/* ---------------- Driving side ---------------- */

void RoadSetDrivingSide(tRoad* road, int side)
{
    if (road == nullptr)
        return;
    // Once a link or junction exists in edit mode, the side is frozen and the old value stays.
    if (editMode(road) && (road->Links.n > 0 || road->Junctions.n > 0)) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN,
                   "Setting driving side ignored - setting the driving side must be done before "
                   "adding the first link or junction");
        return;
    }
    if (RoadLibVersionMajor > 6 && side == 0) {
        if ((road->StateFlags & ROAD_SF_EDIT) != 0)
            roadMsgAdd(road, -2, ROAD_MSG_WARN,
                       "Setting driving side - 'center' is not an option anymore - changed to "
                       "'right-hand driving'");
        // Side 0 is stored as -1, and this flag keeps the fact that center was asked for.
        road->ModelFlags |= ROAD_MF_CENTER_SIDE;
        road->DrivingSide = -1;
        return;
    }
    road->DrivingSide = side;
}

int RoadGetDrivingSide(const tRoad* road)
{
    return road != nullptr ? road->DrivingSide : -99;
}

/* ---------------- Speed types ---------------- */

int RoadSetRSTUnit(tRoad* road, const char* unit)
{
    // Changing the unit does not touch the stored speeds. With "kmh", a speed of 50 is stored as
    // about 13.89; after a switch to "mph", roadGetRSTSpeedInUnit gives about 31.07. Set the unit
    // before the speeds that are meant in it.
    if (road == nullptr || unit == nullptr || unit[0] == '\0')
        return -1;
    char* copy = strdup(unit);
    if (copy == nullptr)
        return -1;
    free(road->RSTUnit);
    road->RSTUnit = copy;
    return 0;
}

char* RoadGetRSTUnit(tRoad* road)
{
    return road != nullptr ? roadOwnOrCopy(road, road->RSTUnit) : nullptr;
}

int RoadSetRSTSpeed(tRoad* road, int type, double speed)
{
    if (road == nullptr || type < 0 || type > 7)
        return -1;
    // Any negative speed marks the type as unset. It is stored as exactly -1 before the
    // conversion, so the marker is never scaled.
    if (speed < 0) {
        road->RSTSpeed[type] = -1;
        return 0;
    }
    switch (unitOf(road->RSTUnit)) {
    case Kmh: speed *= KmhToMs; break;
    case Mph: speed *= MphToMs; break;
    case Ms: break;
    }
    road->RSTSpeed[type] = speed;
    return 0;
}

// The result is in m/s, unlike roadGetRSTSpeedInUnit. An unset type gives -1, a bad road or type
// gives 0.
double RoadGetRSTSpeed(const tRoad* road, int type)
{
    if (road == nullptr || type < 0 || type > 7)
        return 0;
    return road->RSTSpeed[type] < 0 ? -1 : road->RSTSpeed[type];
}

double roadGetRSTSpeedInUnit(const tRoad* road, int type)
{
    if (road == nullptr || type < 0 || type > 7)
        return 0;
    double v = road->RSTSpeed[type];
    if (v < 0)
        return -1;
    switch (unitOf(road->RSTUnit)) {
    case Kmh: return v * MsToKmh;
    case Mph: return v * MsToMph;
    case Ms: return v;
    }
    return v;
}

double roadConvSpeed(double v, const char* from, const char* to)
{
    if (from == nullptr || to == nullptr)
        return v;
    Unit f = unitOf(from);
    Unit t = unitOf(to);
    if (f == t)
        return v;
    // Rows are the source unit and columns the target, both in enum order: 36 from "kmh" to "ms"
    // takes row 1, column 0 and gives 10.
    static constexpr double Factor[3][3] = {
        {1, MsToKmh, MsToMph},
        {KmhToMs, 1, KmhToMph},
        {MphToMs, MphToMs * 3.6, 1},
    };
    return v * Factor[f][t];
}

int RoadGetObjectSpeedType(tRoad* road, int id)
{
    if (roadObjCheck(road, "getting road speed type", id, -1) != 0)
        return -7;
    int type = RoadGetObjectType(road, id);
    if (type != OT_Link && type != OT_Junction)
        return 7;
    const int* field = speedTypeField(road, id);
    return field != nullptr ? *field : -1;
}

int RoadSetObjectSpeedType(tRoad* road, int id, int speedType)
{
    if (roadObjCheck(road, "setting road speed type", id, -1) != 0)
        return -1;
    int* field = speedTypeField(road, id);
    if (field == nullptr)
        return -1;
    *field = speedType;
    return 0;
}

/* ---------------- Visualisation settings ---------------- */

void roadMovieCopy(const tRoadMovie* src, tRoadMovieParam* out)
{
    if (src == nullptr || out == nullptr)
        return;
    for (int i = 0; i < 7; ++i)
        out->Val[i] = src->Val[MovieSlots[i]];
    struct { const char* From; char** To; } texts[] = {
        {src->BgGeoFName, &out->BgGeoFName},
        {src->BgGeoOptions, &out->BgGeoOptions},
        {src->TerrainFName, &out->TerrainFName},
    };
    // A text pointer that is already set in the output is kept, so the caller must initialise all
    // three. New texts are heap copies without their surrounding quotes.
    for (auto& t : texts) {
        if (t.From == nullptr || t.From[0] == '\0')
            *t.To = nullptr;
        else if (*t.To == nullptr)
            *t.To = unquoted(t.From);
    }
}

// The output is cleared first, so every text is copied afresh. Pointers it held before are
// overwritten without being freed.
int RoadGetMovie(tRoad* road, tRoadMovieParam* out)
{
    if (road == nullptr || road->Movie == nullptr || out == nullptr)
        return -1;
    *out = tRoadMovieParam{};
    roadMovieCopy(road->Movie, out);
    return 0;
}

int roadMovieSet(const tRoadMovieParam* in, tRoadMovie* dst)
{
    if (in == nullptr || dst == nullptr)
        return -1;
    for (int i = 0; i < 7; ++i)
        dst->Val[MovieSlots[i]] = in->Val[i];
    // Slot 3 holds the square of slot 2 and must be refreshed whenever that changes: 5 gives 25.
    dst->Val[3] = dst->Val[2] * dst->Val[2];
    // Evaluation stops at the first failed copy, leaving the later texts as they were, while the
    // numbers above are already stored.
    bool ok = replaceText(&dst->BgGeoFName, in->BgGeoFName) &&
              replaceText(&dst->BgGeoOptions, in->BgGeoOptions) &&
              replaceText(&dst->TerrainFName, in->TerrainFName);
    return ok ? 0 : -1;
}

int RoadSetMovie(tRoad* road, const tRoadMovieParam* in)
{
    if (road == nullptr)
        return -110;
    // The settings are created on first use. Zeroed memory matters here, because replaceText
    // compares and frees the old text pointers.
    if (road->Movie == nullptr &&
        (road->Movie = static_cast<tRoadMovie*>(calloc(1, sizeof(tRoadMovie)))) == nullptr)
        return -1;
    return roadMovieSet(in, road->Movie);
}

int RoadSetTerrainFName(tRoad* road, const char* file)
{
    if (road == nullptr)
        return -1;
    if (road->Movie == nullptr &&
        (road->Movie = static_cast<tRoadMovie*>(calloc(1, sizeof(tRoadMovie)))) == nullptr)
        return -1;
    if (file == nullptr) {
        free(road->Movie->TerrainFName);
        road->Movie->TerrainFName = nullptr;
        return 0;
    }
    return replaceText(&road->Movie->TerrainFName, file) ? 0 : -1;
}

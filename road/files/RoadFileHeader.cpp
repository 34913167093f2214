/*
 * Road-wide keys of a road file and the road keys of a test run; the traffic-light controls and
 * the areas. Every key is optional: a value that does not read completely is ignored.
 */
#include "road/files/roadFiles.h"
#include "road/files/roadFilesInt.h"
#include "road/roadLib.h"
#include "road/eval/roadEvalInt.h"
#include "params/Info.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Joins prefix and name with a dot: "Road" and "Movie" give "Road.Movie". A null or empty prefix
// yields the bare name, so no key starts with a dot.
std::string key(const char* prefix, const std::string& name)
{
    return prefix != nullptr && *prefix != '\0' ? std::string(prefix) + "." + name : name;
}

/* A string key's value as an owned copy: the parameter library's text may change meanwhile. */
bool getStr(tInfo* info, const std::string& k, std::string* out)
{
    const char* v = nullptr;
    // A failed lookup and a null text both count as a missing key. *out is then left as it was, so
    // a caller that reuses one string must test the result before using it.
    if (InfoGetString(&v, info, k.c_str()) != 0 || v == nullptr)
        return false;
    *out = v;
    return true;
}

/* One token after blanks and equal signs; "" when missing or "-". */
std::string nextToken(const char** cur, int* rc)
{
    // The tokenizer hands out allocated text, which is copied into the string and freed here.
    // Since "" stands for a missing token as well as for "-", callers that must tell the two apart
    // look at rc.
    char* tok = nullptr;
    *rc = roadTokenNextAfterEq(&tok, cur);
    std::string s = tok != nullptr ? tok : "";
    free(tok);
    return s;
}

// Takes "A B" as country A with fallback B. An empty first token leaves the country alone but can
// still be followed by a fallback; after a negative status the second token is not read at all.
void setCountry(tRoad* road, const std::string& value)
{
    const char* cur = value.c_str();
    int rc = 0;
    const std::string country = nextToken(&cur, &rc);
    const std::string fallback = rc >= 0 ? nextToken(&cur, &rc) : std::string();
    if (!country.empty())
        RoadSetCountry(road, country.c_str());
    if (!fallback.empty())
        RoadSetCountryFB(road, fallback.c_str());
}

/* Road speeds in the unit of the file; unit words as the handle knows them. */
void readRST(tRoad* road, tInfo* info, const char* prefix)
{
    // The unit is handled apart from the speeds and ahead of them, so it takes effect even when
    // the RST key is missing or incomplete.
    std::string unit;
    if (getStr(info, key(prefix, "RST.Unit"), &unit) && !unit.empty())
        RoadSetRSTUnit(road, unit.c_str());
    std::string v;
    if (!getStr(info, key(prefix, "RST"), &v))
        return;
    // Eight numbers or nothing: with seven, sscanf returns 7 and the function leaves before the
    // first speed is set, so the road cannot end up with a half-replaced set.
    double s[8];
    if (sscanf(v.c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf", &s[0], &s[1], &s[2], &s[3], &s[4],
               &s[5], &s[6], &s[7]) != 8)
        return;
    for (int i = 0; i < 8; ++i)
        RoadSetRSTSpeed(road, i, s[i]);
}

/* Movie: seven tokens, each missing or "-" keeps the road's current value; then the file keys
 * and the two textures. */
void readMovie(tRoad* road, tInfo* info, const char* prefix)
{
    std::string v;
    const std::string mk = key(prefix, "Movie");
    if (!getStr(info, mk, &v))
        return;
    // Two records: cur holds the road's present texts, rec collects the new ones. Both own their
    // strings, so a text may sit in one of them at a time.
    tRoadMovieParTxt cur = {};
    roadGetMovieParTxt(road, -1, &cur);
    tRoadMovieParTxt rec = {};
    const char* c = v.c_str();
    // A value of "- 5" keeps text 0 from the road, puts "5" into text 1 and, as the tokens then
    // run out, keeps texts 2 to 6 as well.
    for (int i = 0; i < 7; ++i) {
        char* tok = nullptr;
        const int r = roadTokenNextAfterEq(&tok, &c);
        if (r == 0 && tok != nullptr) {
            rec.Texts[i] = tok;
        } else {
            // The old text is moved, not copied: the slot in cur is nulled so that clearing cur
            // below does not free a string that rec now holds.
            free(tok);
            rec.Texts[i] = cur.Texts[i];
            cur.Texts[i] = nullptr;
        }
    }
    // Releases what was not moved over, including texts 7 and up. Those start as null in rec and
    // are filled by the sub-keys below.
    roadMovieParTxtClear(&cur);
    // Takes the first token of a sub-key such as "Movie.BgGeoFName"; further words in the value
    // are ignored. A missing key leaves the slot null.
    const auto oneToken = [&](const char* sub, int slot) {
        std::string s;
        if (!getStr(info, mk + "." + sub, &s))
            return;
        const char* p = s.c_str();
        char* tok = nullptr;
        if (roadTokenNextAfterEq(&tok, &p) == 0)
            rec.Texts[slot] = tok;
        else
            free(tok);
    };
    oneToken("BgGeoFName", 7);
    // The options are kept as the whole value, blanks included, unlike the two file names around
    // them, which are cut to one token.
    std::string opts;
    if (getStr(info, mk + ".BgGeoOptions", &opts))
        rec.Texts[8] = strdup(opts.c_str());
    oneToken("TerrainFName", 9);
    // The record stays with this function after the call, so it is cleared here.
    roadSetMovieParTxt(road, -1, &rec);
    roadMovieParTxtClear(&rec);

    // The position in this array is the texture index passed to the road, 0 for road and 1 for
    // terrain. roadWriteHeader uses the same order, so both must change together.
    const char* tex[2] = {"RoadTexture", "TerrainTexture"};
    for (int i = 0; i < 2; ++i) {
        std::string s;
        if (!getStr(info, mk + "." + tex[i], &s))
            continue;
        const char* p = s.c_str();
        char* tok = nullptr;
        if (roadTokenNextAfterEq(&tok, &p) == 0 && tok != nullptr)
            roadSetTextureParTxt(road, i, tok);
        free(tok);
    }
}

/* Old files (5.0, 6.0) mark their junctions for the old classification unless their creator
 * was version 6.0.3 or later. */
void readCreator(tRoad* road, tInfo* info, const char* prefix)
{
    // Goes on just for a major version up to 6 with a minor of 0: 5.0 and 6.0 pass, while 6.1 and
    // 7.0 drop the mark and leave. The file version must therefore be in the handle before the
    // header is read.
    if (road->FileVersionMajor > 6 || road->FileVersionMinor > 0) {
        road->ModelFlags &= ~static_cast<unsigned>(ROAD_MF_OLD_CREATOR);
        return;
    }
    // The mark is set first and taken back at the end, so a missing or unreadable creator text
    // leaves it set.
    road->ModelFlags |= ROAD_MF_OLD_CREATOR;
    std::string creator;
    if (!getStr(info, key(prefix, "FileCreator"), &creator))
        return;
    RoadSetFileCreator(road, creator.c_str());
    int v[3] = {0, 0, 0};
    // 6.0.3 passes by its third number, 6.1.0 by its second and 7.0.0 by its first. 6.0.2 keeps
    // the mark, and so does a text with fewer than three numbers.
    if (sscanf(creator.c_str(), "Kestrion %d.%d.%d", &v[0], &v[1], &v[2]) == 3 &&
        (v[0] > 6 || (v[0] == 6 && (v[1] > 0 || v[2] > 2))))
        road->ModelFlags &= ~static_cast<unsigned>(ROAD_MF_OLD_CREATOR);
}

/* Reads one control; false ends the list. */
bool readCtl(tRoad* road, const std::string& value)
{
    // The value starts with the id, which must be a whole number. Without one, nothing is created
    // and the caller stops reading controls.
    const char* cur = value.c_str();
    int rc = 0;
    const std::string idText = nextToken(&cur, &rc);
    int id = -1;
    if (rc != 0 || !roadWholeInt(idText.c_str(), &id))
        return false;
    tRoadParTxt* rec = nullptr;
    if (roadParTxtNew(OT_Control, &rec) != 0 || rec == nullptr)
        return false;
    /* File order: name, second text, kind, five numbers. */
    constexpr int Slots[8] = {0, 7, 1, 2, 3, 4, 5, 6};
    bool ok = true;
    for (int i = 0; i < 8 && ok; ++i) {
        char* tok = nullptr;
        // The first two texts go through the plain tokenizer, the kind and the numbers through the
        // one that also passes over equal signs. A negative status means the line is too short,
        // which ends the list.
        const int r = i < 2 ? roadTokenNext(&tok, &cur) : roadTokenNextAfterEq(&tok, &cur);
        if (r < 0) {
            free(tok);
            ok = false;
        } else {
            // The record takes over the token, which is released with it in roadParTxtDelete. The
            // third token of the loop, the kind, lands in slot 1.
            rec[Slots[i]].Text = tok;
        }
    }
    /* A control that cannot be added is skipped; the list goes on. */
    if (ok)
        roadAddObjectParTxt(road, -1, 0, OT_Control, rec, -1, -1, id);
    roadParTxtDelete(&rec, OT_Control);
    return ok;
}

// Copies nRows points of three doubles into a new area and registers it. Memory and a table slot
// are secured before the object id is taken, so nothing can fail once the id exists. nRows must be
// positive, which roadReadAreas checks.
bool addArea(tRoad* road, int type, const double* rows, int nRows)
{
    auto* area = static_cast<tRoadArea*>(calloc(1, sizeof(tRoadArea)));
    if (area == nullptr)
        return false;
    area->Type = type;
    area->nPoints = nRows;
    area->Points = static_cast<double*>(malloc(sizeof(double) * 3 * static_cast<size_t>(nRows)));
    tRoadTable<tRoadArea>& t = road->Areas;
    // Growth is needed when the used count has reached the slot count: with 2 of 2 slots used, the
    // table grows to 4.
    if (area->Points != nullptr && t.n >= t.nSlots) {
        /* Doubling from 2; on failure the areas held so far stay as they are. */
        const int grown = t.nSlots > 0 ? 2 * t.nSlots : 2;
        void* q = grown > t.nSlots ? roadRealloc(t.Slots, grown, sizeof(tRoadArea*)) : nullptr;
        if (q != nullptr) {
            t.Slots = static_cast<tRoadArea**>(q);
            // Nulls the added slots alone, 2 and 3 when growing from 2 to 4; the pointers below
            // them stay valid.
            for (int i = t.nSlots; i < grown; ++i)
                t.Slots[i] = nullptr;
            t.nSlots = grown;
        }
    }
    // Catches both a failed point buffer and a table that could not grow. free accepts the null
    // pointer of the first case.
    if (area->Points == nullptr || t.n >= t.nSlots) {
        free(area->Points);
        free(area);
        return false;
    }
    memcpy(area->Points, rows, sizeof(double) * 3 * static_cast<size_t>(nRows));
    area->ObjId = roadObjAdd(road, -1, OT_Area, area, -1);
    // Without an object id the area is dropped before it enters the table. A table that has just
    // grown stays grown, with its count unchanged.
    if (area->ObjId < 0) {
        free(area->Points);
        free(area);
        return false;
    }
    // The table owns the area from here on, and the count rises together with the stored pointer.
    t.Slots[t.n++] = area;
    return true;
}

} // namespace

// Reads the header keys into the handle and returns 0 in every case, also for null arguments. The
// file version must already be set, because readCreator branches on it.
int roadReadHeader(tRoad* road, tInfo* info, const char* prefix)
{
    if (road == nullptr || info == nullptr)
        return 0;
    const char** lines = nullptr;
    if (InfoGetText(&lines, info, key(prefix, "Description").c_str()) == 0 && lines != nullptr) {
        RoadSetDescription(road, lines);
        free(lines);
    }
    /* MaxUsedObjId was taken by the frame before anything was created. */

    for (int n = 0;; ++n) {
        // Numbers run from RMT.0 and the first missing one ends the list. An entry whose tokens
        // cannot be read is passed over without ending it.
        std::string v;
        if (!getStr(info, key(prefix, "RMT." + std::to_string(n)), &v))
            break;
        const char* cur = v.c_str();
        char* name = nullptr;
        char* format = nullptr;
        // A marker needs a name. A format given as "-" comes back as null and is registered as
        // empty text.
        if (roadTokenNextAfterEq(&name, &cur) == 0 && name != nullptr &&
            roadTokenNextAfterEq(&format, &cur) == 0)
            RoadAddUserMarkerType(road, name, format != nullptr ? format : "");
        free(name);
        free(format);
    }

    std::string v;
    if (getStr(info, key(prefix, "Country"), &v))
        setCountry(road, v);
    // Comes after Country on purpose: the separate key then replaces a fallback given as the
    // second word of Country.
    if (getStr(info, key(prefix, "CountryFB"), &v) && !v.empty())
        RoadSetCountryFB(road, v.c_str());

    if (getStr(info, key(prefix, "GCS"), &v)) {
        // The width 255 in the format leaves room for the terminator in this buffer. Change both
        // numbers together.
        char word[256] = "";
        double local[3], geo[3];
        if (sscanf(v.c_str(), "%255s %lf %lf %lf %lf %lf %lf", word, &local[0], &local[1],
                   &local[2], &geo[0], &geo[1], &geo[2]) == 7)
            RoadSetGCS(road, roadGCSProjFromStr(word), local, geo);
    }
    readRST(road, info, prefix);

    if (getStr(info, key(prefix, "BBox"), &v)) {
        // "0 10 -5 5 1 2" means x 0 to 10, y -5 to 5 and z 1 to 2, and is stored as 0 -5 1 10 5 2.
        // With fewer than six numbers the stored box stays as it is.
        double b[6];
        if (sscanf(v.c_str(), "%lf %lf %lf %lf %lf %lf", &b[0], &b[1], &b[2], &b[3], &b[4],
                   &b[5]) == 6) {
            /* The file gives min and max per axis; the handle keeps min x y z, max x y z. */
            const double box[6] = {b[0], b[2], b[4], b[1], b[3], b[5]};
            memcpy(road->HeaderBBox, box, sizeof box);
        }
    }
    readMovie(road, info, prefix);

    // One variable serves several keys, so each use hangs on a successful read; otherwise the
    // value of an earlier key would slip into a later one.
    int n = 0;
    if (InfoGetInt(&n, info, key(prefix, "Settings").c_str()) == 0)
        RoadSetSettings(road, -1, &n);
    if (InfoGetInt(&n, info, key(prefix, "PathMode").c_str()) == 0)
        RoadSetDrivingSide(road, n);
    readCreator(road, info, prefix);
    // Just the value 1 sets the flag. Other values leave it as it was, they do not clear it.
    if (InfoGetInt(&n, info, key(prefix, "GradeAndSlopeInPercentage").c_str()) == 0 && n == 1)
        road->ModelFlags |= ROAD_MF_PERCENT;
    return 0;
}

// Applies the "Road." keys of a test run to a road. Iteration limits, tolerances, country, movie
// and reference point change just where a key is given; driving side and bridge generation are
// passed on in every call, with defaults if need be.
int roadReadTestRunRoadKeys(tRoad* road, tInfo* info)
{
    if (road == nullptr || info == nullptr)
        return 0;
    int n = 0;
    double d = 0;
    if (InfoGetInt(&n, info, "Road.LinkMaxIter") == 0)
        road->LinkMaxIter = n;
    if (InfoGetInt(&n, info, "Road.JuncMaxIter") == 0)
        road->JuncMaxIter = n;
    if (InfoGetDouble(&d, info, "Road.LinkEPS") == 0)
        road->LinkEPS = d;
    if (InfoGetDouble(&d, info, "Road.JuncEPS") == 0)
        road->JuncEPS = d;
    std::string v;
    if (getStr(info, "Road.Country", &v))
        setCountry(road, v);

    /* The movie record starts from the road's values; only given keys change it. */
    tRoadMovieParTxt rec = {};
    // Here the full record is fetched, so slots without a key go back unchanged.
    roadGetMovieParTxt(road, -1, &rec);
    // Remembers whether a slot was replaced; without a change the record is not written back to
    // the road.
    bool movie = false;
    const auto setSlot = [&rec, &movie](int slot, const std::string& text) {
        // The slot owns its text, so the old one is released before the copy goes in.
        free(rec.Texts[slot]);
        rec.Texts[slot] = strdup(text.c_str());
        movie = true;
    };
    // One width and one slope serve two slots each: "20 5" puts "20" into slots 3 and 4 and "0.05"
    // into slots 5 and 6. A width of "-" leaves its slots alone and the slope is still read.
    if (getStr(info, "Road.2Movie.GStrip", &v) && !v.empty()) {
        const char* cur = v.c_str();
        int rc = 0;
        const std::string width = nextToken(&cur, &rc);
        const std::string slope = rc >= 0 ? nextToken(&cur, &rc) : std::string();
        if (!width.empty()) {
            setSlot(3, width);
            setSlot(4, width);
        }
        if (!slope.empty()) {
            /* A percentage turned into a ratio: a NamedValue name cannot follow it. */
            std::string copy = slope;
            // The parser gets a writable copy of the text. The name it returns is allocated and
            // must live until the warning has been built.
            char* name = nullptr;
            double pct = 0;
            if (roadNamedValueParse(copy.data(), &name, &pct, RVK_Double, nullptr) == 0) {
                if (name != nullptr)
                    roadMsgAdd(road, -2, ROAD_MSG_WARN,
                               "Converting natural slope - unable to keep NamedValue '%s'", name);
                char buf[64];
                // Fifteen digits print 5 / 100 as 0.05; seventeen would show the rounding of the
                // binary number, 0.050000000000000003.
                snprintf(buf, sizeof buf, "%.15g", pct / 100.0);
                setSlot(5, buf);
                setSlot(6, buf);
            }
            free(name);
        }
    }
    // These slots do not overlap with 3 to 6 from the strip key above, so the order of the two
    // steps does not matter.
    const struct {
        const char* Key;
        int Slot;
    } movieKeys[] = {{"Road.2Movie.MaxErrXY", 2},    {"Road.2Movie.GeoStepSize", 0},
                     {"Road.2Movie.BgGeoFName", 7},  {"Road.2Movie.BgGeoOptions", 8},
                     {"Road.2Movie.TerrainFName", 9}};
    for (const auto& mk : movieKeys) {
        // An empty value counts as not given. Otherwise the whole value is taken, not its first
        // token.
        if (getStr(info, mk.Key, &v) && !v.empty())
            setSlot(mk.Slot, v);
    }
    if (movie)
        roadSetMovieParTxt(road, -1, &rec);
    roadMovieParTxtClear(&rec);

    // The reference point needs the three keys together and three numbers in both positions; if
    // one is missing, the road keeps the reference it has.
    std::string p0, pGeo, proj;
    if (getStr(info, "Road.GCS.RefPos_0", &p0) && getStr(info, "Road.GCS.RefPos_GCS", &pGeo) &&
        getStr(info, "Road.GCS.Projection", &proj)) {
        double local[3], geo[3];
        if (sscanf(p0.c_str(), "%lf %lf %lf", &local[0], &local[1], &local[2]) == 3 &&
            sscanf(pGeo.c_str(), "%lf %lf %lf", &geo[0], &geo[1], &geo[2]) == 3)
            RoadSetGCS(road, roadGCSProjFromStr(proj.c_str()), local, geo);
    }

    // -99 stands for no choice. The words must match exactly, so "Right" or a missing key also
    // ends with -99 being passed on; roadWriteHeader leaves PathMode out for that value.
    int side = -99;
    if (getStr(info, "Road.Lane", &v)) {
        if (v == "center")
            side = 0;
        else if (v == "right")
            side = -1;
        else if (v == "left")
            side = 1;
    }
    RoadSetDrivingSide(road, side);

    int bridges = 0;
    InfoGetIntDef(&bridges, info, "Road.2Movie.GenBridges", 0);
    RoadSetGenBridges(road, bridges);
    return 0;
}

// Writes the header keys from the handle. Keys that roadReadHeader reads back must keep its token
// order; the counts and lengths are not read by it and serve as information.
int roadWriteHeader(tRoad* road, tInfo* info, const char* prefix, tRoadWriteState*)
{
    if (road == nullptr || info == nullptr)
        return 0;
    const bool hasCountry = road->Country != nullptr && road->Country[0] != '\0';
    const bool hasFB = road->CountryFB != nullptr && road->CountryFB[0] != '\0';
    // Both words go into one key, in the order in which setCountry takes them apart.
    if (hasCountry && hasFB)
        roadInfoSetFmt(info, prefix, "Country", "%s %s", road->Country, road->CountryFB);
    else if (hasCountry || hasFB)
        roadInfoSetFmt(info, prefix, "Country", "%s", hasCountry ? road->Country : road->CountryFB);

    InfoSetInt(info, key(prefix, "nLinks").c_str(), road->Links.n);
    InfoSetInt(info, key(prefix, "nJunctions").c_str(), road->Junctions.n);
    InfoSetInt(info, key(prefix, "nObjects").c_str(), roadGetObjCount(road));
    InfoSetInt(info, key(prefix, "nRoutes").c_str(), RoadGetNRoutes(road));
    roadInfoSetFmt(info, prefix, "RoadNetworkLength", "%g", RoadGetTotalLength(road));
    double lo[3], hi[3];
    RoadGetBBox(road, lo, hi);
    // Minimum and maximum alternate per axis, the reverse of the reordering done when reading.
    roadInfoSetFmt(info, prefix, "BBox", "%g %g %g %g %g %g", lo[0], hi[0], lo[1], hi[1], lo[2],
                   hi[2]);

    /* Lengths of the routes that have elements, numbered over those only. */
    const int nSlots = (road->ModelFlags & ROAD_MF_OLD_ROUTES) != 0 ? road->OldRoutes.nSlots
                                                                     : road->Routes.nSlots;
    // i runs over slots and n over written routes: with elements in slots 0 and 2 alone, the keys
    // are Route.0.Length and Route.1.Length.
    for (int i = 0, n = 0; i < nSlots; ++i) {
        if (RoadRouteGetNLinks(road, i) <= 0)
            continue;
        roadInfoSetFmt(info, prefix, ("Route." + std::to_string(n++) + ".Length").c_str(), "%g",
                       RoadRouteGetLengthByIdx(road, i));
    }

    int proj = 0;
    double local[3], geo[3];
    if (RoadGetGCS(road, &proj, local, geo) == 0)
        roadInfoSetFmt(info, prefix, "GCS", "%s %g %g %g %g %g %g", roadGCSProjToStr(proj),
                       local[0], local[1], local[2], geo[0], geo[1], geo[2]);

    /* User marker types beyond the seven every road registers. */
    constexpr int BuiltIn = 7;
    // File numbers start again at 0, so marker type 9 becomes RMT.2. The built-in ones are left
    // out, since reading them would add them a second time.
    for (int i = BuiltIn; i < road->nUserMarkerTypes; ++i) {
        const tRoadUserMarkerType* t = RoadGetUserMarkerType(road, i);
        if (t != nullptr)
            roadInfoSetFmt(info, prefix, ("RMT." + std::to_string(i - BuiltIn)).c_str(),
                           "%s %s", t->name, t->format);
    }

    roadInfoSetFmt(info, prefix, "RST.Unit", "%s",
                   road->RSTUnit != nullptr && road->RSTUnit[0] != '\0' ? road->RSTUnit : "ms");
    // The speeds are fetched in the road's unit so that they fit the RST.Unit key written above.
    double s[8];
    for (int i = 0; i < 8; ++i)
        s[i] = roadGetRSTSpeedInUnit(road, i);
    roadInfoSetFmt(info, prefix, "RST", "%g %g %g %g %g %g %g %g", s[0], s[1], s[2], s[3], s[4],
                   s[5], s[6], s[7]);

    tRoadMovieParTxt mv = {};
    if (road->Movie != nullptr && roadGetMovieParTxt(road, -1, &mv) == 0) {
        const std::string mk = key(prefix, "Movie");
        // Without a sub-key name the text goes to the movie key itself. The seven texts stand in
        // the order in which readMovie fills slots 0 to 6.
        roadInfoSetFmt(info, mk.c_str(), nullptr, "%s %s %s %s %s %s %s", mv.Texts[0],
                       mv.Texts[1], mv.Texts[2], mv.Texts[3], mv.Texts[4], mv.Texts[5],
                       mv.Texts[6]);
        const auto nonEmpty = [](const char* t) { return t != nullptr && t[0] != '\0'; };
        if (nonEmpty(mv.Texts[7]))
            roadInfoSetFmt(info, mk.c_str(), "BgGeoFName", "%s", mv.Texts[7]);
        if (nonEmpty(mv.Texts[9]))
            roadInfoSetFmt(info, mk.c_str(), "TerrainFName", "%s", mv.Texts[9]);
        // Options that begin with an empty pair of quotes count as empty and get no key.
        if (nonEmpty(mv.Texts[8]) && strncmp(mv.Texts[8], "\"\"", 2) != 0)
            roadInfoSetFmt(info, mk.c_str(), "BgGeoOptions", "%s", mv.Texts[8]);
        const char* tex[2] = {"RoadTexture", "TerrainTexture"};
        for (int i = 0; i < 2; ++i) {
            char* t = nullptr;
            if (roadGetTextureParTxt(road, i, &t) == 0 && nonEmpty(t))
                roadInfoSetFmt(info, mk.c_str(), tex[i], "%s", t);
            free(t);
        }
    }
    // Runs also when there was no movie to fetch; the record was zeroed at its definition, so
    // there is then nothing to free.
    roadMovieParTxtClear(&mv);

    if (RoadGetSettings(road, -1) > 0)
        roadInfoSetFmt(info, prefix, "Settings", "%i", RoadGetSettings(road, -1));
    if (RoadGetDrivingSide(road) != -99)
        roadInfoSetFmt(info, prefix, "PathMode", "%i", RoadGetDrivingSide(road));
    const bool v70 = road->FileVersionMajor == 7 && road->FileVersionMinor == 0;
    // Version 7.0 files do not get this key even when the flag is set.
    if ((road->ModelFlags & ROAD_MF_PERCENT) != 0 && !v70)
        InfoSetString(info, key(prefix, "GradeAndSlopeInPercentage").c_str(), "1");
    return 0;
}

// Reads controls from number 0 until a key is missing or a line is malformed. A well-formed
// control that the road refuses does not end the loop.
int roadReadTrfLightCtrls(tRoad* road, tInfo* info, const char* prefix)
{
    if (road == nullptr || info == nullptr)
        return 0;
    for (int n = 0;; ++n) {
        std::string v;
        if (!getStr(info, key(prefix, "Control.TrfLight." + std::to_string(n)), &v) ||
            !readCtl(road, v))
            break;
    }
    return 0;
}

int roadWriteTrfLightCtrls(tRoad* road, tInfo* info, const char* prefix, tRoadWriteState* ws)
{
    if (road == nullptr || info == nullptr)
        return 0;
    // Counts written controls, not slots. An empty slot must not leave a gap in the numbers,
    // because the reader stops at the first missing key.
    int n = 0;
    for (int i = 0; i < road->TrfLightCtrls.nSlots; ++i) {
        const tRoadTrfLightCtrl* c = road->TrfLightCtrls.Slots[i];
        if (c == nullptr)
            continue;
        tRoadParTxt* rec = nullptr;
        if (roadParTxtNew(OT_Control, &rec) != 0 || rec == nullptr)
            continue;
        // The id is noted just for a control that is really written. The text order 0, 7, 1 to 6
        // mirrors the slot table in readCtl.
        if (roadGetObjectParTxt(road, c->Id, OT_Control, rec) == 0) {
            roadWriteNoteId(ws, c->Id);
            roadInfoSetFmt(info, prefix, ("Control.TrfLight." + std::to_string(n++)).c_str(),
                           "%i %s %s %s %s %s %s %s %s", c->Id, rec[0].Text, rec[7].Text,
                           rec[1].Text, rec[2].Text, rec[3].Text, rec[4].Text, rec[5].Text,
                           rec[6].Text);
        }
        roadParTxtDelete(&rec, OT_Control);
    }
    return 0;
}

// Reads areas until a point list is missing or empty, or an area cannot be added; the ones added
// before that stay in the road.
int roadReadAreas(tRoad* road, tInfo* info)
{
    if (road == nullptr || info == nullptr)
        return 0;
    /* Always from Area.0: a handle that holds areas already adds the file's after them. */
    for (int n = 0;; ++n) {
        const std::string base = "Area." + std::to_string(n);
        int rows = 0;
        double* pts = InfoGetTable(info, (base + ".PointList").c_str(), -3, &rows);
        if (pts == nullptr || rows <= 0) {
            free(pts);
            break;
        }
        int type = 0;
        InfoGetIntDef(&type, info, (base + ".Type").c_str(), 0);
        // addArea keeps its own copy of the points, so the table is freed here whether it
        // succeeded or not.
        const bool ok = addArea(road, type, pts, rows);
        free(pts);
        if (!ok)
            break;
    }
    return 0;
}

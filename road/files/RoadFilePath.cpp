/*
 * Paths and routes in the road file: lane paths, user paths with their nodes, connection paths
 * with their width nodes, and the routes (driving-path lists of the current model, link lists of
 * the older one). Path keys carry the road's prefix; route keys never do.
 */
#include "road/files/roadFiles.h"
#include "road/files/roadFilesInt.h"
#include "road/files/roadParTxtRec.h"
#include "road/roadLib.h"
#include "road/files/roadFileObjSec.h"
#include "road/eval/roadPath.h"
#include "road/eval/roadRoute.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLink.h"
#include "params/Info.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <array>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// A null or empty prefix gives the bare name without a leading dot; prefix "A" and name
// "LanePath.0" give "A.LanePath.0".
std::string key(const char* prefix, const std::string& name)
{
    return prefix != nullptr && *prefix != '\0' ? std::string(prefix) + "." + name : name;
}

// The path readers and writers both build their keys here, so the numbering has one form: prefix
// "A", kind "ConPath" and n 3 give "A.ConPath.3".
std::string numbered(const char* prefix, const char* kind, int n)
{
    return key(prefix, std::string(kind) + "." + std::to_string(n));
}

using tRec = tRoadParTxtRec;

/* The words of a path's value (at most 12). A "-" word leaves its place empty (NULL). */
struct tTokens {
    // All places start as null, so the destructor can run over the whole array however many words
    // were read. Words handed on by give() are null again by then.
    std::array<char*, 12> Words{};
    // A "-" word does not set this: callers test End for a value that is too short and the pointer
    // itself for an empty place. Asking for more words than the array holds sets it too.
    bool End = false;   /* the value ran out before all words were read */
    ~tTokens()
    {
        for (char* w : Words)
            roadTextFree(w);
    }
};

/* The words of a table key's rows. */
struct tRowWords {
    // The words are owned here until give() takes them and leaves null behind, so an early return
    // from a reader frees just what no record has taken.
    std::vector<char*> Words;
    ~tRowWords()
    {
        for (char* w : Words)
            roadTextFree(w);
    }
};

/* owner: the record the words are made for (roadPoolText). */
void readTokens(const char* value, size_t count, tTokens& t, const tRoadParTxt* owner = nullptr)
{
    const char* cur = value;
    for (size_t n = 0; n < count; ++n) {
        char* tok = nullptr;
        // The bound is tested before the token is read, so a word is never taken without a place
        // to keep it. Words read before the end stay in t and are freed with it.
        if (n >= t.Words.size() || roadTokenNextAfterEqFor(owner, &tok, &cur) < 0) {
            t.End = true;
            return;
        }
        t.Words[n] = tok;
    }
}

/* Hands word w to slot k of the record (the record owns it afterwards). */
template <class T> void give(T& t, size_t w, tRoadParTxt* rec, int k)
{
    // The slot may already hold text, which is released before it is replaced.
    roadTextFree(rec[k].Text);
    rec[k].Text = t.Words[w];
    // Clearing the place keeps the destructor of t from freeing the word a second time. It also
    // means that the word can't be read from t after this call, so whoever needs it twice has to
    // copy it first.
    t.Words[w] = nullptr;
}

/* The value of a string key, or the lines of a text key joined by blanks. */
bool keyValue(tInfo* info, const std::string& k, std::string& out)
{
    // The plain string form is tried first; the text form is asked for only when that gives
    // nothing. Callers therefore see one string whichever way the value was stored.
    const char* v = nullptr;
    if (InfoGetString(&v, info, k.c_str()) == 0 && v != nullptr) {
        out = v;
        return true;
    }
    const char** lines = nullptr;
    if (InfoGetText(&lines, info, k.c_str()) != 0 || lines == nullptr)
        return false;
    out.clear();
    for (int i = 0; lines[i] != nullptr; ++i) {
        out += lines[i];
        // The blank keeps the last word of a line apart from the first of the next: the lines "1
        // 2" and "3 4" become "1 2 3 4 ".
        out += ' ';
    }
    // The lines have been copied into out by now, so the list can go.
    free(const_cast<char**>(lines));
    return true;
}

/* Rows of a table key, each of `cols` words; false when missing or not whole rows. */
bool readRows(tInfo* info, const std::string& k, size_t cols, tRowWords& t)
{
    // The words are cut from this copy, so cur does not depend on text held by the parameter
    // library while the loop runs.
    std::string value;
    if (!keyValue(info, k, value))
        return false;
    const char* cur = value.c_str();
    for (;;) {
        char* tok = nullptr;
        const int rc = roadTokenNextAfterEq(&tok, &cur);
        if (rc < 0)
            break;
        t.Words.push_back(tok);
    }
    // A value without words passes as well, since 0 % cols is 0, so a caller that needs rows has
    // to test for empty itself. With cols 6, 12 words are two rows and 13 are refused.
    return t.Words.size() % cols == 0;
}

// A missing object, or one with no tag or an empty one, gets no Tag key.
void writeTag(tRoad* road, tInfo* info, const std::string& objKey, int id)
{
    const tRoadObj* e = roadObjEntry(road, id);
    if (e != nullptr && e->Tag != nullptr && e->Tag[0] != '\0')
        InfoSetString(info, (objKey + ".Tag").c_str(), e->Tag);
}

/* ---------------- Reading paths ---------------- */

/* Lane path: path id, lane id, then record positions 3, 0, 1, 2. */
bool readLanePath(tRoad* road, tInfo* info, const std::string& k, const char* value)
{
    // The record is made before the words because they are made for it. As t is declared later it
    // is destroyed first, so leftover words are freed while the record still exists.
    tRec rec(OT_LanePath, RoadPooled);
    if (!rec)
        return false;
    tTokens t;
    readTokens(value, 6, t, rec.get());
    int id = -1, laneId = -1;
    // The value needs six places, of which the first two have to be whole numbers; nothing has
    // been added to the road when this fails.
    if (t.End || !roadWholeInt(t.Words[0], &id) || !roadWholeInt(t.Words[1], &laneId))
        return false;
    if (RoadGetObjectType(road, laneId) != OT_Lane) {
        /* The list ends here and the lanes get lane paths of other ids: a route naming one of
         * the file's then fails far from the cause, so the cause is noted for it and told. */
        tRoadReadNotes& notes = roadReadNotes();
        // These notes outlive the call. On the false return roadReadPaths adds the ids of the
        // unread lane paths to them, and readRoute uses both to explain why a route's path is
        // missing.
        notes.CutKey = k;
        notes.CutValue = value;
        notes.CutLaneId = laneId;
        const char* file = InfoGetFileName(info);
        roadMsgAdd(road, -2, ROAD_MSG_WARN,
                   "Reading lane path '%s' of file '%s' - %s: this and the following lane paths are made anew "
                   "with other ids", k.c_str(), file ? file : "", roadReadCutCause(notes).c_str());
        return false;
    }
    // For the value "10 5 a b c d" this puts a in position 3, b in 0, c in 1 and d in 2.
    // writeLanePaths prints the positions in the same order, so the two have to change together.
    const int order[4] = {3, 0, 1, 2};
    for (int i = 0; i < 4; ++i)
        give(t, 2 + i, rec.get(), order[i]);
    // Getting an object is not enough: it must have the id the file gives, because routes name
    // their paths by id.
    if (roadAddObjectParTxtGiven(road, laneId, 0, OT_LanePath, rec.get(), -1, -1, id) != id)
        return false;
    // The tag is attached by object id, so the path has to be in the road first.
    roadReadObjTag(road, info, id, k.c_str());
    return true;
}

/* Rows: node id, reference object, then positions 0 to 3 of the node record. */
bool readUserPathNodes(tRoad* road, tInfo* info, const std::string& tableKey, int pathId)
{
    tRowWords rows;
    // The test for empty is needed because readRows accepts a value without words.
    if (!readRows(info, tableKey, 6, rows) || rows.Words.empty())
        return false;
    // readRows has made sure that the words are whole rows, so r + 5 is always inside the list.
    for (size_t r = 0; r < rows.Words.size(); r += 6) {
        int nodeId = -1;
        if (!roadWholeInt(rows.Words[r], &nodeId))
            return false;
        // Each row fills a record of its own. A later row that fails leaves the earlier nodes on
        // the path; readUserPath then deletes the path.
        tRec node(OT_UserPathNode);
        if (!node)
            return false;
        // For the row "40 7 a b c d", 40 is the wanted node id, 7 goes to position 4 and a to d go
        // to positions 0 to 3.
        give(rows, r + 1, node.get(), 4);
        for (int i = 0; i < 4; ++i)
            give(rows, r + 2 + i, node.get(), i);
        if (roadAddObjectParTxtGiven(road, pathId, 0, OT_UserPathNode, node.get(), -1, -1,
                                     nodeId) !=
            nodeId)
            return false;
    }
    return true;
}

/* User path: path id, link id, then positions 0 to 3 (files before 8.0: 0, 1, 3, with 2 the
 * same as 1); its nodes are required. */
bool readUserPath(tRoad* road, tInfo* info, const std::string& k, const char* value)
{
    const bool before8 = road->FileVersionMajor < 8;
    tTokens t;
    // Two ids and three positions make five words in files before 8.0, two ids and four positions
    // make six after. Asking for six in an old file would set End and refuse the path.
    readTokens(value, before8 ? 5 : 6, t);
    int id = -1, linkId = -1;
    if (t.End || !roadWholeInt(t.Words[0], &id) || !roadWholeInt(t.Words[1], &linkId))
        return false;
    tRec rec(OT_UserPath);
    if (!rec)
        return false;
    if (before8) {
        // The old value "12 3 a b c" gives a in position 0, b in positions 1 and 2, and c in
        // position 3.
        give(t, 2, rec.get(), 0);
        // The copy has to be made before word 3 is handed over below, since give() leaves null in
        // its place. Two positions can't share one text because the record owns the text of each.
        if (t.Words[3] != nullptr)
            rec.get()[2].Text = strdup(t.Words[3]);
        give(t, 3, rec.get(), 1);
        give(t, 4, rec.get(), 3);
    } else {
        for (int i = 0; i < 4; ++i)
            give(t, 2 + i, rec.get(), i);
    }
    // The link is the parent. As for lane paths, an object with an id other than the file's counts
    // as a failure.
    if (roadAddObjectParTxtGiven(road, linkId, 0, OT_UserPath, rec.get(), -1, -1, id) != id)
        return false;
    roadReadObjTag(road, info, id, k.c_str());

    /* A path without its nodes would stay half made: it goes again. */
    if (!readUserPathNodes(road, info, k + ".Nodes", id)) {
        RoadDeleteUserPath(road, id);
        return false;
    }
    return true;
}

/* Connection path: path id, parent id, then positions 7, 0, 5, 8, 1, 6, 9, 2, 3, 4 (files
 * before 8.0 give nine, the tenth repeats the ninth). */
bool readConPath(tRoad* road, tInfo* info, const std::string& k, const char* value)
{
    const bool before8 = road->FileVersionMajor < 8;
    tRec rec(OT_ConPath, RoadPooled);
    if (!rec)
        return false;
    tTokens t;
    // Two ids come before the nine or ten positions, hence 11 or 12 words; 12 is also all that
    // tTokens can hold.
    readTokens(value, before8 ? 11 : 12, t, rec.get());
    int id = -1, parentId = -1;
    if (t.End || !roadWholeInt(t.Words[0], &id) || !roadWholeInt(t.Words[1], &parentId))
        return false;
    // The reference line is optional: the result of the lookup is not tested, and -1 stands for
    // none given.
    int refLineId = -1;
    InfoGetInt(&refLineId, info, (k + ".RL").c_str());
    // Word 2 goes to position 7, word 3 to position 0, and so on to word 11, which goes to
    // position 4. roadWriteConPaths prints the positions in this order and must stay in step with
    // it.
    const int order[10] = {7, 0, 5, 8, 1, 6, 9, 2, 3, 4};
    // In an old file word 10 is the last one and goes to position 3 in the loop below. Its copy
    // for position 4 is taken here, because the loop leaves null in the word's place.
    if (before8 && t.Words[10] != nullptr)
        rec.get()[4].Text = strdup(t.Words[10]);
    for (int i = 0; i < (before8 ? 9 : 10); ++i)
        give(t, 2 + i, rec.get(), order[i]);
    // The parent id comes straight from the value; the writer stores a link's or a junction's id
    // there.
    if (roadAddObjectParTxtGiven(road, parentId, 0, OT_ConPath, rec.get(), 0, refLineId, id) != id)
        return false;
    roadReadObjTag(road, info, id, k.c_str());
    // Width nodes and the objects standing under the path's key are attached by the path's id, so
    // they are read after the add and their results do not undo the path.
    roadReadNodes9(road, info, (k + ".Width").c_str(), id);
    roadReadKeyObjects(road, info, k.c_str(), id);
    return true;
}

/* ---------------- Reading routes ---------------- */

/* The names the file gives its routes: a generated name must leave them free. */
using tNameSet = std::unordered_set<std::string>;

// The names are collected before the first route is added. Otherwise a nameless route 0 could be
// given "Route_0" although a later route of the file bears that name.
tNameSet fileRouteNames(tInfo* info, int nRoutes)
{
    tNameSet names;
    for (int i = 0; i < nRoutes; ++i) {
        const char* name = nullptr;
        if (InfoGetString(&name, info, ("Route." + std::to_string(i) + ".Name").c_str()) == 0 &&
            name != nullptr)
            names.insert(name);
    }
    return names;
}

/* "Route_<n>", or "Route_<n>_<k>" with the first k that makes it unique. */
std::string generatedRouteName(tRoad* road, const tNameSet& fileNames, int n)
{
    // A name is taken if the file uses it anywhere or if a route already in the road has it; the
    // second test also covers names generated for earlier routes.
    const auto taken = [&](const std::string& name) {
        return fileNames.count(name) != 0 || RoadGetRouteObjIdByName(road, name.c_str()) >= 0;
    };
    std::string name = "Route_" + std::to_string(n);
    // With "Route_2" and "Route_2_0" taken, the loop tries k = 0, then k = 1, and ends with
    // "Route_2_1".
    for (int k = 0; taken(name); ++k)
        name = "Route_" + std::to_string(n) + "_" + std::to_string(k);
    return name;
}

/* Name, driving path and its paths of a route just added; false on the first failure. */
bool fillRoute(tRoad* road, tInfo* info, const std::string& rk, int id, const std::string& name,
               const std::vector<int>& pathIds)
{
    // Nothing is undone here on a failure: readRoute deletes the whole route when this returns
    // false.
    if (RoadRouteSetName(road, id, name.c_str()) != 0)
        return false;
    // -1 is passed on when the file gives no id for the driving path.
    int dpId = -1;
    InfoGetInt(&dpId, info, (rk + ".DrvPath.ID").c_str());
    // The paths below are added to the id returned here, not to the one asked for.
    const int dp = RoadRouteAddDrvPath(road, id, dpId);
    if (dp < 0) {
        roadMsgAdd(road, -1, ROAD_MSG_ERR, "Failed to add driving path '%s.DrvPath.ID = %d'",
                   rk.c_str(), dpId);
        return false;
    }
    // The paths are added in the order of the file's table, and the first one refused gives up the
    // route.
    for (int p : pathIds) {
        if (RoadAddPathToDrvPath(road, dp, p) != 0)
            return false;
    }
    // The update comes last, when the driving path has its full list, and its failure counts as a
    // failure of the route.
    return RoadRouteUpdate(road, id) == 0;
}

/* One route of the current model; false ends route reading. */
bool readRoute(tRoad* road, tInfo* info, const tNameSet& fileNames, int n)
{
    const std::string rk = "Route." + std::to_string(n);
    int id = -1;
    // An explicit -1 is treated like a missing id. Returning false makes roadReadRoutes report the
    // route and stop.
    if (InfoGetInt(&id, info, (rk + ".ID").c_str()) != 0 || id == -1)
        return false;
    int rows = 0;
    // The path ids arrive as doubles, one to a row; the table belongs to this function and is
    // freed below.
    double* table = InfoGetTable(info, (rk + ".DrvPath").c_str(), 1, &rows);
    std::vector<int> pathIds;
    bool ok = table != nullptr && rows > 0;
    for (int i = 0; ok && i < rows; ++i) {
        const double v = table[i];
        // The range is tested before the cast, because converting a double that does not fit an
        // int is undefined in C++. 12.0 passes; 12.5, an infinity and NaN do not.
        ok = std::isfinite(v) && v == std::floor(v) && v >= INT_MIN && v <= INT_MAX;
        if (ok)
            pathIds.push_back(static_cast<int>(v));
    }
    // Freed before the result is looked at, so no return below has to do it; freeing null is
    // harmless.
    free(table);
    if (!ok)
        return false;
    /* A path of a lane path the file gave but that was not read: the cause, not the missing id */
    const tRoadReadNotes& notes = roadReadNotes();
    // The message needs three things together: a lane path list that was cut short, a path id that
    // no object has, and that id among those left unread. Other missing ids are not explained
    // here.
    for (const int pid : pathIds)
        if (!notes.CutKey.empty() && RoadGetObjectType(road, pid) < 0 &&
            std::find(notes.UnreadPathIds.begin(), notes.UnreadPathIds.end(), pid) != notes.UnreadPathIds.end()) {
            const char* file = InfoGetFileName(info);
            roadMsgAdd(road, -21, ROAD_MSG_ERR, "Route '%s' of file '%s': '%s.DrvPath' names the lane path %d, but %s",
                       rk.c_str(), file ? file : "", rk.c_str(), pid, roadReadCutCause(notes).c_str());
            return false;
        }

    /* A route without a name (the writer leaves it out) gets one instead of failing all. */
    const char* given = nullptr;
    // The name is copied at once, as the library's text may change under later calls.
    const std::string name = InfoGetString(&given, info, (rk + ".Name").c_str()) == 0 &&
                                     given != nullptr
                                 ? std::string(given)
                                 : generatedRouteName(road, fileNames, n);

    const int added = RoadAddRouteWithId(road, id);
    // A route that came out under another id is removed again, so it does not stay behind empty. A
    // negative result means there is nothing to delete.
    if (added != id) {
        if (added >= 0)
            RoadRouteDelete(road, added);
        roadMsgAdd(road, -1, ROAD_MSG_ERR, "Failed to add route '%s = %d'", (rk + ".ID").c_str(),
                   id);
        return false;
    }
    /* A route read only in part is not the file's route: it goes again. */
    if (!fillRoute(road, info, rk, id, name, pathIds)) {
        RoadRouteDelete(road, id);
        return false;
    }
    return true;
}

/* "Route_<n>" unique over the older model's routes. */
std::string legacyRouteName(tRoad* road, int n)
{
    // Only the routes already in the road are looked at here; roadReadRoutes collects no file
    // names for the older model.
    std::string name = "Route_" + std::to_string(n);
    // The suffix is counted as in generatedRouteName: if "Route_1" is taken, "Route_1_0" is tried
    // next.
    for (int k = 0; roadLegacyGetRouteObjIdByName(road, name.c_str()) >= 0; ++k)
        name = "Route_" + std::to_string(n) + "_" + std::to_string(k);
    return name;
}

/* One route of the older model (a list of links); false ends route reading. */
bool readLegacyRoute(tRoad* road, tInfo* info, int n)
{
    const std::string rk = "Route." + std::to_string(n);
    int rows = 0;
    // Remembers which form was found: 2 for link and direction under "LinkList", 1 for bare link
    // numbers directly under the route's key. The row arithmetic below depends on it.
    int cols = 2;
    double* table = InfoGetTable(info, (rk + ".LinkList").c_str(), -2, &rows);
    if (table == nullptr) {
        cols = 1;
        table = InfoGetTable(info, rk.c_str(), 1, &rows);
    }
    // A table without rows is an error too, and it ends the reading of routes, since
    // roadReadRoutes stops at the first false.
    if (table == nullptr || rows <= 0) {
        free(table);
        roadMsgAdd(road, -1, ROAD_MSG_ERR, "No routes defined?");
        return false;
    }
    // The copy lets the table be freed right here, so the returns below need no cleanup. Three
    // rows of two columns give six values; the row with r = 2 has its link at index 4 and its
    // direction at index 5.
    std::vector<double> links(table, table + static_cast<size_t>(rows) * cols);
    free(table);

    // A route that already exists under this number is filled instead of adding another; one is
    // added only if there is none or the object is not a route.
    int route = RoadGetRouteObjId(road, n);
    if (route < 0 || roadObjIsRoute(road, route) == 0) {
        int wanted = -1;
        InfoGetInt(&wanted, info, (rk + ".ID").c_str());
        route = roadLegacyAddRoute(road, wanted);
        if (route < 0) {
            roadMsgAdd(road, -1, ROAD_MSG_ERR, "Failed to add route");
            return false;
        }
    }
    const char* given = nullptr;
    const std::string name = InfoGetString(&given, info, (rk + ".Name").c_str()) == 0 &&
                                     given != nullptr
                                 ? std::string(given)
                                 : legacyRouteName(road, n);
    RoadRouteSetName(road, route, name.c_str());

    for (int r = 0; r < rows; ++r) {
        /* Rows come row by row: link number, then the direction in the two-column form. */
        const double num = links[static_cast<size_t>(r) * cols];
        // NaN, infinities and values too large for an int become -1 before the cast, and -1 is
        // then reported as an undefined link. A fraction is cut off: 3.7 names link 3.
        const int linkNo = std::isfinite(num) && std::fabs(num) < INT_MAX ? static_cast<int>(num)
                                                                            : -1;
        const int linkObj = linkNo >= 0 ? RoadGetLinkObjId(road, linkNo) : -1;
        if (linkObj < 0) {
            roadMsgAdd(road, -2, ROAD_MSG_WARN,
                       "Failed to add link to route - link %d is not defined", linkNo);
            // The loop ends rather than going on with the next row, so no link is added behind a
            // gap. The route keeps the links it has so far and is still completed below.
            break;
        }
        // Any nonzero second value means direction 1; the one-column form has no direction and
        // gives 0.
        const int dir = cols == 2 && links[static_cast<size_t>(r) * cols + 1] != 0 ? 1 : 0;
        if (RoadRouteAddLink(road, route, linkObj, dir) < 0) {
            roadMsgAdd(road, -2, ROAD_MSG_WARN, "Failed to add link %h to route %h", linkObj,
                       route);
            break;
        }
    }
    int reverse = 0;
    // "Reverse" is looked at only for a route of a single row, and only the value 1 has an effect.
    if (rows == 1 && InfoGetInt(&reverse, info, (rk + ".Reverse").c_str()) == 0 && reverse == 1)
        roadLegacyRouteResolveLinks(road, route);

    // By default the path is taken from the file's tables; a nonzero "CreatePath" has it built and
    // the tables are not read.
    int createPath = 0;
    InfoGetIntDef(&createPath, info, (rk + ".CreatePath").c_str(), 0);
    // Side 0 is used when the model flag asks for the center, otherwise the road's driving side.
    // Both calls that build the path below use this value.
    const int side = (road->ModelFlags & ROAD_MF_CENTER_SIDE) != 0 ? 0 : RoadGetDrivingSide(road);
    if (createPath != 0) {
        roadLegacyRouteBuild(road, route, side);
    } else {
        // One table belongs to each row of the link list: a list of two links looks for "Path.0"
        // and "Path.1".
        for (int i = 0; i < rows; ++i) {
            int nEntries = 0;
            double* entries = InfoGetTable(info, (rk + ".Path." + std::to_string(i)).c_str(), -3,
                                           &nEntries);
            if (entries == nullptr) {
                RoadLogInfo("%sroute %d - no path definition -> creating path automatically\n",
                            roadGetMsgPrefix(road), n);
                // The build takes the whole route, not just link i, so the loop ends after it and
                // the remaining tables are not read.
                roadLegacyRouteBuild(road, route, side);
                break;
            }
            for (int e = 0; e < nEntries; ++e) {
                // Entries are three values wide, so entry 2 starts at index 6.
                const double* row = entries + static_cast<size_t>(e) * 3;
                // The middle value is an integer stored as a double; one that can't be converted
                // becomes 0.
                const int mid = std::isfinite(row[1]) && std::fabs(row[1]) < INT_MAX
                                    ? static_cast<int>(row[1])
                                    : 0;
                // A refused entry ends only this table. Leaving by break still reaches the free
                // below, and the next link's table is read as usual.
                if (roadLegacyRouteSetEntry(road, route, i, row[0], mid, row[2]) != 0)
                    break;
            }
            free(entries);
        }
    }
    // Reached also when links were left out or the path was built automatically, so the route is
    // brought up to date in any case.
    RoadRouteUpdate(road, route);
    return true;
}

/* ---------------- Writing ---------------- */

void writeLanePaths(tRoad* road, tInfo* info, const char* prefix, tRoadWriteState* ws)
{
    // Counts the paths written, not the slots: with slots 0 and 2 in use the keys are LanePath.0
    // and LanePath.1. The reader stops at the first missing number, so a gap would hide the paths
    // after it.
    int n = 0;
    for (int i = 0; i < road->LanePaths.nSlots && road->LanePaths.Slots != nullptr; ++i) {
        const tRoadPath* p = road->LanePaths.Slots[i];
        const tRoadObj* e = p != nullptr ? roadObjEntry(road, p->ObjId) : nullptr;
        // The value starts with the path's id and its lane's id, so a path without a parent can't
        // be written.
        if (e == nullptr || e->Parent == nullptr)
            continue;
        tRec rec(OT_LanePath);
        // Skipped before n is raised, so a path whose record can't be had uses up no number.
        if (!rec || roadGetObjectParTxt(road, p->ObjId, OT_LanePath, rec.get()) != 0)
            continue;
        const std::string k = numbered(prefix, "LanePath", n++);
        roadInfoSetFmt(info, k.c_str(), nullptr, "%i %i %s %s %s %s", p->ObjId, e->Parent->Id,
                       rec.text(3), rec.text(0), rec.text(1), rec.text(2));
        writeTag(road, info, k, p->ObjId);
        // The ids put into the value, the path's and the lane's, are both noted in the write
        // state.
        roadWriteNoteId(ws, p->ObjId);
        roadWriteNoteId(ws, e->Parent->Id);
    }
}

/* Appends one formatted row to a text key's lines. */
struct tRows {
    std::vector<std::string> Lines;
    // The format is that of roadValueFormatV, not of printf. A row that can't be formatted is left
    // out without a message.
    void add(const char* fmt, ...)
    {
        char* buf = nullptr;
        int cap = 0;
        va_list ap;
        va_start(ap, fmt);
        // The formatter starts from a null buffer and allocates what it needs; the line is copied
        // and the buffer freed whatever the result.
        const int rc = roadValueFormatV(&buf, &cap, fmt, ap);
        va_end(ap);
        if (rc == 0 && buf != nullptr)
            Lines.emplace_back(buf);
        free(buf);
    }
    // The pointers lead into Lines, so Lines must not change until InfoSetText has returned. The
    // null at the end marks where the list stops.
    void set(tInfo* info, const std::string& k) const
    {
        std::vector<const char*> ptrs;
        ptrs.reserve(Lines.size() + 1);
        for (const std::string& l : Lines)
            ptrs.push_back(l.c_str());
        ptrs.push_back(nullptr);
        InfoSetText(info, k.c_str(), ptrs.data());
    }
};

void writeUserPaths(tRoad* road, tInfo* info, const char* prefix, tRoadWriteState* ws)
{
    // The number runs on across the links, because the keys form one list for the whole road.
    int n = 0;
    for (int li = 0; li < road->Links.nSlots && road->Links.Slots != nullptr; ++li) {
        const tRoadLink* link = road->Links.Slots[li];
        if (link == nullptr)
            continue;
        for (int s = 0; s < link->nUserPathSlots && link->UserPaths != nullptr; ++s) {
            const tRoadPath* p = link->UserPaths[s];
            if (p == nullptr)
                continue;
            tRec rec(OT_UserPath);
            if (!rec || roadGetObjectParTxt(road, p->ObjId, OT_UserPath, rec.get()) != 0)
                continue;
            const std::string k = numbered(prefix, "UserPath", n++);
            // This is the six-word form that readUserPath expects from 8.0 on.
            roadInfoSetFmt(info, k.c_str(), nullptr, "%i %i %s %s %s %s", p->ObjId, link->ObjId,
                           rec.text(0), rec.text(1), rec.text(2), rec.text(3));
            writeTag(road, info, k, p->ObjId);
            roadWriteNoteId(ws, p->ObjId);
            roadWriteNoteId(ws, link->ObjId);

            const tRoadUserPath* up = roadUserPathOf(road, p->ObjId);
            tRows rows;
            // If the path has no user path data the loop does not run and no "Nodes" key is
            // written.
            for (int i = 0; up != nullptr && i < up->Nodes.Count; ++i) {
                const auto* node = static_cast<const tRoadUserPathNode*>(
                    roadNodeListGet(&up->Nodes, i));
                if (node == nullptr || node->Head.Id < 0)
                    continue;
                tRec nrec(OT_UserPathNode);
                if (!nrec ||
                    roadGetObjectParTxt(road, node->Head.Id, OT_UserPathNode, nrec.get()) != 0)
                    continue;
                // The reference object is taken from the node itself, while the four texts come
                // from its record. readUserPathNodes puts that second word into position 4.
                rows.add("%i %i %s %s %s %s", node->Head.Id, node->RefObj, nrec.text(0),
                         nrec.text(1), nrec.text(2), nrec.text(3));
                roadWriteNoteId(ws, node->Head.Id);
                roadWriteNoteId(ws, node->RefObj);
            }
            if (!rows.Lines.empty())
                rows.set(info, k + ".Nodes");
        }
    }
}

/* Width nodes of a connection path on a junction as the nine-column table, automatic nodes
 * left out. */
void writeConPathWidth(tRoad* road, tInfo* info, const std::string& tableKey,
                       const tRoadConPath* cp, tRoadWriteState* ws)
{
    // One flat list with ROAD_NODE_PARTXT_N texts to a node; count holds the number of nodes. The
    // two have to grow together, which is why a node is skipped before any of its texts is added.
    std::vector<char*> texts;
    int count = 0;
    for (int i = 0; i < cp->Widths.Count; ++i) {
        const auto* node = static_cast<const tRoadNode1D*>(roadNodeListGet(&cp->Widths, i));
        if (node == nullptr || node->Head.Id < 0 || node->RefObj == ROAD_NODE_AUTO_REF)
            continue;
        tRec rec(OT_Node1D);
        if (!rec || roadGetObjectParTxt(road, node->Head.Id, OT_Node1D, rec.get()) != 0)
            continue;
        for (int k = 0; k < ROAD_NODE_PARTXT_N; ++k) {
            texts.push_back(rec.get()[k].Text);
            // The text now belongs to the list. Without this the record would free it at the end
            // of the round, before roadWriteNodes9 has read it.
            rec.get()[k].Text = nullptr;
        }
        ++count;
    }
    roadWriteNodes9(road, info, tableKey.c_str(), count, texts.data(), ws);
    // The texts are released only after the table has been written from them.
    for (char* t : texts)
        free(t);
}

void writeRoutes(tRoad* road, tInfo* info, tRoadWriteState* ws)
{
    int n = 0;
    for (int i = 0; i < road->Routes.nSlots && road->Routes.Slots != nullptr; ++i) {
        const tRoadRoute* r = road->Routes.Slots[i];
        // A route without a driving path is left out and uses up no number, so the keys stay
        // without gaps.
        if (r == nullptr || r->DrvPath == nullptr)
            continue;
        // No prefix here, matching the keys that readRoute builds.
        const std::string rk = "Route." + std::to_string(n++);
        roadWriteObjId(ws, info, rk.c_str(), r->ObjId, -1);
        // A route without a name gets no "Name" key, and readRoute then generates a name for it.
        if (r->Name != nullptr)
            InfoSetString(info, (rk + ".Name").c_str(), r->Name);
        const tRoadDrvPath* dp = r->DrvPath;
        if (dp->nElems <= 0 || dp->Elems == nullptr)
            continue;
        std::vector<std::string> lines;
        for (int k = 0; k < dp->nElems; ++k) {
            const tRoadPath* p = dp->Elems[k].Path;
            if (p == nullptr)
                continue;
            lines.push_back(std::to_string(p->ObjId));
            roadWriteNoteId(ws, p->ObjId);
        }
        // The pointers are collected in a second pass: while lines still grows its strings may
        // move, and pointers taken earlier could be left dangling.
        std::vector<const char*> ptrs;
        for (const std::string& l : lines)
            ptrs.push_back(l.c_str());
        ptrs.push_back(nullptr);
        InfoSetText(info, (rk + ".DrvPath").c_str(), ptrs.data());
        roadWriteObjId(ws, info, (rk + ".DrvPath").c_str(), dp->ObjId, -1);
    }
}

} // namespace

// Lane paths are read first, then user paths, then connection paths, which have a start and an end
// path and so come after the others. The older route model has none of this read.
int roadReadPaths(tRoad* road, tInfo* info, const char* prefix)
{
    if (road == nullptr || info == nullptr || (road->ModelFlags & ROAD_MF_OLD_ROUTES) != 0)
        return 0;
    const char* value = nullptr;
    for (int n = 0;; ++n) {
        const std::string k = numbered(prefix, "LanePath", n);
        if (InfoGetString(&value, info, k.c_str()) != 0 || value == nullptr)
            break;
        // The first lane path that fails ends the list. The second loop starts again at the failed
        // key itself: if LanePath.2 fails and 2 and 3 begin with the ids 30 and 31, both are
        // noted.
        if (!readLanePath(road, info, k, value)) {
            /* the path ids the list would have given, for a route that names one */
            for (int m = n;; ++m) {
                const std::string km = numbered(prefix, "LanePath", m);
                int pathId = -1;
                if (InfoGetString(&value, info, km.c_str()) != 0 || value == nullptr ||
                    roadScanInts(value, &pathId, 1) != 1)
                    break;
                roadReadNotes().UnreadPathIds.push_back(pathId);
            }
            break;
        }
    }
    // Called after the file's own lane paths are in, so those have their ids before new paths are
    // made.
    RoadAddLanePaths(road);

    for (int n = 0;; ++n) {
        // A user path that fails ends this list without a message from here.
        const std::string k = numbered(prefix, "UserPath", n);
        if (InfoGetString(&value, info, k.c_str()) != 0 || value == nullptr ||
            !readUserPath(road, info, k, value))
            break;
    }
    RoadBuilderUpdate(road, MAX_PHASES);

    for (int n = 0;; ++n) {
        const std::string k = numbered(prefix, "ConPath", n);
        if (InfoGetString(&value, info, k.c_str()) != 0 || value == nullptr)
            break;
        // Unlike the two lists above, a failed connection path costs only itself: it is reported
        // and the next number is tried.
        if (!readConPath(road, info, k, value))
            roadMsgAdd(road, -2, ROAD_MSG_WARN, "Reading connection path '%s' - failed",
                       k.c_str());
    }
    return 0;
}

int roadReadRoutes(tRoad* road, tInfo* info, const char*)
{
    if (road == nullptr || info == nullptr)
        return 0;
    /* Route keys carry no prefix, also in a test run. */
    const bool legacy = (road->ModelFlags & ROAD_MF_OLD_ROUTES) != 0;
    // The count is fixed before any route is read, and it also bounds the search for the names the
    // file gives.
    const int nRoutes = roadFileCountObjs(road->FileVersionMajor, info, nullptr, "Route");
    const tNameSet fileNames = legacy ? tNameSet() : fileRouteNames(info, nRoutes);
    for (int n = 0; n < nRoutes; ++n) {
        const bool ok =
            legacy ? readLegacyRoute(road, info, n) : readRoute(road, info, fileNames, n);
        if (!ok) {
            // The first failure ends the reading with -1; routes read before it stay in the road.
            roadMsgAdd(road, -21, ROAD_MSG_ERR, "Error occurred while reading '%s'",
                       ("Route." + std::to_string(n)).c_str());
            return -1;
        }
    }
    return 0;
}

// Returns the next free number, so that calls for several parents can be chained into one list.
// With firstNumber 4 and three ids, one of which can't be written, the keys are 4 and 5 and the
// result is 6.
int roadWriteConPaths(tRoad* road, tInfo* info, const char* prefix, int count,
                      const int* pathIds, int parentId, int firstNumber, tRoadWriteState* ws)
{
    int n = firstNumber;
    for (int i = 0; i < count && pathIds != nullptr; ++i) {
        const int id = pathIds[i];
        const tRoadConPath* cp = roadConPathOf(road, id);
        if (cp == nullptr)
            continue;
        tRec rec(OT_ConPath);
        if (!rec || roadGetObjectParTxt(road, id, OT_ConPath, rec.get()) != 0)
            continue;
        const std::string k = numbered(prefix, "ConPath", n++);
        roadInfoSetFmt(info, k.c_str(), nullptr, "%i %i %s %s %s %s %s %s %s %s %s %s", id,
                       parentId, rec.text(7), rec.text(0), rec.text(5), rec.text(8), rec.text(1),
                       rec.text(6), rec.text(9), rec.text(2), rec.text(3), rec.text(4));
        writeTag(road, info, k, id);
        roadWriteNoteId(ws, id);
        roadWriteNoteId(ws, parentId);
        roadWriteNoteId(ws, cp->StartPathId);
        roadWriteNoteId(ws, cp->EndPathId);
        // The reference line and the width table are written only for paths whose parent is a
        // junction; those on a link end with the value and the tag.
        if (RoadGetObjectType(road, parentId) == OT_Junction) {
            const int rl = RoadGetPathTrajRefLine(road, id);
            roadInfoSetFmt(info, (k + ".RL").c_str(), nullptr, "%i", rl);
            roadWriteNoteId(ws, rl);
            writeConPathWidth(road, info, k + ".Width", cp, ws);
        }
    }
    return n;
}

// Null arguments give -1 here, whereas the readers return 0 for them.
int roadWritePaths(tRoad* road, tInfo* info, const char* prefix, tRoadWriteState* ws)
{
    if (road == nullptr || info == nullptr)
        return -1;
    /* The older model's routes are link lists kept by that model; it writes nothing here yet. */
    if ((road->ModelFlags & ROAD_MF_OLD_ROUTES) != 0)
        return 0;
    writeLanePaths(road, info, prefix, ws);
    writeUserPaths(road, info, prefix, ws);

    // Runs through the links and then the junctions, so the connection paths of both share one
    // numbering without gaps.
    int n = 0;
    std::vector<int> ids;
    for (int li = 0; li < road->Links.nSlots && road->Links.Slots != nullptr; ++li) {
        const tRoadLink* link = road->Links.Slots[li];
        if (link == nullptr)
            continue;
        ids.clear();
        for (int s = 0; s < link->nConPathSlots && link->ConPaths != nullptr; ++s) {
            // A link keeps pointers to its paths, with null for a free slot.
            if (link->ConPaths[s] != nullptr)
                ids.push_back(link->ConPaths[s]->ObjId);
        }
        n = roadWriteConPaths(road, info, prefix, static_cast<int>(ids.size()), ids.data(),
                              link->ObjId, n, ws);
    }
    for (int ji = 0; ji < road->Junctions.nSlots && road->Junctions.Slots != nullptr; ++ji) {
        const tRoadJunction* j = road->Junctions.Slots[ji];
        if (j == nullptr)
            continue;
        ids.clear();
        for (int s = 0; s < j->nConPathSlots && j->ConPaths != nullptr; ++s) {
            // A junction keeps ids instead of pointers, with -1 for a free slot.
            if (j->ConPaths[s] != -1)
                ids.push_back(j->ConPaths[s]);
        }
        n = roadWriteConPaths(road, info, prefix, static_cast<int>(ids.size()), ids.data(),
                              j->ObjId, n, ws);
    }
    writeRoutes(road, info, ws);
    return 0;
}

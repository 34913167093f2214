/*
 * The road-file frame: identity and versions, counting numbered objects, the order in which a
 * road is read from a parameter-file object and written into one, and what runs after reading.
 * The sections themselves are read and written by their own files.
 */
#include "road/files/roadFiles.h"
#include "road/files/roadFilesInt.h"
#include "road/roadLib.h"
#include "road/files/roadFileObjSec.h"
#include "road/geometry/roadFinish.h"
#include "road/geometry/roadJunction.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

/* A junction with a junction area is crossed only on connection paths, which a road file gives
 * itself (ConPath keys): one with links at two arms and none is read, but nothing can pass it. */
void checkJuncConPaths(tRoad* road)
{
    for (int i = 0; i < road->Junctions.nSlots; i++) {
        const tRoadJunction* j = road->Junctions.Slots[i];
        if (j == nullptr || j->Kind == JK_Straight || j->Kind == JK_Fork || j->nConPaths > 0)
            continue;
        int linked = 0;
        for (int a = 0; j->Arms != nullptr && a < j->nArmSlots; a++)
            linked += j->Arms[a] != nullptr && j->Arms[a]->LinkId != -1;
        if (linked >= 2)
            roadMsgAdd(road, -2, ROAD_MSG_WARN,
                       "Junction %h - no connection paths: no route can pass it", j->ObjId);
    }
}

constexpr const char* RoadProduct = "ZORRoad";
constexpr const char* TestRunProduct = "Kestrion-TestRun";

std::string key(const char* prefix, const std::string& name)
{
    return prefix != nullptr && *prefix != '\0' ? std::string(prefix) + "." + name : name;
}

/* Reading in NamedValue mode switches the parameter library's expansion off so values keep
 * their names; the setting is library-wide, so it goes back to what it was on every way out. */
class tExpansionGuard {
public:
    explicit tExpansionGuard(const tRoad* road)
    {
        if ((road->StateFlags & ROAD_SF_KEEP_NAMED) != 0) {
            prev_ = InfoGetNamedValueExpansion();
            InfoSetNamedValueExpansion(0);
        }
    }
    ~tExpansionGuard()
    {
        if (prev_ >= 0)
            InfoSetNamedValueExpansion(prev_);
    }
    tExpansionGuard(const tExpansionGuard&) = delete;
    tExpansionGuard& operator=(const tExpansionGuard&) = delete;

private:
    int prev_ = -1;
};

/* Notes of absent keys kept by their kind of name for one object while it is read, as they
 * were after. */
class tMissNotesGuard {
public:
    tMissNotesGuard() = default;
    void Patterns(tInfo* info)
    {
        info_ = info;
        prev_ = InfoSetMissNotesOf(info, INFO_MISS_PATTERNS);
    }
    ~tMissNotesGuard()
    {
        if (info_ != nullptr && prev_ >= 0)
            InfoSetMissNotesOf(info_, prev_);
    }
    tMissNotesGuard(const tMissNotesGuard&) = delete;
    tMissNotesGuard& operator=(const tMissNotesGuard&) = delete;

private:
    tInfo* info_ = nullptr;
    int prev_ = -1;
};

/* Ids of the reference lines in the registry, ascending. */
/* Everything of reading that follows the identity check (R4 to R16). With knowSections the
 * sections below the file's keys are found once and probed where they stand alone. */
int readRoad(tRoad* road, tInfo* info, const char* prefix, bool knowSections)
{
    tRoadKeyParentsScope sections;
    if (knowSections)
        sections.Fill(road, info);
    roadClearFinished(road);
    roadSetSegDefFlag(road, 0);
    road->StateFlags |= ROAD_SF_READING | ROAD_SF_READ_RUNNING;

    /* Objects with automatic ids must not take ids that later objects of the file want. */
    int maxId = -1;
    if (InfoGetInt(&maxId, info, key(prefix, "MaxUsedObjId").c_str()) == 0 && maxId >= 0 &&
        maxId < ROAD_ID_MAX && maxId + 1 > road->NextObjId)
        roadSetNextObjId(road, maxId + 1);

    const int major = road->FileVersionMajor;
    int rc = 0;
    roadReadHeader(road, info, prefix);

    const int nBg = roadFileCountObjs(major, info, prefix, "BgImage");
    for (int i = 0; i < nBg; ++i) {
        const std::string k = key(prefix, "BgImage." + std::to_string(i));
        if (roadReadBgImage(road, info, k.c_str()) < 0)
            roadMsgAdd(road, -1, ROAD_MSG_ERR, "Reading background image '%s' failed", k.c_str());
    }

    bool stop = false;
    /* The serial of the finish that ended the reading of the objects (0: none ran). */
    uint32_t readFinish = 0;
    const int nJunc = roadFileCountObjs(major, info, prefix, "Junction");
    for (int i = 0; i < nJunc && !stop; ++i) {
        const std::string k = key(prefix, "Junction." + std::to_string(i));
        if (roadReadJunction(road, info, k.c_str()) < 0) {
            /* Links need their junctions: reading ends here, the updates still run. */
            roadMsgAdd(road, -13, ROAD_MSG_ERR, "Reading junction '%s' failed", k.c_str());
            rc = -13;
            stop = true;
        }
    }

    if (!stop) {
        /* Each link's probe just before its keys are read: the parameter store finds them next
         * to the one it found last. Reading a link changes no key. From version 7 on the probe is
         * the link's id (a string key, as roadFileHasObj asks), which the reader then takes
         * from here: asked for again after the keys behind it, it was searched for. */
        for (int i = 0;; ++i) {
            const std::string k = key(prefix, "Link." + std::to_string(i));
            int id = -1;
            const int* known = nullptr;
            if (major >= 7) {
                const char* v = nullptr;
                if (InfoGetString(&v, info, (k + ".ID").c_str()) != 0)
                    break;
                if (v == nullptr || roadScanInts(v, &id, 1) != 1)
                    id = -1;   /* as roadReadObjIdKey reads it */
                known = &id;
            } else if (!roadFileHasObj(major, info, prefix, "Link", i)) {
                break;
            }
            if (roadReadLink(road, info, k.c_str(), known) < 0)
                roadMsgAdd(road, -12, ROAD_MSG_ERR, "Reading link '%s' failed", k.c_str());
        }
        roadReadPaths(road, info, prefix);
        roadReadTrfLightCtrls(road, info, prefix);
        for (int id : roadRefLineIds(road)) {
            const std::string k = key(prefix, "RL." + std::to_string(id));
            roadReadKeyObjects(road, info, k.c_str(), id);
        }
        sections.Close();   /* all sections are read: its memory goes before the finish's */

        roadJunctionsAlignArms(road);
        road->StateFlags |= ROAD_SF_READ_FROM_FILE;
        const int fin = RoadBuilderFinish(road);
        if (fin < 0) {
            roadMsgAdd(road, fin, ROAD_MSG_ERR, "Reading failed - unable to finish road (%d)", fin);
            rc = fin;
        } else {
            if (RoadGetGenBridges(road) > 0)
                RoadComplete(road, RCO_Bridges);
            if (roadReadRoutes(road, info, prefix) < 0)
                rc = -1;
            RoadBuilderFinish(road);
            readFinish = road->Finished ? road->FinishSerial : 0;
            roadReadAreas(road, info);
        }
    }

    /* Older files are brought up to date also after a failure. */
    const bool versionUpdate = road->FileVersionMajor <= 7 ||
                               (road->FileVersionMajor == 8 && road->FileVersionMinor == 0) ||
                               (road->ModelFlags & ROAD_MF_OLD_ROUTES) != 0;
    if (road->FileVersionMajor <= 5)
        roadUpdateFileVersion(road);
    if (road->FileVersionMajor <= 6 ||
        (road->FileVersionMajor == 7 && road->FileVersionMinor == 0))
        roadUpdateJuncRefLines(road);
    if (road->FileVersionMajor <= 7 ||
        (road->FileVersionMajor == 8 && road->FileVersionMinor == 0))
        roadUpdateFileVersion8(road);
    roadUpdateRouteModel(road, 7);

    road->StateFlags &= ~ROAD_SF_READ_RUNNING;
    roadObjCompactTable(road);
    roadCheckJuncArms(road);
    checkJuncConPaths(road);
    /* A file brought up to date has had objects changed after they were registered. */
    if (versionUpdate)
        roadUpdRebuildAll(road, 0);
    else
        roadUpdRegisterNodeOwners(road);
    /* The final build computes every object again. Over a road that nothing has changed since
     * the finish after its routes (no version update or route conversion ran, no object was
     * changed since) it comes to the same road bit for bit, so it runs only when one did. */
    const bool unchanged = !versionUpdate && readFinish != 0 && road->Finished &&
                           road->FinishSerial == readFinish;
    if (!unchanged) {
        roadMarkAllForUpdate(road);
        RoadBuilderFinish(road);
    }
    roadObjReportInvalid(road);
    return rc;
}

} // namespace

int roadCheckFileIdent(tRoad* road, tInfo* info, const char* prefix, const char* product,
                       char* msg)
{
    if (msg != nullptr)
        msg[0] = '\0';
    if (road == nullptr || info == nullptr || product == nullptr)
        return 0;
    const auto reason = [msg](const char* fmt, auto... args) {
        if (msg != nullptr)
            snprintf(msg, ROAD_FMT_BUF, fmt, args...);
        return 0;
    };
    const char* value = nullptr;
    const bool have = InfoGetString(&value, info, key(prefix, "FileIdent").c_str()) == 0 &&
                      value != nullptr;
    if (strcmp(product, TestRunProduct) == 0) {
        /* A test run: no identity at all, or one that names a test run. */
        if (!have || strncmp(value, product, strlen(product)) == 0)
            return 1;
        return reason("invalid product got '%s' expected '%s'", value, product);
    }
    if (!have)
        return reason("invalid FileIdent '%s'", "");

    char word[256] = "";
    int at = 0;
    if (sscanf(value, "%255s %n", word, &at) != 1)
        return reason("invalid FileIdent '%s'", value);
    /* Numbers read with range checks: a version of many digits is reported as written rather
     * than as the wrapped number an int conversion makes of it. */
    const char* p = value + at;
    char* end = nullptr;
    errno = 0;
    const long long major = std::strtoll(p, &end, 10);
    const bool majorOk = end != p && *end == '.' && errno == 0 && major >= 0 && major <= 9999;
    p = majorOk ? end + 1 : p;
    const long long minor = majorOk ? std::strtoll(p, &end, 10) : -1;
    if (!majorOk || end == p || errno != 0 || minor < 0 || minor > 9999 || std::isdigit(*p) == 0)
        return reason("invalid FileIdent '%s'", value);
    if (strcmp(word, product) != 0)
        return reason("invalid product got '%s' expected '%s'", word, product);

    /* Development minors (99) are accepted: the feature mask of every handle is set. */
    constexpr int DevMinor = ROAD_FILE_DEV_MINOR;
    bool ok = false;
    bool oldRoutes = false;
    switch (major) {
    case 5: ok = minor <= 1; oldRoutes = true; break;
    case 6: ok = minor <= 0 || minor == DevMinor; oldRoutes = minor <= 0; break;
    case 7: ok = minor == 0 || minor == 1; break;
    case 8:
    case 9: ok = minor <= 0 || minor == DevMinor; break;
    default: break;
    }
    if (!ok)
        return reason("invalid file version got %d.%d accept %d.%d - %d.%d", static_cast<int>(major),
                      static_cast<int>(minor), 5, 0, ROAD_FILE_MAJOR, major == 7 ? 0 : DevMinor);
    road->FileVersionMajor = static_cast<int>(major);
    road->FileVersionMinor = static_cast<int>(minor);
    if (oldRoutes)
        road->ModelFlags |= ROAD_MF_OLD_ROUTES;
    else
        road->ModelFlags &= ~static_cast<unsigned>(ROAD_MF_OLD_ROUTES);
    return 1;
}

bool roadFileHasObj(int major, tInfo* info, const char* prefix, const char* kind, int n)
{
    if (info == nullptr || kind == nullptr)
        return false;
    const std::string_view k = kind;
    std::string base;
    roadNumberedKey(base, std::string(k) + ".", n);
    if (major >= 7)
        return InfoGetKeyKind(info, key(prefix, base + ".ID").c_str()) == INFO_KEY_STRING;
    if ((major == 5 || major == 6) && (k == "Link" || k == "Junction")) {
        const char* probe = k == "Link" ? ".Junctions" : ".Knot";
        return InfoGetKeyKind(info, key(prefix, base + probe).c_str()) != INFO_KEY_NONE;
    }
    if ((major == 5 || major == 6) && k == "Route") {
        /* Route keys stand without the road's prefix. */
        const std::string rk = major == 6 ? base + ".LinkList" : base;
        int rows = 0;
        double* t = InfoGetTable(info, rk.c_str(), 1, &rows);
        const bool found = t != nullptr && rows > 0;
        free(t);
        return found;
    }
    return false;
}

int roadFileCountObjs(int major, tInfo* info, const char* prefix, const char* kind)
{
    int n = 0;
    while (roadFileHasObj(major, info, prefix, kind, n))
        ++n;
    return n;
}

int roadReadObjTag(tRoad* road, tInfo* info, int id, const char* objKey)
{
    const char* tag = nullptr;
    if (objKey == nullptr || !roadKeyMayHold(road, objKey, "Tag") ||
        InfoGetString(&tag, info, tRoadSubKey(objKey, "Tag").c_str()) != 0)
        return 0;
    return RoadSetObjectTag(road, id, tag);
}

tRoadReadNotes& roadReadNotes(void)
{
    thread_local tRoadReadNotes notes;
    return notes;
}

std::string roadReadCutCause(const tRoadReadNotes& n)
{
    std::string why = "the lane paths end at '" + n.CutKey + "' = '" + n.CutValue + "', as object " +
                      std::to_string(n.CutLaneId) + " is no lane";
    if (!n.LaneNoIdKey.empty())
        why += " (the lane '" + n.LaneNoIdKey + "' has no '" + n.LaneNoIdKey + ".ID' and took the id " +
               std::to_string(n.LaneNoIdId) + ")";
    return why;
}

int RoadReadInfo(tRoad* road, tInfo* info)
{
    if (road == nullptr || info == nullptr)
        return -1;
    tExpansionGuard expansion(road);
    tMissNotesGuard notes;
    roadReadNotes() = tRoadReadNotes{};
    char msg[ROAD_FMT_BUF];
    const char* prefix = nullptr;
    if (roadCheckFileIdent(road, info, nullptr, TestRunProduct, msg) == 1) {
        InfoAddTag(info, "TestRun");
        const char* fname = nullptr;
        if (InfoGetString(&fname, info, "Road.FName") == 0 && fname != nullptr) {
            const std::string name = fname;   /* the object's string may change under reading */
            return RoadReadFile(road, name.c_str());
        }
        roadReadTestRunRoadKeys(road, info);
        if (roadCheckFileIdent(road, info, "Road", RoadProduct, msg) != 1)
            return roadReadSegDefInfo(road, info);
        prefix = "Road";
    } else {
        InfoAddTag(info, "Road");
        /* A road file's absent optional keys (several a lane, sign or marker): noting each
         * name cost a third of reading 10 000 links; their few kinds name a slip as well. */
        notes.Patterns(info);
        /* the optional names the reader skips where the file holds none (roadKeyMayHold) */
        const std::vector<std::string> names(std::begin(RoadKeyRecordedNames), std::end(RoadKeyRecordedNames));
        std::vector<const char*> ptrs;
        for (const std::string& n : names)
            ptrs.push_back(n.c_str());
        InfoNoteMissNames(info, ptrs.data(), (int)ptrs.size());
        if (roadCheckFileIdent(road, info, nullptr, RoadProduct, msg) != 1) {
            /* The reason names the range; the file is named too, and for a version, that only the
             * listed versions of the range are read (9.1 lies in the range and is none of them). */
            const char* file = InfoGetFileName(info);
            const char* ident = nullptr;
            InfoGetString(&ident, info, "FileIdent");
            if (strncmp(msg, "invalid file version", 20) == 0)
                roadMsgAdd(road, -35, ROAD_MSG_ERR,
                           "Reading QuorVant - %s: 'FileIdent' = '%s' in file '%s' is no version read (read are "
                           "5.0, 5.1, 6.0, 6.99, 7.0, 7.1, 8.0, 8.99, 9.0 and 9.99)", msg, ident ? ident : "",
                           file ? file : "");
            else
                roadMsgAdd(road, -35, ROAD_MSG_ERR, "Reading QuorVant - %s (file '%s')", msg, file ? file : "");
            return -35;
        }
    }

    /* Where notes of absent keys are off, the sections of keys that hold none are not probed
     * (a road file's embedded form in a test run notes them as before). */
    const int rc = readRoad(road, info, prefix, prefix == nullptr);
    if ((road->StateFlags & ROAD_SF_NAMES_UPDATED) != 0) {
        road->StateFlags &= ~(ROAD_SF_NAMES_UPDATED | ROAD_SF_READING);
        road->StateFlags |= ROAD_SF_MODIFIED;
    } else {
        road->StateFlags &= ~(ROAD_SF_READING | ROAD_SF_MODIFIED);
    }
    return rc;
}

int RoadReadFile(tRoad* road, const char* name)
{
    if (road == nullptr)
        return -1;
    char* path = nullptr;
    if (name == nullptr || roadFindDataFile(name, &path) != 1 || path == nullptr) {
        free(path);
        roadMsgAdd(road, -30, ROAD_MSG_ERR, "File '%s' not found\n", name != nullptr ? name : "");
        return -30;
    }
    const std::string found = path;
    free(path);

    int err = 0;
    FILE* f = Plat_OpenRegular(found.c_str(), PLAT_INPUT_FILE_MAX, &err);
    if (f == nullptr) {
        roadMsgAdd(road, -32, ROAD_MSG_ERR, "Failed to open file '%s'\n", found.c_str());
        roadMsgAdd(road, -32, ROAD_MSG_ERR, "'%s': %s\n", found.c_str(), Plat_OpenRegularWhy(err));
        return -32;
    }
    char head[10] = "";
    const size_t got = fread(head, 1, 9, f);
    fclose(f);
    if (got != 9 || memcmp(head, "#QUORVANT", 9) != 0) {
        roadMsgAdd(road, -40, ROAD_MSG_ERR, "File '%s' seems not to be a correct QuorVant\n",
                   found.c_str());
        return -40;
    }

    tInfo* info = InfoCreate();
    if (info == nullptr)
        return -40;
    const tInfoMsgList* msgs = nullptr;
    const int r = InfoRead(&msgs, info, found.c_str());
    const int nMsgs = msgs != nullptr && msgs->Msg != nullptr ? msgs->Count : 0;
    if (r < 0) {
        roadMsgAdd(road, -40, ROAD_MSG_ERR, "Error while reading QuorVant '%s'", name);
        for (int i = 0; i < nMsgs; ++i)
            roadMsgAdd(road, -40, ROAD_MSG_ERR, "Fatal error at line %d - %s", msgs->Msg[i].Line,
                       msgs->Msg[i].Text != nullptr ? msgs->Msg[i].Text : "");
        if (nMsgs == 0)
            roadMsgAdd(road, -40, ROAD_MSG_ERR, "Fatal error at line %d", 0);
        InfoDestroy(info);
        return -40;
    }
    if (r > 0) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN, "Warning while reading QuorVant '%s'", name);
        for (int i = 0; i < nMsgs; ++i)
            roadMsgAdd(road, -2, ROAD_MSG_WARN, "Line %d - %s", msgs->Msg[i].Line,
                       msgs->Msg[i].Text != nullptr ? msgs->Msg[i].Text : "");
    }
    const int rc = RoadReadInfo(road, info);
    /* a key nothing read beside one asked for ("Link.0.Frction"): a slip the road would
     * otherwise take its default for without a word */
    iWarnNearMisses(info, nullptr);
    InfoDestroy(info);
    return rc <= 0 ? rc : 0;
}

int RoadWriteInfo(tRoad* road, tInfo* info, const char* prefix)
{
    tRoadWriteState ws{};
    if (RoadSuppressWrite != 0)
        return 0;
    if (road == nullptr || info == nullptr)
        return -1;
    if (prefix != nullptr && *prefix == '\0')
        prefix = nullptr;
    road->StateFlags |= ROAD_SF_WRITING;

    roadInfoSetFmt(info, prefix, "FileIdent", "ZORRoad %i.%i", ROAD_FILE_MAJOR, ROAD_FILE_MINOR);
    if (prefix == nullptr) {
        if (road->FileCreator != nullptr && road->FileCreator[0] != '\0') {
            InfoSetString(info, "FileCreator", road->FileCreator);
        } else {
            const time_t now = time(nullptr);
            struct tm lt = {};
            localtime_r(&now, &lt);
            char when[64];
            snprintf(when, sizeof when, "%d-%02d-%02d %02d:%02d:%02d", lt.tm_year + 1900,
                     lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
            roadInfoSetFmt(info, nullptr, "FileCreator", "roadutil %s, %s", RoadLibVersion, when);
        }
    }
    if (road->Description != nullptr && road->Description[0] != nullptr)
        InfoSetText(info, key(prefix, "Description").c_str(), road->Description);
    roadInfoSetFmt(info, prefix, "LibVersion", "%s", RoadLibVersion);

    roadWriteHeader(road, info, prefix, &ws);
    roadWriteBgImages(road, info, prefix, &ws);
    roadWriteJunctions(road, info, prefix, &ws);
    roadWriteLinks(road, info, prefix, &ws);
    roadWritePaths(road, info, prefix, &ws);
    roadWriteRefLineObjects(road, info, prefix, &ws);
    roadWriteTrfLightCtrls(road, info, prefix, &ws);
    InfoSetInt(info, key(prefix, "MaxUsedObjId").c_str(), ws.MaxObjId);

    road->StateFlags &= ~ROAD_SF_WRITING;
    return 0;
}

int RoadWriteFile(tRoad* road, const char* path, const char* prefix)
{
    if (road == nullptr || path == nullptr)
        return -1;
    tInfo* info = InfoCreate();
    if (info == nullptr)
        return -1;
    /* The parameter library writes a temporary file and renames it: no torn road file. */
    int rc = RoadWriteInfo(road, info, prefix) != 0 ? -1 : 0;
    if (rc == 0 && InfoWrite(info, path) != 0)
        rc = -1;
    InfoDestroy(info);
    return rc;
}

std::vector<int> roadRefLineIds(const tRoad* road)
{
    /* A reference line is a link's or a junction's: their tables name every one, so no other
     * entry is read. */
    std::vector<int> ids;
    if (road->Objs == nullptr)
        return ids;
    auto take = [road, &ids](const tRoadRefLine* rl) {
        if (rl == nullptr)
            return;
        const tRoadObj* e = roadObjEntry(road, rl->ObjId);
        if (e != nullptr && e->Type == OT_RefLine && e->Record == rl)
            ids.push_back(rl->ObjId);
    };
    for (int i = 0; i < road->Links.nSlots; ++i)
        if (const tRoadLink* link = road->Links.Slots[i]; link != nullptr)
            take(&link->RefLine);
    for (int i = 0; i < road->Junctions.nSlots; ++i) {
        const tRoadJunction* j = road->Junctions.Slots[i];
        if (j == nullptr || j->RefLines == nullptr)
            continue;
        for (int k = 0; k < j->nRefLineSlots; ++k)
            take(j->RefLines[k]);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

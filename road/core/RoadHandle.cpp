/*
 * The road handle: creation and teardown, the plain accessors, the library globals and the hook
 * table with its defaults.
 *
 * RoadDelete frees in a fixed order: routes and paths first (they point into links and
 * junctions), then controls, images, junctions and links, then the tables that only hold data,
 * the registry, and last the message list, so that every step before may still add messages.
 * It is its own operation: an object it frees mends no link of the registry or the scheduler
 * that only a live road reads, and no block goes back to the store one by one.
 */
#include "road/geometry/roadJunction.h"
#include "road/core/roadInt.h"
#include "road/core/roadStore.h"
#include "road/roadLib.h"
#include "road/geometry/roadTrack.h"

#include <cstdlib>
#include <cstring>

// Builds and frees a road handle, holds the process-wide hook pointers with their defaults, and
// reads or writes the handle's own settings. RoadNew fills a zeroed handle step by step and hands
// a half-built one to RoadDelete when a later step fails, so the two must change together. Moving
// a road to the newer route model builds paths first and converts the old routes last. Text
// setters store copies that the handle owns; for the country codes, the edit flag decides who owns
// what a getter returns. The modified flag and the file version together decide the reported file
// state.
const char* RoadLibVersion = "9.1.1";
char        RoadLibVersionMajor = 9;
// A list ended by a null entry. RoadHMNew, when given no directory, takes the first one here that
// has a readable HM below it, and returns null when this pointer is null.
char**      RoadDataDirs = nullptr;
int         RoadSuppressWrite = 0;

/* ---------------- Hook defaults ---------------- */

namespace {

void defLogErr(int, const char*, ...) {}
void defLogWarn(int, const char*, ...) {}
void defLogInfo(const char*, ...) {}
int  defMarkerDspList(int, double) { return -1; }
// Like the light and sign defaults below, it reports no display list with -1 but still writes a
// size, so a caller that ignores the result has dimensions to work with. Either output pointer may
// be null.
int  defBgImageDspList(const char*, double, int, void*, int* width, int* height)
{
    if (width != nullptr)
        *width = 50;
    if (height != nullptr)
        *height = 50;
    return -1;
}
int  defTrfLightDspList(int, float* width, float* height)
{
    if (width != nullptr)
        *width = 0.3f;
    if (height != nullptr)
        *height = 1.0f;
    return -1;
}
int  defTrfSignDspList(const char*, const char*, double, double, float* width, float* height)
{
    if (width != nullptr)
        *width = 0.5f;
    if (height != nullptr)
        *height = 0.5f;
    return -1;
}
// Returns 0, unlike the display-list defaults, and describes a 5 by 5 by 5 box that starts at x =
// 0, is centred on y (-2.5 to 2.5) and stands on z = 0.
int  defObjectBB(const char*, double min[3], double max[3], int* value)
{
    if (min != nullptr) {
        min[0] = 0; min[1] = -2.5; min[2] = 0;
    }
    if (max != nullptr) {
        max[0] = 5; max[1] = 2.5; max[2] = 5;
    }
    if (value != nullptr)
        *value = -1;
    return 0;
}
int  defProgress(const char*, double, double) { return 0; }
int  defSetArea(tRoad*, int, const void*) { return -1; }
int  defGetArea(tRoad*, int, void*) { return -1; }
int  defTerrainZ(tRoad*, double, double, double*, double*) { return -1; }
void defJArmSymWL(tRoad*, int flag, double* width, double* length)
{
    if (width != nullptr)
        *width = flag != 0 ? 0.75 : 0.5;
    if (length != nullptr)
        *length = flag != 0 ? 7.5 : 7.0;
}
// Serves both the add and the delete hook, which have the same signature.
void defDrawObject(tRoad*, tRoadObj*) {}
void defDelNotify(tRoad*) {}

} // namespace

// Function addresses are constants, so these pointers are set before any global constructor runs.
// They apply to the whole process, not to one road. RoadDelete calls its notify hooks without a
// null test, so a hook is switched off by putting its default back, not by storing null.
void (*RoadLogErr)(int, const char*, ...) = defLogErr;
void (*RoadLogWarn)(int, const char*, ...) = defLogWarn;
void (*RoadLogInfo)(const char*, ...) = defLogInfo;
int  (*RoadGetMarkerDspList)(int, double) = defMarkerDspList;
int  (*RoadGetBgImageDspList)(const char*, double, int, void*, int*, int*) = defBgImageDspList;
int  (*RoadGetTrfLightDspList)(int, float*, float*) = defTrfLightDspList;
int  (*RoadGetTrfSignDspList)(const char*, const char*, double, double, float*, float*) =
    defTrfSignDspList;
int  (*RoadGetObjectBB)(const char*, double*, double*, int*) = defObjectBB;
int  (*RoadProgress)(const char*, double, double) = defProgress;
int  (*roadSetArea)(tRoad*, int, const void*) = defSetArea;
int  (*roadGetArea)(tRoad*, int, void*) = defGetArea;
int  (*roadGetTerrainZ)(tRoad*, double, double, double*, double*) = defTerrainZ;
void (*roadDrawGetJArmSymWL)(tRoad*, int, double*, double*) = defJArmSymWL;
void (*roadDrawAddObject)(tRoad*, tRoadObj*) = defDrawObject;
void (*roadDrawDelObject)(tRoad*, tRoadObj*) = defDrawObject;
void (*roadDelNotify1)(tRoad*) = defDelNotify;
void (*roadDelNotify2)(tRoad*) = defDelNotify;
void (*roadDelNotify3)(tRoad*) = defDelNotify;

// Has to name each hook of the table above: one added there but not here would keep the client's
// function after a reset. These are plain assignments, so no other thread may be calling a hook
// meanwhile.
void RoadHooksReset(void)
{
    RoadLogErr = defLogErr;
    RoadLogWarn = defLogWarn;
    RoadLogInfo = defLogInfo;
    RoadGetMarkerDspList = defMarkerDspList;
    RoadGetBgImageDspList = defBgImageDspList;
    RoadGetTrfLightDspList = defTrfLightDspList;
    RoadGetTrfSignDspList = defTrfSignDspList;
    RoadGetObjectBB = defObjectBB;
    RoadProgress = defProgress;
    roadSetArea = defSetArea;
    roadGetArea = defGetArea;
    roadGetTerrainZ = defTerrainZ;
    roadDrawGetJArmSymWL = defJArmSymWL;
    roadDrawAddObject = defDrawObject;
    roadDrawDelObject = defDrawObject;
    roadDelNotify1 = defDelNotify;
    roadDelNotify2 = defDelNotify;
    roadDelNotify3 = defDelNotify;
}

/* ---------------- Creation and teardown ---------------- */

namespace {

// RoadNew registers these in list order before it returns, so a caller's own types always come
// after them.
constexpr struct { const char* Name; const char* Format; } BuiltInMarkerTypes[] = {
    {"DrvSpeed", "ds"}, {"DrvStop", "d"}, {"DrvPylon", "d"}, {"EnvWind", "dds"},
    {"DrivManTrigger", "ii"}, {"DrivManCmd", "s"}, {"DrivManJump", "s"},
};

// Makes an inverted box, with minima of 1e9 in box[0..2] and maxima of -1e9 in box[3..5]. The
// first point then needs no special case: x = 4 gives min(1e9, 4) = 4 and max(-1e9, 4) = 4. A
// minimum above its maximum means that nothing has been added yet.
void setEmptyBox(double box[6])
{
    for (int i = 0; i < 3; ++i) {
        box[i] = 1e9;
        box[i + 3] = -1e9;
    }
}

tRoadMovie* movieNewDefault()
{
    auto* movie = static_cast<tRoadMovie*>(roadCalloc(1, sizeof(tRoadMovie)));
    if (movie == nullptr)
        return nullptr;
    static constexpr double Defaults[8] = {0.2, 1.0, 0.01, 0.0001, 1.5, 1.5, 1.0, 1.0};
    // This copies raw bytes, so Val must hold doubles, and at least eight of them.
    memcpy(movie->Val, Defaults, sizeof Defaults);
    return movie;
}

// Takes the address of the owner's pointer so that it can null it. A null movie is accepted, which
// RoadDelete relies on when movieNewDefault had no memory.
void movieFree(tRoadMovie** pMovie)
{
    tRoadMovie* movie = *pMovie;
    if (movie == nullptr)
        return;
    free(movie->BgGeoFName);
    free(movie->BgGeoOptions);
    free(movie->TerrainFName);
    if (movie->ParTxt != nullptr) {
        // Cleared before the free below, which releases only the block itself and nothing it
        // points to.
        roadMovieParTxtClear(movie->ParTxt);
        free(movie->ParTxt);
    }
    free(movie);
    *pMovie = nullptr;
}

// Frees the slot array alone, so the entries must have been freed before. Zeroing both counts
// makes a later walk over the table end at once.
template <class T>
void tableFreeArray(tRoadTable<T>& table)
{
    free(table.Slots);
    table.Slots = nullptr;
    table.n = 0;
    table.nSlots = 0;
}

} // namespace

// Hands out numbers that are unique across threads until the 32-bit counter wraps. Relaxed
// ordering is enough because the number itself is all that threads share here; no other data is
// published through it.
uint32_t roadNextFinishSerial(void)
{
    static std::atomic<uint32_t> last{0};
    uint32_t n = last.fetch_add(1, std::memory_order_relaxed) + 1;
    // With last at 0xFFFFFFFF the sum wraps to 0, so the loop draws once more and returns 1.
    while (n == 0)   /* after a wrap: 0 is the serial no handle knows */
        n = last.fetch_add(1, std::memory_order_relaxed) + 1;
    return n;
}

// The zeroing allocation is part of the contract: fields not set below count as zero or null, and
// RoadDelete reads many of them. The caller owns the result and releases it with RoadDelete; null
// means that a step failed.
tRoad* RoadNew(void)
{
    auto* road = static_cast<tRoad*>(calloc(1, sizeof(tRoad)));
    if (road == nullptr)
        return nullptr;

    // An empty road counts as finished until roadClearFinished says otherwise.
    road->Finished = 1;
    road->FinishSerial = roadNextFinishSerial();
    road->FileVersionMajor = 9;
    road->FileVersionMinor = 0;
    road->nOldSegSlots = 5;
    road->nMsgSlots = 4;
    road->LinkEPS = 1e-5;
    road->JuncEPS = 1e-4;
    road->LinkMaxIter = 10;
    road->JuncMaxIter = 100;
    road->DigSmooth[0] = 0.25;
    road->OldDefSwitches[2] = 1;
    road->OldDefSwitches[3] = 1;
    road->DrivingSide = -1;
    road->CurRoute = -1;
    // Dividing km/h by 3.6 gives m/s, so 50 / 3.6 is about 13.9. The -1 entries are stored as they
    // are.
    static constexpr double Speeds[8] = {50 / 3.6, 100 / 3.6, -1, 30 / 3.6, 70 / 3.6, 50 / 3.6,
                                         -1, -1};
    memcpy(road->RSTSpeed, Speeds, sizeof Speeds);
    setEmptyBox(road->BBox);
    setEmptyBox(road->HeaderBBox);
    road->Country = roadStrDup("DEU", nullptr);
    road->MsgPrefix = roadStrDup("Road: ", nullptr);
    road->MinDist = 0.25;
    road->Movie = movieNewDefault();
    /* The store from the start, so that every block of the road's nodes is the store's. */
    if (road->Country == nullptr || road->MsgPrefix == nullptr || road->Movie == nullptr ||
        roadStoreOf(road) == nullptr) {
        // The object tables still have nSlots 0 here, so the loops of RoadDelete do nothing and
        // only what the steps above obtained is released.
        RoadDelete(road);
        return nullptr;
    }

    road->Links.nSlots = 2;
    road->Links.Slots = static_cast<tRoadLink**>(roadCalloc(2, sizeof(tRoadLink*)));
    if (road->Links.Slots == nullptr || roadObjRegistryNew(road) != 0) {
        RoadDelete(road);
        return nullptr;
    }

    if (roadUserMarkerTypesNew(road, 8) != 0) {
        RoadDelete(road);
        return nullptr;
    }
    for (const auto& type : BuiltInMarkerTypes)
        RoadAddUserMarkerType(road, type.Name, type.Format);

    // The version is read at run time: a program that sets it to 6 before this call gets a road
    // with the old route model and no output options. Roads that already exist keep their model.
    // Otherwise 15 turns on the low four option bits.
    if (RoadLibVersionMajor == 6) {
        road->ModelFlags |= ROAD_MF_OLD_ROUTES;
        road->OutputOptions = 0;
    } else {
        road->ModelFlags &= ~ROAD_MF_OLD_ROUTES;
        road->OutputOptions = 15;
    }

    if (roadUpdListsNew(road) != 0) {
        RoadDelete(road);
        return nullptr;
    }
    /* Spatial lookup and change lists are zero from calloc. */
    return road;
}

// Null is accepted. The caller's pointer is not cleared, so the caller must drop it along with any
// pointer into the road.
void RoadDelete(tRoad* road)
{
    if (road == nullptr)
        return;
    /* The whole road goes: an object's deletion frees what it owns and mends no link of the
     * registry or the scheduler (roadObjDel), and the store's blocks all go at its end. */
    road->StateFlags |= ROAD_SF_DELETING;
    roadStoreClose(road);

    roadOldRoutesDeleteAll(road);
    roadRoutesDeleteAll(road);
    roadPathsDeleteAll(road);

    // The loops run over nSlots, not n, because used slots need not be contiguous; stopping at n
    // could leave out entries behind an empty slot.
    for (int i = 0; i < road->Ctls.nSlots; ++i) {
        if (road->Ctls.Slots[i] != nullptr)
            roadCtlFree(road, road->Ctls.Slots[i]);
    }
    tableFreeArray(road->Ctls);
    roadTrfLightCtrlsFree(road);
    tableFreeArray(road->TrfLightCtrls);
    roadBgImagesDeleteAll(road);
    tableFreeArray(road->BgImages);

    for (int i = 0; i < road->Junctions.nSlots; ++i) {
        if (road->Junctions.Slots[i] != nullptr)
            roadJunctionFree(road, &road->Junctions.Slots[i]);
    }
    tableFreeArray(road->Junctions);
    for (int i = 0; i < road->Links.nSlots; ++i) {
        if (road->Links.Slots[i] != nullptr)
            roadLinkFree(road, &road->Links.Slots[i]);
    }
    tableFreeArray(road->Links);

    for (int i = 0; i < road->DataFiles.nSlots; ++i) {
        if (road->DataFiles.Slots[i] != nullptr)
            roadDataFileDelete(road, &road->DataFiles.Slots[i]);
    }
    tableFreeArray(road->DataFiles);
    roadTrfSignTypesFree(road);
    // First of three notices, each tied to a stage of the teardown. Controls, junctions, links and
    // data files are gone by now, while areas and the object registry still exist. Moving the call
    // changes what a client may still look at.
    roadDelNotify1(road);

    for (int i = 0; i < road->Areas.nSlots; ++i) {
        if (tRoadArea* area = road->Areas.Slots[i]; area != nullptr) {
            free(area->Points);
            free(area);
        }
    }
    tableFreeArray(road->Areas);
    // The areas are gone; the registry, the rename tables and the user marker types are still
    // there.
    roadDelNotify2(road);

    roadRenameTablesFree(road);
    roadObjRegistryFree(road);
    roadUserMarkerTypesFree(road);   /* after the markers, whose values their types free */
    roadQuadTreeFree(road);
    RoadGCSDelete(road->GCS);
    road->GCS = nullptr;
    free(road->MsgPrefix);
    movieFree(&road->Movie);
    for (auto& tex : road->MovieTex) {
        free(tex.ParTxt);
        free(tex.FName);
    }
    for (char*& text : road->StartTexts)
        free(text);

    roadMsgFreeAll(road);

    // The list must have as many entries as ROAD_N_CHANGE_LISTS. Were the constant raised alone,
    // the missing entries would be 0 and the loop would clear type 0 instead of the new list.
    static constexpr int ChangeListTypes[ROAD_N_CHANGE_LISTS] = {40, 20, 670, 1000, 1300};
    for (int type : ChangeListTypes)
        roadChangeListClear(road, type);
    roadUpdListsFree(road);

    roadStrListFree(&road->Description);
    free(road->RSTUnit);
    free(road->Country);
    free(road->CountryFB);
    free(road->DefText);
    free(road->FileCreator);
    free(road->OldSegs);

    // Tables, movie and texts have been freed by now, so a hook may use the pointer only as a key
    // to its own records.
    roadDelNotify3(road);
    roadStoreFree(road);   /* last: the blocks of every record freed before go with it */
    free(road);
}

/* ---------------- Route model ---------------- */

int roadUpdateRouteModel(tRoad* road, int model)
{
    if (road == nullptr)
        return -110;
    // Model 6 is only a question: 0 when the road still has the old routes, -1 when it does not.
    // Nothing here converts back.
    if (model == 6)
        return (road->ModelFlags & ROAD_MF_OLD_ROUTES) != 0 ? 0 : -1;
    // A road already on the newer model needs no work, so a second call changes nothing. Model
    // numbers other than 6 and 7 end here with 0 as well, so 0 alone does not prove a conversion.
    if (model != 7 || (road->ModelFlags & ROAD_MF_OLD_ROUTES) == 0)
        return 0;

    // The flag goes first, so the calls below already see the newer model. It stays cleared when
    // one of them fails: each failure adds a warning, the remaining steps still run and the result
    // is 0.
    road->ModelFlags &= ~ROAD_MF_OLD_ROUTES;
    roadMsgAdd(road, -2, ROAD_MSG_WARN, "Updating route from version %d.%d to version %d.%d",
               road->FileVersionMajor, road->FileVersionMinor, 9, 0);
    if (RoadAddLanePaths(road) < 0)
        roadMsgAdd(road, -2, ROAD_MSG_WARN, "Updating road route - failed to create lane paths");
    for (int i = 0; i < road->Junctions.nSlots; ++i) {
        if (road->Junctions.Slots[i] == nullptr)
            continue;
        if (roadJunctionAutoConPaths(road, i) < 0)
            roadMsgAdd(road, -2, ROAD_MSG_WARN,
                       "Updating road route - failed to create junction connection paths");
        RoadBuilderUpdate(road, 6);
    }
    // Runs after the lane paths and the junctions' connection paths have been attempted, and only
    // when old routes exist.
    if (road->OldRoutes.n > 0 && roadRouteConvertAll(road) < 0)
        roadMsgAdd(road, -2, ROAD_MSG_WARN, "Updating road route - failed to convert routes");
    roadMarkAllForUpdate(road);
    RoadBuilderFinish(road);
    return 0;
}

int roadIsRouteModel(const tRoad*, int model)
{
    return model == 7 ? 1 : 0;
}

int roadCheckBusy(const tRoad*)
{
    return 0;
}

/* ---------------- Accessors ---------------- */

char* roadOwnOrCopy(const tRoad* road, char* s)
{
    if (s == nullptr)
        return nullptr;
    // In edit mode the caller gets the road's own string and must not free it; otherwise it gets a
    // copy that it has to free. Null outside edit mode means either no text or no memory.
    if ((road->StateFlags & ROAD_SF_EDIT) != 0)
        return s;
    return roadStrDup(s, nullptr);
}

void RoadSetVerbose(tRoad* road, int on)
{
    if (road != nullptr)
        road->Verbose = on != 0 ? 1 : 0;
}

// A null road gives -5, which is nonzero, so compare the result with a value instead of testing it
// as a truth value.
int RoadIsFinished(const tRoad* road)
{
    return road != nullptr ? road->Finished : -5;
}

void roadClearFinished(tRoad* road)
{
    if (road != nullptr)
        road->Finished = 0;
}

// Writes the whole flag word, not a single bit, so turning the mode off also clears the modified
// flag. Values of on other than 0 and 1 change nothing.
void RoadSetEditMode(tRoad* road, int on)
{
    if (road == nullptr)
        return;
    if (on == 1)
        road->StateFlags = ROAD_SF_EDIT_WORD;
    else if (on == 0)
        road->StateFlags = 0;
}

// The id -1 is the only one known; the two setters below ignore any other id without a report.
int RoadGetSettings(const tRoad* road, int id)
{
    if (road == nullptr)
        return -110;
    return id == -1 ? road->Settings : -1;
}

void RoadSetSettings(tRoad* road, int id, const int* value)
{
    if (road != nullptr && id == -1 && value != nullptr)
        road->Settings = *value;
}

// Adds bits to those already set, where RoadSetSettings replaces them: Settings 1 with a value of
// 4 becomes 5. Bits can be cleared only through RoadSetSettings.
void RoadAddSettings(tRoad* road, int id, const int* value)
{
    if (road != nullptr && id == -1 && value != nullptr)
        road->Settings |= *value;
}

void RoadSetGenBridges(tRoad* road, int on)
{
    if (road != nullptr)
        road->GenBridges = on != 0 ? 1 : 0;
}

int RoadGetGenBridges(const tRoad* road)
{
    return road != nullptr ? road->GenBridges : -5;
}

namespace {

// Copies before it frees, so the old text survives a lack of memory and s may be the field's own
// string, as RoadGetCountry returns it in edit mode. Null or empty input leaves the field alone,
// so a code can be replaced but not removed.
void replaceNonEmpty(char** field, const char* s)
{
    if (s == nullptr || s[0] == '\0')
        return;
    char* copy = roadStrDup(s, nullptr);
    if (copy == nullptr)
        return;
    free(*field);
    *field = copy;
}

} // namespace

void RoadSetCountry(tRoad* road, const char* code)
{
    if (road != nullptr)
        replaceNonEmpty(&road->Country, code);
}

void RoadSetCountryFB(tRoad* road, const char* code)
{
    if (road != nullptr)
        replaceNonEmpty(&road->CountryFB, code);
}

// Who frees the result depends on the edit state at the time of this call, as roadOwnOrCopy
// decides.
char* RoadGetCountry(tRoad* road)
{
    return road != nullptr ? roadOwnOrCopy(road, road->Country) : nullptr;
}

char* RoadGetCountryFB(tRoad* road)
{
    return road != nullptr ? roadOwnOrCopy(road, road->CountryFB) : nullptr;
}

void roadSetSegDefFlag(tRoad* road, int on)
{
    if (road == nullptr)
        return;
    if (on != 0)
        road->ModelFlags |= ROAD_MF_SEGDEF;
    else
        road->ModelFlags &= ~ROAD_MF_SEGDEF;
}

int roadGetSegDefFlag(const tRoad* road)
{
    return road != nullptr ? ((road->ModelFlags & ROAD_MF_SEGDEF) != 0 ? 1 : 0) : -5;
}

int roadGradeInPercent(const tRoad* road)
{
    return road != nullptr ? ((road->ModelFlags & ROAD_MF_PERCENT) != 0 ? 1 : 0) : -5;
}

// Never returns null, so the result can go straight into a format. It points into the road and is
// valid only until the prefix is next set or the road is deleted.
const char* roadGetMsgPrefix(const tRoad* road)
{
    if (road == nullptr || road->MsgPrefix == nullptr)
        return "";
    return road->MsgPrefix;
}

void RoadSetMsgPrefix(tRoad* road, const char* prefix)
{
    if (road == nullptr)
        return;
    free(road->MsgPrefix);
    road->MsgPrefix = roadStrDup(prefix, nullptr);
}

// The old text is freed only once the copy exists, so a failure leaves it in place. Empty text is
// refused, so the creator cannot be cleared this way.
int RoadSetFileCreator(tRoad* road, const char* text)
{
    if (road == nullptr || text == nullptr || text[0] == '\0')
        return -1;
    char* copy = roadStrDup(text, nullptr);
    if (copy == nullptr)
        return -1;
    free(road->FileCreator);
    road->FileCreator = copy;
    return 0;
}

namespace {

/* A NULL-terminated copy of a NULL-terminated list; NULL without memory. */
char** strListCopy(const char* const* lines)
{
    int n = 0;
    while (lines[n] != nullptr)
        ++n;
    // The extra entry stays null from the allocation and ends the list, so three lines take four
    // pointers. The same zeros end a partly filled list when a line cannot be copied and
    // roadStrListFree has to take it back.
    auto** copy = static_cast<char**>(roadCalloc(n + 1, sizeof(char*)));
    if (copy == nullptr)
        return nullptr;
    for (int i = 0; i < n; ++i) {
        copy[i] = roadStrDup(lines[i], nullptr);
        if (copy[i] == nullptr) {
            roadStrListFree(&copy);
            return nullptr;
        }
    }
    return copy;
}

} // namespace

// The new list is complete before the old one goes, so -4 leaves the description unchanged. A list
// without lines is refused with -1.
int RoadSetDescription(tRoad* road, const char* const* lines)
{
    if (road == nullptr || lines == nullptr || lines[0] == nullptr)
        return -1;
    char** copy = strListCopy(lines);
    if (copy == nullptr)
        return -4;
    roadStrListFree(&road->Description);
    road->Description = copy;
    return 0;
}

// The caller owns the returned list and its lines. The output is nulled first, so it is null after
// every failure: -1 for nothing to return, -4 for no memory.
int RoadGetDescription(tRoad* road, char*** out)
{
    if (out != nullptr)
        *out = nullptr;
    if (road == nullptr || out == nullptr || road->Description == nullptr)
        return -1;
    *out = strListCopy(road->Description);
    return *out != nullptr ? 0 : -4;
}

// Returns the road's own text whatever the edit mode; the caller must not free it, and it ends
// with the road.
char* roadGetDefinitionText(tRoad* road)
{
    return road != nullptr ? road->DefText : nullptr;
}

double RoadGetTotalLength(const tRoad* road)
{
    return road != nullptr ? road->TotalLength : 0;
}

// A null file removes the name and still returns 0. The copy is made first, so -4 leaves the old
// name in place.
int RoadSetMovieTexture(tRoad* road, int index, const char* file)
{
    if (road == nullptr)
        return -110;
    if (index != 0 && index != 1)
        return -23;
    char* copy = nullptr;
    if (file != nullptr && (copy = roadStrDup(file, nullptr)) == nullptr)
        return -4;
    free(road->MovieTex[index].FName);
    road->MovieTex[index].FName = copy;
    return 0;
}

// Gives a copy that the caller frees; a texture without a name yields -1, not an empty text.
int RoadGetMovieTexture(tRoad* road, int index, char** out)
{
    if (out != nullptr)
        *out = nullptr;
    if (road == nullptr)
        return -110;
    if (index != 0 && index != 1)
        return -23;
    if (out == nullptr || road->MovieTex[index].FName == nullptr)
        return -1;
    *out = roadStrDup(road->MovieTex[index].FName, nullptr);
    return *out != nullptr ? 0 : -4;
}

// Reports 1 for unsaved changes, 0 for a version that counts as current and 2 for any other. The
// modified test comes first, so a changed 9.0 road gives 1, while an unchanged 8.0 road passes
// every test and gives 2.
int RoadGetFileState(const tRoad* road)
{
    if (road == nullptr)
        return -110;
    if ((road->StateFlags & ROAD_SF_MODIFIED) != 0)
        return 1;
    if (road->FileVersionMajor == 9 && road->FileVersionMinor == 0)
        return 0;
    // A minor version of 99 counts as current whatever the major version is.
    if (road->FileVersionMinor == 99)
        return 0;
    if (road->FileVersionMajor == 9 && road->FileVersionMinor == -1 &&
        (road->ModelFlags & ROAD_MF_V9_MINUS1) != 0)
        return 0;
    return 2;
}

void RoadSetModified(tRoad* road, int on)
{
    if (road == nullptr)
        return;
    if (on != 0)
        road->StateFlags |= ROAD_SF_MODIFIED;
    else
        road->StateFlags &= ~ROAD_SF_MODIFIED;
}

// Clears the flag and sets version 9.0 together, so that RoadGetFileState returns 0 afterwards.
// With the flag alone, a road read from an 8.0 file would still give 2.
void roadMarkSaved(tRoad* road)
{
    if (road == nullptr)
        return;
    road->StateFlags &= ~ROAD_SF_MODIFIED;
    road->FileVersionMajor = 9;
    road->FileVersionMinor = 0;
}

/*
 * RoadRename.cpp: rename tables of a road and the built-in tables of older names.
 */
#include "road/files/roadRename.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Swaps outdated names in text records and file names for current ones, using tables a road holds
// and built-in tables shared by all roads of the process. Sign names go through the road's own
// tables, which are loaded from a built-in one when the road has none; data file names go directly
// to the built-in tables, chosen by the road's file version. The built-in tables start empty, so
// roadRenameBuiltinAdd must fill them before the first reading that needs them. A road's tables
// are heap copies and last until roadRenameTablesFree.
constexpr int SignKey = 601;
/* Text-record slots of a sign's type names: main sign, first and second supplementary sign. */
constexpr int SignNameSlots[3] = {0, 6, 12};

/* One built-in table as rows, and the NULL-terminated lists the rename functions take. */
struct tBuiltin {
    // Old name first, current name second. renameFrom stops at the first match, so when an old
    // name is added twice the earlier row wins.
    std::vector<std::pair<std::string, std::string>> Rows;

    // The pointers lead into the strings of Rows and end with the next change to the table.
    // Whoever keeps the names longer must copy them, as roadRenameTableAdd does.
    std::vector<const char*> list(bool current) const
    {
        std::vector<const char*> out;
        out.reserve(Rows.size() + 1);
        for (const auto& r : Rows)
            out.push_back(current ? r.second.c_str() : r.first.c_str());
        out.push_back(nullptr);
        return out;
    }
};

// The index is not checked here: callers pass an RRB_ constant or a number they have tested
// against RRB_Count.
tBuiltin& builtin(int table)
{
    static tBuiltin tables[RRB_Count];
    return tables[table];
}

int listLength(const char* const* l)
{
    int n = 0;
    while (l[n] != nullptr)
        ++n;
    return n;
}

void freeList(char** l)
{
    if (l == nullptr)
        return;
    for (int i = 0; l[i] != nullptr; ++i)
        free(l[i]);
    free(l);
}

/* A heap copy of a NULL-terminated list; NULL when memory runs out. */
char** copyList(const char* const* l, int n)
{
    // The zeroed extra slot is the terminator. It also lets freeList stop at the first unfilled
    // slot when a strdup fails halfway.
    auto* out = static_cast<char**>(calloc(static_cast<size_t>(n) + 1, sizeof(char*)));
    if (out == nullptr)
        return nullptr;
    for (int i = 0; i < n; ++i) {
        out[i] = strdup(l[i]);
        if (out[i] == nullptr) {
            freeList(out);
            return nullptr;
        }
    }
    return out;
}

/* Replaces *s by its current name from the table when the table holds it; true on a
 * replacement. Out of memory the name stays. */
bool renameFrom(const tBuiltin& t, char** s, int freeOld)
{
    if (*s == nullptr)
        return false;
    for (const auto& r : t.Rows) {
        // Compares the characters, not the pointers, because r.first is a std::string.
        if (r.first != *s)
            continue;
        char* copy = strdup(r.second.c_str());
        if (copy == nullptr)
            return false;
        if (freeOld != 0)
            free(*s);
        *s = copy;
        return true;
    }
    return false;
}

void renameIn(tRoad* road, int table, char** name, int freeOld)
{
    if (renameFrom(builtin(table), name, freeOld))
        road->StateFlags |= ROAD_SF_NAMES_UPDATED;
}

} // namespace

int roadRenameTableAdd(tRoad* road, int key, const char* const* oldNames,
                       const char* const* newNames)
{
    if (road == nullptr || oldNames == nullptr || newNames == nullptr)
        return -1;
    const int n = listLength(oldNames);
    /* A shorter list of current names would leave old names without a partner. */
    if (listLength(newNames) != n)
        return -1;
    // Both lists are copied before the road is touched, so a failure leaves its tables as they
    // were.
    tRoadRenameTable t{key, copyList(oldNames, n), copyList(newNames, n)};
    auto* grown = t.OldNames != nullptr && t.NewNames != nullptr
                      ? static_cast<tRoadRenameTable*>(
                            realloc(road->Renames, sizeof(tRoadRenameTable) *
                                                       (static_cast<size_t>(road->nRenames) + 1)))
                      : nullptr;
    // Reached by a failed copy as well as a failed realloc. The old block then still belongs to
    // the road, and freeList accepts the NULL of the list that was not made.
    if (grown == nullptr) {
        freeList(t.OldNames);
        freeList(t.NewNames);
        return -4;
    }
    road->Renames = grown;
    road->Renames[road->nRenames++] = t;
    return 0;
}

void roadRenameTablesFree(tRoad* road)
{
    if (road == nullptr)
        return;
    for (int i = 0; i < road->nRenames; ++i) {
        freeList(road->Renames[i].OldNames);
        freeList(road->Renames[i].NewNames);
    }
    free(road->Renames);
    road->Renames = nullptr;
    // With the count back at 0, the next roadUpdateSignNames loads the built-in sign table again.
    road->nRenames = 0;
}

void roadRenameSignNames(tRoadParTxt* record, const char* const* oldNames,
                         const char* const* newNames)
{
    if (record == nullptr || oldNames == nullptr || newNames == nullptr)
        return;
    for (int slot : SignNameSlots) {
        char*& field = record[slot].Text;
        if (field == nullptr)
            continue;
        // At most one replacement per slot and call: with rows A to B and B to C, a field A
        // becomes B and stays B. newNames must have an entry for every old name.
        for (int i = 0; oldNames[i] != nullptr; ++i) {
            if (strcmp(field, oldNames[i]) != 0)
                continue;
            if (char* copy = strdup(newNames[i]); copy != nullptr) {
                roadTextFree(field);
                field = copy;
            }
            break;
        }
    }
}

int roadUpdateSignNames(tRoad* road, tRoadParTxt* record)
{
    if (road == nullptr || record == nullptr)
        return 0;
    // The built-in rows are copied only while the road has no table at all; one added earlier
    // under any key prevents it. Rows added to the built-in table later do not reach this copy.
    if (road->nRenames == 0) {
        const auto& t = builtin(RRB_SignNames);
        roadRenameTableAdd(road, SignKey, t.list(false).data(), t.list(true).data());
    }
    for (int i = 0; i < road->nRenames; ++i) {
        const tRoadRenameTable& t = road->Renames[i];
        // Tables apply in the order they were added, so a name one table has replaced can be
        // replaced again by the next.
        if (t.Key == SignKey)
            roadRenameSignNames(record, t.OldNames, t.NewNames);
    }
    return 0;
}

int roadUpdateSignNames6(tRoad* road, tRoadParTxt* record)
{
    (void)road;
    const auto& t = builtin(RRB_SignNames6);
    if (record != nullptr && !t.Rows.empty())
        roadRenameSignNames(record, t.list(false).data(), t.list(true).data());
    return 0;
}

void roadUpdateDataFileName(tRoad* road, char** name, int freeOld)
{
    if (road == nullptr || name == nullptr || *name == nullptr)
        return;
    // The tests build on each other: version 6 passes through all three tables, version 7 through
    // the last two, version 8 through the last. Each lookup uses the name the previous one left.
    const int v = road->FileVersionMajor;
    if (v <= 6)
        renameIn(road, RRB_Textures, name, freeOld);
    if (v <= 7)
        renameIn(road, RRB_Models3D, name, freeOld);
    if (v <= 8)
        renameIn(road, RRB_Objects3D, name, freeOld);
}

void roadUpdateCrgFileName(tRoad* road, char** name, int freeOld)
{
    if (road == nullptr || name == nullptr || *name == nullptr)
        return;
    const int v = road->FileVersionMajor;
    if (v <= 6)
        renameIn(road, RRB_HeightData, name, freeOld);
    if (v <= 8)
        renameIn(road, RRB_Crg, name, freeOld);
}

void roadUpdateDVACmd(tRoad* road, char** text)
{
    if (road == nullptr || text == nullptr || *text == nullptr || road->FileVersionMajor > 6)
        return;
    char* s = *text;
    /* Word starts and ends in the text itself, so the fourth word can be changed in place. */
    std::vector<std::pair<size_t, size_t>> words;
    const size_t len = strlen(s);
    for (size_t i = 0; i < len;) {
        while (i < len && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        if (i == len)
            break;
        const size_t b = i;
        while (i < len && s[i] != ' ' && s[i] != '\t')
            ++i;
        words.emplace_back(b, i);
        if (words.size() == 4)
            break;
    }
    if (words.size() < 4)
        return;
    // Returns a copy of the word, so the new text below is complete before the old one is
    // overwritten.
    auto word = [&](int k) { return std::string(s + words[k].first, s + words[k].second); };
    if (word(0) != "DVAwr")
        return;
    // For example "DVAwr A 1 0" becomes "DVArel A", and "DVAwr A 1 1" becomes "DVAwr A 1 0". A
    // fourth word that does not start with a number counts as 0; other values leave the text
    // unchanged.
    const int value = atoi(word(3).c_str());
    if (value == 0) {
        /* "DVArel " and the name are never longer than "DVAwr " with name and two words. */
        const std::string out = "DVArel " + word(1);
        memcpy(s, out.c_str(), out.size() + 1);
    } else if (value == 1) {
        s[words[3].first] = '0';
    }
}

int roadRenameBuiltinAdd(int table, const char* oldName, const char* newName)
{
    if (table < 0 || table >= RRB_Count || oldName == nullptr || newName == nullptr)
        return -1;
    builtin(table).Rows.emplace_back(oldName, newName);
    return 0;
}

void roadRenameBuiltinClear(void)
{
    // Roads that already took a copy of the sign names keep it.
    for (int t = 0; t < RRB_Count; ++t)
        builtin(t).Rows.clear();
}

/*
 * Developer aids for the update scheduler: printing update lists, a self-test of all lists of a
 * road, and a comparison of a road's lists with those of its copy. They change nothing but the
 * creation of missing (empty) successor lists.
 */
#include "road/core/roadObjOps.h"
#include "road/core/roadUpd.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

namespace {

// The vector holds borrowed pointers to the entries, so it stays usable only while no object of
// the road is deleted. A null road, or one without an object table, gives an empty vector, and the
// loops over it then do nothing.
std::vector<tRoadObj*> liveEntries(const tRoad* road)
{
    std::vector<tRoadObj*> out;
    if (road == nullptr || road->Objs == nullptr)
        return out;
    roadObjForEach(road, [&out](tRoadObj* e) { out.push_back(e); });
    return out;
}

// An id without an entry gives "" instead of null, so the result can go straight to a %s. The road
// list test needs this, because it prints ids whose lookup has just failed.
const char* typeName(const tRoad* road, int id)
{
    const tRoadObj* e = roadObjEntry(road, id);
    return e != nullptr ? roadObjTypeName(e->Type) : "";
}

// The entry must not be null, since its type is read before the range check. A phase outside
// 0..MAX_PHASES-1 gives false; the check stands before the array access, so a damaged update
// cannot index past the flags.
bool phaseOfType(const tRoadObj* e, int phase)
{
    int flags[MAX_PHASES] = {};
    roadUpdObjPhase(e->Type, e, flags);
    return phase >= 0 && phase < MAX_PHASES && flags[phase] != 0;
}

// Releases the lists that roadUpdCollectPreds filled; the array itself belongs to the caller's
// stack frame.
void freeTemp(tRoadUpdList lists[MAX_PHASES])
{
    for (int p = 0; p < MAX_PHASES; ++p)
        roadUpdListFree(&lists[p]);
}

const char* Separator = "###########################################\n";

// Hands the count back so that a caller can print the result and add it to its total in one
// expression.
int endOfTest(int failures)
{
    printf("\nEnd of test: %d failures!\n", failures);
    return failures;
}

} // namespace

void roadUpdPrintList(const tRoad* road, const tRoadUpdList* list, FILE* file)
{
    if (file == nullptr)
        return;
    fputs("{\n", file);
    // A null list prints like an empty one, as a pair of braces.
    const int n = list != nullptr ? list->Count : 0;
    for (int i = 0; i < n; ++i) {
        const tRoadUpd u = list->Items[i];
        // Id -1 is treated as having no entry without being looked up, and is printed as an error
        // like an id that is not found.
        const tRoadObj* e = u.Id == -1 ? nullptr : roadObjEntry(road, u.Id);
        if (e == nullptr)
            fprintf(file, "ERROR: Invalid ObjId detected in depList detected: id=%d!!!!!!!!\n+\n+\n+\n",
                    u.Id);
        else
            fprintf(file, "(%-5d,%s) %-25s,", u.Id, roadUpdPhaseName(u.Phase),
                    roadObjTypeName(e->Type));
        // Two updates go on a line. The break after the last one is left out because the closing
        // brace brings its own: four updates break after index 1 only, five after 1 and 3.
        if (i % 2 == 1 && i != n - 1)
            fputs("\n", file);
    }
    fputs("\n}\n", file);
}

// Successors are printed straight from the object's own lists, while predecessors are first
// gathered into temporary ones. Phases without updates print nothing, so an unconnected object
// leaves no trace in the output.
void roadUpdPrintObj(tRoad* road, tRoadObj* entry, FILE* file)
{
    if (road == nullptr || entry == nullptr || file == nullptr)
        return;
    const char* name = roadObjTypeName(entry->Type);
    for (int p = 0; p < MAX_PHASES; ++p) {
        const tRoadUpdList* list = roadUpdSucListIfAny(entry, p);
        if (list == nullptr || list->Count == 0)
            continue;
        fputs(Separator, file);
        fprintf(file, "Printing successor updates of object: (%d,%s) %s\n", entry->Id,
                roadUpdPhaseName(p), name);
        roadUpdPrintList(road, list, file);
    }
    // Starts zeroed so that the lists are empty before collecting; they are freed once printed.
    tRoadUpdList preds[MAX_PHASES] = {};
    roadUpdCollectPreds(road, entry, preds);
    for (int p = 0; p < MAX_PHASES; ++p) {
        if (preds[p].Count == 0)
            continue;
        fputs(Separator, file);
        fprintf(file, "Printing predecessor updates of object: (%d,%s) %s\n", entry->Id,
                roadUpdPhaseName(p), name);
        roadUpdPrintList(road, &preds[p], file);
    }
    freeTemp(preds);
}

void roadUpdPrintObjChecked(tRoad* road, tRoadObj* entry, FILE* file)
{
    if (entry != nullptr)
        roadUpdPrintObj(road, entry, file);
}

// Runs six tests in a fixed order and returns the sum of their failures, with 0 for a null road.
// The first test is a gate: if it fails, its own count is returned and the others do not run.
int roadUpdSelfTest(tRoad* road)
{
    if (road == nullptr)
        return 0;
    const std::vector<tRoadObj*> entries = liveEntries(road);

    printf("\nStart testing SucUpdateLists:\n");
    int failures = 0;
    for (tRoadObj* x : entries) {
        for (int p = 0; p < MAX_PHASES; ++p) {
            const tRoadUpdList* list = roadUpdSucListIfAny(x, p);
            for (int i = 0; list != nullptr && i < list->Count; ++i) {
                if (roadObjEntry(road, list->Items[i].Id) == nullptr) {
                    printf("Successor update (%d,%s) of obj %d is invalid\n", list->Items[i].Id,
                           roadUpdPhaseName(list->Items[i].Phase), x->Id);
                    ++failures;
                }
            }
        }
    }
    // The tests below read the type of a successor without a null check. They may do so only
    // because every successor id has been resolved here.
    if (endOfTest(failures) != 0)
        return failures;

    int total = 0;
    printf("\nStart testing consistency of Parent/Child dependency lists:\n");
    failures = 0;
    // Checks each link from both ends. If object 5 lists (9, phase 3) as successor in its phase 2,
    // the predecessors collected for 9 must hold (5, phase 2) under phase 3, and the other way
    // round.
    for (tRoadObj* x : entries) {
        tRoadUpdList preds[MAX_PHASES] = {};
        roadUpdCollectPreds(road, x, preds);
        for (int p = 0; p < MAX_PHASES; ++p) {
            const tRoadUpdList* list = roadUpdSucListIfAny(x, p);
            for (int i = 0; list != nullptr && i < list->Count; ++i) {
                const tRoadUpd u = list->Items[i];
                tRoadObj* q = roadObjEntry(road, u.Id);
                // Updates of an OT_RefLine in PHASE_8 are exempt from this direction of the check.
                // The jump comes before qp is filled, so there is nothing to free.
                if (q->Type == OT_RefLine && u.Phase == PHASE_8)
                    continue;
                tRoadUpdList qp[MAX_PHASES] = {};
                roadUpdCollectPreds(road, q, qp);
                // The range check must come first, as u.Phase indexes qp. A phase out of range
                // counts as a failure too.
                if (u.Phase < 0 || u.Phase >= MAX_PHASES ||
                    roadUpdListFind(x->Id, p, &qp[u.Phase]) < 0) {
                    printf("Update (%d,%s,%s) is not in predecessor list of Update (%d,%s,%s)\n",
                           x->Id, roadUpdPhaseName(p), roadObjTypeName(x->Type), u.Id,
                           roadUpdPhaseName(u.Phase), roadObjTypeName(q->Type));
                    ++failures;
                }
                freeTemp(qp);
            }
            for (int i = 0; i < preds[p].Count; ++i) {
                const tRoadUpd u = preds[p].Items[i];
                tRoadObj* q = roadObjEntry(road, u.Id);
                // A predecessor without an entry is passed over here; the phase test below counts
                // it.
                if (q == nullptr)
                    continue;
                if (roadUpdListFind(x->Id, p, roadUpdSucListIfAny(q, u.Phase)) < 0) {
                    printf("Update (%d,%s,%s) is not in successor list of Update (%d,%s,%s)\n",
                           x->Id, roadUpdPhaseName(p), roadObjTypeName(x->Type), u.Id,
                           roadUpdPhaseName(u.Phase), roadObjTypeName(q->Type));
                    ++failures;
                }
            }
        }
        freeTemp(preds);
    }
    total += endOfTest(failures);

    printf("\nStart testing Phases:\n");
    failures = 0;
    for (tRoadObj* x : entries) {
        tRoadUpdList preds[MAX_PHASES] = {};
        roadUpdCollectPreds(road, x, preds);
        for (int p = 0; p < MAX_PHASES; ++p) {
            const tRoadUpdList* list = roadUpdSucListIfAny(x, p);
            for (int i = 0; list != nullptr && i < list->Count; ++i) {
                const tRoadUpd u = list->Items[i];
                // Asks whether the successor's type takes part in the phase under which it is
                // listed.
                if (!phaseOfType(roadObjEntry(road, u.Id), u.Phase)) {
                    printf("successor (%d,%s) of obj %d is in wrong phase\n", u.Id,
                           roadUpdPhaseName(u.Phase), x->Id);
                    ++failures;
                }
            }
            for (int i = 0; i < preds[p].Count; ++i) {
                const tRoadUpd u = preds[p].Items[i];
                const tRoadObj* q = roadObjEntry(road, u.Id);
                if (q == nullptr || !phaseOfType(q, u.Phase)) {
                    printf("predecessor (%d,%s) of obj %d is in wrong phase\n", u.Id,
                           roadUpdPhaseName(u.Phase), x->Id);
                    ++failures;
                }
            }
        }
        freeTemp(preds);
    }
    total += endOfTest(failures);

    /* The walk keeps the updates on its path: meeting one of them again is a cycle, which an
     * unbounded walk would never leave. Finished updates are not walked twice. */
    printf("\nStart testing cycles:\n");
    failures = 0;
    long updates = 0;
    {
        // An update not met yet has state 0, which the map supplies for a new key. Open means it
        // is on the current path, Done that everything reachable from it has been walked.
        enum { Open = 1, Done = 2 };
        std::map<std::pair<int, int>, int> state;
        struct Frame { tRoadObj* Obj; int Phase; int Next; };
        for (tRoadObj* x : entries) {
            for (int p = 0; p < MAX_PHASES; ++p) {
                const tRoadUpdList* l = roadUpdSucListIfAny(x, p);
                // Counted before the Done check, so each list is added once even when its update
                // was already reached from another one.
                updates += l != nullptr ? l->Count : 0;
                if (state[{x->Id, p}] == Done)
                    continue;
                std::vector<Frame> stack{{x, p, 0}};
                state[{x->Id, p}] = Open;
                while (!stack.empty()) {
                    // This reference points into the vector, and push_back may move the frames.
                    // Next is therefore advanced before the push, and f is not used after it.
                    Frame& f = stack.back();
                    const tRoadUpdList* list = roadUpdSucListIfAny(f.Obj, f.Phase);
                    if (list == nullptr || f.Next >= list->Count) {
                        state[{f.Obj->Id, f.Phase}] = Done;
                        stack.pop_back();
                        continue;
                    }
                    const tRoadUpd u = list->Items[f.Next++];
                    tRoadObj* q = roadObjEntry(road, u.Id);
                    // Such a successor cannot be walked further; a wrong phase has already been
                    // counted by the phase test.
                    if (q == nullptr || u.Phase < 0 || u.Phase >= MAX_PHASES)
                        continue;
                    int& s = state[{u.Id, u.Phase}];
                    // With A followed by B and B by A, A and B are both Open when B's successor A
                    // comes up, which gives one failure. The walk then goes on with B's next
                    // successor, so it still ends. Meeting a Done update is no cycle, just a
                    // second way to it.
                    if (s == Open) {
                        printf("Cycle: update (%d,%s) follows itself\n", u.Id,
                               roadUpdPhaseName(u.Phase));
                        ++failures;
                    } else if (s == 0) {
                        s = Open;
                        stack.push_back({q, u.Phase, 0});
                    }
                }
            }
        }
    }
    if (failures == 0)
        printf("\nEnd of test: No cycles! %ld updates\n", updates);
    else
        endOfTest(failures);
    // Added directly, because endOfTest runs in only one of the two branches.
    total += failures;

    printf("\nStart testing road update lists:\n");
    failures = 0;
    for (int p = 0; p < MAX_PHASES; ++p) {
        const tRoadUpdList* list = road->UpdLists[p];
        for (int i = 0; list != nullptr && i < list->Count; ++i) {
            const tRoadUpd u = list->Items[i];
            // Entries with id -1 are skipped and do not count as failures in the road's own lists,
            // unlike in successor lists.
            if (u.Id == -1)
                continue;
            const tRoadObj* e = roadObjEntry(road, u.Id);
            // The type is tested against the phase p of the list that holds the update, not
            // against the phase stored in it.
            if (e == nullptr || !phaseOfType(e, p)) {
                printf("Update (%d %s,%s) in road update list of %s is invalid\n", u.Id,
                       roadUpdPhaseName(u.Phase), typeName(road, u.Id), roadUpdPhaseName(p));
                ++failures;
            }
        }
    }
    total += endOfTest(failures);

    /* Several phases of one id lie together, so the order is that of (id, phase). */
    printf("\nStart testing whether all SucUpdateLists have a ascending order:\n");
    failures = 0;
    for (tRoadObj* x : entries) {
        for (int p = 0; p < MAX_PHASES; ++p) {
            const tRoadUpdList* list = roadUpdSucListIfAny(x, p);
            for (int i = 0; list != nullptr && i + 1 < list->Count; ++i) {
                const tRoadUpd a = list->Items[i], b = list->Items[i + 1];
                // The order must be strict, so duplicates fail as well: (3,1) (3,2) (4,0) passes,
                // (3,1) (3,1) does not.
                if (a.Id > b.Id || (a.Id == b.Id && a.Phase >= b.Phase)) {
                    printf("Successor list of obj %d %s has no ascending order\n", x->Id,
                           roadObjTypeName(x->Type));
                    ++failures;
                    // One failure per list is enough, however many pairs are out of order.
                    break;
                }
            }
        }
    }
    total += endOfTest(failures);
    fflush(stdout);
    return total;
}

// Prints both roads into two files in the working directory, lets diff compare them and deletes
// them. The outcome appears only in diff's output; the return value is 0 in every case.
int roadUpdCompareCopy(tRoad* road, tRoad* copy)
{
    const char* const OrigName = "test_roadCpy_orig.txt";
    const char* const CopyName = "test_roadCpy_cpy.txt";
    const std::pair<tRoad*, const char*> sides[] = {{road, OrigName}, {copy, CopyName}};
    for (const auto& [r, name] : sides) {
        FILE* f = fopen(name, "w");
        if (f == nullptr)
            continue;
        // A null road has no entries and leaves an empty file.
        for (tRoadObj* e : liveEntries(r))
            roadUpdPrintObj(r, e, f);
        fclose(f);
    }
    printf("\nDiff of orig and cpy:\n");
    // Buffered output must go out before diff starts, or the heading could appear after diff's own
    // lines.
    fflush(stdout);
    /* A fixed command on fixed names: nothing from outside reaches the shell. */
    if (system("diff -s test_roadCpy_orig.txt test_roadCpy_cpy.txt") == -1)
        printf("diff could not be run\n");
    remove(OrigName);
    remove(CopyName);
    return 0;
}

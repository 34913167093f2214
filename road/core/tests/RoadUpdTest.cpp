#include "road/core/roadObjOps.h"
#include "road/core/roadUpd.h"
#include "road/core/tests/roadTestUtil.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

using roadtest::RoadPtr;

namespace {

using Upd = std::pair<int, int>;

/* Test types: every type's rules and updates come from the tables below. */
struct Graph {
    std::map<Upd, std::vector<Upd>> Suc, Pred;
    std::map<int, std::vector<int>> Instead;   /* object -> the objects it marks instead */
    std::set<Upd> Failing;
    std::map<Upd, std::vector<int>> MarksOnUpdate;   /* update -> the objects it marks */
    std::map<Upd, std::vector<int>> DeletesOnUpdate;   /* update -> the objects it deletes */
    std::vector<Upd> Ran;
};
Graph* G = nullptr;

void visitAll(const std::map<Upd, std::vector<Upd>>& m, const tRoadObj* x, int p,
              tRoadUpdVisit visit, void* ctx)
{
    auto it = m.find({x->Id, p});
    if (it == m.end())
        return;
    for (const Upd& u : it->second)
        visit(ctx, u.first, u.second);
}

const tRoadObjOps TestOps = [] {
    tRoadObjOps o = {};
    o.TypeLo = 1;
    o.TypeHi = 1299;
    o.Update = [](tRoad* road, tRoadObj* e, int phase) {
        G->Ran.push_back({e->Id, phase});
        const int id = e->Id;   /* the update may delete its own object */
        if (auto it = G->DeletesOnUpdate.find({id, phase}); it != G->DeletesOnUpdate.end())
            for (int gone : it->second)
                roadObjDel(road, gone);
        if (auto it = G->MarksOnUpdate.find({id, phase}); it != G->MarksOnUpdate.end())
            for (int id : it->second)
                roadUpdMarkObj(road, id);
        return G->Failing.count({id, phase}) != 0 ? -1 : 0;
    };
    o.Successors = [](tRoad*, const tRoadObj* x, int p, tRoadUpdVisit v, void* c) {
        visitAll(G->Suc, x, p, v, c);
    };
    o.Predecessors = [](tRoad*, const tRoadObj* x, int p, tRoadUpdVisit v, void* c) {
        visitAll(G->Pred, x, p, v, c);
    };
    o.DependantBits = 0x400;
    o.MarkInstead = [](tRoad* road, tRoadObj* x) {
        auto it = G->Instead.find(x->Id);
        if (it == G->Instead.end())
            return 0;
        for (int id : it->second)
            roadUpdMarkObj(road, id);
        return 1;
    };
    return o;
}();

/* A row without any operation: the types it covers have no update and free nothing. */
const tRoadObjOps NoOps = [] {
    tRoadObjOps o = {};
    o.TypeLo = 1;
    o.TypeHi = 1299;
    return o;
}();

int updRecord;

class RoadUpd : public ::testing::Test {
protected:
    void SetUp() override
    {
        G = &graph;
        roadObjOpsSetOverride(&TestOps);
        road.reset(RoadNew());
        ASSERT_TRUE(road);
    }
    void TearDown() override
    {
        road.reset();
        roadObjOpsSetOverride(nullptr);
        G = nullptr;
    }
    int add(int type, int parent = -1) { return roadObjAdd(road.get(), parent, type, &updRecord, -1); }
    std::vector<Upd> pending(int phase) const
    {
        std::vector<Upd> out;
        const tRoadUpdList* l = road->UpdLists[phase];
        for (int i = 0; i < l->Count; ++i)
            out.push_back({l->Items[i].Id, l->Items[i].Phase});
        return out;
    }
    int pendingTotal() const
    {
        int n = 0;
        for (int p = 0; p < MAX_PHASES; ++p)
            n += road->UpdLists[p]->Count;
        return n;
    }
    int sucCount(int id, int phase, Upd u) const
    {
        tRoadObj* e = roadObjEntry(road.get(), id);
        const tRoadUpdList* list = roadUpdSucListIfAny(e, phase);
        if (list == nullptr)
            return 0;
        int n = 0;
        for (int i = 0; i < list->Count; ++i)
            n += list->Items[i].Id == u.first && list->Items[i].Phase == u.second;
        return n;
    }
    std::vector<std::string> warnings()
    {
        char** texts = nullptr;
        int n = RoadGetMsgTexts(road.get(), ROAD_MSG_WARN, &texts);
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i)
            out.emplace_back(texts[i]);
        return out;
    }

    /* A link L with its reference line R, a profile P with a node N, a bump B on R:
     * N -> P (successor rule), L -> P, B follows P (predecessor rule), B -> R in PHASE_8. */
    void buildChain()
    {
        L = add(OT_Link);
        R = add(OT_RefLine, L);
        P = add(OT_ElevProfile, L);
        N = add(OT_Node1D, P);
        B = add(OT_BumpBeam, R);
        graph.Suc[{N, PHASE_VIRTUAL}] = {{P, PHASE_2}};
        graph.Suc[{L, PHASE_1}] = {{P, PHASE_2}};
        graph.Pred[{B, PHASE_7}] = {{P, PHASE_2}};
        graph.Suc[{B, PHASE_7}] = {{R, PHASE_8}};
        for (int id : {L, R, P, N, B})
            ASSERT_EQ(roadUpdRegister(road.get(), id), 0);
    }

    Graph graph;
    RoadPtr road;
    int L = -1, R = -1, P = -1, N = -1, B = -1;
};

TEST_F(RoadUpd, PhasesOfTypes)
{
    int flags[MAX_PHASES];
    EXPECT_EQ(roadUpdObjPhase(OT_Link, nullptr, flags), PHASE_1);
    EXPECT_EQ(roadUpdObjPhase(OT_TrfSign, nullptr, flags), PHASE_VIRTUAL);
    EXPECT_EQ(roadUpdObjPhase(OT_MarkerUser, nullptr, flags), PHASE_7);
    EXPECT_EQ(roadUpdObjPhase(OT_Route, nullptr, flags), MAX_PHASES);
    int link = add(OT_Link);
    tRoadObj* withLink = roadObjEntry(road.get(), add(OT_RefLine, link));
    EXPECT_EQ(roadUpdObjPhase(OT_RefLine, withLink, flags), PHASE_0);
    EXPECT_TRUE(flags[PHASE_0] && flags[PHASE_3] && flags[PHASE_8] && !flags[PHASE_5]);
    EXPECT_EQ(roadUpdObjPhase(OT_RefLine, nullptr, flags), PHASE_5);
    EXPECT_TRUE(flags[PHASE_5] && flags[PHASE_8] && !flags[PHASE_0]);
}

TEST_F(RoadUpd, ListsStaySortedWithoutDuplicates)
{
    tRoadUpdList l = {};
    for (Upd u : std::vector<Upd>{{7, 1}, {3, 2}, {7, 1}, {3, 1}, {9, 0}, {3, 2}})
        ASSERT_EQ(roadUpdListAdd(u.first, u.second, &l), 0);
    ASSERT_EQ(l.Count, 4);
    const Upd want[] = {{3, 1}, {3, 2}, {7, 1}, {9, 0}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Upd(l.Items[i].Id, l.Items[i].Phase), want[i]);
    EXPECT_EQ(roadUpdListFind(7, 1, &l), 2);
    EXPECT_EQ(roadUpdListFind(7, 2, &l), -1);
    EXPECT_EQ(roadUpdListFind(7, 1, nullptr), -1);
    roadUpdListFree(&l);
}

TEST_F(RoadUpd, MarkingFollowsSuccessorsAndRunsPhasesInOrder)
{
    buildChain();
    EXPECT_EQ(sucCount(P, PHASE_2, {B, PHASE_7}), 1);   /* entered by B's registration */
    road->Finished = 1;
    ASSERT_EQ(roadUpdMarkObj(road.get(), N), 0);
    ASSERT_EQ(roadUpdMarkObj(road.get(), L), 0);
    EXPECT_EQ(road->Finished, 0);
    EXPECT_NE(road->StateFlags & ROAD_SF_MODIFIED, 0u);
    EXPECT_EQ(pending(PHASE_VIRTUAL).size(), 0u);
    EXPECT_EQ(pending(PHASE_1), (std::vector<Upd>{{L, PHASE_1}}));
    EXPECT_EQ(pending(PHASE_2), (std::vector<Upd>{{P, PHASE_2}}));   /* reached twice, once */
    EXPECT_EQ(pending(PHASE_7), (std::vector<Upd>{{B, PHASE_7}}));
    EXPECT_EQ(pending(PHASE_8), (std::vector<Upd>{{R, PHASE_8}}));
    EXPECT_EQ(roadUpdIsPending(road.get(), P), 1);
    EXPECT_EQ(roadUpdIsPending(road.get(), N), 0);

    const int runs = road->nUpdateRuns;
    EXPECT_EQ(RoadBuilderUpdate(road.get(), MAX_PHASES), 0);
    EXPECT_EQ(graph.Ran,
              (std::vector<Upd>{{L, PHASE_1}, {P, PHASE_2}, {B, PHASE_7}, {R, PHASE_8}}));
    EXPECT_EQ(pendingTotal(), 0);
    EXPECT_EQ(road->nUpdateRuns, runs + 1);
    EXPECT_EQ(roadUpdMarkObj(road.get(), 9999), -1);
}

/* A phase without successors gets no list: the line follows nothing here, the link one. */
TEST_F(RoadUpd, SuccessorListsOnlyWhereThereAreSuccessors)
{
    buildChain();
    const tRoadObj* line = roadObjEntry(road.get(), R);
    EXPECT_EQ(line->nSucLists, 0);
    EXPECT_EQ(line->SucLists, nullptr);
    tRoadObj* link = roadObjEntry(road.get(), L);
    ASSERT_EQ(link->nSucLists, 1);
    EXPECT_EQ(link->SucLists[0].Phase, PHASE_1);
    EXPECT_EQ(link->SucLists[0].List.Count, 1);
    /* Registering again changes nothing. */
    ASSERT_EQ(roadUpdRegister(road.get(), R), 0);
    EXPECT_EQ(line->nSucLists, 0);
    EXPECT_EQ(sucCount(L, PHASE_1, {P, PHASE_2}), 1);
}

TEST_F(RoadUpd, LastPhaseAndSwitchedOffUpdates)
{
    buildChain();
    roadUpdMarkObj(road.get(), N);
    roadUpdMarkObj(road.get(), L);
    const int runs = road->nUpdateRuns;

    road->StateFlags |= ROAD_SF_NO_UPDATES;
    EXPECT_EQ(RoadBuilderUpdate(road.get(), MAX_PHASES), 0);
    EXPECT_EQ(pendingTotal(), 4);
    EXPECT_EQ(road->nUpdateRuns, runs);
    EXPECT_EQ(RoadEnableBuilderUpdate(road.get(), 1), 0);
    EXPECT_EQ(RoadEnableBuilderUpdate(road.get(), 2), -1);
    EXPECT_EQ(RoadEnableBuilderUpdate(nullptr, 1), -110);

    EXPECT_EQ(RoadBuilderUpdate(road.get(), -1), 0);
    EXPECT_TRUE(graph.Ran.empty());
    EXPECT_EQ(road->nUpdateRuns, runs + 1);

    EXPECT_EQ(RoadBuilderUpdate(road.get(), 3), 0);
    EXPECT_EQ(graph.Ran, (std::vector<Upd>{{L, PHASE_1}, {P, PHASE_2}}));
    EXPECT_EQ(pending(PHASE_7).size(), 1u);
    EXPECT_EQ(pending(PHASE_8).size(), 1u);
}

TEST_F(RoadUpd, MarkInsteadMarksOnlyTheNamedObjects)
{
    const int J = add(OT_Junction);
    const int A1 = add(OT_JunctionArm, J);
    const int A2 = add(OT_JunctionArm, J);
    const int other = add(OT_Link);
    graph.Instead[J] = {A1, A2};
    graph.Suc[{A1, PHASE_VIRTUAL}] = {{J, PHASE_4}};
    graph.Suc[{A2, PHASE_VIRTUAL}] = {{J, PHASE_4}};
    for (int id : {J, A1, A2, other})
        roadUpdRegister(road.get(), id);
    EXPECT_EQ(roadUpdMarkObj(road.get(), J), 0);
    EXPECT_EQ(pending(PHASE_4), (std::vector<Upd>{{J, PHASE_4}}));
    EXPECT_EQ(pendingTotal(), 1);
}

TEST_F(RoadUpd, DeletionAndDoubleRegistration)
{
    buildChain();
    ASSERT_EQ(roadUpdRegister(road.get(), B), 0);
    EXPECT_EQ(sucCount(P, PHASE_2, {B, PHASE_7}), 1);
    EXPECT_EQ(sucCount(B, PHASE_7, {R, PHASE_8}), 1);
    EXPECT_EQ(roadUpdRegister(road.get(), -1), -1);

    roadUpdMarkObj(road.get(), P);
    ASSERT_EQ(pending(PHASE_7).size(), 1u);
    roadObjDel(road.get(), B);
    EXPECT_TRUE(pending(PHASE_7).empty());
    EXPECT_EQ(sucCount(P, PHASE_2, {B, PHASE_7}), 0);
    EXPECT_EQ(RoadBuilderUpdate(road.get(), MAX_PHASES), 0);
}

/* A pair stays pending until its phase has run or its object goes, whatever marks it meanwhile;
 * then marking makes it pending again. */
TEST_F(RoadUpd, PairsArePendingAgainOnceRunOrDeleted)
{
    buildChain();
    /* B's update marks P and R (main phase PHASE_0), both already run in this update, and P's
     * successor B, which is running: P and R are pending for the next one, B is not. */
    graph.MarksOnUpdate[{B, PHASE_7}] = {P, R};
    roadUpdMarkObj(road.get(), L);
    roadUpdMarkObj(road.get(), L);
    EXPECT_EQ(pending(PHASE_2), (std::vector<Upd>{{P, PHASE_2}}));
    EXPECT_EQ(RoadBuilderUpdate(road.get(), MAX_PHASES), 0);
    EXPECT_EQ(graph.Ran,
              (std::vector<Upd>{{L, PHASE_1}, {P, PHASE_2}, {B, PHASE_7}, {R, PHASE_8}}));
    EXPECT_EQ(pending(PHASE_0), (std::vector<Upd>{{R, PHASE_0}}));
    EXPECT_EQ(pending(PHASE_2), (std::vector<Upd>{{P, PHASE_2}}));
    EXPECT_EQ(pendingTotal(), 2);

    graph.Ran.clear();
    graph.MarksOnUpdate.clear();
    EXPECT_EQ(RoadBuilderUpdate(road.get(), MAX_PHASES), 0);
    EXPECT_EQ(graph.Ran, (std::vector<Upd>{{R, PHASE_0}, {P, PHASE_2}}));
    EXPECT_EQ(pendingTotal(), 0);

    roadUpdMarkObj(road.get(), L);
    EXPECT_EQ(pending(PHASE_1), (std::vector<Upd>{{L, PHASE_1}}));
    EXPECT_EQ(pending(PHASE_8), (std::vector<Upd>{{R, PHASE_8}}));

    /* An object unregistered loses its pairs and gets them again when marked. */
    ASSERT_EQ(roadUpdUnregister(road.get(), R), 0);
    EXPECT_TRUE(pending(PHASE_8).empty());
    roadUpdRegister(road.get(), R);
    roadUpdMarkObj(road.get(), B);
    EXPECT_EQ(pending(PHASE_8), (std::vector<Upd>{{R, PHASE_8}}));

    /* A deleted object's pairs go; an object that takes its id over starts with none. */
    roadObjDel(road.get(), B);
    EXPECT_TRUE(pending(PHASE_7).empty());
    ASSERT_EQ(add(OT_BumpBeam, R), B);
    roadUpdRegister(road.get(), B);
    roadUpdMarkObj(road.get(), B);
    EXPECT_EQ(pending(PHASE_7), (std::vector<Upd>{{B, PHASE_7}}));
}

/* Updates that delete objects of their own phase, before and behind them in the list, or their
 * own, and mark one that already ran in this phase (which stays done: a pair is pending once a
 * phase): once the run is over nothing is pending, and every object left can be made pending
 * again by a mark (no pending bit outlives its pair). */
TEST_F(RoadUpd, DeletionsDuringAPhaseLeaveNoPairBehind)
{
    struct Case {
        const char* name;
        int deleter;               /* index of the bump whose update deletes */
        std::vector<int> gone;     /* indices of the bumps it deletes */
        std::vector<int> marked;   /* indices of the bumps it marks */
    };
    const Case cases[] = {
        {"earlier one", 2, {0}, {}},
        {"later one", 1, {3}, {}},
        {"itself", 1, {1}, {}},
        {"later one and marks an earlier", 2, {3}, {0}},
        {"marks an earlier only", 2, {}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        graph = Graph{};
        SetUp();
        const int line = add(OT_RefLine);
        int b[4];
        for (int& id : b)
            id = add(OT_BumpBeam, line);
        for (int id : b)
            ASSERT_EQ(roadUpdRegister(road.get(), id), 0);
        for (int k : c.gone)
            graph.DeletesOnUpdate[{b[c.deleter], PHASE_7}].push_back(b[k]);
        for (int k : c.marked)
            graph.MarksOnUpdate[{b[c.deleter], PHASE_7}].push_back(b[k]);
        for (int id : b)
            roadUpdMarkObj(road.get(), id);
        ASSERT_EQ(pending(PHASE_7).size(), 4u);
        EXPECT_EQ(RoadBuilderUpdate(road.get(), MAX_PHASES), 0);
        EXPECT_EQ(pendingTotal(), 0);
        std::vector<Upd> want;
        for (int id : b)
            if (roadObjEntry(road.get(), id) != nullptr) {
                roadUpdMarkObj(road.get(), id);
                want.push_back({id, PHASE_7});
            }
        EXPECT_EQ(pending(PHASE_7), want);
    }
}

/* Successor lists small and large, freed and made again: the blocks they give back serve the
 * next ones, and every list holds what its rules name. */
TEST_F(RoadUpd, SuccessorListsMadeAgainAfterFreeing)
{
    buildChain();
    std::vector<int> bumps;
    for (int i = 0; i < 150; ++i) {
        const int b = add(OT_BumpBeam, R);
        graph.Pred[{b, PHASE_7}] = {{P, PHASE_2}, {L, PHASE_1}};
        if (i % 3 == 0)
            graph.Suc[{b, PHASE_7}] = {{R, PHASE_8}};
        roadUpdRegister(road.get(), b);
        bumps.push_back(b);
    }
    auto check = [&](size_t first) {
        const tRoadUpdList* big = roadUpdSucListIfAny(roadObjEntry(road.get(), P), PHASE_2);
        ASSERT_NE(big, nullptr);
        ASSERT_EQ(big->Count, static_cast<int>(bumps.size() - first) + 1);   /* and B */
        for (int i = 1; i < big->Count; ++i)
            EXPECT_LT(big->Items[i - 1].Id, big->Items[i].Id);
        for (size_t i = first; i < bumps.size(); ++i) {
            EXPECT_EQ(sucCount(P, PHASE_2, {bumps[i], PHASE_7}), 1);
            EXPECT_EQ(sucCount(L, PHASE_1, {bumps[i], PHASE_7}), 1);
            EXPECT_EQ(sucCount(bumps[i], PHASE_7, {R, PHASE_8}), i % 3 == 0 ? 1 : 0);
        }
        EXPECT_EQ(sucCount(L, PHASE_1, {P, PHASE_2}), 1);
    };
    check(0);
    for (int round = 0; round < 3; ++round) {
        roadUpdRebuildAll(road.get(), 1);
        check(0);
    }
    for (size_t i = 0; i < 100; ++i)
        roadObjDel(road.get(), bumps[i]);
    check(100);
    roadUpdRebuildAll(road.get(), 1);
    check(100);
}

TEST_F(RoadUpd, NodesAreNotTrackedWhileReading)
{
    buildChain();
    road->StateFlags |= ROAD_SF_READING;
    const int n2 = add(OT_Node1D, P);
    graph.Suc[{n2, PHASE_VIRTUAL}] = {{P, PHASE_2}};
    EXPECT_EQ(roadUpdRegister(road.get(), n2), 0);
    EXPECT_EQ(roadObjEntry(road.get(), n2)->SucLists, nullptr);
    EXPECT_EQ(roadUpdMarkObj(road.get(), N), 0);
    EXPECT_EQ(pendingTotal(), 0);
    road->StateFlags &= ~ROAD_SF_READING;
    roadUpdRebuildAll(road.get(), 1);
    EXPECT_EQ(sucCount(n2, PHASE_VIRTUAL, {P, PHASE_2}), 1);
}

TEST_F(RoadUpd, NodeOwnersRegisterAgainAfterTheRead)
{
    // Profiles of a link, each naming the link as its predecessor only once the read is done:
    // one with a node, one with a child that is no node, one whose node went, and one with a
    // wanted id far above the others'.
    const int link = add(OT_Link);
    const int withNode = add(OT_ElevProfile, link);
    const int noNode = add(OT_SlopeProfile, link);
    const int nodeGone = add(OT_CamberProfile, link);
    const int far = roadObjAdd(road.get(), link, OT_ElevProfile, &updRecord, 5000000);
    ASSERT_EQ(far, 5000000);
    add(OT_Node1D, withNode);
    add(OT_BumpBeam, noNode);
    const int gone = add(OT_Node1D, nodeGone);
    add(OT_Node1D, far);
    roadObjDel(road.get(), gone);
    // The id of the node that went is given to a child that is no node; a node of its own
    // takes a far id, after more far nodes than the registry keeps the ids of have come and
    // gone.
    ASSERT_EQ(roadObjAdd(road.get(), nodeGone, OT_BumpBeam, &updRecord, gone), gone);
    const int farNodeOwner = add(OT_SlopeProfile, link);
    for (int i = 0; i < 1100; ++i)
        roadObjDel(road.get(), roadObjAdd(road.get(), noNode, OT_Node1D, &updRecord, 6000000 + i));
    ASSERT_EQ(roadObjAdd(road.get(), farNodeOwner, OT_Node1D, &updRecord, 7000000), 7000000);
    for (int p : {withNode, noNode, nodeGone, far, farNodeOwner})
        graph.Pred[{p, PHASE_2}] = {{link, PHASE_1}};

    roadUpdRegisterNodeOwners(road.get());
    EXPECT_EQ(sucCount(link, PHASE_1, {withNode, PHASE_2}), 1);
    EXPECT_EQ(sucCount(link, PHASE_1, {far, PHASE_2}), 1);
    EXPECT_EQ(sucCount(link, PHASE_1, {farNodeOwner, PHASE_2}), 1);
    EXPECT_EQ(sucCount(link, PHASE_1, {noNode, PHASE_2}), 0);
    EXPECT_EQ(sucCount(link, PHASE_1, {nodeGone, PHASE_2}), 0);
}

TEST_F(RoadUpd, FailingUpdateIsReportedAndLaterPhasesRun)
{
    const int link = add(OT_Link);
    const int line = add(OT_RefLine, link);
    const int bump = add(OT_BumpBeam, line);
    roadUpdMarkObj(road.get(), line);
    roadUpdMarkObj(road.get(), bump);
    graph.Failing.insert({line, PHASE_0});
    EXPECT_EQ(RoadBuilderUpdate(road.get(), MAX_PHASES), -1);
    EXPECT_EQ(graph.Ran, (std::vector<Upd>{{line, PHASE_0}, {bump, PHASE_7}}));
    const std::string want = "Builder update - failed to update Reference Line " +
                             std::to_string(line);
    auto w = warnings();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_NE(w[0].find(want), std::string::npos) << w[0];

    road->StateFlags |= ROAD_SF_READING;
    roadUpdMarkObj(road.get(), line);
    EXPECT_EQ(RoadBuilderUpdate(road.get(), MAX_PHASES), 0);

    /* A type without update function counts as a failure too. */
    road->StateFlags &= ~ROAD_SF_READING;
    roadObjOpsSetOverride(&NoOps);
    roadUpdMarkObj(road.get(), bump);
    EXPECT_EQ(RoadBuilderUpdate(road.get(), MAX_PHASES), -1);
}

TEST_F(RoadUpd, MarkAllAndDependantBits)
{
    buildChain();
    roadUpdMarkAllPending(road.get());
    EXPECT_EQ(pending(PHASE_0), (std::vector<Upd>{{R, PHASE_0}}));
    EXPECT_EQ(pending(PHASE_3), (std::vector<Upd>{{R, PHASE_3}}));
    EXPECT_EQ(pendingTotal(), 6);   /* L, R three times, P, B */

    tRoadObj* bump = roadObjEntry(road.get(), B);
    EXPECT_EQ(roadUpdMarkDependants(road.get(), bump), 0);
    EXPECT_NE(bump->Flags & 0x400u, 0u);
    EXPECT_EQ(roadUpdMarkDependants(road.get(), nullptr), -1);
    roadObjOpsSetOverride(&NoOps);
    EXPECT_EQ(roadUpdMarkDependants(road.get(), bump), -1);
}

/* ---------------- Diagnostics ---------------- */

std::string readAll(FILE* f)
{
    std::string out;
    rewind(f);
    for (int c; (c = fgetc(f)) != EOF;)
        out += static_cast<char>(c);
    return out;
}

TEST_F(RoadUpd, PrintListTwoUpdatesPerLine)
{
    const int link = add(OT_Link);
    const int bump = add(OT_BumpBeam);
    tRoadUpdList l = {};
    roadUpdListAdd(link, PHASE_1, &l);
    roadUpdListAdd(bump, PHASE_7, &l);
    roadUpdListAdd(9999, PHASE_2, &l);
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    roadUpdPrintList(road.get(), &l, f);
    char first[80], second[80];
    snprintf(first, sizeof first, "(%-5d,PHASE_1) %-25s,", link, "Link");
    snprintf(second, sizeof second, "(%-5d,PHASE_7) %-25s,", bump, roadObjTypeName(OT_BumpBeam));
    EXPECT_EQ(readAll(f), std::string("{\n") + first + second +
                              "\nERROR: Invalid ObjId detected in depList detected: id=9999"
                              "!!!!!!!!\n+\n+\n+\n\n}\n");
    fclose(f);
    roadUpdListFree(&l);
    EXPECT_STREQ(roadUpdPhaseName(13), "INVALID_PHASE");
    EXPECT_STREQ(roadUpdPhaseName(MAX_PHASES), "MAX_PHASES");
}

TEST_F(RoadUpd, PrintObjShowsSuccessorsAndPredecessors)
{
    buildChain();
    graph.Pred[{P, PHASE_2}] = {{L, PHASE_1}};
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    roadUpdPrintObj(road.get(), roadObjEntry(road.get(), P), f);
    roadUpdPrintObjChecked(road.get(), nullptr, f);
    const std::string out = readAll(f);
    fclose(f);
    EXPECT_NE(out.find("Printing successor updates of object: (" + std::to_string(P) +
                       ",PHASE_2)"), std::string::npos);
    EXPECT_NE(out.find("Printing predecessor updates of object: (" + std::to_string(P) +
                       ",PHASE_2)"), std::string::npos);
    EXPECT_EQ(out.find("###########################################\n"), 0u);
}

TEST_F(RoadUpd, SelfTest)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(roadUpdSelfTest(road.get()), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("End of test: 0 failures!"),
              std::string::npos);

    /* Consistent rules: every successor edge is also a predecessor edge. */
    L = add(OT_Link);
    P = add(OT_ElevProfile, L);
    B = add(OT_BumpBeam);
    graph.Suc[{L, PHASE_1}] = {{P, PHASE_2}};
    graph.Pred[{P, PHASE_2}] = {{L, PHASE_1}};
    graph.Pred[{B, PHASE_7}] = {{P, PHASE_2}};
    for (int id : {L, P, B})
        roadUpdRegister(road.get(), id);
    roadUpdMarkObj(road.get(), L);
    testing::internal::CaptureStdout();
    EXPECT_EQ(roadUpdSelfTest(road.get()), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("No cycles! 2 updates"),
              std::string::npos);

    /* A cycle P -> L -> P is reported once, and the walk ends. */
    graph.Suc[{P, PHASE_2}] = {{L, PHASE_1}};
    graph.Pred[{L, PHASE_1}] = {{P, PHASE_2}};
    roadUpdRebuildAll(road.get(), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(roadUpdSelfTest(road.get()), 1);
    testing::internal::GetCapturedStdout();
}

TEST_F(RoadUpd, SelfTestStopsAtSuccessorOfDeletedObject)
{
    const int a = add(OT_Link);
    const int b = add(OT_ElevProfile);
    graph.Suc[{a, PHASE_1}] = {{b, PHASE_2}};   /* b does not name a as predecessor */
    roadUpdRegister(road.get(), a);
    roadObjDel(road.get(), b);
    testing::internal::CaptureStdout();
    EXPECT_EQ(roadUpdSelfTest(road.get()), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Successor update (" + std::to_string(b) + ",PHASE_2) of obj " +
                       std::to_string(a) + " is invalid"), std::string::npos);
    EXPECT_EQ(out.find("Start testing Phases"), std::string::npos);
}

} // namespace

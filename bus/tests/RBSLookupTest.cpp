/* Element lookups over records built in code. */
#include "bus/rbs/RBS.h"
#include "bus/tests/rbsTestUtil.h"

#include <gtest/gtest.h>

using namespace rbstest;

namespace {

// Copies a null-terminated pointer list into a vector for comparison. A null list and an empty one
// both give an empty vector, so the tests check separately where the difference matters.
std::vector<void*> listOf(void* const* l)
{
    std::vector<void*> v;
    for (; l && *l; l++)
        v.push_back(*l);
    return v;
}

} // namespace

// A lookup returns a newly allocated list that the caller frees. The records in it still belong to
// their ECUs.
TEST(RBSLookup, PDUsOfTheSameNameUnderTwoECUs)
{
    tRBS rbs{};
    tRBSPDU* p1 = newPDU("Status");
    tRBSPDU* p2 = newPDU("Status");
    tRBSPDU* other = newPDU("Other");
    tRBSECU* e1 = newECU("Engine", {other, p1});
    tRBSECU* e2 = newECU("Brake", {p2});
    // The gap in the middle is deliberate: the searches have to step over a null entry and still
    // reach Brake behind it.
    tRBSECU* ecus[] = {e1, nullptr, e2};

    tRBSPDU** all = RBS_FindPDUs(ecus, 3, nullptr, "Status", 0);
    EXPECT_EQ(listOf(reinterpret_cast<void**>(all)), (std::vector<void*>{p1, p2}));
    free(all);
    tRBSPDU** first = RBS_FindPDUs(ecus, 3, "Engine", "Status", 0);
    EXPECT_EQ(listOf(reinterpret_cast<void**>(first)), (std::vector<void*>{p1}));
    free(first);
    /* No gateway copies: nothing, but still a list. */
    tRBSPDU** gw = RBS_FindPDUs(ecus, 3, nullptr, "Status", 1);
    ASSERT_NE(gw, nullptr);
    EXPECT_EQ(gw[0], nullptr);
    free(gw);
    // Without an ECU array the result is null, unlike the empty list above for a search that
    // matched nothing.
    EXPECT_EQ(RBS_FindPDUs(nullptr, 0, nullptr, "Status", 0), nullptr);
    EXPECT_EQ(RBS_FindByName(reinterpret_cast<void* const*>(ecus), 3, "Brake"), e2);

    /* Signals: a multiplexed PDU offers only its selector. */
    p1->items = toArray(std::vector<tRBSSignal*>{newSignal("Sel", 0, 4, 0, 2)});
    p1->nItems = 1;
    tRBSPDU* mux = newPDU("Mux", RBS_PDU_Mux);
    mux->selector = reinterpret_cast<tRBSSignal**>(toArray(std::vector<tRBSSignal*>{newSignal("Sel", 0, 4, 0, 13)}));
    mux->nSelector = 1;
    // The multiplexed PDU merely refers to p1, which e1 owns. Sel is therefore found once in p1
    // and once as the selector, not a third time through the items of mux.
    mux->items = toArray(std::vector<tRBSPDU*>{p1});
    mux->nItems = 1;
    tRBSPDU* pdus[] = {p1, mux};
    tRBSSignal** sigs = RBS_FindSignalsInPDUs(pdus, 2, nullptr, "Sel");
    EXPECT_EQ(listOf(reinterpret_cast<void**>(sigs)), (std::vector<void*>{p1->items[0], mux->selector[0]}));
    free(sigs);
    // Deleting mux must leave p1 alive, because p1 is released later together with its ECU.
    RBS_PDU_Delete(mux);

    // The ECUs move into a heap array here because RBS_ECUs_Delete releases the array too, and the
    // one used above is on the stack.
    rbs.ECUs = reinterpret_cast<tRBSECU**>(toArray(std::vector<tRBSECU*>{e1, e2}));
    rbs.nECUs = 2;
    RBS_ECUs_Delete(&rbs);
}

TEST(RBSLookup, FramesBySenderAndChannel)
{
    tRBS rbs{};
    tRBSFrame* anySender = newFrame("F", "", {newSignal("S", 0, 8, 0, 2)});
    tRBSFrame* chB = newFrame("F", "Engine", {newSignal("S", 8, 8, 0, 2)});
    // The channel bits start at bit 25, and the value 2 there stands for channel B. Mask 1 gives 2
    // & 1 = 0 and misses the frame, mask 3 gives 2 & 3 = 2 and finds it.
    chB->idWord = 2u << 25;
    tRBSFrame* other = newFrame("F", "Brake", {});
    rbs.TxFrames = reinterpret_cast<tRBSFrame**>(toArray(std::vector<tRBSFrame*>{anySender, chB, other}));
    rbs.nTxFrames = 3;

    /* A channel-B frame is missed by mask 1 and found by 2, 3 and 0 (any channel); the frame
     * without channel bits only by 0. */
    struct { int mask; std::vector<void*> want; } cases[] = {
        {1, {}}, {2, {chB}}, {3, {chB}}, {0, {anySender, chB}}};
    for (auto& c : cases) {
        // The sender Engine also admits the frame with the empty sender, but not the one from
        // Brake. The final 1 selects the transmit list.
        tRBSFrame** l = RBS_FindFramesDir(&rbs, "Engine", c.mask, "F", 1);
        EXPECT_EQ(listOf(reinterpret_cast<void**>(l)), c.want) << "mask " << c.mask;
        free(l);
    }
    /* An empty sender matches any sender name. */
    tRBSFrame** l = RBS_FindFrames(rbs.TxFrames, 3, "Gearbox", 0, "F");
    EXPECT_EQ(listOf(reinterpret_cast<void**>(l)), (std::vector<void*>{anySender}));
    free(l);
    // A null sender lets all three frames take part. The one from Brake adds nothing because it
    // has no signals.
    tRBSSignal** s = RBS_FindSignalsInFrames(rbs.TxFrames, 3, nullptr, 0, "F", "S", 0);
    EXPECT_EQ(listOf(reinterpret_cast<void**>(s)), (std::vector<void*>{anySender->items[0], chB->items[0]}));
    free(s);
    /* No gateway items: an empty list. */
    s = RBS_FindSignalsInFrames(rbs.TxFrames, 3, nullptr, 0, "F", "S", 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s[0], nullptr);
    free(s);
    /* No match at all: the terminator only. */
    l = RBS_FindFramesDir(&rbs, nullptr, 0, "Nothing", 1);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l[0], nullptr);
    free(l);
    EXPECT_EQ(RBS_FindFramesDir(&rbs, nullptr, 0, "F", 0), nullptr);   /* no receive list */

    // The frames are released one by one and the array after them, since the loop still reads its
    // entries.
    for (int i = 0; i < rbs.nTxFrames; i++)
        RBS_Frame_Delete(&rbs, rbs.TxFrames[i]);
    free(rbs.TxFrames);
}

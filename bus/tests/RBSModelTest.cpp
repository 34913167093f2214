/* Name tables, the name registry, detaching quantities and deleting a simulation's records. */
#include "bus/rbs/RBS.h"
#include "bus/tests/rbsTestUtil.h"
#include "quantities/DDict.h"

#include <gtest/gtest.h>

using namespace rbstest;

// All tables take null and unknown names without failing and answer with 0.
TEST(RBSNames, TypeMethodOrderAndSendTypeTables)
{
    // Case is ignored and a leading A_ is optional, so uint8 and A_UINT8 give the same type. The
    // prefix alone is no type.
    struct { const char* name; int type; } types[] = {
        {"uint8", 2}, {"Uint8", 2}, {"A_UINT8", 2}, {"a_int16", 3}, {"FLOAT64", 10},
        {"A_BITFIELD", 14}, {"BOOLEAN", 0}, {"A_", 0}, {"", 0}, {nullptr, 0}};
    for (auto& t : types)
        EXPECT_EQ(RBS_DataTypeFromName(t.name), t.type) << (t.name ? t.name : "NULL");
    // Case is ignored here as well, and the hyphen is accepted in place of the underscore.
    EXPECT_EQ(RBS_CompuMethodFromName("scale-linear"), RBS_CM_SCALE_LINEAR);
    EXPECT_EQ(RBS_CompuMethodFromName("LINEAR"), RBS_CM_LINEAR);
    EXPECT_EQ(RBS_CompuMethodFromName("RAT_FUNC"), 0);
    EXPECT_EQ(RBS_CompuMethodFromName(nullptr), 0);
    for (const char* c : {"cyclic", "CONTINUOUS", "TimeTriggered"})
        EXPECT_EQ(RBS_IsCyclic(c), 1) << c;
    for (const char* c : {"OnChange", "OnEvent", "SingleShot", "", static_cast<const char*>(nullptr)})
        EXPECT_EQ(RBS_IsCyclic(c), 0) << (c ? c : "NULL");
    EXPECT_EQ(RBS_IsMSB("msb"), 1);
    // Only the spelling MSB counts, so another word for the same order is read as not MSB.
    EXPECT_EQ(RBS_IsMSB("Motorola"), 0);
    EXPECT_STREQ(RBS_ByteOrderName(1), "MSB");
    // A number other than 1, here 7, is named LSB.
    EXPECT_STREQ(RBS_ByteOrderName(7), "LSB");
}

TEST(RBSNameReg, RemovingTheLastAddedKeepsTheOthersAndStepsBack)
{
    // Adding to null creates the registry, and the entry returned serves as the handle for the
    // later calls. It is b, not the first name in the alphabet, so finding it shows that handle
    // and sorted order are independent.
    tRBSNameEntry* h = RBS_NameReg_Add(nullptr, "b", "m", DDT_Double);
    ASSERT_NE(h, nullptr);
    tRBSNameEntry* a = RBS_NameReg_Add(h, "a", "", DDT_Int);
    tRBSNameEntry* c = RBS_NameReg_Add(h, "c", "s", DDT_UChar);
    ASSERT_TRUE(a && c);
    EXPECT_EQ(RBS_NameReg_Find(h, "a"), a);
    EXPECT_EQ(RBS_NameReg_Find(h, "b"), h);
    EXPECT_EQ(RBS_NameReg_Find(h, "c"), c);
    EXPECT_EQ(RBS_NameReg_Find(h, "d"), nullptr);
    EXPECT_EQ(RBS_NameReg_Find(nullptr, "a"), nullptr);
    // The sorted array runs a, b, c, while the chain keeps the order of adding: b, a, c.
    EXPECT_EQ(h->reg->sorted[0], a);
    EXPECT_EQ(h->reg->sorted[2], c);

    // The result is the number of entries left, here 3 - 1 = 2. The entry c is freed, so the
    // pointer to it must not be used any more.
    EXPECT_EQ(RBS_NameReg_RemoveLast(h), 2);
    EXPECT_EQ(RBS_NameReg_Find(h, "c"), nullptr);
    EXPECT_EQ(RBS_NameReg_Find(h, "a"), a);
    EXPECT_EQ(RBS_NameReg_Find(h, "b"), h);
    // The end of the chain steps back to a, whose link must be null or a later walk would run into
    // the freed entry.
    EXPECT_EQ(h->reg->last, a);
    EXPECT_EQ(a->next, nullptr);
    EXPECT_EQ(RBS_NameReg_RemoveLast(nullptr), -1);
    RBS_NameReg_Delete(h);   /* frees a, then b and the registry (ASan checks the rest) */
}

/* A simulation's tree whose signal quantities are still declared: deleting it leaves them
 * readable and writable (on the dummies), and frees everything (the leak check). */
TEST(RBSDelete, FreedRecordsLeaveTheirQuantitiesOnDummies)
{
    // The dictionary comes first because the test declares a quantity in it, and it is cleaned up
    // last because it outlives the simulation.
    DDict_Init();
    tRBS rbs{};
    rbs.kind = RBS_BUS_CAN;
    rbs.flags = RBS_FLAGS_DEFAULT | RBS_F_PDUMode;

    tRBSSignal* sig = newSignal("Speed", 0, 16, 0, RBS_DT_UINT16);
    // Records and texts come from calloc and strdup because the delete functions release them with
    // free.
    sig->coding = static_cast<tRBSCoding*>(calloc(1, sizeof(tRBSCoding)));
    sig->nCoding = 1;
    sig->compuMethod = RBS_CM_TEXTTABLE;
    sig->coding[0].text = strdup("0 Off 1 On");
    tRBSPDU* pdu = newPDU("P1");
    pdu->items = toArray(std::vector<tRBSSignal*>{sig});
    pdu->nItems = 1;
    tRBSPDU* mux = newPDU("M1", RBS_PDU_Mux);
    mux->selector = reinterpret_cast<tRBSSignal**>(toArray(std::vector<tRBSSignal*>{newSignal("Sel", 0, 4, 0, 13)}));
    mux->nSelector = 1;
    mux->items = toArray(std::vector<tRBSPDU*>{pdu});   /* references only */
    mux->nItems = 1;
    auto* trg = static_cast<tRBSTrigger*>(calloc(1, sizeof(tRBSTrigger)));
    trg->name = strdup("P1");
    trg->condition = strdup("0");
    // Two PDUs share this trigger. With the count at 2 the deletion can free it with the last user
    // and not twice.
    trg->nUsers = 2;
    pdu->trigger = mux->trigger = trg;
    // Both PDUs belong to the ECU although mux also refers to pdu. Freeing the items of mux as
    // well would release pdu twice.
    rbs.ECUs = reinterpret_cast<tRBSECU**>(toArray(std::vector<tRBSECU*>{newECU("E1", {pdu, mux})}));
    rbs.nECUs = 1;

    rbs.nameReg = RBS_NameReg_Add(nullptr, "RBS.E1.P1.Speed", "km/h", DDT_Double);
    sig->value = rbs.nameReg;
    // The quantity points straight into the name entry, so freeing the entry alone would leave the
    // dictionary with a dangling address.
    ASSERT_NE(DDefDouble(nullptr, "RBS.E1.P1.Speed", "km/h", &rbs.nameReg->value.d, DVA_IO_In), nullptr);
    // The signal keeps the name of its quantity, by which the deletion finds the dictionary entry
    // to detach.
    sig->qValue = strdup("RBS.E1.P1.Speed");
    rbs.nameReg->value.d = 12.5;
    EXPECT_DOUBLE_EQ(DDictRead(DDictFind("RBS.E1.P1.Speed")), 12.5);

    // The order matters: deleting the ECUs detaches the quantities, and only then may the registry
    // free the memory they pointed to.
    RBS_ECUs_Delete(&rbs);
    RBS_NameReg_Delete(rbs.nameReg);
    EXPECT_EQ(rbs.ECUs, nullptr);

    // The entry outlives the simulation. Writing 3 and reading it back works because its address
    // now leads to a dummy.
    tDDictEntry* e = DDictFind("RBS.E1.P1.Speed");
    ASSERT_NE(e, nullptr);
    *static_cast<double*>(e->Addr) = 3;
    EXPECT_DOUBLE_EQ(e->Read(e->Addr), 3);
    // Detaching a name that the dictionary does not know is reported with -1.
    EXPECT_EQ(RBS_QuantDetach("No.Such.Quantity"), -1);
    DDict_Cleanup();
}

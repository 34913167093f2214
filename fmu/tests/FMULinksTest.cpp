// FMU links through the AllTypes FMU, whose outputs copy its inputs: what each kind of source
// writes, the set-up and evaluation errors, expressions and the resolver's reference kinds.
#include "fmu/tests/FMUTestSupport.h"

#include "quantities/RTExpr.h"

namespace {

/* Every input of AllTypes connected to a constant; a case replaces what it tests. */
std::string links(const std::string& over)
{
    std::string base = "FMU.Name = AllTypes\nModelclass = Brake\n";
    const char* inputs[] = {"r_in", "i_in", "b_in", "s_in"};
    for (const char* in : inputs) {
        if (over.find(std::string("FMUIn.") + in + ".") != std::string::npos)
            continue;
        base += std::string("FMUIn.") + in + ".Link = Value\nFMUIn." + in + ".Rel = 0\n";
    }
    return base + over;
}

class FMULinks : public fmutest::Fixture {
protected:
    double q = 2, q15 = 1.5;
    void SetUp() override
    {
        Fixture::SetUp();
        DDefDouble(nullptr, "Q", "", &q, DVA_IO_In);
        DDefDouble(nullptr, "Q15", "", &q15, DVA_IO_In);
    }
    tFMU_Inst* make(const std::string& over)
    {
        FMU_Init();
        tModelClassDescr d{};
        FMU_Register_Proxy(Cls, &d);
        FMU_AddInput(Cls, "In", "", DDT_Double, nullptr, (int)offsetof(fmutest::IO, In));
        FMU_AddOutput(Cls, "Out", "", DDT_Double, nullptr, (int)offsetof(fmutest::IO, Out));
        FMU_AddOutput(Cls, "Out2", "", DDT_Double, nullptr, (int)offsetof(fmutest::IO, Out2));
        FMU_AddOutput(Cls, "N", "", DDT_Int, nullptr, (int)offsetof(fmutest::IO, N));
        FMU_AddOutput(Cls, "Global", "", DDT_Int, &global, 0);
        fmutest::lines().clear();
        import("AllTypes", links(over));
        tFMU_Descr* e = lookup("AllTypes");
        return e ? FMU_New(e, nullptr, "Brake", params, 0.001) : nullptr;
    }
};

/* What reaches r_out (copied from r_in) or s_out for each source of r_in or s_in. */
TEST_F(FMULinks, SourcesAndScaling)
{
    struct Case {
        const char* what;
        std::string keys;
        const char* out;
        double r;
        const char* s;
    } cases[] = {
        {"a constant is not scaled", "FMUIn.r_in.Link = Value\nFMUIn.r_in.Rel = 2.5\nFMUIn.r_in.Factor = 3\n", "r_out",
         2.5, nullptr},
        {"a quantity is", "FMUIn.r_in.Link = DDict\nFMUIn.r_in.Rel = Q\nFMUIn.r_in.Factor = 3\nFMUIn.r_in.Offset = 0.5\n",
         "r_out", 2 * 3 + 0.5, nullptr},
        {"an IF variable is", "FMUIn.r_in.Link = IF\nFMUIn.r_in.Rel = In\nFMUIn.r_in.Factor = 2\n", "r_out", 8, nullptr},
        {"an expression", "FMUIn.r_in.Link = RTExpr\nFMUIn.r_in.Rel = Q * 10\n", "r_out", 20, nullptr},
        {"a String input gets a number as %f", "FMUIn.s_in.Link = DDict\nFMUIn.s_in.Rel = Q15\n", "s_out", 0,
         "1.500000"},
        {"and a constant as written", "FMUIn.s_in.Link = Value\nFMUIn.s_in.Rel = 1.5e0\n", "s_out", 0, "1.5e0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tFMU_Inst* fi = make(c.keys);
        ASSERT_NE(fi, nullptr) << all();
        fmutest::IO io{};
        io.In = 4;
        ASSERT_EQ(FMU_Calc(fi, 0.001, &io), 0) << all();
        if (c.s)
            EXPECT_STREQ(slot(fi, c.out)->Value.s, c.s);
        else
            EXPECT_DOUBLE_EQ(slot(fi, c.out)->Value.d, c.r);
        FMU_Delete(fi);
    }
}

/* Outputs to IF variables and quantities; an expression assigning an IF variable; int IF
 * variables by address resolve like long. */
TEST_F(FMULinks, OutputsReachIfVariablesAndQuantities)
{
    tFMU_Inst* fi = make("FMUIn.r_in.Link = Value\nFMUIn.r_in.Rel = 1.25\n"
                         "IFVar.Out.Link = FMU\nIFVar.Out.Rel = r_out\nIFVar.Out.Factor = 4\n"
                         "IFVar.Out2.Link = RTExpr\nIFVar.Out2.Rel = FMU::r_out * 2\n"
                         "IFVar.Global.Link = RTExpr\nIFVar.Global.Rel = FMU::r_out * 8\n"
                         "IFVar.N.Link = FMU\nIFVar.N.Rel = r_out\n"
                         "DDict.Q.Link = FMU\nDDict.Q.Rel = r_out\nDDict.Q.Offset = 1\n");
    ASSERT_NE(fi, nullptr) << all();
    fmutest::IO io{};
    ASSERT_EQ(FMU_Calc(fi, 0.001, &io), 0) << all();
    EXPECT_DOUBLE_EQ(io.Out, 5.0);
    EXPECT_DOUBLE_EQ(io.Out2, 2.5);
    EXPECT_EQ(global, 10);
    EXPECT_EQ(io.N, 1);
    DVA_ApplyAtPlace(DVA_IO_In);
    EXPECT_DOUBLE_EQ(q, 2.25);

    void* addr = nullptr;
    long off = 0;
    EXPECT_EQ(FMU_Resolve(fi, "IF::Global", 9, 1, &addr, &off), 5);
    EXPECT_EQ(addr, &global);
    EXPECT_EQ(FMU_Resolve(fi, "IF::N", 5, 1, &addr, &off), 25);
    EXPECT_EQ(off, (long)offsetof(fmutest::IO, N));
    EXPECT_EQ(FMU_Resolve(fi, "IF::In", 6, 1, &addr, &off), -2);    /* an input is not written */
    EXPECT_EQ(FMU_Resolve(fi, "FMU::r_out", 10, 1, &addr, &off), -2);
    EXPECT_EQ(FMU_Resolve(fi, "FMU::r_in", 9, 1, &addr, &off), 2);
    EXPECT_EQ(FMU_Resolve(fi, "FMU::i_in", 9, 0, &addr, &off), 5);
    EXPECT_EQ(FMU_Resolve(fi, "FMU::s_in", 9, 0, &addr, &off), 40);
    EXPECT_EQ(FMU_Resolve(fi, "Q", 1, 0, &addr, &off), 40);
    FMU_Delete(fi);
}

/* Set-up and evaluation errors, each with its message; a failed step refuses the next silently. */
TEST_F(FMULinks, Errors)
{
    struct Case {
        const char* what;
        std::string keys;
        bool made;
        const char* msg;
    } cases[] = {
        {"wrong case of a kind word", "FMUIn.r_in.Link = ifvar\nFMUIn.r_in.Rel = In\n", false,
         "FMU 'AllTypes', FMUIn.r_in: Invalid linktype"},
        {"an input without link", "FMUIn.i_in.Link = \n", false, "FMU 'AllTypes', input 'i_in' not connected"},
        {"a missing Rel", "FMUIn.r_in.Link = IF\n", false, "FMU 'AllTypes': Missing .pluginfo entry 'FMUIn.r_in.Rel'"},
        {"an unknown IF variable", "FMUIn.r_in.Link = IF\nFMUIn.r_in.Rel = Nope\n", false,
         "FMU 'AllTypes', FMUIn.r_in: Invalid IFVar 'Nope'"},
        {"an unknown FMU variable", "IFVar.Out.Link = FMU\nIFVar.Out.Rel = nope\n", false,
         "FMU 'AllTypes', IFVar.Out: Invalid FMUVar 'nope'"},
        {"an undeclared destination", "DDict.NoSuchQ.Link = FMU\nDDict.NoSuchQ.Rel = r_out\n", true,
         "FMU 'AllTypes', DDict.NoSuchQ: No such destination quantity"},
        {"an undeclared source", "FMUIn.r_in.Link = DDict\nFMUIn.r_in.Rel = NoSrc\n", true,
         "FMU 'AllTypes', FMUIn.r_in: No such source quantity 'NoSrc'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tFMU_Inst* fi = make(c.keys);
        EXPECT_EQ(fi != nullptr, c.made) << all();
        if (fi) {
            fmutest::IO io{};
            EXPECT_NE(FMU_Calc(fi, 0.001, &io), 0);
            EXPECT_NE(FMU_Calc(fi, 0.001, &io), 0);
            FMU_Delete(fi);
        }
        EXPECT_EQ(count(c.msg), 1) << all();
        EXPECT_EQ(FMU_Find(Cls, "AllTypes")->LibUsers, 0);
    }
}

TEST_F(FMULinks, KindWordsAndExpressionTexts)
{
    struct Case {
        const char* word;
        int kind;
    } cases[] = {{nullptr, 1}, {"", 1},      {"RTExpr", 2}, {"IF", 3},    {"IFVar", 3},  {"FMU", 4},
                 {"FMUVar", 4}, {"DDict", 5}, {"DDictVar", 5}, {"Value", 6}, {"ifvar", 0}, {"Const", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(FMU_LinkKind(c.word), c.kind) << (c.word ? c.word : "NULL");
    char* a = FMU_LinkExprText("IF", "x", "FMU::y*2");
    char* b = FMU_LinkExprText(nullptr, "Q", "1");
    EXPECT_STREQ(a, "IF::x=(FMU::y*2)");
    EXPECT_STREQ(b, "Q=(1)");
    free(a);
    free(b);
}

}  // namespace

namespace {

/* Ten inputs from one IF variable, scaled apart, come back through the FMU's copies. */
TEST_F(FMULinks, TenInputsAndOutputs)
{
    std::string pi = "FMU.Name = Bench10\nModelclass = Brake\nIFVar.Out.Link = FMU\nIFVar.Out.Rel = y9\n"
                     "IFVar.Out2.Link = FMU\nIFVar.Out2.Rel = y0\n";
    for (int i = 0; i < 10; i++)
        pi += "FMUIn.u" + std::to_string(i) + ".Link = IF\nFMUIn.u" + std::to_string(i) + ".Rel = In\nFMUIn.u" +
              std::to_string(i) + ".Factor = " + std::to_string(i + 1) + "\n";
    import("Bench10", pi);
    tFMU_Descr* e = lookup("Bench10");
    ASSERT_NE(e, nullptr) << all();
    tFMU_Inst* fi = FMU_New(e, nullptr, "Brake", nullptr, 0.001);
    ASSERT_NE(fi, nullptr) << all();
    fmutest::IO io{};
    io.In = 2;
    ASSERT_EQ(FMU_Calc(fi, 0.001, &io), 0);
    EXPECT_DOUBLE_EQ(io.Out, 20);
    EXPECT_DOUBLE_EQ(io.Out2, 2);
    FMU_Delete(fi);
}

}  // namespace

namespace {

/* Output quantities are declared up to the first String of the group (s_out stops them before
 * v), and point at dummies once the instance is gone. */
TEST_F(FMULinks, OutputQuantitiesStopAtTheFirstString)
{
    tFMU_Inst* fi = make("FMU.Outputs.ShowInDDict = 1\nFMUIn.r_in.Link = Value\nFMUIn.r_in.Rel = 3\n");
    ASSERT_NE(fi, nullptr) << all();
    fmutest::IO io{};
    ASSERT_EQ(FMU_Calc(fi, 0.001, &io), 0);
    tDDictEntry* r = DDictFind("FMU.AllTypes.Out.r_out");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Read(r->Addr), 3);
    tDDictEntry* b = DDictFind("FMU.AllTypes.Out.b_out");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->nStates, 2);
    EXPECT_EQ(DDictFind("FMU.AllTypes.Out.s_out"), nullptr);
    EXPECT_EQ(DDictFind("FMU.AllTypes.Out.v"), nullptr);
    void* cell = r->Addr;
    FMU_Delete(fi);
    EXPECT_NE(DDictFind("FMU.AllTypes.Out.r_out")->Addr, cell);
}

}  // namespace

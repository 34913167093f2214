/* The A2L reader on hand-written fixtures and generated files. */
#include "a2lTestUtil.h"

#include <fstream>

namespace {

using a2ltest::A2LFixture;

class A2LRead : public A2LFixture {
protected:
    static tA2LMeasurement* meas(tA2LProject* p, const char* name)
    {
        tA2LModule* m = A2L_GetModule(p, 0);
        for (int i = 0; m && i < m->nMeasurements; i++)
            if (m->Measurements[i].Name && strcmp(m->Measurements[i].Name, name) == 0)
                return &m->Measurements[i];
        return nullptr;
    }
    static std::vector<std::string> names(tA2LProject* p)
    {
        std::vector<std::string> v;
        tA2LModule* m = A2L_GetModule(p, 0);
        for (int i = 0; m && i < m->nMeasurements; i++)
            v.push_back(m->Measurements[i].Name ? m->Measurements[i].Name : "(null)");
        return v;
    }
    static void write(const std::string& path, const std::string& text)
    {
        std::ofstream(path) << text;
    }
};

TEST_F(A2LRead, FixtureRecordsStringsAndComments)
{
    tA2LProject* p = A2L_ReadFile(data("ecu.a2l").c_str(), nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->Name, "P");
    EXPECT_STREQ(p->LongIdentifier, "test project");
    EXPECT_STREQ(p->HeaderComment, "header comment");
    EXPECT_STREQ(p->Version, "V1.0");
    EXPECT_STREQ(p->ProjectNo, "PN42");
    ASSERT_EQ(p->nModules, 1);
    tA2LModule& m = p->Modules[0];
    EXPECT_STREQ(m.Name, "M");
    EXPECT_STREQ(m.ModCommon.Comment, "common");
    ASSERT_EQ(m.ModPar.nSysConst, 1);
    EXPECT_STREQ(m.ModPar.SysConst[0].Name, "SC1");
    EXPECT_EQ(m.ModPar.SysConst[0].Value, 42.5);

    /* the CURVE, the characteristic with a DEPENDENT_CHARACTERISTIC and the measurement ended
     * by "/end CHARACTERISTIC" are dropped, nothing else */
    ASSERT_EQ(m.nCharacteristics, 1);
    EXPECT_STREQ(m.Characteristics[0].Name, "c1");
    EXPECT_EQ(names(p), (std::vector<std::string>{"c1", "dep", "v", "commented", "x", "inc1", "deep1", "last"}));

    tA2LMeasurement* v = meas(p, "v");
    EXPECT_STREQ(v->LongIdentifier, "speed of the \"car\"");   /* blanks and tab: one blank */
    EXPECT_EQ(v->Address, 0x4000u);
    EXPECT_EQ(v->ArraySize, 3);
    EXPECT_EQ(v->ByteOrder, 1);   /* given after the IF_DATA: the later value */
    EXPECT_EQ(v->RefreshScalingUnit, 4);
    EXPECT_EQ(v->RefreshRate, 5);
    EXPECT_EQ(v->DataType, A2L_DT_UWORD);
    EXPECT_STREQ(meas(p, "commented")->LongIdentifier, "plain");   /* a closed comment joins */
    EXPECT_EQ(meas(p, "commented")->Address, 0x4200u);             /* "//" ended its line */
    EXPECT_STREQ(meas(p, "x")->LongIdentifier, "post");            /* text before an unclosed comment went */
    EXPECT_EQ(meas(p, "deep1")->DataType, A2L_DT_FLOAT32_IEEE);
    EXPECT_EQ(meas(p, "last")->Address, 0x4400u);

    /* compu methods: reduced, linear, formula kept, the unknown type dropped, the one ended
     * by a wrong name kept as the identity because "commented" refers to it */
    ASSERT_EQ(m.nCompuMethods, 5);
    const char* cmNames[] = {"cm_straight", "cm_lin", "cm_form", "NO_COMPU_METHOD", "cm_ref"};
    for (int i = 0; i < 5; i++)
        EXPECT_STREQ(m.CompuMethods[i].Name, cmNames[i]);
    EXPECT_EQ(m.CompuMethods[0].Kind, A2L_Straight);
    EXPECT_EQ(m.CompuMethods[0].Factor, 0.5);
    EXPECT_EQ(m.CompuMethods[0].Offset, 2);
    EXPECT_STREQ(m.CompuMethods[0].Unit, "km/h");
    EXPECT_EQ(m.CompuMethods[1].ConversionType, A2L_CT_LINEAR);
    EXPECT_EQ(m.CompuMethods[1].a, 2);
    EXPECT_EQ(m.CompuMethods[1].b, -100);
    EXPECT_STREQ(m.CompuMethods[2].Formula, "X1 * 2 + 1");
    EXPECT_EQ(m.CompuMethods[2].Kind, A2L_Const);   /* the block went on after FORMULA */
    EXPECT_EQ(m.CompuMethods[2].Offset, 5);
    EXPECT_EQ(m.CompuMethods[3].ConversionType, 0);   /* made by a reference */
    EXPECT_STREQ(m.CompuMethods[3].Unit, "");
    const tA2LCompuMethod& ref = m.CompuMethods[4];
    EXPECT_EQ(ref.Kind, A2L_Straight);
    EXPECT_EQ(ref.Factor, 1);
    EXPECT_EQ(ref.Offset, 0);
    EXPECT_EQ(meas(p, "commented")->Conversion, 4);
    EXPECT_EQ(v->Conversion, 0);
    EXPECT_EQ(meas(p, "inc1")->Conversion, 1);

    /* the missing include: one error, the rest was read */
    EXPECT_EQ(logCount("INCLUDE failed for ASAP2 file"), 1);
    EXPECT_TRUE(logHas(data("inc/missing.a2l") + ": No such file or directory"));
    EXPECT_EQ(Log_nError.load(), 1);
    A2L_FreeProject(p);
}

TEST_F(A2LRead, CharacteristicMadeMeasurements)
{
    for (const char* env : {"", "xa"}) {
        SCOPED_TRACE(env);
        if (*env)
            setenv("ASAP1B", env, 1);
        tA2LProject* p = A2L_ReadFile(data("ecu.a2l").c_str(), nullptr);
        ASSERT_NE(p, nullptr);
        tA2LMeasurement* c1 = meas(p, "c1");
        ASSERT_NE(c1, nullptr);
        EXPECT_EQ(c1->Address, *env ? 0x1000u : 0x2000u);
        EXPECT_EQ(c1->Characteristic, 0);
        EXPECT_STREQ(c1->LongIdentifier, "calibration value");
        /* the characteristic's properties given after its IF_DATA count */
        EXPECT_EQ(c1->ByteOrder, 1);
        EXPECT_EQ(c1->AddressExtension, 2);
        EXPECT_EQ(c1->BitMask, 0xFF00u);
        EXPECT_EQ(c1->UpperLimit, 100);
        int size = 0;
        EXPECT_EQ(A2L_MeasurementType(p, 0, 0, &size), A2L_DT_UWORD);   /* its record layout's */
        EXPECT_EQ(size, 2);
        EXPECT_EQ(A2L_MeasurementType(p, 0, 3, &size), A2L_DT_BIT);      /* "commented", 0x30 */
        /* made from a characteristic dropped later: no index to another record */
        EXPECT_EQ(meas(p, "dep")->Characteristic, -1);
        A2L_FreeProject(p);
        unsetenv("ASAP1B");
    }
}

TEST_F(A2LRead, NamePatternsMatchBareNames)
{
    const char* const prefix[] = {"c*", nullptr};
    tA2LProject* p = A2L_ReadFile(data("ecu.a2l").c_str(), prefix);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(names(p), (std::vector<std::string>{"c1", "commented"}));
    A2L_FreeProject(p);
    const char* const qualified[] = {"M.v", nullptr};
    p = A2L_ReadFile(data("ecu.a2l").c_str(), qualified);
    EXPECT_TRUE(names(p).empty());
    EXPECT_EQ(p->Modules[0].nCharacteristics, 0);
    A2L_FreeProject(p);
    const char* const none[] = {nullptr};   /* an empty list keeps everything */
    p = A2L_ReadFile(data("ecu.a2l").c_str(), none);
    EXPECT_EQ(names(p).size(), 8u);
    A2L_FreeProject(p);

    struct Case {
        const char *text, *pattern;
        int match;
    } cases[] = {{"abc", "a*", 1}, {"abc", "*c", 1}, {"abc", "a*b*c", 1}, {"abc", "*", 1}, {"", "*", 1},
                 {"abc", "ab", 0}, {"abc", "a?c", 0}, {"aXbXc", "a*c", 1}, {"abcb", "*b", 1}, {"ab", "a*bc", 0}};
    for (const Case& k : cases)
        EXPECT_EQ(A2L_WildcardMatch(k.text, k.pattern), k.match) << k.text << " " << k.pattern;
}

TEST_F(A2LRead, FailuresAndCleanRestart)
{
    EXPECT_EQ(A2L_ReadFile(data("nothere.a2l").c_str(), nullptr), nullptr);
    EXPECT_TRUE(logHas("open ASAP2 file " + data("nothere.a2l") + ": No such file or directory"));

    tA2LProject* t = A2L_ReadFile(data("truncated.a2l").c_str(), nullptr);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->nModules, 1);
    EXPECT_STREQ(t->Modules[0].Name, "TM");
    ASSERT_GE(t->Modules[0].nMeasurements, 1);
    EXPECT_STREQ(t->Modules[0].Measurements[0].Name, "t1");
    A2L_FreeProject(t);

    /* the read after it starts clean: the same as a first read */
    Log_Reset();
    tA2LProject* p = A2L_ReadFile(data("ecu.a2l").c_str(), nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->Name, "P");
    EXPECT_STREQ(p->Modules[0].Name, "M");
    EXPECT_EQ(names(p).size(), 8u);
    EXPECT_EQ(Log_nError.load(), 1);   /* only the missing include */
    A2L_FreeProject(p);
}

TEST_F(A2LRead, IncludeLoopsAndDepthAreRefused)
{
    tA2LProject* p = A2L_ReadFile(data("selfinclude.a2l").c_str(), nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(logCount("INCLUDE failed for ASAP2 file"), 1);
    EXPECT_TRUE(logHas(strerror(ELOOP)));
    EXPECT_EQ(names(p), std::vector<std::string>{"s1"});
    A2L_FreeProject(p);

    /* a chain of includes: the top file and nine includes are read, the tenth is refused */
    Log_Reset();
    std::string d = tmpDir();
    write(d + "/top.a2l", "/begin PROJECT D \"\" /begin MODULE DM \"\"\n/include i1.a2l\n/end MODULE /end PROJECT\n");
    for (int i = 1; i <= 11; i++)
        write(d + "/i" + std::to_string(i) + ".a2l",
              "/begin MEASUREMENT m" + std::to_string(i) + " \"\" UBYTE NO_COMPU_METHOD 0 0 0 1 /end MEASUREMENT\n" +
                  "/include i" + std::to_string(i + 1) + ".a2l\n");
    p = A2L_ReadFile((d + "/top.a2l").c_str(), nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(names(p).size(), 9u);
    EXPECT_EQ(logCount("INCLUDE failed for ASAP2 file"), 1);
    EXPECT_TRUE(logHas("i10.a2l: " + std::string(strerror(ELOOP))));
    EXPECT_STREQ(p->Modules[0].Name, "DM");   /* reading went on to the module's end */
    A2L_FreeProject(p);

    /* an include that is no regular file (a device could block the read) */
    Log_Reset();
    write(d + "/dev.a2l", "/begin PROJECT D \"\" /begin MODULE DM \"\"\n/include /dev/zero\n/end MODULE /end PROJECT\n");
    p = A2L_ReadFile((d + "/dev.a2l").c_str(), nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(logHas("INCLUDE failed for ASAP2 file /dev/zero: not a regular file"));
    EXPECT_EQ(p->nModules, 1);
    A2L_FreeProject(p);
}

TEST_F(A2LRead, IncludeIsReadWhereItStands)
{
    /* An include followed on its line by a block comment (the shape of engine ECU samples of
     * open-source A2L tools): the included file goes in where the /include stands, so a comment
     * that opens after it does not swallow the included measurements; tokens after the include
     * on its line follow the included file. */
    std::string d = tmpDir();
    write(d + "/meas.a2l", "/begin MEASUREMENT inc1 \"\" UBYTE NO_COMPU_METHOD 0 0 0 1 ECU_ADDRESS 0x10 /end MEASUREMENT\n"
                           "/begin MEASUREMENT inc2 \"\" UWORD NO_COMPU_METHOD 0 0 0 1 ECU_ADDRESS 0x12 /end MEASUREMENT\n");
    const char* const lines[] = {
        "/include \"meas.a2l\" /* the engine's measurements */\n",
        "/include \"meas.a2l\" /* the engine's\n   measurements */\n",
        "/include meas.a2l /*\n*/\n",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        Log_Reset();
        write(d + "/top.a2l", std::string("/begin PROJECT P \"\" /begin MODULE M \"\"\n") + line +
                                  "/begin MEASUREMENT own \"\" UBYTE NO_COMPU_METHOD 0 0 0 1 /end MEASUREMENT\n"
                                  "/end MODULE /end PROJECT\n");
        tA2LProject* p = A2L_ReadFile((d + "/top.a2l").c_str(), nullptr);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(names(p), (std::vector<std::string>{"inc1", "inc2", "own"}));
        ASSERT_NE(meas(p, "inc2"), nullptr);
        EXPECT_EQ(meas(p, "inc2")->Address, 0x12u);
        EXPECT_EQ(Log_nError.load(), 0);
        A2L_FreeProject(p);
    }
    /* what follows the include on its line comes after the included file */
    write(d + "/top.a2l", "/begin PROJECT P \"\" /begin MODULE M \"\"\n/include meas.a2l /begin MEASUREMENT late \"\" "
                          "UBYTE NO_COMPU_METHOD 0 0 0 1 /end MEASUREMENT\n/end MODULE /end PROJECT\n");
    tA2LProject* p = A2L_ReadFile((d + "/top.a2l").c_str(), nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(names(p), (std::vector<std::string>{"inc1", "inc2", "late"}));
    A2L_FreeProject(p);
}

TEST_F(A2LRead, LongTokensAreCutNeverOverrun)
{
    std::string d = tmpDir();
    std::string longName(300, 'n'), longText(600, 't');
    write(d + "/long.a2l", "/begin PROJECT " + longName + " \"" + longText + " " + longText +
                               "\"\n/begin MODULE M \"\"\n/begin MEASUREMENT " + longName +
                               " \"\" UBYTE NO_COMPU_METHOD 0 0 0 1\n/begin IF_DATA XCP /begin " + longName + " /end " +
                               longName + " /end IF_DATA ECU_ADDRESS 7 /end MEASUREMENT\n/end MODULE /end PROJECT\n");
    tA2LProject* p = A2L_ReadFile((d + "/long.a2l").c_str(), nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(strlen(p->Name), 255u);
    EXPECT_EQ(strlen(p->LongIdentifier), 255u);
    ASSERT_EQ(p->nModules, 1);
    ASSERT_EQ(p->Modules[0].nMeasurements, 1);
    EXPECT_EQ(strlen(p->Modules[0].Measurements[0].Name), 255u);
    EXPECT_EQ(p->Modules[0].Measurements[0].Address, 7u);
    A2L_FreeProject(p);

    /* a 5000-character line is read in pieces: a token may be cut, the reading goes on */
    std::string pad(5000, 'p');
    write(d + "/wide.a2l", "/begin PROJECT W \"\" /begin MODULE M \"\" " + pad +
                               "\n/begin MEASUREMENT w \"\" UBYTE NO_COMPU_METHOD 0 0 0 1 /end MEASUREMENT\n"
                               "/end MODULE /end PROJECT\n");
    p = A2L_ReadFile((d + "/wide.a2l").c_str(), nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(names(p), std::vector<std::string>{"w"});
    A2L_FreeProject(p);
}

/* A second MOD_PAR adds to the constants trimmed at the end of the first. */
TEST_F(A2LRead, RepeatedBlockAddsToATrimmedArray)
{
    std::string d = tmpDir(), text = "/begin PROJECT R \"\" /begin MODULE M \"\"\n";
    for (int b = 0; b < 3; b++) {
        text += "/begin MOD_PAR \"\"\n";
        for (int i = 0; i < 70; i++)
            text += "SYSTEM_CONSTANT \"c" + std::to_string(b * 100 + i) + "\" \"" + std::to_string(i) + "\"\n";
        text += "/end MOD_PAR\n";
    }
    write(d + "/r.a2l", text + "/end MODULE /end PROJECT\n");
    tA2LProject* p = A2L_ReadFile((d + "/r.a2l").c_str(), nullptr);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->Modules[0].ModPar.nSysConst, 210);
    EXPECT_STREQ(p->Modules[0].ModPar.SysConst[209].Name, "c269");
    EXPECT_EQ(p->Modules[0].ModPar.SysConst[209].Value, 69);
    A2L_FreeProject(p);
}

TEST_F(A2LRead, CoeffsReduceOnlyWhenComplete)
{
    std::string d = tmpDir();
    write(d + "/c.a2l", "/begin PROJECT C \"\" /begin MODULE M \"\"\n"
                        "/begin COMPU_METHOD lin \"\" RAT_FUNC \"%d\" \"\" COEFFS_LINEAR 0 2 /end COMPU_METHOD\n"
                        "/begin COMPU_METHOD six \"\" RAT_FUNC \"%d\" \"\" COEFFS 0 2 -4 0 0 1 /end COMPU_METHOD\n"
                        "/end MODULE /end PROJECT\n");
    tA2LProject* p = A2L_ReadFile((d + "/c.a2l").c_str(), nullptr);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->Modules[0].nCompuMethods, 2);
    /* two coefficients only: not reduced */
    EXPECT_EQ(p->Modules[0].CompuMethods[0].b, 2);
    EXPECT_EQ(p->Modules[0].CompuMethods[0].Factor, 1);
    EXPECT_EQ(p->Modules[0].CompuMethods[1].Factor, 0.5);
    A2L_FreeProject(p);
}

TEST_F(A2LRead, QuotedStringRules)
{
    struct Case {
        std::vector<const char*> tokens;
        const char* want;
    } cases[] = {
        {{"plain"}, "plain"},
        {{"\"a", "b\""}, "a b"},
        {{"\"say", "\"\"hi\"\"\""}, "say \"hi\""},
        {{"\"tab\\there\""}, "tab\there"},
        {{"\"cr\\r\\q\""}, "crq"},
        {{"\"closed\"rest"}, "closed"},
        {{"\"\""}, ""},
    };
    for (const Case& k : cases) {
        char buf[A2L_STRING_SIZE];
        int r = 0;
        for (size_t i = 0; i < k.tokens.size(); i++) {
            r = A2L_QuotedString(buf, k.tokens[i]);
            EXPECT_EQ(r, i + 1 == k.tokens.size() ? 1 : 0) << k.want;
        }
        EXPECT_STREQ(buf, k.want);
    }
}

} // namespace

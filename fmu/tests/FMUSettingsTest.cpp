// FMU settings and logging (start time, reference expansion, the log file across runs, the
// filter hook) and the OSMP registry (slots, versions, pointer halves through an OSMP FMU).
#include "fmu/tests/FMUTestSupport.h"
#include "params/StrVec.h"

namespace {

class FMUSettings : public fmutest::Fixture {
protected:
    tFMU_Inst* allTypes(const std::string& extra = "")
    {
        import("AllTypes", "FMU.Name = AllTypes\nModelclass = Brake\n"
                           "FMUIn.r_in.Link = Value\nFMUIn.r_in.Rel = 0\nFMUIn.i_in.Link = Value\nFMUIn.i_in.Rel = 0\n"
                           "FMUIn.b_in.Link = Value\nFMUIn.b_in.Rel = 1\nFMUIn.s_in.Link = Value\nFMUIn.s_in.Rel = a\n" +
                               extra);
        tFMU_Descr* e = lookup("AllTypes");
        return e ? FMU_New(e, nullptr, "Brake", params, 0.001) : nullptr;
    }
};

/* AllTypes logs "Value #r12# out of range" in every step; before the logging start the messages
 * are counted, and the first one after it is preceded by the count. */
TEST_F(FMUSettings, MessagesBeforeTheLoggingStartAreCounted)
{
    InfoSetString(SimCore.SimParam, "FMU.Logging.Start", "5");
    FMU_ReadSettings();
    tFMU_Inst* fi = allTypes();
    ASSERT_NE(fi, nullptr) << all();
    fmutest::IO io{};
    SimCore.Time = 1;
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(FMU_Calc(fi, 0.001, &io), 0);
    EXPECT_FALSE(logged("out of range"));
    SimCore.Time = 5;
    fmutest::lines().clear();
    ASSERT_EQ(FMU_Calc(fi, 0.001, &io), 0);
    const std::string log = all();
    EXPECT_NE(log.find("FMU 'AllTypes': 3 suppressed log messages,"), std::string::npos) << log;
    EXPECT_NE(log.find("because logging started at Time = 5"), std::string::npos) << log;
    EXPECT_NE(log.find("FMU 'AllTypes': logAll: Value v out of range"), std::string::npos) << log;
    fmutest::lines().clear();
    ASSERT_EQ(FMU_Calc(fi, 0.001, &io), 0);
    EXPECT_FALSE(logged("suppressed"));
    FMU_Delete(fi);
}

TEST_F(FMUSettings, ExcludedCategoriesAndTheFilterHook)
{
    const char* ex[] = {"logAll", "#x", "", "logAll", nullptr};
    InfoSetText(SimCore.SimParam, "FMU.Logging.ExcludeCategs", ex);
    FMU_ReadSettings();
    EXPECT_EQ(FMU_LoggingCategs->Count, 1);
    tFMU_Inst* fi = allTypes();
    ASSERT_NE(fi, nullptr);
    fmutest::IO io{};
    ASSERT_EQ(FMU_Calc(fi, 0.001, &io), 0);
    EXPECT_FALSE(logged("out of range"));
    EXPECT_EQ(FMU_SuppressedLogCount, 0);
    FMU_Delete(fi);

    FMU_Init();
    FMU_Register_Proxy(Cls, nullptr);
    static int seen;
    seen = 0;
    FMU_LoggingFilterHook = [](const char*, const char*, const char* text) {
        seen += std::strstr(text, "Value v out of range") != nullptr;
        return 0;
    };
    fi = allTypes();
    ASSERT_NE(fi, nullptr);
    ASSERT_EQ(FMU_Calc(fi, 0.001, &io), 0);
    EXPECT_EQ(seen, 1);
    EXPECT_FALSE(logged("out of range"));
    FMU_Delete(fi);
}

TEST_F(FMUSettings, ReferencesInMessages)
{
    import("AllTypes", "FMU.Name = AllTypes\nModelclass = Brake\n");
    tFMU_Descr* e = lookup("AllTypes");
    ASSERT_NE(e, nullptr);
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"Value #r12# out of range", "Value v out of range"},
                 {"Value #r13# out of range", "Value #r13# out of range"},
                 {"#i0# and #s1#", "i_in and s_out"},
                 {"a ## b", "a # b"},
                 {"#x# #r#", "#x# #r#"},
                 {"#q12# open #r1", "#q12# open #r1"}};
    char buf[2048];
    for (const Case& c : cases) {
        FMU_ExpandLogRefs(buf, e, c.in);
        EXPECT_STREQ(buf, c.out) << c.in;
    }
    FMU_ExpandLogRefs(buf, nullptr, "#r12#");
    EXPECT_STREQ(buf, "#r12#");
    const std::string longText(5000, 'x');
    FMU_ExpandLogRefs(buf, e, longText.c_str());
    EXPECT_EQ(std::strlen(buf), 2047u);
}

TEST_F(FMUSettings, LogFileGetsOneBannerPerRun)
{
    InfoSetString(SimCore.SimParam, "FMU.Logging.ToFile", "1");
    FMU_ReadSettings();
    FMU_ReadSettings();
    ASSERT_NE(FMU_LogFp, nullptr);
    fflush(FMU_LogFp);
    const std::string text = fmutest::slurp(proj / "FMU.log");
    size_t n = 0;
    for (size_t at = text.find("NEW TESTRUN"); at != std::string::npos; at = text.find("NEW TESTRUN", at + 1))
        n++;
    EXPECT_EQ(n, 2u) << text;
    InfoSetString(SimCore.SimParam, "FMU.Logging.ToFile", "0");
    FMU_ReadSettings();
    EXPECT_EQ(FMU_LogFp, nullptr);
}

TEST_F(FMUSettings, ParameterMappingLines)
{
    import("AllTypes", "FMU.Name = AllTypes\nModelclass = Brake\nFMU.ParameterMappings:\n\tKp Controller.Kp\n"
                       "\tKi \n\tnoblank\n\tA B\n");
    tFMU_Descr* e = lookup("AllTypes");
    ASSERT_NE(e, nullptr);
    int n = 0;
    tFMU_ParamMap* m = FMU_ReadParamMappings(e->PlugInfo, &n);
    ASSERT_EQ(n, 3);
    EXPECT_STREQ(FMU_MapParam(m, n, "Kp"), "Controller.Kp");
    EXPECT_STREQ(FMU_MapParam(m, n, "Ki"), "");
    EXPECT_STREQ(FMU_MapParam(m, n, "A"), "B");
    EXPECT_EQ(FMU_MapParam(m, n, "noblank"), nullptr);
    EXPECT_TRUE(logged("FMU ParameterMappings: Invalid line: noblank"));
    FMU_FreeParamMappings(m, n);
}

/* ---- OSMP ---- */

void* gReceived = nullptr;
int32_t gReceivedSize = 0;
int gReleased = 0;

void create(void** p, int32_t* size)
{
    *p = reinterpret_cast<void*>((uintptr_t)0x100000010ULL);   /* 2^32 + 16: never dereferenced */
    *size = 77;
}
void release(void*)
{
    gReleased++;
}
void release2(void*)
{
}
void receive(void* p, int32_t size)
{
    gReceived = p;
    gReceivedSize = size;
}

TEST_F(FMUSettings, OsmpRegistryAndVersions)
{
    EXPECT_EQ(FMU_Register_OSMP_Input(create, release, "SensorView"), 0);
    EXPECT_EQ(FMU_Register_OSMP_Config(create, release, "SensorView"), -1);
    EXPECT_TRUE(logged("An OSMP input with identifier 'SensorView' has already been registered."));
    EXPECT_EQ(FMU_Register_OSMP_Input(create, release2, "Other"), -1);
    EXPECT_TRUE(logged("CreateProtobuf of 'Other' has already been registered with a different ReleaseProtobuf function."));
    EXPECT_EQ(FMU_Register_OSMP_Input(create, release, "Other"), 0);
    EXPECT_EQ(FMU_Register_OSMP_Output(nullptr, "Out"), -1);

    tFMU_OSMPConn* c = nullptr;
    ASSERT_EQ(FMU_Connect_OSMP(&c, "Other", 3), 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->nIn, 3u);
    EXPECT_EQ(c->In[0], nullptr);
    EXPECT_EQ(c->In[1], nullptr);
    EXPECT_NE(c->In[2], nullptr);
    EXPECT_EQ(FMU_Connect_OSMP(&c, "Nope", 1), -1);
    EXPECT_TRUE(logged("No OSMP input or output with identifier 'Nope' registered."));
    FMU_OSMP_FreeConn(c);

    unsigned char a[4], b[4], o[4];
    ASSERT_EQ(FMU_OSMP_ParseVersion("1.0.0", a), 0);
    ASSERT_EQ(FMU_OSMP_ParseVersion("1.0.0.0", b), 0);
    ASSERT_EQ(FMU_OSMP_ParseVersion("0.3.0", o), 0);
    EXPECT_EQ(FMU_OSMP_CmpVersion(a, b), 0);
    EXPECT_EQ(FMU_OSMP_CmpVersion(o, a), -1);
    EXPECT_EQ(FMU_OSMP_CmpVersion(a, o), 1);
    EXPECT_EQ(FMU_OSMP_ParseVersion("x", o), -1);
}

/* The address 2^32 + 16 goes into the FMU as low half 16 and high half 1 and comes back whole. */
TEST_F(FMUSettings, OsmpPointerTravelsInHalves)
{
    gReceived = nullptr;
    gReleased = 0;
    ASSERT_EQ(FMU_Register_OSMP_Input(create, release, "SensorView"), 0);
    ASSERT_EQ(FMU_Register_OSMP_Output(receive, "SensorData"), 0);
    import("OsmpSensor", "FMU.Name = OsmpSensor\nModelclass = Brake\nOSMP.Inputs:\n\tSensorView\nSensorView.Index = 1\n"
                         "OSMP.Outputs:\n\tSensorData\nSensorData.Index = 1\n");
    tFMU_Descr* e = lookup("OsmpSensor");
    ASSERT_NE(e, nullptr) << all();
    tFMU_Inst* fi = FMU_New(e, nullptr, "Brake", params, 0.001);
    ASSERT_NE(fi, nullptr) << all();
    fmutest::IO io{};
    ASSERT_EQ(FMU_Calc(fi, 0.001, &io), 0);
    EXPECT_EQ(slot(fi, "OSMPSensorViewIn.base.lo")->Value.i, 16);
    EXPECT_EQ(slot(fi, "OSMPSensorViewIn.base.hi")->Value.i, 1);
    EXPECT_EQ(slot(fi, "OSMPSensorViewIn.size")->Value.i, 77);
    EXPECT_EQ(gReceived, reinterpret_cast<void*>((uintptr_t)0x100000010ULL));
    EXPECT_EQ(gReceivedSize, 77);
    ASSERT_EQ(FMU_Calc(fi, 0.001, &io), 0);
    EXPECT_EQ(gReleased, 1);   /* the previous message before the next */
    FMU_Delete(fi);
    EXPECT_EQ(gReleased, 2);   /* and the one still held at the end */
}

}  // namespace

/*
 * Rest-bus instances, their quantities and listing, and the lifecycle, over parameter and
 * description files in a temporary project.
 */
#include "bus/rbs/rbsInt.h"
#include "bus/secoc/SecOC.h"
#include "bus/tests/rbsTestUtil.h"
#include "quantities/DDict.h"

#include <fstream>
#include <sstream>

#include <unistd.h>

using rbstest::LogCapture;
using rbstest::TempProject;

namespace {

using rbstest::kHead;

std::string desc(const std::string& body)
{
    return std::string(kHead) + "FileIdent = Kestrion-CANParameters 1\n" + body;
}

// The 1 after the identifier marks it as extended, which later shows as the letter "e" in the
// quantity name "Brake_1a5e". The text ends with a newline, so further keys can be appended
// directly.
const std::string kOneFrame = desc("TxFrame.0 = Brake 0x1A5 1 8 0 0 ESP\nTxFrame.0.PDUs:\n\tBrakePDU 0 LSB\n"
                                   "PDU.BrakePDU = 8\nPDU.BrakePDU.TxMode = Cyclic 20000\nPDU.BrakePDU.Signals:\n"
                                   "\tPressure 16 0 LSB \"bar\" UINT16 LINEAR 0\n"
                                   "PDU.BrakePDU.Signal.0.Coding. = [0, 65535] 0 0.1\n");

// A file that cannot be opened gives an empty string and no error, so a missing listing shows up
// only in the comparison made by the caller.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The line ends are dropped, and a newline at the very end of the text adds no empty last entry.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// A name that is not declared gives -1 and not 0, because 0 is itself a type code (double).
int quantType(const char* name)
{
    int t = -1;
    return DDictLookup(name, &t, nullptr, nullptr) ? t : -1;
}

} // namespace

// Both inits run before each test, the dictionary first. TearDown cleans up the simulations but
// not the dictionary, so a test that declares the same names repeatedly has to call DDict_Cleanup
// itself.
struct RBSSim : ::testing::Test {
    TempProject proj;
    void SetUp() override
    {
        DDict_Init();
        RBS_ModuleInit();
    }
    void TearDown() override { RBS_Cleanup(); }
    // Numbers the parameter files within one test: the first call of configure writes "rbs0", the
    // next "rbs1".
    int nFiles = 0;
    /* A new file each time: a file changed within the same second keeps its time stamp. */
    int configure(const std::string& params)
    {
        const std::string name = "rbs" + std::to_string(nFiles++);
        proj.write(name, std::string(kHead) + "FileIdent = Kestrion-RBSParameters 1\n" + params);
        tInfo* sp = rbstest::infoFromText("RBSParameters = " + name + "\n");
        // The Info that names the parameter file is destroyed right after the reading, so tests
        // can look only at what the instances hold themselves.
        const int rv = RBS_Config_Read(sp, nullptr);
        InfoDestroy(sp);
        return rv;
    }
};

TEST_F(RBSSim, InstancesAreReadUpToTheFirstGapWithTheirSwitches)
{
    proj.write("a.CANParameters", kOneFrame);
    proj.write("b.dbc.ini", kOneFrame);
    proj.write("dir.v2/plain", kOneFrame);
    proj.write("dir.v2/.hidden", kOneFrame);
    LogCapture log;
    // Any value above zero switches a flag on, as the 5 does, while 0 and -1 both leave it off.
    // Instance 3 is complete and valid, which shows that the gap at 2 ends the reading and is not
    // just skipped.
    ASSERT_EQ(configure("RBS.0.BusType = CAN\nRBS.0.ConfigFile = a.CANParameters\n"
                        "RBS.0.DictDefTx = 0\nRBS.0.DictDefTxRaw = 5\nRBS.0.DictDefMapped = -1\n"
                        "RBS.0.SigState.Invalid = 9\nRBS.0.Prefix = Body\n"
                        "RBS.1.BusType = canfd\nRBS.1.ConfigFile = b.dbc.ini\n"
                        "RBS.2.BusType = LIN\n"
                        "RBS.3.BusType = CAN\nRBS.3.ConfigFile = a.CANParameters\n"),
              0);
    // Instance 2 has no ConfigFile: the reading ends there, 3 is never reached.
    EXPECT_EQ(RBS_GetCount(), 2);
    EXPECT_EQ(RBS_GetInstance(-1), nullptr);
    EXPECT_EQ(RBS_GetInstance(2), nullptr);
    tRBS* r0 = RBS_GetInstance(0);
    tRBS* r1 = RBS_GetInstance(1);
    ASSERT_TRUE(r0 && r1);
    EXPECT_EQ(r0->kind, RBS_BUS_CAN);
    EXPECT_EQ(r1->kind, RBS_BUS_CANFD);
    EXPECT_EQ(r0->flags & (RBS_F_DictDefTx | RBS_F_DictDefTxRaw | RBS_F_DictDefMapped), RBS_F_DictDefTxRaw);
    EXPECT_TRUE(r0->flags & RBS_F_Always);
    // Instance 1 sets no switch, so its flags must be the defaults plus Always. The PDU and
    // gateway mode bits are masked out and not compared here.
    EXPECT_EQ(r1->flags & ~(RBS_F_PDUMode | RBS_F_GatewayMode), RBS_FLAGS_DEFAULT | RBS_F_Always);
    // A code given in the parameters replaces the default for that one state; NoUpdate is not
    // configured and keeps its default 6.
    EXPECT_EQ(r0->sigStateCode[RBS_SS_Invalid], 9);
    EXPECT_EQ(r0->sigStateCode[RBS_SS_NoUpdate], 6);
    EXPECT_STREQ(r0->prefix, "Body");
    EXPECT_EQ(r1->prefix, nullptr);
    // Only the last extension is replaced, so "b.dbc.ini" becomes "b.dbc.varinfo".
    EXPECT_EQ(std::string(r1->varInfoFName), proj.out + "/b.dbc.varinfo");
    EXPECT_EQ(r0->nTxFrames, 1);

    // An unchanged file is not read again: what the instances hold stays as it is.
    r0->initTxDataValue = 77;
    tInfo* same = rbstest::infoFromText("RBSParameters = rbs0\n");
    EXPECT_EQ(RBS_Config_Read(same, nullptr), 0);
    InfoDestroy(same);
    EXPECT_EQ(RBS_GetInstance(0)->initTxDataValue, 77);

    // The bus type words; the listing goes to the output folder, a dot in the description's folder
    // name is no extension.
    struct Case { const char* bus; int kind; } kinds[] = {{"CAN", 1}, {"canfd", 2}, {"CANFD", 2}, {"LIN", 0}, {"FlexRay", 0}};
    // Only the CAN and CAN FD words get kinds of their own, in upper or lower case for CAN FD; LIN
    // ends up with the same kind 0 as FlexRay.
    for (const Case& c : kinds) {
        ASSERT_EQ(configure(std::string("#") + c.bus + "\nRBS.0.BusType = " + c.bus + "\nRBS.0.ConfigFile = dir.v2/plain\n"), 0);
        ASSERT_EQ(RBS_GetCount(), 1) << c.bus;
        EXPECT_EQ(RBS_GetInstance(0)->kind, c.kind) << c.bus;
        EXPECT_EQ(std::string(RBS_GetInstance(0)->varInfoFName), proj.out + "/plain.varinfo");
    }
    // A dot at the start of the file name begins no extension either: the listing is
    // ".hidden.varinfo" and not ".varinfo".
    ASSERT_EQ(configure("#hidden\nRBS.0.BusType = CAN\nRBS.0.ConfigFile = dir.v2/.hidden\n"), 0);
    EXPECT_EQ(std::string(RBS_GetInstance(0)->varInfoFName), proj.out + "/.hidden.varinfo");
    // More simulations than the table holds: refused, not silently dropped.
    {
        std::string many = "#many\n";
        // Indices 0 to 15 fill the table, so 16 is the first one refused and the one named in the
        // message. The reading then returns -1, unlike the gap above, which ends it with 0.
        for (int i = 0; i < 20; i++)
            many += "RBS." + std::to_string(i) + ".BusType = CAN\nRBS." + std::to_string(i) +
                    ".ConfigFile = a.CANParameters\n";
        EXPECT_EQ(configure(many), -1);
        EXPECT_EQ(log.count(2, "RBS: more than 16 simulations configured ('RBS.16.ConfigFile' and beyond are not run)"),
                  1);
    }
    // Without BusType the bus is FlexRay.
    ASSERT_EQ(configure("#default\nRBS.0.ConfigFile = dir.v2/plain\n"), 0);
    EXPECT_EQ(RBS_GetInstance(0)->kind, RBS_BUS_FlexRay);
    // A description of another kind only adds the identity message: the instance is read.
    proj.write("other", std::string(kHead) + "FileIdent = Kestrion-Other 1\n");
    ASSERT_EQ(configure("#ident\nRBS.0.BusType = CAN\nRBS.0.ConfigFile = other\n"), 0);
    EXPECT_EQ(RBS_GetCount(), 1);
    EXPECT_EQ(log.count(2, "Unsupported file format (got 'Kestrion-Other"), 1);
    // A bus type without a ConfigFile configures nothing: the count is 0 and this is no error. A
    // ConfigFile that does not exist also returns 0, but is reported.
    EXPECT_EQ(configure("#none\nRBS.0.BusType = CAN\n"), 0);
    EXPECT_EQ(RBS_GetCount(), 0);
    EXPECT_EQ(configure("#missing\nRBS.0.BusType = CAN\nRBS.0.ConfigFile = nothing\n"), 0);
    EXPECT_EQ(log.count(2, "RBS 0: Config file 'nothing' not found"), 1);
}

TEST_F(RBSSim, StateQuantitiesPrefixesAndFrameIdNames)
{
    proj.write("a.CANParameters", kOneFrame);
    // Both instances read the same description, so the differences in the names below come from
    // the parameters alone. Instance 0 replaces the default "CAN.<index>" by its Prefix; instance
    // 1 keeps the default and turns on the identifier, hexadecimal and transmit parts.
    ASSERT_EQ(configure("RBS.0.BusType = CAN\nRBS.0.ConfigFile = a.CANParameters\nRBS.0.Prefix = Body\n"
                        "RBS.1.BusType = CAN\nRBS.1.ConfigFile = a.CANParameters\n"
                        "RBS.1.DictDefPrefixFrameId = 1\nRBS.1.DictHexIds = 1\nRBS.1.DictDefPrefixTx = 1\n"),
              0);
    // Reading the configuration does not declare anything yet; the dictionary entries looked up
    // below come from this call.
    RBS_DeclQuants();
    EXPECT_NE(DDictFind("Body.State"), nullptr);
    EXPECT_NE(DDictFind("CAN.1.State"), nullptr);
    // Signal quantities are put together from prefix, ECU, PDU and signal. Values of the frame as
    // a whole hang on the frame name with an underscore, as in "Brake_CycleTime".
    EXPECT_NE(DDictFind("Body.ESP.BrakePDU.Pressure"), nullptr);
    EXPECT_NE(DDictFind("Body.ESP.BrakePDU.CycleTime"), nullptr);
    EXPECT_NE(DDictFind("Body.ESP.Brake_CycleTime"), nullptr);
    // Hexadecimal identifier and the extended-identifier letter; the transmit part.
    EXPECT_NE(DDictFind("CAN.1.Tx.ESP.Brake_1a5e_CycleTime"), nullptr);
    EXPECT_NE(DDictFind("CAN.1.Tx.ESP.BrakePDU.Pressure"), nullptr);
    EXPECT_STREQ(RBS_GetInstance(1)->TxFrames[0]->quantity, "CAN.1.Tx.ESP.Brake_1a5e_CycleTime");
}

TEST_F(RBSSim, VariableTypesFollowSignalAndCoding)
{
    // "want" is the type code of the dictionary and "states" the expected number of states, where
    // -1 leaves the states unchecked. The second case runs from -100 + 0 * 2 = -100 to -100 + 255
    // * 2 = 410, which is too wide for a char. Three bits give 2^3 = 8 states.
    struct Case { const char* type; const char* method; const char* coding; int bits; int want; int states; } cases[] = {
        {"UINT8", "LINEAR", "[0, 255] 0 0.5", 8, 0, -1},          // a fraction gives double
        {"UINT8", "LINEAR", "-100 2", 8, 8, 0},                   // -100 .. 410: short
        {"UINT8", "LINEAR", "[0, 255] 0 1", 8, 11, 0},            // stays uchar
        {"UINT16", "LINEAR", "[0, 200] 0 1", 16, 11, 0},          // the raw limits decide: uchar
        {"BITFIELD", "IDENTICAL", nullptr, 3, 11, 8},             // 3 bits: uchar with 8 states
        {"INT32", "IDENTICAL", nullptr, 32, 6, 0},
        {"FLOAT32", "IDENTICAL", nullptr, 32, 1, -1},
    };
    // The signal lines must follow "PDU.P.Signals:" without a break, since the indented lines form
    // the value of that key. The coding keys are therefore collected separately and appended after
    // the loop. The signals all start at bit 0 and overlap, which does not matter for their types.
    std::string d = "TxFrame.0 = F 0x10 0 8 0 0 E\nTxFrame.0.PDUs:\n\tP 0 LSB\nPDU.P = 8\nPDU.P.Signals:\n";
    std::string codings;
    int i = 0;
    for (const Case& c : cases) {
        d += "\tS" + std::to_string(i) + " " + std::to_string(c.bits) + " 0 LSB \"\" " + c.type + " " + c.method + " 0\n";
        if (c.coding)
            codings += "PDU.P.Signal." + std::to_string(i) + ".Coding." + (c.coding[0] == '[' ? " = " : " = ") +
                       c.coding + "\n";
        i++;
    }
    proj.write("t.CANParameters", desc(d + codings));
    ASSERT_EQ(configure("RBS.0.BusType = CAN\nRBS.0.ConfigFile = t.CANParameters\nRBS.0.Prefix = VT\n"), 0);
    RBS_DeclQuants();
    i = 0;
    for (const Case& c : cases) {
        const std::string name = "VT.E.P.S" + std::to_string(i++);
        EXPECT_EQ(quantType(name.c_str()), c.want) << name;
        const tDDictEntry* e = DDictFind(name.c_str());
        // An undeclared name has already failed in the type check; the null test only keeps the
        // loop running for the remaining cases.
        if (c.states >= 0 && e != nullptr) {
            EXPECT_EQ(e->nStates, c.states) << name;
        }
    }
}

/* Wherever the description lies (a path out of the project, an absolute one, a link out of it),
 * its listing goes to the output folder and nothing is written beside the description. */
TEST_F(RBSSim, ListingIsWrittenBelowTheOutputFolderOnly)
{
    // The folder is a sibling of the project and not part of it, so this test creates and removes
    // it itself. The "x" only completes a file path for the call and is never written.
    const std::string outside = proj.dir + "_outside";
    EnvUtils_MkDirForFile((outside + "/x").c_str());
    {
        std::ofstream(outside + "/DemoBus") << desc("TxFrame.0 = F0 0x100 0 8 0 0 ECU\nTxFrame.0.PDUs:\n\tP 0 LSB\n"
                                                    "PDU.P = 8\nPDU.P.Signals:\n\tSpeed 16 0 LSB \"km/h\" UINT16 LINEAR 0\n");
    }
    // The link lies in the project but its target does not. The listing takes the name of the
    // link, "Linked.varinfo", and not that of the target.
    ASSERT_EQ(symlink((outside + "/DemoBus").c_str(), (proj.dir + "/Linked").c_str()), 0);
    // Cuts the last component from the outside path and puts "../" before it, which gives a path
    // relative to the project folder.
    const std::string rel = "../" + outside.substr(outside.find_last_of('/') + 1) + "/DemoBus";
    for (const std::string& cfg : {rel, outside + "/DemoBus", std::string("Linked")}) {
        SCOPED_TRACE(cfg);
        // The simulations are cleaned up before the dictionary, and both are set up again after
        // that. Without the fresh dictionary the second pass would meet names that are already
        // declared.
        TearDown();
        DDict_Cleanup();   /* each pass declares the same quantities */
        SetUp();
        // The relative and the absolute path both lead to "DemoBus.varinfo". The listing of an
        // earlier pass is removed, or it could pass for the one that this pass has to write.
        std::remove((proj.out + "/DemoBus.varinfo").c_str());
        std::remove((proj.out + "/Linked.varinfo").c_str());
        ASSERT_EQ(configure("RBS.0.BusType = CAN\nRBS.0.ConfigFile = " + cfg + "\n"), 0);
        RBS_DeclQuants();
        const std::string name = cfg == "Linked" ? "Linked" : "DemoBus";
        // rfind with position 0 can match only at the very start, so this checks how the listing
        // begins; an absent listing reads as empty text and fails here.
        EXPECT_EQ(readFile(proj.out + "/" + name + ".varinfo").rfind("Kestrion RBS variable info:", 0), 0u);
        // access returns 0 for a file that exists, so any other result means that no listing was
        // written there.
        EXPECT_NE(access((outside + "/DemoBus.varinfo").c_str(), F_OK), 0);
        EXPECT_NE(access((proj.dir + "/" + name + ".varinfo").c_str(), F_OK), 0);
    }
    std::string cmd = "rm -rf '" + outside + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
    // Drops what the last pass declared and leaves an initialised state, because the fixture runs
    // its own TearDown once more after this body.
    TearDown();
    DDict_Cleanup();
    SetUp();
}

TEST_F(RBSSim, ListingHasTitleAlignedLinesAndSharesNamesDeclaredBefore)
{
    // Without the ECU part the PDU P of a second ECU names the same signal: it shares the
    // variable and its trigger lines are left out.
    proj.write("l.CANParameters",
               desc("TxFrame.0 = F0 0x100 0 8 0 0 ECU\nTxFrame.0.PDUs:\n\tP 0 LSB\n"
                    "TxFrame.1 = F1 0x101 0 8 0 0 ECU2\nTxFrame.1.PDUs:\n\tP 0 LSB\n"
                    "PDU.P = 8\nPDU.P.Signals:\n\tSpeed 16 0 LSB \"km/h\" UINT16 LINEAR 0\n"
                    "PDU.P.Signal.0.Coding. = [0, 65535] 0 0.01\n"
));
    ASSERT_EQ(configure("RBS.0.BusType = CAN\nRBS.0.ConfigFile = l.CANParameters\nRBS.0.Prefix = L\n"
                        "RBS.0.DictDefTxRaw = 1\nRBS.0.DictDefTxState = 1\n"
                        "RBS.0.DictDefPrefixECU = 0\n"),
              0);
    // Mapping texts need the ECU part: the two PDUs get one shared trigger here.
    tRBS* r = RBS_GetInstance(0);
    // Both ECUs must exist before their PDUs are reached through the pointers below, so this check
    // ends the test if they do not.
    ASSERT_EQ(r->nECUs, 2);
    // The trigger is built by hand, with the remaining fields zeroed by calloc. nUsers is 2
    // because two PDUs hold the same pointer. It has to be attached before RBS_DeclQuants, which
    // declares its quantities and writes its listing lines.
    auto* t = static_cast<tRBSTrigger*>(calloc(1, sizeof(tRBSTrigger)));
    t->name = strdup("P");
    t->condition = strdup("1");
    t->nUsers = 2;
    r->ECUs[0]->PDUs[0]->trigger = r->ECUs[1]->PDUs[0]->trigger = t;
    RBS_DeclQuants();
    const std::string text = readFile(proj.out + "/l.varinfo");
    const auto ls = lines(text);
    // Ends the test on a short listing, since the fixed indices below would otherwise reach past
    // the vector.
    ASSERT_GT(ls.size(), 3u);
    EXPECT_EQ(ls[0], "Kestrion RBS variable info:");
    // The underline is as long as the title: "Kestrion RBS variable info:" has 27 characters.
    EXPECT_EQ(ls[1], std::string(27, '='));
    EXPECT_EQ(ls[3], "Tx signals:");
    // The value, state and raw lines of Speed: their unit columns start at the same place.
    std::vector<std::string> three;
    // Collects the lines in the order of the listing, and the checks below depend on it: three[0]
    // is the value, three[1] the state and three[2] the raw line.
    for (const std::string& l : ls)
        if (l.find("L.P.Speed") != std::string::npos || l.find("L_State.P.Speed") != std::string::npos ||
            l.find("L_Raw.P.Speed") != std::string::npos)
            three.push_back(l);
    ASSERT_EQ(three.size(), 3u);
    for (const std::string& l : three) {
        // The first tab ends the signal column and the second the quantity column. The names
        // differ in length, so equal positions of the second tab prove that the quantity column is
        // padded.
        const size_t t1 = l.find('\t'), t2 = l.find('\t', t1 + 1);
        EXPECT_EQ(t2, three[0].find('\t', three[0].find('\t') + 1)) << l;
    }
    // The name is padded with one blank, because the signal column is six wide like its heading
    // "Signal".
    EXPECT_EQ(three[0].substr(0, 6), "Speed ");
    EXPECT_NE(three[0].find("\tdouble\t0\t16\tLSB"), std::string::npos);
    EXPECT_NE(three[0].find("km/h"), std::string::npos);
    EXPECT_NE(three[1].find("\"\"\tchar"), std::string::npos);
    EXPECT_NE(three[2].find("\"\"\tushort"), std::string::npos);
    // The factor 0.01 makes the physical value a double (code 0), while the raw value keeps the 16
    // bits of the signal as ushort (code 9).
    EXPECT_EQ(quantType("L.P.Speed"), 0);
    EXPECT_EQ(quantType("L_Raw.P.Speed"), 9);
    // Both ECUs' PDUs are listed, the trigger lines once: the second PDU met a declared name.
    const size_t first = text.find("L.P_Trigger");
    EXPECT_NE(first, std::string::npos);
    // The name has 11 characters, so searching from first + 12 passes over the first hit and finds
    // only a repetition.
    EXPECT_EQ(text.find("L.P_Trigger", first + 12), std::string::npos);
    EXPECT_NE(text.find("PDU P, Sender ECU2:"), std::string::npos);
    EXPECT_NE(DDictFind("L_State.ECU2"), nullptr);
}

TEST_F(RBSSim, ParamGetReadsOnceAndInitFollowsIt)
{
    // A parameter set without the key RBSParameters is no error: both calls return 0 and no state
    // quantity is declared. At the end of the test a key that names a missing file gives -1
    // instead.
    tInfo* sp = rbstest::infoFromText("SimCore.Other = 1\n");
    // Without RBSParameters nothing happens.
    EXPECT_EQ(RBS_Param_Get(sp, nullptr), 0);
    EXPECT_EQ(RBS_Init(), 0);
    EXPECT_EQ(DDictFind("CAN.0.State"), nullptr);
    InfoDestroy(sp);

    proj.write("a.CANParameters", kOneFrame);
    proj.write("Rbs", std::string(kHead) + "FileIdent = Kestrion-RBSParameters 1\nRBS.0.BusType = CAN\n"
                                           "RBS.0.ConfigFile = a.CANParameters\n");
    sp = rbstest::infoFromText("RBSParameters = Rbs\n");
    LogCapture log;
    EXPECT_EQ(RBS_Config_Read(sp, nullptr), 0);
    ASSERT_EQ(RBS_GetCount(), 1);
    // RBS_Param_Get tears down what RBS_Config_Read has built. Instance 0 can still be reached
    // afterwards, but it has no frames left.
    EXPECT_EQ(RBS_Param_Get(sp, nullptr), 0);
    // The simulations were torn down; the count stays, the reading of the settings refills them.
    EXPECT_EQ(RBS_GetCount(), 1);
    EXPECT_EQ(RBS_GetInstance(0)->nTxFrames, 0);
    // Because new parameters are pending, RBS_Init now starts the simulation and its state becomes
    // Running.
    EXPECT_EQ(RBS_Init(), 0);
    uint8_t st = 0;
    EXPECT_EQ(RBS_GetState(0, &st), 0);
    EXPECT_EQ(st, RBS_STATE_Running);
    // Stopped serves as a marker: had RBS_Init anything to do after the second RBS_Param_Get, the
    // state would be Running again.
    RBS_SetState(0, RBS_STATE_Stopped);
    // An unchanged file: 0 at once, and RBS_Init has nothing pending.
    EXPECT_EQ(RBS_Param_Get(sp, nullptr), 0);
    EXPECT_EQ(RBS_Init(), 0);
    EXPECT_EQ(RBS_GetState(0, &st), 0);
    EXPECT_EQ(st, RBS_STATE_Stopped);

    // The index is checked against the number of configured simulations and not the size of the
    // table, so 1 is refused although the table holds 16.
    struct Case { int index; int rv; } cases[] = {{-1, -1}, {0, 0}, {1, -1}, {16, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(RBS_SetState(c.index, 2), c.rv) << c.index;
        EXPECT_EQ(RBS_GetState(c.index, &st), c.rv) << c.index;
    }
    EXPECT_EQ(RBS_SetECUState(0, "ESP", 1), -1);   // the torn-down simulation has no ECUs
    InfoDestroy(sp);
    sp = rbstest::infoFromText("RBSParameters = NoSuchFile\n");
    EXPECT_EQ(RBS_Param_Get(sp, nullptr), -1);
    EXPECT_EQ(log.count(2, "RBS: Config file 'NoSuchFile' not found"), 1);
    InfoDestroy(sp);
}

TEST_F(RBSSim, MappingResolvesQuantitiesAndATrueTriggerDoesNotFireAtOnce)
{
    proj.write("a.CANParameters", kOneFrame);
    // The dictionary entry refers to this variable by address, and the mapping has to resolve to
    // that same address. It must be declared before RBS_MapQuants, which looks up the name.
    double source = 3.0;
    DDefDouble(nullptr, "Src.Pressure", "bar", &source, DVA_None);
    // The first map line feeds the signal from a quantity. The second gives the PDU a trigger
    // whose condition is the constant 1, so it is true from the start.
    ASSERT_EQ(configure("RBS.0.BusType = CAN\nRBS.0.ConfigFile = a.CANParameters\n"
                        "RBS.0.TxMap.ESP:\n\tBrakePDU.Pressure Src.Pressure\n\tBrakePDU Trigger RisingEdge 1\n"),
              0);
    tRBS* r = RBS_GetInstance(0);
    ASSERT_NE(r, nullptr);
    ASSERT_GE(r->nTxMap, 1);
    tRBSPDU* pdu = r->ECUs[0]->PDUs[0];
    LogCapture log;
    // Besides resolving the names, this compiles the trigger and evaluates it once into both value
    // and prevValue. A rising edge needs a change from 0 to 1, so a condition that is true from
    // the beginning leaves nothing pending.
    EXPECT_EQ(RBS_MapQuants(), 0);
    EXPECT_EQ(r->TxMap[0]->qAddr, &source);
    ASSERT_NE(pdu->trigger, nullptr);
    EXPECT_NE(pdu->trigger->compiled, nullptr);
    EXPECT_EQ(pdu->trigger->value, 1);
    EXPECT_EQ(pdu->trigger->prevValue, 1);   // no rising edge in the first cycle
    EXPECT_EQ(pdu->trigger->pending, 0);
}

TEST_F(RBSSim, ReadingErrorsOfTheParameterFileNameLinesWithoutTheirText)
{
    proj.write("a.CANParameters", kOneFrame);
    LogCapture log;
    // The last line opens with a bracket and cannot be read, and it carries key bytes as well.
    // Quoting it in the message would put them into the log, so only its number is reported. The
    // reading still returns 0 and the simulation is kept.
    ASSERT_EQ(configure("RBS.0.BusType = CAN\nRBS.0.ConfigFile = a.CANParameters\nRBS.0.SecOC = on\n"
                        "RBS.0.SecOC.SecretKeys:\n\t5a a5 c3 3c 0f f0 96 69 5a a5 c3 3c 0f f0 96 69\n"
                        "[bad 5a a5 c3 3c 0f f0 96 69\n"),
              0);
    EXPECT_EQ(RBS_GetCount(), 1);
    EXPECT_EQ(log.count(1, "Errors while reading"), 1);
    EXPECT_EQ(log.count(0, "\tline 8: "), 1);
    // Checks all captured messages of any kind, not just the two counted above.
    for (auto& [kind, line] : log.own)
        EXPECT_EQ(line.find("5a a5"), std::string::npos) << line;
}

TEST_F(RBSSim, ConfiguredInvalidCodeMarksAnInvalidInitialValue)
{
    // The signal starts with 0, and InvalidVal = 0 declares just that value invalid. The initial
    // state is therefore the configured code 9. DictDefTxState is needed for the state quantity
    // that is read below.
    proj.write("i.CANParameters", kOneFrame + "PDU.BrakePDU.Signal.0.InvalidVal = 0\n");
    ASSERT_EQ(configure("RBS.0.BusType = CAN\nRBS.0.ConfigFile = i.CANParameters\nRBS.0.SigState.Invalid = 9\n"
                        "RBS.0.Prefix = Inv\nRBS.0.DictDefTxState = 1\n"),
              0);
    RBS_DeclQuants();
    tRBSPDU* pdu = RBS_GetInstance(0)->ECUs[0]->PDUs[0];
    auto* sig = static_cast<tRBSSignal*>(pdu->items[0]);
    EXPECT_EQ(sig->state, 9);
    const tDDictEntry* e = DDictFind("Inv_State.ESP.BrakePDU.Pressure");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(DDictRead(e), 9.0);
}

TEST_F(RBSSim, SignalModeFramesAndAMissingSelector)
{
    // With PDUMode 0 the frame carries its signals directly, so the frame name stands where the
    // PDU name would be in the quantities. Level depends on the selector Mode, which the
    // description does not define; the signal is still declared and listed, with a warning.
    proj.write("s.CANParameters",
               desc("PDUMode = 0\nTxFrame.0 = Body 0x10 0 8 0 0 BCM\nTxFrame.0.Signals:\n"
                    "\tLamp 1 0 LSB \"\" UINT8 IDENTICAL 0\n\tLevel 8 8 LSB \"%\" UINT8 IDENTICAL 0\n"
                    "TxFrame.0.Signal.1.Multiplexed = Mode 2\n"));
    LogCapture log;
    ASSERT_EQ(configure("RBS.0.BusType = CAN\nRBS.0.ConfigFile = s.CANParameters\nRBS.0.Prefix = Sig\n"), 0);
    RBS_DeclQuants();
    // The signal column is at least 6 wide, the quantity column the prefix plus that.
    EXPECT_NE(DDictFind("Sig.BCM.Body.Lamp"), nullptr);
    EXPECT_NE(DDictFind("Sig.BCM.Body.Level"), nullptr);
    EXPECT_NE(DDictFind("Sig.BCM.Body_CycleTime"), nullptr);
    EXPECT_EQ(log.count(1, "RBS 0: Failed to find Multiplexer Mode for signal Sig.BCM.Body.Level"), 1);
    const std::string text = readFile(proj.out + "/s.varinfo");
    // The identifier 0x10 is printed in decimal as 16. The quantity column is 19 wide: 13 for
    // "Sig.BCM.Body." and 6 for the signal column.
    EXPECT_NE(text.find("\nFrame Body, ID=16, Sender BCM:\nSignal\tQuantity           \tUnit\tType\tStart\tSize\tByteorder"
                        "\tMultiplex\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\t\tMode=2\n"), std::string::npos) << text;
}

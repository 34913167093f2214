// The FMU catalogue: pluginfo and model-description checks, the reload by file times, the
// platform binary, the class mismatch and the location URI of an absolute project folder.
#include "fmu/tests/FMUTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>

namespace fs = std::filesystem;

namespace {

using fmutest::description;

class FMUCatalogue : public fmutest::Fixture {};

// Gives the name and the model class and nothing else; the tests add the key, or break the file,
// that they are about.
constexpr const char* Pluginfo = "FMU.Name = Dahlquist\nModelclass = Brake\n";

TEST_F(FMUCatalogue, FileIdentIsOptionalButMustBeVersion2)
{
    struct Case {
        const char* ident;
        bool ok;
    } cases[] = {{"", true}, {"FileIdent = Kestrion-PlugInfo 2\n", true}, {"FileIdent = Kestrion-PlugInfo 1\n", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ident);
        FMU_Init();
        // The cases share one FMU name, so a line kept from an earlier case could satisfy or spoil
        // the log check below.
        fmutest::lines().clear();
        import("Dahlquist", std::string(c.ident) + Pluginfo);
        tFMU_Descr* e = lookup("Dahlquist");
        EXPECT_EQ(e != nullptr, c.ok) << all();
        // The refusal message must come exactly when the lookup gives null, so a silent refusal
        // and a complaint about a taken file both fail.
        EXPECT_EQ(logged("FMU 'Dahlquist': Unable to use FMU"), !c.ok);
    }
}

TEST_F(FMUCatalogue, TouchedDescriptionReloadsTheLibraryDoesNot)
{
    import("Dahlquist", Pluginfo);
    // Debug output is on while the modification message is looked for; the flag is global and goes
    // back to 0 at the end.
    _FMUDebug = 1;
    tFMU_Descr* e = lookup("Dahlquist");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(lookup("Dahlquist"), e);   /* same start: no file times compared */
    const fs::path dir = proj / "Plugins/Dahlquist";
    shiftTime(dir / "binaries/linux64/Dahlquist.so", 100);
    // Files are compared only once per start number, so each change of a file time is followed by
    // a new number; without it the lookup would answer as in the line checked above.
    SimCore.TestRun.StartNo = 2;
    EXPECT_EQ(lookup("Dahlquist"), e);
    EXPECT_FALSE(logged("Modification of FMU 'Dahlquist' detected"));
    shiftTime(dir / "modelDescription.xml", 100);
    SimCore.TestRun.StartNo = 3;
    // Fetched again, as the pointer from before the reload need not be the entry that is valid
    // now.
    e = lookup("Dahlquist");
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(logged("FMU: Modification of FMU 'Dahlquist' detected"));
    // The entry carries the number of the start in which it was last checked, here the 3 set
    // before the lookup.
    EXPECT_EQ(e->ValidCycle, 3);
    _FMUDebug = 0;
}

TEST_F(FMUCatalogue, MissingBinaryAsksForAReimport)
{
    import("Dahlquist", Pluginfo);
    // Only the library goes. Pluginfo and description stay in place, so the refusal can come from
    // nothing but the check of the binary.
    fs::remove(proj / "Plugins/Dahlquist/binaries/linux64/Dahlquist.so");
    EXPECT_EQ(lookup("Dahlquist"), nullptr);
    const std::string so = (proj / "Plugins/Dahlquist/binaries/linux64/Dahlquist.so").string();
    EXPECT_TRUE(logged("FMU 'Dahlquist': Platform-specific binary '" + so + "' missing, please (re-)import FMU"))
        << all();
    EXPECT_TRUE(logged("FMU 'Dahlquist': Unable to use FMU"));
}

/* A pluginfo whose FMU was never imported, or whose unpacked folder is gone: the message names
 * the missing file below Plugins/ and the command that imports it. A kind with no pluginfo
 * either stays silent (it is no FMU). */
TEST_F(FMUCatalogue, MissingArchiveOrFolderNamesTheFileAndTheImport)
{
    // Writes the pluginfo alone, so the lookup gets as far as the archive Plugins/Brakes.fmu and
    // stops there.
    writePluginfo("Brakes", Pluginfo);
    EXPECT_EQ(lookup("Brakes"), nullptr);
    const std::string fmu = (proj / "Plugins/Brakes.fmu").string();
    // Counted instead of merely found, so that the same message logged twice fails the test.
    EXPECT_EQ(count("FMU 'Brakes': File '" + fmu + "' missing (named by '" + (proj / "Plugins/Brakes.pluginfo").string() +
                    "'), please import the FMU with scripts/import-fmu <file.fmu> <project dir>"),
              1)
        << all();

    fmutest::lines().clear();
    import("Dahlquist", Pluginfo);
    // Takes away the unpacked folder but not the pluginfo, so the message names
    // modelDescription.xml in that folder and not the archive.
    fs::remove_all(proj / "Plugins/Dahlquist");
    EXPECT_EQ(lookup("Dahlquist"), nullptr);
    EXPECT_TRUE(logged("FMU 'Dahlquist': File '" + (proj / "Plugins/Dahlquist/modelDescription.xml").string() +
                       "' missing, please (re-)import FMU with scripts/import-fmu"))
        << all();

    fmutest::lines().clear();
    EXPECT_EQ(lookup("NoSuchKind"), nullptr);
    // Clearing the lines does not touch the error counter, so the 2 covers the whole test: one
    // error for Brakes, one for Dahlquist and none for the kind without a pluginfo.
    EXPECT_EQ(Log_nError.load(), 2) << all();
}

/* scripts/import-fmu on the test FMUs of the co-simulation shapes (FMI 2.0 and 1.0, inputs,
 * outputs, parameters of every type): the pluginfo it writes is taken by the catalogue without a
 * message, and the inputs, outputs and parameters it lists are those the catalogue groups so. */
TEST_F(FMUCatalogue, ImportWritesAPluginfoListingTheVariables)
{
    for (const char* fmu : {"Dahlquist", "Dahlquist1", "AllTypes", "Bench10", "Failing"}) {
        SCOPED_TRACE(fmu);
        // The error counter is compared with 0 for each FMU, so an error from one pass must not
        // carry over to the next.
        Log_Reset();
        fmutest::lines().clear();
        // The single quotes keep paths with blanks in one argument. Only standard output is
        // dropped; what the script writes to standard error still shows up in the test's output.
        const std::string cmd = std::string("python3 '" KS_SOURCE_DIR "/scripts/import-fmu' --modelclass Brake '") +
                                KS_TEST_FMU_DIR + "/" + fmu + ".fmu' '" + proj.string() + "' > /dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        tFMU_Descr* e = lookup(fmu);
        ASSERT_NE(e, nullptr) << all();
        EXPECT_EQ(Log_nError.load(), 0) << all();
        std::map<std::string, std::vector<std::string>> want, listed;
        // FMI 1.0 has no causality "parameter", so there the catalogue's PreInit group stands for
        // the parameters, while FMI 2.0 names them by their causality.
        const bool fmi1 = std::strcmp(e->FmiVersion, "1.0") == 0;
        for (int i = 0; i < e->nVar; i++) {
            const tFMU_ScalarVar& v = e->Var[i];
            if (v.Group == FMUVar_Input)
                want["input"].emplace_back(v.Name);
            else if (v.Group == FMUVar_Output)
                want["output"].emplace_back(v.Name);
            else if (fmi1 ? v.Group == FMUVar_PreInit : v.Causality == FMU2_Caus_Parameter)
                want["parameter"].emplace_back(v.Name);
        }
        // Reads the list back from the comment lines of the pluginfo. A line such as "#   input u
        // (Real)" puts u under "input"; the whole line has to match, and other lines are passed
        // over.
        std::istringstream in(fmutest::slurp(proj / "Plugins" / (std::string(fmu) + ".pluginfo")));
        std::smatch m;
        for (std::string l; std::getline(in, l);)
            if (std::regex_match(l, m, std::regex(R"(#   (input|output|parameter) (\S+) \(.*)")))
                listed[m[1]].push_back(m[2]);
        // Compares the kinds, the names and their order, so the script has to list the variables
        // of a kind in the order of the model description. A kind without variables must be absent
        // on both sides.
        EXPECT_EQ(listed, want);
        // Makes sure that two empty lists did not count as a match. It has to follow the
        // comparison: operator[] adds an empty list for a kind not yet there, and want would then
        // differ from listed.
        EXPECT_FALSE(want["input"].empty() && want["output"].empty());
    }
}

/* Model descriptions refused or taken, with the message each refusal gives. */
TEST_F(FMUCatalogue, ModelDescriptionChecks)
{
    // The three integers through which OSMP passes a buffer, the low and high half of its address
    // and its size, each with the start value that an FMI 2.0 input needs. The OSMP cases can thus
    // fail only on the version or the index.
    const std::string osmpVars =
        "<ScalarVariable name=\"OSMPSensorViewIn.base.lo\" valueReference=\"0\" causality=\"input\" "
        "variability=\"discrete\"><Integer start=\"0\"/></ScalarVariable>\n"
        "<ScalarVariable name=\"OSMPSensorViewIn.base.hi\" valueReference=\"1\" causality=\"input\" "
        "variability=\"discrete\"><Integer start=\"0\"/></ScalarVariable>\n"
        "<ScalarVariable name=\"OSMPSensorViewIn.size\" valueReference=\"2\" causality=\"input\" "
        "variability=\"discrete\"><Integer start=\"0\"/></ScalarVariable>\n";
    // Builds the vendor annotation that marks a description as OSMP, with the OSMP version first
    // and the OSI version second.
    auto tool = [](const char* ver, const char* osi) {
        return std::string("<VendorAnnotations><Tool name=\"net.pmsf.osmp\" "
                           "xmlns:osmp=\"http://xsd.pmsf.net/OSISensorModelPackaging\"><osmp:osmp version=\"") +
               ver + "\" osi-version=\"" + osi + "\"/></Tool></VendorAnnotations>\n";
    };
    // xml takes the place of the FMU's own description and pluginfoExtra is appended to the two
    // basic keys. Every text in msgs has to be logged: the case with two duplicates expects both a
    // and b, so the check may not stop at the first one. A case that is taken lists no message.
    struct Case {
        const char* what;
        std::string fmu, xml, pluginfoExtra;
        bool ok;
        std::vector<std::string> msgs;
    } cases[] = {
        {"FMI 2.0 input without start", "Dahlquist",
         description("<ScalarVariable name=\"u\" valueReference=\"0\" causality=\"input\"><Real/></ScalarVariable>\n"),
         "", false, {"ScalarVariable 'u': Missing start value"}},
        {"FMI 1.0 input without start", "Dahlquist1",
         description("<ScalarVariable name=\"u\" valueReference=\"0\" causality=\"input\"><Real/></ScalarVariable>\n",
                     "1.0", "Dahlquist1"),
         "", true, {}},
        {"parameter with continuous", "Dahlquist",
         description("<ScalarVariable name=\"p\" valueReference=\"0\" causality=\"parameter\" "
                     "variability=\"continuous\"><Real start=\"1\"/></ScalarVariable>\n"),
         "", false, {"ScalarVariable 'p' has invalid combination of causality and variability"}},
        {"two duplicates", "Dahlquist",
         description("<ScalarVariable name=\"a\" valueReference=\"0\"><Real/></ScalarVariable>\n"
                     "<ScalarVariable name=\"b\" valueReference=\"1\"><Real/></ScalarVariable>\n"
                     "<ScalarVariable name=\"a\" valueReference=\"2\"><Real/></ScalarVariable>\n"
                     "<ScalarVariable name=\"b\" valueReference=\"3\"><Real/></ScalarVariable>\n"),
         "", false,
         {"FMU 'Dahlquist': ScalarVariable 'a' not unique in file FMU/modelDescription.xml",
          "FMU 'Dahlquist': ScalarVariable 'b' not unique in file FMU/modelDescription.xml"}},
        {"OSMP 1.0.0 with OSI 2.2.0", "Dahlquist", description(osmpVars, "2.0", "Dahlquist", tool("1.0.0", "2.2.0")),
         "", false, {"FMU 'Dahlquist': FMU has to be conformant to osi version 3.0.0"}},
        {"OSMP index 0", "Dahlquist", description(osmpVars, "2.0", "Dahlquist", tool("1.0.0", "3.0.0")),
         "OSMP.Inputs:\n\tSensorView\nSensorView.Index = 0\n", false,
         {"Dahlquist.pluginfo: Key 'SensorView.Index' has invalid value '0'"}},
        {"OSMP index beyond the variables", "Dahlquist", description(osmpVars, "2.0", "Dahlquist", tool("1.0.0", "3.0.0")),
         "OSMP.Inputs:\n\tSensorView\nSensorView.Index = 1248306294\n", false,
         {"Dahlquist.pluginfo: Key 'SensorView.Index' has invalid value '1248306294'"}},
        {"no valueReference number", "Dahlquist",
         description("<ScalarVariable name=\"a\" valueReference=\"x1\"><Real/></ScalarVariable>\n"), "", false,
         {"ScalarVariable 'a': Invalid valueReference 'x1'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The registrations below come after this call in each case, since the set-up is started
        // afresh; the OSMP cases need SensorView to be a known input type.
        FMU_Init();
        FMU_Register_Proxy(Cls, nullptr);
        auto create = [](void**, int32_t*) {};
        auto release = [](void*) {};
        FMU_Register_OSMP_Input(create, release, "SensorView");
        fmutest::lines().clear();
        import(c.fmu, std::string("FMU.Name = ") + c.fmu + "\nModelclass = Brake\n" + c.pluginfoExtra);
        // Has to come after the import, which brings the FMU's own description, and before the
        // lookup, which reads the file.
        writeDescription(c.fmu, c.xml);
        EXPECT_EQ(lookup(c.fmu) != nullptr, c.ok) << all();
        for (const std::string& m : c.msgs)
            EXPECT_TRUE(logged(m)) << m << "\n" << all();
        EXPECT_EQ(logged("Unable to use FMU"), !c.ok);
    }
}

TEST_F(FMUCatalogue, OtherClassKeepsTheEntryButTheLookupGivesNothing)
{
    import("Dahlquist", "FMU.Name = Dahlquist\nModelclass = Steering\n");
    EXPECT_EQ(lookup("Dahlquist"), nullptr);
    // The entry exists under the class its pluginfo names. The null above thus comes from the
    // class asked for and not from a refusal, which is why no such message may be logged.
    EXPECT_NE(FMU_Find(ModelClass_Steering, "Dahlquist"), nullptr);
    EXPECT_FALSE(logged("Unable to use FMU"));
}

// Both the name and the GUID differ from the model description, and the entry is still handed out.
TEST_F(FMUCatalogue, NameOrGuidMismatchOnlyWarns)
{
    import("Dahlquist", "FMU.Name = Other\nFMU.GUID = {x}\nModelclass = Brake\n");
    EXPECT_NE(lookup("Dahlquist"), nullptr);
    EXPECT_TRUE(logged("pluginfo-file from different FMU 'Other' (name/GUID mismatch)"));
}

/* The project folder is absolute: it stands in the URI as it is, after the slashes of the rule
 * (three by default, one with a "<name> 1" line, one less for the folder's own first slash). */
TEST_F(FMUCatalogue, LocationUriOfTheAbsoluteProjectFolder)
{
    import("Dahlquist", Pluginfo);
    const std::string folder = (proj / "Plugins/Dahlquist").string();
    tFMU_Descr* e = lookup("Dahlquist");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(e->LocationURI), "file://" + folder);
    EXPECT_EQ(std::string(e->LocationURI).rfind("file:///", 0), 0u);

    // The list ends at the null pointer. The comment line must be skipped, and the 1 asks for a
    // single slash, which the folder already has, so nothing is added after "file:".
    const char* lf[] = {"# comment", "Dahlquist 1", nullptr};
    InfoSetText(SimCore.SimParam, "FMU.LocationFormat", lf);
    // The changed key takes effect only when the settings are read again.
    FMU_ReadSettings();
    tFMU_FileInfo fi;
    // Builds the file information directly, so the new format is seen without a reload of the
    // entry. The caller owns the result and frees it below.
    ASSERT_EQ(fmu_make_fileinfo(&fi, "Dahlquist"), 0);
    EXPECT_EQ(std::string(fi.LocationURI), "file:" + folder);
    fmu_free_fileinfo(&fi);
}

TEST_F(FMUCatalogue, LookupWithoutProxyOrFmu)
{
    import("Dahlquist", Pluginfo);
    // The FMU is of class Brake, so another class gets null for the same name, just as the right
    // class does for an unknown name.
    EXPECT_EQ(FMU_ModelLookup(ModelClass_Steering, "Dahlquist"), nullptr);
    EXPECT_NE(FMU_ModelLookup(Cls, "Dahlquist"), nullptr);
    EXPECT_EQ(FMU_ModelLookup(Cls, "Nothing"), nullptr);
    EXPECT_STREQ(FMU_GetFMIVersion(FMU_Find(Cls, "Dahlquist")), "2.0");
}

}  // namespace

/*
 * Fuzz target of the manoeuvre definitions and the manoeuvre messages of the front end: the
 * keys of one manoeuvre of a test run, taken from the input's lines, are set up (and freed) as a
 * test-run start does, or the input is handed to the message handler as one message. Every text
 * is read or refused with a message, without a crash, a leak or an access out of bounds.
 * The first byte picks the entry point.
 */
#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "fmu/FMU.h"
#include "maneuver/DrivMan.h"
#include "maneuver/VhclOperator.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "records/VehicleRecord.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

/* The keys the input's lines fill, in this order; the lines after them are the commands. */
const char* const Keys[] = {"LatDyn", "LongDyn", "Gas",       "Brake",        "Clutch",    "Gear",
                            "BrakePark", "TimeLimit", "DistLimit", "EndCondition", "Label", "SteerMode"};

bool setUp()
{
    Log_SetHook([](int, const char*) { return 1; });
    Model_Init();
    DDict_Init();
    FMU_Init();
    UserDriver_Init();
    UserDriver_DeclQuants();
    VhclOperator_Register_ZOROperator();
    SimCore.SimParam = InfoCreate();
    SimCore.VehicleInf = InfoCreate();
    SimCore.DeltaT = 0.001;
    SimCore.TestRun.StartNo = 2;
    Vehicle.CfgValid = 1;
    Vehicle.GBKind = 1;
    Vehicle.nFGears = 5;
    Vehicle.nBGears = 1;
    for (int g = 1; g <= 5; g++)
        Vehicle.iFGear[g] = 4.0 / g;
    Vehicle.iBGear[1] = 3.5;
    return true;
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t nl = text.find('\n', start);
        lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    return lines;
}

void setUpManeuver(const std::string& text)
{
    tInfo* tr = InfoCreate();
    SimCore.TestRunInf = tr;
    InfoSetString(tr, "DrivMan.nDMan", "1");
    const std::vector<std::string> lines = splitLines(text);
    size_t i = 0;
    for (; i < lines.size() && i < sizeof Keys / sizeof Keys[0]; i++)
        InfoSetString(tr, (std::string("DrivMan.0.") + Keys[i]).c_str(), lines[i].c_str());
    std::vector<const char*> cmds;
    for (; i < lines.size(); i++)
        cmds.push_back(lines[i].c_str());
    cmds.push_back(nullptr);
    if (cmds.size() > 1)
        InfoSetText(tr, "DrivMan.0.Cmds", cmds.data());
    DrivMan_ReadInit();
    UserDriver_New();
    UserDriver_Delete();
    SimCore.TestRunInf = nullptr;
    InfoDestroy(tr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = setUp();
    (void)ready;
    /* Every new quantity name leaves a placeholder; start a fresh dictionary now and then. */
    static int runs = 0;
    if (++runs % 1000 == 0) {
        DDict_Cleanup();
        DDict_Init();
        UserDriver_DeclQuants();
    }
    if (size == 0)
        return 0;
    if (data[0] % 2 == 0) {
        setUpManeuver(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    } else {
        /* the handler gets the message's bytes and their count, without a NUL after them */
        const std::vector<char> msg(data + 1, data + size);
        DrivMan_HandleMsg(msg.data(), static_cast<int>(msg.size()));
    }
    return 0;
}

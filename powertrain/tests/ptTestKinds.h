/*
 * What the powertrain tests share: a log catcher, test kinds of every class that leave a trace of
 * their calls, and a fixture with a clean registry, vehicle record and simulation state.
 *
 * The test kinds write what a test sets in Tk (ratios, speeds, configuration values) and record
 * what they receive; their New records the key and, with Tk.newFails, fails.
 */
#ifndef KS_POWERTRAIN_TESTS_PTTESTKINDS_H
#define KS_POWERTRAIN_TESTS_PTTESTKINDS_H

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "records/DrivManRecord.h"
#include "records/VehicleControlRecord.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "powertrain/PowerTrain.h"
#include "records/PowerBalanceRecord.h"
#include "records/VehicleRecord.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

/* A fresh simulation parameter set while it lives (the quantities a test adds to the dictionary
 * go there). */
struct ScopedSimParams {
    ScopedSimParams() { SimParameters = InfoCreate(); }
    ~ScopedSimParams()
    {
        InfoDestroy(SimParameters);
        SimParameters = nullptr;
    }
    ScopedSimParams(const ScopedSimParams&) = delete;
    ScopedSimParams& operator=(const ScopedSimParams&) = delete;
};

/* Collects the log's lines while it lives. */
class PTLog {
public:
    PTLog() { lines().clear(); old_ = Log_SetHook(hook); }
    ~PTLog() { Log_SetHook(old_); }
    PTLog(const PTLog&) = delete;
    PTLog& operator=(const PTLog&) = delete;
    bool has(const std::string& text) const
    {
        for (const auto& l : lines())
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::string all() const
    {
        std::string s;
        for (const auto& l : lines())
            s += l;
        return s;
    }
    int errors() const
    {
        int n = 0;
        for (const auto& l : lines())
            n += l.rfind("ERROR", 0) == 0;
        return n;
    }

private:
    static std::vector<std::string>& lines()
    {
        static std::vector<std::string> v;
        return v;
    }
    static int hook(int, const char* line)
    {
        lines().emplace_back(line);
        return 1;
    }
    tLogHook old_;
};

/* What the test kinds write and what they saw. */
struct tPTTestKinds {
    std::vector<std::string> trace;   /* "<class> <dt>" per Calc */
    bool newFails = false;
    int clKind = ClKind_Closed;       /* the clutch kind's ClKind */
    int gbKind = GBKind_Manual;       /* the gearbox kind's GBKind */
    int gbClKind = ClKind_Closed;
    int gbNFGears = 2, gbNBGears = 1; /* the gearbox kind's gear counts */
    double clutchRatio = 1.0;         /* clutch i_TrqIn2Out */
    double gbRatio = 2.0;             /* gearbox i_TrqIn2Out */
    double gbClutchRatio = 1.0;       /* gearbox ClutchOut.i_TrqIn2Out */
    double dlRatio = 3.5;             /* DriveOut[0].i_D2W of every wheel */
    double dlOutSpeed = 0.0;          /* DriveOut[0].rotv_in */
    int dlPos[PT_NDRIVESRC] = {};     /* positions the drive-line kind writes */
    int dlCount = 1;                  /* nDriveSource the drive-line kind leaves */
    std::vector<double> dlDriveTrq;   /* DriveIn[0].Trq_in per drive-line Calc */
    std::vector<std::array<double, PT_NDRIVESRC>> dlSrcTrq;   /* every source's Trq_in per Calc */
    std::vector<double> gbTrqIn;      /* Trq_in per gearbox Calc */
    /* start conditions received */
    std::vector<double> dlStart;
    tPTClutchStartCond clStart{-1, -1};
    tPTGearBoxStartCond gbStart{-1, -1, -1, -1};
    int tcuStart = -1;
    /* keys and parameters the News saw */
    std::string dlKey, dlKindValue, dlFileIdent;
    std::string ptKey;
    tPowerTrainCfgIF* ptCfg = nullptr;
    int ptCfgGBKind = 0;              /* the test powertrain kind's GBKind */
};
extern tPTTestKinds Tk;

/* Registers the test kinds: PowerTrain "TPT" (and "TPTNoNew" without New), PTEngine "TEng",
 * PTClutch "TCl", PTGearBox "TGB", PTDriveLine "TDL" and "Gen4WD", PTEngineCU "TECU", PTMotorCU
 * "TMCU", PTMotor "TMot", PTTransmCU "TTCU", PTControl "TCtl". */
void PTTest_RegisterKinds(void);

/* A vehicle data set object with a key set helper. */
struct PTParams {
    PTParams() : inf(InfoCreate()) {}
    ~PTParams() { InfoDestroy(inf); }
    PTParams(const PTParams&) = delete;
    PTParams& operator=(const PTParams&) = delete;
    PTParams& set(const char* key, const char* value)
    {
        InfoSetString(inf, key, value);
        return *this;
    }
    PTParams& text(const char* key, std::vector<const char*> lines)
    {
        lines.push_back(nullptr);
        InfoSetText(inf, key, lines.data());
        return *this;
    }
    /* The component kinds of a Generic powertrain made of test kinds. */
    PTParams& genericKeys()
    {
        return set("PowerTrain.Kind", "Generic 1")
            .set("PowerTrain.Engine.Kind", "TEng")
            .set("PowerTrain.Clutch.Kind", "TCl")
            .set("PowerTrain.GearBox.Kind", "TGB")
            .set("PowerTrain.DL.Kind", "TDL")
            .set("PowerTrain.ECU.Kind", "TECU")
            .set("PowerTrain.MCU.Kind", "TMCU")
            .set("PowerTrain.MotorISG.Kind", "TMot")
            .set("PowerTrain.TCU.Kind", "TTCU")
            .set("PowerTrain.Control.Kind", "TCtl");
    }
    tInfo* inf;
};

/* A clean registry with Generic, Dummy and the test kinds, a four-wheel vehicle of 1 kgm2 wheel
 * inertias, a 1 ms cycle and the state Simulate; everything undone at the end. */
class PTFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    tSCState state0_ = SCState_Unknown;
    double dt0_ = 0.0;
};

#endif

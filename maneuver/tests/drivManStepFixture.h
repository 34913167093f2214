/* The manoeuvre step's test fixture: a hand-filled manoeuvre list as the test-run set-up leaves
 * it, in the state Simulate with the operator off (the laws run) and a vehicle with a manual
 * gearbox in Drive. Every process-wide record the step touches is put back afterwards. */
#ifndef KS_MANEUVER_TESTS_DRIVMANSTEPFIXTURE_H
#define KS_MANEUVER_TESTS_DRIVMANSTEPFIXTURE_H

#include "maneuver/DrivMan.h"

#include "core/SimCore.h"
#include "driver/Driver.h"
#include "maneuver/Env.h"
#include "maneuver/VehicleControl.h"
#include "quantities/ExtInp.h"
#include "records/VehicleRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace dmtest {

constexpr double Dt = 0.001;

class DrivManStep : public ::testing::Test {
protected:
    tDrivManPriv privSaved = drivMan;
    tDrivMan dmSaved = DrivMan;
    tUserDriver udSaved = UserDriver;
    tVehicle vhclSaved = Vehicle;
    tDriver drvSaved = driver;
    tEnv envSaved = Env;
    tVehicleControl vcSaved = VehicleControl;
    tSCState stateSaved = SimCore.State;
    double timeSaved = SimCore.Time, deltaTSaved = SimCore.DeltaT;
    int testMgrSaved = SimCore.TestMgr;
    std::array<tExtInpChannel, EXTINP_nCH - 1> extInpSaved{};
    int brakeFromPresSaved = ExtInp_File_BrakePedalFromPres;
    void* ped2pMCSaved = Brake_HydSys_Ped2pMC;
    std::vector<tDrivManManeuver> mans;

    void SetUp() override
    {
        std::copy(std::begin(ExtInp_IF), std::end(ExtInp_IF), extInpSaved.begin());
        for (auto& c : ExtInp_IF)
            c = {};
        drivMan = tDrivManPriv{};
        Driver_SetManeuverList(&drivMan.List, &drivMan.Use);   /* as App_RegisterHooks: the driver reads it */
        drivMan.List.iJump = -1;
        drivMan.List.ManState = 1;
        drivMan.Operator.Idle = {1, 0};
        DrivMan = tDrivMan{};
        DrivMan.ManNo = -2;
        UserDriver = tUserDriver{};
        driver = tDriver{};
        VehicleControl = tVehicleControl{};   /* the chain's commands of the last cycle: none */
        Env.Road = nullptr;
        Env.Route.ObjId = -1;
        Vehicle.Distance = 0;
        Vehicle.PoI_v_1[0] = Vehicle.PoI_a_1[0] = 0;
        Vehicle.GBKind = 1;
        Vehicle.GearNo = 1;
        Vehicle.OperationState = OperState_Drive;
        Vehicle.Steer.Ang = Vehicle.Steer.Trq = 0;
        SimCore.State = SCState_Simulate;
        SimCore.Time = 0;
        SimCore.DeltaT = Dt;
        SimCore.TestMgr = 0;
    }
    void TearDown() override
    {
        for (auto& m : mans)
            DrivMan_FreeCmds(&m);
        std::free(drivMan.Hist.Range);
        drivMan = privSaved;
        DrivMan = dmSaved;
        UserDriver = udSaved;
        Vehicle = vhclSaved;
        driver = drvSaved;
        Env = envSaved;
        VehicleControl = vcSaved;
        SimCore.State = stateSaved;
        SimCore.Time = timeSaved;
        SimCore.DeltaT = deltaTSaved;
        SimCore.TestMgr = testMgrSaved;
        std::copy(extInpSaved.begin(), extInpSaved.end(), std::begin(ExtInp_IF));
        ExtInp_File_BrakePedalFromPres = brakeFromPresSaved;
        Brake_HydSys_Ped2pMC = ped2pMCSaved;
    }
    /* n manoeuvres numbered 0..n-1, unlimited unless changed, then handed to the list. */
    void makeList(int n)
    {
        mans.assign(static_cast<size_t>(n), tDrivManManeuver{});
        for (int i = 0; i < n; i++) {
            mans[static_cast<size_t>(i)].No = i;
            mans[static_cast<size_t>(i)].TimeLimit = mans[static_cast<size_t>(i)].DistLimit = DBL_MAX;
        }
        auto& l = drivMan.List;
        l.Man = mans.data();
        l.nMan = l.nManAlloc = n;
    }
    tDrivManManeuver& man(int i) { return mans[static_cast<size_t>(i)]; }
    void commands(int i, std::vector<std::string> lines)
    {
        std::vector<char*> p;
        for (auto& s : lines)
            p.push_back(s.data());
        p.push_back(nullptr);
        ASSERT_EQ(DrivMan_CompileCmds(&man(i), p.data()), 0);
    }
    /* One cycle: the simulated time goes on in Simulate, the vehicle drives at its speed. */
    int cycle(double dt = Dt)
    {
        if (SimCore.State == SCState_Simulate)
            SimCore.Time += dt;
        Vehicle.Distance += std::fabs(Vehicle.PoI_v_1[0]) * dt;
        return UserDriver_Calc(dt);
    }
    std::string history()
    {
        char buf[64];
        DrivMan_Hist2Str(buf, sizeof(buf));
        return buf;
    }
};

} // namespace dmtest

#endif

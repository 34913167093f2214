/* A car of four (up to eight) wired corners on an empty data set, for the suspension tests. */
#ifndef KS_VEHICLE_TESTS_SUSPTESTUTIL_H
#define KS_VEHICLE_TESTS_SUSPTESTUTIL_H

#include "base/Model.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "vehicle/BodyFrame.h"
#include "vehicle/Car.h"
#include "vehicle/SuspKnC.h"
#include "vehicle/Suspension.h"
#include "vehicle/Vehicle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

class SuspCar : public ::testing::Test {
protected:
    void SetUp() override
    {
        Model_Init();
        SuspKnC_RegisterAll();
        std::memset(&car, 0, sizeof car);
        std::memset(&Car, 0, sizeof Car);
        VehicleModelId = 0; /* a rigid car, whichever model an earlier test chose */
        tSuspAxle* axles[4] = {&car.AxleF, &car.AxleR, &car.AxleR2, &car.AxleF2};
        for (int a = 0; a < 4; a++) {
            car.Axle[a] = axles[a];
            car.Corner[2 * a] = &axles[a]->Main;
            car.Corner[2 * a + 1] = &axles[a]->Opp;
        }
        Vehicle_Init();
        Vehicle.nWheels = 4;
        Vehicle_nAxle = 0;
        SimCore.VhclReloaded = 1;
        ASSERT_EQ(BodyFrame_Init(), 0);
        CarCorner_Init();
        for (int i = 0; i < CAR_NWHEELS; i++) {
            car.Corner[i]->kinIF.SuspNo = i;
            car.Corner[i]->knc.Cfg = &car.Corner[i]->kinIF;
        }
        for (int i = 0; i < 9; i++)
            car.Fr1.Tr2Fr0[i] = i % 4 == 0 ? 1.0 : 0.0;
        AppStartInfo.ModelCheck = 0;
        inf = InfoCreate();
    }
    void TearDown() override
    {
        Vehicle.nWheels = CAR_NWHEELS;
        CarSusp_DeleteExtFrcs();
        InfoDestroy(inf);
        BodyFrame_Cleanup();
        SimCore.VhclReloaded = 0;
        std::memset(&car, 0, sizeof car);
        std::memset(&Car, 0, sizeof Car);
        Vehicle_Init();
        Vehicle_nAxle = 0;
        Model_Cleanup();
    }
    void set(const char* key, const char* value) { InfoSetString(inf, key, value); }
    /* A table key: rows separated by '|'. */
    void table(const char* key, const std::string& rows)
    {
        std::vector<std::string> lines;
        for (size_t p = 0;;) {
            const size_t q = rows.find('|', p);
            lines.push_back(rows.substr(p, q == std::string::npos ? q : q - p));
            if (q == std::string::npos)
                break;
            p = q + 1;
        }
        std::vector<const char*> ptr;
        for (const std::string& l : lines)
            ptr.push_back(l.c_str());
        ptr.push_back(nullptr);
        InfoSetText(inf, key, ptr.data());
    }
    tSuspCorner& C(int i) { return *car.Corner[i]; }
    tInfo* inf = nullptr;
};

#endif

/* The reference cases of the twist-beam python oracles (kane_twistbeam.py,
 * kane_twistbeamext.py: a line "case" opens one, then a key and its numbers a line; a side's
 * keys end in ".0" or ".1") and what both kinds' records take from a case alike: the beam, the
 * arm and carrier geometry, masses, corner, spring and damper loads, the carrier joint's
 * torsion and the state. */
#ifndef KS_VEHICLE_MBS_TESTS_TBCASES_H
#define KS_VEHICLE_MBS_TESTS_TBCASES_H

#include "numerics/MassBody.h"
#include "vehicle/mbs/Mbs.h"
#include "vehicle/mbs_susp/SuspMBS_TwistBeam.h"

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using tTBVals = std::map<std::string, std::vector<double>>;

inline std::vector<tTBVals> TB_ReadCases(const std::string& file)
{
    std::vector<tTBVals> cases;
    std::ifstream in(std::string(KS_TEST_DATA_DIR) + "/" + file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string key;
        ls >> key;
        if (key == "case") {
            cases.emplace_back();
            continue;
        }
        double v;
        while (ls >> v)
            cases.back()[key].push_back(v);
    }
    return cases;
}

inline void TB_Cpy3(double* dst, const std::vector<double>& v)
{
    for (int k = 0; k < 3; k++)
        dst[k] = v.at(k);
}

inline void TB_MassOf(tMassBody* mb, const std::vector<double>& v)
{
    mb->mass = v.at(0);
    mb->I[0][0] = v.at(1);
    mb->I[1][1] = v.at(2);
    mb->I[2][2] = v.at(3);
}

/* A zeroed record M bound by its description d (n coordinates) with the case's shared part;
 * side(S, g) adds a side's own fields, g(key) giving that side's numbers of key. */
template <class M, class Side>
std::unique_ptr<M> TB_FromCase(const tTBVals& c, const tMbsDescr* d, int n, Side&& side)
{
    auto m = std::make_unique<M>();
    std::memset(m.get(), 0, sizeof(M));
    Mbs_Bind(d, m.get());
    tSuspTwistBeam_Core& C = m->C;
    TB_Cpy3(C.Vhcl2TorsBeam, c.at("Vhcl2TorsBeam"));
    TB_MassOf(&C.TorsBeam, c.at("TorsBeam"));
    for (int s = 0; s < 2; s++) {
        tSuspTB_Side& S = C.S[s];
        auto g = [&](const char* k) -> const std::vector<double>& {
            return c.at(std::string(k) + "." + std::to_string(s));
        };
        TB_Cpy3(S.TrsBeam2TrlArm, g("TrsBeam2TrlArm"));
        TB_Cpy3(S.TrlArm2TrsBeam, g("TrlArm2TrsBeam"));
        TB_Cpy3(S.TrlArm2Carrier, g("TrlArm2Carrier"));
        TB_Cpy3(S.Carrier2TrlArm, g("Carrier2TrlArm"));
        TB_Cpy3(S.Carrier2Wheel, g("Carrier2Wheel"));
        TB_Cpy3(S.TrlArm2VhclP.pDesign, g("TrlArm2Vhcl"));
        TB_Cpy3(S.Vhcl2TrlArmP.pDesign, g("Vhcl2TrlArm"));
        TB_Cpy3(S.SpringLowP.pDesign, g("Carrier2Spring"));
        TB_Cpy3(S.DampLowP.pDesign, g("Carrier2Damper"));
        TB_Cpy3(S.Wheel2PlungP.pDesign, g("Wheel2Plung"));
        S.StaticToe = g("StaticToe").at(0);
        S.StaticCamber = g("StaticCamber").at(0);
        TB_MassOf(&S.Wheel, g("Wheel"));
        TB_MassOf(&S.Carrier, g("Carrier"));
        TB_MassOf(&S.TrailArm, g("TrailArm"));
        for (int k = 0; k < 3; k++) {
            S.Whl.Frc2WC[k] = g("Frc2WC").at(k);
            S.Whl.Trq2WC[k] = g("Trq2WC").at(k);
            S.SpringFrcWC[k] = g("SpringFrcWC").at(k);
            S.DamperFrcWC[k] = g("DamperFrcWC").at(k);
        }
        TB_Cpy3(S.cT_WC, g("cT_WC"));
        TB_Cpy3(S.kT_WC, g("kT_WC"));
        S.Frc2Wheel = g("Frc2Wheel").at(0);
        S.Trq2TrailArm[2] = g("Trq2TrailArmZ").at(0);
        side(S, g);
    }
    for (int i = 0; i < n; i++) {
        *m->qRef[i] = c.at("q").at(i);
        *m->qpRef[i] = c.at("qp").at(i);
    }
    return m;
}

#endif

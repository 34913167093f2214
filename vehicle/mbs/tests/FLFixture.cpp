#include "FLFixture.h"
#include "RandomRotation.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

tSuspMBS_Pnt* FL_Point(tSuspMBS_FourLink* m, int k)
{
    tSuspFL_Side& S = m->C.S[k / 18];
    tSuspMBS_Pnt* p[18] = {&S.Wheel2PlungP, &S.Carrier2StLinkP, &S.SpringLowWCP, &S.DampLowWCP,
                           &S.WishLow2VhclP, &S.WishLow2StLinkP, &S.SpringLowWLP, &S.DampLowWLP,
                           &S.WishUpp2VhclP, &S.TrlArm2VhclP, &S.StrRod2VhclP, &S.StLinkP,
                           &S.Vhcl2WishLowP, &S.Vhcl2WishUppP, &S.Vhcl2StrRodP, &S.Vhcl2TrlArmP,
                           &S.SpringUppP, &S.DampUppP};
    return p[k % 18];
}

int FL_PointGroup(int k) { return k % 18; }

std::unique_ptr<tSuspMBS_FourLink> FL_New(std::mt19937& rng)
{
    auto m = std::make_unique<tSuspMBS_FourLink>();
    std::memset(m.get(), 0, sizeof *m);
    if (Susp_FourLink_Bind(m.get()) != 0)
        return nullptr;
    m->C.dano = 0.6;
    std::uniform_real_distribution<double> v(-0.3, 0.3), small(-0.05, 0.05), ms(1.0, 20.0),
        in(0.05, 2.0);
    for (tSuspFL_Side& S : m->C.S) {
        double* vecs[] = {S.Vhcl2Carrier, S.Vhcl2StabiBar, S.Carrier2Wheel, S.Carrier2WishLow,
                          S.Carrier2WishUpp, S.Carrier2StrRod, S.Carrier2TrlArm,
                          S.WishLow2Carrier, S.WishUpp2Carrier, S.StrRod2Carrier,
                          S.TrlArm2Carrier, S.StBar2StLink, S.StLink2StBar};
        for (double* x : vecs)
            for (int c = 0; c < 3; c++)
                x[c] = v(rng);
        for (tMassBody* b : {&S.Wheel, &S.Carrier, &S.WishLow, &S.WishUpp, &S.SteerRod,
                             &S.TrailArm, &S.StabiBar, &S.StabiLink}) {
            b->mass = ms(rng);
            for (int c = 0; c < 3; c++)
                b->I[c][c] = in(rng);
            /* products of inertia the equations must never read */
            b->I[0][1] = b->I[1][0] = 7.0, b->I[0][2] = b->I[2][0] = -5.0;
        }
        S.StaticToe = small(rng), S.StaticCamber = small(rng);
        for (tSuspMBS_Bush* b : {&S.BushWishLow, &S.BushWishUpp, &S.BushSteerRod,
                                 &S.BushTrailArm, &S.BushStabiLink})
            randomRotation(rng, b->TrFrBush2Bdy);
    }
    for (int p = 0; p < FL_NPNT; p++)
        for (int c = 0; c < 3; c++)
            FL_Point(m.get(), p)->pDesign[c] = v(rng);
    return m;
}

void FL_SetState(tSuspMBS_FourLink* m, const double* q, const double* qp)
{
    for (int i = 0; i < FL_NQ; i++) {
        *m->qRef[i] = q ? q[i] : 0.0;
        *m->qpRef[i] = qp ? qp[i] : 0.0;
    }
}

double FL_CarrierGroupMass(const tSuspMBS_FourLink* m, int s)
{
    const tSuspFL_Side& S = m->C.S[s];
    return S.Wheel.mass + S.Carrier.mass + S.WishLow.mass + S.WishUpp.mass + S.TrailArm.mass
           + S.SteerRod.mass;
}

tFLKeys FL_ReadKeys(const char* file)
{
    tFLKeys k;
    std::ifstream in(std::string(KS_TEST_DATA_DIR) + "/" + file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string key;
        s >> key;
        double v;
        while (s >> v)
            k[key].push_back(v);
    }
    return k;
}

bool FL_FillFromOracle(tSuspMBS_FourLink* m, tFLKeys& K)
{
    tSuspFL_Side& S = m->C.S[0];
    auto put3 = [&](const char* key, double* dst) -> bool {
        if (K[key].size() != 3u)
            return false;
        for (int c = 0; c < 3; c++)
            dst[c] = K[key][c];
        return true;
    };
    const std::pair<const char*, double*> vecs[] = {
        {"Vhcl2Carrier", S.Vhcl2Carrier}, {"Vhcl2StabiBar", S.Vhcl2StabiBar},
        {"Carrier2Wheel", S.Carrier2Wheel}, {"Carrier2WishLow", S.Carrier2WishLow},
        {"Carrier2WishUpp", S.Carrier2WishUpp}, {"Carrier2StrRod", S.Carrier2StrRod},
        {"Carrier2TrlArm", S.Carrier2TrlArm}, {"WishLow2Carrier", S.WishLow2Carrier},
        {"WishUpp2Carrier", S.WishUpp2Carrier}, {"StrRod2Carrier", S.StrRod2Carrier},
        {"TrlArm2Carrier", S.TrlArm2Carrier}, {"StBar2StLink", S.StBar2StLink},
        {"StLink2StBar", S.StLink2StBar},
        {"Wheel2Plung", S.Wheel2PlungP.pDesign}, {"Carrier2StLink", S.Carrier2StLinkP.pDesign},
        {"SpringLowWC", S.SpringLowWCP.pDesign}, {"DampLowWC", S.DampLowWCP.pDesign},
        {"WishLow2Vhcl", S.WishLow2VhclP.pDesign}, {"WishLow2StLink", S.WishLow2StLinkP.pDesign},
        {"SpringLowWL", S.SpringLowWLP.pDesign}, {"DampLowWL", S.DampLowWLP.pDesign},
        {"WishUpp2Vhcl", S.WishUpp2VhclP.pDesign}, {"TrlArm2Vhcl", S.TrlArm2VhclP.pDesign},
        {"StrRod2Vhcl", S.StrRod2VhclP.pDesign}, {"StLink", S.StLinkP.pDesign},
        {"Frc2WC", S.Whl.Frc2WC}, {"Trq2WC", S.Whl.Trq2WC}, {"SpringFrcWC", S.SpringFrcWC},
        {"DamperFrcWC", S.DamperFrcWC}, {"SpringFrcWL", S.SpringFrcWL},
        {"DamperFrcWL", S.DamperFrcWL}, {"BushWishLowF", S.BushWishLow.Frc},
        {"BushWishLowT", S.BushWishLow.Trq}, {"BushWishUppF", S.BushWishUpp.Frc},
        {"BushWishUppT", S.BushWishUpp.Trq}, {"BushTrailArmF", S.BushTrailArm.Frc},
        {"BushTrailArmT", S.BushTrailArm.Trq}, {"BushSteerRodF", S.BushSteerRod.Frc},
        {"BushSteerRodT", S.BushSteerRod.Trq}, {"StLinkFrcWC", S.StLinkFrcWC},
        {"StLinkTrqWC", S.StLinkTrqWC}, {"StLinkFrcWL", S.StLinkFrcWL},
        {"StLinkTrqWL", S.StLinkTrqWL}};
    for (const auto& [key, dst] : vecs)
        if (!put3(key, dst))
            return false;
    const std::pair<const char*, double*> mats[] = {
        {"TWishLow", S.BushWishLow.TrFrBush2Bdy}, {"TWishUpp", S.BushWishUpp.TrFrBush2Bdy},
        {"TSteerRod", S.BushSteerRod.TrFrBush2Bdy}, {"TTrailArm", S.BushTrailArm.TrFrBush2Bdy},
        {"TStabiLink", S.BushStabiLink.TrFrBush2Bdy}};
    for (const auto& [key, dst] : mats) {
        if (K[key].size() != 9u)
            return false;
        for (int c = 0; c < 9; c++)
            dst[c] = K[key][c];
    }
    const std::pair<const char*, tMassBody*> bodies[] = {
        {"Mass.Wheel", &S.Wheel}, {"Mass.Carrier", &S.Carrier}, {"Mass.WishLow", &S.WishLow},
        {"Mass.WishUpp", &S.WishUpp}, {"Mass.SteerRod", &S.SteerRod},
        {"Mass.TrailArm", &S.TrailArm}, {"Mass.StabiBar", &S.StabiBar},
        {"Mass.StabiLink", &S.StabiLink}};
    for (const auto& [key, b] : bodies) {
        if (K[key].size() != 4u)
            return false;
        b->mass = K[key][0];
        for (int c = 0; c < 3; c++)
            b->I[c][c] = K[key][1 + c];
    }
    for (tMassBody* b : {&m->C.S[1].Wheel, &m->C.S[1].Carrier, &m->C.S[1].WishLow,
                         &m->C.S[1].WishUpp, &m->C.S[1].SteerRod, &m->C.S[1].TrailArm,
                         &m->C.S[1].StabiBar, &m->C.S[1].StabiLink}) {
        b->mass = 1.0;
        b->I[0][0] = b->I[1][1] = b->I[2][2] = 1.0;
    }
    S.StaticToe = K.at("StaticToe").at(0), S.StaticCamber = K["StaticCamber"].at(0);
    S.Frc2Wheel = K["Frc2Wheel"].at(0), S.Trq2WC_z = K["Trq2WC_z"].at(0);
    m->C.Trq_y = K["Trq_y"].at(0);

    return true;
}

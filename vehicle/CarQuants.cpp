/*
 * The car's quantities in their fixed order. Per-wheel names join the name and the wheel name
 * ("Car.muRoadFL"); names with a "%s" are formatted with it ("Car.WFL.Radius").
 */
#include "vehicle/CarQuants.h"

#include "brake_steer/Steering.h"
#include "params/FileIdent.h"
#include "quantities/DDict.h"
#include "tire/Tire.h"
#include "vehicle/Car.h"
#include "vehicle/PowerBalance.h"
#include "vehicle/Trailer.h"
#include "vehicle/Vehicle.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>

namespace {

/* The prefix object of one group of declarations. */
struct Prefix {
    std::unique_ptr<tDDictPrefix, void (*)(tDDictPrefix*)> p{nullptr, DDictPrefixDelete};
    explicit Prefix(const char* text) : p(DDictPrefixNew("%s", text), DDictPrefixDelete) {}
    void set(const char* text) { DDictPrefixSet(p.get(), "%s", text); }
    tDDictPrefix* get() const { return p.get(); }

    tDDictEntry* dbl4(const char* name, const char* unit, double* addr, int place = DVA_None) const
    {
        return DDefDouble4(get(), name, unit, addr, place);
    }
    tDDictEntry* dbl4(const std::string& name, const char* unit, double* addr, int place = DVA_None) const
    {
        return dbl4(name.c_str(), unit, addr, place);
    }
    void vec(const char* name, const char* unit, double* addr, int place = DVA_None) const
    {
        DDefVecDouble4(get(), name, unit, addr, place);
    }
    void vecNoDot(const char* name, const char* unit, double* addr, int place = DVA_None) const
    {
        DDefVecDouble4NoDot(get(), name, unit, addr, place);
    }
    tDDictEntry* int32(const char* name, int32_t* addr, int place = DVA_None) const
    {
        return DDefInt(get(), name, "", addr, place);
    }
};

struct Named {
    const char* name;
    const char* unit;
    double*     addr;
};

void declList(const Prefix& p, std::initializer_list<Named> list, int place = DVA_None)
{
    for (const Named& n : list)
        p.dbl4(n.name, n.unit, n.addr, place);
}

bool isAdd(const char* group)
{
    return SimParam_IsAddQuant(group) != 0;
}

int wheelCount()
{
    const int n = Vehicle.nWheels;
    return n < 0 ? 0 : n > CAR_NWHEELS ? CAR_NWHEELS : n;
}

bool hasTwin(int i)
{
    return (i == 2 || i == 3) ? car.TwinTiresOn[0] != 0 : (i == 4 || i == 5) ? car.TwinTiresOn[1] != 0 : false;
}

void declFr1(void)
{
    Prefix p("car.Fr1.");
    tBodyFrame& f = car.Fr1;
    const struct { const char* name; const char* unit; double* addr; } vecs[] = {
        {"t_0", "m", f.t_0},           {"v_0", "m/s", f.v_0},         {"a_0", "m/s^2", f.a_0},
        {"r_zyx", "rad", f.r_zyx},     {"rv_zyx", "rad/s", f.rv_zyx}, {"ra_zyx", "rad/s^2", f.ra_zyx},
        {"omega_0", "rad/s", f.omega_0}, {"alpha_0", "rad/s^2", f.alpha_0}, {"v_1", "m/s", f.v_1},
        {"a_1", "m/s^2", f.a_1},       {"omega_1", "rad/s", f.omega_1}, {"alpha_1", "rad/s^2", f.alpha_1}};
    for (const auto& v : vecs)
        p.vec(v.name, v.unit, v.addr);
}

/* Whether the "car.ConBdy1." and "car.GenBdy1." quantities were declared since the program
 * started (the dictionary keeps them): until then nobody can read them. */
bool bdy1Declared = false;

void declBdy1(void)
{
    bdy1Declared = true;
    const struct { const char* prefix; tBodySensor* s; } sensors[] = {
        {"car.ConBdy1.", &car.ConBdy1Sensor.Sensor}, {"car.GenBdy1.", &car.GenBdy1Sensor}};
    for (const auto& b : sensors) {
        Prefix p(b.prefix);
        p.vec("t_0", "m", b.s->Pos_0);
        p.vec("t_1", "m", b.s->MountPos);
        p.vec("v_0", "m/s", b.s->Vel_0);
        p.vec("v_1", "m/s", b.s->Vel_B);
        p.vec("a_0", "m/s^2", b.s->Acc_0);
        p.vec("a_1", "m/s^2", b.s->Acc_B);
    }
}

void declAero(void)
{
    Prefix p("Car.Aero.");
    p.vec("Frc_1", "N", car.Aero_Frc_1);
    p.vec("Trq_1", "Nm", car.Aero_Trq_1);
    p.vec("vres_1", "m/s", car.Aero_vres_1);
    p.dbl4("tau_1", "rad", &car.Aero_tau_1);
    p.dbl4("tau2_1", "rad", &car.Aero_tau2_1);
}

void declCarBody(void)
{
    static const char* const Jacks[CAR_NJACKS] = {"FL", "FR", "RL", "RR"};
    Prefix p("Car.");
    for (int j = 0; j < CAR_NJACKS; j++)
        p.dbl4(std::string("Jack.Fz") + Jacks[j], "N", &car.Jack[j].Frc[2], DVA_IO_Out);
    for (int j = 0; j < CAR_NJACKS; j++)
        p.dbl4(std::string("Jack.tz") + Jacks[j], "m", &Car.Jack.tz[j], DVA_IO_Out);
    DDefStates(p.int32("StandbyMode", &Car.StandbyMode, DVA_VC), 3, 0);
    p.dbl4("SlotCar.Deviation", "m", &Car.SlotCar.Deviation, DVA_IO_Out);
    DDefStates(p.int32("SlotCar.State", &car.SlotCar.State, DVA_IO_Out), 2, 0);
    DDefFlags(DDefDouble(p.get(), "Distance", "m", &Car.Distance, DVA_None), DDICT_FLAG_RDONLY);
    DDefStates(DDefUInt(p.get(), "SimPhase", "", &Car.SimPhase, DVA_None), SP_nPhases, 0);
    declList(p, {{"Roll", "rad", &Car.Roll},
                 {"RollVel", "rad/s", &Car.RollVel},
                 {"RollAcc", "rad/s^2", &Car.RollAcc},
                 {"RollKin_F", "rad", &Car.RollKin_F},
                 {"RollKin_R", "rad", &Car.RollKin_R},
                 {"Pitch", "rad", &Car.Pitch},
                 {"PitchVel", "rad/s", &Car.PitchVel},
                 {"PitchAcc", "rad/s^2", &Car.PitchAcc},
                 {"Yaw", "rad", &Car.Yaw},
                 {"YawVel", "rad/s", &Car.YawRate},
                 {"YawRate", "rad/s", &Car.YawRate},
                 {"YawAcc", "rad/s^2", &Car.YawAcc}});
    p.vecNoDot("t", "m", Car.Con.t);
    p.vecNoDot("v", "m/s", Car.Con.v_1);
    p.vecNoDot("a", "m/s^2", Car.Con.a_1);
    declList(p, {{"v", "m/s", &Car.Con.v},
                 {"atHori", "m/s^2", &Car.Con.atHori},
                 {"alHori", "m/s^2", &Car.Con.alHori},
                 {"TrackRadius", "m", &Car.TrackRadius},
                 {"TrackCurv", "1/m", &Car.TrackCurv},
                 {"SideSlipAngle", "rad", &Car.SideSlipAngle},
                 {"SideSlipAngle2", "rad", &Car.SideSlipAngle2},
                 {"SideSlipAngleVel", "rad/s", &Car.SideSlipAngleVel}});
    p.vecNoDot("Fr1.t", "m", Car.Fr1.t);
    p.vecNoDot("Fr1.v", "m/s", Car.Fr1.v);
    p.vecNoDot("Fr1.a", "m/s^2", Car.Fr1.a);
    p.vecNoDot("Fr1.r", "rad", Car.Fr1.r);
    p.vecNoDot("Con.t", "m", Car.Con.t);
    declList(p, {{"Con.vx_1", "m/s", &Car.Con.v_1[0]},
                 {"Con.vy_1", "m/s", &Car.Con.v_1[1]},
                 {"Con.vz_1", "m/s", &Car.Con.v_1[2]}});
    p.vecNoDot("Con.a", "m/s^2", Car.Con.a_0);
    declList(p, {{"Con.ax_1", "m/s^2", &Car.Con.a_1[0]},
                 {"Con.ay_1", "m/s^2", &Car.Con.a_1[1]},
                 {"Con.az_1", "m/s^2", &Car.Con.a_1[2]},
                 {"Con.v", "m/s", &Car.Con.v},
                 {"Con.vHori", "m/s", &Car.Con.vHori},
                 {"Con.atHori", "m/s^2", &Car.Con.atHori},
                 {"Con.alHori", "m/s^2", &Car.Con.alHori}});
    p.vecNoDot("Gen.t", "m", Car.Gen.t);
    declList(p, {{"Gen.vx_1", "m/s", &Car.Gen.v_1[0]},
                 {"Gen.vy_1", "m/s", &Car.Gen.v_1[1]},
                 {"Gen.vz_1", "m/s", &Car.Gen.v_1[2]}});
    p.vecNoDot("Gen.a", "m/s^2", Car.Gen.a_0);
    declList(p, {{"Gen.ax_1", "m/s^2", &Car.Gen.a_1[0]},
                 {"Gen.ay_1", "m/s^2", &Car.Gen.a_1[1]},
                 {"Gen.az_1", "m/s^2", &Car.Gen.a_1[2]}});
    p.vec("Hitch.Frc2Car", "N", Car.Hitch.Frc2Car);
    p.vec("Hitch.Trq2Car", "Nm", Car.Hitch.Trq2Car);
    p.vecNoDot("Hitch.t", "m", Car.Hitch.t);
    p.vecNoDot("Hitch.v", "m/s", Car.Hitch.v);
}

void declLoadsAndVirtual(void)
{
    for (int i = 0; i < CAR_NLOADS; i++) {
        char name[32];
        Car_FmtName(name, sizeof name, "Car.Load.%d", i);
        Prefix p(name);
        p.dbl4(".mass", "kg", &Car.Load[i].mass, DVA_VC);
        p.vecNoDot(".t", "m", Car.Load[i].t, DVA_VC);
    }
    Prefix p("Car.");
    p.vec("Virtual.Frc_1", "N", Car.Virtual.Frc_1, DVA_VC);
    p.vec("Virtual.Frc_0", "N", Car.Virtual.Frc_0, DVA_VC);
    p.vec("Virtual.Trq_1", "Nm", Car.Virtual.Trq_1, DVA_VC);
    p.vec("Virtual.Trq_0", "Nm", Car.Virtual.Trq_0, DVA_VC);
}

void declPower(void)
{
    Prefix p("");
    tPowerDelta& D = PowerDelta;
    declList(p, {{"PwrD.Susp.Total", "W", &D.Susp.Total},
                 {"PwrD.Tire.Total", "W", &D.Tire.Total},
                 {"PwrD.Brake.Total", "W", &D.Brake.Total},
                 {"PwrD.Aero.Drag", "W", &D.Aero.Drag},
                 {"PwrD.Aero.Side", "W", &D.Aero.Side},
                 {"PwrD.Aero.Lift", "W", &D.Aero.Lift},
                 {"PwrD.Aero.Pitch", "W", &D.Aero.Pitch},
                 {"PwrD.Aero.Roll", "W", &D.Aero.Roll},
                 {"PwrD.Aero.Yaw", "W", &D.Aero.Yaw},
                 {"PwrD.Aero.Total", "W", &D.Aero.Total},
                 {"PwrD.Hitch.Frc_x", "W", &D.Hitch.Frc_x},
                 {"PwrD.Hitch.Frc_y", "W", &D.Hitch.Frc_y},
                 {"PwrD.Hitch.Frc_z", "W", &D.Hitch.Frc_z},
                 {"PwrD.Hitch.Trq_x", "W", &D.Hitch.Trq_x},
                 {"PwrD.Hitch.Trq_y", "W", &D.Hitch.Trq_y},
                 {"PwrD.Hitch.Trq_z", "W", &D.Hitch.Trq_z},
                 {"PwrD.Hitch.Total", "W", &D.Hitch.Total},
                 {"PwrD.Inert_Chassis", "W", &D.Inert_Chassis},
                 {"PwrD.Grvt", "W", &D.Grvt},
                 {"PwrD.Total", "W", &D.Total}});
    const struct { const char* group; tPowerSplit* s; } splits[] = {{"PwrS.", &PowerStore}, {"PwrL.", &PowerLoss}};
    for (const auto& g : splits) {
        const std::string pre = g.group;
        tPowerSplit& s = *g.s;
        const Named list[] = {{"PT", "W", &s.PT},       {"Brake", "W", &s.Brake},
                              {"Tire", "W", &s.Tire},   {"Susp", "W", &s.Susp},
                              {"Aero", "W", &s.Aero},   {"Hitch", "W", &s.Hitch},
                              {"Grvt", "W", &s.Grvt},   {"Inert_Chassis", "W", &s.Inert_Chassis},
                              {"Total", "W", &s.Total}};
        for (const Named& n : list)
            p.dbl4(pre + n.name, n.unit, n.addr);
    }
}

/* Contact-record vectors of a corner's tire under the prefix. */
void declContact(const Prefix& p, tCornerTireOut& c)
{
    p.vec("P.t_0", "m", c.P_t_0);
    p.vec("P.v01_W", "m/s", c.P_v0_W);
    p.vec("Tire.FrcC", "N", c.FrcC);
    p.vec("Tire.TrqC", "Nm", c.TrqC);
}

void declTirePower(const Prefix& p, tPowerTire& t, const std::string& suffix)
{
    const Named list[] = {{"PwrD.Tire.LongSlip", "W", &t.LongSlip},   {"PwrD.Tire.LatSlip", "W", &t.LatSlip},
                          {"PwrD.Tire.VertDefl", "W", &t.VertDefl},   {"PwrD.Tire.CambDefl", "W", &t.CambDefl},
                          {"PwrD.Tire.RollResist", "W", &t.RollResist}, {"PwrD.Tire.ToeSlip", "W", &t.ToeSlip},
                          {"PwrD.Tire.Total", "W", &t.Total}};
    for (const Named& n : list)
        p.dbl4(n.name + suffix, n.unit, n.addr);
}

/* The tire's road contact reads its friction through this entry, so DVA writes reach it. */
void keepMuRoadEntry(int i, tDDictEntry* e)
{
    if (auto* tc = static_cast<tTireCommon*>(car.TireObj[i].instance))
        tc->MuRoadQuant = e;
}

void declWheel(int i, bool power)
{
    const char* wn = Vehicle_WheelName(i);
    const std::string w = wn;
    char name[64];

    Car_FmtName(name, sizeof name, "Car.C%s.", wn);
    Prefix c(name);
    if (tCornerTireOut* ct = car.Contact[i])
        declContact(c, *ct);
    if (tSuspCorner* corner = car.Corner[i])
        c.dbl4("Trq_B2C", "Nm", &corner->trqB2WC);
    if (tCornerTireOut* ct = car.Contact[i])
        c.dbl4("Trq_T2W", "Nm", &ct->Trq_T2W);

    if (isAdd("RoadContact") && car.Contact[i]) {
        Car_FmtName(name, sizeof name, "car.C%s.", wn);
        Prefix r(name);
        r.vec("CP_0", "m", car.Contact[i]->CP_0);
        r.vec("Z_W_0", "", car.Contact[i]->Z_W_0);
    }
    if (isAdd("Tire")) {
        if (tCornerTireOut* ct = car.Contact[i]) {
            Car_FmtName(name, sizeof name, "car.C%s.", wn);
            Prefix r(name);
            r.vec("Tire.Frc_W", "N", ct->Frc_W);
            r.vec("Tire.Trq_W", "Nm", ct->Trq_W);
            DDefStates(DDefChar(r.get(), "onRoad", "", reinterpret_cast<signed char*>(&ct->onRoad), DVA_None), 3, 0);
        }
        if (tTireIF* T = car.Tire[i]) {
            Car_FmtName(name, sizeof name, "car.T%s.IF.", wn);
            Prefix t(name);
            t.vec("P_v0_W", "m/s", T->P_v0_W);
            declList(t, {{"vBelt", "m/s", &T->vBelt},
                         {"InclinAngle", "rad", &T->InclinAngle},
                         {"muRoad", "", &T->muRoad},
                         {"Rim_rot", "rad", &T->Rim_rot},
                         {"Rim_rotv", "rad/s", &T->Rim_rotv},
                         {"Rim_turnv", "rad/s", &T->Rim_turnv}});
            t.vec("Frc_W", "N", T->Frc_W);
            t.vec("Trq_W", "Nm", T->Trq_W);
            declList(t, {{"Slp", "", &T->Slp}, {"Alpha", "rad", &T->Alpha}, {"rBelt_eff", "", &T->rBelt_eff}});
        }
    }

    Prefix p("Car.");
    tCarWheel& W = Car.Wheel[i];
    tCarCarrier& C = Car.Carrier[i];
    keepMuRoadEntry(i, p.dbl4("muRoad" + w, "", &W.muRoad, DVA_Private));
    const Named joined[] = {
        {"Camber", "rad", &W.Camber},       {"Toe", "rad", &C.Toe},           {"SteerAngle", "rad", &C.SteerAngle},
        {"vx", "m/s", &W.vx},               {"vy", "m/s", &W.vy},             {"vz", "m/s", &W.vz},
        {"WheelSpd_", "rad/s", &W.WheelSpd_}, {"WheelTurnSpd_", "rad/s", &W.WheelTurnSpd_},
        {"v", "m/s", &W.v},                 {"SlipAngle", "rad", &W.SlipAngle},
        {"InclinAngle", "rad", &W.InclinAngle}, {"TurnSlip", "1/m", &W.TurnSlip},
        {"LongSlip", "", &W.LongSlip},      {"Fx", "N", &W.Fx},               {"Fy", "N", &W.Fy},
        {"Fz", "N", &W.Fz},                 {"TrqOvert", "Nm", &W.TrqOvert},  {"TrqRoll", "Nm", &W.TrqRoll},
        {"TrqAlign", "Nm", &W.TrqAlign}};
    for (const Named& n : joined)
        p.dbl4(n.name + w, n.unit, n.addr);
    Car_FmtName(name, sizeof name, "W%s.Radius", wn);
    p.dbl4(name, "m", &W.Radius);
    Car_FmtName(name, sizeof name, "C%s.C.a_0", wn);
    p.vec(name, "m/s^2", C.C_a_0);
    Car_FmtName(name, sizeof name, "C%s.t", wn);
    p.vecNoDot(name, "m", C.t);
    Car_FmtName(name, sizeof name, "C%s.r", wn);
    p.vecNoDot(name, "rad", C.r);
    Car_FmtName(name, sizeof name, "W%s.rot", wn);
    DDefDouble(p.get(), name, "rad", &W.rot, DVA_None);

    if (power) {
        Prefix pw("");
        tPowerDelta& D = PowerDelta;
        pw.dbl4("PwrD.Brake.Total" + w, "W", &D.Brake.Whl[i]);
        declTirePower(pw, D.Tire.Whl[i], w);
        tPowerSusp& S = D.Susp.Whl[i];
        const Named susp[] = {{"PwrD.Susp.Spring", "W", &S.Spring}, {"PwrD.Susp.Damper", "W", &S.Damper},
                              {"PwrD.Susp.Buffer", "W", &S.Buffer}, {"PwrD.Susp.Stabi", "W", &S.Stabi},
                              {"PwrD.Susp.Total", "W", &S.Total}};
        for (const Named& n : susp)
            pw.dbl4(n.name + w, n.unit, n.addr);
    }
}

void declPitchCenters(void)
{
    const struct { const char* prefix; tCarPitchCenter* c; } sides[] = {
        {"Car.KinPitchCenter_L.", &car.KinPitchCenter_L}, {"Car.KinPitchCenter_R.", &car.KinPitchCenter_R}};
    for (const auto& s : sides) {
        Prefix p(s.prefix);
        declList(p, {{"x", "m", &s.c->x}, {"z", "m", &s.c->z}, {"x_1", "m", &s.c->x_1},
                     {"y_1", "m", &s.c->y_1}, {"z_1", "m", &s.c->z_1}});
    }
}

void declTwin(int i, bool power)
{
    const char* wn = Vehicle_WheelName(i);
    const std::string w = wn;
    char name[64];
    if (tCornerTireOut* ct = car.ContactTwin[i]) {
        Car_FmtName(name, sizeof name, "Car.C%s.Twin.", wn);
        Prefix c(name);
        declContact(c, *ct);
        DDefDouble(c.get(), "Trq_T2W", "Nm", &ct->Trq_T2W, DVA_None);
    }
    Prefix p("Car.");
    tCarWheel& W = Car.Wheel[i + 6];
    const Named joined[] = {
        {"muRoadTwin", "", &W.muRoad},              {"CamberTwin", "rad", &W.Camber},
        {"ToeTwin", "rad", &Car.Carrier[i].Toe},    {"vxTwin", "m/s", &W.vx},
        {"vyTwin", "m/s", &W.vy},                   {"vzTwin", "m/s", &W.vz},
        {"WheelSpd_Twin", "rad/s", &W.WheelSpd_},   {"WheelTurnSpd_Twin", "rad/s", &W.WheelTurnSpd_},
        {"vTwin", "m/s", &W.v},                     {"SlipAngleTwin", "rad", &W.SlipAngle},
        {"InclinAngleTwin", "rad", &W.InclinAngle}, {"LongSlipTwin", "", &W.LongSlip},
        {"TurnSlipTwin", "1/m", &W.TurnSlip},       {"FxTwin", "N", &W.Fx},
        {"FyTwin", "N", &W.Fy},                     {"FzTwin", "N", &W.Fz},
        {"TrqOvertTwin", "Nm", &W.TrqOvert},        {"TrqRollTwin", "Nm", &W.TrqRoll},
        {"TrqAlignTwin", "Nm", &W.TrqAlign}};
    for (const Named& n : joined)
        p.dbl4(n.name + w, n.unit, n.addr);
    Car_FmtName(name, sizeof name, "W%s.Twin.Radius", wn);
    p.dbl4(name, "m", &W.Radius);
    if (power) {
        Prefix pw("");
        declTirePower(pw, PowerDelta.Tire.Twin[i - 2], "Twin" + w);
    }
}

void declBogie(void)
{
    tSuspBogie& b = car.AxleR2.Bogie;
    const struct { const char* prefix; double* qpp; double* qp; double* q; } sides[] = {
        {"Car.CRL2.Bogie.", &b.L.qpp, &b.L.qp, &b.L.q}, {"Car.CRR2.Bogie.", &b.R.qpp, &b.R.qp, &b.R.q}};
    for (const auto& s : sides) {
        Prefix p(s.prefix);
        declList(p, {{"qpp", "rad/s^2", s.qpp}, {"qp", "rad/s", s.qp}, {"q", "rad", s.q}});
    }
}

void declFlexFrame(void)
{
    tFlexJoint& J = car.FlexJoint;
    Prefix p("Car.");
    declList(p, {{"Fr1B.rx", "rad", &J.q[0]},
                 {"Fr1B.ry", "rad", &J.q[1]},
                 {"Fr1B.rvx", "rad/s", &J.qp[0]},
                 {"Fr1B.rvy", "rad/s", &J.qp[1]},
                 {"Fr1B.rax", "rad/s^2", &J.qpp[0]},
                 {"Fr1B.ray", "rad/s^2", &J.qpp[1]},
                 {"Fr1B.Trq_B2A.x", "Nm", &J.Trq_B2A[0]},
                 {"Fr1B.Trq_B2A.y", "Nm", &J.Trq_B2A[1]}});
    declList(p, {{"Fr1B.Trq_B2A.x_ext", "Nm", &J.Trq_B2A_ext[0]}, {"Fr1B.Trq_B2A.y_ext", "Nm", &J.Trq_B2A_ext[1]}},
             DVA_IO_Out);
    p.vec("VirtualB.Frc_1", "N", Car.VirtualB.Frc_1, DVA_IO_Out);
    p.vec("VirtualB.Frc_0", "N", Car.VirtualB.Frc_0, DVA_IO_Out);
    p.vec("VirtualB.Trq_1", "Nm", Car.VirtualB.Trq_1, DVA_IO_Out);
    p.vec("VirtualB.Trq_0", "Nm", Car.VirtualB.Trq_0, DVA_IO_Out);
    p.set("Car.ConB.");
    declList(p, {{"Roll_X", "rad", &car.PartB.Con.Roll_X}, {"Pitch_X", "rad", &car.PartB.Con.Pitch_X}});
}

void declPathValues(const char* prefix, double* devAng, double* devDist, double* longSlope, double* latSlope,
                    double* curveXY, double* curveZ)
{
    Prefix p(prefix);
    declList(p, {{"DevAng", "rad", devAng}, {"DevDist", "m", devDist}, {"LongSlope", "rad", longSlope},
                 {"LatSlope", "rad", latSlope}});
    if (car.Road.WithCurveXY)
        p.dbl4("CurveXY", "1/m", curveXY);
    if (car.Road.WithCurveZ)
        p.dbl4("CurveZ", "1/m", curveZ);
}

} // namespace

bool Car_Bdy1QuantsDeclared(void)
{
    return bdy1Declared;
}

int Car_FmtName(char* buf, size_t size, const char* fmt, ...)
{
    if (!buf || size == 0)
        return 0;
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(buf, size, fmt, ap);
    va_end(ap);
    if (n < 0) {
        buf[0] = '\0';
        return 0;
    }
    return (size_t)n < size ? n : (int)(size - 1);
}

int Car_DeclRoadQuants(void)
{
    tCarRoad& R = car.Road;
    {
        Prefix p("Car.Road.");
        p.vecNoDot("t", "m", R.t);
        DDefDouble(p.get(), "GCS.Long", "rad", &R.GCS[0], DVA_None);
        DDefDouble(p.get(), "GCS.Lat", "rad", &R.GCS[1], DVA_None);
        declList(p, {{"GCS.Elev", "m", &R.GCS[2]},
                     {"sRoad", "m", &R.sRoad},
                     {"s2nextJunc", "m", &R.s2nextJunc},
                     {"s2lastJunc", "m", &R.s2lastJunc}});
        p.int32("LinkObjId", &R.LinkObjId);
        p.int32("JuncObjId", &R.JuncObjId);
        p.int32("nextJuncObjId", &R.nextJuncObjId);
        DDefStates(p.int32("onJunction", &R.onJunction), 2, 0);
    }
    declPathValues("Car.Road.Path.", &R.Path.DevAng, &R.Path.DevDist, &R.Path.LongSlope, &R.Path.LatSlope,
                   &R.Path.CurveXY, &R.Path.CurveZ);
    declPathValues("Car.Road.Route.", &R.Route.DevAng, &R.Route.DevDist, &R.Route.LongSlope, &R.Route.LatSlope,
                   &R.Route.CurveXY, &R.Route.CurveZ);
    {
        Prefix p("Car.Road.Lane.");
        p.int32("nLeft", &R.LaneLayout.nLeft);
        p.int32("nRight", &R.LaneLayout.nRight);
    }
    const struct { const char* prefix; tCarLaneRec* l; } lanes[] = {{"Car.Road.Lane.Act.", &R.Lane.Act},
                                                                    {"Car.Road.Lane.OnLeft.", &R.Lane.OnLeft},
                                                                    {"Car.Road.Lane.OnRight.", &R.Lane.OnRight}};
    for (const auto& l : lanes) {
        Prefix p(l.prefix);
        p.int32("LaneId", &l.l->LaneId);
        p.int32("isRight", &l.l->isRight);
        p.int32("Type", &l.l->Type);
        p.dbl4("Width", "m", &l.l->Width);
        p.dbl4("tMidLane", "m", &l.l->tMidLane);
    }
    return 0;
}

int Car_DeclQuants(void)
{
    if (isAdd("Trailer"))
        Trailer_DeclQuants();
    if (isAdd("Fr1"))
        declFr1();
    if (isAdd("Bdy1"))
        declBdy1();
    declAero();
    declCarBody();
    Steering_DeclQuants();
    declLoadsAndVirtual();
    Car_DeclRoadQuants();

    const bool power = PowerCalcOn != 0;
    if (power)
        declPower();
    const int n = wheelCount();
    for (int i = 0; i < n; i++)
        declWheel(i, power);
    declPitchCenters();
    for (int i = 2; i <= 5 && i < n; i++)
        if (hasTwin(i))
            declTwin(i, power);
    if (car.AxleR2.Bogie.Active)
        declBogie();
    {
        Prefix p("Car.ConA.");
        declList(p, {{"Roll_X", "rad", &car.PartA.Con.Roll_X}, {"Pitch_X", "rad", &car.PartA.Con.Pitch_X}});
    }
    if (VehicleModelId == 1)
        declFlexFrame();
    return 0;
}

/*
 * The trailer's quantities under "Tr." (first trailer) and "Tr2." (second): body frame, hitch,
 * loads, attitude, aerodynamics, corners and wheels. Some groups exist only when their name is
 * listed in the simulation parameter "DataDict.AddQuants".
 *
 * Threads: the main thread at program start and the test-run start thread (the end of New);
 * every declaration points into the module's records, which live for the whole process, so a
 * repeated declaration keeps one entry per name.
 */
#include "vehicle/Trailer.h"

#include "core/SimCore.h"
#include "params/FileIdent.h"
#include "quantities/DDict.h"
#include "quantities/DVA.h"
#include "vehicle/Vehicle.h"

#include <cstdio>
#include <string>

namespace {

/* A prefix object whose text is the trailer's prefix followed by a group text. */
class Group {
public:
    // The base text is passed as an argument rather than as the format, so a percent sign in it
    // would be taken literally. The new prefix starts at the bare trailer prefix, as after at()
    // without text.
    explicit Group(const char* base) : base_(base), p_(DDictPrefixNew("%s", base)) {}
    ~Group() { DDictPrefixDelete(p_); }
    // A copy would hold the same prefix object, and both destructors would delete it.
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;

    /* The trailer's prefix followed by text. */
    void at(const char* text = "") { DDictPrefixSet(p_, "%s%s", base_, text); }
    void d(const char* name, const char* unit, double* v, int place = DVA_None) { DDefDouble(p_, name, unit, v, place); }
    // The default place is DVA_None; callers pass another one for the loads, the virtual forces
    // and the external torques and forces.
    void d4(const char* name, const char* unit, double* v, int place = DVA_None) { DDefDouble4(p_, name, unit, v, place); }
    void v4(const char* name, const char* unit, double* v, int place = DVA_None) { DDefVecDouble4(p_, name, unit, v, place); }
    // The component letter follows the name without a dot, so a caller that wants one puts it into
    // the name: "t" under "Hitch." gives Hitch.tx, "Frc2Tr." gives Hitch.Frc2Tr.x.
    void n4(const char* name, const char* unit, double* v, int place = DVA_None)
    {
        DDefVecDouble4NoDot(p_, name, unit, v, place);
    }
    /* Three D quantities "<name>.x" ... */
    void d3(const char* name, const char* unit, double* v)
    {
        static const char* const xyz[3] = {"x", "y", "z"};
        for (int k = 0; k < 3; k++) {
            char n[64];
            // Under the prefix "Tr.Fr1." the name "t_0" becomes Tr.Fr1.t_0.x, .y and .z. A name
            // too long for the 64 bytes is cut off, which could make the three names equal.
            std::snprintf(n, sizeof n, "%s.%s", name, xyz[k]);
            d(n, unit, &v[k]);
        }
    }
    /* Three D4 quantities "<stem>x<suffix>" ... */
    void d4xyz(const char* stem, const char* suffix, const char* unit, double* v, int place = DVA_None)
    {
        static const char* const xyz[3] = {"x", "y", "z"};
        for (int k = 0; k < 3; k++) {
            char n[64];
            // The letter goes between stem and suffix: "Frc2Tr." with "_1" gives Frc2Tr.x_1, a
            // form that neither v4 nor n4 can build.
            std::snprintf(n, sizeof n, "%s%s%s", stem, xyz[k], suffix);
            d4(n, unit, &v[k], place);
        }
    }
    /* A wheel quantity: the pattern with its "%s" replaced by the wheel name. */
    void d4w(const char* pattern, const char* wheel, const char* unit, double* v, int place = DVA_None)
    {
        // The pattern is searched, not used as a format, and just its first "%s" is replaced.
        // Without one the text is declared unchanged, so several wheels would then share one name.
        std::string n = pattern;
        const size_t at = n.find("%s");
        if (at != std::string::npos)
            n.replace(at, 2, wheel);
        d4(n.c_str(), unit, v, place);
    }
    // For declarations that need the returned entry, such as those passed on to DDefStates. The
    // Group keeps ownership, so the pointer must not outlive it.
    tDDictPrefix* raw() { return p_; }

private:
    // Kept as a pointer and read again at each at(), so the text must outlive the Group; the
    // callers here hand down the literals "Tr." and "Tr2.".
    const char* base_;
    tDDictPrefix* p_;
};

// Limits the count to the size of the wheel arrays: a negative count gives 0 and a count above
// TRAILER_NWHEELS gives TRAILER_NWHEELS, so loops over it stay inside the records.
int wheelCount(const tTrailerModel* tr)
{
    const int n = tr->nWheel;
    return n < 0 ? 0 : n > TRAILER_NWHEELS ? TRAILER_NWHEELS : n;
}

// Leaves the prefix on the sensor's group, so the caller has to call at() before declaring
// anything else. The mounting position is published as t_1, beside the position t_0.
void declSensor(Group& g, const char* group, tBodySensor& s)
{
    g.at(group);
    g.v4("t_0", "m", s.Pos_0);
    g.v4("t_1", "m", s.MountPos);
    g.v4("v_0", "m/s", s.Vel_0);
    g.v4("v_1", "m/s", s.Vel_B);
    g.v4("a_0", "m/s^2", s.Acc_0);
    g.v4("a_1", "m/s^2", s.Acc_B);
}

// Needs a wired record, since it dereferences the corner pointer. It works with prefix objects of
// its own and so leaves the caller's group text untouched.
void declWheel(const char* P, tTrailer* tp, tTrailerModel* tr, int i)
{
    tSuspCorner* c = tr->Corner[i];
    const char* w = Trailer_WheelName(i);
    SuspCorner_DeclQuants(c, P, w);

    Group g(P);
    char grp[32];
    std::snprintf(grp, sizeof grp, "C%s.", w);
    g.at(grp);
    tCornerTireOut& t = c->tire;
    g.v4("P.t_0", "m", t.P_t_0);
    g.d4("Trq_T2W", "Nm", &t.Trq_T2W);
    if (SimParam_IsAddQuant("TrSuspMod")) {
        g.v4("Tire.Frc", "N", t.Frc_W);
        g.v4("Tire.Trq", "Nm", t.Trq_W);
        g.v4("Tire.FrcC", "N", t.FrcC);
        g.v4("Tire.TrqC", "Nm", t.TrqC);
        g.d("Trq_B2C", "Nm", &c->trqB2WC);
        // The roll resistance torque is read from the field called reserved, so other use of that
        // field would show up in this quantity.
        g.d("Trq_RollRes", "Nm", &t.reserved);
        // The cast makes the dictionary read the flag as a single char, so the field has to stay
        // one byte wide. Three states are declared for it.
        DDefStates(DDefChar(g.raw(), "onRoad", "", reinterpret_cast<signed char*>(&t.onRoad), DVA_None), 3, 0);
        g.v4("P.v01_W", "m/s", t.P_v0_W);
        g.v4("CP_0", "m", t.CP_0);
        g.v4("Z_W_0", "m", t.Z_W_0);
    }

    tTrailerWheel& W = tp->Wheel[i];
    // Back to the bare trailer prefix, because the names below carry the wheel name themselves.
    g.at();
    g.d4w("WheelSpd_%s", w, "rad/s", &W.WheelSpd);
    g.d4w("WheelTurnSpd_%s", w, "rad/s", &W.WheelTurnSpd);
    g.d4w("v%s", w, "m/s", &W.v);
    g.d4w("SlipAngle%s", w, "rad", &W.SlipAngle);
    g.d4w("LongSlip%s", w, "", &W.LongSlip);
    g.d4w("TurnSlip%s", w, "1/m", &W.TurnSlip);
    g.d4w("Fx%s", w, "N", &W.Fx);
    g.d4w("Fy%s", w, "N", &W.Fy);
    g.d4w("Fz%s", w, "N", &W.Fz);
    // The one quantity declared directly in this function with a place other than DVA_None.
    g.d4w("Trq_Ext2Whl%s", w, "Nm", &W.Trq_Ext2Whl, DVA_VC);
    g.d4w("TrqOvert%s", w, "Nm", &W.TrqOvert);
    g.d4w("TrqRoll%s", w, "Nm", &W.TrqRoll);
    g.d4w("TrqAlign%s", w, "Nm", &W.TrqAlign);
    g.d4w("Camber%s", w, "rad", &W.Camber);
    g.d4w("InclinAngle%s", w, "rad", &W.InclinAngle);
    g.d4w("W%s.Radius", w, "m", &W.Radius);
    char n[32];
    // n4 appends the letter directly, giving C<wheel>.tx. These values come from the public
    // record's corner, not from the private corner used above.
    std::snprintf(n, sizeof n, "C%s.t", w);
    g.n4(n, "m", tp->Corner[i].t);
    std::snprintf(n, sizeof n, "C%s.r", w);
    g.n4(n, "rad", tp->Corner[i].r);
    g.d4w("W%s.rot", w, "rad", &W.rot);

    // A wheel without a twin tire ends here, so its twin names are not declared at all rather than
    // reading zero.
    if (!Trailer_HasTwinTire(tr, i))
        return;
    // A fresh Group begins at the bare prefix, which the full names below expect. The wheel's
    // rotation angle and external torque are not repeated for the twin.
    Group tw(P);
    tCornerTireOut& tt = c->tireTwin;
    tTrailerWheel& T = tp->TwinWheel[i];
    tw.d4w("C%s.Twin.Trq_T2W", w, "Nm", &tt.Trq_T2W);
    std::snprintf(n, sizeof n, "C%s.Twin.P.t_0", w);
    tw.v4(n, "m", tt.P_t_0);
    tw.d4w("W%s.Twin.Radius", w, "m", &T.Radius);
    tw.d4w("WheelSpd_Twin%s", w, "rad/s", &T.WheelSpd);
    tw.d4w("WheelTurnSpd_Twin%s", w, "rad/s", &T.WheelTurnSpd);
    tw.d4w("vTwin%s", w, "m/s", &T.v);
    tw.d4w("SlipAngleTwin%s", w, "rad", &T.SlipAngle);
    tw.d4w("LongSlipTwin%s", w, "", &T.LongSlip);
    tw.d4w("TurnSlipTwin%s", w, "1/m", &T.TurnSlip);
    tw.d4w("FxTwin%s", w, "N", &T.Fx);
    tw.d4w("FyTwin%s", w, "N", &T.Fy);
    tw.d4w("FzTwin%s", w, "N", &T.Fz);
    tw.d4w("TrqOvertTwin%s", w, "Nm", &T.TrqOvert);
    tw.d4w("TrqRollTwin%s", w, "Nm", &T.TrqRoll);
    tw.d4w("TrqAlignTwin%s", w, "Nm", &T.TrqAlign);
    tw.d4w("CamberTwin%s", w, "rad", &T.Camber);
    tw.d4w("InclinAngleTwin%s", w, "rad", &T.InclinAngle);
}

} // namespace

const char* Trailer_SimPhaseName(int phase)
{
    // Indexed by the phase number, so the order must follow the SP_ constants and the length must
    // match the state count declared for SimPhase. Phase 7 gives "SP Sim"; 12 or -1 gives an empty
    // text, not a null pointer.
    static const char* const names[12] = {"SP unknown",      "SP Init",        "SP PrepModel (KO)",
                                          "SP PrepModel",    "SP PrepWhlPlane", "SP PrepOrientation",
                                          "SP PrepWhlRoad",  "SP Sim",          "SP End",
                                          "SP End IdleGet",  "SP End IdleSet",  "SP Idle"};
    return phase >= 0 && phase < 12 ? names[phase] : "";
}

int Trailer_DeclQuantsOne(tTrailer* tp, tTrailerModel* tr, const char* P)
{
    // At program start no New has run, so the record may still be unwired, while declWheel follows
    // its corner pointers. A record already wired is left as it is.
    if (!tr->Wired)
        Trailer_WireRecord(tr);
    Group g(P);

    // Twelve states, one for each text of Trailer_SimPhaseName.
    DDefStates(DDefInt(g.raw(), "SimPhase", "", &tp->SimPhase, DVA_None), 12, 0);

    if (SimParam_IsAddQuant("TrFr1")) {
        tBodyFrame& F = tr->Fr1;
        g.at("Fr1.");
        g.d3("t_0", "m", F.t_0);
        g.d3("v_0", "m/s", F.v_0);
        g.d3("a_0", "m/s^2", F.a_0);
        g.d3("r_zyx", "rad", F.r_zyx);
        g.d3("rv_zyx", "rad/s", F.rv_zyx);
        g.d3("ra_zyx", "rad/s^2", F.ra_zyx);
        g.d3("omega_0", "rad/s", F.omega_0);
        g.d3("alpha_0", "rad/s^2", F.alpha_0);
        g.d3("v_1", "m/s", F.v_1);
        g.d3("a_1", "m/s^2", F.a_1);
        g.d3("omega_1", "rad/s", F.omega_1);
        g.d3("alpha_1", "rad/s^2", F.alpha_1);
    }
    if (SimParam_IsAddQuant("Bdy1")) {
        declSensor(g, "ConBdy1.", tr->ConBdy1Sensor);
        declSensor(g, "GenBdy1.", tr->GenBdy1Sensor);
    }

    // at() replaces the group text instead of extending it, so this yields "Tr.Aero." whether or
    // not the optional groups above were declared.
    g.at("Aero.");
    tAeroIF& A = tr->Aero.IF;
    g.v4("Frc_1", "N", A.Frc_1);
    g.v4("Trq_1", "Nm", A.Trq_1);
    g.v4("vres_1", "m/s", A.ApproachVel_1);
    g.d4("tau_1", "rad", &A.tau_1);
    g.d4("tau2_1", "rad", &A.tau_1Wrapped);

    if (SimParam_IsAddQuant("TrVhcl")) {
        g.at("Vhcl.Hitch.");
        g.d3("t_0", "m", tr->Vhcl.Hitch.t_0);
        g.d3("v_0", "m/s", tr->Vhcl.Hitch.v_0);
        g.at("Vhcl.Fr1.");
        g.v4("r_zyx", "rad", tr->Vhcl.Fr1.r_zyx);
        g.v4("rv_zyx", "rad/s", tr->Vhcl.Fr1.rv_zyx);
    }
    if (SimParam_IsAddQuant("TrHitch")) {
        g.at("Hitch.");
        g.v4("dv_0", "m/s", tr->Hitch.dv_0);
        g.v4("drv_0", "rad/s", tr->Hitch.drv_0);
        // The same storage is declared again below, without condition, as the scalars Frc2Tr.x_1
        // and Trq2Tr.x_1 and their y and z partners.
        g.v4("Frc2Tr_1", "N", tr->Hitch.Frc2Tr_1);
        g.v4("Trq2Tr_1", "Nm", tr->Hitch.Trq2Tr_1);
    }

    g.at("Virtual.");
    g.v4("Frc_1", "N", tp->Virtual.Frc_1, DVA_VC);
    g.v4("Frc_0", "N", tp->Virtual.Frc_0, DVA_VC);
    g.v4("Trq_1", "Nm", tp->Virtual.Trq_1, DVA_VC);
    g.v4("Trq_0", "Nm", tp->Virtual.Trq_0, DVA_VC);

    g.at();
    for (int j = 0; j < 3; j++) {
        char n[32];
        tTrailerLoad& L = tp->Load[j];
        std::snprintf(n, sizeof n, "Load.%d.mass", j);
        g.d4(n, "kg", &L.mass, DVA_VC);
        std::snprintf(n, sizeof n, "Load.%d.tx", j);
        g.d4(n, "m", &L.tx, DVA_VC);
        std::snprintf(n, sizeof n, "Load.%d.ty", j);
        g.d4(n, "m", &L.ty, DVA_VC);
        std::snprintf(n, sizeof n, "Load.%d.tz", j);
        g.d4(n, "m", &L.tz, DVA_VC);
    }

    g.at("Hitch.");
    g.n4("t", "m", tp->Hitch.t);
    g.n4("v", "m/s", tp->Hitch.v);
    // The hitch offsets come from the private record, while position, velocity and reaction around
    // them come from the public one.
    g.n4("dt_0.", "m", tr->Hitch.dt_0);
    g.n4("dr_0.", "rad", tr->Hitch.dr_0);
    g.n4("Frc2Tr.", "N", tp->Hitch.Frc2Tr);
    g.n4("Trq2Tr.", "Nm", tp->Hitch.Trq2Tr);
    g.d4xyz("Frc2Tr.", "_1", "N", tr->Hitch.Frc2Tr_1);
    g.d4xyz("Trq2Tr.", "_1", "Nm", tr->Hitch.Trq2Tr_1);
    // The external hitch loads use DVA_IO_Out, unlike the virtual forces and loads above, which
    // use DVA_VC.
    g.d4xyz("Frc2TrExt.", "_1", "N", tp->Hitch.Frc2TrExt_1, DVA_IO_Out);
    g.d4xyz("Trq2TrExt.", "_1", "Nm", tp->Hitch.Trq2TrExt_1, DVA_IO_Out);

    // Just the first of two trailers has a rear hitch in use. Its force and torque are what
    // Trailer_PutHitchOutput stores there after the second trailer's step.
    if (tr->Index == 0 && SimCore.nTrailer == 2) {
        g.at("Hitch2.");
        g.n4("t", "m", tp->Hitch2.t);
        g.n4("v", "m/s", tp->Hitch2.v);
        g.n4("Frc2Tr.", "N", tp->Hitch2.Frc2Tr);
        g.n4("Trq2Tr.", "Nm", tp->Hitch2.Trq2Tr);
    }

    g.at();
    g.d4("Roll", "rad", &tp->Roll);
    g.d4("Pitch", "rad", &tp->Pitch);
    g.d4("Yaw", "rad", &tp->Yaw);
    g.d4("RollVel", "rad/s", &tp->RollVel);
    g.d4("PitchVel", "rad/s", &tp->PitchVel);
    g.d4("YawVel", "rad/s", &tp->YawVel);
    g.d4("RollAcc", "rad/s^2", &tp->RollAcc);
    g.d4("PitchAcc", "rad/s^2", &tp->PitchAcc);
    g.d4("YawAcc", "rad/s^2", &tp->YawAcc);
    g.d4("SSAngle", "rad", &tp->SSAngle);
    g.d4("SideSlipAngle", "rad", &tp->SideSlipAngle);
    g.d4("SideSlipAngle2", "rad", &tp->SideSlipAngle2);
    g.d4("SideSlipAngleVel", "rad/s", &tp->SideSlipAngleVel);
    g.n4("t", "m", tp->Con.t_0);
    // Without a group, v and a are the _1 vectors although t is t_0. Tr.vx therefore equals
    // Tr.Con.vx_1, while Tr.Con.vx below is the v_0 component.
    g.n4("v", "m/s", tp->Con.v_1);
    g.n4("a", "m/s^2", tp->Con.a_1);
    g.d4("v", "m/s", &tp->v);
    g.d4("atHori", "m/s^2", &tp->atHori);
    g.d4("alHori", "m/s^2", &tp->alHori);

    // Shares its group text with the optional private frame above without a clash: here the names
    // are Fr1.tx, there Fr1.t_0.x.
    g.at("Fr1.");
    g.n4("t", "m", tp->Fr1.t);
    g.n4("v", "m/s", tp->Fr1.v);
    g.n4("a", "m/s^2", tp->Fr1.a);
    g.n4("r", "rad", tp->Fr1.r);
    g.n4("rv", "rad/s", tp->Fr1.rv);

    g.at("Con.");
    g.n4("t", "m", tp->Con.t_0);
    g.n4("v", "m/s", tp->Con.v_0);
    g.d4xyz("v", "_1", "m/s", tp->Con.v_1);
    g.n4("a", "m/s^2", tp->Con.a_0);
    g.d4xyz("a", "_1", "m/s^2", tp->Con.a_1);
    g.d4("v", "m/s", &tp->v);
    g.d4("vHori", "m/s", &tp->vHori);

    // Relies on the order of the model kinds: those after the three-axle semitrailer have a
    // drawbar and pivot. Angles come from the public record, torques from the private one.
    if (tr->ModelKind > TrailerModel_Semi_3Axle) {
        g.at("Pvt.");
        g.d4("rz", "rad", &tp->Pvt.rz);
        g.d4("rzv", "rad/s", &tp->Pvt.rzv);
        g.d4("rza", "rad/s^2", &tp->Pvt.rza);
        g.d4("Trq", "Nm", &tr->Pvt.Trq);
        g.at("Drw.");
        g.d4("ry", "rad", &tp->Drw.ry);
        g.d4("ryv", "rad/s", &tp->Drw.ryv);
        g.d4("rya", "rad/s^2", &tp->Drw.rya);
        g.d4("Trq", "Nm", &tr->Drw.Trq);
    }

    // With a wheel count of 0 no wheel quantities are declared; a later call, after New has set
    // the count, adds them.
    const int n = wheelCount(tr);
    for (int i = 0; i < n; i++)
        declWheel(P, tp, tr, i);
    return 0;
}

int Trailer_DeclQuants(void)
{
    // The first trailer is declared whatever the number of trailers, the second just when there
    // are two.
    Trailer_DeclQuantsOne(&Trailer, &trailer, "Tr.");
    if (Vehicle_nTrailer == 2)
        Trailer_DeclQuantsOne(&Trailer2, &trailer2, "Tr2.");
    return 0;
}

/* Trailer suspensions: set-up of a six-wheel data set, stabilisers, coupling across the axle,
 * axle forces, drawbar joint torques and the exchange with the external suspension forces. */
#include "vehicle/SuspExtFrcs.h"
#include "vehicle/tests/trailerTestUtil.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <cstdlib>
#include <string>

namespace {

// Exercises the trailer suspension in two ways: some tests write a data set and let TrSusp_New
// build the corners from it, the others set corner fields by hand and run one calculation. In
// both, shape() fixes the trailer kind first, and with it how many axles take part. Corners come
// in pairs, even index left and odd index right, so the loops that step by two visit one axle at a
// time. Expected stabiliser and joint values come from rows of trailer_mech.txt, whose first
// column names the kind of row and whose later columns hold inputs, then results.
double snum(const std::string& s)
{
    return std::strtod(s.c_str(), nullptr);
}

class TrailerSusp : public TrailerTest {
protected:
    /* Linear kinematics, spring and stabiliser on the three suspensions. */
    void sixWheelDataSet()
    {
        for (const char* S : {"SuspF", "SuspR", "SuspM"}) {
            const std::string s = S;
            set((s + ".Spring").c_str(), "30000");
            set((s + ".Spring.l0").c_str(), "0.3");
            set((s + ".Stabi").c_str(), "10000");
            set((s + ".Damp_Push").c_str(), "1000");
            set((s + ".Damp_Pull").c_str(), "2000");
            set((s + ".Kin.Kind").c_str(), "Linear");
            set((s + ".Com.N").c_str(), "0");
        }
    }
    /* Corners whose generalized forces come only from the stabiliser: q0 of its own end and the
     * mirror's coordinate q1 both move the stabiliser by one. */
    static void stabiOnly(tSuspCorner& c, double l, double ext)
    {
        // With this stiffness, lengths of 0.01 on the left and 0.03 on the right give 10000 * 0.02
        // = 200 N, positive on the left and negative on the right.
        c.stabi.coef = 10000.0;
        c.stabi.amplify = 1.0;
        c.tot[SUSP_LSTABI] = l;
        c.stabi.frcExt = ext;
        c.coordFlags = SUSP_COORD_Q0 | SUSP_COORD_Q1;
        c.dq[0][SUSP_LSTABI] = 1.0;
        c.dq[1][SUSP_LSTABI] = 1.0;
    }
};

TEST_F(TrailerSusp, NewRegistersTheCarrierFramesOfBothTrailersInWheelOrder)
{
    sixWheelDataSet();
    const char* names[2][6] = {
        {"Trailer_Fr2FL", "Trailer_Fr2FR", "Trailer_Fr2RL", "Trailer_Fr2RR", "Trailer_Fr2ML",
         "Trailer_Fr2MR"},
        {"Trailer2_Fr2FL", "Trailer2_Fr2FR", "Trailer2_Fr2RL", "Trailer2_Fr2RR",
         "Trailer2_Fr2ML", "Trailer2_Fr2MR"}};
    // Both trailers stay registered side by side, so the prefix picked by Index has to keep their
    // frame names apart.
    for (tTrailerModel* tr : {&trailer, &trailer2}) {
        shape(*tr, TrailerModel_Semi_3Axle);
        LogCatcher log;
        ASSERT_EQ(TrSusp_New(inf, tr), 0) << LogCatcher::text();
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(BodyFrame_Find(names[tr->Index][i], 0, 0), &tr->Corner[i]->frame) << i;
        // Corners 4 and 5 take their values from the SuspM keys; checking one value on each side
        // shows that left and right are both filled from the axle's data.
        EXPECT_EQ(tr->Corner[4]->stabi.coef, 10000.0);
        EXPECT_EQ(tr->Corner[5]->spring.offset, 0.3);
        EXPECT_EQ(tr->SuspExtFrcs, nullptr);
        EXPECT_EQ(TrSusp_CalcKin(tr, 0.001), 0);
    }
    /* the buffer offset search runs the trailer axle's kinematics */
    set("SuspM.Buf_Push.tz0", "0.02");
    // A fresh catcher, so that only messages of the offset search below are looked at.
    LogCatcher log;
    double off = -1.0;
    SuspFrcEl_ReadTz0(inf, &off, "SuspM.Buf_Push", trailer.Corner[4]);
    EXPECT_FALSE(log.has("Can't detect")) << LogCatcher::text();
}

TEST_F(TrailerSusp, NewStopsAtTheFirstFailingStep)
{
    struct Case {
        const char* key;
        const char* value;
        const char* msg;
    };
    const Case cases[] = {
        {"SuspR.Spring", "-5", "Negative stiffness is set for 'SuspR.Spring'"},
        {"SuspM.Kin.Kind", "NoSuchKinematics", "NoSuchKinematics"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.key);
        // Restarting the fixture by hand gives each case a new data set and new trailers. The
        // calls stay balanced, because the framework's own SetUp precedes the loop and its
        // TearDown follows it.
        TearDown();
        SetUp();
        // This has to come before the case's own key: it writes SuspR.Spring and SuspM.Kin.Kind
        // itself and would overwrite the bad value.
        sixWheelDataSet();
        set(k.key, k.value);
        shape(trailer, TrailerModel_Semi_3Axle);
        LogCatcher log;
        EXPECT_EQ(TrSusp_New(inf, &trailer), -1);
        EXPECT_TRUE(log.has(k.msg)) << LogCatcher::text();
        /* no later step ran: no frames, no other force elements */
        EXPECT_EQ(BodyFrame_Find("Trailer_Fr2FL", 0, 0), nullptr);
        EXPECT_EQ(trailer.Corner[0]->dampPush.amplify, 0.0);
    }
}

// Only the return value matters here: neither stub writes to the kinematics interfaces, so
// differences in the corners come from how far TrSusp_CalcKin got.
int failingKin(void*, tSuspKnCIF*, tSuspKnCIF*, double)
{
    return -1;
}
int quietKin(void*, tSuspKnCIF*, tSuspKnCIF*, double)
{
    return 0;
}

TEST_F(TrailerSusp, KinematicsStopsAtTheFirstFailingAxle)
{
    shape(trailer, TrailerModel_Semi_3Axle);
    // The middle of three axles fails, so there is one axle before it and one after it. Slots are
    // numbered from 1, hence the index MODEL_SLOT_CALC - 1.
    for (int a = 0; a < 3; a++) {
        tSuspKnCModel m {};
        m.A.Slot[MODEL_SLOT_CALC - 1].Func =
            reinterpret_cast<tModelFunc>(a == 1 ? &failingKin : &quietKin);
        m.DoubleSided = 1;
        SuspKnC_AddModel(trailer.Axle[a], &m, 1);
    }
    EXPECT_EQ(TrSusp_CalcKin(&trailer, 0.001), -1);
    /* no corner kinematics in that step: the carrier rotations are still cleared */
    for (tSuspCorner* c : trailer.Corner)
        EXPECT_EQ(c->rotRel[0], 0.0) << c->index;
    // The local model is out of scope by now, so the function is exchanged in the axle's own list.
    trailer.Axles[1].KinModels.entries[0].A.Slot[MODEL_SLOT_CALC - 1].Func =
        reinterpret_cast<tModelFunc>(&quietKin);
    EXPECT_EQ(TrSusp_CalcKin(&trailer, 0.001), 0);
    // A completed step leaves 1 here although the stub computed nothing, which tells it from the 0
    // left by the aborted step.
    for (tSuspCorner* c : trailer.Corner)
        EXPECT_EQ(c->rotRel[0], 1.0) << c->index;
}

TEST_F(TrailerSusp, StabiliserForcesAgainstTheOracle)
{
    shape(trailer, TrailerModel_Semi_3Axle);
    int n = 0;
    // Columns 1 to 8 are left and right pairs of stiffness, amplification, length and external
    // force; 9 and 10 are the expected forces, 11 and 12 the totals.
    for (const auto& r : fixtureRows("trailer_mech.txt")) {
        if (r[0] != "stabi")
            continue;
        n++;
        // The same row is loaded on all three axles, so an axle that is skipped or mixed up with
        // another one fails.
        for (int l = 0; l < 6; l += 2) {
            tSuspCorner& L = *trailer.Corner[l];
            tSuspCorner& R = *trailer.Corner[l + 1];
            L.stabi.coef = snum(r[1]);
            R.stabi.coef = snum(r[2]);
            L.stabi.amplify = snum(r[3]);
            R.stabi.amplify = snum(r[4]);
            L.tot[SUSP_LSTABI] = snum(r[5]);
            R.tot[SUSP_LSTABI] = snum(r[6]);
            L.stabi.frcExt = snum(r[7]);
            R.stabi.frcExt = snum(r[8]);
        }
        TrSusp_CalcFrcElems(&trailer, 0.001);
        for (int l = 0; l < 6; l += 2) {
            // Relative for large forces and absolute near zero: an expected 200 N allows about
            // 2e-7 N. The left force sets the tolerance for all four values.
            const double tol = 1e-9 * (1.0 + std::abs(snum(r[9])));
            EXPECT_NEAR(trailer.Corner[l]->stabi.frc, snum(r[9]), tol);
            EXPECT_NEAR(trailer.Corner[l + 1]->stabi.frc, snum(r[10]), tol);
            EXPECT_NEAR(trailer.Corner[l]->stabi.frcTot, snum(r[11]), tol);
            EXPECT_NEAR(trailer.Corner[l + 1]->stabi.frcTot, snum(r[12]), tol);
        }
    }
    // Without this count, a fixture file lacking stabiliser rows would pass with nothing compared.
    EXPECT_GE(n, 2);
}

TEST_F(TrailerSusp, CouplingAndAxleForcesOnlyOnTheAxlesThatExist)
{
    shape(trailer, TrailerModel_Semi_1Axle);
    // All six corners are primed, including the four that a one-axle trailer does not use, so
    // their zeros further down show that they were skipped and not merely without input.
    for (int i = 0; i < 6; i++) {
        stabiOnly(*trailer.Corner[i], i % 2 ? 0.03 : 0.01, 0.0);
        // Half a unit instead of one keeps the mirror's share distinguishable from the corner's
        // own: 200 N gives 200 for q0 but 100 for q1.
        trailer.Corner[i]->dq[1][SUSP_LSTABI] = 0.5;
    }
    trailer.Corner[0]->dq[0][SUSP_TZ] = 2.0;   /* the right corner keeps tz_dq0 exactly 0 */
    TrSusp_CalcFrcElems(&trailer, 0.001);
    const tSuspCorner& L = *trailer.Corner[0];
    const tSuspCorner& R = *trailer.Corner[1];
    /* own q0 share plus the mirror's q1 share: +200 - 100 on the left, the reverse on the right */
    EXPECT_NEAR(L.GenFrc[1], 100.0, 1e-9);
    EXPECT_NEAR(R.GenFrc[1], -100.0, 1e-9);
    EXPECT_NEAR(L.GenFrc[0], 100.0, 1e-9);
    EXPECT_NEAR(R.GenFrc[0], -100.0, 1e-9);
    // The generalized force is divided by tz_dq0: 100 / 2 = 50. On the right that derivative is 0,
    // and the force is taken over undivided.
    EXPECT_NEAR(L.AxleFrc, 50.0, 1e-9);
    EXPECT_EQ(R.AxleFrc, R.GenFrc[0]);
    for (int i = 2; i < 6; i++) {
        const tSuspCorner& c = *trailer.Corner[i];
        EXPECT_EQ(c.stabi.frc, 0.0) << i;
        EXPECT_EQ(c.GenFrc[0], 0.0) << i;
        EXPECT_EQ(c.AxleFrc, 0.0) << i;
    }

    /* a coupling that uses the other corner's value as it was before the additions */
    shape(trailer, TrailerModel_Semi_3Axle);
    for (int i = 0; i < 6; i++) {
        // The totals become 200 + 15 = 215 on the left and -200 - 40 = -240 on the right. As q0
        // has no share of its own here, each side ends up with exactly the other's total.
        stabiOnly(*trailer.Corner[i], i % 2 ? 0.03 : 0.01, i % 2 ? -40.0 : 15.0);
        trailer.Corner[i]->dq[0][SUSP_LSTABI] = 0.0;   /* q0 moves no element */
    }
    TrSusp_CalcFrcElems(&trailer, 0.001);
    for (int l = 0; l < 6; l += 2) {
        EXPECT_NEAR(trailer.Corner[l]->GenFrc[0], -240.0, 1e-9) << l;
        EXPECT_NEAR(trailer.Corner[l + 1]->GenFrc[0], 215.0, 1e-9) << l;
        EXPECT_EQ(trailer.Corner[l + 1]->AxleFrc, trailer.Corner[l + 1]->GenFrc[0]);
    }
}

TEST_F(TrailerSusp, DrawbarJointTorquesAgainstTheOracle)
{
    for (const auto& r : fixtureRows("trailer_mech.txt")) {
        if (r[0] != "joint")
            continue;
        for (int kind : {TrailerModel_Drawbar_2Axle, TrailerModel_Drawbar_3Axle}) {
            shape(trailer, kind);
            // Pivot and drawbar joint get identical inputs, stiffness, damping, angle and rate, so
            // a single expected torque serves both.
            trailer.Pvt.Joint.c = trailer.Drw.Joint.c = snum(r[1]);
            trailer.Pvt.Joint.k = trailer.Drw.Joint.k = snum(r[2]);
            trailer.Pvt.rz = trailer.Drw.ry = snum(r[3]);
            trailer.Pvt.rzv = trailer.Drw.ryv = snum(r[4]);
            TrSusp_CalcFrcElems(&trailer, 0.001);
            const double tol = 1e-9 * (1.0 + std::abs(snum(r[5])));
            EXPECT_NEAR(trailer.Pvt.Trq, snum(r[5]), tol);
            EXPECT_NEAR(trailer.Drw.Trq, snum(r[5]), tol);
        }
    }
    /* a semi-trailer leaves the joint torques alone */
    shape(trailer, TrailerModel_Semi_3Axle);
    // An arbitrary non-zero marker: a torque that was computed or cleared would no longer read 7.
    trailer.Pvt.Trq = trailer.Drw.Trq = 7.0;
    TrSusp_CalcFrcElems(&trailer, 0.001);
    EXPECT_EQ(trailer.Pvt.Trq, 7.0);
    EXPECT_EQ(trailer.Drw.Trq, 7.0);
}

/* An external model that answers each length with ten times it and fails. */
int tenTimesAndFail(void*, void* vIF, double)
{
    auto* IF = static_cast<tSuspExtFrcsIF*>(vIF);
    // Fills each wheel slot of the interface, also those beyond the trailer's wheels, so the copy
    // back has to limit itself.
    for (int i = 0; i < SUSPEXTFRCS_NWHEELS; i++) {
        IF->FrcSpring[i] = 10.0 * IF->lSpring[i];
        IF->FrcDamp[i] = 10.0 * IF->vDamp[i];
        IF->FrcBuf[i] = 10.0 * IF->lBuf[i];
        IF->FrcStabi[i] = 10.0 * IF->vStabi[i];
    }
    // Deliberately not -1, to show that the caller turns a model's failure into its own return
    // value.
    return -3;
}

TEST_F(TrailerSusp, ExternalForcesExchange)
{
    shape(trailer, TrailerModel_Semi_2Axle);
    for (tSuspCorner* c : trailer.Corner)
        c->spring.frcExt = c->damp.frcExt = c->buf.frcExt = c->stabi.frcExt = 7.0;
    // With no model attached both calls answer 1 and leave the external forces alone, so the four
    // sevens still add up to 28.
    EXPECT_EQ(TrSusp_ExtFrcsIn(&trailer), 1);
    EXPECT_EQ(TrSusp_ExtFrcsCalc(&trailer, 0.001), 1);
    for (tSuspCorner* c : trailer.Corner)
        EXPECT_EQ(c->spring.frcExt + c->damp.frcExt + c->buf.frcExt + c->stabi.frcExt, 28.0);

    tSuspExtFrcs model {};
    model.present = 1;
    model.Ops.Slot[MODEL_SLOT_CALC - 1].Func = reinterpret_cast<tModelFunc>(tenTimesAndFail);
    // A marker for stale forces: the input step must zero it for the four wheels in use and may
    // not touch the rest.
    for (int k = 0; k < SUSPEXTFRCS_NWHEELS; k++)
        model.IF.FrcSpring[k] = 99.0;
    trailer.SuspExtFrcs = &model;
    for (int i = 0; i < 6; i++) {
        tSuspCorner& c = *trailer.Corner[i];
        // Spring and buffer hand over lengths, damper and stabiliser velocities. The factors 0.1
        // to 0.4 differ so that a mixed-up channel shows: wheel 1 expects 2, 4, 6 and 8.
        c.tot[SUSP_LSPRING] = 0.1 * (i + 1);
        c.velTot[SUSP_LDAMP] = 0.2 * (i + 1);
        c.tot[SUSP_LBUF] = 0.3 * (i + 1);
        c.velTot[SUSP_LSTABI] = 0.4 * (i + 1);
    }
    EXPECT_EQ(TrSusp_ExtFrcsIn(&trailer), 0);
    EXPECT_EQ(model.IF.FrcSpring[3], 0.0);
    EXPECT_EQ(model.IF.FrcSpring[4], 99.0);   /* beyond the wheels of the kind */
    EXPECT_EQ(model.IF.lSpring[3], trailer.Corner[3]->tot[SUSP_LSPRING]);
    EXPECT_EQ(TrSusp_ExtFrcsCalc(&trailer, 0.001), -1);
    for (int i = 0; i < 4; i++) {   /* copied back although the Calc failed */
        const tSuspCorner& c = *trailer.Corner[i];
        EXPECT_NEAR(c.spring.frcExt, 1.0 * (i + 1), 1e-12);
        EXPECT_NEAR(c.damp.frcExt, 2.0 * (i + 1), 1e-12);
        EXPECT_NEAR(c.buf.frcExt, 3.0 * (i + 1), 1e-12);
        EXPECT_NEAR(c.stabi.frcExt, 4.0 * (i + 1), 1e-12);
    }
    EXPECT_EQ(trailer.Corner[4]->spring.frcExt, 7.0);
    // The model lives on this function's stack while the trailer belongs to the fixture, so the
    // pointer must not outlast the test body.
    trailer.SuspExtFrcs = nullptr;
}

} // namespace

/*
 * The readable listing of a driver parameter record (ZORDrv_ParamPrint): fixed sections, every
 * line through ZORDrv_Log at level 10, values converted back to the units named in the labels.
 * Runs at initialisation only.
 */
#include "driver/lib/ZORDrvParam.h"

#include "driver/lib/ZORDrvLog.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// Turns one parameter record into log text, section by section, without changing the record.
// Single values go through value or yesNo and tables through column. A few rows that fit neither
// shape call ZORDrv_Log directly, and each call produces one log line. Speeds, angles and engine
// speeds are multiplied by the factors below only while printing, and table counts are clamped to
// their array limits before any element is read. The lateral and longitudinal blocks shrink to one
// sentence when switched off, while the later sections are printed regardless.
constexpr double kToKmh = 3.6;
// Radians to degrees, 180/pi: 0.5 rad prints as 28.6479 with %g. It also serves for rad/s, rad/s^2
// and rad/s^3, because the time unit stays the same.
constexpr double kToDeg = 57.29577951;
// Angular velocity in rad/s to revolutions per minute, 60/(2*pi): 300 rad/s becomes 2864.79, which
// the %7.0f tables show as 2865.
constexpr double kToRpm = 9.549296586;

// Hands finished text over as an argument, never as the format. Some tables end in the unit "%",
// which would otherwise be read as the start of a conversion.
void line(const char* text)
{
    ZORDrv_Log(10, "%s", text);
}

/* Two blanks, the label, blanks up to column 38, the value. */
void value(const char* label, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Formats the value first and pads the label afterwards, so one call can carry several values,
// such as the two gear numbers or the three map factors. The printf attribute on the declaration
// lets the compiler check the arguments against fmt; keep it when changing the signature.
void value(const char* label, const char* fmt, ...)
{
    char v[256];
    va_list ap;
    va_start(ap, fmt);
    // Bounded by the buffer: a value text longer than 255 characters, for instance a long
    // identification string, is cut and still terminated.
    vsnprintf(v, sizeof v, fmt, ap);
    va_end(ap);
    // The width 36 pads but does not cut. "min time difference to target vehicle" has 37
    // characters, so its value starts one place further right, directly after the label.
    ZORDrv_Log(10, "  %-36s%s", label, v);
}

// Any non-zero flag counts as yes, negative numbers included. Callers that need a stricter or
// inverted meaning pass a comparison or a negation instead.
void yesNo(const char* label, int flag)
{
    value(label, "%s", flag ? "yes" : "no");
}

/* One table column: the label, one value per row in the given form, the unit. */
template <typename T>
void column(const char* label, const T* values, int n, double factor, const char* form, const char* unit)
{
    std::string s = std::string("  ") + label;
    // The test is needed because size() is unsigned: for a label such as "Rough road distance of
    // junction entry", 39 characters with the blanks, 38 - s.size() would wrap to a huge count and
    // append would throw.
    if (s.size() < 38)
        s.append(38 - s.size(), ' ');
    char v[64];
    for (int i = 0; i < n; i++) {
        // The cast makes every element a double, so form must hold exactly one floating-point
        // conversion, even for integer arrays. The compiler cannot check this, since form is not a
        // literal here. Each form ends in a blank, which separates the last value from the unit.
        std::snprintf(v, sizeof v, form, (double)values[i] * factor);
        s += v;
    }
    s += unit;
    line(s.c_str());
}

void section(const char* title)
{
    line("");
    line(title);
}

}  // namespace

// p must point to a filled record, as it is dereferenced without a check. The sequence of calls is
// the layout of the listing, so moving a call moves its line. Plain values are printed as stored,
// even where a count derived from them is limited for a table.
void ZORDrv_ParamPrint(const tZORDrvParam* p)
{
    line("");
    line("*** ZORDriver - Parameters ********************************************");
    line("");
    line("* Control information");
    value("Operating mode:", "%d", p->OperatingMode);
    value("Checking Interface Data:", "%d", p->CheckIFData);
    value("Accepted time steps known:", "%d", p->AccTStep);
    value("Storing sdc and sdv:", "%d", p->OutSdcv);
    value("Vehicle Class (0=Car,1=Truck,2=MC)", "%d", p->VehicleClass);
    value("Beginning of driver activities:", "%g s", p->tStartActivity);

    section("* Course selection");
    value("Identify End of Course:", "%d", p->IdentifyEndofCourse);
    value("Lap Driving:", "%d", p->LapDriving);
    value("Corner cutting coefficient:", "%g", p->CornerCutCoef);
    value("Apex shifting coefficient:", "%g", p->ApexShiftCoef);
    value("Corner roundness coefficient:", "%g", p->CornerRoundCoef);
    value("Course shape coefficient:", "%g", p->CourseShapeCoef);
    value("Pylon shift forward coefficient:", "%g", p->PylonShiftFdCoef);
    value("Pylon shift back coefficient:", "%g", p->PylonShiftBkCoef);
    value("Only for ZOR-ROAD: LaneLineCoef", "%g", p->LaneLineCoef);

    section("* Lateral dynamics");
    // A disabled lateral part replaces all its values by one sentence; nothing from p->Lat is
    // printed then.
    if (p->Lat.Disabled) {
        line("  disabled, no controlling, only minimum calculations.");
    } else {
        value("Calculation of steering torque:", "%d", p->Lat.SteerByTorque);
        value("Rider Roll Typ on Motorcycle:", "%d", p->Lat.RiderRollType);
        value("Allow drive against course:", "%d", p->Lat.TolDriveContraCourse);
        value("Tolerated deviation:", "%g m", p->Lat.DevMax);
        value("Reaction time:", "%g s", p->Lat.tReact);
        value("Reaction deviation:", "%g m", p->Lat.DevProReact);
        value("Dwell at steering amplitude", "%g s", p->Lat.tDwell);
        value("Steering ampl. for hand over hand", "%g deg", p->Lat.StAHandOverHand * kToDeg);
        value("Duration for hand over hand", "%g s", p->Lat.tHandOverHand);
        value("Accuracy coefficient", "%g", p->Lat.AccuracyCoef);
        value("Sensitivitiy on steering request", "%g", p->Lat.StTrqRequestSensitivity);
        value("Compensation coef. steering request", "%g", p->Lat.StTrqRequestCompCoef);
    }

    section("* Longitudinal dynamics");
    // This branch covers more than p->Long: powertrain kind, gearbox kind and all the p->DecShift
    // values are also left out when the longitudinal part is inactive.
    if (!p->Long.Active) {
        line("  inactive, no data used; gas, brake, clutch, gear not changed.");
    } else {
        // Limits the count to 0..ZORDrv_nGGExpMax, so -1 gives empty rows and an oversized count
        // stops at the array limit. The three rows share it because entry i of each belongs to the
        // same speed. %g has no fixed width, so match entries by order, not by position.
        const int nGG = p->Long.nGGExp < 0 ? 0 : (p->Long.nGGExp > ZORDrv_nGGExpMax ? ZORDrv_nGGExpMax : p->Long.nGGExp);
        column("G-G - Diagram: Speed dependency", p->Long.GGExp_v, nGG, kToKmh, "   %g ", "km/h");
        column("G-G - Diagram: Exp. for accel.", p->Long.GGExp_Acc, nGG, 1, "   %g ", "");
        column("G-G - Diagram: Exp. for braking", p->Long.GGExp_Brake, nGG, 1, "   %g ", "");
        yesNo("Traction Control active:", p->Long.TractionControl);
        yesNo("Using accelerations over speed:", p->Long.UseAccOSpeed);
        value("Driving with max. speed:", "%d", p->Long.DrivMaxSpeed);
        value("Speed profile out of the road:", "%d", p->Long.SpeedFromRoad);
        value("Lateral Inclination out of the road:", "%d", p->Long.LatInclFromRoad);
        value("Cruising speed:", "%g km/h", p->Long.CruisingSpeed * kToKmh);
        value("Duration of changing accel.-brake:", "%g s", p->Long.dtAccBrake);
        value("Kind of Duration Usage", "%d", p->Long.dtAccBrakeKind);
        value("Maximal longitudinal acceleration:", "%g m/s^2", p->Long.axMax);
        value("Maximal longitudinal deceleration:", "%g m/s^2", p->Long.axMin);
        value("Maximal lateral      acceleration:", "%g m/s^2", p->Long.ayMax);
        value("Tolerated speed deviation:", "%g km/h", p->Long.DevMax * kToKmh);
        value("Reaction time:", "%g s", p->Long.tReact);
        value("Smooth coefficient", "%g", p->Long.SmoothCoef);
        value("Smooth throttle limit", "%g", p->Long.SmoothThrottleLimit);
        value("Accuracy coefficient", "%g", p->Long.AccuracyCoef);
        value("Road 3D reduction coefficient", "%g", p->Long.Road3DRedCoef);
        // Only the value 1 prints yes here; passing the field itself would turn any other non-zero
        // setting into yes as well.
        yesNo("Rally driver activated", p->Long.Rally_Active == 1);
        value("Rally: Brake Slip coefficient", "%g", p->Long.Rally_BrakeSlipCoef);
        value("Rally: Side Slip coefficient", "%g", p->Long.Rally_SideSlipCoef);
        value("Drive Cycle: coefficient", "%g", p->Long.DriveCycle_Coef);
        value("Drive Cycle: tolerance", "%g km/h", p->Long.DriveCycle_Tol * kToKmh);
        value("Drag Torque Braking activated", "%g", p->Long.DragTorqueBraking);
        value("SDV random speed amplitude", "%g km/h", p->Long.SDVRandom_A);
        value("SDV random speed frequency", "%g Hz", p->Long.SDVRandom_f);
        value("Powertrain kind:", "%d", p->PTKind);
        value("Gearbox kind:", "%d", p->GBKind);
        yesNo("BrakePark active:", p->DecShift.UseBrakePark);
        value("Number of forward gears:", "%d", p->DecShift.nFGears);
        value("Duration of shifting:", "%g s", p->DecShift.tSwitchGear);
        value("Asymmetry Coefficient shifting:", "%g", p->DecShift.tSwitchGear_asCoef);
        value("Asymmetry Coefficient downshifting:", "%g", p->DecShift.tSwitchGear_asCoef_down);
        value("Asymmetry Coefficient gear change:", "%g", p->DecShift.tSwitchGearChange_Coef);
        value("Min. stop time for neutral gear:", "%g s", p->DecShift.tSSNeutralGear);
        value("Idle engine speed:", "%g rpm", p->DecShift.nEngineIdle * kToRpm);
        // Unlike the other table counts, the lower limit is 1, so gear 1 is shown even if nFGears
        // is 0, while the line "Number of forward gears" above still prints the 0.
        int nG = p->DecShift.nFGears < 1 ? 1 : (p->DecShift.nFGears > ZORDrv_nGearMax ? ZORDrv_nGearMax : p->DecShift.nFGears);
        // Gear arrays are indexed by gear number, so + 1 skips element 0 and the first printed
        // value belongs to gear 1. With nG at its maximum the last element read is
        // [ZORDrv_nGearMax], so the arrays need that many elements plus one.
        column("Minimal engine speed:", p->DecShift.nEngMin + 1, nG, kToRpm, "   %7.0f ", "rpm");
        column("Maximal engine speed:", p->DecShift.nEngMax + 1, nG, kToRpm, "   %7.0f ", "rpm");
        column("Upshift at constant car velocity:", p->DecShift.nEngUp + 1, nG, kToRpm, "   %7.0f ", "rpm");
        column("Downshifting for acceleration:", p->DecShift.nEngDown + 1, nG, kToRpm, "   %7.0f ", "rpm");
    }

    section("* Learning");
    yesNo("Remember:", p->Learn.Remember);
    yesNo("Learn vehicle limits (OL):", p->Learn.VehicleLimits);
    yesNo("Learn controller dynamics:", p->Learn.ControllerDyn);
    // The field stores the opposite of the label, hence the negation: NoLaDy = 0 prints yes.
    yesNo("Learn lateral dynamics:", !p->Learn.NoLaDy);
    value("Learn maximal speed:", "%d", p->Learn.MaxSpeed);
    // Printed with %s, so the identification must be a terminated string. A percent sign inside it
    // does no harm, because the text is passed on as an argument.
    value("Knowledge identification:", "%s", p->Learn.KnowlIdent);
    value("Learn result identification:", "%s", p->Learn.ResultIdent);
    value("Kind of storing in knowledge file:", "%d", p->Learn.KnowlFlag);
    yesNo("Add. man. for driving close to X:", p->Learn.MinimizeYFlag);
    // Only the sign matters: negative means left, while zero and positive values both print right.
    value("worse side of asymmetric cars:", "%s", p->Learn.WeakSide < 0 ? "left" : "right");

    section("* Basic knowledge about the vehicle");
    value("Distance CoG - front axle:", "%g m", p->Vehicle.LenFront);
    value("Distance CoG - rear axle:", "%g m", p->Vehicle.LenRear);
    value("Width of the vehicle:", "%g m", p->Vehicle.Width);
    value("Total vehicle mass:", "%g kg", p->Vehicle.Mass);
    value("Yaw moment of inertia:", "%g kgm^2", p->Vehicle.Izz);

    section("* Knowledge");
    line("  Setup");
    value("Max. longitudinal jerk:", "%g m/s^3", p->Knowl.Vehicle.xJerkMax);
    value("Max. lateral jerk:", "%g m/s^3", p->Knowl.Vehicle.yJerkMax);
    value("Max. yaw jerk:", "%g deg/s^3", p->Knowl.Vehicle.psiJerkMax * kToDeg);
    value("T for acc. filter:", "%g s", p->Knowl.Vehicle.t_TPacc);
    value("Absolute max. vehicle speed:", "%g km/h", p->Knowl.Vehicle.LimitSpeed * kToKmh);
    value("Differential ratio:", "%g", p->Knowl.Vehicle.iDiff);
    value("Average wheel rolling radius:", "%g m", p->Knowl.Vehicle.rWheel);
    line("  lateral dynamics");
    // A reference, not a copy, used just to shorten the lines; ko and kv below work the same way
    // and are used again in the racing driver section.
    const auto& kl = p->Knowl.Lat;
    value("Max. side slip angle", "%g deg", kl.LimitSideSlip * kToDeg);
    value("Max. steering wheel angle", "%g deg", kl.StWhlAngleMax * kToDeg);
    value("Max. steering wheel velocity", "%g deg/s", kl.StWhlAngleVelMax * kToDeg);
    value("Max. steering wheel acceleration", "%g deg/s^2", kl.StWhlAngleAccMax * kToDeg);
    value("Max. steering torque", "%g Nm", kl.StWhlTorqueMax);
    value("Max. steering torque velocity", "%g Nm/s", kl.StWhlTorqueVelMax);
    value("Preview time lateral dynamics", "%g s", kl.tPreview);
    value("Vehicle yaw response time", "%g s", kl.tYawPro);
    value("Compensation of Steer Dyn.:", "%g s", kl.tPreDyn);
    value("Reinforcement fac. stw-torque:", "%g", kl.StWhlTorqueAmplify);
    value("Reinf. fac. StWhlTorqueAmplifyC", "%g", kl.StWhlTorqueAmplifyC);
    value("Reinf. fac. StWhlTorqueAmplifyV", "%g", kl.StWhlTorqueAmplifyV);
    value("Reinf. fac. RiderRollAmplify", "%g", kl.RiderRollAmplify);
    line("  longitudinal dynamics");
    const auto& ko = p->Knowl.Long;
    value("Min. duration of acc.-dec.", "%g s", ko.tActionMin);
    value("Time until starting", "%g s", ko.tStart);
    value("Compensation of idle engine dyn.", "%g s", ko.tPreStart);
    // An offset can use the same factor as an absolute engine speed, because the conversion is a
    // pure multiplication: 10 rad/s is 95.493 rpm either way.
    value("Engine speed offset for starting", "%g rpm", ko.StartRpmOffset * kToRpm);
    value("Shift. proc.: delay of throttle", "%g s", ko.dtSwitchGear);
    value("Max. accelerator position", "%g", ko.AccPosMax);
    value("Max. force on the brake pedal", "%g", ko.BrakePedalFMax);
    value("Max. force on the brake lever", "%g", ko.BrakeLeverFMax);
    value("Max. neg. throttle velocity", "%g 1/s", ko.ThrottleVelRelease);
    value("Max. pos. throttle velocity", "%g 1/s", ko.ThrottleVelPush);
    value("Max. neg. brake velocity", "%g 1/s", ko.BrakeVelRelease);
    value("Max. pos. brake velocity", "%g 1/s", ko.BrakeVelPush);
    value("Max. actuator acceleration", "%g 1/s^2", ko.ActuatorAccMax);
    value("Amplifiying throttle", "%g", ko.ThrottleAmp);
    value("Amplifiying brake", "%g", ko.BrakeAmp);
    value("Amplifiying clutch", "%g", ko.ClutchAmp);
    value("Rate of learning max. speed", "%g", ko.RaceLearnRate);
    value("Preview time long. acceleration:", "%g s", ko.tPreviewAcc);
    value("Preview time long. deceleration:", "%g s", ko.tPreviewBra);
    value("Compensation of Engine Dyn.:", "%g s", ko.tPreEngDyn);
    value("Compensation of Brake Dyn.:", "%g s", ko.tPreBraDyn);
    value("Dead time of Engine Dyn.:", "%g s", ko.tPreEngDead);
    value("Dead time of Brake Dyn.:", "%g s", ko.tPreBraDead);
    value("Throttle pedal free play:", "%g", ko.ThrottlePfP);
    value("Brake pedal free play:", "%g", ko.BrakePfP);
    line("  Ratio of forward gears:             gear no / ratio");
    const auto& kv = p->Knowl.Vehicle;
    // This gear count comes from the knowledge data and is independent of DecShift.nFGears, so the
    // two may differ. It is limited to 0..ZORDrv_nGearMax, and the loop runs from 1 because iFGear
    // is indexed by gear number.
    const int nF = kv.nFGear < 0 ? 0 : (kv.nFGear > ZORDrv_nGearMax ? ZORDrv_nGearMax : kv.nFGear);
    for (int g = 1; g <= nF; g++) {
        // Without Remember the ratios are marked as default values. Both formats put the gear
        // number after 38 characters, under the heading; keep that sum when changing the text.
        if (p->Learn.Remember)
            ZORDrv_Log(10, "                                      %d          %g", g, kv.iFGear[g]);
        else
            ZORDrv_Log(10, "    (default value)                   %d          %g", g, kv.iFGear[g]);
    }

    section("* vehicle characteristics");
    // The labels below say Knowl.Learn or K.Learn, but the values come from p->Learn, not from
    // p->Knowl.
    const auto& l = p->Learn;
    value("Knowl.Learn.JerkYRed", "%g", l.JerkYRed);
    // Four fixed entries starting at element 0, not a gear table, so there is no + 1 and no count
    // to limit. The factor 100 turns fractions into percent: 0.15 prints as 15.00.
    column("Knowl.Learn.PT_SlipMax", l.PT_SlipMax, 4, 100, "   %7.2f ", "%");
    value("Knowl.Learn.PT_Kind", "%d", l.PT_Kind);
    value("Knowl.Learn.PT_h_COG", "%g m", l.PT_h_COG);
    value("Knowl.Learn.nIdle", "%g rpm", l.nEngineIdle * kToRpm);
    value("Knowl.Learn.nEngMax", "%g rpm", l.nEngineMax * kToRpm);
    value("Knowl.Learn.vIdle", "%g km/h", l.vIdle * kToKmh);
    value("Knowl.Learn.vMax", "%g km/h", l.vMax * kToKmh);
    value("data of 2. and 3. gear:", "%d %d", l.G2GearNo, l.G3GearNo);
    value("K.Learn.vG2nEng025", "%g km/h", l.vG2nEng025 * kToKmh);
    value("K.Learn.vG2nEng075", "%g km/h", l.vG2nEng075 * kToKmh);
    value("K.Learn.axBra_vG2nEng05", "%g m/s^2", l.axBra_vG2nEng05);
    value("K.Learn.axAccG2", "%g m/s^2", l.axAccG2);
    value("K.Learn.axDragG1", "%g m/s^2", l.axDragG1);
    value("K.Learn.tYawPro_YawAcc", "%g deg/s^2", l.tYawPro_YawAcc * kToDeg);
    value("K.Learn.tyawpro_StWhlA", "%g deg", l.tYawPro_StWhlA * kToDeg);
    // One limited count serves all the learned gear tables below, which makes their columns line
    // up by gear. Each starts at element 1, like the shift tables above.
    const int nL = l.nLearn < 0 ? 0 : (l.nLearn > ZORDrv_nGearMax ? ZORDrv_nGearMax : l.nLearn);
    column("K.Learn.vnEng05", l.vnEng05 + 1, nL, kToKmh, "   %7.2f ", "km/h");
    column("Knowl.Learn.axAccMax", l.axAccMax + 1, nL, 1, "   %7.2f ", "m/s^2");
    // Watts to kilowatts: 85000 prints as 85.00.
    column("Knowl.Learn.PEngMax (net)", l.Engine.PwrMax + 1, nL, 0.001, "   %7.2f ", "kW");
    column("Knowl.Learn.N_PEngMax", l.Engine.nPwrMax + 1, nL, kToRpm, "   %7.2f ", "rpm");
    column("Knowl.Learn.MEngMax (net)", l.Engine.TrqMax + 1, nL, 1, "   %7.2f ", "Nm");
    column("Knowl.Learn.N_MEngMax", l.Engine.nTrqMax + 1, nL, kToRpm, "   %7.2f ", "rpm");
    column("Knowl.Learn.NEngMin (S)", l.nEngine.MaxSpeedMin + 1, nL, kToRpm, "   %7.2f ", "rpm");
    column("Knowl.Learn.NEngMax (S)", l.nEngine.MaxSpeedMax + 1, nL, kToRpm, "   %7.2f ", "rpm");
    column("Knowl.Learn.NEngMin (N)", l.nEngine.StandardMin + 1, nL, kToRpm, "   %7.2f ", "rpm");
    column("Knowl.Learn.NEngMax (N)", l.nEngine.StandardMax + 1, nL, kToRpm, "   %7.2f ", "rpm");
    value("Knowl.Learn.NoLearnNEng_S", "%d", l.NoLearnNEng_S);
    column("Knowl.Learn.ayMax", l.ayMax + 1, nL, 1, "   %7.2f ", "m/s^2");
    column("Knowl.Learn.StWhlA_ayMax", l.StWhlA_ayMax + 1, nL, kToDeg, "   %7.2f ", "deg");

    section("* Racing Driver");
    line("  Maximum combined slip of all tyres:");
    // Limits the slip tables to 0..ZORDrv_nSlipMax. They start at element 0, since they are
    // ordered by speed point and not by gear.
    const int nS = ko.nSlipMax < 0 ? 0 : (ko.nSlipMax > ZORDrv_nSlipMax ? ZORDrv_nSlipMax : ko.nSlipMax);
    column("Maximum slip: Speed dependency", ko.SlipMax_v, nS, kToKmh, "   %7.2f ", "km/h");
    column("Maximum longitudinal slip", ko.SlipMax_Long, nS, 100, "   %7.2f ", "%");
    // Lateral slip is scaled as an angle, whereas the longitudinal row above is a fraction shown
    // in percent: 0.1 prints as 5.73 deg here but as 10.00 % there.
    column("Maximum lateral slip", ko.SlipMax_Side, nS, kToDeg, "   %7.2f ", "deg");
    value("Map factors: ax: Acc|Bra | ay", "%g %g %g", kv.Aero.Factor_axAccel, kv.Aero.Factor_axDecel,
          kv.Aero.Factor_ay);
    line("  Maximal vehicle dynamics: ");
    const int nA = kv.Aero.n < 0 ? 0 : (kv.Aero.n > ZORDrv_nAeroMax ? ZORDrv_nAeroMax : kv.Aero.n);
    // Zero and negative counts both end up here; the loop below then does not run, so this line
    // stands in for the rows.
    if (nA == 0)
        line("                                      no values");
    // One line per speed point, unlike the tables made by column: speed in km/h, then the
    // acceleration, deceleration and lateral limits as stored.
    for (int i = 0; i < nA; i++)
        ZORDrv_Log(10, "  %8.2f %8.2f %8.2f %8.2f", kv.Aero.v[i] * kToKmh, kv.Aero.axAccel[i],
                   kv.Aero.axDecel[i], kv.Aero.ay[i]);

    section("* Junctions");
    // Only the tables use the limited count. The next line prints Junction.No itself, so a number
    // above ZORDrv_nJunctionMax stays visible although fewer entries follow.
    const int nJ = p->Junction.No < 0 ? 0 : (p->Junction.No > ZORDrv_nJunctionMax ? ZORDrv_nJunctionMax : p->Junction.No);
    value("Number of handled junctions", "%d", p->Junction.No);
    value("Driving in lap mode", "%d", p->Junction.LapDriving);
    column("Direction of changing", p->Junction.Dir, nJ, 1, "   %7.0f ", "");
    column("Rough road distance of junction entry", p->Junction.s_in, nJ, 1, "   %7.0f ", "m");
    column("Rough road distance of junction exit", p->Junction.s_out, nJ, 1, "   %7.0f ", "m");
    // Ends the starred frame opened by the title line; the traffic values are still printed after
    // it.
    line("************************************************************************");

    section("  Traffic: ");
    value("min time difference to target vehicle", "%g s", p->Traffic.TimeGapMin);
    value("max time difference to target vehicle", "%g s", p->Traffic.TimeGapMax);
    value("min distance (at stand still)", "%g m", p->Traffic.DistMin);
    value("max distance (at high speed)", "%g m", p->Traffic.DistMax);
    value("Coefficient for smoothened drive style", "%g", p->Traffic.EcoCoef);
    value("Rate of overtaking", "%g", p->Traffic.Overtake_Rate);
    value("Speed difference for overtaking", "%g km/h", p->Traffic.Overtake_dSpeedMin * kToKmh);
    value("Overtaking over multiple lanes", "%d", p->Traffic.Overtake_Multilane);
}

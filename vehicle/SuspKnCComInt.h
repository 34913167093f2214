/*
 * What the compliance kinds over force inputs share: the common start of New, the selection of
 * output coordinates from "Data.Name", the factor tables, the rotation-order conversion of a
 * value vector and the 0.01 s output lag. Internal to the kinematics-and-compliance sources.
 */
#ifndef KS_VEHICLE_SUSPKNCCOMINT_H
#define KS_VEHICLE_SUSPKNCCOMINT_H

#include "vehicle/SuspKnC.h"

#include <cstdlib>
#include <string>

namespace knccom {

/* Registers one descriptor (version 1) under every name in class SuspKnC_Com; 0 or -1. */
int registerCom(const char* const* names, int n, tSuspKnCNewFunc fNew, tSuspKnCCalcFunc fCalc,
                tSuspKnCDeleteFunc fDelete);

/* Mirror signs of the ten coordinates and of the seven force inputs. */
extern const int SignOut[SUSP_NKIN];
extern const int SignIn[SUSPKNC_NFRC];

/* Kind texts of the message heads. */
constexpr const char* TextCoeffConst = "Suspension KnC 'CoeffConst'";
constexpr const char* TextCoeff1D = "Suspension KnC 'Coeff1D'";
constexpr const char* TextDisplaceLin = "Suspension KnC 'DisplaceLin'";
constexpr const char* TextDisplace1D = "Suspension KnC 'Displace1D'";
constexpr const char* TextDisplace2D = "Suspension KnC 'Displace2D'";

int errorCount();

/* "<kind text> <corner name>" */
std::string head(const char* kindText, int corner);

/* Writes FrcFrame (Fr1: 2, Fr2: 0) and reads the side configuration. false when the valid side
 * excludes the corner (no message) or the rotation order is refused (logged under head). */
bool start(tInfo* inf, tSuspKnCCfg* cfg, const char* P, int fr1, const std::string& head,
           tSuspKnCSideCfg& side);

/* Gives every force input the sign of the output alone and reverses the arguments whose own
 * sign flips under mirroring: the displacement kinds reflect the whole situation. */
void setReflectSigns(tSuspKnCSideCfg& side);

/* Which data column feeds which coordinate. */
struct Selection {
    int nWords = 0;                 /* words of Data.Name: the column count of the tables */
    int col[SUSP_NKIN];             /* column of coordinate k, -1 unselected */
    int nOut = 0;
    int out[SUSP_NKIN];             /* the selected coordinates, ascending */
    bool hasRot = false;            /* one of rx, ry, rz selected */
};
/* false after "No coordinate selected". */
bool readSelection(tInfo* inf, const tSuspKnCSideCfg& side, const std::string& head,
                   Selection& sel);

/* A one-row factor table over the columns into fac[k] of the selected k. More rows: false, and
 * the message when complain is set; the factors stay as they were. */
bool readFactors(tInfo* inf, const std::string& key, const Selection& sel, double fac[SUSP_NKIN],
                 const std::string& head, bool complain);

/* With "zyx", converts the rotation triple of a value vector indexed by coordinate; angles
 * not selected count as 0 (their converted values are then not used). */
inline void convertRot(const tSuspKnCSideCfg& side, const Selection& sel, double v[SUSP_NKIN])
{
    if (side.RotOrder == SUSP_ROT_ZYX && sel.hasRot)
        SuspKnC_RotZyxToZxy(v + SUSP_RX);
}

/* A table read by the parameter layer, freed on leaving. */
struct Table {
    double* p = nullptr;
    int rows = 0;
    Table() = default;
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    ~Table() { std::free(p); }
    /* row r, column c of a column-ordered table */
    double at(int r, int c) const { return p[static_cast<size_t>(c) * rows + r]; }
};

constexpr double LagTime = 0.01;   /* s */

/* One lag step; the new state. */
inline double lag(double& state, double target, double dt)
{
    state += (target - state) * dt / (dt + LagTime);
    return state;
}

} // namespace knccom

#endif

/*
 * Inside the Mapping engine: owning handles of its maps and the builders of its torque map (the
 * text map and the generated drag/full-load map), shared by the kind's New, its tests and the
 * fuzz target of the text reader. The builders run in the start thread only; they log their own
 * failures (class EC_Init) under the kind's message prefix.
 */
#ifndef KS_POWERTRAIN_COMPONENTS_PTENGINEMAPPINGINT_H
#define KS_POWERTRAIN_COMPONENTS_PTENGINEMAPPINGINT_H

#include "numerics/LinMap.h"

#include <memory>
#include <string>
#include <vector>

struct tInfo;

struct ptLinMapFree {
    void operator()(LinMap* m) const { LinMap_Delete(m); }
};
struct ptLinMap2DFree {
    void operator()(LinMap2D* m) const { LinMap2D_Delete(m); }
};
using tPTMap = std::unique_ptr<LinMap, ptLinMapFree>;
using tPTMap2D = std::unique_ptr<LinMap2D, ptLinMap2DFree>;

/* "PowerTrain.Engine Mapping": the name in "%s: ..." messages; with ": " the prefix of the rest. */
constexpr const char* PTEngMap_Name = "PowerTrain.Engine Mapping";
constexpr const char* PTEngMap_Prefix = "PowerTrain.Engine Mapping: ";

/* Limits of the text map: distinct speeds and gas points per speed. */
constexpr int PTEngMap_MaxSpeeds = 100;
constexpr int PTEngMap_MaxGas = 100;

/* The torque map (speed in rad/s, load 0..1) of a text block of lines "rpm gas Nm", key naming
 * the block in messages, every torque times amplify. 0 with *out set, -1 after a message. */
int PTEngMap_FromText(const char* const* lines, const std::string& key, double amplify, tPTMap2D* out);

/* The torque map blended from the tables pre + "DragPower" and pre + "FullLoadPower" with the
 * load exponent pre + "Exponent" on a 60 x 30 grid. 0 with *out set, -1 after a message. */
int PTEngMap_Generate(tInfo* inf, const std::string& pre, tPTMap2D* out);

/* The drag test of a table of nSpeed x nLoad torques (speed fastest) over speeds n0..n1 rad/s:
 * at load 0 negative at both ends, at most 200 speeds. 0, or -1 after a message. */
int PTEngMap_CheckDrag(const std::vector<float>& table, int nSpeed, int nLoad, double n0, double n1);

#endif

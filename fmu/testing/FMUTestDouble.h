/*
 * Test double of the FMU catalogue and instances, for the tests of the model classes' FMU
 * proxies. Link the object library ks_cosim_testdouble into a test binary: its objects take the
 * place of the catalogue and instance files of the library (every function of the catalogue and
 * instance interface that the registry, the settings and the loggers call is defined here, so the
 * linker never pulls those files in). The tests fill the catalogue, run the proxies and read what the instances saw.
 * Single-threaded: only the test's own thread uses it.
 */
#ifndef KS_COSIM_TESTING_FMUTESTDOUBLE_H
#define KS_COSIM_TESTING_FMUTESTDOUBLE_H

#include "fmu/FMU.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fmu_double {

/* what one instance was given and did */
struct Instance {
    std::string entry;    /* catalogue name */
    int cls = 0;
    std::string suffix;   /* as FMU_New was called */
    std::string prefix;
    tInfo* paramFile = nullptr;
    double dt = 0;
    std::map<std::string, void*> addr;   /* FMU_SetAddr bindings by name */
    std::vector<double> stepDt;          /* one entry per FMU_Calc */
    void* userData = nullptr;
    bool deleted = false;
};

/* One step: a test may write the instance's outputs here; a non-zero result fails the step. */
using StepFunc = std::function<int(Instance& inst, double dt, void* io)>;

void Reset();   /* empty catalogue, no instances, no step function, nothing fails */
/* A catalogue entry of class cls named name ("<kind>::<user name>" as the proxies look it up). */
void AddEntry(int cls, const char* name, const char* auxModel = nullptr, tInfo* paramFile = nullptr);
void SetStep(StepFunc f);
void FailNew(bool fail);     /* FMU_New gives NULL */
void FailSteps(bool fail);   /* every FMU_Calc gives -1 */
/* With false FMU_Calc keeps no record of its steps (benchmarks run millions). */
void RecordSteps(bool record);
/* FMU_SetAddr gives -1 for this name (e.g. a variable the FMU lacks) */
void RefuseAddr(const char* name);

/* every instance made since Reset, deleted ones included (in the order made) */
const std::vector<std::unique_ptr<Instance>>& Instances();
Instance* Last();
int LiveCount();

/* The errors and warnings logged while it lives: it installs a log hook and puts the previous
 * one back at its end. One at a time. */
class LogLines {
public:
    LogLines();
    ~LogLines();
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;
    bool Has(const std::string& text) const;   /* a line containing text */
    void Clear();
};

}  // namespace fmu_double

#endif

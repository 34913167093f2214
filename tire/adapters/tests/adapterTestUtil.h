/* Helpers of the tire-adapter tests: simulation parameters restored afterwards, a flat road for
 * the tires' evaluation handles, temporary files, and the state of a loaded stand-in library. */
#ifndef KS_TIRE_ADAPTERS_TESTS_ADAPTERTESTUTIL_H
#define KS_TIRE_ADAPTERS_TESTS_ADAPTERTESTUTIL_H

#include "core/SimCore.h"
#include "base/Log.h"
#include "records/EnvRecord.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "road/eval/tests/roadEvalTestUtil.h"
#include "tire/tests/tireModelTestUtil.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <dlfcn.h>
#include <string>

namespace adaptertest {

/* True while the library at path is loaded in this process. */
inline bool loaded(const char* path)
{
    void* h = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (h != nullptr)
        dlclose(h);
    return h != nullptr;
}

/* The stand-in's state record while the adapter holds the library; NULL when not loaded. */
template <class T>
T* standIn(const char* path)
{
    void* h = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr)
        return nullptr;
    auto fn = reinterpret_cast<T* (*)()>(dlsym(h, "standin_state"));
    dlclose(h);   /* the adapter's reference keeps it loaded */
    return fn != nullptr ? fn() : nullptr;
}

/* Simulation parameters, a flat road at height 0 and 20 degC for the test; all restored. */
struct World {
    tInfo* savedSim = SimCore.SimParam;
    tInfo* sim = InfoCreate();
    roadeval::RoadPtr road{RoadNew()};
    TempDir dir;
    World()
    {
        /* the warnings of earlier tests must not use up this one's limit of a class */
        ErrClass_ResetDefaults();
        SimCore.SimParam = sim;
        roadeval::LinkSpec s;
        s.x0 = -500;
        s.segs = {roadeval::segment(ST_Straight, 1000)};
        s.laneWidth = 20;
        roadeval::addLink(road.get(), s);
        RoadBuilderFinish(road.get());
        Env.Road = road.get();
        Env.Temperature = 293.15;
    }
    ~World()
    {
        Env.Road = nullptr;
        SimCore.SimParam = savedSim;
        InfoDestroy(sim);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;
};

} // namespace adaptertest

#endif

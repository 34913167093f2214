/* A job thread for the driver's thread hooks that starts its job only once the test sets
 * gatedjob::go, so that the job surely overlaps the cycle's look-ups. One job at a time. */
#ifndef KS_DRIVER_COURSE_TESTS_GATEDJOBTHREAD_H
#define KS_DRIVER_COURSE_TESTS_GATEDJOBTHREAD_H

#include "driver/lib/ZORDrvThread.h"

#include <atomic>
#include <thread>

namespace gatedjob {

inline std::thread       worker;
inline std::atomic<bool> go{false};

inline int create(int* tid, int, tZORDrvJobFunc func, tZORDrvInst* inst)
{
    *tid = 1;
    worker = std::thread([func, inst] {
        while (!go.load())
            std::this_thread::yield();
        func(inst);
    });
    return 0;
}

inline int join(int*)
{
    if (worker.joinable())
        worker.join();
    return 0;
}

} // namespace gatedjob

#endif

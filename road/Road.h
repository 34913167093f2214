/*
 * Road: the public interface of the road library. One road network lives in one handle
 * (`tRoad`), made by `RoadNew`, freed by `RoadDelete`; every road function takes it first.
 *
 * Results: 0, a count or an id on success; a negative code of the table below on failure. A
 * failing operation also stores a message "<operation> - <problem>" with the same code in the
 * handle's message list; the caller fetches the messages (`RoadGetErrors`, ...) and logs them.
 * The library never writes to the program's log except through the hooks below.
 *
 * Ownership: texts and arrays handed out are new heap copies (free()) unless stated; in edit mode
 * text getters hand out the handle's own strings.
 *
 * Threads: the library takes no locks. A handle is used by one thread at a time: the test-run
 * start thread creates and fills it, the main thread evaluates it in the cycle, the test-run end
 * thread deletes it, never at the same time, so the main thread reads nothing of a handle while a
 * start or end thread writes it. The hook table, `RoadDataDirs` and `RoadSuppressWrite` are
 * process-wide: they are set before the first handle is made and not changed while a road is in
 * use (the start and end threads only read them).
 */
#ifndef KS_ROAD_ROAD_H
#define KS_ROAD_ROAD_H

/* The concepts, a header each; this header gathers them for the callers that want all. */
#include "road/RoadHandle.h"
#include "road/RoadGeometry.h"
#include "road/RoadFiles.h"
#include "road/RoadPaths.h"
#include "road/RoadEval.h"
#include "road/RoadScene.h"

#endif

/* Stand-in for the reference-line records and the projection onto a reference line until they
 * are built: the piece table gets its start piece, no point can be projected. Weak, so that the
 * real functions replace these as soon as they are linked in. */
#include "road/stubs/roadStubs.h"

__attribute__((weak)) int roadRefLineInitPieces(tRoad* road, tRoadRefLine* rl)
{
    rl->Pieces.Kind = NK_RefLinePoint;
    rl->Pieces.OwnerId = -1;
    rl->Pieces.Capacity = 32;
    tRoadRefLinePiece start = {};
    start.id = -1;
    start.tBound[0] = 1e9;
    start.tBound[1] = -1e9;
    start.x[0] = rl->StartPos[0];
    start.y[0] = rl->StartPos[1];
    start.x[1] = rl->StartDir[0];
    start.y[1] = rl->StartDir[1];
    start.nx[0] = -start.y[1];
    start.ny[0] = start.x[1];
    return roadNodeListInsert(road, &rl->Pieces, 0, &start, -1) < 0 ? -1 : 0;
}

__attribute__((weak)) int roadRefLineCalcST(tRoad*, const tRoadRefLine*, const double*, double*,
                                            double*, double, int, double, const double*,
                                            const double*, const double*, int*)
{
    return -1;
}

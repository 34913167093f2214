/*
 * The detection record all autonomous drivers share: the horizon's query and result block, the
 * candidates of the current driver and the links and junctions its horizon covers. Made at the
 * test-run start once the boundary records exist, freed at the end.
 */
#include "traffic/AutoDrv.h"

#include "core/base/Log.h"

#include <cstdlib>

tTrfDetect* TrfDetect = nullptr;

int TrfDetect_New(int capacity)
{
    TrfDetect_Delete();
    auto* r = static_cast<tTrfDetect*>(std::calloc(1, sizeof(tTrfDetect)));
    auto* c = static_cast<tTrfDetectCand*>(
        std::calloc(static_cast<size_t>(capacity > 0 ? capacity : 1), sizeof(tTrfDetectCand)));
    if (!r || !c) {
        std::free(r);
        std::free(c);
        LogErrF(EC_Init, "Traffic: failed to allocate memory for autonomous traffic detection module");
        return -1;
    }
    r->Cand = c;
    r->Capacity = capacity > 0 ? capacity : 0;
    TrfDetect = r;
    return 0;
}

void TrfDetect_Delete(void)
{
    if (!TrfDetect)
        return;
    std::free(TrfDetect->Cand);
    std::free(TrfDetect);
    TrfDetect = nullptr;
}

void TrfDetect_FillReq(const tTrafficObj* obj, const tTrafficObjPriv* priv, double ahead)
{
    tEHorizonReq& q = TrfDetect->Req;
    q.ReqLength = ahead + priv->CoM2Front;
    q.S = obj->sRoad;
    q.nPath = 0;
    const tTrafficPathSel& sel = priv->PathSel;
    if (sel.PathMode == 2) {
        const int n = sel.nDynPath < EHORIZON_MAX_ELEMS ? sel.nDynPath : EHORIZON_MAX_ELEMS;
        q.nPath = n > 0 ? n : 0;
        for (int k = 0; k < q.nPath; k++)
            q.PathIds[k] = sel.DynPathIds[k];
        /* on a junction the position runs along the connection, whose stored lengths differ */
        if (obj->onJunction && sel.DynPathExit[0] > 0)
            q.S = obj->sRoad * (sel.DynPathLen[0] / sel.DynPathExit[0]);
    }
}

int TrfDetect_InitHorizon(int i)
{
    if (i < 0 || i >= Traffic.nObjs)
        return 0;
    tTrafficObj& o = traffic.Objs[i];
    tTrafficObjPriv& p = traffic.ObjsPriv[i];
    tAutoDrv* d = p.AutoDrv;
    if (!d || !TrfDetect || !d->Horizon)
        return 0;
    d->range = d->DistPreview;
    TrfDetect_FillReq(&o, &p, d->DistPreview);
    /* a failure repeats at the driver's first step */
    EHorizon_Update(d->Horizon, &TrfDetect->Req);
    return 0;
}

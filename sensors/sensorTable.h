/*
 * The tables of the line, traffic-sign, object and free-space sensors: a kind's public records
 * (its exported array) and its private ones beside them, allocated together with calloc, grown
 * whole and freed whole. Included by the sensors' files only.
 *
 * Threads: the test-run start and end threads, as the sensors' New and Delete.
 */
#ifndef KS_SENSORS_SENSORTABLE_H
#define KS_SENSORS_SENSORTABLE_H

#include "base/Log.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

/* Both tables freed, no room left. */
template <class Pub, class Priv>
void SensorTable_Free(Pub*& pub, Priv*& priv, int& capacity)
{
    std::free(pub);
    std::free(priv);
    pub = nullptr;
    priv = nullptr;
    capacity = 0;
}

/* Room for n sensors: the capacity (at least 5) doubled until n fit, both tables allocated
 * afresh and zeroed; 0, or -1 after the message in the module's name (no table left). */
template <class Pub, class Priv>
int SensorTable_Grow(Pub*& pub, Priv*& priv, int& capacity, int n, const char* module)
{
    int c = std::max(capacity, 5);
    while (c < n)
        c *= 2;
    std::free(pub);
    std::free(priv);
    pub = static_cast<Pub*>(std::calloc(c, sizeof(Pub)));
    priv = static_cast<Priv*>(std::calloc(c, sizeof(Priv)));
    capacity = pub && priv ? c : 0;
    if (!capacity) {
        SensorTable_Free(pub, priv, capacity);
        LogErrF(EC_Init, "%s: failed to allocate memory", module);
        return -1;
    }
    return 0;
}

/* The index of the sensor named name among the first n, -1 for none (or no name, no table). */
template <class Pub>
int SensorTable_FindByName(const Pub* pub, int n, const char* name)
{
    for (int i = 0; name && pub && i < n; i++)
        if (std::strcmp(pub[i].mount.name, name) == 0)
            return i;
    return -1;
}

#endif

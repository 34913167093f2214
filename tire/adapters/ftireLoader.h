/* The FTire loader's table of the library's entry points (internal to the FTire kind). */
#ifndef KS_TIRE_ADAPTERS_FTIRELOADER_H
#define KS_TIRE_ADAPTERS_FTIRELOADER_H

enum {
    CTI_GetInstallationInfo, CTI_Init, CTI_SetMultiThreadedCallFlag, CTI_LoadTireData,
    CTI_SetURM, CTI_Verbose, CTI_Animate, CTI_WriteAdditionalOutput, CTI_SetRunTimeMode,
    CTI_GetTireKeyData, CTI_GetTireDimensionData, CTI_GetRimProperties,
    CTI_SetInitialTemperature, CTI_SetRoadTemperature, CTI_SetAmbientTemperature,
    CTI_SetInflationPressure, CTI_FindOutputSignalNumber, CTI_ComputeForces,
    CTI_GetTydexSignals, CTI_GetOutputSignalNumber, CTI_CloseTire, CTI_Close,
    CTI_N
};

/* Resolved while the loader holds the library, NULL otherwise. */
extern void* ctiProcs[CTI_N];

/* An entry point in its own type. */
template <class F>
inline F cti(int i)
{
    return reinterpret_cast<F>(ctiProcs[i]);
}

#endif

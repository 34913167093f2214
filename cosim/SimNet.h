/*
 * Coupling of several simulation instances: what the vehicle model uses of it at program start.
 */
#ifndef KS_COSIM_SIMNET_H
#define KS_COSIM_SIMNET_H

/* The vehicle element of one application, filled by the vehicle model's data-set hook at fixed
 * byte offsets in host order (432 reference-point offset, 460 first trailer element with the
 * trailer count at 468, 616 second trailer element, 784..1079 the vehicle, 1084 the
 * reference-point switch). */
struct tSimNet_VhclData {
    alignas(8) unsigned char Bytes[1088];
};
static_assert(sizeof(tSimNet_VhclData) == 1088);

typedef void (*tSimNet_DataSetHook)(tSimNet_VhclData* own);
void SimNet_SetDataSetHook(tSimNet_DataSetHook hook);   /* NULL is ignored */
tSimNet_DataSetHook SimNet_GetDataSetHook(void);

/* The vehicle's data-set hook: the ego vehicle's state from Vehicle into the element. */
void SimNet_DataSet_Vhcl_KS_BV(tSimNet_VhclData* el);

#endif

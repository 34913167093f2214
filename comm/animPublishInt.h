/*
 * What the animation link's sending side (and the tests) read of the stores.
 */
#ifndef KS_COMM_ANIMPUBLISHINT_H
#define KS_COMM_ANIMPUBLISHINT_H

int         Anim_nMsgs(void);
int         Anim_nMsgsVhcl(void);
const void* Anim_GetMsg(int i, unsigned* msgId, int* size);   /* NULL outside 0..n-1 */
const void* Anim_GetInstrMsg(int* size);                      /* NULL when none is held */
/* Through the send hooks: client 0 every client, else that one. */
void        Anim_Send(int channel, const void* data, int size, int client);

#endif

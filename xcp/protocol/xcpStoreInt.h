/*
 * Inside the XCP storage: the allocator of the stream buffers can be replaced, so that a slot
 * whose buffers cannot be had is shown to be refused (NULL restores malloc).
 */
#ifndef KS_XCP_PROTOCOL_XCPSTOREINT_H
#define KS_XCP_PROTOCOL_XCPSTOREINT_H

#include <cstddef>

void XCPStore_SetBufferAlloc(void* (*alloc)(size_t));

#endif

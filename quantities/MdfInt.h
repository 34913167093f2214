/* The MDF writer's settings for tests (quantities internal). */
#ifndef KS_QUANTITIES_MDFINT_H
#define KS_QUANTITIES_MDFINT_H

#include <cstddef>

/* Data bytes per DT/DZ block (MDF_CHUNK_BYTES); tests make it small to get many blocks. */
extern size_t mdfChunkBytes;

#endif

/*
 * The parameter-file library: what the rest of the program may call.
 *
 *   params/Info.h        the `tInfo` object: reading, writing, keys, named values, overrides
 *   params/InfoAccess.h  the typed getters (iGet...) every model reads its parameters with
 *   params/StrVec.h      string lists and text objects
 *   params/FileIdent.h   file identities, model-class parameters, bindings to file ids
 */
#ifndef KS_PARAMS_PARAMS_H
#define KS_PARAMS_PARAMS_H

#include "params/Info.h"
#include "params/InfoAccess.h"
#include "params/StrVec.h"
#include "params/FileIdent.h"

#endif

/*
 * KS_SHORTCUTS: 1 where the per-cycle path takes its shortcuts, 0 in a build with
 * -DKS_SHORTCUTS=OFF. A shortcut skips work whose result is known (a value nobody reads, a sum
 * of unchanged terms, products with zeros known at New) and gives the plain path's results within
 * the tolerance scripts/demo-results compares with. Each one is tagged "shortcut (<name>):"
 * where it stands, with what it skips and what it gains; grep for the tag to find them all.
 */
#ifndef KS_CORE_SHORTCUTS_H
#define KS_CORE_SHORTCUTS_H

#ifndef KS_SHORTCUTS
#include "KsShortcutsBuild.h"   /* the build folder's KS_SHORTCUTS option */
#endif

#endif

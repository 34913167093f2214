/*
 * The manoeuvre record. Apart from its initial state it stays zero until the manoeuvre
 * sequencer runs.
 */
#include "maneuver/DrivMan.h"

tDrivMan DrivMan{};

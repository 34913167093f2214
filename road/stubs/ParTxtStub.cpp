/* Stand-in for the text parameter records of the road file: none are made yet. */
#include "road/stubs/roadStubs.h"

void roadMovieParTxtClear(tRoadMovieParTxt*) {}
void roadParTxtClear(tRoadParTxt*, int) {}

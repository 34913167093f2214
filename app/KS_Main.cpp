/*
 * kestrion: the simulation program.
 */
#include "app/App.h"
#include "cosim/SimNet.h"

int main(int argc, char** argv)
{
    SimNet_Clear();   /* before anything else runs */
    return App_Main(argc, argv);
}

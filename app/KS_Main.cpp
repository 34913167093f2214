/*
 * kestrion: the simulation program.
 */
#include "app/App.h"

int main(int argc, char** argv)
{
    return App_Main(argc, argv);
}

/*
 * The application part: main program of kestrion.
 *
 * For now the program answers its information options; the start-up, the cycle loop and the
 * module calls grow here as the modules arrive.
 */
#include "core/Core.h"

#include <cstdio>
#include <cstring>

static void printUsage(const char* prog)
{
    printf("Usage: %s [options] [testrun]\n", prog);
    printf("  -h          this help\n");
    printf("  -version    print the version and exit\n");
    printf("  -arch       print the processor architecture and exit\n");
}

int main(int argc, char** argv)
{
    const char* prog = EnvUtils_BaseName(argv[0]);
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (strcmp(a, "-version") == 0) {
            printf("Kestrion %s (%s, built %s)\n", SimCoreInfo.Version, SimCoreInfo.Platform, SimCoreInfo.BuildStamp);
            return 0;
        }
        if (strcmp(a, "-arch") == 0) {
            printf("%s\n", SimCoreInfo.Arch);
            return 0;
        }
        if (strcmp(a, "-h") == 0 || strcmp(a, "-help") == 0) {
            printUsage(prog);
            return 0;
        }
        fprintf(stderr, "Unknown option '%s'\n", a);
        printUsage(prog);
        return 1;
    }
    printUsage(prog);
    return 0;
}

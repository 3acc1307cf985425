/*
 * Ends with exit code 1 without a display; otherwise builds arguments, application and program,
 * each needing the one before it.
 */
#include <cstdio>

#include "app/Startup.h"
#include "app/TavroApplication.h"

int main(int argc, char* argv[]) {
    // Qt would print its plugin message and abort.
    if (DisplayServerMissing()) {
        std::fprintf(stderr, "%s\n", kNoDisplayMessage);
        return 1;
    }
    QtArguments arguments(argc, argv);
    TavroApplication application(arguments.Count(), arguments.Values());
    TavroProgram program(SystemContext());
    return program.Run();
}

#include <cstdio>

#include "app/Startup.h"
#include "app/TavroApplication.h"

int main(int argc, char* argv[]) {
    // Qt would print its plugin message and abort.
    if (DisplayServerMissing()) {
        std::fprintf(stderr, "%s\n", kNoDisplayMessage);
        return 1;
    }
    TavroApplication application(argc, argv);
    TavroProgram program(SystemContext());
    return program.Run();
}

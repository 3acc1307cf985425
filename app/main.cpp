#include "app/Startup.h"
#include "app/TavroApplication.h"

int main(int argc, char* argv[]) {
    TavroApplication application(argc, argv);
    TavroProgram program(SystemContext());
    return program.Run();
}

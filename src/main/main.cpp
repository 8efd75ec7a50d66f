// Entry of the installer executable.
#include "main/entry.h"
#include "platform/system_info.h"

int main(int argc, char** argv) { return app::ZentrelMain(platform::CommandLineTail(argc, argv)); }

// The player program.
#include "kestrun_app.h"

int main(int argc, char** argv) {
    return kestrun_main(argc, argv);
}

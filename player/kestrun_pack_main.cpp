// The demo packer program.
#include "kestrun_pack.h"

int main(int argc, char** argv) {
    build_archive_key();
    return kestrun_pack_main(argc, argv, {}, {});
}

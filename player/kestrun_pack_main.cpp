// The demo packer program: archives with the player's archive key, binary scenes with its scene keys.
#include "kestrun_demo.h"
#include "kestrun_pack.h"

#include <vector>

int main(int argc, char** argv) {
    build_archive_key();
    const std::vector<unsigned char> key1(KSLAPP_SCENE_KEY_1, KSLAPP_SCENE_KEY_1 + KSLAPP_SCENE_KEY_1_LENGTH);
    const std::vector<unsigned char> key2(KSLAPP_SCENE_KEY_2, KSLAPP_SCENE_KEY_2 + KSLAPP_SCENE_KEY_2_LENGTH);
    return kestrun_pack_main(argc, argv, key1, key2);
}

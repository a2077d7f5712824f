// The player's settings record and its one global instance.
#include "kestrun_settings.h"

#include <cstdio>

KSLAPP_Settings::KSLAPP_Settings() {
    snprintf(build_date, sizeof(build_date), "%s@%s", KSLAPP_BUILD_DAY, KSLAPP_BUILD_TIME);
}

// Strings and lists release themselves.
KSLAPP_Settings::~KSLAPP_Settings() = default;

// A namespace-scope object: built during static initialisation, destroyed at process exit.
KSLAPP_Settings g_settings;

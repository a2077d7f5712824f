// The optional plug-ins of ksl_plugins.inc (its KSL_PLUGIN rows) as constants: the engine core's
// slots in row order, what each row says of its plug-in, and the orders its positions give.
#pragma once

#include "base/ksc_plugin.h"

#include <array>

// KSL_PLUGIN_IF_SOME(column, tokens...): the tokens, or nothing when the row's column is `none`.
#define KSL_PLUGIN_PROBE_none ~, 0
#define KSL_PLUGIN_SECOND_(a, b, ...) b
#define KSL_PLUGIN_SECOND(args) KSL_PLUGIN_SECOND_ args
#define KSL_PLUGIN_IS_SOME(column) KSL_PLUGIN_SECOND((KSL_PLUGIN_PROBE_##column, 1, ~))
#define KSL_PLUGIN_IF_0(...)
#define KSL_PLUGIN_IF_1(...) __VA_ARGS__
#define KSL_PLUGIN_IF_(bit) KSL_PLUGIN_IF_##bit
#define KSL_PLUGIN_IF(bit) KSL_PLUGIN_IF_(bit)
#define KSL_PLUGIN_IF_SOME(column, ...) KSL_PLUGIN_IF(KSL_PLUGIN_IS_SOME(column))(__VA_ARGS__)

namespace ksl {

// Slot indices of the optional plug-ins, in row order.
enum PLUGIN_SLOT : unsigned {
#define KSL_PLUGIN(name, ...) PLUGIN_SLOT_##name,
#include "ksl_plugins.inc"
#undef KSL_PLUGIN
    PLUGIN_SLOT_COUNT
};

struct PluginRow {
    const char* engine_name;
    ksc::PLUGIN_TYPE type;
    const char* file_base; // null: the system names no file for it
    unsigned player_load;  // 0: never loaded at start
    unsigned engine_unload;
    unsigned player_unload; // 0 exactly when never loaded at start
    bool registered;        // by the player, for a load on first use
};

// By slot.
inline constexpr PluginRow kPluginRows[PLUGIN_SLOT_COUNT] = {
#define KSL_PLUGIN(name, type, getter, loader, prefix, file, setting, player_load, engine_unload,            \
                   player_unload, registered, restarts)                                                      \
    {#name, ksc::PLUGIN_TYPE_##type, file, player_load, engine_unload, player_unload, registered},
#include "ksl_plugins.inc"
#undef KSL_PLUGIN
};

// How many rows have a position in the column (the others have 0).
constexpr unsigned plugin_positioned(unsigned PluginRow::*column) {
    unsigned count = 0;
    for (const PluginRow& row : kPluginRows)
        if (row.*column) ++count;
    return count;
}

// Whether the column's positions are 1 to plugin_positioned(column), each once.
constexpr bool plugin_positions_run_on(unsigned PluginRow::*column) {
    const unsigned count = plugin_positioned(column);
    for (unsigned position = 1; position <= count; ++position) {
        unsigned seen = 0;
        for (const PluginRow& row : kPluginRows)
            if (row.*column == position) ++seen;
        if (seen != 1) return false;
    }
    return true;
}

// The slots that have a position in the column, position 1 first.
template <unsigned PluginRow::*Column>
constexpr std::array<PLUGIN_SLOT, plugin_positioned(Column)> plugin_order() {
    std::array<PLUGIN_SLOT, plugin_positioned(Column)> order{};
    for (unsigned slot = 0; slot < PLUGIN_SLOT_COUNT; ++slot)
        if (const unsigned position = kPluginRows[slot].*Column)
            order[position - 1] = static_cast<PLUGIN_SLOT>(slot);
    return order;
}

static_assert(plugin_positions_run_on(&PluginRow::player_load), "player load positions run 1, 2, 3...");
static_assert(plugin_positions_run_on(&PluginRow::player_unload), "player unload positions run 1, 2, 3...");
static_assert(plugin_positions_run_on(&PluginRow::engine_unload), "engine unload positions run 1, 2, 3...");
static_assert(plugin_positioned(&PluginRow::engine_unload) == PLUGIN_SLOT_COUNT,
              "the engine unloads every slot");

constexpr bool plugin_rows_agree() {
    for (const PluginRow& row : kPluginRows) {
        if ((row.player_load == 0) != (row.player_unload == 0)) return false;
        if ((row.registered || row.player_load) && !row.file_base) return false;
    }
    return true;
}
static_assert(plugin_rows_agree(), "what the player loads at start it unloads; what it loads has a file");

} // namespace ksl

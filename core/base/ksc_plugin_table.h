// A plug-in interface can be made from one table, ksc_<name>_plugin.inc, with a row per operation in
// slot order (slots 0 to 9 are those of ksc::Plugin; a family's first operation is slot 10):
//
//   KSC_PLUGIN_OP(slot, result, operation, (parameters), (arguments), call, failure)
//   KSC_PLUGIN_OP_ON(slot, result, operation, Target, (, more parameters), (, more arguments), call,
//                    failure)
//       an operation whose first parameter is `Target* target`, an engine object that the scripting
//       API's C call finds from a window id and a node id;
//       the lists after it start with a comma, or are () when there is nothing more
//   KSC_PLUGIN_GAP(slot)
//       a slot that no C call reaches; it keeps the later operations in their places
//
// `call` says how the scripting API makes the family's C call ksl_<family>_<operation> from the row
// (the interface class ignores it):
//   own      it does not: the call is written by hand, or the operation is reached otherwise
//   acquire  it acquires the plug-in (loading it on first use), answers `failure` when it is absent,
//            else passes its parameters on in order and returns the operation's result
//   peek     the same through the cached pointer only, which never loads
//   acquire_1, peek_1  the same, but the C call returns int 1 after the operation whatever it returned
// For KSC_PLUGIN_OP_ON the C call takes (int window, int id, more parameters) and also answers
// `failure` when the id names no such object. `failure` is empty for operations without a result.
//
// From one table come the interface class (ksc_plugin_virtuals.inc inside it, ksc_plugin_slots.inc
// after it), the scripting API's C calls and the tests' recording fake plug-in.
#pragma once

#define KSC_PLUGIN_UNPAREN(...) __VA_ARGS__
// (Target* target, more parameters) from Target and (, more parameters).
#define KSC_PLUGIN_PARAMS_ON(Target, more) (Target * target KSC_PLUGIN_UNPAREN more)
#define KSC_PLUGIN_ARGS_ON(more) (target KSC_PLUGIN_UNPAREN more)

namespace ksc {

// Whether a table's slots run 10, 11, 12 ... without a hole or a repeat.
template <int N> constexpr bool plugin_slots_follow(const int (&slots)[N]) {
    for (int i = 0; i < N; ++i)
        if (slots[i] != 10 + i) return false;
    return true;
}

} // namespace ksc

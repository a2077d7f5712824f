// kz_utils shared variables: values of every kind by name and by id, arrays with their bounds, and
// two script states on two threads exchanging values under the engine core's lock.
#include <gtest/gtest.h>

#include "api_harness.h"

#include "api/utils/ksl_api_utils_shared.h"

#include <lua.hpp>

#include <string>
#include <thread>

namespace {

// Shared variables belong to the engine core, so any script state or C caller can reach them by
// name or id. The first three tests run one Lua snippet each, turn every answer into text and join
// the texts with spaces, so the expected string lists the answers in the order of the add calls.
// The last test has two script states exchange values on two threads and checks that no copy is
// torn.
class UtilsSharedTest : public kstest::ApiTest {};

TEST_F(UtilsSharedTest, ValuesOfEveryKindByNameAndById) {
    // The helper add counts its arguments with select('#'), so nil answers are kept as the text
    // nil; a plain length or ipairs could stop at them. The one variable takes floats, integers, a
    // text and a buffer in turn.
    ASSERT_TRUE(run(R"lua(
local u = kz_utils
local out = {}
local function add(...) for k = 1, select('#', ...) do out[#out + 1] = tostring((select(k, ...))) end end
local id = u.shared_variable_create('v')
add(id ~= 0, u.shared_variable_is_exist('v'), u.shared_variable_get_id('v') == id)
u.shared_variable_set_value_4f('v', 1, 2, 3, 4)
add(u.shared_variable_get_value_4f_v2(id))
u.shared_variable_set_value_4i_v2(id, 5, -6, 7, 8)
add(u.shared_variable_get_value_4i('v'))
add(u.shared_variable_get_value_str('v') == '')
u.shared_variable_set_value_str('v', 'text')
add(u.shared_variable_get_value_str_v2(id))
local b = u.buffer_create(8)
u.shared_variable_set_value_buffer('v', b, 8)
local p, n = u.shared_variable_get_value_buffer('v')
add(p == b, n, u.shared_variable_get_value_ptr('v') == b)
u.buffer_kill(b)
-- Unknown names and ids answer their failure values.
add(u.shared_variable_get_value_str('none'), u.shared_variable_get_value_str_v2(0))
add(u.shared_variable_get_value_4f('none'))
add(u.shared_variable_is_exist('none'), u.shared_variable_get_id('none'), u.shared_variable_create(nil))
u.shared_variable_kill('v')
add(u.shared_variable_is_exist('v'))
return table.concat(out, ' '))lua"))
        << error;
    // Existence is answered with 1 or 0, not a boolean, and 0 counts as true in Lua, so scripts
    // must compare it with 0. The last four zeros are the unknown name, its id, the creation
    // without a name and the variable after its kill.
    EXPECT_EQ("true 1 true 1.0 2.0 3.0 4.0 5 -6 7 8 true text true 8 true nil nil 0.0 0.0 0.0 0.0 0 0 0 0",
              results.at(0).text);
}

TEST_F(UtilsSharedTest, ArraysKeepTheirKindAndBounds) {
    ASSERT_TRUE(run(R"lua(
local u = kz_utils
local out = {}
local function add(...) for k = 1, select('#', ...) do out[#out + 1] = tostring((select(k, ...))) end end
local f = u.shared_variable_create_array('f', 'real', 3)
local i = u.shared_variable_create_array('i', 'integer', 2)
local s = u.shared_variable_create_array('s', 'string', 2)
local other = u.shared_variable_create_array('o', 'words', 2)
add(f ~= 0, i ~= 0, s ~= 0, other ~= 0, u.shared_variable_create_array('z', 'float', 0))
u.shared_variable_set_array_value_1f('f', 2, 0.5)
u.shared_variable_set_array_value_1f('f', 3, 9) -- out of range: nothing
add(u.shared_variable_get_array_value_1f_v2(f, 2), u.shared_variable_get_array_value_1f('f', 3))
u.shared_variable_set_array_value_1i_v2(i, 1, -7)
add(u.shared_variable_get_array_value_1i('i', 1), u.shared_variable_get_array_value_1i('f', 0))
u.shared_variable_set_array_value_str('s', 0, 'zero')
add(u.shared_variable_get_array_value_str_v2(s, 0), u.shared_variable_get_array_value_str('s', 5) == '',
    u.shared_variable_get_array_value_str('none', 0))
add(u.shared_variable_get_array_value_1f('o', 0))
return table.concat(out, ' '))lua"))
        << error;
    // A size of 0 is refused with id 0, while the unknown kind 'words' still makes an array. For
    // three reals the valid indexes are 0 to 2, so index 3 reads 0.0. A text index out of range
    // gives an empty text, an unknown name gives nil.
    EXPECT_EQ("true true true true 0 0.5 0.0 -7 0 zero true nil 0.0", results.at(0).text);
}

// An array past 1 GiB is refused before anything is allocated or made, with a line; an index past
// the unsigned range is refused, never reduced onto an element.
TEST_F(UtilsSharedTest, HugeArraysAndWrappingIndexesAreRefused) {
    kstest::LogCapture log;
    // The limit of 268435456 is 2^28 integers of 4 bytes, exactly 1 GiB. The same number of
    // strings or pointers is refused because their elements are larger.
    ASSERT_TRUE(run(R"lua(
local u = kz_utils
local out = {}
local function add(...) for k = 1, select('#', ...) do out[#out + 1] = tostring((select(k, ...))) end end
add(u.shared_variable_create_array('huge', 'integer', 4294967295))
add(u.shared_variable_create_array('huge', 'string', 2^28))
add(u.shared_variable_create_array('huge', 'pointer', 2^28))
add(u.shared_variable_create_array('huge', 'float', 2^40))
add(u.shared_variable_is_exist('huge'))
local v = u.shared_variable_create_array('v', 'integer', 4)
u.shared_variable_set_array_value_1i('v', 2^40, 7)
u.shared_variable_set_array_value_1i_v2(v, 2^32 + 1, 8)
u.shared_variable_set_array_value_1i('v', -1, 9)
u.shared_variable_set_array_value_str('v', 2^32, 'x')
add(u.shared_variable_get_array_value_1i('v', 0), u.shared_variable_get_array_value_1i('v', 1))
add(u.shared_variable_get_array_value_1i('v', 2^32), u.shared_variable_get_array_value_1i('v', 2^32 + 3))
local s = u.shared_variable_create_array('s', 'string', 2)
u.shared_variable_set_array_value_str('s', 0, 'zero')
add(u.shared_variable_get_array_value_str('s', 2^32), u.shared_variable_get_array_value_str_v2(s, 2^32))
return table.concat(out, ' '))lua"))
        << error;
    // Four refused creations and the missing name give the first five zeros. Reduced to 32 bits,
    // 2^40 would become 0 and 2^32 + 1 would become 1, so zeros in those elements show the writes
    // were dropped. Element 0 of s holds 'zero', so the nils show that 2^32 did not reach it.
    EXPECT_EQ("0 0 0 0 0 0 0 0 0 nil nil", results.at(0).text);
    // Four creations fail but only three lines appear: 2^40 is already past the unsigned range and
    // is not told with this line.
    EXPECT_EQ(3, log.count("Shared variable array: ")) << "one line for each array over 1 GiB";
    EXPECT_TRUE(
        log.contains("Shared variable array: 4294967295 elements asked, above the limit of 268435456"));
}

TEST_F(UtilsSharedTest, TwoScriptThreadsExchangeValuesAndTexts) {
    // Made before the writer starts, so both threads find the variables from their first pass.
    ASSERT_EQ(1, ksl_utils_shared_variable_create_v2(0, nullptr, "exchange", "string", 4));
    ASSERT_EQ(1, ksl_utils_shared_variable_create(0, nullptr, "count"));
    // A Lua state must not be used by two threads at once, so the writer gets one of its own.
    lua_State* writer = static_cast<lua_State*>(lua->create_new_script_state());
    ASSERT_NE(nullptr, writer);
    std::string writer_error;
    // The writer replaces the texts with long ones of one letter; the reader checks every copy it
    // takes is whole (a text freed under it would show as a mixed or broken copy).
    std::thread other([&] {
        if (luaL_dostring(writer, R"lua(
for n = 1, 3000 do
  local letter = n % 2 == 0 and 'a' or 'b'
  kz_utils.shared_variable_set_value_str('exchange', string.rep(letter, 100 + n % 50))
  kz_utils.shared_variable_set_array_value_str('exchange', n % 4, string.rep(letter, 64))
  kz_utils.shared_variable_set_value_4i('count', n, 0, 0, 0)
end)lua") != LUA_OK)
            writer_error = lua_tostring(writer, -1);
    });
    // A whole copy repeats its first letter over its full length, 100 to 149 for the value and 64
    // for an element. Empty texts are skipped, since the reader may come before the first write.
    // The outcome is stored and checked only after the join, because leaving the test with the
    // thread still joinable would end the process.
    const bool ran = run(R"lua(
local bad, seen = 0, 0
for n = 1, 3000 do
  local t = kz_utils.shared_variable_get_value_str('exchange')
  local e = kz_utils.shared_variable_get_array_value_str('exchange', n % 4)
  for _, text in ipairs({t, e}) do
    if #text > 0 then
      seen = seen + 1
      if text ~= string.rep(text:sub(1, 1), #text) then bad = bad + 1 end
    end
  end
end
return bad)lua");
    other.join();
    // Only after the join, as the writer runs in this state until then.
    lua->kill_script_state(writer);
    EXPECT_TRUE(ran) << error;
    EXPECT_EQ("", writer_error);
    EXPECT_EQ(0, results.at(0).integer);
    int values[4] = {};
    EXPECT_EQ(1, ksl_utils_shared_variable_get_value_4i(0, "count", values));
    // The first of the four integers is the writer's last n, so its final write arrived.
    EXPECT_EQ(3000, values[0]);
}

} // namespace

// Signals, messages, immediate commands and input events of the engine core and its windows.
#include "engine_fixture.h"

#include <cstring>
#include <string>

namespace {

using EngineMessages = kstest::EngineCoreTest;

// Zero is get_signal's answer for an empty queue, so post_signal refuses it with 0. If it were
// queued, a reader could not tell it from the end. Here 5 and 7 come out first in, first out, and
// the third read gives 0.
TEST_F(EngineMessages, SignalsComeBackInOrderAndZeroMeansEmpty) {
    EXPECT_EQ(1, core->post_signal(5));
    EXPECT_EQ(0, core->post_signal(0));
    EXPECT_EQ(1, core->post_signal(7));
    EXPECT_EQ(5, core->get_signal());
    EXPECT_EQ(7, core->get_signal());
    EXPECT_EQ(0, core->get_signal());
}

// Peeking leaves the signal at the head of the queue and getting removes it. With 7 and 9 posted,
// both peeks and the first get give 7, and only then does 9 come up.
TEST_F(EngineMessages, WindowSignalsPeekAndTake) {
    ksl::Window3D window;
    EXPECT_EQ(0, window.post_signal(0));
    EXPECT_EQ(0, window.peek_signal());
    window.post_signal(7);
    window.post_signal(9);
    EXPECT_EQ(7, window.peek_signal());
    EXPECT_EQ(7, window.peek_signal());
    EXPECT_EQ(7, window.get_signal());
    EXPECT_EQ(9, window.get_signal());
    EXPECT_EQ(0, window.get_signal());
}

TEST_F(EngineMessages, WindowRecordNameAndCleanupWithoutAContext) {
    ksl::Window3D window;
    // The default name is built from the window's id, so id 3 would give "window3d_3".
    EXPECT_EQ("window3d_" + std::to_string(window.getid()), window.get_name());
    window.set_name(std::string(200, 'w').c_str());
    EXPECT_EQ(std::string(127, 'w'), window.get_name());
    // A null name is ignored rather than clearing the old one: the 127 characters kept from the
    // 200 are still there.
    window.set_name(nullptr);
    EXPECT_EQ(127u, strlen(window.get_name()));

    kstest::RecordingHost lua(ksl::SCRIPT_LANGUAGE_LUA), wren(ksl::SCRIPT_LANGUAGE_WREN);
    window.set_lua_module(&lua);
    window.set_python27_module(&lua);
    window.set_wren_module(&wren);
    EXPECT_EQ(0, window.update_size(640, 480)); // no render window
    EXPECT_EQ(1, window.cleanup());
    EXPECT_EQ(nullptr, window.get_lua_module());
    EXPECT_EQ(nullptr, window.get_python27_module());
    EXPECT_EQ(&wren, window.get_wren_module()); // the Wren host stays
}

TEST_F(EngineMessages, MessagesKeepTheirOrderAndNamesAreCut) {
    const std::string long_name(200, 'n');
    EXPECT_EQ(1, core->post_message("first", 1.0f));
    EXPECT_EQ(1, core->post_message(long_name.c_str(), 2.0f));
    // A null name is still queued, as an empty one, and keeps its value of 3. A null message
    // passed to _post_message is refused with 0.
    EXPECT_EQ(1, core->post_message(nullptr, 3.0f));
    EXPECT_EQ(1, core->post_message("dropped", 4.0f));
    EXPECT_EQ(0, core->_post_message(nullptr));

    // get_message is given no buffer size, so the caller must have room for the longest name: 127
    // characters and the terminator.
    char name[128];
    float value = 0;
    ASSERT_EQ(1, core->get_message(name, &value));
    EXPECT_STREQ("first", name);
    EXPECT_EQ(1.0f, value);
    ASSERT_EQ(1, core->get_message(name, &value));
    EXPECT_EQ(std::string(127, 'n'), name);
    EXPECT_EQ(2.0f, value);
    ASSERT_EQ(1, core->get_message(name, &value));
    EXPECT_STREQ("", name);
    EXPECT_EQ(3.0f, value);
    EXPECT_EQ(1, core->get_message(nullptr, nullptr)); // taken and freed all the same

    // These marks show that an empty queue leaves both outputs as they were. Callers must check
    // the return value before they use the name or the value.
    strcpy(name, "untouched");
    value = 42;
    EXPECT_EQ(0, core->get_message(name, &value));
    EXPECT_STREQ("untouched", name);
    EXPECT_EQ(42, value);
}

// Sending only queues the text. The frame step then hands each command to the window's host for
// its language, and drops those whose language has no host there, here Wren and Python 2.
TEST_F(EngineMessages, ImmediateCommandsRunOnceAtTheNextFrameStep) {
    kstest::RecordingHost lua(ksl::SCRIPT_LANGUAGE_LUA);
    kstest::RecordingHost python3(ksl::SCRIPT_LANGUAGE_PYTHON_3);
    ksl::Window3D* window = add_window();
    window->set_lua_module(&lua);
    window->set_python37_module(&python3);

    EXPECT_EQ(0, core->script_send_im_command(nullptr, ksl::SCRIPT_LANGUAGE_LUA));
    EXPECT_EQ(1, core->script_send_im_command("a = 1", ksl::SCRIPT_LANGUAGE_LUA));
    // The 1 means queued, not run: this window has no Wren host, and the text is accepted all the
    // same.
    EXPECT_EQ(1, core->script_send_im_command("wren text", ksl::SCRIPT_LANGUAGE_WREN));
    EXPECT_EQ(1, core->script_send_im_command("print(2)", ksl::SCRIPT_LANGUAGE_PYTHON_3));
    EXPECT_EQ(1, core->script_send_im_command("python 2 text", ksl::SCRIPT_LANGUAGE_PYTHON_2));
    EXPECT_EQ(1, core->script_send_im_command("b = 2", ksl::SCRIPT_LANGUAGE_LUA));
    EXPECT_TRUE(lua.executed().empty());

    EXPECT_EQ(1, core->render_frame_execute_im_scripts(window));
    // Commands of one language keep the order they were sent in, even with other languages between
    // them. Each host records only its own, so the order between two hosts is not checked here.
    EXPECT_EQ((std::vector<std::string>{"a = 1", "b = 2"}), lua.executed());
    EXPECT_EQ((std::vector<std::string>{"print(2)"}), python3.executed());
    // The next frame finds the list empty: nothing runs twice, the skipped ones are gone.
    EXPECT_EQ(1, core->render_frame_execute_im_scripts(window));
    EXPECT_EQ(2u, lua.executed().size());

    // Cleaning the list discards waiting commands without running them, so the Lua count stays at
    // 2 after the next frame step.
    core->script_send_im_command("never run", ksl::SCRIPT_LANGUAGE_LUA);
    EXPECT_EQ(1, core->cleanup_script_im_commands());
    core->render_frame_execute_im_scripts(window);
    EXPECT_EQ(2u, lua.executed().size());
    EXPECT_EQ(0, core->render_frame_execute_im_scripts(nullptr));
}

TEST_F(EngineMessages, MouseEventsUpdateTheirWindow) {
    ksl::Window3D* window = add_window();
    const int id = window->getid();
    EXPECT_EQ(1, core->event_mouse_down(id, ksl::INPUT_MOUSE_BUTTON_LEFT, 10, 20, 1));
    EXPECT_TRUE(window->get_mouse_left_button());
    // Button value 3 changes neither the left nor the right state, but the rest of the event still
    // counts: 30, 40 and flags 2 replace 10, 20 and 1.
    EXPECT_EQ(1, core->event_mouse_down(id, static_cast<ksl::INPUT_MOUSE_BUTTON>(3), 30, 40, 2));
    EXPECT_TRUE(window->get_mouse_left_button());
    EXPECT_FALSE(window->get_mouse_right_button());
    EXPECT_EQ(30, window->get_mouse_x());
    EXPECT_EQ(40, window->get_mouse_y());
    EXPECT_EQ(2u, window->get_mouse_flags());
    // The release also moves the pointer to 1, 2. The wheel check below relies on that x of 1.
    EXPECT_EQ(1, core->event_mouse_up(id, ksl::INPUT_MOUSE_BUTTON_LEFT, 1, 2, 0));
    EXPECT_FALSE(window->get_mouse_left_button());

    EXPECT_EQ(1, core->event_mouse_wheel(id, 500, 600, -3, 4));
    EXPECT_EQ(-3, window->get_mouse_wheel_delta());
    EXPECT_EQ(1, window->get_mouse_x()); // the wheel does not move the pointer
    EXPECT_EQ(4u, window->get_mouse_flags());
    // The last two arguments are the movement deltas, which may be negative; the 0 before them is
    // the flags.
    EXPECT_EQ(1, core->event_mouse_move_with_delta(id, 5, 6, 0, -1, 2));
    EXPECT_EQ(-1, window->get_mouse_dx());
    EXPECT_EQ(2, window->get_mouse_dy());
    EXPECT_EQ(1, core->event_mouse_move(0, 7, 8, 0)); // id 0: the only window
    EXPECT_EQ(7, window->get_mouse_x());

    // An id that belongs to no window gives 0, for mouse events and for size updates alike.
    EXPECT_EQ(0, core->event_mouse_move(id + 100000, 1, 1, 0));
    EXPECT_EQ(0, core->update_window3d_size(id + 100000, 1, 1));
    EXPECT_EQ(1, core->update_window3d_size(id, 640, 480));
    EXPECT_TRUE(window->get_resized_state());
}

// What the scripts read of the buttons in a frame: each change shows from the next frame on, in the
// order they came, one change of a button a frame, so a click between two frames shows down for one
// frame and up for at least one before the next press; a held button stays down; the event level
// stays as it came.
TEST_F(EngineMessages, AClickBetweenTwoFramesShowsInTheNextFrame) {
    ksl::Window3D* window = add_window();
    const int id = window->getid();
    // The rows are not independent: each starts from the button states and waiting changes the
    // rows before it left behind. Adding, removing or moving a row can change what later rows
    // show.
    struct Step {
        const char* events; // l: left press, L: left release, r and R the right button
        bool left, right;   // as the frame after them shows
    } steps[] = {
        {"lL", true, false}, {"", false, false}, {"rR", false, true}, {"", false, false},
        {"l", true, false},  {"", true, false},  {"L", false, false}, {"lLlL", true, false},
        {"", false, false},  {"", true, false},  {"", false, false},  {"rlL", true, true},
        {"R", false, false}, {"", false, false},
    };
    // Take "lLlL": four left changes wait, and this frame shows only the first, down. The three
    // empty rows after it show up, down and up. In "rlL" both presses show at once, since each
    // button has its own queue; the left release waits and shows together with "R".
    for (const Step& s : steps) {
        SCOPED_TRACE(s.events);
        for (const char* e = s.events; *e; ++e) {
            const auto button =
                *e == 'l' || *e == 'L' ? ksl::INPUT_MOUSE_BUTTON_LEFT : ksl::INPUT_MOUSE_BUTTON_RIGHT;
            if (*e == 'l' || *e == 'r')
                core->event_mouse_down(id, button, 1, 1, 0);
            else
                core->event_mouse_up(id, button, 1, 1, 0);
        }
        // This step takes at most one waiting change for each button. It must run after the
        // frame's events and before the reads, which otherwise would still show the previous
        // frame.
        window->mouse_buttons_frame_begin();
        EXPECT_EQ(s.left, window->get_frame_mouse_left_button());
        EXPECT_EQ(s.right, window->get_frame_mouse_right_button());
        EXPECT_EQ(s.left, window->get_frame_mouse_left_button()) << "read twice in a frame";
    }
    // The event level has no delay: it follows the last left event, the release in "rlL".
    EXPECT_FALSE(window->get_mouse_left_button());
}

TEST_F(EngineMessages, KeyEnableTable) {
    EXPECT_NE(0, core->keyboard_is_key_enabled(57));
    core->keyboard_set_key_enabled_state(57, 0);
    EXPECT_EQ(0, core->keyboard_is_key_enabled(57));
    core->keyboard_set_key_enabled_state(300, 1); // outside the table: ignored
    EXPECT_EQ(0, core->keyboard_is_key_enabled(300));
    // Keys beyond either end of the table read as disabled.
    EXPECT_EQ(0, core->keyboard_is_key_enabled(-1));
}

} // namespace

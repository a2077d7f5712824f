// The wait screen: while a window compiles its scene and runs its INIT scripts, a thread of its own
// draws a black picture with a red progress bar across the middle and a yellow caption into the
// same X window, through a GL renderer and display connection of its own.
#pragma once

#include <atomic>
#include <pthread.h>
#include <string>

// What the wait-screen thread needs of a demo window; the window's render set-up fills it from its
// record before start_wait_screen_thread and keeps it alive until join_wait_screen_thread returns.
struct KSLAPP_WaitScreen {
    unsigned int x_window = 0; // the renderer reads the X window id through a pointer to this
    int width = 0;
    int height = 0;
    std::string msaa = "Off"; // at most 63 characters are used
    bool vsync = false;
    std::string title;
    int scene_window_index = 0; // the window node whose progress value and caption are shown

    std::atomic<bool> stop{false}; // set by the render set-up, read once per picture
    bool joined = false;
    bool started = false;
    pthread_t thread{};
};

// Pixel rectangle of the progress bar for a window and a percentage (0 to 100).
struct KSLAPP_WaitScreenBar {
    int x, y, width, height;
};
KSLAPP_WaitScreenBar wait_screen_bar(int width, int height, float percent);

// Clears the stop and joined flags and starts the thread; the pthread_create result.
int start_wait_screen_thread(KSLAPP_WaitScreen* screen);
// Sets the stop flag and joins the thread; the pthread_join result (nothing joined when the thread
// was never started).
int join_wait_screen_thread(KSLAPP_WaitScreen* screen);
void* wait_screen_thread_main(void* screen);

// The player's current demo: creating and starting it, loading a scene into it by one of the loading
// roads, building its windows, stopping and deleting it, and finding and closing its window records
// by X window.
// All of it runs on the main thread.
#pragma once

class KSLAPP_Demo;
struct KSLAPP_Window;

KSLAPP_Demo* KSLAPP_Create_Demo();
int demo_create_and_start();

// The loading roads: each starts a new demo object in g_run.demo.
int demo_load_xml_file(const char* path);
int demo_load_zip_file(const char* path);
int demo_load_zip_buffer(const unsigned char* data, unsigned size);
int demo_load_xml_text(const char* text, unsigned length);
int demo_load_binary_file(const char* path);
int demo_load_binary_buffer(unsigned char* data, unsigned size);
int demo_start_with_error_scene();

// One scene load into the current demo object.
int demo_open_xml_file(const char* path);
int demo_open_xml_text(const char* text, unsigned length);
int demo_open_binary_file(const char* path);
int demo_open_binary_buffer(unsigned char* data, unsigned size);
int demo_show_error_scene(int flag, int major, int minor, int patch, int build);
int demo_build_windows();
void reopen_trace_file_for_demo();

int demo_stop_window_thread(KSLAPP_Demo* demo, KSLAPP_Window* window);
int demo_remove_window(KSLAPP_Demo* demo, KSLAPP_Window* window);
int demo_stop(KSLAPP_Demo* demo);
int demo_delete(KSLAPP_Demo* demo);
int demo_destroy(KSLAPP_Demo* demo);
// Terminates and deletes the current demo (g_run.demo), and clears it.
void demo_terminate_and_delete();
int destroy_all_demos();

KSLAPP_Window* find_window_by_xwindow(unsigned long x_window);
int close_window_by_xwindow(unsigned long x_window);

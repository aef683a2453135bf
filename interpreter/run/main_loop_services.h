// What the main loop asks of the other subsystems: the parts of the engine reset they own, the
// per-frame steps, and the names of the start program. Each subsystem fills in its members at
// start-up; a member left empty does nothing (the engine then simply lacks that service).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kve {

struct MainLoopServices {
  // Engine reset, in the order the main loop calls them.
  std::function<void()> allow_window_close;               // main window
  std::function<void()> reset_presentation;               // no style keys, updates on, 250 fps
  std::function<void()> reset_bitmap_stamps;              // generation stamps not kept
  std::function<void()> flush_preloaded_pictures;         // load procedures, picture cache
  std::function<void()> reset_sound;                      // group volumes 128, slot table
  std::function<void()> clear_knobs_and_watched_handles;  // display objects and instructions
  std::function<void()> reset_input;                      // queues, screen targets, buttons
  std::function<void()> clear_watched_window_messages;    // main window
  std::function<void()> reset_scene;                      // every display object deleted
  std::function<void()> free_all_bitmaps;                 // bitmaps, matte colour 0
  std::function<void()> unregister_movies;                // ZEL movies
  std::function<void()> reset_save_scrambling;            // save slots scrambled
  std::function<void()> reset_input_switches;             // input and skip enabled
  std::function<void()> reset_display_instruction_state;  // history, queues, lists, particles
  std::function<void()> reset_script_tables;              // string tables, id-keyed lists
  std::function<void()> reset_data_folder_search;         // sub-folder search on, list empty
  std::function<void()> reset_hover_switches;             // hover-needs-active-window switches
  std::function<void()> disable_file_drop;                // file drop off

  // Step 0: the engine worker pool as image-operation pool (true) or none (false).
  std::function<void(bool install)> set_image_job_pool;

  // Frame steps, numbered as in the step list of the main loop (8 and 22, the independent
  // procedures, are the interpreter's own).
  std::function<void()> begin_frame_timing;                            // 1
  std::function<void()> tick_bitmap_movies;                            // 2
  std::function<void()> emit_particles;                                // 3
  std::function<void()> particle_redraw_timers;                        // 4
  std::function<void()> advance_rain;                                  // 5
  std::function<void()> rain_redraw_timer;                             // 6
  std::function<void(std::uint32_t part)> end_frame_timing;            // 7
  std::function<void()> record_watched_handle_clicks;                  // 9
  std::function<void()> update_mouse_tasks;                            // 10
  std::function<void()> follow_software_cursor;                        // 11
  std::function<void(std::uint32_t, std::uint32_t)> poll_input;        // 12
  std::function<void(std::uint32_t which)> refresh_tool_window_items;  // 13
  std::function<std::int32_t()> present_frame;                         // 14: > 0 presented
  std::function<bool()> is_vertical_sync_on;                           // 15
  std::function<bool()> wait_for_vertical_blank;  // 15: false when no wait is possible
  // 15: the frame-rate interval in milliseconds (0 unlimited), and a wait that ends early when a
  // window message arrives (a plain sleep without it).
  std::function<std::uint32_t()> frame_interval;
  std::function<void(std::uint32_t ms)> wait_for_messages;
  std::function<void()> poll_game_controllers;      // 16
  std::function<std::int32_t()> pump_messages;      // 17: < 0 the quit message came
  std::function<void()> rescan_devices_if_due;      // 18
  std::function<void()> change_screen_mode_if_due;  // 19
  std::function<void()> track_window_drag;          // 20
  std::function<void()> drag_knobs;                 // 21
  std::function<void()> close_all_async_files;      // 23
};

// The installed services (fill in the members you provide).
MainLoopServices& GetMainLoopServices();

}  // namespace kve

// Where test programs find the build's programs and the sources. Each test binary defines the
// ones it uses in one file that the build writes (kve_test_paths, cmake/KveTargets.cmake): kept
// out of the compile commands, they let a clone in another folder reuse the compiler cache for
// every other file.
#pragma once

extern const char KVE_SOURCE_DIR[];
extern const char KVE_DEMO_DIR[];
extern const char KVE_ENGINE_PROGRAM[];
extern const char KVE_PLAYBACK_PROGRAM[];
extern const char KVE_MOVIE_PROGRAM[];
extern const char KVE_KASM_PROGRAM[];
extern const char KVE_ARC_PROGRAM[];
extern const char KVE_KX_PROGRAM[];
extern const char KVE_SETUP_PROGRAM[];
extern const char KVE_TNZC_PROGRAM[];
extern const char KVE_UNINSTALLER_PROGRAM[];
extern const char KVE_TEST_PLUGIN_DIR[];
extern const char KVE_TEST_PLUGIN_NAME[];
extern const char KVE_TEST_PLUGIN_WITHOUT_CALL_NAME[];

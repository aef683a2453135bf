# Fails when engine code includes an operating-system or third-party header that only the
# platform layer may use. Run by CTest as the test "platform_seam".
set(engine_folders foundation interpreter shell graphics display text instructions media program
                   strategy installer companions tools)
set(forbidden
    "SDL" "unistd\\.h" "pthread\\.h" "fcntl\\.h" "dirent\\.h" "dlfcn\\.h" "iconv\\.h"
    "semaphore\\.h" "poll\\.h" "signal\\.h" "sys/" "netinet/" "arpa/" "linux/" "ft2build\\.h"
    "freetype" "fontconfig/" "curl/" "libav" "libsw" "png\\.h" "jpeglib\\.h" "gif_lib\\.h"
    "tiffio\\.h" "imgui" "X11/" "windows\\.h" "vorbis/" "ogg/")
list(JOIN forbidden "|" pattern)
set(failures "")
foreach(folder IN LISTS engine_folders)
  file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.h")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](${pattern})")
    foreach(line IN LISTS lines)
      file(RELATIVE_PATH rel "${SOURCE_DIR}" "${file}")
      string(APPEND failures "  ${rel}: ${line}\n")
    endforeach()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "Engine code includes headers that belong to platform/ only:\n${failures}")
endif()

# Resources compiled into the program (see platform/system/resources.h).
#
# kve_embed_resource(TARGET <library> TYPE <type> ID <number> FILE <path>)
# Embeds the file's bytes as the resource (type, number). Every program that links the library
# holds the resource. The source is regenerated whenever the file changes.
#
# Run as a script (cmake -DINPUT=... -DOUTPUT=... -DTYPE=... -DID=... -P EmbedResource.cmake),
# this file writes that generated source.

if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${INPUT}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  # 16 bytes a line; an empty file still needs one element, since C++ has no empty arrays.
  set(bytes "")
  set(offset 0)
  while(offset LESS hex_length)
    string(SUBSTRING "${hex}" ${offset} 32 line)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," line "${line}")
    string(APPEND bytes "    ${line}\n")
    math(EXPR offset "${offset} + 32")
  endwhile()
  if(size EQUAL 0)
    set(bytes "    0x00,\n")
  endif()
  file(WRITE "${OUTPUT}.tmp"
       "// Generated from ${INPUT} by cmake/EmbedResource.cmake; do not edit.\n"
       "#include \"platform/system/resources.h\"\n\n"
       "namespace {\n\n"
       "const unsigned char kBytes[] = {\n${bytes}};\n\n"
       "const kve::platform::ResourceRegistration kResource(\"${TYPE}\", ${ID}, kBytes, ${size});\n\n"
       "}  // namespace\n")
  file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUTPUT}.tmp")
  return()
endif()

set(KVE_EMBED_RESOURCE_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(kve_embed_resource)
  cmake_parse_arguments(ARG "" "TARGET;TYPE;ID;FILE" "" ${ARGN})
  get_filename_component(input "${ARG_FILE}" ABSOLUTE)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/resources/${ARG_TYPE}_${ARG_ID}.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" "-DINPUT=${input}" "-DOUTPUT=${output}" "-DTYPE=${ARG_TYPE}"
            "-DID=${ARG_ID}" -P "${KVE_EMBED_RESOURCE_SCRIPT}"
    DEPENDS "${input}" "${KVE_EMBED_RESOURCE_SCRIPT}"
    COMMENT "Embedding resource ${ARG_TYPE} ${ARG_ID}"
    VERBATIM)

  # Nothing refers to a registration by name, so the objects go straight onto the link line of
  # every program that links the library: taken from a static archive, they would be dropped.
  set(objects "${ARG_TARGET}_resources")
  if(NOT TARGET "${objects}")
    add_library("${objects}" OBJECT)
    target_include_directories("${objects}" PRIVATE "${PROJECT_SOURCE_DIR}")
    target_link_libraries("${ARG_TARGET}" INTERFACE "$<TARGET_OBJECTS:${objects}>")
  endif()
  target_sources("${objects}" PRIVATE "${output}")
endfunction()

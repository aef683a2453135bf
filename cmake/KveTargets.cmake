# Helpers that give every subsystem the same shape.

# kve_subsystem(NAME <target> [DEPS <targets>...] [EXCLUDE <regex>])
# One library from every .cpp below the calling folder, except program entry points
# (files named *_main.cpp) and the files that EXCLUDE matches. A folder without sources yet
# gives an interface library.
function(kve_subsystem)
  cmake_parse_arguments(ARG "" "NAME;EXCLUDE" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  list(FILTER sources EXCLUDE REGEX "_main\\.cpp$")
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(sources)
    add_library(${ARG_NAME} STATIC ${sources})
    target_include_directories(${ARG_NAME} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS})
  else()
    add_library(${ARG_NAME} INTERFACE)
    target_include_directories(${ARG_NAME} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${ARG_NAME} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# kve_unoptimised_under_sanitizers(<target>)
# Test and benchmark code is compiled without optimisation in the sanitizer builds: the engine
# code it drives keeps its optimisation, and the build takes half the time. It keeps the address
# checks but not the undefined-behaviour ones, which are there for the engine and cost a quarter of
# a test file's compile time.
function(kve_unoptimised_under_sanitizers target)
  if(KVE_SANITIZE)
    target_compile_options(${target} PRIVATE -O0 -fno-sanitize=undefined)
  elseif(KVE_TSAN)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# kve_test_binary(NAME <binary> DIR <folder under tests/> DEPS <targets>...)
# One GoogleTest binary from every .cpp in the folder; each test suite becomes a CTest test
# (cmake/KveTestSuites.cmake), found when CTest starts.
function(kve_test_binary)
  cmake_parse_arguments(ARG "" "NAME;DIR" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${ARG_NAME} ${sources})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} kve_test_support GTest::gmock GTest::gtest_main)
  kve_unoptimised_under_sanitizers(${ARG_NAME})
  # Every test file includes GoogleTest and GoogleMock, whose parsing is a third of its compile
  # time; they are parsed once a binary.
  set(pch_headers <gmock/gmock.h> <gtest/gtest.h> <functional> <memory> <string> <vector>)
  target_precompile_headers(${ARG_NAME} PRIVATE ${pch_headers})
  # The compiled header differs from one build to the next even from the same sources, so the
  # compiler cache, which hashes it, would miss every test file in a clone in another folder. With
  # pch_external_checksum (./test sets it) the cache hashes this file beside it instead: what the
  # header is made of, the same in every clone.
  set(pch_sum "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}\n")
  string(APPEND pch_sum "GoogleTest ${GTest_VERSION} ${KVE_GTEST_HEADERS_SHA256}\n${pch_headers}\n")
  file(GENERATE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${ARG_NAME}.dir/cmake_pch.hxx.gch.sum"
       CONTENT "${pch_sum}")
  set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}_suites.cmake")
  set(suites_call "kve_add_test_suites(\"$<TARGET_FILE:${ARG_NAME}>\"")
  string(APPEND suites_call " \"${CMAKE_CURRENT_SOURCE_DIR}/data\" \"${CMAKE_CURRENT_BINARY_DIR}\"")
  if(KVE_TSAN)
    string(APPEND suites_call
           " \"TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan_suppressions.txt\"")
  endif()
  string(APPEND suites_call ")")
  file(GENERATE OUTPUT "${suites_file}" CONTENT
       "include(\"${PROJECT_SOURCE_DIR}/cmake/KveTestSuites.cmake\")\n${suites_call}\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${suites_file}")
endfunction()

# kve_test_paths(<target> <NAME> <value> ...)
# The build's and the sources' paths that a test binary uses, declared in
# tests/support/build_paths.h and defined in one file written here (values may hold generator
# expressions). The compile commands of the binary's other files then hold no path of this build
# folder, so a clone in another folder reuses the compiler cache for them.
function(kve_test_paths target)
  set(definitions "// Written by the build (kve_test_paths).\n")
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs name value)
    string(APPEND definitions "extern const char ${name}[] = \"${value}\";\n")
  endwhile()
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${target}_paths.cpp")
  file(GENERATE OUTPUT "${file}" CONTENT "${definitions}")
  target_sources(${target} PRIVATE "${file}")
  set_source_files_properties("${file}" PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# Build conventions shared by every component.

# -Wmissing-declarations: a free function defined without a declaration
# in a header is a file's own helper and belongs in an unnamed namespace.
# clang names g++'s check -Wmissing-prototypes (its -Wmissing-declarations
# is another one).
set(KESTRAVA_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers -Wmissing-declarations)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  list(APPEND KESTRAVA_WARNINGS -Wmissing-prototypes)
endif()

if(KESTRAVA_WERROR)
  list(APPEND KESTRAVA_WARNINGS -Werror)
  # Sanitizer instrumentation defeats g++'s flow analysis: it then flags
  # optional and variant members as maybe uninitialized where they are not.
  if(KESTRAVA_SANITIZE OR KESTRAVA_TSAN)
    list(APPEND KESTRAVA_WARNINGS -Wno-maybe-uninitialized)
  endif()
endif()

if(KESTRAVA_SANITIZE AND KESTRAVA_TSAN)
  message(FATAL_ERROR "KESTRAVA_SANITIZE and KESTRAVA_TSAN cannot be combined: ASan and TSan exclude each other")
endif()
if(KESTRAVA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
if(KESTRAVA_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# A hundred test programs each link Qt and most of the tree: lld does that
# several times faster than the default linker. Without it the default stays.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld KESTRAVA_HAS_LLD)
if(KESTRAVA_HAS_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Every test program carries the debug sections of most of the tree: kept
# compressed, a build needs about a third of the disk, and debuggers and the
# sanitizers' symbolizers read them as they are.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-gz KESTRAVA_HAS_GZ)
check_linker_flag(CXX -gz KESTRAVA_HAS_LINK_GZ)
if(KESTRAVA_HAS_GZ AND KESTRAVA_HAS_LINK_GZ)
  add_compile_options(-gz)
  add_link_options(-gz)
endif()

# The fuzz build: every library carries libFuzzer's coverage hooks and the
# sanitizers; only the fuzz targets link the fuzzer's driver.
if(KESTRAVA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KESTRAVA_FUZZ needs clang (libFuzzer); use the fuzz preset")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# Adds every folder below DIR that holds a CMakeLists.txt, in path order.
# kestrava_add_components(<dir> [EXCLUDE_FROM_ALL]): with EXCLUDE_FROM_ALL its
# targets are built only when something that is built needs them.
function(kestrava_add_components dir)
  set(exclude "")
  if("EXCLUDE_FROM_ALL" IN_LIST ARGN)
    set(exclude EXCLUDE_FROM_ALL)
  endif()
  file(GLOB_RECURSE lists RELATIVE "${CMAKE_SOURCE_DIR}" CONFIGURE_DEPENDS
       "${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt" "${CMAKE_SOURCE_DIR}/${dir}/*/CMakeLists.txt")
  list(SORT lists)
  foreach(f IN LISTS lists)
    get_filename_component(d "${f}" DIRECTORY)
    add_subdirectory("${CMAKE_SOURCE_DIR}/${d}" "${CMAKE_BINARY_DIR}/${d}" ${exclude})
  endforeach()
endfunction()

# Each target's name, kind, folder and declared DEPS, one JSON file per target
# under components/ of the build folder: scripts/check-includes.py reads them.
file(REMOVE_RECURSE "${CMAKE_BINARY_DIR}/components")
function(kestrava_record name kind qt deps)
  set(list "")
  foreach(d IN LISTS deps)
    string(APPEND list "\"${d}\",")
  endforeach()
  string(REGEX REPLACE ",$" "" list "${list}")
  file(WRITE "${CMAKE_BINARY_DIR}/components/${name}.json"
       "{\"name\": \"${name}\", \"kind\": \"${kind}\", \"qt\": ${qt}, \"folder\": \"${CMAKE_CURRENT_SOURCE_DIR}\", \"deps\": [${list}]}\n")
endfunction()

# A library's headers are reachable only through the library: each header of
# the folder is linked into an include root of the library's own
# (include/<name>/<path below Sources/ or Tests/>/), which the library exposes
# and its users get by linking it. Nothing puts the whole tree on the path.
function(kestrava_expose_headers name)
  file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(FIND "${rel}/" "/" slash)  # drop Sources/ or Tests/
  math(EXPR slash "${slash} + 1")
  string(SUBSTRING "${rel}/" ${slash} -1 rel)
  set(root "${CMAKE_BINARY_DIR}/include/${name}")
  file(REMOVE_RECURSE "${root}")
  file(MAKE_DIRECTORY "${root}/${rel}")
  file(GLOB headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.hpp")
  foreach(h IN LISTS headers)
    get_filename_component(file "${h}" NAME)
    file(CREATE_LINK "${h}" "${root}/${rel}/${file}" SYMBOLIC)
  endforeach()
  target_include_directories(${name} PUBLIC "${root}")
endfunction()

# kestrava_library(<name> [QT] [DEPS <targets...>])
# A static library of every .cpp in the calling folder. Headers are included
# by their path below Sources/ ("LanCore/Address/IPv4Address.hpp"), and only
# those of the library itself and of what it links are found.
# QT marks a component that may use Qt; all others must stay Qt-free.
# Threads and nlohmann-json are private; a library whose headers need one of
# them for its users lists it in DEPS.
function(kestrava_library name)
  cmake_parse_arguments(A "QT" "" "DEPS" ${ARGN})
  if(A_QT AND KESTRAVA_FUZZ)
    return()  # the fuzz build has no Qt
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.hpp")
  add_library(${name} STATIC ${srcs})
  if(KESTRAVA_FUZZ)
    # Built only as far as some fuzz target needs it.
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  kestrava_expose_headers(${name})
  target_include_directories(${name} PUBLIC "${CMAKE_BINARY_DIR}/Generated")
  target_compile_options(${name} PRIVATE ${KESTRAVA_WARNINGS})
  target_link_libraries(${name} PRIVATE Threads::Threads nlohmann_json::nlohmann_json)
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  set(qt false)
  if(A_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
    set(qt true)
  endif()
  kestrava_record(${name} library ${qt} "${A_DEPS}")
  set_property(GLOBAL APPEND PROPERTY KESTRAVA_LIBRARIES ${name})
endfunction()

# kestrava_test(<name> [QT] [SERIAL | LOCK <group>] [DEPS <targets...>])
# One GoogleTest executable of every .cpp in the calling folder, registered with CTest.
# SERIAL runs its tests alone. LOCK is for tests that measure a rate on the wall
# clock: one test of a group at a time, holding three of the run's slots, so a
# group never meets itself and meets at most a few light tests; groups that
# contend for different things (bulk loopback bytes, connection counts, UDP
# pacing) run side by side.
function(kestrava_test name)
  cmake_parse_arguments(A "QT;SERIAL" "LOCK" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.hpp")
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/Tests")
  # GoogleTest's assertions expand to an if/else of their own, so a
  # conditional expectation without braces warns about a dangling else.
  target_compile_options(${name} PRIVATE ${KESTRAVA_WARNINGS} -Wno-dangling-else)
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads
                        nlohmann_json::nlohmann_json ${A_DEPS})
  kestrava_record(${name} test false "${A_DEPS}")
  if(A_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  target_compile_definitions(${name} PRIVATE
    KESTRAVA_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KESTRAVA_BINARY_DIR="${CMAKE_BINARY_DIR}"
    KESTRAVA_SCREENSHOTS_DIR="${CMAKE_BINARY_DIR}/screenshots")
  set(serial FALSE)
  if(A_SERIAL)
    set(serial TRUE)
  endif()
  set(lock "")
  if(A_LOCK)
    set(lock RESOURCE_LOCK ${A_LOCK} PROCESSORS 3)
  endif()
  # Labelled by the top folder below Tests/, so a run can pick whole components.
  file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}/Tests" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REGEX REPLACE "/.*" "" label "${rel}")
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               TIMEOUT 300
               RUN_SERIAL ${serial}
               ${lock}
               LABELS "${label}")
endfunction()

# kestrava_benchmark(<name> [DEPS <targets...>])
function(kestrava_benchmark name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE benchmark::benchmark Threads::Threads nlohmann_json::nlohmann_json ${A_DEPS})
  kestrava_record(${name} benchmark false "${A_DEPS}")
endfunction()

# kestrava_fuzzer(<name> [DEPS <targets...>] [SOURCES <files...>])
# One libFuzzer executable of every .cpp in the calling folder (which defines
# LLVMFuzzerTestOneInput), built only in the fuzz preset. SOURCES adds Qt-free
# files of a Qt component, whose library the fuzz build leaves out. The seed
# inputs are the folder's corpus/; a <name>.dict beside it is used as the
# dictionary. scripts/fuzz.sh runs every target.
function(kestrava_fuzzer name)
  cmake_parse_arguments(A "" "" "DEPS;SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.hpp")
  add_executable(${name} ${srcs} ${A_SOURCES})
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/Fuzz" "${CMAKE_SOURCE_DIR}/Sources")
  target_compile_options(${name} PRIVATE ${KESTRAVA_WARNINGS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE Threads::Threads nlohmann_json::nlohmann_json ${A_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/Fuzzers")
  # scripts/fuzz.sh finds each target and its folder through this file.
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/Fuzzers/${name}.source" CONTENT "${CMAKE_CURRENT_SOURCE_DIR}\n")
endfunction()

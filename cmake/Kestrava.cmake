# Build conventions shared by every component.

set(KESTRAVA_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)

if(KESTRAVA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# Adds every folder below DIR that holds a CMakeLists.txt, in path order.
function(kestrava_add_components dir)
  file(GLOB_RECURSE lists RELATIVE "${CMAKE_SOURCE_DIR}" CONFIGURE_DEPENDS
       "${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt" "${CMAKE_SOURCE_DIR}/${dir}/*/CMakeLists.txt")
  list(SORT lists)
  foreach(f IN LISTS lists)
    get_filename_component(d "${f}" DIRECTORY)
    add_subdirectory("${CMAKE_SOURCE_DIR}/${d}" "${CMAKE_BINARY_DIR}/${d}")
  endforeach()
endfunction()

# kestrava_library(<name> [QT] [DEPS <targets...>])
# A static library of every .cpp in the calling folder. Headers are included
# by their path below Sources/ ("LanCore/Address/IPv4Address.hpp").
# QT marks a component that may use Qt; all others must stay Qt-free.
function(kestrava_library name)
  cmake_parse_arguments(A "QT" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.hpp")
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/Sources" "${CMAKE_BINARY_DIR}/Generated")
  target_compile_options(${name} PRIVATE ${KESTRAVA_WARNINGS})
  target_link_libraries(${name} PUBLIC Threads::Threads nlohmann_json::nlohmann_json ${A_DEPS})
  if(A_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
  endif()
  set_property(GLOBAL APPEND PROPERTY KESTRAVA_LIBRARIES ${name})
endfunction()

# kestrava_test(<name> [QT] [SERIAL] [DEPS <targets...>])
# One GoogleTest executable of every .cpp in the calling folder, registered with CTest.
# SERIAL runs its tests alone: for tests that measure a rate on the wall clock.
function(kestrava_test name)
  cmake_parse_arguments(A "QT;SERIAL" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.hpp")
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/Tests" "${CMAKE_SOURCE_DIR}/Sources")
  target_compile_options(${name} PRIVATE ${KESTRAVA_WARNINGS})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main ${A_DEPS})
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
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               TIMEOUT 300
               RUN_SERIAL ${serial})
endfunction()

# kestrava_benchmark(<name> [DEPS <targets...>])
function(kestrava_benchmark name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/Sources")
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${A_DEPS})
endfunction()

# Project-wide compile flags and the helpers every folder uses.

add_compile_options(
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
  -Wnon-virtual-dtor -Wcast-align -Wnull-dereference -Wformat=2
)
if(QND_WERROR)
  add_compile_options(-Werror)
endif()
# GCC 12 at -O3 (Release) inlines deep enough into libstdc++'s std::string
# and std::vector to report overlapping copies and null pointers that cannot
# happen there; the other builds, which CI makes with -Werror, keep both checks.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  set(qnd_release_cxx "$<AND:$<CONFIG:Release>,$<COMPILE_LANGUAGE:CXX>>")
  add_compile_options("$<${qnd_release_cxx}:-Wno-restrict>" "$<${qnd_release_cxx}:-Wno-null-dereference>")
endif()
# A library freed after use (a validator after each validation) must leave
# the process: GCC's unique-symbol binding (inline variables and statics kept
# by an unoptimised build) would pin it in memory for good.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fno-gnu-unique>)
endif()
add_compile_definitions(QT_NO_KEYWORDS OPENSSL_API_COMPAT=0x30000000L)

if(QND_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(QND_FUZZ)
  if(NOT QND_TESTS)
    message(FATAL_ERROR "QND_FUZZ builds fuzz targets, which QND_TESTS=OFF leaves out")
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QND_FUZZ needs clang")
  endif()
  # Undefined behaviour stops the run, so a fuzz run that meets it fails.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(qnd_fuzz_all)  # CI builds only the fuzz targets and what they link
endif()

# Shared libraries refuse undefined symbols, so a missing dependency shows at
# link time rather than at dlopen time.
if(NOT QND_SANITIZE AND NOT QND_FUZZ)
  set(QND_NO_UNDEFINED -Wl,--no-undefined)
endif()

# The installed layout, relative to the prefix: programs in bin/, the
# libraries in a private folder of the system's own under the architecture's
# library folder (they load one another by name from there; it is not on the
# linker's path), the shipped read-only files (help pages) under share/.
# platform/paths.cpp finds the same folders from where the code lies.
include(GNUInstallDirs)
set(QND_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(QND_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/quendaloft)
else()
  set(QND_INSTALL_LIBDIR lib/quendaloft)
endif()
set(QND_INSTALL_DATADIR ${CMAKE_INSTALL_DATAROOTDIR}/quendaloft)
# Installed programs find the libraries through their run path.
file(RELATIVE_PATH QND_BIN_TO_LIB /prefix/${QND_INSTALL_BINDIR} /prefix/${QND_INSTALL_LIBDIR})

# qnd_installed(<target>...): targets whose outputs the package installs.
# The target `demo` (top-level CMakeLists.txt), which the README's first
# command builds, is made of them: the programs and libraries install
# themselves through qnd_deliverable and qnd_install_program, other
# installed outputs (generated files) name their target here.
function(qnd_installed)
  set_property(GLOBAL APPEND PROPERTY QND_INSTALLED_TARGETS ${ARGN})
endfunction()

# qnd_deliverable(<name> [TEST_ONLY] SOURCES ... [LIBS ...])
# One shared library of the system (libName.so) or of an outside stand-in,
# installed into the library folder; TEST_ONLY: a library that exists only
# for tests (a scripted stand-in, a loader probe), never installed, and not
# built without the tests.
function(qnd_deliverable name)
  cmake_parse_arguments(ARG "TEST_ONLY" "" "SOURCES;LIBS" ${ARGN})
  if(ARG_TEST_ONLY AND NOT QND_TESTS)
    return()
  endif()
  add_library(${name} SHARED ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  # Linked to the C library even when it calls into it only through its
  # siblings, as every Debian shared library is.
  target_link_options(${name} PRIVATE ${QND_NO_UNDEFINED} -Wl,--push-state,--no-as-needed,-lc,--pop-state)
  set_target_properties(${name} PROPERTIES OUTPUT_NAME ${name})
  if(NOT ARG_TEST_ONLY)
    install(TARGETS ${name} LIBRARY DESTINATION ${QND_INSTALL_LIBDIR})
    qnd_installed(${name})
  endif()
endfunction()

# qnd_install_program(<target> [AS <installed name>])
# Installs a program of the system into bin/, with the run path that finds
# the libraries' folder. Tools take a name of their own under AS
# (quendaloft-...), so that they cannot collide with other programs.
function(qnd_install_program target)
  cmake_parse_arguments(ARG "" "AS" "" ${ARGN})
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${QND_BIN_TO_LIB}")
  install(TARGETS ${target} RUNTIME DESTINATION ${QND_INSTALL_BINDIR})
  qnd_installed(${target})
  get_target_property(built_name ${target} OUTPUT_NAME)
  if(NOT built_name)
    set(built_name ${target})
  endif()
  if(ARG_AS AND NOT ARG_AS STREQUAL built_name)
    # install(TARGETS) cannot rename; the rename follows it, inside DESTDIR
    # and the prefix the installation was given.
    install(CODE "
      set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${QND_INSTALL_BINDIR}\")
      file(RENAME \"\${bin}/${built_name}\" \"\${bin}/${ARG_AS}\")
      message(STATUS \"Renamed: \${bin}/${ARG_AS}\")")
  endif()
endfunction()

# qnd_static(<name> SOURCES ... [LIBS ...]): code shared by several deliverables.
function(qnd_static name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# qnd_test(<name> SOURCES ... [LIBS ...] [GUI] [TIMEOUT s] [ALONE <case> ...])
# A GoogleTest executable registered with CTest. Tests run with the offscreen
# Qt platform, a private configuration folder and no display.
function(qnd_test name)
  cmake_parse_arguments(ARG "GUI" "TIMEOUT" "SOURCES;LIBS;ALONE" ${ARGN})
  if(QND_FUZZ OR NOT QND_TESTS)
    return()  # neither the fuzz build nor a build without tests makes any
  endif()
  # private_environment.cpp gives each test program its own configuration,
  # data and runtime folders under QND_TEST_TMP.
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/platform/testing/private_environment.cpp)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  # Both mains make a case that skips itself a failure (platform/testing/no_skips.hpp).
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} qnd_gui_testing GTest::gtest)
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/platform/testing/test_main.cpp)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest)
  endif()
  target_compile_definitions(${name} PRIVATE
    QND_OUTPUT_DIR="${QND_OUTPUT_DIR}" QND_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QND_TEST_TMP="${CMAKE_BINARY_DIR}/test-tmp")
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # A case's name is its own (a value-parameterised case names itself
  # through a name generator): no printed parameter bytes in the listing.
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${name}_TESTS
    NO_PRETTY_VALUES
    PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  # CMake 3.25's test discovery splits a list-valued ENVIRONMENT into
  # separate properties (only the first variable would reach the test), so
  # the environment is set from a file CTest reads after the discovered list.
  set(env_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  file(WRITE ${env_file}
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT "
    "\"QT_QPA_PLATFORM=offscreen;QND_LIBDIR=${QND_OUTPUT_DIR};QND_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp\")\n"
    "endif()\n")
  # ALONE names cases that judge a peer's silence by the clock: they run with
  # no other case beside them, so a loaded machine cannot starve their
  # loopback peer into a silence that is not there.
  foreach(alone IN LISTS ARG_ALONE)
    file(APPEND ${env_file}
      "if(${name}_TESTS)\n"
      "  list(FIND ${name}_TESTS \"${alone}\" qnd_found)\n"
      "  if(qnd_found EQUAL -1)\n"
      "    message(FATAL_ERROR \"${name}: no case ${alone} to run alone\")\n"
      "  endif()\n"
      "  set_tests_properties(\"${alone}\" PROPERTIES RUN_SERIAL TRUE)\n"
      "endif()\n")
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_file})
endfunction()

# qnd_fuzz(<name> SOURCES ... [LIBS ...]): a libFuzzer target, built with QND_FUZZ.
function(qnd_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT QND_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz-targets)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(qnd_fuzz_all ${name})
endfunction()

# qnd_bench(<name> SOURCES ... [LIBS ...]): a benchmark program under bench/.
function(qnd_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT QND_BENCH OR QND_FUZZ OR NOT QND_TESTS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE QND_OUTPUT_DIR="${QND_OUTPUT_DIR}")
endfunction()

# qnd_add_area_folders(): adds every subfolder of the current folder that has
# a CMakeLists.txt (bench/, fuzz/ and tools/ keep one subfolder per area).
function(qnd_add_area_folders)
  file(GLOB areas LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT areas)
  foreach(area IN LISTS areas)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/CMakeLists.txt)
      add_subdirectory(${area})
    endif()
  endforeach()
endfunction()

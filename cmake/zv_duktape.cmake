# Duktape, built from the source the Debian package ships (/usr/share/duktape). The packaged
# prebuilt library has no execution time-out, which the script host's instruction budget needs,
# so the source is copied into the build tree at configure time and compiled there with a
# configuration header of our own (cmake/duk_config.h) that takes the packaged one and adds the
# time-out check. Nothing is vendored into the repository and nothing is downloaded.
set(ZV_DUKTAPE_SOURCE_DIR /usr/share/duktape CACHE PATH "Duktape source the package ships")
foreach(f duktape.c duktape.h duk_config.h)
  if(NOT EXISTS ${ZV_DUKTAPE_SOURCE_DIR}/${f})
    message(FATAL_ERROR "${ZV_DUKTAPE_SOURCE_DIR}/${f} is missing: install duktape-dev")
  endif()
endforeach()

set(ZV_DUKTAPE_DIR ${CMAKE_BINARY_DIR}/duktape)
configure_file(${ZV_DUKTAPE_SOURCE_DIR}/duktape.c ${ZV_DUKTAPE_DIR}/duktape.c COPYONLY)
configure_file(${ZV_DUKTAPE_SOURCE_DIR}/duktape.h ${ZV_DUKTAPE_DIR}/duktape.h COPYONLY)
# duktape.h includes "duk_config.h" from its own folder: ours, which includes the packaged one
# under this name.
configure_file(${ZV_DUKTAPE_SOURCE_DIR}/duk_config.h ${ZV_DUKTAPE_DIR}/duk_config_packaged.h
               COPYONLY)
configure_file(${CMAKE_SOURCE_DIR}/cmake/duk_config.h ${ZV_DUKTAPE_DIR}/duk_config.h COPYONLY)

add_library(zvduktape STATIC ${ZV_DUKTAPE_DIR}/duktape.c)
set_target_properties(zvduktape PROPERTIES LINKER_LANGUAGE C C_STANDARD 99)
# Packaged third-party code: its warnings are not ours to fix.
target_compile_options(zvduktape PRIVATE -w)
# Before the system's include folder, so every user sees the build tree's configuration.
target_include_directories(zvduktape BEFORE PUBLIC ${ZV_DUKTAPE_DIR})
target_link_libraries(zvduktape PUBLIC m)
set(DUKTAPE_LIB zvduktape)
# Sanitized builds check our code; the engine's own pointer arithmetic (an offset of zero added to
# a null pointer, all over its sources) is not ours to fix, so its undefined-behaviour checks are
# off while the address checks stay on.
if(ZV_SANITIZE OR ZV_FUZZ)
  target_compile_options(zvduktape PRIVATE -fno-sanitize=undefined)
endif()

# The CPU engine, by ZOZOROZU_ENGINE:
#   bundled  Unicorn from Debian's source package with Debian's patches and ours (here),
#            fetched and built once into the build tree by scripts/engine-source and linked
#            into the program: no library to install, none looked for at run time
#   system   the system's libunicorn.so.2 (Debian libunicorn2), loaded on the first DOS
#            program; its headers (libunicorn-dev) are needed to build
# Where the bundled engine's source cannot be had, one line says why and the build goes on
# with the system's.
set(ZOZOROZU_ENGINE bundled CACHE STRING "The CPU engine: bundled or system")
set_property(CACHE ZOZOROZU_ENGINE PROPERTY STRINGS bundled system)
set(ZOZOROZU_ENGINE_DIR ${CMAKE_BINARY_DIR}/engine CACHE PATH
    "Where the bundled engine is fetched and built")
set(engine_patches
  ${CMAKE_CURRENT_LIST_DIR}/store-path.patch
  ${CMAKE_CURRENT_LIST_DIR}/x87.patch
  ${CMAKE_CURRENT_LIST_DIR}/registers.patch)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${engine_patches}
             ${PROJECT_SOURCE_DIR}/scripts/engine-source)

set(engine_used system)
if(ZOZOROZU_ENGINE STREQUAL "bundled")
  string(TIMESTAMP engine_start "%s")
  execute_process(
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/engine-source ${ZOZOROZU_ENGINE_DIR}
            ${CMAKE_C_COMPILER} ${engine_patches}
    RESULT_VARIABLE engine_failed ERROR_VARIABLE engine_why ERROR_STRIP_TRAILING_WHITESPACE)
  if(engine_failed)
    message(STATUS "CPU engine: the bundled one cannot be built (${engine_why}); "
      "the system's instead")
  else()
    set(engine_used bundled)
    file(READ ${ZOZOROZU_ENGINE_DIR}/version engine_version)
    string(STRIP "${engine_version}" engine_version)
    string(TIMESTAMP engine_end "%s")
    math(EXPR engine_seconds "${engine_end} - ${engine_start}")
    if(engine_seconds GREATER 1)
      message(STATUS "CPU engine: Unicorn ${engine_version} fetched from Debian's source "
        "package and built with our patches in ${engine_seconds} s, into ${ZOZOROZU_ENGINE_DIR}")
    else()
      message(STATUS "CPU engine: Unicorn ${engine_version}, bundled (built before, "
        "in ${ZOZOROZU_ENGINE_DIR})")
    endif()
  endif()
elseif(NOT ZOZOROZU_ENGINE STREQUAL "system")
  message(FATAL_ERROR "ZOZOROZU_ENGINE is bundled or system, not ${ZOZOROZU_ENGINE}")
endif()

if(engine_used STREQUAL "bundled")
  set(engine_include ${ZOZOROZU_ENGINE_DIR}/include)
  add_library(unicorn_bundled STATIC IMPORTED)
  set_target_properties(unicorn_bundled PROPERTIES
    IMPORTED_LOCATION ${ZOZOROZU_ENGINE_DIR}/lib/libunicorn.a
    INTERFACE_LINK_LIBRARIES "m;pthread")
  target_link_libraries(dos PRIVATE unicorn_bundled)
  target_sources(dos PRIVATE cpu/bundled.cpp)
else()
  find_path(UNICORN_INCLUDE_DIR unicorn/unicorn.h)
  if(NOT UNICORN_INCLUDE_DIR)
    message(FATAL_ERROR "Unicorn's headers (unicorn/unicorn.h, Debian libunicorn-dev) not "
      "found: install them, or configure with -DZOZOROZU_MACHINE=OFF -DBUILD_TESTING=OFF to "
      "build the installer without the DOS machine")
  endif()
  set(engine_include ${UNICORN_INCLUDE_DIR})
  file(STRINGS ${UNICORN_INCLUDE_DIR}/unicorn/unicorn.h engine_api
       REGEX "^#define UC_API_(MAJOR|MINOR|PATCH) ")
  string(REGEX REPLACE "[^;]* ([0-9]+)" "\\1" engine_version "${engine_api}")
  string(REPLACE ";" "." engine_version "${engine_version}")
  message(STATUS "CPU engine: the system's libunicorn.so.2, loaded on the first DOS program")
  target_sources(dos PRIVATE cpu/loaded.cpp)
endif()
set(ZOZOROZU_ENGINE_IN_USE ${engine_used} CACHE INTERNAL "The CPU engine the build links or loads")
if(engine_used STREQUAL "bundled")
  set(engine_name "Unicorn ${engine_version}, bundled")
else()
  set(engine_name "Unicorn ${engine_version}, the system's libunicorn.so.2")
endif()
# What --version says of it, for the tests.
set(ZOZOROZU_ENGINE_NAME ${engine_name} CACHE INTERNAL "The CPU engine by its name")
target_include_directories(dos PRIVATE ${engine_include})
target_include_directories(dos_internal INTERFACE ${engine_include})

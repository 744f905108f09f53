# The files of the Debian package besides the installer: the manual page and the changelog
# compressed, the copyright file, and the maintainer they name.

# The maintainer: a setting, by default who Debian's tools take (DEBFULLNAME, DEBEMAIL), else
# the author of the commit built.
if(DEFINED ENV{DEBEMAIL})
  set(maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 "--format=%an <%ae>"
                  OUTPUT_VARIABLE maintainer OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
set(ZOZOROZU_MAINTAINER "${maintainer}" CACHE STRING
    "The Debian package's maintainer: Name <address>")
if(NOT ZOZOROZU_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
  message(WARNING "ZOZOROZU_MAINTAINER ('${ZOZOROZU_MAINTAINER}') is not Name <address>: "
    "set it (or DEBFULLNAME and DEBEMAIL) for the Debian package")
endif()

# The changelog's date: the commit's, so that a package built again is the same.
execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%aD
                OUTPUT_VARIABLE changelog_date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT changelog_date)
  string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()

# The copyright file: the project's stanzas, then the bundled engine's own, or the licence.
if(ZOZOROZU_ENGINE_IN_USE STREQUAL "bundled")
  string(CONCAT copyright_comment
    "\nComment: The installer carries its CPU engine inside: Unicorn from Debian's source"
    "\n package unicorn-engine with the patches in platform/machine/engine/; the stanzas"
    "\n after the second are that package's own, their paths under unicorn/.")
  file(READ ${ZOZOROZU_ENGINE_DIR}/copyright copyright_more)
else()
  set(copyright_comment "")
  file(READ ${CMAKE_CURRENT_LIST_DIR}/copyright-license.txt copyright_more)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in changelog @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/zozorozu.1.in zozorozu.1 @ONLY)

foreach(file zozorozu.1 changelog)
  add_custom_command(OUTPUT ${file}.gz
    COMMAND gzip -9nc ${file} > ${file}.gz
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${file}
    COMMENT "Compressing ${file}" VERBATIM)
endforeach()
add_custom_target(docs ALL DEPENDS zozorozu.1.gz changelog.gz)

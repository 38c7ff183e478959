# The playground's package, made by its own build (web/): the page and its files, to open from
# the disk or to put on any static server, as the Debian package tombolix-playground, which is
# the same on every architecture. `cpack --preset web` makes it.
include(GNUInstallDirs)
set(TOMBOLIX_PLAYGROUND_INSTALL ${CMAKE_INSTALL_DATADIR}/tombolix-playground)
install(FILES ${TOMBOLIX_PLAYGROUND}/index.html ${TOMBOLIX_PLAYGROUND}/page.js
              ${TOMBOLIX_PLAYGROUND}/playground.js ${TOMBOLIX_PLAYGROUND}/playground.css
              ${TOMBOLIX_PLAYGROUND}/tombolix_engine.js
        DESTINATION ${TOMBOLIX_PLAYGROUND_INSTALL} COMPONENT playground)

# The package's documents, as every Debian package of the project has them: the copyright file
# (its own, for the runtime that Emscripten builds into the engine), the Debian changelog and
# the lintian override.
set(package tombolix-playground)
set(documents ${PROJECT_BINARY_DIR}/generated/debian)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${documents}/changelog @ONLY)
find_program(TOMBOLIX_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${documents}/changelog.Debian.gz
    COMMAND ${TOMBOLIX_GZIP} -9nc ${documents}/changelog > ${documents}/changelog.Debian.gz
    DEPENDS ${documents}/changelog
    VERBATIM)
add_custom_target(debian_changelogs ALL DEPENDS ${documents}/changelog.Debian.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/playground/copyright
              ${documents}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT playground)
file(READ ${CMAKE_CURRENT_LIST_DIR}/debian/lintian-overrides.in overrides)
string(APPEND overrides "# The page is the program that the package holds, not its documentation.
@package@: package-contains-documentation-outside-usr-share-doc \
[usr/share/tombolix-playground/index.html]
")
file(CONFIGURE OUTPUT ${documents}/overrides/${package} CONTENT "${overrides}" @ONLY)
install(FILES ${documents}/overrides/${package}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT playground)

set(CPACK_PACKAGE_NAME ${package})
include(${CMAKE_CURRENT_LIST_DIR}/package_fields.cmake)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL playground)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PLAYGROUND_PACKAGE_NAME ${package})
set(CPACK_DEBIAN_PLAYGROUND_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PLAYGROUND_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PLAYGROUND_PACKAGE_SUGGESTS "chromium | firefox-esr | www-browser")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "browser playground for Tombolix pickup files")
set(CPACK_DEBIAN_PLAYGROUND_DESCRIPTION
"${TOMBOLIX_PACKAGE_ABOUT}

This package holds a static web page that checks a pickup file as it is
typed, with the findings of tombolix check, the replies of tombolix try and
the odds of each list, from the library's own rules built to WebAssembly. It
sends nothing anywhere: open /usr/share/tombolix-playground/index.html in a
browser, or serve the folder from any static web server.")
include(CPack)

# Read by CPack for each generator. The Debian packages leave out the licence file, which their
# copyright files carry, and strip their binaries themselves, keeping the debug information in
# -dbgsym packages; the archives hold everything, stripped.
if(CPACK_GENERATOR STREQUAL "DEB")
    set(CPACK_COMPONENTS_ALL runtime development tool bot python weechat limnoria)
    # Each package's description carries its own synopsis as its first line.
    unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
    set(CPACK_STRIP_FILES OFF)
else()
    # The bot's files, the Python package and the IRC hosts' files lie where Debian's system
    # keeps them, which an archive has no place for.
    set(CPACK_COMPONENTS_ALL runtime development tool archive)
    set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
    set(CPACK_STRIP_FILES ON)
endif()

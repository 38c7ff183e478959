# Checks that the DLL carries a version resource with the project's version and name. Resource
# strings are UTF-16LE, so each is looked for in that form among the file's bytes.
#   cmake -DLIBRARY=Tombolix.dll -DVERSION=0.1.0 -P check_version_resource.cmake
file(READ ${LIBRARY} bytes HEX)
foreach(expected IN ITEMS VS_VERSION_INFO FileVersion ProductName Tombolix ${VERSION})
    string(HEX "${expected}" ascii)
    string(REGEX REPLACE "(..)" "\\100" utf16 "${ascii}")
    string(FIND "${bytes}" "${utf16}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${LIBRARY} has no \"${expected}\" in its version resource")
    endif()
endforeach()
message(STATUS "${LIBRARY} carries version ${VERSION}")

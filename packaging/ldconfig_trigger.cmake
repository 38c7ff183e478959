# Run by CPack after it made the packages, to mend what of its Debian output. CPack calls
# ldconfig from maintainer scripts that it writes for a package holding a shared library, where
# Debian asks for the ldconfig trigger instead; and it lists the files of the -dbgsym packages in
# their md5sums by the paths it built them at, without documents; and it writes no Multi-Arch
# field, which the library packages (and their -dbgsym) need to be "same", so that the library
# of several architectures installs side by side. Each such package is made again.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "\\.d?deb$")
        continue()
    endif()
    set(tree ${package}.tree)
    file(REMOVE_RECURSE ${tree})
    execute_process(COMMAND dpkg-deb --raw-extract ${package} ${tree} COMMAND_ERROR_IS_FATAL ANY)
    if(EXISTS ${tree}/DEBIAN/postinst AND package MATCHES "/libtombolix[0-9]+_[^/]*\\.deb$")
        file(REMOVE ${tree}/DEBIAN/postinst ${tree}/DEBIAN/postrm)
        file(WRITE ${tree}/DEBIAN/triggers "activate-noawait ldconfig\n")
    endif()
    if(package MATCHES "/libtombolix[^/]*\\.d?deb$")
        file(READ ${tree}/DEBIAN/control control)
        string(REGEX REPLACE "(^|\n)(Architecture: [^\n]*\n)" "\\1\\2Multi-Arch: same\n"
                             control "${control}")
        file(WRITE ${tree}/DEBIAN/control "${control}")
    endif()
    if(package MATCHES "\\.ddeb$")
        # Its documents are those of the package it belongs to, as for Debian's own.
        file(STRINGS ${tree}/DEBIAN/control name REGEX "^Package: ")
        string(REGEX REPLACE "^Package: (.*)-dbgsym$" "\\1" main "${name}")
        file(MAKE_DIRECTORY ${tree}/usr/share/doc)
        file(CREATE_LINK ${main} ${tree}/usr/share/doc/${main}-dbgsym SYMBOLIC)
        file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${tree} ${tree}/usr/*)
        set(sums "")
        foreach(file IN LISTS files)
            if(IS_SYMLINK ${tree}/${file})
                continue()
            endif()
            file(MD5 ${tree}/${file} sum)
            string(APPEND sums "${sum}  ${file}\n")
        endforeach()
        file(WRITE ${tree}/DEBIAN/md5sums "${sums}")
    endif()
    execute_process(COMMAND dpkg-deb --root-owner-group --build ${tree} ${package}
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE ${tree})
endforeach()

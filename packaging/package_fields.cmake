# What every package of the project says of itself, in the Linux and Windows builds' packages
# (packaging/CMakeLists.txt) and in the playground's (playground.cmake): who makes it, and the
# paragraph on the library that each Debian package's description has after its synopsis.
set(CPACK_PACKAGE_VENDOR Tombolix)
set(CPACK_PACKAGE_CONTACT "Tombolix developers <developers@tombolix.invalid>")
set(TOMBOLIX_PACKAGE_ABOUT "Tombolix is a small plug-in library. A host program calls its one export,
Pickup, with a request line; the library looks up a template in a pickup
file, replaces each [list] token by an entry drawn at random from that list,
and writes one NOTICE line for the request's target.")

# Where an installed package puts the programs and the marker file naming its kind ("deb"),
# relative to the install prefix. The window shell looks for the marker from its own
# program's folder, so a build folder or a plain `cmake --install`, which install no marker,
# is no package.
set(LARKSPOOL_PROGRAM_DIR "lib/larkspool")
set(LARKSPOOL_PACKAGE_MARKER "share/larkspool/package-kind")
file(RELATIVE_PATH LARKSPOOL_PACKAGE_MARKER_FROM_PROGRAM
     "/${LARKSPOOL_PROGRAM_DIR}" "/${LARKSPOOL_PACKAGE_MARKER}")

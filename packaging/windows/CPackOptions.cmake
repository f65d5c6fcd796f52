# Read by cpack for each generator: the installer is Fendrel-<version>-setup.exe.
if(CPACK_GENERATOR STREQUAL "NSIS")
    set(CPACK_PACKAGE_FILE_NAME "Fendrel-${CPACK_PACKAGE_VERSION}-setup")
endif()

# The Debian package.  Its Depends line comes from dpkg-shlibdeps (dpkg-dev),
# which reads the libraries the binary links, so it follows the Qt and C++
# runtime actually used instead of a hand-kept list.

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "sorvane")
set(CPACK_PACKAGE_VENDOR "Sorvane")
set(CPACK_PACKAGE_CONTACT "Sorvane developers <sorvane@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for EDF and EDF+ biosignal recordings")
set(CPACK_PACKAGE_DESCRIPTION
  "Sorvane shows the signals of EDF and EDF+ recordings (EEG, sleep studies,\n\
ECG) as stacked traces: scroll through a recording, set the shown time and\n\
the vertical zoom, choose the signals, read the header data and the EDF+\n\
annotations, and export the samples as physical values to a CSV file.\n\
It opens recordings for reading only and never changes them.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "science")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Where the desktop's caches are refreshed from.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "desktop-file-utils, shared-mime-info")

include(CPack)

# Fails unless debian/changelog and the README name the version that CMakeLists.txt sets.
# Usage: cmake -DVERSION=x.y.z -DSOURCE_DIR=... -P check_version.cmake
file(STRINGS ${SOURCE_DIR}/debian/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^salary-ticker \\(${VERSION}\\) ")
  message(FATAL_ERROR "debian/changelog begins \"${changelog_top}\", not version ${VERSION}")
endif()
file(READ ${SOURCE_DIR}/README.md readme)
string(REGEX MATCHALL "salary-ticker_[^_ ]+_amd64\\.deb" package_names "${readme}")
list(REMOVE_DUPLICATES package_names)
if(NOT package_names STREQUAL "salary-ticker_${VERSION}_amd64.deb")
  message(FATAL_ERROR "the README names ${package_names}, not salary-ticker_${VERSION}_amd64.deb")
endif()

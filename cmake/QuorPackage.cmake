# The Debian package: `cpack` in a build folder writes quor_<version>_<arch>.deb with what
# `cmake --install` installs, under /usr. Its Depends are worked out by dpkg-shlibdeps from
# the libraries the binary links (libgit2, KSyntaxHighlighting and Qt's core, utf8proc, the
# C++ runtime), so `apt install ./quor_*.deb` pulls exactly those in. Building it needs the
# Debian packages dpkg-dev (dpkg-shlibdeps) and file (CPack finds the binaries with it).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${QUOR_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "full-screen terminal program for working in a git repository")
# One paragraph line per list item, none over 76 columns: CPack indents each by one space
# (a line that began with a space would be shown verbatim) and Debian wants them under 80.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A fast, keyboard- and mouse-driven terminal program for a git repository
and its working directory: browse files with a syntax-highlighted preview,
search file names and contents, stage, unstage and discard whole files,
hunks or single lines, review diffs unified or side by side, commit, push,
and read the history as a commit graph.

Committing and pushing run the git command, with its hooks and
configuration.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION vcs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Committing and pushing run the git command. Added to what dpkg-shlibdeps finds.
set(CPACK_DEBIAN_PACKAGE_DEPENDS git)
# The package carries the program, not its debugging information.
set(CPACK_STRIP_FILES ON)
include(CPack)

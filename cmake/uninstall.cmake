# `make uninstall`: removes every file the last `make install` from this
# build folder put in place, as listed in its install_manifest.txt. Folders
# are left: the icon and application folders are shared with other programs.
#   cmake -DMANIFEST=<build>/install_manifest.txt -P cmake/uninstall.cmake
if(NOT DEFINED MANIFEST OR NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} not found (run make install first, "
                      "with the same BUILD folder)")
endif()
file(STRINGS "${MANIFEST}" installed)
set(failed "")
foreach(file IN LISTS installed)
  if(IS_SYMLINK "${file}" OR EXISTS "${file}")
    message(STATUS "Removing ${file}")
    file(REMOVE "${file}")
    if(IS_SYMLINK "${file}" OR EXISTS "${file}")
      list(APPEND failed "${file}")
    endif()
  else()
    message(STATUS "Already gone: ${file}")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "Could not remove: ${failed}")
endif()

# Libraries of the machine, all from Debian packages (scripts/setup installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(GTest REQUIRED)
find_package(ZLIB REQUIRED)

pkg_check_modules(NTFS3G REQUIRED IMPORTED_TARGET libntfs-3g)

# The libntfs-3g headers expect these feature macros from the library's own config.h.
add_library(quarn_ntfs3g INTERFACE)
target_link_libraries(quarn_ntfs3g INTERFACE PkgConfig::NTFS3G)
target_compile_definitions(quarn_ntfs3g INTERFACE HAVE_STDINT_H HAVE_SYS_STAT_H HAVE_SYS_TYPES_H
                           HAVE_STDLIB_H HAVE_STRING_H HAVE_ERRNO_H HAVE_UNISTD_H)

# Run by CPack after it made the packages: repairs the package of debugging symbols, whose
# md5sums CPack 3.25 writes with the paths of its scratch folder (so dpkg --verify and debsums
# would report every file), and gives it the documentation link to the program's package
# that Debian's own symbol packages carry, for its copyright and changelog.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "-dbgsym_[^/]*\\.ddeb$")
        continue()
    endif()
    set(work "${package}.work")
    file(REMOVE_RECURSE "${work}")
    execute_process(COMMAND dpkg-deb -R "${package}" "${work}" COMMAND_ERROR_IS_FATAL ANY)
    file(MAKE_DIRECTORY "${work}/usr/share/doc")
    file(CREATE_LINK zelk "${work}/usr/share/doc/zelk-dbgsym" SYMBOLIC)
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${work}" "${work}/usr/*")
    list(SORT files)
    set(sums "")
    foreach(f IN LISTS files)
        if(NOT IS_SYMLINK "${work}/${f}")
            file(MD5 "${work}/${f}" sum)
            string(APPEND sums "${sum}  ${f}\n")
        endif()
    endforeach()
    file(WRITE "${work}/DEBIAN/md5sums" "${sums}")
    execute_process(COMMAND dpkg-deb --root-owner-group -b "${work}" "${package}"
        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${work}")
endforeach()

# Warnings for our own targets. No -Wpedantic: the Win32 structures need
# anonymous structs inside unions, as on Windows. Third-party headers are included as system
# headers, so their warnings stay out of our builds.
function(quarn_target_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wcast-align
    -Wformat=2 -Wimplicit-fallthrough -Wnull-dereference)
  if(QUARN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

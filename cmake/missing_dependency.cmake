# Ends a configure that lacks a Debian package with the command that installs it, rather than
# CMake's bare "Could NOT find": `scripts/install-deps run` for the program's build (for_what
# run), `scripts/install-deps test` for the tests (test).
function(salary_ticker_missing what package for_what)
  if(for_what STREQUAL "run")
    set(needing "the program's build needs")
  else()
    set(needing "the tests need")
  endif()
  message(FATAL_ERROR "${what} not found. It comes with the Debian package ${package}: from the "
    "top of the source tree, `scripts/install-deps ${for_what}` installs it and everything "
    "else that ${needing}.")
endfunction()

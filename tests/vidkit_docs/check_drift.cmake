# cmake -DCHECKER=exe -DHEADER=vidkit.h -DGUIDE=vidkit.md -DWORK=dir -P check_drift.cmake
# The documentation check must fail, naming the fault, on a guide whose index lost an export, on
# a header whose declaration lost its comment, and on a header with a declaration nothing
# exports.
cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY "${WORK}")
file(READ "${HEADER}" header)
file(READ "${GUIDE}" guide)

function(expect_failure name header_text guide_text wanted)
  file(WRITE "${WORK}/${name}.h" "${header_text}")
  file(WRITE "${WORK}/${name}.md" "${guide_text}")
  execute_process(COMMAND "${CHECKER}" "${WORK}/${name}.h" "${WORK}/${name}.md"
                  OUTPUT_VARIABLE output RESULT_VARIABLE status)
  if(status EQUAL 0)
    message(FATAL_ERROR "${name}: the check passed")
  endif()
  if(NOT output MATCHES "${wanted}")
    message(FATAL_ERROR "${name}: the check did not say \"${wanted}\":\n${output}")
  endif()
  message(STATUS "${name}: ${output}")
endfunction()

string(REGEX REPLACE "\n- `GFileReset`[^\n]*" "" guide_without_entry "${guide}")
expect_failure(index_lost_entry "${header}" "${guide_without_entry}"
               "GFileReset is in the export list but not in the guide's index of exports")

string(REGEX REPLACE "/\\* The millisecond clock[^\n]*\n" "" header_without_comment "${header}")
expect_failure(declaration_lost_comment "${header_without_comment}" "${guide}" "QELTimerRead has no comment in vidkit.h")

string(REPLACE "/* ---- end of the helpers ---- */"
               "/* Not exported. */\nvoid VIDKIT_API NotExported(void);\n/* ---- end of the helpers ---- */"
               header_with_extra "${header}")
expect_failure(declaration_not_exported "${header_with_extra}" "${guide}"
               "NotExported is in vidkit.h but not in the export list")

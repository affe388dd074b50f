# Compiles plugin_inputs_cases.cpp once per case: the named inputs must
# compile, each temporary must be refused as a call of the deleted
# call_plu_prhs overload (not for some other reason).
# Run with -DCXX=<compiler> -DINCLUDE=<include dir> -DSOURCE=<cases file>.
set(must_compile 1 2 3)
set(must_fail 101 102 103 104 105 106 107)
set(failures "")
foreach(case IN LISTS must_compile must_fail)
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -I${INCLUDE} -DCASE=${case} ${SOURCE}
    RESULT_VARIABLE status ERROR_VARIABLE said OUTPUT_QUIET)
  if(case LESS 100)
    if(NOT status EQUAL 0)
      string(APPEND failures "case ${case} should compile:\n${said}\n")
    endif()
  elseif(status EQUAL 0)
    string(APPEND failures "case ${case} compiled: a temporary reached call_plu_prhs\n")
  elseif(NOT said MATCHES "use of deleted function[^\n]*call_plu_prhs")
    string(APPEND failures "case ${case} failed for another reason:\n${said}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()

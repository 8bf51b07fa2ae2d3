# Runs each program of PROGRAMS (a ';' list of paths) with --help, which must print its usage line on stdout
# and end with 0, and with an unknown option, which must print it on stderr and end with 2; neither may run
# the benchmark. Called by the bench_usage test.
foreach(prog IN LISTS PROGRAMS)
    execute_process(COMMAND ${prog} --help RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
    if(NOT rc EQUAL 0 OR NOT out MATCHES "^usage: ")
        message(FATAL_ERROR "${prog} --help: exit ${rc}, stdout [${out}], stderr [${err}]")
    endif()
    execute_process(COMMAND ${prog} --no-such-option RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                    TIMEOUT 30)
    if(NOT rc EQUAL 2 OR NOT err MATCHES "usage: ")
        message(FATAL_ERROR "${prog} --no-such-option: exit ${rc}, stdout [${out}], stderr [${err}]")
    endif()
    execute_process(COMMAND ${prog} --runs RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
    if(NOT rc EQUAL 2 OR NOT err MATCHES "usage: ")
        message(FATAL_ERROR "${prog} --runs (an option without its value): exit ${rc}, stderr [${err}]")
    endif()
endforeach()

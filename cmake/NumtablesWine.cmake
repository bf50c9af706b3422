# numtables_wine_fixture(<fixture-var> <env-var>)
#
# Registers the tests wine.setup and wine.cleanup around the tests that run
# the Windows build under Wine, with a prefix of the build tree's own, and
# sets <fixture-var> to the fixture's name and <env-var> to the environment
# those tests need.  Wine's own messages stay out of the tests' output.

function(numtables_wine_fixture fixture_var env_var)
  get_filename_component(wine_dir "${CMAKE_CROSSCOMPILING_EMULATOR}" DIRECTORY)
  find_program(NUMTABLES_WINESERVER NAMES wineserver HINTS "${wine_dir}" PATHS /usr/lib/wine)
  if(NOT NUMTABLES_WINESERVER)
    message(FATAL_ERROR "Wine is installed without wineserver: reinstall wine64")
  endif()

  # WINEDLLOVERRIDES (whose entries a semicolon separates, escaped here in a
  # CMake list) keeps wineboot from offering to install Mono and Gecko,
  # and Wine's menu builder from writing desktop entries and menus into
  # the user's home.  The tests run with a home of their own, which
  # wine.sh makes empty and finds still empty at the end.
  # Wine turns Unix paths into Windows ones by the locale's character set:
  # in the C locale it cannot open a program whose path is not ASCII.
  set(prefix "${CMAKE_BINARY_DIR}/wineprefix")
  set(env
      "WINEPREFIX=${prefix}"
      "WINEDEBUG=-all"
      "WINEDLLOVERRIDES=mscoree,mshtml=\;winemenubuilder.exe=d"
      "LC_ALL=C.UTF-8"
  )
  foreach(var IN ITEMS HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME)
    list(APPEND env "${var}=${prefix}.home")
  endforeach()
  set(script "${PROJECT_SOURCE_DIR}/tests/wine.sh")
  foreach(step IN ITEMS setup cleanup)
    add_test(
        NAME "wine.${step}"
        COMMAND "${NUMTABLES_SH}" "${script}" ${step}
                "${CMAKE_CROSSCOMPILING_EMULATOR}" "${NUMTABLES_WINESERVER}"
    )
    string(TOUPPER "${step}" upper)
    set_tests_properties(
        "wine.${step}" PROPERTIES
        ENVIRONMENT "${env}"
        FIXTURES_${upper} wine
        TIMEOUT 300
        LABELS wine
    )
  endforeach()

  set(${fixture_var} wine PARENT_SCOPE)
  set(${env_var} "${env}" PARENT_SCOPE)
endfunction()

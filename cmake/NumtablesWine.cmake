# numtables_wine_fixture(<fixture-var> <emulator-var> <scratch-var>): the
# tests wine.setup and wine.cleanup around those that run the Windows build
# under Wine, in a prefix of the build tree's own; <fixture-var> is the
# fixture's name, <emulator-var> the command that runs a program there,
# under the one server that setup starts, and fails if another or none
# runs (tests/wine.sh says how), and <scratch-var> the folder for the
# tests' scratch files, which cleanup removes.
function(numtables_wine_fixture fixture_var emulator_var scratch_var)
  set(wine "${NUMTABLES_SH}" "${PROJECT_SOURCE_DIR}/tests/wine.sh")
  set(prefix "${CMAKE_BINARY_DIR}/wineprefix")
  foreach(step IN ITEMS setup cleanup)
    add_test(NAME "wine.${step}" COMMAND ${wine} ${step} "${prefix}")
    string(TOUPPER "${step}" upper)
    set_tests_properties("wine.${step}" PROPERTIES FIXTURES_${upper} wine TIMEOUT 300 LABELS wine)
  endforeach()
  set(${fixture_var} wine PARENT_SCOPE)
  set(${emulator_var} ${wine} test "${prefix}" PARENT_SCOPE)
  set(${scratch_var} "${prefix}.tmp" PARENT_SCOPE)
endfunction()

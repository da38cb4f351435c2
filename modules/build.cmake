# Builds the project's own module tree from the descriptions in src/:
# src/NAME.mdef becomes ${QEL_DATA_DIR}/modules/NAME.m, subdirectories kept
# (src/qel/target_morphos.mdef -> modules/qel/target_morphos.m).
file(GLOB_RECURSE QEL_MODULE_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.mdef)
set(QEL_MODULE_OUTPUTS)
foreach(source ${QEL_MODULE_SOURCES})
  file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR}/src ${source})
  string(REGEX REPLACE "\\.mdef$" ".m" rel ${rel})
  set(output ${QEL_DATA_DIR}/modules/${rel})
  get_filename_component(dir ${output} DIRECTORY)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND $<TARGET_FILE:qelmod> ${source} ${output}
    DEPENDS qelmod ${source}
    COMMENT "Module ${rel}"
    VERBATIM)
  list(APPEND QEL_MODULE_OUTPUTS ${output})
endforeach()
add_custom_target(qel_modules ALL DEPENDS ${QEL_MODULE_OUTPUTS})

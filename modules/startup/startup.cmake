# The startup modules: startup.s assembled for each PowerPC system and
# variant with the PowerPC cross assembler, startup_amigaos.s for each
# AmigaOS variant with the 68k one, converted by mkstartup into qel/NAME.m.
find_program(QEL_PPC_AS powerpc-linux-gnu-as REQUIRED)
find_program(QEL_M68K_AS m68k-linux-gnu-as REQUIRED)
set(startup_dir ${CMAKE_CURRENT_LIST_DIR})
set(startup_slots ${CMAKE_SOURCE_DIR}/src/runtime/asm/ppc/slots.txt)
set(QEL_STARTUP_OUTPUTS)
foreach(system morphos amigaos4)
  if(system STREQUAL "amigaos4")
    set(os4 1)
  else()
    set(os4 0)
  endif()
  foreach(variant startup minstartup)
    if(variant STREQUAL "minstartup")
      set(min 1)
    else()
      set(min 0)
    endif()
    set(name ${variant}_${system})
    set(obj ${CMAKE_CURRENT_BINARY_DIR}/startup/${name}.o)
    set(output ${QEL_DATA_DIR}/modules/qel/${name}.m)
    add_custom_command(
      OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/startup ${QEL_DATA_DIR}/modules/qel
      COMMAND ${QEL_PPC_AS} -mregnames -a32 -many -I ${startup_dir} --defsym OS4=${os4} --defsym MIN=${min}
              -o ${obj} ${startup_dir}/startup.s
      COMMAND $<TARGET_FILE:mkstartup> --target ${system} --slots ${startup_slots} ${obj} ${output}
      DEPENDS mkstartup ${startup_dir}/startup.s ${startup_dir}/startup.i ${startup_slots}
      COMMENT "Startup module qel/${name}.m"
      VERBATIM)
    list(APPEND QEL_STARTUP_OUTPUTS ${output})
  endforeach()
endforeach()
set(startup_slots_68k ${CMAKE_SOURCE_DIR}/src/runtime/asm/m68k/slots.txt)
foreach(variant startup minstartup)
  if(variant STREQUAL "minstartup")
    set(min 1)
  else()
    set(min 0)
  endif()
  set(name ${variant}_amigaos)
  set(obj ${CMAKE_CURRENT_BINARY_DIR}/startup/${name}.o)
  set(output ${QEL_DATA_DIR}/modules/qel/${name}.m)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/startup ${QEL_DATA_DIR}/modules/qel
    COMMAND ${QEL_M68K_AS} -m68020 -m68881 --register-prefix-optional -I ${startup_dir} --defsym MIN=${min}
            -o ${obj} ${startup_dir}/startup_amigaos.s
    COMMAND $<TARGET_FILE:mkstartup> --target amigaos --slots ${startup_slots_68k} ${obj} ${output}
    DEPENDS mkstartup ${startup_dir}/startup_amigaos.s ${startup_dir}/startup_amigaos.i ${startup_slots_68k}
    COMMENT "Startup module qel/${name}.m"
    VERBATIM)
  list(APPEND QEL_STARTUP_OUTPUTS ${output})
endforeach()
# The library startups: multilibrary.s for each PowerPC system,
# multilibrary_amigaos.s for AmigaOS.
foreach(system morphos amigaos4)
  if(system STREQUAL "amigaos4")
    set(os4 1)
  else()
    set(os4 0)
  endif()
  set(name multilibrary_${system})
  set(obj ${CMAKE_CURRENT_BINARY_DIR}/startup/${name}.o)
  set(output ${QEL_DATA_DIR}/modules/qel/${name}.m)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/startup ${QEL_DATA_DIR}/modules/qel
    COMMAND ${QEL_PPC_AS} -mregnames -a32 -many -I ${startup_dir} --defsym OS4=${os4}
            -o ${obj} ${startup_dir}/multilibrary.s
    COMMAND $<TARGET_FILE:mkstartup> --target ${system} --slots ${startup_slots} ${obj} ${output}
    DEPENDS mkstartup ${startup_dir}/multilibrary.s ${startup_dir}/multilibrary.i ${startup_dir}/startup.i
            ${startup_slots}
    COMMENT "Startup module qel/${name}.m"
    VERBATIM)
  list(APPEND QEL_STARTUP_OUTPUTS ${output})
endforeach()
set(name multilibrary_amigaos)
set(obj ${CMAKE_CURRENT_BINARY_DIR}/startup/${name}.o)
set(output ${QEL_DATA_DIR}/modules/qel/${name}.m)
add_custom_command(
  OUTPUT ${output}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/startup ${QEL_DATA_DIR}/modules/qel
  COMMAND ${QEL_M68K_AS} -m68020 -m68881 --register-prefix-optional -I ${startup_dir}
          -o ${obj} ${startup_dir}/multilibrary_amigaos.s
  COMMAND $<TARGET_FILE:mkstartup> --target amigaos --slots ${startup_slots_68k} ${obj} ${output}
  DEPENDS mkstartup ${startup_dir}/multilibrary_amigaos.s ${startup_dir}/multilibrary_amigaos.i
          ${startup_dir}/startup_amigaos.i ${startup_slots_68k}
  COMMENT "Startup module qel/${name}.m"
  VERBATIM)
list(APPEND QEL_STARTUP_OUTPUTS ${output})
add_custom_target(qel_startup_modules ALL DEPENDS ${QEL_STARTUP_OUTPUTS})

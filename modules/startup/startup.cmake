# The startup modules: startup.s assembled for each PowerPC system and
# variant with the PowerPC cross assembler, startup_amigaos.s for each
# AmigaOS variant with the 68k one, and the library startups
# multilibrary.s and multilibrary_amigaos.s likewise, each converted by
# mkstartup into qel/NAME.m.
find_program(QEL_PPC_AS powerpc-linux-gnu-as REQUIRED)
find_program(QEL_M68K_AS m68k-linux-gnu-as REQUIRED)
set(startup_dir ${CMAKE_CURRENT_LIST_DIR})
set(startup_slots ${CMAKE_SOURCE_DIR}/src/runtime/asm/ppc/slots.txt)
set(startup_slots_68k ${CMAKE_SOURCE_DIR}/src/runtime/asm/m68k/slots.txt)
set(ppc_as_flags -mregnames -a32 -many)
set(m68k_as_flags -m68020 -m68881 --register-prefix-optional)
set(QEL_STARTUP_OUTPUTS)

# qel/NAME.m from SOURCE, assembled by the assembler of SYSTEM with the
# given --defsym values and converted with that system's run-time slots;
# INCLUDES are the files the source includes.
function(qel_startup_module name system source)
  cmake_parse_arguments(arg "" "" "DEFSYMS;INCLUDES" ${ARGN})
  if(system STREQUAL "amigaos")
    set(as ${QEL_M68K_AS})
    set(as_flags ${m68k_as_flags})
    set(slots ${startup_slots_68k})
  else()
    set(as ${QEL_PPC_AS})
    set(as_flags ${ppc_as_flags})
    set(slots ${startup_slots})
  endif()
  set(defsyms)
  foreach(d ${arg_DEFSYMS})
    list(APPEND defsyms --defsym ${d})
  endforeach()
  set(includes)
  foreach(i ${arg_INCLUDES})
    list(APPEND includes ${startup_dir}/${i})
  endforeach()
  set(obj ${CMAKE_CURRENT_BINARY_DIR}/startup/${name}.o)
  set(output ${QEL_DATA_DIR}/modules/qel/${name}.m)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/startup ${QEL_DATA_DIR}/modules/qel
    COMMAND ${as} ${as_flags} -I ${startup_dir} ${defsyms} -o ${obj} ${startup_dir}/${source}
    COMMAND $<TARGET_FILE:mkstartup> --target ${system} --slots ${slots} ${obj} ${output}
    DEPENDS mkstartup ${startup_dir}/${source} ${includes} ${slots}
    COMMENT "Startup module qel/${name}.m"
    VERBATIM)
  set(QEL_STARTUP_OUTPUTS ${QEL_STARTUP_OUTPUTS} ${output} PARENT_SCOPE)
endfunction()

foreach(system morphos amigaos4)
  if(system STREQUAL "amigaos4")
    set(os4 1)
  else()
    set(os4 0)
  endif()
  qel_startup_module(startup_${system} ${system} startup.s DEFSYMS OS4=${os4} MIN=0
                     INCLUDES startup.i calls.i)
  qel_startup_module(minstartup_${system} ${system} startup.s DEFSYMS OS4=${os4} MIN=1
                     INCLUDES startup.i calls.i)
  qel_startup_module(multilibrary_${system} ${system} multilibrary.s DEFSYMS OS4=${os4}
                     INCLUDES startup.i multilibrary.i calls.i)
endforeach()
qel_startup_module(startup_amigaos amigaos startup_amigaos.s DEFSYMS MIN=0 INCLUDES startup_amigaos.i)
qel_startup_module(minstartup_amigaos amigaos startup_amigaos.s DEFSYMS MIN=1 INCLUDES startup_amigaos.i)
qel_startup_module(multilibrary_amigaos amigaos multilibrary_amigaos.s
                   INCLUDES startup_amigaos.i multilibrary_amigaos.i)
add_custom_target(qel_startup_modules ALL DEPENDS ${QEL_STARTUP_OUTPUTS})

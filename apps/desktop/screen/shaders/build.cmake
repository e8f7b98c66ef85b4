# Run by the build (cmake -P) on the compose shaders, one source per stage for both back ends:
#   -DMODE=spirv -DGLSLANG=… -DPRELUDE=vulkan.glsl -DSOURCE=x.vert -DSTAGE=vert -DDEFINES=… -DNAME=… -DOUT=x.h
#     Vulkan's prelude and the source compiled to SPIR-V, as a C array named NAME.
#   -DMODE=text -DPRELUDE=gles.glsl -DSOURCES=a.vert;b.frag -DNAMES=a;b -DOUT=x.h
#     OpenGL ES's prelude and each source as a C++ string named by NAMES.
if(MODE STREQUAL "spirv")
  file(READ ${PRELUDE} prelude)
  file(READ ${SOURCE} source)
  set(glsl ${OUT}.${STAGE})
  file(WRITE ${glsl} "${prelude}#line 1\n${source}")
  set(defines)
  foreach(d ${DEFINES})
    list(APPEND defines -D${d})
  endforeach()
  execute_process(COMMAND ${GLSLANG} -V --target-env vulkan1.0 -S ${STAGE} ${defines} --vn ${NAME} -o ${OUT} ${glsl}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${SOURCE} doesn't compile for Vulkan:\n${out}")
  endif()
elseif(MODE STREQUAL "text")
  file(READ ${PRELUDE} prelude)
  set(text "// Made by the build from shaders/: the compose step's OpenGL ES sources.\n#pragma once\n")
  foreach(source name IN ZIP_LISTS SOURCES NAMES)
    file(READ ${source} body)
    string(APPEND text "inline constexpr const char ${name}[] = R\"glsl(${prelude}${body})glsl\";\n")
  endforeach()
  file(WRITE ${OUT}.tmp "${text}")
  file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
  file(REMOVE ${OUT}.tmp)
else()
  message(FATAL_ERROR "MODE is spirv or text")
endif()

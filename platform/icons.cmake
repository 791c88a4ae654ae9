# kit_embed_icons(TARGET ID1 file1.png ID2 file2.png ...): compiles the PNG files into TARGET
# and registers them at load time, so LoadIcon(moduleInstance, MAKEINTRESOURCE(ID)) finds them.
function(kit_embed_icons target)
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embed_icons.cmake)
  set(pairs ${ARGN})
  list(LENGTH pairs count)
  math(EXPR odd "${count} % 2")
  if(count EQUAL 0 OR odd)
    message(FATAL_ERROR "kit_embed_icons(${target}): give pairs of icon id and PNG file")
  endif()
  set(ids)
  set(files)
  while(pairs)
    list(POP_FRONT pairs id file)
    get_filename_component(file ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND ids ${id})
    list(APPEND files ${file})
  endwhile()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_icons.cpp)
  string(REPLACE ";" "," ids_arg "${ids}")
  string(REPLACE ";" "," files_arg "${files}")
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DIDS=${ids_arg} -DFILES=${files_arg} -P ${script}
    DEPENDS ${files} ${script}
    COMMENT "Embedding icons into ${target}")
  target_sources(${target} PRIVATE ${out})
  # The registration call is the layer's own; only this source sees its header.
  set_source_files_properties(${out} PROPERTIES INCLUDE_DIRECTORIES ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
endfunction()

# Writes the man page and the shell completions from the tool's own help:
#   cmake -DCTLR=path/to/ctlr -DOUT=dir -P GenerateDocs.cmake
foreach(doc IN ITEMS "--man-page;ctlr.1" "completion;bash;ctlr.bash" "completion;zsh;_ctlr")
  list(POP_BACK doc file)
  execute_process(COMMAND ${CTLR} ${doc} OUTPUT_FILE ${OUT}/${file} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CTLR} ${doc}: ${status}")
  endif()
endforeach()

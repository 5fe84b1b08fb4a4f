# quelm_embed_file(<target> <file> <symbol>)
# Turns <file> into a byte array at build time: a header <symbol>.h declaring
#   namespace quelm::assets { std::span<const std::uint8_t> <symbol>(); }
# and a source that defines it. The build re-runs the step when the file changes.
set(QUELM_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_file.cmake)
set(QUELM_WRITE_BYTE_ARRAY ${CMAKE_CURRENT_LIST_DIR}/write_byte_array.cmake)

function(quelm_embed_file target file symbol)
  set(out_dir ${CMAKE_BINARY_DIR}/generated/assets)
  set(out_h ${out_dir}/${symbol}.h)
  set(out_cpp ${out_dir}/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out_h} ${out_cpp}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DSYMBOL=${symbol} -DOUT_H=${out_h} -DOUT_CPP=${out_cpp}
            -P ${QUELM_EMBED_SCRIPT}
    DEPENDS ${file} ${QUELM_EMBED_SCRIPT} ${QUELM_WRITE_BYTE_ARRAY}
    COMMENT "Embedding ${file}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out_cpp} ${out_h})
endfunction()

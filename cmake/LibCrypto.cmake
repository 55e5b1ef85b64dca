# Stream encryption through libcrypto: the OpenSSL crypto DLL (built by
# scripts/build-deps.sh) is copied beside the programs that encrypt (through
# the copy engine), the crypto tests and the encryption benchmark. It is
# optional: without it the encryption runs on CNG. (The benchmark's copy is
# made in bench/, where its target is.)

foreach(target Sentrel Ferrowen crypto_tests)
  if(OPENSSL_DLL_DIR AND TARGET ${target})
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different
              ${OPENSSL_DLL_DIR}/libcrypto-3-x64.dll $<TARGET_FILE_DIR:${target}>)
  endif()
endforeach()

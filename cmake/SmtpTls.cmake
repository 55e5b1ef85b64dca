# TLS for mail: the OpenSSL DLLs (built by scripts/build-deps.sh) are copied
# beside the programs that send mail and the test executables that use TLS;
# the mail tests run against a local SMTP server that ctest starts and stops
# around them.

target_link_libraries(smtp PUBLIC crypt32)

foreach(target Tellvane Ostrelo smtp_tests mail_tests)
  if(OPENSSL_DLL_DIR AND TARGET ${target})
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different
              ${OPENSSL_DLL_DIR}/libcrypto-3-x64.dll ${OPENSSL_DLL_DIR}/libssl-3-x64.dll
              $<TARGET_FILE_DIR:${target}>)
  endif()
endforeach()

if(TARGET smtp_tests OR TARGET mail_tests)
  # A DLL without the OpenSSL functions: the tests load it in their place.
  add_library(tlsstub SHARED ${CMAKE_SOURCE_DIR}/platform/smtp/tests/stub/TlsStub.c)
  set_target_properties(tlsstub PROPERTIES PREFIX "" OUTPUT_NAME tlsstub)

  # The server writes its ports, certificates and received mails here; it
  # stops with the cleanup test, or by itself once ctest has gone.
  set(SMTP_TEST_SERVER_DIR ${CMAKE_BINARY_DIR}/smtp-test-server)
  set(server ${CMAKE_SOURCE_DIR}/platform/smtp/tests/smtp_test_server.py)
  add_test(NAME smtp_server_start COMMAND /usr/bin/python3 ${server} start ${SMTP_TEST_SERVER_DIR} smtp mail)
  add_test(NAME smtp_server_stop COMMAND /usr/bin/python3 ${server} stop ${SMTP_TEST_SERVER_DIR})
  set_tests_properties(smtp_server_start PROPERTIES FIXTURES_SETUP smtp_server TIMEOUT 120)
  set_tests_properties(smtp_server_stop PROPERTIES FIXTURES_CLEANUP smtp_server TIMEOUT 60)
  foreach(test smtp mail)
    if(TEST ${test})
      add_dependencies(${test}_tests tlsstub)
      set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED smtp_server)
      set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "SMTP_TEST_SERVER=${SMTP_TEST_SERVER_DIR}")
    endif()
  endforeach()
endif()
# The starter's error mail goes to the same server.
if(TEST starter AND TEST smtp_server_start)
  set_property(TEST starter APPEND PROPERTY FIXTURES_REQUIRED smtp_server)
  set_property(TEST starter APPEND PROPERTY ENVIRONMENT "SMTP_TEST_SERVER=${SMTP_TEST_SERVER_DIR}")
endif()

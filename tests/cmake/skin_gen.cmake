# skin_gen run on a scratch folder where links were planted under the names a
# careless writer would use for its temporaries.
if(TARGET skin_gen)
  add_test(NAME skin_gen_planted_links
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tools/skin_gen_links.sh $<TARGET_FILE:skin_gen>)
  set_tests_properties(skin_gen_planted_links PROPERTIES TIMEOUT 300)
endif()

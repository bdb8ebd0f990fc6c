# Writes the JavaScript file `output` from `input`, with the text of `api`
# in place of its line "@API@" when given, and without full-line comments,
# which the shipped package does not need: every byte of it is loaded with
# the page.
file(READ "${input}" text)
if(DEFINED api)
  file(READ "${api}" api_text)
  string(REPLACE "\n@API@\n" "\n${api_text}" text "${text}")
endif()
string(REGEX REPLACE "(^|\n)[ \t]*//[^\n]*" "" text "${text}")
string(REGEX REPLACE "^\n+" "" text "${text}")
file(WRITE "${output}" "${text}")

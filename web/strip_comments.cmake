# Copies the JavaScript file `input` to `output` without its full-line
# comments, which the shipped package does not need: every byte of it is
# loaded with the page.
file(READ "${input}" text)
string(REGEX REPLACE "(^|\n)[ \t]*//[^\n]*" "" text "${text}")
string(REGEX REPLACE "^\n+" "" text "${text}")
file(WRITE "${output}" "${text}")

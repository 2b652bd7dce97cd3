# Writes the metainfo OUTPUT: INPUT with a <mediatype> in <provides> for each MIME type listed in TYPES
# (one a line), after the binary it provides.
file(READ "${INPUT}" text)
file(STRINGS "${TYPES}" types)
set(media "")
foreach(type ${types})
  string(APPEND media "\n    <mediatype>${type}</mediatype>")
endforeach()
string(REPLACE "<binary>texscene</binary>" "<binary>texscene</binary>${media}" text "${text}")
file(WRITE "${OUTPUT}" "${text}")

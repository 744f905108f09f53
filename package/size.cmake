# Fails when FILE is larger than LIMIT bytes: a COM image beyond one segment will not load.
file(SIZE ${FILE} size)
if(size GREATER LIMIT)
  message(FATAL_ERROR "${FILE} is ${size} bytes, more than the ${LIMIT} a COM image may take")
endif()

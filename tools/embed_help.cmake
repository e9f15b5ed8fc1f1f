# Makes the header that holds a tool's --help text, from the text file the man page is made from
# too. Run with -DINPUT=<text file> -DOUTPUT=<header> -DNAME=<array name>.
file(READ ${INPUT} text)
if(text MATCHES "\\)KROHELP\"")
  message(FATAL_ERROR "${INPUT} holds the raw string's end marker")
endif()
file(WRITE ${OUTPUT}.tmp "// Made from ${INPUT} at build time.\n#pragma once\n"
     "static const char ${NAME}[] = R\"KROHELP(${text})KROHELP\";\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)

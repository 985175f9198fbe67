# Warnings and sanitizers shared by every target of the project.
set(PROJECT_SANITIZE "" CACHE STRING
    "Sanitizers to build with, as for -fsanitize= (e.g. address,undefined or thread)")

add_compile_options(-Wall -Wextra)

if(PROJECT_SANITIZE)
  add_compile_options(-fsanitize=${PROJECT_SANITIZE} -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${PROJECT_SANITIZE})
endif()

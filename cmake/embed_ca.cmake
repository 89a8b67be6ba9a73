# Writes the PEM bundle INPUT into OUTPUT as a C++ byte array.
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT} "#include <cstddef>\nnamespace pellix {\nextern const unsigned char kCaBundle[] = {${bytes}0x00};\nextern const std::size_t kCaBundleSize = sizeof(kCaBundle) - 1;\n}\n")

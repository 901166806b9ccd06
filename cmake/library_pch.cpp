// The translation unit that makes the libraries' precompiled standard
// headers (cmake/qor.cmake, QOR_LIB_PCH); it has no code of its own.

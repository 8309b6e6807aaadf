#pragma once

// The HTTP library for the tests' clients. Its headers bring in the resolver's old macros ADD and DELETE
// (arpa/nameser_compat.h), which would rename the file operations of the same names.

#include <httplib.h>

#undef ADD
#undef DELETE

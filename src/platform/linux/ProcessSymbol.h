#pragma once

namespace pixadj {

// The address of a symbol in the process's global scope (the program and
// the libraries it was linked with or loaded globally), or null. How the
// module learns what its host runs without loading anything.
void* processSymbol(const char* name);

} // namespace pixadj

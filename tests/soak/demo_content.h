#pragma once
// The generator's demo content, written once per test program into a
// temporary directory that goes when the program ends.
#include <string>

// The content directory (with vrn/, meshes/, sprites/, fonts/, icons/); a
// generator failure fails the test and gives "".
const std::string& DemoContent();
